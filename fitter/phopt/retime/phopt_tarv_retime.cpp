/*
 * Retimes registers backwards into routing slots after routing: the registers fed by one slot are
 * replaced by a single register placed in that slot. Run repeats a cycle in which timing is
 * refreshed, the flop list is scanned for the next slot worth trying, and the move is tried as a
 * transaction that undoes itself unless it is accepted. A kept move ends the cycle at once,
 * because it makes the candidates found before it stale. Observer callbacks keep the flop records
 * in step with atoms created and deleted on the way, so they must be attached before the first
 * move and detached at the end.
 */
#include "phopt_tarv_retime.h"

#include <algorithm>
#include <climits>

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "cga_interface.h"
#include "dygr_die_info.h"
#include "gen_profile_bins.h"
#include "lchip_tarv_manager.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_rtm_msg.h"
#include "phopt_rtm_state.h"
#include "phopt_tdb_api.h"
#include "tdb_re_hop_manager.h"

namespace {

constexpr unsigned ILLEGAL_GID = 4294967295u;

AMM_ATOM_MOD_UTILITY* design_amu() { return PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_amu() : nullptr; }

PHOPT_TDB_API* design_tdb() { return PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_tdb_api() : nullptr; }

const TDB_RE_HOP_MANAGER* design_hops() {
  PHOPT_TDB_API* tdb = design_tdb();
  return tdb_get_re_hop_manager(tdb ? tdb->get_tdb_netlist() : nullptr);
}

bool has_secondary_control(const PHOPT_RTM_FLOP* f) {
  return f->get_pin(PHOPT_RTM_FLOP::SYNCH_DATA) || f->get_pin(PHOPT_RTM_FLOP::SYNCH_CLEAR) ||
         f->get_pin(PHOPT_RTM_FLOP::SYNCH_LOAD) || f->get_pin(PHOPT_RTM_FLOP::ENABLE);
}

// Closes the profile bin on every way out of Run.
struct PROFILE_BIN {
  // The bin opened here is closed by the destructor under the same name, so the two strings must
  // stay equal.
  PROFILE_BIN() { GEN_PROFILE_BINS::open_with_tag("PHOPT", "Post Route Tarv Retime", 0x7fffffff, "PHOPT Retime"); }
  ~PROFILE_BIN() { GEN_PROFILE_BINS::close("Post Route Tarv Retime"); }
};

}  // namespace

bool PHOPT_TARV_RETIME::RTM_PAIR::operator<(const RTM_PAIR& other) const {
  // Unflagged pairs come first, then the smaller slack, then the larger gain, then backward moves.
  // A slack of -300 with a gain of 50 thus goes before a slack of -200 with a gain of 500.
  if (flagged != other.flagged) return !flagged;
  if (slack != other.slack) return slack < other.slack;
  if (gain != other.gain) return gain > other.gain;
  if (forward != other.forward) return !forward;
  // Stable ids in place of addresses: the slot's global id.
  return src->get_gid() < other.src->get_gid();
}

PHOPT_TARV_RETIME::PHOPT_TARV_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "phopt_tarv_retime"),
      m_re_mgr(design_hops()),
      m_tdb(design_tdb()),
      m_msg_level(cfg_is_on("phopt_rtm_debug_msg", false) ? 2 : 3),
      m_max_non_crit_accepts(cfg_get_int_value("phopt_retime_max_non_crit_accepts", 250)),
      m_max_queue_size(cfg_get_int_value("phopt_retime_max_queue_size", INT_MAX)),
      m_crit_range(cfg_get_int_value("phopt_rtm_crit_range", 0)),
      m_flop_range(cfg_get_int_value("phopt_retime_flop_range", 5)) {
  // Without a timing interface there is no flop manager, and Run then returns before it uses
  // m_tdb.
  if (m_tdb) m_flop_mgr = std::make_unique<PHOPT_RTM_FLOP_MGR>(domain, m_msg_level, 0);
}

