// Forward moves: the flops feeding a LUT are replaced by one new flop on the LUT's output. The
// LUT then reads the flops' data sources; its mask is inverted (and its loads compensate) when the
// power-up value would otherwise change. Everything runs in a move transaction that undoes the
// edits unless timing improved.
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_blegal.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_rtm_state.h"

namespace {

// Carry and share inputs come from the neighbouring cell and not from a flop, so collection and
// rewiring both leave them out.
bool is_chain_input(const CDB_ATOM_ITERM* t) {
  const int usage = t->get_any_usage_as();
  return usage == DB_CIN || usage == DB_SHARE_IN;
}

// Returns a copy, so that the list holds while the move rewires the output's fanout.
std::vector<CDB_ATOM_ITERM*> loads_of(const CDB_ATOM_OTERM* o) {
  std::vector<CDB_ATOM_ITERM*> out;
  for (CDB_ATOM_ITERM* t : o->fanout()) out.push_back(t);
  return out;
}

// A result of -1 covers a missing LAB manager too, so callers need only one test before any LAB
// work.
int lab_of(const CDB_ATOM_NODE* atom) {
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  int ale = -1, frag = -1;
  return lab_mgr ? lab_mgr->get_lab(atom, &ale, &frag) : -1;
}

// The row a normal-mode LUT reads while every driven input is at its flop's power-up value 0;
// ties and inverted terminals read as they are, open inputs as 0.
unsigned power_up_row(const CDB_ATOM_NODE* lut) {
  // For example, with A inverted, B driven directly, C tied high and the rest open, the values are
  // 1, 0, 1, 0, 0, 0. Active-high inputs give row 5 (bits 0 and 2); active-low inputs give the
  // complement, row 58.
  const bool active_high = cdb_lut_input_polarity(lut, DB_DATAA) == 1;
  unsigned row = 0;
  for (int k = 0; k < 6; ++k) {
    const CDB_ATOM_ITERM* t = lut->get_input_term_by_type(DB_DATAA + k);
    bool value = false;
    if (t && t->is_connected()) value = t->get_source() ? t->is_inverted() : t->is_logical_vcc();
    if (value == active_high) row |= 1u << k;
  }
  return row;
}

}  // namespace

// Succeeds only if each driven input, carry and share aside, comes from a flop that equals the
// reference or can be made equal by folding. The slots to fold are added to *mask. ref is passed
// by value, so a reference chosen here is not returned to the caller.
bool PHOPT_RETIME::CollectFaninFlops(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned* mask,
                                     PHOPT_RTM_FLOP* ref) {
  // Without a reference the mask starts afresh and the first flop found becomes the reference. A
  // chain passes its reference for each cell, so the mask keeps growing from cell to cell.
  if (PHOPT_RTM_FLOP::IsExpired(ref)) *mask = 0;
  CDB_ATOM_NODE* lut = lut_out->get_my_node();
  const bool chain = lut_out->get_port_type() == DB_SUM_OUT;
  int recorded = 0;
  for (CDB_ATOM_ITERM* t : lut->iterms()) {
    if (is_chain_input(t)) continue;
    CDB_ATOM_OTERM* driver = t->get_source();
    // Tied and open inputs have no source and need no flop.
    if (!driver) continue;
    PHOPT_RTM_FLOP* rf = m_flop_mgr ? m_flop_mgr->GetFlop(driver->get_my_node()) : nullptr;
    if (!rf) return false;
    if (PHOPT_RTM_FLOP::IsExpired(rf)) PHOPT_INTERNAL_ERROR("!PHOPT_RTM_FLOP::IsExpired(rtm_flop)");
    // In this mode each control present is marked for folding even when all flops agree. A
    // synchronous load also marks DATA, because the load chooses between the two data inputs.
    if (m_demux_all && !m_disable_demux) {
      for (int slot : {PHOPT_RTM_FLOP::SYNCH_DATA, PHOPT_RTM_FLOP::SYNCH_CLEAR, PHOPT_RTM_FLOP::SYNCH_LOAD,
                       PHOPT_RTM_FLOP::ENABLE})
        if (rf->get_pin(slot)) *mask |= 1u << slot;
      if (rf->get_pin(PHOPT_RTM_FLOP::SYNCH_LOAD)) *mask |= 1u << PHOPT_RTM_FLOP::DATA;
    }
    state.AddFlop(lut_out, rf);
    ++recorded;
    if (!chain) {
      // A flop that also loads the LUT sits in a loop through it.
      for (const CDB_ATOM_OTERM* o : lut->oterms())
        for (const CDB_ATOM_ITERM* load : o->fanout())
          if (load->get_my_node() == rf->get_node()) return false;
    }
    if (PHOPT_RTM_FLOP::IsExpired(ref)) {
      ref = rf;
      continue;
    }
    if (rf == ref) continue;
    bool demuxable = false;
    unsigned mismatch = 0;
    // Differing slots add up over the inputs: mismatches of binary 0010 and 0100 leave 0110, and
    // the later fold treats every flop with that one mask.
    if (!ref->IsEqual(*rf, true, true, &demuxable, &mismatch)) {
      if (m_disable_demux || !demuxable) return false;
      *mask |= mismatch;
    }
  }
  // A chain cell without flops must not stop the move, so it is entered in the state with a null
  // flop. A plain LUT without flops fails below, as there is nothing to move.
  if (recorded == 0 && chain) {
    state.AddFlop(lut_out, nullptr);
    return true;
  }
  return recorded > 0;
}

