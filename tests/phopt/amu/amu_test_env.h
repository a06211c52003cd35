// The editing singleton on a small placed design: the design becomes the fitter environment's
// netlist, a LAB manager with four LABs, the host upkeep (direct or taint mode) and PHOPT_AMU.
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
#include "place_lab_manager.h"

class AMU_TEST_ENV {
 public:
  // use_dem: the singleton is made with the delay-estimation model; strategy: the phase.
  explicit AMU_TEST_ENV(bool taint, bool use_dem = false, int strategy = 1);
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
  PHOPT_AMU_HOST_UPKEEP* upkeep() const { return m_upkeep.get(); }
  HOST_LAB_MANAGER* labmgr() const { return m_labmgr.get(); }
  // Timing brought up to date, then the fingerprint of netlist, LAB slots, timing and annotation
  // deltas.
  std::string fingerprint();
  // Whether incremental timing equals a full analysis.
  bool timing_consistent();

 private:
  CDB_ATOM_NETLIST* m_netlist = nullptr;
  std::unique_ptr<HOST_LAB_MANAGER> m_labmgr;
  std::unique_ptr<PHOPT_AMU_HOST_UPKEEP> m_upkeep;
  bool m_open = false;
};
