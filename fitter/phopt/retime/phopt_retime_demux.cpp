// Demultiplexing steps of the moves: a flop whose controls differ from the others' is made plain by
// folding them into a LUT in front of its DATA; where that LUT ends up between the move's LUT and
// the flop, the flop is first moved back across it (a hop), so that the flops on the move's LUT
// output become equal and can be merged.
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_blegal.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_retime.h"
#include "phopt_rtm_state.h"

namespace {
// Gives -1 when there is no LAB manager, and the callers take -1 as "not in a LAB" and skip
// placement and legalisation.
int lab_of(const CDB_ATOM_NODE* atom) {
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  int ale = -1, frag = -1;
  return lab_mgr ? lab_mgr->get_lab(atom, &ale, &frag) : -1;
}
}  // namespace

// Works in one of two ways: a nonzero mask names the slots to fold, or a driver is given and the
// slot it reaches decides. Success with *lut left null means that nothing had to be folded. On
// failure after the fold the edits stay in the netlist, so the caller must abandon the move.
bool PHOPT_RETIME::DeMuxFlop(PHOPT_RTM_FLOP* flop, CDB_ATOM_OTERM* driver, unsigned mask, bool legalize,
                             CDB_ATOM_NODE** lut, bool* merged, PHOPT_RTM_STATE<CDB_ATOM_NODE*>* state) {
  (void)state;
  if (mask != 0 && driver != nullptr) PHOPT_INTERNAL_ERROR("demux_mask == 0 || demux_driver == nullptr");
  *lut = nullptr;
  bool m = false;
  CDB_ATOM_NODE* made = nullptr;
  if (mask != 0) {
    if (m_disable_demux) return false;
    made = flop->DeMux(m_wns_map, mask, &m);
  } else {
    // Without a mask a fold is needed only when the driver reaches the flop through a slot above
    // 0, or when a synchronous load is connected. Otherwise made stays null and the flop is left
    // as it is.
    const int slot = flop->SlotDrivenBy(driver);
    const CDB_ATOM_ITERM* sload = flop->get_pin(PHOPT_RTM_FLOP::SYNCH_LOAD);
    if (slot > 0 || (sload && sload->is_connected())) {
      if (m_disable_demux) return false;
      made = flop->DeMux(m_wns_map, driver, &m);
    }
  }
  if (merged) *merged = m;
  if (!made) return true;
  if (m_flop_mgr) m_flop_mgr->AddChangedAtom(flop->get_node());
  // With the LUT count frozen, only a fold that merged into an existing LUT is accepted. The LUT
  // is handed out before the failure is returned, so the caller may see a non-null *lut together
  // with false.
  bool ok = m_freeze_lut_count ? m : true;
  *lut = made;
  if (!ok) return false;
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  if (!lab_mgr) return true;
  const int lab = legalize ? lab_of(flop->get_node()) : flop->get_lab();
  if (lab == -1) return true;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // A merged LUT sits where its driver was; it joins the flop's LAB at the LAB's location.
  if (lab_of(made) != lab) {
    float x = -1.0f, y = -1.0f;
    const bool found = lab_mgr->get_lab_location(lab, &x, &y);
    PHOPT_ASSERT(found);
    amu->set_location(made, -1, x, y, false);
    amu->add_atom_to_lab(made, lab, -1, -1);
  }
  if (!legalize) return true;
  PHOPT_BLEGAL legal(nullptr);
  ok = legal.legalize(lab, 0, nullptr, &m_wns_map, 0);
  // Second try: the flop leaves its LAB and rejoins it without a fixed ALE or fragment (-1, -1),
  // which lets the legaliser choose a new position for it.
  if (!ok && m_demux_recover) {
    CDB_ATOM_NODE* ff = flop->get_node();
    amu->annotate_atom(ff, true, true, true);
    amu->remove_atom_from_lab(ff);
    amu->add_atom_to_lab(ff, lab, -1, -1);
    PHOPT_BLEGAL again(nullptr);
    ok = again.legalize(lab, 0, nullptr, &m_wns_map, 0);
  }
  return ok;
}