// The new flop powers up at 0, so the LUT must give 0 for the power-up values of its inputs. If it
// gives 1, the logic before the flop is inverted and every load has to invert back. *changed tells
// the caller that its list of loads is out of date.
bool PHOPT_RETIME::AdjustMaskFwd(CDB_ATOM_NODE* lut, const std::vector<CDB_ATOM_ITERM*>& loads, bool* changed,
                                 PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, PIN_STATE* carry, PIN_STATE* share,
                                 bool* invert_new_flop) {
  *changed = false;
  if (invert_new_flop) *invert_new_flop = false;
  if (s_phopt_rtm_ignore_initial_state) return true;
  MASK_INPUT inputs[PHOPT_RTM_LUT_INPUTS];
  // The chain states are worked on as copies, which lets a plain LUT pass null for both.
  PIN_STATE in_carry = carry ? *carry : DONT_CARE, in_share = share ? *share : DONT_CARE;
  LUT_MODE mode = LUT_MODE_NONE;
  GetLUTInputs(lut, inputs, &in_carry, &in_share, &mode);
  if (mode == LUT_MODE_NONE) return true;
  const bool arith = mode == LUT_MODE_ARITHMETIC || mode == LUT_MODE_SHARED_ARITHMETIC;
  const unsigned long long mask = lut->get_lutmask_value();
  // A NAND of two active-high, uninverted inputs reads row 0 and finds 1 there, so it goes on to
  // be turned into an AND with inverting loads. An AND finds 0 and is done.
  if (mode == LUT_MODE_NORMAL && ((mask >> power_up_row(lut)) & 1u) == 0) return true;
  if (mode == LUT_MODE_EXTENDED || arith) {
    // Every driven input reads its flop's power-up 0 (turned over by an inverting terminal).
    for (MASK_INPUT& in : inputs) {
      if (in.driver) in.state = in.iterm->is_inverted() ? VCC : GND;
      else if (in.iterm && in.iterm->is_logical_vcc()) in.state = VCC;
    }
    if (!m_device) return false;
    const unsigned long long retime_mask = PHOPT_RTM_DEVICE::ToRetimeForm(lut, mask);
    if (mode == LUT_MODE_EXTENDED && m_device->ExtendedModeMaskCheck(retime_mask, inputs)) return true;
  }
  bool passed = false;
  if (arith) {
    // The check also replaces in_carry and in_share with the states this cell passes on, which are
    // the starting point for the next cell. Cells must therefore be handled in chain order.
    passed = m_device->ArithmeticModeMaskCheck(PHOPT_RTM_DEVICE::ToRetimeForm(lut, mask), inputs,
                                               mode == LUT_MODE_SHARED_ARITHMETIC, &in_carry, &in_share);
    // A carry or share output without loads starts no state for a next cell.
    const CDB_ATOM_OTERM* cout = lut->get_output_term_by_type(DB_COUT);
    const CDB_ATOM_OTERM* sout = lut->get_output_term_by_type(DB_SHARE_OUT);
    if (!cout || !cout->has_fanout()) in_carry = DONT_CARE;
    if (!sout || !sout->has_fanout()) in_share = DONT_CARE;
    // A failed arithmetic check can only be mended by an inverter between the sum and the new
    // flop, so the move ends here when inverters may not be created.
    if (!passed && !m_create_inv_luts) return false;
    // Stored even when the check failed, because the inversion comes after the sum and leaves this
    // cell's carry and share as they are.
    if (carry) *carry = in_carry;
    if (share) *share = in_share;
    if (passed) return true;
  }
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  SINGLE_INPUT_MAP single_input_nodes;
  std::vector<CDB_ATOM_ITERM*> need_inverter;
  // Each load takes the inversion in the cheapest way open to it: in its own mask, then at an
  // invertible terminal, and last through an added inverter LUT.
  for (CDB_ATOM_ITERM* t : loads) {
    CDB_ATOM_NODE* node = t->get_my_node();
    unsigned long long m = node->get_lutmask_value();
    bool swap = false;
    // A load LUT whose mask cannot take the inversion (an arithmetic cell) is treated like any
    // other load.
    if (IsRetimableComb(node, true, true, false) && m_device && m_device->AtomAbsorbInv(t, &swap, &m)) {
      amu->set_lutmask(node, m);
      // Swapping extended inputs can upset the LAB, so it is checked at once. The LUT is also
      // recorded, and LegalizeFwdRetime goes through that record when it legalises immediately.
      if (swap) {
        state.AddChangedLut(node);
        m_device->SwapExtInputs(node, nullptr);
        const int lab = lab_of(node);
        if (lab != -1 && !PHOPT_DESIGN::Get()->check_legal(lab, 0)) return false;
      }
      DB_INPUT_PORT_TYPE port = DB_MAX_INPUT_PORT_TYPE;
      // A one-input LUT that was an inverter becomes a plain buffer once it absorbs the inversion,
      // so such LUTs are collected for GobbleBuffers.
      if (PHOPT_DESIGN::is_single_input_comb(node, &port)) single_input_nodes[node] = port;
    } else if (PHOPT_DESIGN::is_iterm_invertable(t)) {
      amu->invert_iterm(t);
    } else {
      if (!m_create_inv_luts) return false;
      need_inverter.push_back(t);
    }
  }
  if (!need_inverter.empty()) InvertIterms(need_inverter);
  if (arith) {
    // The sum is inverted at the new flop's input; the cell's mask also drives its carry.
    if (invert_new_flop) *invert_new_flop = true;
  } else {
    amu->set_lutmask(lut, ~mask);
  }
  if (single_input_nodes.count(lut)) PHOPT_INTERNAL_ERROR("single_input_nodes.find(node) == single_input_nodes.end()");
  const bool gobbled = GobbleBuffers(single_input_nodes);
  *changed = gobbled || !need_inverter.empty();
  return true;
}

