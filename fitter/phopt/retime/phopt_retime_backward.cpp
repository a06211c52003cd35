// Backward moves: the flops a LUT drives are replaced by one flop on each driven input of the LUT.
// Their loads read the LUT output directly; each input reads a new flop (or an existing flop that
// already samples its signal with the same controls). The new flops power up at 0, so the move
// chooses which of them store the complement (the LUT's mask absorbs it) for the LUT to keep its
// power-up value. Everything runs in a move transaction that undoes the edits unless timing
// improved.
#include <map>
#include <set>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_absorb.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_blegal.h"
#include "phopt_ctree.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_rtm_state.h"

namespace {

// The result is -1 without a lab manager, and callers take -1 to mean that there is no lab to
// check or legalize.
int lab_of(const CDB_ATOM_NODE* atom) {
  const PHOPT_LABMGR_INTERFACE* lab_mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  int ale = -1, frag = -1;
  return lab_mgr ? lab_mgr->get_lab(atom, &ale, &frag) : -1;
}

// Copies the fanout list, because callers reconnect or invert these terminals while they walk
// them, and reconnecting changes the list being walked.
std::vector<CDB_ATOM_ITERM*> loads_of(const CDB_ATOM_OTERM* o) {
  std::vector<CDB_ATOM_ITERM*> out;
  for (CDB_ATOM_ITERM* t : o->fanout()) out.push_back(t);
  return out;
}

// Carry and share inputs come from the neighbouring cell of the chain, so MoveBack puts no flop on
// them.
bool is_chain_input(const CDB_ATOM_ITERM* t) {
  const int port = t->get_port_type();
  return port == DB_CIN || port == DB_SHARE_IN;
}

bool is_arith(LUT_MODE mode) { return mode == LUT_MODE_ARITHMETIC || mode == LUT_MODE_SHARED_ARITHMETIC; }

// The value a LUT input sees at power-up when its new flop stores the signal (false) or its
// complement (true); an inverting terminal turns it over.
PIN_STATE seen_at_power_up(const CDB_ATOM_ITERM* t, bool stored_inverted) {
  // Example: a flop that stores the complement powers up at 0, which stands for a signal of 1, so
  // a plain terminal gives true != false and VCC. On an inverting terminal the two inversions
  // cancel and the result is GND.
  return (stored_inverted != t->is_inverted()) ? VCC : GND;
}

// The sum output (carry-chain cell) the flop's DATA reads, or null.
const CDB_ATOM_OTERM* sampled_sum(const PHOPT_RTM_FLOP* flop) {
  const CDB_ATOM_ITERM* d = flop->get_pin(PHOPT_RTM_FLOP::DATA);
  const CDB_ATOM_OTERM* src = d ? d->get_source() : nullptr;
  return src && src->get_port_type() == DB_SUM_OUT ? src : nullptr;
}

}  // namespace

// Creates a flop after the model, connects its DATA to data_src and then hands the given loads to
// its output. When a terminal is passed in like, its connection is described first and serves as
// the template. The source, node, port and terminal are overwritten afterwards because the
// described ones belong to another flop.
CDB_ATOM_NODE* PHOPT_RETIME::NewFlopFor(CDB_ATOM_NODE* model, CDB_ATOM_ITERM* like, CDB_ATOM_OTERM* data_src,
                                        const std::vector<CDB_ATOM_ITERM*>& loads) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  CDB_ATOM_NODE* ff = CreateAtomFF(model);
  PHOPT_AMU_CONNECTION conn;
  if (like) amu->describe_iterm(like, &conn);
  conn.set(data_src);
  conn.inode = ff;
  conn.iport = DB_FF_DATA;
  conn.m_iport_usage = DB_FF_DATA;
  conn.iterm = ff->get_input_term_by_type(DB_FF_DATA);
  amu->connect_iterm(&conn);
  amu->change_iterms_source(loads, ff->get_output_term_by_type(DB_REGOUT));
  return ff;
}

// Works in two passes. The first only compares, so a false return leaves the netlist as it was,
// and the second merges. Merging inside the first loop would change the fanout being walked.
bool PHOPT_RETIME::MergeFanoutFlops(CDB_ATOM_OTERM* out, PHOPT_RTM_FLOP* ref) {
  std::vector<CDB_ATOM_NODE*> others;
  for (CDB_ATOM_ITERM* t : out->fanout()) {
    CDB_ATOM_NODE* node = t->get_my_node();
    if (node == ref->get_node()) continue;
    if (!node->is_ff() || !ref->IsEqual(node, false, true)) return false;
    // A flop that reads this output on two pins shows up twice in the fanout but may be merged
    // only once.
    bool seen = false;
    for (CDB_ATOM_NODE* o : others) seen = seen || o == node;
    if (!seen) others.push_back(node);
  }
  for (CDB_ATOM_NODE* o : others) MergeFlops(ref->get_node(), o);
  return true;
}

