// Paged record tables of the timing netlist. A page is TDB_PAGE_BYTES long and aligned to its size;
// its first TDB_PAGE_HEADER_BYTES hold the owning netlist and the id of the page's first record, the
// records follow. A record so finds its netlist and its own id from its address alone, and needs
// no field for either. Pages never move: a record's address is stable for the netlist's life.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

class TDB_NETLIST;

constexpr size_t TDB_PAGE_BYTES = size_t{1} << 17;
constexpr size_t TDB_PAGE_HEADER_BYTES = 16;

struct TDB_PAGE_HEADER {
  TDB_NETLIST* m_owner;
  uint32_t m_first_id;
};
static_assert(sizeof(TDB_PAGE_HEADER) <= TDB_PAGE_HEADER_BYTES);

inline const TDB_PAGE_HEADER* tdb_page_of(const void* record) {
  return reinterpret_cast<const TDB_PAGE_HEADER*>(reinterpret_cast<uintptr_t>(record) & ~(uintptr_t{TDB_PAGE_BYTES} - 1));
}

template <class T>
class TDB_RECORD_PAGES {
 public:
  static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= TDB_PAGE_HEADER_BYTES);
  static constexpr uint32_t PER_PAGE = static_cast<uint32_t>((TDB_PAGE_BYTES - TDB_PAGE_HEADER_BYTES) / sizeof(T));

  explicit TDB_RECORD_PAGES(TDB_NETLIST* owner) : m_owner(owner) {}
  TDB_RECORD_PAGES(const TDB_RECORD_PAGES&) = delete;
  TDB_RECORD_PAGES& operator=(const TDB_RECORD_PAGES&) = delete;
  ~TDB_RECORD_PAGES() {
    for (char* b : m_blocks) ::operator delete(b, std::align_val_t{TDB_PAGE_BYTES});
  }

  // The record of an id below size().
  T* at(uint32_t id) const { return reinterpret_cast<T*>(m_bases[id / PER_PAGE] + uintptr_t{id} * sizeof(T)); }
  uint32_t size() const { return m_size; }
  // A default record at the next id (a page is made when the last one is full).
  T* add() {
    if (m_size % PER_PAGE == 0) {
      if (m_block_left == 0) {
        // Pages come in aligned blocks of 1, 2, 4, 8, then 16 pages: an aligned allocation may cost
        // address space up to its alignment, which a block shares among its pages.
        m_block_left = size_t{1} << std::min<size_t>(m_blocks.size(), MAX_BLOCK_SHIFT);
        m_next_page = static_cast<char*>(::operator new(m_block_left * TDB_PAGE_BYTES, std::align_val_t{TDB_PAGE_BYTES}));
        m_blocks.push_back(m_next_page);
      }
      char* page = m_next_page;
      m_next_page += TDB_PAGE_BYTES;
      --m_block_left;
      ::new (page) TDB_PAGE_HEADER{m_owner, m_size};
      m_bases.push_back(reinterpret_cast<uintptr_t>(page) + TDB_PAGE_HEADER_BYTES - uintptr_t{m_size} * sizeof(T));
    }
    return ::new (at(m_size++)) T();
  }
  // The id of a record held in such a page, from its address.
  static uint32_t id_of(const T* record) {
    const TDB_PAGE_HEADER* page = tdb_page_of(record);
    const size_t offset = reinterpret_cast<const char*>(record) - reinterpret_cast<const char*>(page) - TDB_PAGE_HEADER_BYTES;
    return page->m_first_id + static_cast<uint32_t>(offset / sizeof(T));
  }
  static TDB_NETLIST* owner_of(const T* record) { return tdb_page_of(record)->m_owner; }

 private:
  static constexpr size_t MAX_BLOCK_SHIFT = 4;
  TDB_NETLIST* m_owner;
  std::vector<char*> m_blocks;  // what was allocated
  // Per page: the address its first record would have if id 0 were on it (record address = base +
  // id * size), so finding a record takes one division and no remainder.
  std::vector<uintptr_t> m_bases;
  char* m_next_page = nullptr;
  size_t m_block_left = 0;
  uint32_t m_size = 0;
};

// The slot of an id in a side table of pages of 2^bits slots made on first use; null when the page
// does not exist and `make` is false.
template <class T>
T* tdb_paged_slot(std::vector<std::unique_ptr<T[]>>& pages, uint32_t bits, uint32_t id, bool make) {
  const size_t page = id >> bits;
  if (page >= pages.size()) {
    if (!make) return nullptr;
    pages.resize(page + 1);
  }
  if (!pages[page]) {
    if (!make) return nullptr;
    pages[page].reset(new T[size_t{1} << bits]);
  }
  return &pages[page][id & ((1u << bits) - 1)];
}
