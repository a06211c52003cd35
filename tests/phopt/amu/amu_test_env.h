// The editing singleton on a small placed design: the design becomes the fitter environment's
// netlist, a LAB manager with four LABs, an upkeep (direct or taint mode) and PHOPT_AMU. The upkeep
// is the host one over its own timer, or with `design` the design model of the phase with its
// timing facade (the LAB manager then sits in the placement facade).
//
//   clk, i0..i3 inputs; f0..f3 = FF(i0..i3); l0 = f0&f1; l1 = f1^f2^i0; l2 = l0^l1;
//   l3 = maj(f3, l2, i1); g0 = FF(l2), g1 = FF(l3); l4 = !g0 (two inputs); o0 = l4, o1 = l3;
//   s = FF(i2) without loads; every atom placed on a small grid.
#pragma once

#include <memory>
#include <string>

#include "cdb_atom_netlist.h"
#include "phopt_amu.h"
#include "phopt_amu_host_upkeep.h"
#include "phopt_amu_design_upkeep.h"
#include "place_lab_manager.h"
#include "tdb_netlist.h"

class AMU_TEST_ENV {
 public:
  // use_dem: the singleton is made with the delay-estimation model; strategy: the phase.
  explicit AMU_TEST_ENV(bool taint, bool use_dem = false, int strategy = 1, bool design = false);
  // Deletes the singleton (its destructor checks run here).
  void close();
  ~AMU_TEST_ENV() noexcept(false);

  CDB_ATOM_NETLIST* netlist() const { return m_netlist; }
  CDB_ATOM_NODE* atom(const std::string& name) const;
  CDB_ATOM_OTERM* out(const std::string& name) const;
  // Input terminal of the atom by port type (and index).
  CDB_ATOM_ITERM* in(const std::string& name, int port, int index = 0) const;
  PHOPT_AMU* amu() const { return PHOPT_AMU::Get(); }
  PHOPT_CTREE* tree() const { return PHOPT_AMU::Get()->ctree(); }
  // The host upkeep; null over the design model.
  PHOPT_AMU_HOST_UPKEEP* upkeep() const { return m_host_upkeep; }
  HOST_LAB_MANAGER* labmgr() const { return m_labmgr; }
  // Timing brought up to date, then the fingerprint of netlist, LAB slots, timing and the annotation
  // delta of every input terminal.
  std::string fingerprint();
  // Whether incremental timing equals a full analysis.
  bool timing_consistent();

 private:
  void update_timing();
  const TDC_INCR* timer() const;

  CDB_ATOM_NETLIST* m_netlist = nullptr;
  std::unique_ptr<HOST_LAB_MANAGER> m_own_labmgr;  // host upkeep only
  HOST_LAB_MANAGER* m_labmgr = nullptr;
  std::unique_ptr<TDB_NETLIST> m_tdb;  // the design model's timing netlist
  std::unique_ptr<PHOPT_AMU_UPKEEP> m_upkeep;
  PHOPT_AMU_HOST_UPKEEP* m_host_upkeep = nullptr;
  PHOPT_AMU_DESIGN_UPKEEP* m_design_upkeep = nullptr;
  bool m_open = false;
};