// Records every flop on the output in the state and gathers in mask the flop pins that must be
// folded into logic, one bit per pin slot (1 << slot). It fails when a load is not a flop known to
// the flop manager, or when two flops differ in a way that cannot be demuxed.
bool PHOPT_RETIME::CollectFanoutFlops(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, unsigned* mask,
                                      PHOPT_RTM_FLOP* ref) {
  const std::vector<CDB_ATOM_ITERM*> loads = loads_of(lut_out);
  std::vector<PHOPT_RTM_FLOP*> recorded;
  for (CDB_ATOM_ITERM* t : loads) {
    PHOPT_RTM_FLOP* rf = m_flop_mgr ? m_flop_mgr->GetFlop(t->get_my_node()) : nullptr;
    if (!rf) return false;
    if (PHOPT_RTM_FLOP::IsExpired(rf)) PHOPT_INTERNAL_ERROR("!PHOPT_RTM_FLOP::IsExpired(rtm_flop)");
    state.AddFlop(lut_out, rf);
    recorded.push_back(rf);
  }
  // Only a sum output may go without flops: a carry-chain cell can have an unread sum and still
  // has to move with its chain, so it is recorded with a null flop.
  if (recorded.empty()) {
    if (lut_out->get_port_type() != DB_SUM_OUT) return false;
    state.AddFlop(lut_out, nullptr);
    return true;
  }
  // With a live reference, new bits are added to the mask the caller passed in. Without one the
  // mask starts from zero and the first recorded flop becomes the reference.
  if (PHOPT_RTM_FLOP::IsExpired(ref)) {
    *mask = 0;
    ref = nullptr;
  }
  for (PHOPT_RTM_FLOP* rf : recorded) {
    // In this mode every synchronous control in use is folded, even when all flops agree on it. A
    // flop with an enable and a synchronous load sets the ENABLE, SYNCH_LOAD and DATA bits; DATA
    // is included because the load chooses between it and the synchronous data.
    if (m_demux_all && !m_disable_demux) {
      for (int slot : {PHOPT_RTM_FLOP::SYNCH_DATA, PHOPT_RTM_FLOP::SYNCH_CLEAR, PHOPT_RTM_FLOP::SYNCH_LOAD,
                       PHOPT_RTM_FLOP::ENABLE})
        if (rf->get_pin(slot)) *mask |= 1u << slot;
      if (rf->get_pin(PHOPT_RTM_FLOP::SYNCH_LOAD)) *mask |= 1u << PHOPT_RTM_FLOP::DATA;
    }
    // A control pin the LUT drives must be folded before the flop can move.
    for (int slot = PHOPT_RTM_FLOP::CLOCK; slot < PHOPT_RTM_FLOP::MAX_INPUT_PINS; ++slot) {
      const CDB_ATOM_ITERM* p = rf->get_pin(slot);
      if (p && p->get_source() == lut_out) *mask |= 1u << slot;
    }
    if (!ref) {
      ref = rf;
      continue;
    }
    // The reference can come up again when the LUT drives more than one of its pins.
    if (rf == ref) continue;
    // Along a carry chain each cell's flops sample that cell's own sum: their DATA differs from a
    // reference on another cell by construction, so it is not compared.
    const bool own_sums = sampled_sum(rf) == lut_out && sampled_sum(ref) != nullptr;
    bool demuxable = false;
    unsigned mismatch = 0;
    // A difference is fatal only if it cannot be demuxed or demuxing is off; otherwise the
    // differing slots join the mask.
    if (!ref->IsEqual(*rf, own_sums, true, &demuxable, &mismatch)) {
      if (m_disable_demux || !demuxable) return false;
      *mask |= mismatch;
    }
  }
  return true;
}