PHOPT_TARV_RETIME::~PHOPT_TARV_RETIME() noexcept {
  // Covers a run that ended without reaching UnInit, which would leave this object registered as
  // an observer.
  if (m_observers_attached) attach_or_detach_observers(false);
  m_re_mgr.clear();
}

float PHOPT_TARV_RETIME::SuccessRate() const {
  if (m_moves_tried == 0) return 0.0f;
  return static_cast<float>(m_moves_succeeded) / static_cast<float>(m_moves_tried);
}

void PHOPT_TARV_RETIME::attach_or_detach_observers(bool on) {
  if (on == m_observers_attached) return;
  AMM_ATOM_MOD_UTILITY* amu = design_amu();
  // Without a utility the flag is left alone, so that it keeps telling whether an attachment was
  // really made.
  if (!amu) return;
  if (on)
    amu->attach_observer(this);
  else if (m_active_callback_mgrs.count(amu))
    amu->detach_observer(this);
  m_observers_attached = on;
}

void PHOPT_TARV_RETIME::create_atom_callback(CDB_ATOM_NODE* atom) {
  // A new register is handed to the manager as a changed atom, since it has no part in the lists
  // built so far.
  if (atom->is_ff() && m_flop_mgr) m_flop_mgr->AddChangedAtom(atom);
}

void PHOPT_TARV_RETIME::delete_atom_callback(CDB_ATOM_NODE* atom) {
  if (!atom->is_ff() || !m_flop_mgr) return;
  // The atom must leave the changed set, where it would dangle, and its record is marked expired
  // because flop lists and candidates may still point to that record. Their users test for expiry
  // before they touch the node.
  m_flop_mgr->EraseChangedAtom(atom);
  m_flop_mgr->ExpireFlop(atom);
}

void PHOPT_TARV_RETIME::Init() {
  PHOPT_RTM_FLOP::set_post_route_mode(true);
  // Attached before tracking starts, so that no change to a register falls between the two.
  attach_or_detach_observers(true);
  if (m_flop_mgr && !m_flop_mgr->is_tracking()) m_flop_mgr->Init();
  ResetCounters();
  // An empty map differs in size from a filled one, so the first iteration takes over the current
  // timing as a WNS change.
  m_wns_map.clear();
}

void PHOPT_TARV_RETIME::UnInit() {
  PHOPT_RTM_FLOP::set_post_route_mode(false);
  if (m_observers_attached) attach_or_detach_observers(false);
  if (m_flop_mgr && m_flop_mgr->is_tracking()) m_flop_mgr->UnInit();
}

