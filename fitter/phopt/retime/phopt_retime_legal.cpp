// Placement of the flops a move creates and legalisation of the LABs a move touched: at once, or
// scheduled and legalised together at the end of the move. Without a LAB manager nothing is
// legalised and every check passes.
#include <set>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_blegal.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_rtm_state.h"

namespace {
int atom_lab(const PHOPT_LABMGR_INTERFACE* lab_mgr, const CDB_ATOM_NODE* atom) {
  int ale = -1, frag = -1;
  return lab_mgr ? lab_mgr->get_lab(atom, &ale, &frag) : -1;
}
}  // namespace

void PHOPT_RETIME::PlaceFlop(CDB_ATOM_OTERM* driver, CDB_ATOM_NODE* new_flop, CDB_ATOM_NODE* ref,
                             const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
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
  // Outside LABs a forward move places the flop at its driver, the LUT.
  CDB_ATOM_NODE* at = state.get_forward() ? driver->get_my_node() : ref;
  const bool found = at->get_eplace_location(&x, &y);
  PHOPT_ASSERT(found);
  amu->set_location(new_flop, -1, at->get_eplace_x(), at->get_eplace_y(), false);
}

void PHOPT_RETIME::ScheduleLegalizeLab(int lab) {
  if (m_dirty_labs.emplace(lab, 1).second) phopt_rtm_printf(m_msg_level, "Schedule legalization of lab %d\n", lab);
}

bool PHOPT_RETIME::LegalizeDirtyLabs(const std::vector<CDB_ATOM_NODE*>& atoms) {
  if (m_dirty_labs.empty()) return true;
  PHOPT_BLEGAL legal(nullptr);
  bool ok = legal.legalize_multi(m_dirty_labs, 1, &m_wns_map);
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const PHOPT_LABMGR_INTERFACE* lab_mgr = design->get_lab_mgr();
  if (ok && !atoms.empty() && atom_lab(lab_mgr, atoms.front()) != -1) {
    std::set<int> tested;
    for (const CDB_ATOM_NODE* atom : atoms) {
      for (const CDB_ATOM_ITERM* t : atom->iterms()) {
        if (atom->is_ff() && t->get_any_usage_as() == DB_CLOCK) continue;
        const CDB_ATOM_OTERM* d = t->get_source(CDB_TRAVERSE::HIERARCHICAL);
        if (!d) continue;
        const int lab = atom_lab(lab_mgr, d->get_my_node());
        if (lab == -1 || m_dirty_labs.count(lab) || !tested.insert(lab).second) continue;
        if (!design->check_legal(lab, 0)) {
          ok = false;
          break;
        }
      }
      if (!ok) break;
    }
  }
  m_dirty_labs.clear();
  return ok;
}

bool PHOPT_RETIME::LegalizeFwdRetime(CDB_ATOM_NODE* lut, CDB_ATOM_NODE* new_flop,
                                     const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state) {
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  const int lab = atom_lab(lab_mgr, lut);
  if (!new_flop || lab == -1) return true;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  amu->annotate_atom(new_flop, true, true);
  amu->annotate_atom(lut, true, false);
  if (m_defer_legal) {
    ScheduleLegalizeLab(lab);
    return true;
  }
  PHOPT_BLEGAL legal(nullptr);
  if (!legal.legalize(lab, 0, nullptr, &m_wns_map, 0)) return false;
  std::set<int> done{lab};
  for (const CDB_ATOM_NODE* changed : state.changed_luts()) {
    const int other = atom_lab(lab_mgr, changed);
    if (other == -1 || !done.insert(other).second) continue;
    if (!legal.legalize(other, 0, nullptr, &m_wns_map, 0)) return false;
  }
  return true;
}