// Picks which new flops store the complement so that the LUT powers up at its old value. It first
// tries assignments without touching the netlist, so a false return has changed nothing, and then
// applies the cheapest one to the masks of the LUT, its drivers and their other loads. Inputs that
// need a real inverter are only collected in invert, and MoveBack builds those.
bool PHOPT_RETIME::AdjustMaskBwd(CDB_ATOM_NODE* lut, PIN_STATE* carry, PIN_STATE* share, ITERM_SET* invert,
                                 PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state) {
  if (s_phopt_rtm_ignore_initial_state) return true;
  MASK_INPUT inputs[PHOPT_RTM_LUT_INPUTS];
  // A missing chain value puts no constraint on the mask checks.
  PIN_STATE in_carry = carry ? *carry : DONT_CARE, in_share = share ? *share : DONT_CARE;
  LUT_MODE mode = LUT_MODE_NONE;
  GetLUTInputs(lut, inputs, &in_carry, &in_share, &mode);
  // Whether a LUT's mask can take the inversion of this input (arithmetic cells cannot).
  auto absorbs = [&](const CDB_ATOM_ITERM* t) {
    // The inversion is tried on a local copy of the mask, so this is a pure query.
    unsigned long long m = t->get_my_node()->get_lutmask_value();
    bool swap = false;
    return m_device && m_device->AtomAbsorbInv(t, &swap, &m);
  };
  // Decided inputs: ties read their constant, every driven input starts with the signal stored.
  std::vector<int> candidates;
  bool shared_driver_rule = false;
  for (int k = 0; k < PHOPT_RTM_LUT_INPUTS; ++k) {
    MASK_INPUT& in = inputs[k];
    if (!in.iterm) continue;
    if (!in.driver) {
      if (in.iterm->is_logical_vcc()) in.state = VCC;
      continue;
    }
    in.state = seen_at_power_up(in.iterm, false);
    CDB_ATOM_NODE* drv = in.driver->get_my_node();
    // A retimable LUT as driver can deliver the complement at no cost by turning over its own
    // output, provided that every other load can make up for it. Any other driver needs an
    // inverter in front of the new flop.
    if (IsRetimableComb(drv, false, true, false)) {
      int on_lut = 0;
      bool complete = true;
      for (const CDB_ATOM_ITERM* load : in.driver->fanout()) {
        CDB_ATOM_NODE* node = load->get_my_node();
        if (node == lut) {
          ++on_lut;
          continue;
        }
        // One load that can take the inversion neither in its mask nor on its terminal is enough
        // to rule out turning over the driver.
        if (!(IsRetimableComb(node, true, true, false) && absorbs(load)) && !PHOPT_DESIGN::is_iterm_invertable(load)) {
          complete = false;
          break;
        }
      }
      if (on_lut >= 2) shared_driver_rule = true;
      in.absorbable = complete;
      in.needs_inverter = !complete;
    } else {
      in.needs_inverter = true;
    }
    // An input that needs an inverter takes part only if the caller accepts inverters and it is
    // not a shared input of an arithmetic cell. Inputs skipped here keep the plain signal in every
    // assignment.
    if (in.needs_inverter && !(invert && (!is_arith(mode) || !IsSharedArithInput(in.iterm)))) continue;
    candidates.push_back(k);
  }
  // Drivers that feed the LUT on more than one input.
  auto driver_shared = [&](int k) {
    for (int j = 0; j < PHOPT_RTM_LUT_INPUTS; ++j)
      if (j != k && inputs[j].driver == inputs[k].driver) return true;
    return false;
  };
  const unsigned long long host_mask = lut->get_lutmask_value();
  // The power-up checks use the converted mask, while the edits further down start from the host
  // mask. The two forms must not be mixed.
  const unsigned long long retime_mask = PHOPT_RTM_DEVICE::ToRetimeForm(lut, host_mask);
  const size_t n = candidates.size();
  PHOPT_ASSERT(n <= PHOPT_RTM_LUT_INPUTS);
  std::vector<bool> absorbable_here;
  // Whether the LUT can absorb an inversion is asked once per input, since the answer is the same
  // for every assignment tried below.
  for (int k : candidates) absorbable_here.push_back(absorbs(inputs[k].iterm));
  int best_cost = -1;
  unsigned best = 0;
  PIN_STATE best_carry = in_carry, best_share = in_share;
  // Bit j of a says that candidate j stores the complement. With three candidates there are 8
  // assignments, and a = 5 (binary 101) inverts candidates 0 and 2. The cost is the number of
  // inverters needed.
  for (unsigned a = 0; a < (1u << n); ++a) {
    int cost = 0;
    bool refused = false;
    for (size_t j = 0; j < n; ++j) {
      MASK_INPUT& in = inputs[candidates[j]];
      const bool inv = (a >> j) & 1u;
      in.state = seen_at_power_up(in.iterm, inv);
      if (!inv) continue;
      if (in.needs_inverter) ++cost;
      // Two inputs on one driver cannot be inverted separately by turning over that driver, and
      // turning it over once for each would cancel out. Once the rule is set it bars every input
      // with a shared driver, including those that would use an inverter.
      if (shared_driver_rule && driver_shared(candidates[j])) refused = true;
      if (!absorbable_here[j]) refused = true;
    }
    // Only a strictly cheaper assignment replaces the best one, so ties keep the lowest a. If a =
    // 1 passes at cost 1, a = 2 at cost 1 is skipped, and a = 4 at cost 0 would win and end the
    // search.
    if (best_cost != -1 && cost >= best_cost) continue;
    if (refused) continue;
    // Each trial works on its own copies of the chain values, so a rejected assignment leaves no
    // trace in the ones returned.
    PIN_STATE c = in_carry, s = in_share;
    bool pass = false;
    switch (mode) {
      case LUT_MODE_NORMAL: pass = NormalModeMaskCheck(retime_mask, inputs); break;
      case LUT_MODE_EXTENDED: pass = m_device && m_device->ExtendedModeMaskCheck(retime_mask, inputs); break;
      case LUT_MODE_ARITHMETIC:
      case LUT_MODE_SHARED_ARITHMETIC:
        pass = m_device &&
               m_device->ArithmeticModeMaskCheck(retime_mask, inputs, mode == LUT_MODE_SHARED_ARITHMETIC, &c, &s);
        break;
      default: break;
    }
    if (!pass) continue;
    best_cost = cost;
    best = a;
    best_carry = c;
    best_share = s;
    if (cost == 0) break;
  }
  if (best_cost == -1) return false;
  if (carry) *carry = best_carry;
  if (share) *share = best_share;

  PHOPT_AMU* amu = PHOPT_AMU::Get();
  SINGLE_INPUT_MAP single_input_nodes;
  unsigned long long working = host_mask;
  // An absorbed inversion may ask for the LUT's extended inputs to be exchanged. Two exchanges
  // cancel out, so they are counted here and carried out once, after the loop, if the count is
  // odd.
  int own_swaps = 0;
  for (size_t j = 0; j < n; ++j) {
    if (!((best >> j) & 1u)) continue;
    MASK_INPUT& in = inputs[candidates[j]];
    bool swap = false;
    // The working mask builds up over the loop, so each inversion is applied on top of the earlier
    // ones. The netlist gets the final mask only once.
    const bool absorbed = m_device && m_device->AtomAbsorbInv(in.iterm, &swap, &working);
    if (!absorbed) PHOPT_INTERNAL_ERROR("absorbed");
    if (swap) ++own_swaps;
    if (in.needs_inverter) {
      // The set is non-null here, because an input that needs an inverter became a candidate only
      // when the caller passed one.
      invert->insert(in.iterm);
      continue;
    }
    // The driver's output turns over; every other load of it compensates.
    CDB_ATOM_NODE* drv = in.driver->get_my_node();
    unsigned long long drv_mask = drv->get_lutmask_value();
    if (!cdb_atom_absorb_oterm_inv(in.driver, &drv_mask)) PHOPT_INTERNAL_ERROR("absorbed");
    amu->set_lutmask(drv, drv_mask);
    DB_INPUT_PORT_TYPE port = DB_MAX_INPUT_PORT_TYPE;
    // Turned-over nodes with a single input are collected and passed to GobbleBuffers at the end,
    // when all masks are final.
    if (PHOPT_DESIGN::is_single_input_comb(drv, &port)) single_input_nodes[drv] = port;
    for (CDB_ATOM_ITERM* load : loads_of(in.driver)) {
      CDB_ATOM_NODE* node = load->get_my_node();
      // The LUT's own inputs on this driver are compensated through the working mask.
      if (node == lut) continue;
      // Inverting the terminal comes first because it leaves the load's mask alone; the mask is
      // changed only where the terminal cannot be inverted.
      if (PHOPT_DESIGN::is_iterm_invertable(load)) {
        amu->invert_iterm(load);
        continue;
      }
      unsigned long long m = node->get_lutmask_value();
      bool load_swap = false;
      const bool ok = m_device && m_device->AtomAbsorbInv(load, &load_swap, &m);
      if (!ok) PHOPT_INTERNAL_ERROR("absorbed");
      amu->set_lutmask(node, m);
      if (load_swap) {
        // CheckFanoutLegal later checks the labs of changed LUTs, which need not be among the
        // loads of the moved output.
        state.AddChangedLut(node);
        m_device->SwapExtInputs(node, nullptr);
      }
      if (PHOPT_DESIGN::is_single_input_comb(node, &port)) single_input_nodes[node] = port;
    }
  }
  if (own_swaps % 2 == 1) {
    m_device->SwapExtInputs(lut, invert);
    state.AddChangedLut(lut);
  }
  if (working != host_mask) amu->set_lutmask(lut, working);
  // A chain output that nothing reads is reported as DONT_CARE, so that it does not constrain
  // whoever uses the value next.
  if (is_arith(mode) && carry) {
    const CDB_ATOM_OTERM* cout = lut->get_output_term_by_type(DB_COUT);
    if (!cout || !cout->has_fanout()) *carry = DONT_CARE;
  }
  if (is_arith(mode) && share) {
    const CDB_ATOM_OTERM* sout = lut->get_output_term_by_type(DB_SHARE_OUT);
    if (!sout || !sout->has_fanout()) *share = DONT_CARE;
  }
  // MoveBack keeps working on this LUT after the call, so it must not be among the nodes handed to
  // GobbleBuffers.
  if (single_input_nodes.count(lut)) PHOPT_INTERNAL_ERROR("single_input_nodes.find(comb) == single_input_nodes.end()");
  GobbleBuffers(single_input_nodes);
  return true;
}