bool PHOPT_TARV_RETIME::Run() {
  PROFILE_BIN bin;
  if (!m_flop_mgr) return true;
  Init();
  m_tdb->update_timing_graph();
  m_flop_mgr->CollectFlops(m_flop_range, m_max_queue_size, m_max_non_crit_accepts);
  if (m_flop_mgr->get_queue_size() == 0) {
    phopt_rtm_printf(1, "No flops in design!\n");
    UnInit();
    return true;
  }
  m_iteration = 0;
  // Starts true so that the first build of the list is not mistaken for a full scan without a kept
  // move.
  bool last_succeeded = true;
  std::vector<RTM_PAIR> pairs;
  std::vector<PHOPT_RTM_FLOP*> flops;
  while (true) {
    ++m_iteration;
    m_tdb->update_timing_graph();
    const PHOPT_WNS_MAP now = m_tdb->get_wns_map();
    bool wns_changed = false;
    // The sizes are compared first, then the contents. The stored map stays in place while timing
    // is unchanged, as margins and the undo check are measured against it.
    if (now.size() != m_wns_map.size() || !PHOPT_TDB_API::compare_wns_map(now, m_wns_map)) {
      m_wns_map = now;
      wns_changed = true;
    }
    if (!RefreshFlops(pairs, flops, wns_changed, last_succeeded)) {
      phopt_rtm_printf(1, "Stopping since no further improvement can be done.\n");
      break;
    }
    last_succeeded = false;
    for (const RTM_PAIR& p : pairs) {
      // The remaining pairs rest on routes and margins from before this move, so the first kept
      // one ends the loop. After a failure the scan goes on behind the current flop in the next
      // iteration.
      if (BackwardRetimeSlot(p.src, p.flop)) {
        last_succeeded = true;
        break;
      }
    }
    // Nothing was found, or the scan has passed the end of the list, so another turn would have no
    // new flop to offer.
    if (pairs.empty() || m_next_flop >= m_flop_mgr->get_list_size()) {
      phopt_rtm_printf(1, "Stopping since no further improvement can be done.\n");
      break;
    }
    // Counts consecutive kept moves that left the WNS cost alone with a nonzero key margin; the
    // state resets it when the cost changes.
    if (m_non_crit_accepts >= static_cast<unsigned>(m_max_non_crit_accepts)) {
      phopt_rtm_printf(1, "Stopping on reaching threshold for continuous non-critical acceptances.\n");
      break;
    }
    // A limit of 0 means no limit. Failed moves count too, because every transaction raises the
    // number tried.
    if (m_limited_moves != 0 && m_moves_tried >= static_cast<unsigned>(m_limited_moves)) {
      phopt_rtm_printf(1, "Stopping on reaching user set move limit (%u moves)\n", static_cast<unsigned>(m_limited_moves));
      break;
    }
  }
  // The routes are released before UnInit, after the last use of the slots found through them.
  m_re_mgr.clear();
  if (GetMSG().get_level() > 0) {
    const float tried = static_cast<float>(m_moves_tried);
    phopt_rtm_printf(1, "========================================\n");
    phopt_rtm_printf(1, "PHOPT Tarv Retiming Statistics:\n");
    phopt_rtm_printf(1, "----------------------------------------\n");
    phopt_rtm_printf(1, "Num Moves Tried: %u\n", m_moves_tried);
    phopt_rtm_printf(1, "Num Moves Succeeded: %u [%.2f%%]\n", m_moves_succeeded, SuccessRate() * 100.0);
    phopt_rtm_printf(1, "Fmax improving moves: %u [%.2f%%]\n", m_fmax_moves,
                     m_moves_tried ? static_cast<float>(m_fmax_moves) / tried * 100.0 : 0.0);
    phopt_rtm_printf(1, "Num Flops Added: %d\n", 0);
    phopt_rtm_printf(1, "Num LUTs Added: %d\n", 0);
    phopt_rtm_printf(1, "Num Forward Moves Alonged Wire: %d\n", 0);
    phopt_rtm_printf(1, "Num Backward Moves Alonged Wire: %d\n", 0);
    phopt_rtm_printf(1, "----------------------------------------\n");
  }
  UnInit();
  return true;
}

bool PHOPT_TARV_RETIME::RefreshFlops(std::vector<RTM_PAIR>& pairs, std::vector<PHOPT_RTM_FLOP*>& flops,
                                     bool wns_changed, bool last_succeeded) {
  const bool rebuilt =
      m_flop_mgr->GetRetimeFlops(flops, m_wns_map, m_next_flop, wns_changed, last_succeeded, m_crit_range);
  // The scan increments before it reads, so -1 makes it start at entry 0.
  if (rebuilt) m_next_flop = -1;
  // Pairs hold pointers to slots reached through the routes, so both are emptied together.
  pairs.clear();
  m_re_mgr.clear();
  // Rebuilt after an iteration without a kept move: the scan has run over the whole list since the
  // netlist last changed, and would only find the same candidates again.
  if (rebuilt && !last_succeeded) return false;
  std::set<unsigned> examined;
  // Stops at the first flop that yields a candidate and leaves m_next_flop there, so the next call
  // resumes after it if the list was not rebuilt.
  while (pairs.empty()) {
    ++m_next_flop;
    if (m_next_flop >= static_cast<int>(flops.size())) break;
    PHOPT_RTM_FLOP* flop = flops[static_cast<size_t>(m_next_flop)];
    if (!flop || PHOPT_RTM_FLOP::IsExpired(flop) || !flop->m_is_valid) continue;
    // A backward move shifts slack from the output side to the input side, which a flop with the
    // tighter output cannot afford.
    if (flop->get_out_margin() < flop->get_in_margin()) continue;
    std::vector<const PHOPT_RE_SRC*> slots;
    GetFaninNode(flop, slots);
    // Several flops can hang on one slot; remembering its id spares judging the same slot again
    // within this call.
    for (const PHOPT_RE_SRC* s : slots)
      if (examined.insert(s->get_gid()).second) ProcessNode(s, false, examined, pairs);
  }
  std::sort(pairs.begin(), pairs.end());
  phopt_rtm_printf(m_msg_level, "Found %d flops for retiming.\n", static_cast<int>(pairs.size()));
  if (phopt_rtm_msg_enabled(3)) {
    phopt_rtm_printf(3, "Retime Flop List {\n");
    for (const RTM_PAIR& p : pairs)
      phopt_rtm_printf(3, "  GID: %u, Flop: %d, Cost: %s\n", p.src->get_gid(),
                       static_cast<int>(p.flop->get_node()->get_id()), p.flop->CostStr().c_str());
    phopt_rtm_printf(3, "}\n");
  }
  return true;
}

