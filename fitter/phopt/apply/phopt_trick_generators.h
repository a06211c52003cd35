// The solution generators that trick scripts name, as the apply engine and the script parser see
// them: each is built with the generator base fields (minimum improvement 0, per-driver on, no
// accept limit) and answers the engine's three policy questions as its technique does. The move,
// duplicate and BI-DUP generators live with the duplication code, the roller with the rolling
// engine. Host choice: resynthesis is not attached to its generator yet: it declines every driver,
// so a loop that runs it tries nothing.
#pragma once

#include <memory>
#include <vector>

#include "phopt_bdup.h"
#include "phopt_mdup.h"
#include "phopt_rdup.h"
#include "phopt_roller.h"
#include "phopt_soln_generator.h"

// LUT-cone resynthesis for at most max_luts LUTs (-1: no limit given). Only internal families 8,
// 15, 25, 45, 47 and 56 are supported; any other is the internal error "supported_family()".
class PHOPT_RES : public PHOPT_SOLN_GENERATOR {
 public:
  PHOPT_RES(int max_luts, bool area);
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override;
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;
  int get_max_luts() const { return m_max_luts; }
  bool get_area() const { return m_area; }
  static bool supported_family(int family);

 private:
  int m_max_luts;
  bool m_area;
};

