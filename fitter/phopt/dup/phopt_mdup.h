// Move and duplicate generator: for a timing-critical driver it proposes moving the driver's atom
// (with a register-packed partner) to the best location its location evaluator predicts, and/or
// duplicating the atom and giving the copy the loads near the critical load. Mode 0 proposes both,
// 1 duplicates only, 2 moves only. Settings are read by every constructor call.
#pragma once

#include <vector>

#include "phopt_soln_generator.h"
#include "phopt_tdb_api.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class PHOPT_MDUP : public PHOPT_SOLN_GENERATOR {
 public:
  PHOPT_MDUP(int mode, bool check);

  // A location evaluator of the driver, or null when the driver or its critical load is refused.
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) override;
  // The best move (first) and the best duplicate the evaluator finds.
  void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                          std::vector<PHOPT_APPLY_SOLN*>& solns) override;

  // ---- eligibility ----
  bool ok_dup_src(CDB_ATOM_OTERM* oterm) const;
  bool ok_dup_dst(CDB_ATOM_ITERM* critical) const;
  bool ok_dup(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) const { return ok_dup_src(oterm) && ok_dup_dst(critical); }
  // Whether an endpoint may move: few other loads of its source are about as critical and none of
  // them was handled already in this run.
  bool ok_endpoint(PHOPT_APPLY* apply, CDB_ATOM_ITERM* critical) const;
  // Whether the flip-flop in the partner slot of the input's ALE takes its same-type input from a
  // different source (or there is none).
  bool ok_half_ale(CDB_ATOM_ITERM* iterm) const;
  // Every input of the atom with a timing node has at most one outgoing timing edge.
  static bool check_tdb_graph(const CDB_ATOM_NODE* atom);

  // ---- load selection ----
  void get_dup_loads(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical, std::vector<CDB_ATOM_ITERM*>& loads,
                     std::vector<CDB_ATOM_ITERM*>& local, const PHOPT_WNS_MAP& wns) const;
  void get_local_dup_loads(CDB_ATOM_OTERM* oterm, std::vector<CDB_ATOM_ITERM*>& loads,
                           std::vector<CDB_ATOM_ITERM*>& local) const;

  int get_mode() const { return m_mode; }
  bool get_check() const { return m_check; }

  int m_mode;                      // 0 move and duplicate, 1 duplicate only, 2 move only
  int m_endpoint_max_tie;          // "phopt_endpoint_max_tie" (10); -1: no endpoint test
  int m_endpoint_offset;           // "phopt_endpoint_offset" (0), ps
  int m_dup_dist;                  // "phopt_dup_dist_threshold" (0), Manhattan distance
  bool m_ignore_dont_touch = false;
  bool m_half_ale_check_partner;   // "phopt_half_ale_check_partner" (off)
  bool m_disable_reg_dup;          // "phopt_disable_reg_dup" (off)
  bool m_move_half_ale;            // "phopt_move_half_ale" (on)
  bool m_move_endpoint;            // "phopt_dup_move_endpoint" (on)
  bool m_no_hf = false;            // the evaluator's high-fanout mode off
  bool m_allow_slm;                // "phopt_mdup_allow_slm" (on)
  bool m_disable_flop_dup;         // "phopt_disable_flop_dup" (off)
  bool m_rdup = false;             // solutions named "RDUP"; loads need not be logic cells
  bool m_tweak_input_margins = false;
  bool m_check;                    // debug lines and evaluator checks after implementation
};