// Folds the flop's controls, then clears the way between driver and flop. On success there are
// three outcomes: no LUT was needed (*hop null), the fold replaced the driver's LUT (*merged
// true), or a separate LUT was made and the flop was moved back across it, which leaves a flop on
// the driver again.
bool PHOPT_RETIME::DeMuxHop(CDB_ATOM_OTERM* driver, unsigned mask, PHOPT_RTM_FLOP* flop,
                            PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, CDB_ATOM_NODE** hop, bool* merged,
                            CDB_ATOM_OTERM* fallback_driver) {
  CDB_ATOM_NODE* lut = nullptr;
  bool m = false;
  bool ok = DeMuxFlop(flop, driver, mask, false, &lut, &m, &state);
  // The fallback replaces the driver only after DeMuxFlop, because that method refuses a mask and
  // a driver together. DemuxFanout therefore passes its mask with a null driver and names the real
  // one here.
  if (!driver) driver = fallback_driver;
  if (!driver) PHOPT_INTERNAL_ERROR("driver != nullptr");
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // A merge counts as one into the driver only if the driver's node is gone. If the node still
  // exists, merged is reset so that the hop below is carried out.
  if (ok && m && !amu->is_deleted(driver->get_my_node())) {
    // Merged into some other LUT, not into the driver.
    if (fallback_driver) {
      ok = false;
      // The other LUT is usable only if it reads the fallback driver, since the hop must leave a
      // flop on that very output.
      for (const CDB_ATOM_ITERM* t : lut->iterms())
        if (t->get_source() == fallback_driver) ok = true;
    }
    m = false;
  }
  *hop = lut;
  *merged = m;
  if (!ok || !lut || m) return ok;
  // The folding LUT sits between the driver and the flop: move the flop back across it.
  flop->Refresh();
  std::vector<CDB_ATOM_NODE*> used;
  CDB_ATOM_OTERM* hop_out = lut->get_output_term_by_type(DB_COMB_OUT);
  ok = MoveBack(flop, state, hop_out, false, false, &used, nullptr, nullptr, nullptr);
  const int lab = ok ? lab_of(lut) : -1;
  if (lab == -1) return ok;
  CDB_ATOM_NODE* skip_ff = nullptr;
  // MoveBack puts flops on the LUT's inputs; the one whose DATA comes from the driver is the flop
  // that later merges with the driver's other loads. Not finding it means the hop did not do its
  // job, hence the internal error.
  for (CDB_ATOM_NODE* ff : used) {
    const CDB_ATOM_ITERM* d = ff->get_input_term_by_type(DB_FF_DATA);
    if (d && d->get_source() == driver) skip_ff = ff;
  }
  if (!skip_ff) PHOPT_INTERNAL_ERROR("skip_ff != nullptr");
  amu->annotate_atom(skip_ff, true, true, true);
  // This flop belongs beside the driver and not in the folding LUT's LAB, so it is taken out and
  // located at the driver before that LAB is legalised.
  amu->remove_atom_from_lab(skip_ff);
  if (m_fix_skip_ff) amu->set_annotation_delta(skip_ff->get_input_term_by_type(DB_FF_DATA), -500, 0);
  CDB_ATOM_NODE* at = driver->get_my_node();
  amu->set_location(skip_ff, -1, at->get_eplace_x(), at->get_eplace_y(), true);
  amu->annotate_atom(lut, true, true);
  PHOPT_BLEGAL legal(nullptr);
  return legal.legalize(lab, 0, nullptr, &m_wns_map, 0);
}

