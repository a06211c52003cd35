// A list kept in chained bunches of N slots. Appending fills the last bunch and then chains a new
// one; removing writes the empty marker (-1) into the slot, so the slots of the other entries never
// move and iterators stay valid while entries are appended or removed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

template <class T, int N>
struct KTL_BUNCH {
  T m_slots[N];
  KTL_BUNCH* m_next = nullptr;
};

// The empty-slot marker: -1 in the slot's representation (T is a pointer or integer type).
template <class T>
inline T ktl_bunched_list_empty_slot() {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(static_cast<intptr_t>(-1));
  else
    return static_cast<T>(-1);
}

template <class T, int N>
class KTL_BUNCHED_LIST {
 public:
  KTL_BUNCHED_LIST() = default;
  KTL_BUNCHED_LIST(const KTL_BUNCHED_LIST&) = delete;
  KTL_BUNCHED_LIST& operator=(const KTL_BUNCHED_LIST&) = delete;

  // Appends and returns the entry's slot number (stable until clear()).
  int append(T value) {
    if (m_size % N == 0) {
      m_bunches.push_back(std::make_unique<KTL_BUNCH<T, N>>());
      for (int i = 0; i < N; ++i) m_bunches.back()->m_slots[i] = ktl_bunched_list_empty_slot<T>();
      if (m_bunches.size() > 1) m_bunches[m_bunches.size() - 2]->m_next = m_bunches.back().get();
    }
    m_bunches.back()->m_slots[m_size % N] = value;
    ++m_count;
    return m_size++;
  }
  // Empties a slot (writes -1); the other slots keep their places.
  void remove(int slot) {
    if (slot < 0 || slot >= m_size) return;
    T& s = m_bunches[slot / N]->m_slots[slot % N];
    if (s != ktl_bunched_list_empty_slot<T>()) {
      s = ktl_bunched_list_empty_slot<T>();
      --m_count;
    }
  }
  T get(int slot) const { return m_bunches[slot / N]->m_slots[slot % N]; }
  bool is_empty_slot(int slot) const { return get(slot) == ktl_bunched_list_empty_slot<T>(); }
  // Slots used so far (including emptied ones) and entries still held.
  int slot_count() const { return m_size; }
  int count() const { return m_count; }
  const KTL_BUNCH<T, N>* first_bunch() const { return m_bunches.empty() ? nullptr : m_bunches.front().get(); }
  void clear() {
    m_bunches.clear();
    m_size = m_count = 0;
  }

 private:
  std::vector<std::unique_ptr<KTL_BUNCH<T, N>>> m_bunches;
  int m_size = 0;
  int m_count = 0;
};

// Walks the occupied slots from a bunch on, in slot order, across bunch boundaries; the constructor
// starts at the first occupied slot. Slots appended after the iterator was made are visited when the
// walk reaches them.
template <class T, int N>
class KTL_BUNCHED_LIST_CONST_ITERATOR {
 public:
  explicit KTL_BUNCHED_LIST_CONST_ITERATOR(const KTL_BUNCH<T, N>* bunch) : m_bunch(bunch) { skip_empty(); }
  explicit KTL_BUNCHED_LIST_CONST_ITERATOR(const KTL_BUNCHED_LIST<T, N>& list)
      : KTL_BUNCHED_LIST_CONST_ITERATOR(list.first_bunch()) {}
  bool is_valid() const { return m_bunch != nullptr; }
  explicit operator bool() const { return is_valid(); }
  T operator*() const { return m_bunch->m_slots[m_index]; }
  KTL_BUNCHED_LIST_CONST_ITERATOR& operator++() {
    ++m_index;
    skip_empty();
    return *this;
  }

 private:
  void skip_empty() {
    while (m_bunch != nullptr) {
      if (m_index >= N) {
        m_bunch = m_bunch->m_next;
        m_index = 0;
        continue;
      }
      if (m_bunch->m_slots[m_index] != ktl_bunched_list_empty_slot<T>()) return;
      ++m_index;
    }
  }
  const KTL_BUNCH<T, N>* m_bunch;
  int m_index = 0;
};
