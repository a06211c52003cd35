// The apply engine's trial of one solution: snapshots, the trial line, the marker, implement, the
// acceptance test, LAB legality, the verdict line, then commit or undo.
#include <cstring>

#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_apply.h"
#include "phopt_apply_stats.h"
#include "phopt_apply_soln.h"
#include "phopt_assert.h"
#include "phopt_blegal.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "phopt_soln_generator.h"

namespace {
// Gives -1 when the solution has no output terminal; the number is used only in the TRY message.
int driver_atom_id(const PHOPT_APPLY_SOLN* soln) {
  return soln->m_oterm ? static_cast<int>(soln->m_oterm->get_my_node()->get_id()) : -1;
}
}  // namespace

bool PHOPT_APPLY::implement(PHOPT_APPLY_SOLN* soln, bool decide, bool skip_check, bool nested) {
  // Once the limit is reached the trial is refused before anything is edited or counted. With a
  // limit of 2, each call after two commits returns false; 0 or less means no limit. Trials run
  // with decide false never raise m_accept_cnt.
  if (m_settings.max_accept > 0 && m_accept_cnt >= m_settings.max_accept) return false;

  // Since -1 could also be a real margin, m_local_taken, not the value, says whether the local
  // snapshot exists.
  m_orig_local_margin = -1;
  m_orig_local_wns = -1;
  m_local_taken = false;
  m_orig_wns_map = m_wns_map;
  const bool quiet = std::strcmp(soln->name(), "ROLL") == 0;
  m_orig_cost = global_cost();
  if (!skip_check) {
    m_orig_local_wns = local_cost(soln->m_iterm);
    if (TDB_NODE* node = m_tdb_api->get_tdb_node_from_iterm(soln->m_iterm))
      m_orig_local_margin = m_tdb_api->get_node_min_margin(node, m_wns_map);
    m_local_taken = true;
  }
  if (!quiet) {
    phopt_msg_debug("---");
    ++phopt_apply_try_cnt;
    phopt_msg_debug("TRY %s %d (margin %+d  area %+d) Atom: %d", soln->name(), phopt_apply_try_cnt,
                    soln->get_margin(), soln->get_area(), driver_atom_id(soln));
  }
  check_slack(false);

  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  // Taken before the first edit, so that going back to it undoes the whole trial.
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  bool ok = false;
  try {
    PHOPT_APPLY_STATS::TRIAL_SCOPE trial;
    ok = decide_trial(soln, marker, decide, skip_check, quiet, trial.nested());
  } catch (...) {
    // The trial's edits are taken back and its marker released before the error leaves the phase.
    if (tree->is_open_marker(marker)) {
      tree->abandon_to_marker(marker);
      if (!m_settings.dup_incremental) m_tdb_api->full_update_timing(false);
      refresh_wns_map();
    }
    throw;
  }
  // A nested trial still has the outer trial's marker open, so the tree must be empty only after
  // an outermost one. This flag comes from the caller, while the statistics use the depth counted
  // by TRIAL_SCOPE.
  if (decide && !nested) PHOPT_ASSERT(PHOPT_AMU::Get()->ctree()->is_empty());
  check_slack(true);
  return ok;
}

bool PHOPT_APPLY::decide_trial(PHOPT_APPLY_SOLN* soln, PHOPT_CTREE_MARKER* marker, bool decide, bool skip_check,
                               bool quiet, bool nested) {
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  bool ok = soln->implement();
  if (ok) {
    if (skip_check) {
      if (m_settings.dfs_fix) (void)m_tdb_api->get_wns_map();
      ok = legalize(soln);
    } else {
      // Timing is judged first, so LAB packing is attempted only for a solution that passed. With
      // skip_check, legality alone decides.
      ok = check_improved(soln, true) && legalize(soln);
    }
  }
  if (!skip_check && !quiet) msg(soln, ok);
  PHOPT_TRICK_STATS& stats = PHOPT_APPLY_STATS::of(m_gen);
  ++stats.tried;
  if (ok) {
    ++stats.accepted;
    // A trial without acceptance test left the map of before the edit.
    if (skip_check) refresh_wns_map();
    const int cost = global_cost();
    // A higher cost is better: going from -500 to -420 adds 80.
    stats.cost_gain += static_cast<long long>(cost) - m_orig_cost;
    if (nested) stats.nested_cost_gain += static_cast<long long>(cost) - m_orig_cost;
    if (!skip_check && cost < m_orig_cost) ++stats.kept_worse;
  } else {
    ++stats.undone;
  }

  // Here the edits stay in place even when ok is false, and nothing is committed; keeping or
  // undoing them is left to the caller.
  if (!decide) {
    tree->free_marker(marker);
    return ok;
  }
  if (ok) {
    soln->commit();
    ++m_accept_cnt;
  } else {
    // The netlist goes back first, then timing, then the WNS map, because each step is computed
    // from the one before.
    tree->goto_marker(marker);
    if (!m_settings.dup_incremental) m_tdb_api->full_update_timing(false);
    refresh_wns_map();
    if (m_settings.cfi_check != 0) check_undo_cost(soln);
  }
  tree->free_marker(marker);
  return ok;
}