// Makes the connection for real, checks the flop's lab and rolls back to the marker if the lab is
// illegal. After a true return the terminal already reads the flop, so the caller has nothing left
// to connect. A flop without a lab is accepted unchecked.
bool PHOPT_RETIME::ExistingFlopConnectLegal(CDB_ATOM_NODE* flop, const std::vector<CDB_ATOM_ITERM*>& terms) {
  if (!flop) return false;
  if (terms.size() != 1) PHOPT_INTERNAL_ERROR("fanouts.size() == 1");
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  PHOPT_CTREE* tree = amu->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  amu->change_iterms_source(terms, flop->get_output_term_by_type(DB_REGOUT));
  const int lab = lab_of(flop);
  if (lab != -1 && !PHOPT_DESIGN::Get()->check_legal(lab, 0)) {
    // The lab is scheduled for legalization even though this connection is undone.
    ScheduleLegalizeLab(lab);
    tree->goto_marker(marker);
    tree->free_marker(marker);
    return false;
  }
  tree->free_marker(marker);
  return true;
}

// Moves the flop on lut_out to the LUT's inputs. The order matters: the masks are settled first,
// since that step can still refuse, then the old flop's loads go to the LUT output, then each
// input gets its flop, and only then is the old flop deleted. At least one of fanout_flop and ref
// must be live, and ref supplies the controls of the new flops. An output without a flop can move
// on ref alone.
bool PHOPT_RETIME::MoveBack(PHOPT_RTM_FLOP* fanout_flop, PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state,
                            CDB_ATOM_OTERM* lut_out, bool create_inv, bool record_reuse,
                            std::vector<CDB_ATOM_NODE*>* used_flops, PHOPT_RTM_FLOP* ref, PIN_STATE* carry,
                            PIN_STATE* share) {
  const bool valid_fanout_flop = !PHOPT_RTM_FLOP::IsExpired(fanout_flop);
  const bool valid_ref_flop = !PHOPT_RTM_FLOP::IsExpired(ref);
  if (!(valid_fanout_flop || valid_ref_flop)) PHOPT_INTERNAL_ERROR("valid_fanout_flop || valid_ref_flop");
  if (!valid_ref_flop) ref = fanout_flop;
  if (lut_out->get_port_type() == DB_SUM_OUT && !(carry && share))
    PHOPT_INTERNAL_ERROR("!comb_out->is_used_as(DB_SUM_OUT) || (carry != nullptr && share != nullptr)");
  CDB_ATOM_NODE* lut = lut_out->get_my_node();
  PHOPT_AMU* amu = PHOPT_AMU::Get();

  // Power-up: the new flops must let the LUT read what the old flop held.
  bool adjust = true;
  if (m_demux_all) {
    state.BuildUniqueFlops();
    const bool async_clear = (valid_fanout_flop && fanout_flop->get_pin(PHOPT_RTM_FLOP::ASYNCH_CLEAR)) ||
                             ref->get_pin(PHOPT_RTM_FLOP::ASYNCH_CLEAR);
    // An asynchronous clear forces flops to 0 in operation as well, so the value matters even when
    // the power-up state does not.
    if (state.power_up_dont_care() && !async_clear) adjust = false;
  }
  ITERM_SET invert;
  if (adjust && !AdjustMaskBwd(lut, carry, share, create_inv ? &invert : nullptr, state)) return false;

  // LUT inputs fed by the old flop itself. They are kept apart because that flop goes away: each
  // gets a new flop that samples the LUT output, which is what the old flop sampled. A LUT that
  // toggles its own flop thus keeps exactly one flop in the loop.
  std::set<CDB_ATOM_ITERM*> loop;
  if (valid_fanout_flop) {
    std::vector<CDB_ATOM_ITERM*> others;
    for (CDB_ATOM_ITERM* t : loads_of(fanout_flop->get_q())) {
      if (t->get_my_node() == lut)
        loop.insert(t);
      else
        others.push_back(t);
    }
    if (!others.empty()) amu->change_iterms_source(others, lut_out);
  } else if (lut_out->has_fanout(CDB_TRAVERSE::LOCAL)) {
    PHOPT_INTERNAL_ERROR("!comb_out->has_fanout(CDB_TRAVERSE::LOCAL)");
  }
  amu->annotate_atom(lut, true, false, true);

  CDB_ATOM_NODE* ref_node = ref->get_node();
  std::vector<CDB_ATOM_ITERM*> inverter_terms;
  std::vector<CDB_ATOM_ITERM*> inputs;
  for (CDB_ATOM_ITERM* t : lut->iterms()) inputs.push_back(t);
  for (CDB_ATOM_ITERM* t : inputs) {
    if (is_chain_input(t)) continue;
    CDB_ATOM_OTERM* driver = t->get_source();
    if (!driver) continue;
    ResetAnnoDelta(driver, t);
    const bool in_loop = loop.count(t) != 0;
    const bool inverted = invert.count(t) != 0;
    CDB_ATOM_NODE* used = nullptr;
    // Reuse is ruled out in two cases: a loop input reads the flop about to be deleted, and an
    // inverted input needs the complement, which a flop sampling the plain signal does not hold.
    if (!in_loop && !inverted) {
      CDB_ATOM_NODE* existing = FindExistingFlop(driver, *ref);
      if (existing && ExistingFlopConnectLegal(existing, {t})) {
        used = existing;
        // DupExistingFlops uses these inputs later to give them flops of their own if sharing
        // costs too much timing.
        if (record_reuse) state.AddReusedFlopInput(t);
        state.BuildUniqueFlops();
        if (!state.power_up_dont_care()) state.AddReusedFlop(existing);
      }
    }
    if (!used) {
      CDB_ATOM_OTERM* data_src = in_loop ? lut_out : driver;
      CDB_ATOM_NODE* ff = NewFlopFor(ref_node, nullptr, data_src, {t});
      PlaceFlop(data_src, ff, lut, state);
      state.AddNewFlop(ff);
      // The inverter goes in front of DATA so that the flop stores the complement, matching the
      // LUT mask already changed by AdjustMaskBwd.
      if (inverted) inverter_terms.push_back(ff->get_input_term_by_type(DB_FF_DATA));
      used = ff;
    }
    if (used_flops) used_flops->push_back(used);
  }
  // Deleted only after the loop, because without a separate reference this flop is the model for
  // every new one.
  if (valid_fanout_flop) DeleteAtomFF(fanout_flop->get_node());
  if (!inverter_terms.empty()) InvertIterms(inverter_terms);
  return true;
}