void PHOPT_TARV_RETIME::GetFaninNode(PHOPT_RTM_FLOP* flop, std::vector<const PHOPT_RE_SRC*>& out) {
  CDB_ATOM_ITERM* data = flop->get_pin(PHOPT_RTM_FLOP::DATA);
  CDB_ATOM_OTERM* src = data ? data->get_source() : nullptr;
  if (!src) return;
  // The route of the driving output has to exist before the leaf for this terminal can be looked
  // up in it.
  m_re_mgr.create_route(src);
  // A DATA terminal without a leaf has no slot upstream.
  const PHOPT_RE_NODE* leaf = m_re_mgr.find_leaf(data);
  const PHOPT_RE_NODE* parent = leaf ? leaf->m_parent : nullptr;
  if (parent && parent->is_slot()) out.push_back(static_cast<const PHOPT_RE_SRC*>(parent));
}

bool PHOPT_TARV_RETIME::CanPopulateClock(const PHOPT_RE_SRC* slot, const PHOPT_RTM_FLOP* flop) const {
  // A root is accepted without asking. For other slots the manager is asked about the flop's clock
  // source and inversion, with no source given when the clock pin is open.
  if (slot->is_root()) return true;
  const CDB_ATOM_ITERM* clk = flop->get_pin(PHOPT_RTM_FLOP::CLOCK);
  return PHOPT_DESIGN::Get()->get_tarv_mgr().can_place(slot->get_gid(), clk ? clk->get_source() : nullptr,
                                                        clk && clk->is_inverted(), true);
}

void PHOPT_TARV_RETIME::ProcessNode(const PHOPT_RE_SRC* slot, bool stop, std::set<unsigned>&,
                                    std::vector<RTM_PAIR>& pairs) {
  if (stop) return;
  std::vector<PHOPT_RTM_FLOP*> sinks;
  // All or nothing: one sink that is unsuitable rules out the slot, because the new register would
  // stand in front of that sink as well.
  for (CDB_ATOM_ITERM* t : slot->get_iterms()) {
    CDB_ATOM_NODE* atom = t->get_my_node();
    PHOPT_RTM_FLOP* f = m_flop_mgr->GetFlop(atom);
    if (!f || PHOPT_RTM_FLOP::IsExpired(f) || has_secondary_control(f)) return;
    // Only the data input of a live, unbypassed record can take a register's place.
    if (!f->m_is_valid || f->get_pin(PHOPT_RTM_FLOP::DATA) != t || PHOPT_DESIGN::is_bypass_reg(atom)) return;
    if (!CanPopulateClock(slot, f)) return;
    sinks.push_back(f);
  }
  if (sinks.empty()) return;
  // The merged register must serve the tightest output among the sinks, so the smallest output
  // margin counts, while the input side is taken from the worst record.
  int min_out = INT_MAX;
  PHOPT_RTM_FLOP* worst = sinks.front();
  for (PHOPT_RTM_FLOP* f : sinks) {
    min_out = std::min(min_out, f->get_out_margin());
    if (*f < *worst) worst = f;
  }
  // One routing register takes the place of all of them: they must be the same register, powering
  // up alike.
  for (const PHOPT_RTM_FLOP* f : sinks)
    if (f != worst && (!worst->IsEqual(f->get_node(), true, false) ||
                       f->get_node()->get_power_up() != worst->get_node()->get_power_up()))
      return;
  const int in = worst->get_in_margin();
  // With an input margin of -200 and output margins of 100 and 50, min_out is 50, so the pair gets
  // slack -200 and gain 250. An input margin equal to min_out gains nothing and is dropped. A
  // critical range below 1 switches the upper limit on the input margin off.
  if (in < min_out && (m_crit_range < 1 || m_crit_range >= in)) {
    RTM_PAIR p;
    p.src = slot;
    p.flop = worst;
    p.slack = in;
    p.gain = min_out - in;
    pairs.push_back(p);
  }
}

