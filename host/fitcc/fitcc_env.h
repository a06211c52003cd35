// The fitter environment of this process: the design's atom netlist, the algorithm-independent
// atom-modification utility on it, the fitter design (location constraints) and the optional
// boundary-port manager. One instance a process, reset between tests.
#pragma once

#include <memory>
#include <set>

#include "amm_atom_mod_utility.h"
#include "cdb_atom_netlist.h"
#include "fmain_dervo_region_list.h"

class FITCC_DESIGN;
class RDB_REPORT;

// The compilation as the fitter sees it: here only its report.
// Host choice: the fitter environment owns one, made on first use; its report's root folder is
// "Fitter" and is the current folder fitter steps add their tables to.
class FITCC_CMP {
 public:
  FITCC_CMP();
  ~FITCC_CMP();
  RDB_REPORT* get_report() const { return m_report.get(); }

 private:
  std::unique_ptr<RDB_REPORT> m_report;
};
class FITCC_BOUNDARY_PORT_MANAGER;
class FITCC_ATOM_DUP_UTIL;
class TDC_ATOM_NETLIST_TAINT_MANAGER;

class FITCC_ENV {
 public:
  // The environment, created on first use.
  static FITCC_ENV* get();
  // Destroys the environment (its netlist, utility and design); the next get() makes a fresh one.
  static void reset();

  // The design's netlist (an empty one until a design is installed).
  CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist.get(); }
  // Installs a design; the utility is rebound to it. The previous netlist is deleted (its atoms'
  // deletion reaches the observers).
  void set_atom_netlist(std::unique_ptr<CDB_ATOM_NETLIST> netlist);

  AMM_ATOM_MOD_UTILITY* get_algorithm_independent_amu() const { return m_amu.get(); }
  // The duplication utility (stateless; see fitcc_atom_mod_drc.h).
  FITCC_ATOM_DUP_UTIL* get_atom_dup_util() const { return m_dup_util.get(); }
  FITCC_DESIGN* get_design() const { return m_design.get(); }
  // The compilation this fitter run belongs to (made on first use, gone with the environment).
  FITCC_CMP* get_cmp();
  RDB_REPORT* get_report() { return get_cmp()->get_report(); }
  // Null unless enabled.
  FITCC_BOUNDARY_PORT_MANAGER* get_boundary_port_manager() const { return m_bpm.get(); }
  void enable_boundary_port_manager(bool on);
  // Placement regions of the design (empty until a test or a design adds some).
  FMAIN_DERVO_REGION_LIST* get_dervo_region_list() { return &m_regions; }

  // Post-placement timing set-up (U2B2_DIRECTOR) on the design's timing: re-times the tainted atom
  // ids (the marks stay; clearing them is the caller's). False when the design has no timing.
  bool run_u2b2(TDC_ATOM_NETLIST_TAINT_MANAGER* taint);
  // Re-times the atoms placed at the given location indices and drops the timing of deleted ids.
  bool run_u2b2_postplace_incremental(const std::set<unsigned>& location_ids, const std::set<unsigned>& deleted_ids);

  ~FITCC_ENV();

 private:
  FITCC_ENV();
  std::unique_ptr<CDB_ATOM_NETLIST> m_netlist;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> m_amu;
  std::unique_ptr<FITCC_DESIGN> m_design;
  std::unique_ptr<FITCC_BOUNDARY_PORT_MANAGER> m_bpm;
  std::unique_ptr<FITCC_ATOM_DUP_UTIL> m_dup_util;
  std::unique_ptr<FITCC_CMP> m_cmp;
  FMAIN_DERVO_REGION_LIST m_regions;
};

namespace FITAPI_FITCC {
inline FITCC_ENV* get_ptr_to_fitcc_env() { return FITCC_ENV::get(); }
}  // namespace FITAPI_FITCC
