// KTL::DENSE_HASH<K, V, OPS>: open-addressing hash map with a power-of-two capacity. The home slot of
// key k is (hash(k) * 37) & (capacity - 1); probing visits home, home + 1, home + 3, home + 6, ...
// Each slot has two state bits (bit 0 occupied, bit 1 deleted), four slots to a byte. The table is
// rebuilt when the load would pass 3/4 or deleted slots reach an eighth of the capacity.
#pragma once

#include <cstdint>
#include <cstring>

#include "ktl_ops_sys.h"
#include "msg_internal_error.h"

namespace KTL {

template <typename K, typename V, typename OPS = KTL_OPS<K>>
class DENSE_HASH {
 public:
  struct ENTRY {
    K m_key;
    V m_value;
  };

  DENSE_HASH() = default;
  DENSE_HASH(const DENSE_HASH& o) { *this = o; }
  ~DENSE_HASH() { release(); }

  DENSE_HASH& operator=(const DENSE_HASH& o) {
    if (this == &o) return *this;
    if (m_capacity == o.m_capacity) {
      copy_slots(o);
    } else {
      release();
      allocate(o.m_capacity);
      if (o.m_deleted * 32 < o.m_capacity) {
        copy_slots(o);
      } else {
        for (uint32_t i = 0; i < o.m_capacity; ++i)
          if (o.occupied(i)) place(o.m_entries[i].m_key, o.m_entries[i].m_value);
      }
    }
    m_count = o.m_count;
    return *this;
  }

  uint32_t size() const { return m_count; }
  uint32_t capacity() const { return m_capacity; }
  uint32_t deleted_count() const { return m_deleted; }

  V& operator[](const K& key) {
    if (m_capacity != 0) {
      uint32_t i = insertion_index(key);
      if (occupied(i)) return m_entries[i].m_value;
    }
    grow_if_necessary(m_count + 1);
    uint32_t i = insertion_index(key);
    if (deleted(i)) --m_deleted;
    set_state(i, 1);
    ++m_count;
    m_entries[i] = ENTRY{key, V{}};
    return m_entries[i].m_value;
  }

  // The value of the key, or null when absent.
  const V* find(const K& key) const {
    if (m_capacity == 0) return nullptr;
    uint32_t i = insertion_index(key);
    return occupied(i) ? &m_entries[i].m_value : nullptr;
  }

  // Marks the key's slot deleted; true when it was present.
  bool erase(const K& key) {
    if (m_capacity == 0) return false;
    uint32_t i = insertion_index(key);
    if (!occupied(i)) return false;
    set_state(i, 2);
    ++m_deleted;
    --m_count;
    return true;
  }

  // Ensures room for n entries (see the class comment).
  void grow_if_necessary(uint32_t n) {
    uint64_t need = (4ull * n + 2) / 3;
    if (m_capacity >= need && m_capacity > 8ull * m_deleted) return;
    uint32_t cap = 0;
    if (n != 0) {
      cap = 1;
      while (cap < need) cap <<= 1;
    }
    ENTRY* old_entries = m_entries;
    uint8_t* old_state = m_state;
    uint32_t old_capacity = m_capacity;
    allocate(cap);
    for (uint32_t i = 0; i < old_capacity; ++i)
      if (old_state[i / 4] >> (2 * (i % 4)) & 1) place(old_entries[i].m_key, old_entries[i].m_value);
    delete[] old_entries;
    delete[] old_state;
  }

  class const_iterator {
   public:
    const_iterator(const DENSE_HASH* h, uint32_t i) : m_hash(h), m_index(i) { skip(); }
    const ENTRY& operator*() const { return m_hash->m_entries[m_index]; }
    const ENTRY* operator->() const { return &m_hash->m_entries[m_index]; }
    const_iterator& operator++() {
      ++m_index;
      skip();
      return *this;
    }
    bool operator==(const const_iterator& o) const { return m_index == o.m_index; }
    bool operator!=(const const_iterator& o) const { return m_index != o.m_index; }

   private:
    void skip() {
      while (m_index < m_hash->m_capacity && !m_hash->occupied(m_index)) ++m_index;
    }
    const DENSE_HASH* m_hash;
    uint32_t m_index;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, m_capacity); }

 private:
  bool occupied(uint32_t i) const { return (m_state[i / 4] >> (2 * (i % 4))) & 1; }
  bool deleted(uint32_t i) const { return (m_state[i / 4] >> (2 * (i % 4))) & 2; }
  void set_state(uint32_t i, uint8_t bits) {
    uint8_t shift = static_cast<uint8_t>(2 * (i % 4));
    m_state[i / 4] = static_cast<uint8_t>((m_state[i / 4] & ~(3u << shift)) | (bits << shift));
  }

  // The first slot on the key's probe path holding the key, or the first neither occupied nor deleted.
  uint32_t insertion_index(const K& key) const {
    uint32_t mask = m_capacity - 1;
    uint32_t i = (OPS::hash(key) * 37u) & mask;
    for (uint32_t step = 1; step <= m_capacity; ++step) {
      if (occupied(i)) {
        if (OPS::equal(m_entries[i].m_key, key)) return i;
      } else if (!deleted(i)) {
        return i;
      }
      i = (i + step) & mask;
    }
    MSG_INTERNAL_ERROR::report("free slot on the probe path", "PHOPT", "ktl_dense_hash_sys.h", __LINE__);
  }

  void place(const K& key, const V& value) {
    uint32_t i = insertion_index(key);
    set_state(i, 1);
    m_entries[i] = ENTRY{key, value};
  }

  void copy_slots(const DENSE_HASH& o) {
    if (m_capacity == 0) return;
    std::memcpy(m_state, o.m_state, state_bytes(m_capacity));
    for (uint32_t i = 0; i < m_capacity; ++i)
      if (o.occupied(i)) m_entries[i] = o.m_entries[i];
    m_deleted = o.m_deleted;
  }

  static uint32_t state_bytes(uint32_t cap) { return (cap + 3) / 4; }

  void allocate(uint32_t cap) {
    m_entries = cap ? new ENTRY[cap]() : nullptr;
    m_state = cap ? new uint8_t[state_bytes(cap)]() : nullptr;
    m_capacity = cap;
    m_deleted = 0;
  }

  void release() {
    delete[] m_entries;
    delete[] m_state;
    m_entries = nullptr;
    m_state = nullptr;
    m_capacity = 0;
    m_deleted = 0;
  }

  ENTRY* m_entries = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
  uint8_t* m_state = nullptr;
  uint32_t m_deleted = 0;
};

}  // namespace KTL
