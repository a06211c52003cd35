// The timing cell of one atom: its input nodes, then its output nodes, then its internal nodes
// (a register's keeper node, a LAB-output node). The netlist keeps cells in place in pages by atom
// id (tdb_netlist.h); a slot without a cell has no atom id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

// A read-only view of a cell's ids: ranged over, indexed, or copied into a vector. The ids are held
// elsewhere (it reads the netlist's storage, so it stays current until the cell's lists change) or
// are consecutive and held by the view itself.
class TDB_NODE_ID_LIST {
 public:
  // Walks stored ids (m_at) or counts consecutive ones; m_index runs in both, so it alone compares.
  class ITER {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint32_t*;
    using reference = uint32_t;
    ITER(const uint32_t* at, uint32_t index) : m_at(at), m_index(index) {}
    uint32_t operator*() const { return m_at ? *m_at : m_index; }
    ITER& operator++() {
      if (m_at) ++m_at;
      ++m_index;
      return *this;
    }
    ITER operator++(int) {
      ITER old = *this;
      ++*this;
      return old;
    }
    bool operator==(const ITER& o) const { return m_index == o.m_index; }
    bool operator!=(const ITER& o) const { return m_index != o.m_index; }

   private:
    const uint32_t* m_at;
    uint32_t m_index;
  };
  // Ids stored from `begin` to `end`.
  TDB_NODE_ID_LIST(const uint32_t* begin, const uint32_t* end) : m_ids(begin), m_size(static_cast<uint32_t>(end - begin)) {}
  // `count` consecutive ids from `first`.
  static TDB_NODE_ID_LIST consecutive(uint32_t first, uint32_t count) { return TDB_NODE_ID_LIST(first, count); }
  ITER begin() const { return ITER(m_ids, m_ids ? 0 : m_first); }
  ITER end() const { return ITER(nullptr, (m_ids ? 0 : m_first) + m_size); }
  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  uint32_t operator[](size_t i) const { return m_ids ? m_ids[i] : m_first + static_cast<uint32_t>(i); }
  uint32_t front() const { return (*this)[0]; }
  uint32_t back() const { return (*this)[m_size - 1]; }
  operator std::vector<uint32_t>() const { return std::vector<uint32_t>(begin(), end()); }

 private:
  TDB_NODE_ID_LIST(uint32_t first, uint32_t count) : m_first(first), m_size(count) {}
  const uint32_t* m_ids = nullptr;  // null: consecutive from m_first
  uint32_t m_first = 0;
  uint32_t m_size;
};

class TDB_NETLIST_CELL {
 public:
  explicit TDB_NETLIST_CELL(uint32_t atom_id) : m_atom_id(atom_id) {}
  uint32_t get_atom_id() const { return m_atom_id; }
  TDB_NODE_ID_LIST get_input_nodes() const { return part(uint32_t{m_internal} + m_outputs, m_inputs); }
  TDB_NODE_ID_LIST get_output_nodes() const { return part(m_internal, m_outputs); }
  TDB_NODE_ID_LIST get_internal_nodes() const { return part(0, m_internal); }
  // All node ids in cell order: inputs, outputs, internal.
  std::vector<uint32_t> get_nodes() const;

 private:
  friend class TDB_NETLIST;
  template <class T>
  friend T* tdb_paged_slot(std::vector<std::unique_ptr<T[]>>& pages, uint32_t bits, uint32_t id, bool make);
  TDB_NETLIST_CELL() : m_atom_id(0xffffffffu) {}
  bool is_live() const { return m_atom_id != 0xffffffffu; }
  uint32_t size() const { return uint32_t{m_internal} + m_outputs + m_inputs; }
  // `count` ids from position `at` of the cell order.
  TDB_NODE_ID_LIST part(uint32_t at, uint32_t count) const {
    return m_ids ? TDB_NODE_ID_LIST(m_ids + at, m_ids + at + count) : TDB_NODE_ID_LIST::consecutive(m_first + at, count);
  }
  // 24 bytes. The ids are kept in the order internal, outputs, inputs: the order a cell is built
  // in, so building only appends. A built cell's ids are most often consecutive: then m_first and
  // the counts say them all. Otherwise they sit in one run of the netlist's cell store
  // (tdb_cell_node_store.h).
  uint32_t* m_ids = nullptr;
  uint32_t m_first = 0;
  uint32_t m_atom_id;
  uint16_t m_internal = 0, m_outputs = 0, m_inputs = 0;
  uint8_t m_size_class = 0;
};

inline std::vector<uint32_t> TDB_NETLIST_CELL::get_nodes() const {
  std::vector<uint32_t> all;
  all.reserve(size());
  for (TDB_NODE_ID_LIST list : {get_input_nodes(), get_output_nodes(), get_internal_nodes()})
    all.insert(all.end(), list.begin(), list.end());
  return all;
}
