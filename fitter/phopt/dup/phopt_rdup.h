// Register duplication generator: moves or duplicates flip-flops only (by default any flip-flop;
// with "phopt_rdup_any" off only one that feeds a RAM or LUT-RAM). It defers to a move and
// duplicate generator of its mode flagged as register duplication, with the wider load radius
// "phopt_rdup_dist_threshold". A driver is marked only after a failed solution, and a raised
// margin of the critical load passes the engine's local rule.
#pragma once

#include <memory>
#include <vector>

#include "phopt_mdup.h"

class PHOPT_RDUP : public PHOPT_SOLN_GENERATOR {
 public:
  explicit PHOPT_RDUP(int mode);
  ~PHOPT_RDUP() override;

  bool always_mark() override { return false; }
  bool use_local_margin() override { return true; }
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) override;
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;

  bool ok_rdup(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) const;
  PHOPT_MDUP* get_mdup() const { return m_mdup.get(); }

  // Load-time settings "phopt_rdup_any" and "phopt_rdup_ignore_dont_touch".
  static bool get_dup_any();
  static bool get_ignore_dont_touch();

 private:
  std::unique_ptr<PHOPT_MDUP> m_mdup;
  bool m_any;
};
