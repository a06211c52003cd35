// LUT-cone resynthesis offered to the optimisation engine: for each critical driver that passes the
// root gate, the resynthesis engine rebuilds its cone and at most one solution is generated. Only
// the internal families 8, 15, 25, 45, 47 and 56 are supported; in any other family (also without a
// device) the generator declines every driver with a debug line.
#pragma once

#include <vector>

#include "phopt_resyn.h"
#include "phopt_soln_generator.h"

class PHOPT_RES : public PHOPT_SOLN_GENERATOR {
 public:
  // max_luts: -1 for no limit on the net number of LUTs a cone may add.
  PHOPT_RES(int max_luts, bool area);
  ~PHOPT_RES() override;
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;
  static bool supported_family(int family);
  bool supported_family() const { return m_supported; }
  // The root gate: driver output of a modifiable, placed combinational LUT outside feedback loops.
  static bool ok_resyn(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* critical_load);
  // The summary of the run: roots tried, cones built, solutions, and the cone functions' BDD sizes;
  // also printed when a generator that tried any cone is destroyed.
  void report_stats() const;

  int get_max_luts() const { return m_max_luts; }
  bool get_area() const { return m_area; }
  PHOPT_RESYN* get_engine() { return m_resyn.get(); }

 private:
  int m_max_luts;
  bool m_area;
  bool m_supported;
  std::unique_ptr<PHOPT_RESYN> m_resyn;  // null outside the supported families
  int m_verbosity;
};
