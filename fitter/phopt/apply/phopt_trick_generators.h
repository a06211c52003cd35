// The solution generators that trick scripts name, as the apply engine and the script parser see
// them: each is built with the generator base fields (minimum improvement 0, per-driver on, no
// accept limit) and answers the engine's three policy questions as its technique does. Host
// choice: the techniques' own work (location evaluation, duplication, resynthesis, input
// rolling) is not part of these generators yet: every one declines every driver, so a loop that
// runs them tries nothing.
#pragma once

#include <memory>
#include <vector>

#include "phopt_res.h"
#include "phopt_roller.h"
#include "phopt_soln_generator.h"

// Move and duplicate: mode 0 moves or duplicates, 1 duplicates only, 2 moves only; check asks for
// the location rules the unit commands use.
class PHOPT_MDUP : public PHOPT_SOLN_GENERATOR {
 public:
  PHOPT_MDUP(int mode, bool check) : m_mode(mode), m_check(check) {}
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override;
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;
  int get_mode() const { return m_mode; }
  bool get_check() const { return m_check; }

 private:
  int m_mode;
  bool m_check;
};

// Register duplication of flip-flops that feed RAMs: a driver is marked only after a failed
// solution, and a raised margin of the critical load passes the local rule. It owns the
// move-and-duplicate generator it defers to.
class PHOPT_RDUP : public PHOPT_SOLN_GENERATOR {
 public:
  explicit PHOPT_RDUP(int mode) : m_mdup(std::make_unique<PHOPT_MDUP>(mode, false)) {}
  bool always_mark() override { return false; }
  bool use_local_margin() override { return true; }
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override;
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;
  PHOPT_MDUP* get_mdup() const { return m_mdup.get(); }

 private:
  std::unique_ptr<PHOPT_MDUP> m_mdup;
};

// Bi-duplication of LUTs whose connected inputs all come from flip-flops.
class PHOPT_BDUP : public PHOPT_SOLN_GENERATOR {
 public:
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override;
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;
};
