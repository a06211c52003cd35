// Placement of the flops a move creates and legalisation of the LABs a move touched: at once, or
// scheduled and legalised together at the end of the move. Without a LAB manager nothing is
// legalised and every check passes.
#include <climits>
#include <cstdlib>
#include <set>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "lblk_lab.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_blegal.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_packer.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_rtm_state.h"

namespace {
// Takes the manager as an argument, and a null one gives -1, the same answer the callers treat as
// unplaced.
int atom_lab(const PHOPT_LABMGR_INTERFACE* lab_mgr, const CDB_ATOM_NODE* atom) {
  int ale = -1, frag = -1;
  return lab_mgr ? lab_mgr->get_lab(atom, &ale, &frag) : -1;
}
}  // namespace

// The location depends on the phase, on whether the LUT (ref) is in a LAB, and on the direction of
// the move. Legality is not checked here; the LAB can be overfull until one of the Legalize
// methods has run.
void PHOPT_RETIME::PlaceFlop(CDB_ATOM_OTERM* driver, CDB_ATOM_NODE* new_flop, CDB_ATOM_NODE* ref,
                             const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // Before placement there are no coordinates to copy, so the flop is marked as unplaced.
  if (phase() == PHOPT_STRATEGY_PRE_APL_BLE) {
    amu->set_location(new_flop, -1, -1.0f, -1.0f, false);
    return;
  }
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  const int lab = atom_lab(lab_mgr, ref);
  int x = -1, y = -1;
  if (lab != -1 && state.get_forward()) {
    // Forward: the flop joins the LUT's LAB at the LUT's location.
    const bool found = ref->get_eplace_location(&x, &y);
    PHOPT_ASSERT(found);
    amu->set_location(new_flop, -1, ref->get_eplace_x(), ref->get_eplace_y(), false);
    amu->add_atom_to_lab(new_flop, lab, -1, -1);
    return;
  }
  if (lab != -1) {
    // Backward: packed with its driver where the packer can, else at the LUT in the LUT's LAB.
    PHOPT_PACKER packer;
    if (packer.pack_ff_with_driver(driver, new_flop, ref)) {
      phopt_rtm_printf(m_msg_level, "Pack with driver succeeded\n");
    } else {
      const bool found = ref->get_eplace_location(&x, &y);
      PHOPT_ASSERT(found);
      amu->set_location(new_flop, -1, ref->get_eplace_x(), ref->get_eplace_y(), false);
      amu->add_atom_to_lab(new_flop, lab, -1, -1);
      phopt_rtm_printf(m_msg_level, "Pack with driver failed\n");
    }
    amu->annotate_atom(new_flop, true, true);
    return;
  }
  CDB_ATOM_NODE* from = driver->get_my_node();
  // A flop or LUT as driver can have the new flop beside it. For any other kind of driver the flop
  // is kept nearer to the LUT.
  const bool logic_driver = from->is_ff() || from->is_lcell_comb();
  float fx = 0.0f, fy = 0.0f;
  // Each call overwrites x, y, fx and fy, so the driver's position must be saved before the LUT's
  // is read.
  auto at = [&](const CDB_ATOM_NODE* atom) {
    const bool found = atom->get_eplace_location(&x, &y);
    PHOPT_ASSERT(found);
    fx = atom->get_eplace_x();
    fy = atom->get_eplace_y();
  };
  if (state.get_forward()) {
    at(from);
  } else if (m_retime_along_wire) {
    at(from);
    const float dx = fx, dy = fy;
    at(ref);
    const float rx = fx, ry = fy;
    // Manhattan distance on coordinates cut to whole units: from (1.9, 2.0) to (4.1, 6.5) it is 3
    // + 4 = 7.
    const int d = std::abs(static_cast<int>(dx) - static_cast<int>(rx)) + std::abs(static_cast<int>(dy) - static_cast<int>(ry));
    const int distant = m_wire_retime_distant;
    if (d <= distant) {
      fx = logic_driver ? dx : rx;
      fy = logic_driver ? dy : ry;
    } else if (d <= 2 * distant && !logic_driver) {
      // Up to twice the limit, a flop with a driver that is not logic still stays at the LUT; a
      // logic driver goes to the interpolation as soon as the limit is passed.
      fx = rx;
      fy = ry;
    } else {
      // Interpolated between the driver and the LUT.
      const float t = static_cast<float>(static_cast<double>(distant + 1) / d);
      // t is the driver's weight, so the flop lands about distant + 1 units from the LUT. With a
      // limit of 9, the driver at x 0, the LUT at x 40 and equal y, d is 40, t is 0.25 and x
      // becomes 30.
      fx = static_cast<float>(static_cast<int>(dx * t + rx * (1.0f - t)));
      fy = static_cast<float>(static_cast<int>(dy * t + ry * (1.0f - t)));
    }
  } else {
    at(logic_driver ? from : ref);
  }
  amu->set_location(new_flop, -1, fx, fy, false);
}

// A LAB scheduled twice is kept once, and the message appears only the first time.
void PHOPT_RETIME::ScheduleLegalizeLab(int lab) {
  if (m_dirty_labs.emplace(lab, 1).second) phopt_rtm_printf(m_msg_level, "Schedule legalization of lab %d\n", lab);
}