// Checks each other lab touched by the move once: those of the loads now driven by the outputs and
// those of LUTs whose inputs were swapped. The first output's own lab is left out because it is
// legalized separately.
bool PHOPT_RETIME::CheckFanoutLegal(const std::vector<CDB_ATOM_OTERM*>& outputs,
                                    const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state) {
  if (outputs.empty()) return true;
  const int l0 = lab_of(outputs.front()->get_my_node());
  if (l0 == -1) return true;
  std::vector<int> labs;
  auto add = [&](const CDB_ATOM_NODE* atom) {
    const int lab = lab_of(atom);
    if (lab == -1 || lab == l0) return;
    for (int l : labs)
      if (l == lab) return;
    labs.push_back(lab);
  };
  for (const CDB_ATOM_OTERM* o : outputs)
    for (const CDB_ATOM_ITERM* t : o->fanout(CDB_TRAVERSE::HIERARCHICAL)) add(t->get_my_node());
  for (const CDB_ATOM_NODE* changed : state.changed_luts()) add(changed);
  for (int lab : labs)
    if (!PHOPT_DESIGN::Get()->check_legal(lab, 0)) return false;
  return true;
}

// Makes the LUT's lab legal after a move. With improve_first the cost must already be better, or
// become better by relocating new flops, before the costlier legalization is tried. Without it the
// work may be deferred by scheduling the lab.
bool PHOPT_RETIME::LegalizeBwdRetime(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* ref,
                                     const PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, bool improve_first) {
  CDB_ATOM_NODE* lut = lut_out->get_my_node();
  const int lab = lab_of(lut);
  if (lab == -1) {
    if (phase() == PHOPT_STRATEGY_POST_QUENCH) PHOPT_INTERNAL_ERROR("m_stgy->stgy() != PHOPT_POST_QUENCH");
    return true;
  }
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // MoveBack may have deleted the reference, so it is tested before the output is annotated again.
  if (!PHOPT_RTM_FLOP::IsExpired(ref)) amu->annotate_atom(lut_out, false, true);
  if (!improve_first) {
    if (m_defer_bwd_legal) {
      ScheduleLegalizeLab(lab);
      return true;
    }
  } else if (!state.IsCostImproved()) {
    if (state.saved_cost_count() == 0) PHOPT_INTERNAL_ERROR("!m_saved_costs.empty()");
    // The flop margin from the first saved cost is the bar to beat. With a bar of -120, a new flop
    // at -80 is left alone and one at -150 is moved. The first flop that cannot be improved ends
    // the attempt.
    const int f = state.first_cost().m_flop_margin;
    PHOPT_BLEGAL legal(nullptr);
    for (CDB_ATOM_NODE* ff : state.new_flops()) {
      const int margin = m_tdb_api ? m_tdb_api->get_oterms_min_margin(ff, m_wns_map) : INT_MAX;
      if (margin > f) continue;
      phopt_rtm_printf(m_msg_level, "Try to improve ff margin (%d <= %d)\n", margin, f);
      if (!legal.improve_loc(ff, lab, m_wns_map, f)) break;
    }
    if (!state.IsCostImproved()) {
      phopt_rtm_printf(m_msg_level, "BAIL before blegal\n");
      return false;
    }
  }
  bool ok = false;
  {
    PHOPT_BLEGAL legal(nullptr);
    legal.set_move_limit(m_legal_max_moves);
    ok = legal.legalize(lab, 0, nullptr, &m_wns_map, 0);
  }
  // One retry with the LUT taken out of the lab and added again. Arithmetic cells are excluded
  // because their place is tied to the carry chain.
  if (!ok && !PHOPT_DESIGN::is_in_arithmetic_mode(lut)) {
    phopt_rtm_printf(m_msg_level, "DUDE: Blegal fails at backwards legalize\n");
    phopt_rtm_printf(m_msg_level, "DUDE: Try again with comb\n");
    amu->remove_atom_from_lab(lut);
    amu->add_atom_to_lab(lut, lab, -1, -1);
    PHOPT_BLEGAL legal(nullptr);
    legal.set_move_limit(m_legal_max_moves);
    ok = legal.legalize(lab, 0, nullptr, &m_wns_map, 0);
    phopt_rtm_printf(m_msg_level, ok ? "DUDE: With comb succeeds\n" : "DUDE: With comb fails\n");
  }
  // A legal home lab is not enough, since loads in other labs now read a different source.
  if (ok && !CheckFanoutLegal({lut_out}, state)) {
    phopt_rtm_printf(m_msg_level, "Fanout became illegal\n");
    ok = false;
  }
  // A worse cost is only logged here; the caller decides on it with SaveCost.
  if (!state.IsCostImproved()) phopt_rtm_printf(m_msg_level, "Cost worse after legalize\n");
  return ok;
}

