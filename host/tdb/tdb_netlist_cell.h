// The timing cell of one atom: its input nodes, then its output nodes, then its internal nodes
// (a register's keeper node, a LAB-output node). The netlist keeps cells in place in pages by atom
// id (tdb_netlist.h); a slot without a cell has no atom id.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TDB_NETLIST_CELL {
 public:
  explicit TDB_NETLIST_CELL(uint32_t atom_id) : m_atom_id(atom_id) {}
  uint32_t get_atom_id() const { return m_atom_id; }
  const std::vector<uint32_t>& get_input_nodes() const { return m_inputs; }
  const std::vector<uint32_t>& get_output_nodes() const { return m_outputs; }
  const std::vector<uint32_t>& get_internal_nodes() const { return m_internal; }
  // All node ids in cell order: inputs, outputs, internal.
  std::vector<uint32_t> get_nodes() const;

 private:
  friend class TDB_NETLIST;
  template <class T>
  friend T* tdb_paged_slot(std::vector<std::unique_ptr<T[]>>& pages, uint32_t bits, uint32_t id, bool make);
  TDB_NETLIST_CELL() : m_atom_id(0xffffffffu) {}
  bool is_live() const { return m_atom_id != 0xffffffffu; }
  uint32_t m_atom_id;
  std::vector<uint32_t> m_inputs, m_outputs, m_internal;
};

inline std::vector<uint32_t> TDB_NETLIST_CELL::get_nodes() const {
  std::vector<uint32_t> all(m_inputs);
  all.insert(all.end(), m_outputs.begin(), m_outputs.end());
  all.insert(all.end(), m_internal.begin(), m_internal.end());
  return all;
}
