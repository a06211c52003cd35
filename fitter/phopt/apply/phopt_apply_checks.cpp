// The apply engine's consistency checks of the incremental timing and its bump blacklist.
#include "cdb_atom_node.h"
#include "phopt_apply.h"
#include "phopt_apply_soln.h"
#include "phopt_assert.h"
#include "phopt_msg.h"

// Setting 0 turns the check off and 1 limits it to calls with after set; other values check on
// both sides of a trial.
void PHOPT_APPLY::check_slack(bool after) {
  const SETTINGS& s = m_settings;
  if (s.check_slack == 0 || (s.check_slack == 1 && !after)) return;
  // The modulus applies to the try count itself, not to its distance from the start: start 120 and
  // mod 50 first check at 150. Zero or less lifts either limit.
  if (s.check_slack_start > 0 && phopt_apply_try_cnt < s.check_slack_start) return;
  if (s.check_slack_mod > 0 && phopt_apply_try_cnt % s.check_slack_mod != 0) return;
  if (m_tdb_api->check_slack()) {
    phopt_msg_debug("Check-slack ok (try_cnt: %d)", phopt_apply_try_cnt);
    return;
  }
  phopt_msg_debug("** Slack discontinuity detected (try_cnt: %d) **", phopt_apply_try_cnt);
  // The timing is rebuilt and compared again only to log whether that cures the mismatch; the
  // error below is raised either way when enabled.
  m_tdb_api->full_update_timing(false);
  phopt_msg_debug(m_tdb_api->check_slack() ? "** Discontinuity disappeared after full-update **"
                                           : "** Discontinuity still detected after full-update **");
  if (s.check_slack_ie != 0) PHOPT_INTERNAL_ERROR("!m_check_slack_ie");
}

// Compares the current timing values with those saved before the trial, which must match exactly
// once the edit is undone. Mismatches are collected in ok, so one failure logs every difference
// found before the verdict.
void PHOPT_APPLY::check_undo_cost(PHOPT_APPLY_SOLN* soln) {
  bool ok = true;
  for (const auto& [domain, values] : m_wns_map) {
    auto it = m_orig_wns_map.find(domain);
    if (it == m_orig_wns_map.end()) {
      phopt_msg_debug("** Missing wns for domain %d-%d", domain.m_launch, domain.m_capture);
      ok = false;
    } else if (it->second.m_worst_slack != values.m_worst_slack) {
      phopt_msg_debug("** Wns mismatch for domain %d-%d (%d != %d)", domain.m_launch, domain.m_capture,
                      it->second.m_worst_slack, values.m_worst_slack);
      ok = false;
    }
  }
  // A trial without acceptance test took no local values to compare with.
  if (m_local_taken) {
    const int local = local_cost(soln->m_iterm);
    if (local != m_orig_local_wns) {
      phopt_msg_debug("** Local wns mismatch (%d != %d)", local, m_orig_local_wns);
      ok = false;
    }
    // Without a timing node for the load there is no margin to compare, so this part is skipped.
    if (TDB_NODE* node = m_tdb_api->get_tdb_node_from_iterm(soln->m_iterm)) {
      const int margin = m_tdb_api->get_node_min_margin(node, m_wns_map);
      if (margin != m_orig_local_margin) {
        phopt_msg_debug("** Local margin mismatch (%d != %d)", margin, m_orig_local_margin);
        ok = false;
      }
    }
  }
  if (ok) return;
  phopt_msg_debug("** Undo cost check failed");
  // Only setting 2 turns a mismatch into an internal error; otherwise it is just logged.
  if (m_settings.cfi_check == 2) PHOPT_INTERNAL_ERROR("ok");
}

void PHOPT_APPLY::add_to_bump_blacklist(CDB_ATOM_NODE* atom) {
  if (!m_settings.use_bump_blacklist) return;
  // Created on first use, so runs that blacklist nothing never allocate the attribute.
  if (!m_bump_blacklist) m_bump_blacklist = std::make_unique<AMM_ATOM_ATTR_SPARSE<int>>("bump_blacklist", m_amu);
  m_bump_blacklist->set(atom, 1);
}

void PHOPT_APPLY::clear_bump_blacklist() { m_bump_blacklist.reset(); }