// Gives inputs that reuse an existing flop their own copy of it, for when sharing made timing too
// poor. The map orders the groups by margin, so with margins of -200 and -50 the -200 group is
// copied and costed first. Later groups add to earlier ones until the cost is accepted; if it
// never is, all copies are rolled back to the marker.
bool PHOPT_RETIME::DupExistingFlops(PHOPT_RTM_STATE<CDB_ATOM_NODE*>& state, bool skip_shared, bool* wns_changed) {
  if (!m_dup_bwd_flops || state.reused_flop_inputs().empty()) return false;
  std::map<int, std::vector<CDB_ATOM_ITERM*>> groups;
  for (CDB_ATOM_ITERM* t : state.reused_flop_inputs()) {
    if (skip_shared && IsSharedArithInput(t)) continue;
    const int margin = m_tdb_api ? m_tdb_api->get_min_margin(t, m_wns_map) : INT_MAX;
    groups[margin].push_back(t);
  }
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  PHOPT_CTREE* tree = amu->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  for (const auto& [margin, terms] : groups) {
    for (CDB_ATOM_ITERM* t : terms) {
      CDB_ATOM_OTERM* q = t->get_source();
      // The input may have been rewired since it was recorded, so its source is looked up again.
      if (!q || !q->get_my_node()->is_ff()) continue;
      CDB_ATOM_NODE* old_ff = q->get_my_node();
      CDB_ATOM_ITERM* old_data = old_ff->get_input_term_by_type(DB_FF_DATA);
      CDB_ATOM_OTERM* data_src = old_data ? old_data->get_source() : nullptr;
      if (!data_src) continue;
      CDB_ATOM_NODE* ff = NewFlopFor(old_ff, old_data, data_src, {t});
      PlaceFlop(data_src, ff, t->get_my_node(), state);
    }
    if (state.SaveCost(wns_changed)) {
      tree->free_marker(marker);
      return true;
    }
  }
  tree->goto_marker(marker);
  tree->free_marker(marker);
  return false;
}

