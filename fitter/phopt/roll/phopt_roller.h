// LUT input rolling offered to the optimisation engine: as a solution generator (one roll solution
// for each critical driver that is a combinational LUT, tried by the apply loop under a marker and
// kept when timing is not worse) and as a plain service for the LAB legaliser after it gave a LAB
// new slots. With "phopt_roll_verify" on, a roll solution proves on a copy of the LUT that rolling
// left the logic unchanged.
#pragma once

#include <memory>
#include <vector>

#include "phopt_apply_soln.h"
#include "phopt_roll2.h"
#include "phopt_soln_generator.h"

class PHOPT_ROLL_SOLN : public PHOPT_APPLY_SOLN {
 public:
  PHOPT_ROLL_SOLN(PHOPT_ROLL_API* roll, const PHOPT_WNS_MAP* wns, bool verify)
      : m_roll(roll), m_wns(wns), m_verify(verify) {}
  const char* name() override { return "ROLL"; }
  // True when some input got a new rotation.
  bool implement() override;

 private:
  PHOPT_ROLL_API* m_roll;     // the roller's engine, not owned
  const PHOPT_WNS_MAP* m_wns;  // the apply loop's map, not owned
  bool m_verify;
};

class PHOPT_ROLLER : public PHOPT_SOLN_GENERATOR {
 public:
  PHOPT_ROLLER();
  ~PHOPT_ROLLER() override;
  bool neutral_ok() override { return true; }
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;
  static bool ok_roll(const CDB_ATOM_NODE* atom);
  // Rolls one LUT outside the apply loop, quietly, on freshly updated timing.
  static void do_roll(CDB_ATOM_NODE* atom);

 private:
  std::unique_ptr<PHOPT_ROLL_API> m_roll;
  bool m_verify;
};