bool PHOPT_TARV_RETIME::BackwardRetimeSlot(const PHOPT_RE_SRC* slot, PHOPT_RTM_FLOP* flop) {
  const unsigned gid = slot->get_gid();
  const PHOPT_RE_SRC* root = slot->get_root();
  if (!root || !root->is_root()) PHOPT_INTERNAL_ERROR("is_root()");
  CDB_ATOM_OTERM* key = root->get_oterm();
  // From here on each return runs the destructor of this state, which restores the netlist if a
  // snapshot was taken and reports the slot as failed if the move was not finalized.
  PHOPT_RTM_STATE<unsigned int> state(gid, this, false);
  bool demux = false;
  if (!CollectFanoutFlops(slot, key, state, &demux)) {
    phopt_rtm_printf(m_msg_level, "BwdFailed[%10u]: Flops at fanout of LUT cannot be merged\n", gid);
    return false;
  }
  const int count = static_cast<int>(state.rtm_flops(key).size());
  // Only sinks with secondary controls make the count matter; plain ones can be merged in any
  // number.
  if (demux && count > m_fanout_threshold) {
    phopt_rtm_printf(m_msg_level, "BwdFailed[%10u]: Too many fanouts need demuxing (%d/%d).\n", gid, count,
                     m_fanout_threshold);
    return false;
  }
  if (!state.CheckPartition()) {
    phopt_rtm_printf(m_msg_level, "BwdFailed[%10u]: Flops not in the same partition\n", gid);
    return false;
  }
  // Saves the baseline, so it has to come after the last AddFlop and before the first netlist
  // change.
  state.BeginOperation(m_dump_verilog, m_iteration);
  if (demux) {
    phopt_rtm_printf(m_msg_level, "BwdFailed[%10u]: Demux not supported\n", gid);
    return false;
  }
  if (!MoveBack(flop, state, slot)) {
    phopt_rtm_printf(m_msg_level, "BwdFailed[%10u]: Could not move the flop backwards.\n", gid);
    return false;
  }
  bool wns_changed = false;
  // The verdict is not needed here, since Finalize derives it from the number of saved snapshots
  // and operation_succeeded is valid only after that.
  state.SaveCost(&wns_changed);
  state.Finalize();
  if (state.operation_succeeded()) {
    phopt_rtm_printf(m_msg_level, "BwdSucess[%10u](%d)\n", gid, wns_changed ? 1 : 0);
    return true;
  }
  phopt_rtm_printf(m_msg_level, "BwdFailed[%10u]: Did not improve timing(%d).\n", gid, wns_changed ? 1 : 0);
  return false;
}