// Runs one whole backward move: screen the LUT and its flops, fold differing controls and merge
// the flops into one, move that flop across the LUT, legalize, and keep the result only if the
// cost is accepted.
bool PHOPT_RETIME::BackwardRetimeComb(CDB_ATOM_OTERM* lut_out, PHOPT_RTM_FLOP* flop) {
  CDB_ATOM_NODE* lut = lut_out->get_my_node();
  const int id = static_cast<int>(lut->get_id());
  // The text must hold exactly one integer conversion, which takes the LUT's id.
  auto fail = [&](const char* text) {
    phopt_rtm_printf(m_msg_level, text, id);
    return false;
  };
  PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(lut, this, false);
  if (!CheckLutInputs(lut)) return fail("BwdFailed[%8d]: LUT failed CheckLutInputs\n");
  unsigned mask = 0;
  if (!CollectFanoutFlops(lut_out, state, &mask, nullptr))
    return fail("BwdFailed[%8d]: Flops at fanout of LUT cannot be merged\n");
  const int fanouts = static_cast<int>(state.rtm_flops(lut_out).size());
  // The limit applies only when something has to be folded: with the default of 100, 150 flops
  // with equal controls still pass.
  if (mask != 0 && fanouts > m_fanout_threshold) {
    phopt_rtm_printf(m_msg_level, "BwdFailed[%8d]: Too many fanouts need demuxing (%d/%d).\n", id, fanouts,
                     m_fanout_threshold);
    return false;
  }
  if (!IsRetimableComb(lut, false, true, true)) return fail("BwdFailed[%8d]: This is not a retimeable LUT\n");
  if (!state.CheckPartition()) return fail("BwdFailed[%8d]: Flops not in the same partition\n");
  // A lone flop read only by this LUT would just be recreated inside the same loop, with no
  // shorter path to gain.
  if (fanouts == 1) {
    const CDB_ATOM_OTERM* q = flop->get_q();
    const CDB_ATOM_ITERM* first = q ? q->get_first_fanout(CDB_TRAVERSE::LOCAL) : nullptr;
    if (q && !q->has_fanout_greater_than(1) && first && first->get_my_node() == lut)
      return fail("BwdFailed[%8d]: Flop in a loop with comb.\n");
  }
  state.BeginOperation(m_dump_verilog, m_iteration);
  CDB_ATOM_OTERM* replaced = nullptr;
  PHOPT_RTM_FLOP* ref = DemuxFanout(state, mask, flop, lut_out, &replaced);
  if (!ref) return fail("BwdFailed[%8d]: Demux Fanout failed.\n");
  // Demuxing may have put another output in place of this one, and the rest of the move must
  // follow it. Messages keep the id of the original LUT.
  if (m_demux_all && replaced) {
    lut_out = replaced;
    lut = replaced->get_my_node();
  }
  // The loads of lut_out are equal flops now: all but the reference merge into it.
  if (fanouts > 1 && !MergeFanoutFlops(lut_out, ref)) return fail("BwdFailed[%8d]: Demux Fanout failed.\n");
  CDB_ATOM_NODE* hop = nullptr;
  bool merged = false;
  if (!DeMuxHop(lut_out, 0, ref, state, &hop, &merged, nullptr)) return fail("BwdFailed[%8d]: Demux failed.\n");
  if (!hop && merged) PHOPT_INTERNAL_ERROR("!merged");
  if (hop && merged) {
    // The folding LUT absorbed the move's LUT: the move goes on across the merged LUT.
    if (!PHOPT_AMU::Get()->is_deleted(lut)) PHOPT_INTERNAL_ERROR("PHOPT_AMU::Get()->is_deleted_node(driver_node)");
    lut = hop;
    lut_out = hop->get_output_term_by_type(DB_COMB_OUT);
    // The merge changed what surrounds the flop, so its recorded pins are read again before they
    // serve as a model.
    ref->Refresh();
  } else if (hop) {
    // The flop went back across the folding LUT: the new flop on lut_out is the reference.
    const CDB_ATOM_ITERM* load = lut_out->get_first_fanout(CDB_TRAVERSE::LOCAL);
    ref = load ? m_flop_mgr->CreateFlop(load->get_my_node()) : nullptr;
    if (PHOPT_RTM_FLOP::IsExpired(ref)) PHOPT_INTERNAL_ERROR("!PHOPT_RTM_FLOP::IsExpired(d_rtm_flop)");
  }
  // No chain values are passed, so a sum output would stop with an internal error inside MoveBack.
  if (!MoveBack(ref, state, lut_out, m_create_inv_luts, true, nullptr, nullptr, nullptr, nullptr))
    return fail("BwdFailed[%8d]: Could not move the flop backwards.\n");
  if (!LegalizeBwdRetime(lut_out, ref, state, true)) return fail("BwdFailed[%8d]: Could not legalize.\n");
  if (!LegalizeDirtyLabs({lut})) return fail("BwdFailed[%8d]: Could not legalize.\n");
  bool wns_changed = false;
  bool accepted = state.SaveCost(&wns_changed);
  // Copying the reused flops is a second chance, taken only in this phase and only after the plain
  // result was refused.
  if (!accepted && phase() == PHOPT_STRATEGY_POST_APL_BLE) accepted = DupExistingFlops(state, false, &wns_changed);
  state.Finalize();
  if (!accepted) {
    phopt_rtm_printf(m_msg_level, "BwdFailed[%8d]: Did not improve timing(%d).\n", id, wns_changed ? 1 : 0);
    return false;
  }
  phopt_rtm_printf(m_msg_level, "BwdSucess[%8d](%d)\n", id, wns_changed ? 1 : 0);
  check_slack();
  return true;
}
