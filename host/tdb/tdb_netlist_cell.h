// The timing cell of one atom: its input nodes, then its output nodes, then its internal nodes
// (a register's keeper node, a LAB-output node). The netlist keeps cells in place in pages by atom
// id (tdb_netlist.h); a slot without a cell has no atom id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A read-only view of ids held elsewhere: ranged over, indexed, or copied into a vector. It reads
// the netlist's storage, so it stays current until the cell's lists change.
class TDB_NODE_ID_LIST {
 public:
  TDB_NODE_ID_LIST(const uint32_t* begin, const uint32_t* end) : m_begin(begin), m_end(end) {}
  const uint32_t* begin() const { return m_begin; }
  const uint32_t* end() const { return m_end; }
  const uint32_t* data() const { return m_begin; }
  size_t size() const { return static_cast<size_t>(m_end - m_begin); }
  bool empty() const { return m_begin == m_end; }
  uint32_t operator[](size_t i) const { return m_begin[i]; }
  uint32_t front() const { return *m_begin; }
  uint32_t back() const { return m_end[-1]; }
  operator std::vector<uint32_t>() const { return std::vector<uint32_t>(m_begin, m_end); }

 private:
  const uint32_t* m_begin;
  const uint32_t* m_end;
};

class TDB_NETLIST_CELL {
 public:
  explicit TDB_NETLIST_CELL(uint32_t atom_id) : m_atom_id(atom_id) {}
  uint32_t get_atom_id() const { return m_atom_id; }
  TDB_NODE_ID_LIST get_input_nodes() const { return {m_ids + m_internal + m_outputs, m_ids + size()}; }
  TDB_NODE_ID_LIST get_output_nodes() const { return {m_ids + m_internal, m_ids + m_internal + m_outputs}; }
  TDB_NODE_ID_LIST get_internal_nodes() const { return {m_ids, m_ids + m_internal}; }
  // All node ids in cell order: inputs, outputs, internal.
  std::vector<uint32_t> get_nodes() const;

 private:
  friend class TDB_NETLIST;
  template <class T>
  friend T* tdb_paged_slot(std::vector<std::unique_ptr<T[]>>& pages, uint32_t bits, uint32_t id, bool make);
  TDB_NETLIST_CELL() : m_atom_id(0xffffffffu) {}
  bool is_live() const { return m_atom_id != 0xffffffffu; }
  uint32_t size() const { return uint32_t{m_internal} + m_outputs + m_inputs; }
  // 24 bytes. The ids sit in one run of the netlist's cell store (tdb_cell_node_store.h) in the
  // order internal, outputs, inputs: the order a cell is built in, so building only appends.
  uint32_t* m_ids = nullptr;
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
