// The host's record of atoms whose timing no longer matches the atom netlist: the optimiser marks
// changed atom ids, the host re-times them (TDB_ATOM_TIMING_SOURCE::retime_tainted) and then
// clears the marks and notes that timing reflects the netlist exactly.
#pragma once

#include <set>

class TDC_ATOM_NETLIST_TAINT_MANAGER {
 public:
  void indicate_that_atom_netlist_is_modified(unsigned atom_id) {
    m_tainted.insert(atom_id);
    m_exact = false;
  }
  void clear_tainted_atom_ids() { m_tainted.clear(); }
  void indicate_tdc_reflects_atom_netlist_exactly() { m_exact = true; }
  // In ascending id order.
  const std::set<unsigned>& get_tainted_atom_ids() const { return m_tainted; }
  bool does_tdc_reflect_atom_netlist_exactly() const { return m_exact; }

 private:
  std::set<unsigned> m_tainted;
  bool m_exact = true;
};

// Host-owned, created on first use; reset between tests.
TDC_ATOM_NETLIST_TAINT_MANAGER* tdc_get_atom_netlist_taint_manager();