// Passes when the global cost has not dropped and the solution also gains locally: better local
// WNS, smaller area, or, if the generator allows it, equal WNS or a better margin. A minimum
// improvement may come on top: with a margin of -300 before and a minimum of 30, the new margin
// must reach -270.
bool PHOPT_APPLY::check_improved(PHOPT_APPLY_SOLN* soln, bool with_min_improve) {
  if (!m_settings.dup_incremental) m_tdb_api->full_update_timing(false);
  refresh_wns_map();
  const int cost = global_cost();
  const int local = local_cost(soln->m_iterm);
  if (m_orig_cost > cost) return false;
  // Without a local snapshot only the global rule can be judged.
  if (!m_local_taken) return true;

  const bool neutral_ok = m_gen && m_gen->neutral_ok();
  const bool use_local_margin = m_gen && m_gen->use_local_margin();
  TDB_NODE* node = m_tdb_api->get_tdb_node_from_iterm(soln->m_iterm);
  bool local_ok = (neutral_ok && local >= m_orig_local_wns) || local > m_orig_local_wns || soln->get_area() < 0;
  // Both margins are taken against the map of before the edit, so a shift of the WNS reference
  // does not count as a gain.
  if (!local_ok && use_local_margin && node)
    local_ok = m_tdb_api->get_node_min_margin(node, m_orig_wns_map) > m_orig_local_margin;
  if (!local_ok) return false;

  const int min_improve = m_gen ? m_gen->m_min_margin_improve : 0;
  if (!with_min_improve || min_improve <= 0) return true;
  if (!node) return true;
  return m_tdb_api->get_node_min_margin(node, m_orig_wns_map) >= m_orig_local_margin + min_improve;
}

// The LAB the atom left and the auxiliary LABs are only checked; the target LAB comes last because
// it may be repacked. A target of -1 means there is nothing to pack.
bool PHOPT_APPLY::legalize(PHOPT_APPLY_SOLN* soln) {
  const int lab = soln->lab_to_legalize();
  const int start = soln->m_orig_lab;
  if (start != -1 && start != lab && !m_design->check_legal(start, 0)) return false;
  for (int aux : soln->get_aux_legalize_labs())
    if (aux != lab && aux != start && !m_design->check_legal(aux, 0)) return false;
  if (lab == -1) return true;
  if (!legalize_lab(lab, soln)) return false;
  // Packing can move atoms, so this call also brings timing and the WNS map up to date for the
  // cost read afterwards. Its result only triggers the message.
  if (!check_improved(soln, false)) phopt_msg_debug("** Timing worse after legalize");
  return true;
}

// The bump legaliser packs the LAB's unslotted atoms, bumping others out of the way when needed;
// it leaves the atoms accepted moves placed alone and judges timing against the trial's reference.
bool PHOPT_APPLY::legalize_lab(int lab, PHOPT_APPLY_SOLN* soln) {
  if (!m_design->get_lab_mgr()) return false;
  PHOPT_BLEGAL legalizer(get_bump_blacklist());
  return legalizer.legalize(lab, 1, soln->m_iterm, &m_orig_wns_map, m_orig_local_wns);
}

void PHOPT_APPLY::msg(PHOPT_APPLY_SOLN* soln, bool accepted) {
  const int local = local_cost(soln->m_iterm);
  const int global = global_cost();
  phopt_msg_debug("%s %s  Local wns: %d (%+d)  Global wns: %d (%+d)  area: %+d", accepted ? "ACCEPT" : "REJECT",
                  soln->name(), local, local - m_orig_local_wns, global, global - m_orig_cost, soln->get_area());
}

// Stops at the first accepted solution, then frees the whole list, tried or not. Depending on the
// generator, a driver is marked before its trial or only after a refusal.
bool PHOPT_APPLY::try_solns(bool skip_check) {
  if (m_solns.empty()) return false;
  const bool always_mark = !m_gen || m_gen->always_mark();
  bool accepted = false;
  for (PHOPT_APPLY_SOLN* soln : m_solns) {
    if (always_mark) mark_driver(soln);
    accepted = implement(soln, true, skip_check, false);
    if (!always_mark && !accepted) mark_driver(soln);
    if (accepted) break;
  }
  free_solutions();
  return accepted;
}