// Legalises the scheduled LABs in one run and then tests the LABs that feed the given atoms, as
// the move may have disturbed them too. With nothing scheduled it returns at once and tests no
// neighbours.
bool PHOPT_RETIME::LegalizeDirtyLabs(const std::vector<CDB_ATOM_NODE*>& atoms) {
  if (m_dirty_labs.empty()) return true;
  PHOPT_BLEGAL legal(nullptr);
  legal.set_move_limit(m_legal_max_moves);
  bool ok = legal.legalize_multi(m_dirty_labs, 1, &m_wns_map);
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const PHOPT_LABMGR_INTERFACE* lab_mgr = design->get_lab_mgr();
  // The first atom stands for the whole list: if it is in no LAB, the neighbour test is left out.
  if (ok && !atoms.empty() && atom_lab(lab_mgr, atoms.front()) != -1) {
    std::set<int> tested;
    for (const CDB_ATOM_NODE* atom : atoms) {
      for (const CDB_ATOM_ITERM* t : atom->iterms()) {
        if (atom->is_ff() && t->get_any_usage_as() == DB_CLOCK) continue;
        const CDB_ATOM_OTERM* d = t->get_source(CDB_TRAVERSE::HIERARCHICAL);
        if (!d) continue;
        const int lab = atom_lab(lab_mgr, d->get_my_node());
        // Scheduled LABs were just legalised, and each other LAB is tested only once, however many
        // inputs it feeds.
        if (lab == -1 || m_dirty_labs.count(lab) || !tested.insert(lab).second) continue;
        if (!design->check_legal(lab, 0)) {
          ok = false;
          break;
        }
      }
      if (!ok) break;
    }
  }
  // The schedule is emptied on failure as well, so it does not carry over into the next move.
  m_dirty_labs.clear();
  return ok;
}

bool PHOPT_RETIME::LegalizeFwdRetime(CDB_ATOM_NODE* lut, CDB_ATOM_NODE* new_flop,
                                     const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state) {
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  const int lab = atom_lab(lab_mgr, lut);
  // A sum without loads has no new flop, and an unplaced LUT has no LAB; both count as success.
  if (!new_flop || lab == -1) return true;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  amu->annotate_atom(new_flop, true, true);
  amu->annotate_atom(lut, true, false);
  if (m_defer_legal) {
    ScheduleLegalizeLab(lab);
    return true;
  }
  PHOPT_BLEGAL legal(nullptr);
  legal.set_move_limit(m_legal_max_moves);
  if (!legal.legalize(lab, 0, nullptr, &m_wns_map, 0)) return false;
  // Starting the set with the LUT's own LAB avoids legalising it twice. With lab 5 and changed
  // LUTs in LABs 5, 7 and 7, only LAB 7 is added, once.
  std::set<int> done{lab};
  for (const CDB_ATOM_NODE* changed : state.changed_luts()) {
    const int other = atom_lab(lab_mgr, changed);
    if (other == -1 || !done.insert(other).second) continue;
    if (!legal.legalize(other, 0, nullptr, &m_wns_map, 0)) return false;
  }
  return true;
}

// Finishes a backward move whose LABs were only scheduled. Timing must already be better than at
// the start before the legaliser is run; otherwise the flops are shifted first, and the move is
// given up if that does not help.
bool PHOPT_RETIME::LegalizeBwdDefer(const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                                    const std::vector<CDB_ATOM_NODE*>& used_flops) {
  if (m_dirty_labs.empty()) return true;
  if (!state.IsCostImproved()) {
    if (state.saved_cost_count() == 0) PHOPT_INTERNAL_ERROR("!m_saved_costs.empty()");
    const int f = state.first_cost().m_flop_margin;
    const std::vector<CDB_ATOM_NODE*>& offered = m_bwd_legalize_fix ? used_flops : state.new_flops();
    PHOPT_BLEGAL legal(nullptr);
    for (CDB_ATOM_NODE* ff : offered) {
      // Only flops whose margin is no better than the flop margin first saved are shifted. Without
      // a timing database the margin counts as INT_MAX, which normally leaves every flop in place.
      const int margin = m_tdb_api ? m_tdb_api->get_oterms_min_margin(ff, m_wns_map) : INT_MAX;
      if (margin > f) continue;
      phopt_rtm_printf(m_msg_level, "Try to improve ff margin (%d <= %d)\n", margin, f);
      if (!legal.improve_loc(ff, -1, m_wns_map, f)) break;
    }
    if (!state.IsCostImproved()) {
      phopt_rtm_printf(m_msg_level, "BAIL before blegal\n");
      return false;
    }
  }
  const bool ok = LegalizeDirtyLabs(used_flops);
  // A worse cost after legalising is only reported; the caller's SaveCost makes the final
  // decision.
  if (!state.IsCostImproved()) phopt_rtm_printf(m_msg_level, "Cost worse after legalize\n");
  return ok;
}

bool PHOPT_RETIME::CheckCarryChainLegaliztion(const std::vector<CDB_ATOM_OTERM*>& chain) {
  if (!PHOPT_DESIGN::Get()->get_lab_mgr()) return true;  // nothing placed in LABs: nothing to check
  // Cells are checked in pairs that share an ALE: five cells give (0, 1) and (2, 3), and the last
  // one has no partner to check. Writing the test as i + 1 < size also keeps an empty chain from
  // wrapping below zero.
  for (size_t i = 0; i + 1 < chain.size(); i += 2)
    if (!LBLK_ALE::check_pair(chain[i]->get_my_node(), chain[i + 1]->get_my_node())) return false;
  return true;
}