// Makes the flops on lut_out alike and returns the one that now stands for ref, or null when a
// fold fails. It may differ from ref, because a hop replaces the flop, so callers must go on with
// the returned record.
PHOPT_RTM_FLOP* PHOPT_RETIME::DemuxFanout(PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned mask, PHOPT_RTM_FLOP* ref,
                                          CDB_ATOM_OTERM* lut_out, CDB_ATOM_OTERM** new_lut_out) {
  if (new_lut_out) *new_lut_out = nullptr;
  if (mask == 0) return ref;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  auto record_of = [&](CDB_ATOM_NODE* atom) {
    PHOPT_RTM_FLOP* rf = m_flop_mgr->GetFlop(atom);
    if (PHOPT_RTM_FLOP::IsExpired(rf)) rf = m_flop_mgr->CreateFlop(atom);
    if (PHOPT_RTM_FLOP::IsExpired(rf)) PHOPT_INTERNAL_ERROR("!PHOPT_RTM_FLOP::IsExpired(rtm_flop)");
    return rf;
  };
  std::vector<PHOPT_RTM_FLOP*> flops;
  const bool is_sum = lut_out->get_port_type() == DB_SUM_OUT;
  // Here the flops are read from the live fanout and not from the state. Earlier merges can have
  // made that fanout shorter than the recorded list, but it must not be longer and must still
  // contain ref.
  if (m_demux_all || is_sum) {
    bool found_orig = false;
    for (CDB_ATOM_ITERM* t : lut_out->fanout()) {
      PHOPT_RTM_FLOP* rf = record_of(t->get_my_node());
      found_orig = found_orig || rf == ref;
      flops.push_back(rf);
    }
    if (!(found_orig && flops.size() <= state.rtm_flops(lut_out).size()))
      PHOPT_INTERNAL_ERROR("found_orig && (real_ffs.size() <= state_fanouts.size())");
  } else {
    flops = state.rtm_flops(lut_out);
    if (flops.size() < 2) return ref;
  }
  // Equal flops merge; the others are folded one by one.
  std::vector<PHOPT_RTM_FLOP*> unique{ref};
  // For example, with ref A and loads A, B, C, D, where B equals A and D equals C, B is merged
  // into A, C is kept as different, and D is merged into C. That leaves A and C to be folded.
  for (PHOPT_RTM_FLOP* f : flops) {
    if (f == ref) continue;
    bool seen = false;
    for (PHOPT_RTM_FLOP* u : unique) seen = seen || u->get_node() == f->get_node();
    if (seen) continue;
    PHOPT_RTM_FLOP* equal_to = nullptr;
    for (PHOPT_RTM_FLOP* u : unique)
      if (!equal_to && u->IsEqual(*f, false, true, nullptr, nullptr)) equal_to = u;
    if (equal_to)
      MergeFlops(equal_to->get_node(), f->get_node());
    else
      unique.push_back(f);
  }
  // One remaining flop on a plain LUT already agrees with itself, so no fold is needed. A sum goes
  // on even then, as its mask was gathered over the whole chain and other cells may differ.
  if (!m_demux_all && !is_sum && unique.size() == 1) return ref;
  PHOPT_RTM_FLOP* new_orig_flop = nullptr;
  for (PHOPT_RTM_FLOP* u : unique) {
    CDB_ATOM_NODE* hop = nullptr;
    bool merged = false;
    if (!DeMuxHop(nullptr, mask, u, state, &hop, &merged, lut_out)) return nullptr;
    // The fold swallowed the driver LUT, so the work continues on the folding LUT's output, and
    // the caller learns of the new output through new_lut_out.
    if (m_demux_all && unique.size() == 1 && merged && amu->is_deleted(lut_out->get_my_node())) {
      lut_out = hop->get_output_term_by_type(DB_COMB_OUT);
      if (new_lut_out) *new_lut_out = lut_out;
    }
    if (amu->is_deleted(lut_out->get_my_node()))
      PHOPT_INTERNAL_ERROR("!PHOPT_AMU::Get()->is_deleted_node(driver->get_my_node())");
    if (u != ref) continue;
    if (!PHOPT_RTM_FLOP::IsExpired(new_orig_flop)) PHOPT_INTERNAL_ERROR("PHOPT_RTM_FLOP::IsExpired(new_orig_flop)");
    if (!hop) {
      new_orig_flop = ref;
      continue;
    }
    // After a hop, the new reference is the flop on lut_out whose output feeds the folding LUT. In
    // the merged case lut_out is already that LUT's output, so a flop there is accepted without
    // feeding it.
    for (CDB_ATOM_ITERM* t : lut_out->fanout()) {
      CDB_ATOM_NODE* node = t->get_my_node();
      if (!node->is_ff()) PHOPT_INTERNAL_ERROR("driver_node->is_ff()");
      bool feeds_hop = false;
      for (const CDB_ATOM_ITERM* load : node->get_output_term_by_type(DB_REGOUT)->fanout())
        feeds_hop = feeds_hop || load->get_my_node() == hop;
      if (feeds_hop) new_orig_flop = record_of(node);
      if (!PHOPT_RTM_FLOP::IsExpired(new_orig_flop)) break;
      if (m_demux_all && unique.size() == 1 && merged) new_orig_flop = record_of(node);
    }
  }
  if (PHOPT_RTM_FLOP::IsExpired(new_orig_flop)) PHOPT_INTERNAL_ERROR("!PHOPT_RTM_FLOP::IsExpired(new_orig_flop)");
  return new_orig_flop;
}