bool PHOPT_TARV_RETIME::CollectFanoutFlops(const PHOPT_RE_SRC* slot, CDB_ATOM_OTERM* key,
                                           PHOPT_RTM_STATE<unsigned int>& state, bool* demux) {
  const std::vector<CDB_ATOM_ITERM*> sinks = slot->get_iterms();
  if (sinks.empty()) return false;
  bool controlled = false;
  for (CDB_ATOM_ITERM* t : sinks) {
    PHOPT_RTM_FLOP* f = m_flop_mgr->GetFlop(t->get_my_node());
    // ProcessNode has turned away slots with expired records, so meeting one here means that the
    // candidate is out of date.
    if (PHOPT_RTM_FLOP::IsExpired(f)) PHOPT_INTERNAL_ERROR("!PHOPT_RTM_FLOP::IsExpired(rtm_flop)");
    state.AddFlop(key, f);
    controlled = controlled || has_secondary_control(f);
  }
  *demux = controlled;
  // Controlled sinks are a failure only while demuxing is disabled; otherwise the flag leaves the
  // decision to the caller.
  return !controlled || !m_disable_demux;
}

bool PHOPT_TARV_RETIME::MoveBack(PHOPT_RTM_FLOP* flop, PHOPT_RTM_STATE<unsigned int>& state,
                                 const PHOPT_RE_SRC* slot) {
  // A copy of the sink list, used again after the rewiring and while the old registers are being
  // removed.
  const std::vector<CDB_ATOM_ITERM*> sinks = slot->get_iterms();
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  CDB_ATOM_ITERM* data = flop->get_pin(PHOPT_RTM_FLOP::DATA);
  CDB_ATOM_NODE* ff = CreateTarvFF(flop->get_node(), slot->get_gid());
  PHOPT_AMU_CONNECTION conn;
  // The connection of the old data input is described and its load replaced, so the new register
  // takes its data from the same source.
  amu->describe_iterm(data, &conn);
  conn.set_new_load(ff, DB_FF_DATA);
  amu->connect_iterm(&conn, false);
  // Must come before the old registers are removed: DeleteAtomFF joins their loads to whatever
  // drives their data input, which by now is the new register. In the other order those loads
  // would skip it.
  amu->change_iterms_source(sinks, ff->get_output_term_by_type(DB_REGOUT));
  state.AddNewFlop(ff);
  for (CDB_ATOM_ITERM* t : sinks) DeleteAtomFF(t->get_my_node());
  return true;
}

CDB_ATOM_NODE* PHOPT_TARV_RETIME::CreateTarvFF(CDB_ATOM_NODE* ref, unsigned gid) {
  const DYGR_DIE_INFO* die = PHOPT_DESIGN::Get()->get_die_info();
  // The slot's name gets the suffix; without die information the name is the suffix alone.
  const std::string name = (die ? die->get_user_string(gid) : std::string()) + "_RTM";
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  CDB_ATOM_NODE* ff = amu->create_ff_node(ref, name.c_str(), true);
  ff->set_power_up(ref->get_power_up());  // the register it replaces powers up so
  // Puts the register in the slot, which is what makes it a routing register instead of a copy
  // beside the old flop.
  amu->set_gid(ff, gid, true);
  return ff;
}

void PHOPT_TARV_RETIME::DeleteAtomFF(CDB_ATOM_NODE* ff) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  // A register outside the routing is kept as an atom and set to bypass, so its connections stay
  // as they are.
  if (!PHOPT_DESIGN::Get()->is_tarv_reg(ff)) {
    amu->set_bool_data(ff, CGA_BOOL_BYPASS_REGISTER, true, false);
    return;
  }
  CDB_ATOM_OTERM* q = ff->get_output_term_by_type(DB_REGOUT);
  const CDB_ATOM_ITERM* data = ff->get_input_term_by_type(DB_FF_DATA);
  if (q && data) {
    // Gathered first, because changing a source alters the fanout that the loop walks.
    std::vector<CDB_ATOM_ITERM*> loads;
    for (CDB_ATOM_ITERM* t : q->fanout(CDB_TRAVERSE::LOCAL)) loads.push_back(t);
    if (!loads.empty()) amu->change_iterms_source(loads, data->get_source());
  }
  // The slot is given up while the atom still exists, and the deletion comes last because the
  // steps above need its terminals.
  amu->set_gid(ff, ILLEGAL_GID, true);
  amu->delete_node(ff);
}