// Puts the new flop on the output first and then connects the LUT to the old flops' data sources.
// The flops must already be folded, because only their DATA pins are followed. *new_flop stays
// null for a sum without loads, which is normal in a chain.
bool PHOPT_RETIME::MoveForward(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* flop, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                               CDB_ATOM_NODE** new_flop, PIN_STATE* carry, PIN_STATE* share) {
  *new_flop = nullptr;
  CDB_ATOM_NODE* lut = lut_out->get_my_node();
  const bool carry_chain = lut_out->get_port_type() == DB_SUM_OUT;
  if (carry_chain && !(carry && share)) PHOPT_INTERNAL_ERROR("!carry_chain || (carry != nullptr && share != nullptr)");
  std::vector<CDB_ATOM_ITERM*> loads = loads_of(lut_out);
  bool adjust = true;
  if (PHOPT_DESIGN::Get()->ccycle_hybrid_retiming()) {
    state.BuildUniqueFlops();
    const bool async_clear = !PHOPT_RTM_FLOP::IsExpired(flop) && flop->get_pin(PHOPT_RTM_FLOP::ASYNCH_CLEAR);
    // When the power-up value does not matter the mask may stay as it is, unless the reference
    // flop has an asynchronous clear: a clear still forces the flop to 0 and the loads depend on
    // that value.
    if (state.power_up_dont_care() && !async_clear) adjust = false;
  }
  bool invert = false;
  if (adjust) {
    bool changed = false;
    if (!AdjustMaskFwd(lut, loads, &changed, state, carry, share, &invert)) return false;
    // Inserted inverters and removed buffers change the fanout, so the new flop must be given the
    // fresh list.
    if (changed) loads = loads_of(lut_out);
  }
  if (loads.empty() && !carry_chain) PHOPT_INTERNAL_ERROR("carry_chain");
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (!loads.empty()) {
    // The new flop is modelled on the reference's node, which must therefore still exist, also for
    // later cells of a chain.
    CDB_ATOM_NODE* ff = NewFlopFor(flop->get_node(), nullptr, lut_out, loads);
    PlaceFlop(lut_out, ff, lut, state);
    state.AddNewFlop(ff);
    *new_flop = ff;
    if (invert) InvertIterms({ff->get_input_term_by_type(DB_FF_DATA)});
  }
  const int lut_lab = lab_of(lut);
  // An input that read flop F, whose DATA comes from net n, reads n afterwards. F stays only while
  // something else still uses its output.
  for (CDB_ATOM_ITERM* t : lut->iterms()) {
    if (is_chain_input(t) || !t->get_source()) continue;
    PHOPT_RTM_FLOP* rf = m_flop_mgr->GetFlop(t->get_source()->get_my_node());
    PHOPT_ASSERT(rf != nullptr);
    CDB_ATOM_ITERM* data = rf->get_pin(PHOPT_RTM_FLOP::DATA);
    CDB_ATOM_OTERM* source = data ? data->get_source() : nullptr;
    PHOPT_ASSERT(source != nullptr);
    amu->change_iterms_source({t}, source);
    CDB_ATOM_NODE* old = rf->get_node();
    if (!rf->get_q()->has_fanout()) {
      // The reference is spared even without fanout; the caller deletes it once no further cell
      // needs it as a model.
      if (old != flop->get_node()) DeleteAtomFF(old);
      continue;
    }
    const int old_lab = lab_of(old);
    // A surviving flop needs attention only if it sits in another LAB that the rewiring made
    // illegal. The LUT's own LAB is left to LegalizeFwdRetime.
    if (lut_lab == -1 || old_lab == -1 || old_lab == lut_lab || PHOPT_DESIGN::Get()->check_legal(old_lab, 0)) continue;
    phopt_rtm_printf(m_msg_level, "Orig lab illegal after forward bypass\n");
    if (!m_bypass_recover) return false;
    // The flop is put back into the same LAB without a fixed ALE, so the legaliser can split it
    // from its old neighbours.
    amu->annotate_atom(old, true, true, true);
    amu->remove_atom_from_lab(old);
    amu->add_atom_to_lab(old, old_lab, -1, -1);
    if (m_defer_legal) {
      ScheduleLegalizeLab(old_lab);
    } else {
      PHOPT_BLEGAL legal(nullptr);
      if (!legal.legalize(old_lab, 0, nullptr, &m_wns_map, 0)) return false;
      phopt_rtm_printf(m_msg_level, "Recovered by breaking up ALE\n");
    }
  }
  return true;
}

