// BI-DUP generator: a LUT whose connected inputs are all fed by flip-flops is offered one BI-DUP
// solution, which moves or duplicates the LUT and then pulls its critical flip-flop sources after it.
#pragma once

#include <vector>

#include "phopt_soln_generator.h"

class PHOPT_BDUP : public PHOPT_SOLN_GENERATOR {
 public:
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) override;
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;
  // The visit test as a predicate.
  static bool ok_bdup(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical);
};