// The tests that can refuse the LUT come before BeginOperation, ahead of any edit. After that the
// order is fixed: fold the controls, move, delete the reference, legalise, and only then measure
// the cost, so that timing is judged on the final placement.
bool PHOPT_RETIME::ForwardRetimeComb(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* flop) {
  CDB_ATOM_NODE* lut = lut_out->get_my_node();
  const int id = static_cast<int>(lut->get_id());
  auto fail = [&](const char* text) {
    phopt_rtm_printf(m_msg_level, text, id);
    return false;
  };
  PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(lut, this, true);
  unsigned mask = 0;
  // With a null reference the flops are compared with the first one found on the LUT and not with
  // the flop argument.
  if (!CollectFaninFlops(lut_out, state, &mask, nullptr)) return fail("FwdFailed[%8d]: Flops at fanin are not compatible.\n");
  if (!IsRetimableComb(lut, false, true, true)) return fail("FwdFailed[%8d]: LUT is not retimeable.\n");
  if (!state.CheckPartition()) return fail("FwdFailed[%8d]: Flops and LUT not in the same partition\n");
  state.BeginOperation(m_dump_verilog, m_iteration);
  state.UniquifyDriverFlops();
  for (PHOPT_RTM_FLOP* f : state.rtm_flops(lut_out)) {
    CDB_ATOM_NODE* folded = nullptr;
    // No LAB is legalised during the fold, since the move below changes the same logic again.
    if (!DeMuxFlop(f, nullptr, mask, false, &folded, nullptr, &state)) return fail("FwdFailed[%8d]: Demux failed.\n");
  }
  CDB_ATOM_NODE* new_flop = nullptr;
  if (!MoveForward(lut_out, flop, state, &new_flop)) return fail("FwdFailed[%8d]: Could not move the flop forward.\n");
  // MoveForward leaves this flop alone because it serves as the model, so it is removed here if
  // nothing reads it any more.
  if (!flop->get_q()->has_fanout()) DeleteAtomFF(flop->get_node());
  if (!LegalizeFwdRetime(lut, new_flop, state)) return fail("FwdFailed[%8d]: Could not legalize.\n");
  if (!LegalizeDirtyLabs({lut})) return fail("FwdFailed[%8d]: Could not legalize2.\n");
  bool wns_changed = false;
  // The cost decides acceptance, while the WNS flag only goes into the message.
  const bool accepted = state.SaveCost(&wns_changed);
  state.Finalize();
  if (!accepted) {
    phopt_rtm_printf(m_msg_level, "FwdFailed[%8d]: Did not improve timing(%d).\n", id, wns_changed ? 1 : 0);
    return false;
  }
  phopt_rtm_printf(m_msg_level, "FwdSucess[%8d](%d)\n", id, wns_changed ? 1 : 0);
  return true;
}
