// The candidate queue of the retiming pass: each iteration walks the flop manager's candidate list
// from the flop after the one examined last and, for the first flop with any candidate, queues one
// pair per LUT or carry chain next to it, most critical and most promising first. A flop whose
// output side is tighter offers the LUTs on its critical output path (forward); one whose input
// side is tighter offers the driver of its critical pin (backward). The per-LUT records decide
// whether a LUT tried before is offered again.
#include <algorithm>
#include <cstdio>
#include <set>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "fio_file_system.h"
#include "phopt_assert.h"
#include "phopt_retime.h"
#include "phopt_rtm_msg.h"
#include "phopt_tdb_api.h"

namespace {

// ProcessNode passes over these pins when it looks for flops in front of a cell, as they link
// cells within a chain.
bool is_chain_input(const CDB_ATOM_ITERM* t) {
  const int usage = t->get_any_usage_as();
  return usage == DB_CIN || usage == DB_SHARE_IN;
}

// A record a move may use: present, not expired and valid (an invalid record has no order).
bool is_live(const PHOPT_RTM_FLOP* f) { return f && !PHOPT_RTM_FLOP::IsExpired(f) && f->m_is_valid; }

// True when the flop has no connected asynchronous clear.
bool clear_flag(const PHOPT_RTM_FLOP* f) {
  const CDB_ATOM_ITERM* clr = f->get_node()->get_input_term_by_type(DB_CLR);
  return !clr || !clr->is_connected();
}

// Copies the fanout into a vector so that parallel tasks can reach a load by index.
std::vector<CDB_ATOM_ITERM*> loads_of(const CDB_ATOM_OTERM* o) {
  std::vector<CDB_ATOM_ITERM*> out;
  for (CDB_ATOM_ITERM* t : o->fanout()) out.push_back(t);
  return out;
}

// Margins are subtracted as long long, and the result may not fit an int: INT_MAX minus -5 is held
// at INT_MAX.
int clamp_int(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

// Unflagged pairs come first, then lower slack, then larger gain, then forward moves. Slack -300
// with gain 100 goes before slack -200 with gain 900; the gain counts only when the slacks are
// equal. The atom id settles what is left, so the order does not depend on addresses.
bool PHOPT_RETIME::RTM_PAIR::operator<(const RTM_PAIR& other) const {
  if (flagged != other.flagged) return !flagged;
  if (slack != other.slack) return slack < other.slack;
  if (gain != other.gain) return gain > other.gain;
  if (forward != other.forward) return forward;
  return lut->get_my_node()->get_id() < other.lut->get_my_node()->get_id();
}

TDB_NODE* PHOPT_RETIME::GetItermTdbNode(const CDB_ATOM_ITERM* iterm) const {
  if (!IsRetimableComb(iterm->get_my_node(), true, true, true)) return nullptr;
  return m_tdb_api->get_tdb_node_from_iterm(iterm);
}

// Entry i belongs to load i of the fanout, null if that load is not retimable. GetFanoutNodes
// pairs the entries with its own copy of the loads by index, so the fanout must not change in
// between.
void PHOPT_RETIME::GetFanoutTdbNodesParallel(CDB_ATOM_OTERM* oterm, std::vector<TDB_NODE*>& out) {
  const std::vector<CDB_ATOM_ITERM*> loads = loads_of(oterm);
  out.assign(loads.size(), nullptr);
  // Each task writes only its own slot.
  PhoptParallelTask([&](unsigned long i) { out[i] = GetItermTdbNode(loads[i]); }, loads.size());
}

void PHOPT_RETIME::GetFanoutNodes(const PHOPT_RTM_FLOP& flop, std::vector<CDB_ATOM_OTERM*>& out) {
  CDB_ATOM_OTERM* q = flop.get_q();
  if (!q) return;
  const std::vector<CDB_ATOM_ITERM*> loads = loads_of(q);
  // A flop with too many loads offers no forward candidate; a negative limit counts as 0.
  if (loads.size() > static_cast<size_t>(std::max(0, m_flop_dup_max_fanout))) return;
  std::vector<TDB_NODE*> nodes;
  if (get_thread_count() >= 2 && loads.size() > static_cast<size_t>(std::max(0, m_parallel_threshold_fanout))) {
    GetFanoutTdbNodesParallel(q, nodes);
  } else {
    nodes.reserve(loads.size());
    for (const CDB_ATOM_ITERM* t : loads) nodes.push_back(GetItermTdbNode(t));
  }
  for (size_t i = 0; i < loads.size(); ++i) {
    // A load lies on the flop's critical output path when its margin equals the flop's output
    // margin; loads with more room are left out.
    if (!nodes[i] || m_tdb_api->get_node_min_margin(nodes[i], m_wns_map) != flop.get_out_margin()) continue;
    CDB_ATOM_NODE* cell = loads[i]->get_my_node();
    CDB_ATOM_OTERM* comb = cell->get_output_term_by_type(DB_COMB_OUT);
    // The combinational output is preferred if it drives something, otherwise the sum output
    // stands for the cell. A cell reached through two pins can be added twice; the seen set in
    // RefreshFlops drops the repeat.
    CDB_ATOM_OTERM* o = comb && comb->has_fanout() ? comb : cell->get_output_term_by_type(DB_SUM_OUT);
    if (o) out.push_back(o);
  }
}

// Returns the sum outputs of the whole carry chain from head to tail, whichever cell it starts
// from. For cells A, B, C and a start at B, the walk along carry-in puts A in front, and the walk
// along carry-out appends C. An empty result means the chain cannot be used.
std::vector<CDB_ATOM_OTERM*> PHOPT_RETIME::GetChain(CDB_ATOM_OTERM* sum_out) {
  std::vector<CDB_ATOM_OTERM*> chain{sum_out};
  // Cells met so far: a carry loop is no chain.
  std::unordered_set<const CDB_ATOM_NODE*> visited{sum_out->get_my_node()};
  CDB_ATOM_NODE* first = sum_out->get_my_node();
  for (;;) {
    const CDB_ATOM_ITERM* cin = first->get_input_term_by_type(DB_CIN);
    const CDB_ATOM_OTERM* drv = cin ? cin->get_source() : nullptr;
    CDB_ATOM_NODE* prev = drv ? drv->get_my_node() : nullptr;
    if (!prev) break;
    // One visited set serves both walks, so a loop is caught in either direction. A neighbour that
    // is not a LUT cell also rejects the chain.
    if (!prev->is_lcell_comb() || !visited.insert(prev).second) return {};
    if (CDB_ATOM_OTERM* s = prev->get_output_term_by_type(DB_SUM_OUT)) chain.insert(chain.begin(), s);
    first = prev;
  }
  for (CDB_ATOM_NODE* cell = sum_out->get_my_node();;) {
    const CDB_ATOM_OTERM* cout = cell->get_output_term_by_type(DB_COUT);
    if (!cout || !cout->has_fanout()) break;
    CDB_ATOM_NODE* next = (*cout->fanout().begin())->get_my_node();
    if (!next->is_lcell_comb() || !visited.insert(next).second) return {};
    if (CDB_ATOM_OTERM* s = next->get_output_term_by_type(DB_SUM_OUT)) chain.push_back(s);
    cell = next;
  }
  return chain;
}

void PHOPT_RETIME::RefreshFlops(std::vector<RTM_PAIR>& queue, std::vector<PHOPT_RTM_FLOP*>& flops, bool wns_changed,
                                bool last_succeeded) {
  // After a rebuild the old index means nothing; -1 makes the increment below start at entry 0.
  if (m_flop_mgr->GetRetimeFlops(flops, m_wns_map, m_next_flop, wns_changed, last_succeeded, m_crit_range))
    m_next_flop = -1;
  queue.clear();
  std::unordered_set<CDB_ATOM_OTERM*> seen_fwd, seen_bwd;
  std::vector<CDB_ATOM_OTERM*> candidates;
  while (queue.empty()) {
    ++m_next_flop;
    // Both bounds are needed: the list size caps the visit at the queue size, while the vector may
    // be longer or shorter than that.
    if (m_next_flop >= m_flop_mgr->get_list_size() || m_next_flop >= static_cast<int>(flops.size())) break;
    PHOPT_RTM_FLOP* flop = flops[m_next_flop];
    if (!is_live(flop)) continue;
    // Equal margins count as backward.
    const bool forward = flop->get_out_margin() < flop->get_in_margin();
    candidates.clear();
    if (forward) {
      GetFanoutNodes(*flop, candidates);
    } else if (flop->get_crit_pin() < PHOPT_RTM_FLOP::MAX_INPUT_PINS &&
               flop->get_crit_pin() != PHOPT_RTM_FLOP::ASYNCH_CLEAR) {
      const CDB_ATOM_ITERM* pin = flop->get_pin(flop->get_crit_pin());
      CDB_ATOM_OTERM* driver = pin ? pin->get_source() : nullptr;
      if (driver && IsRetimableComb(driver->get_my_node(), true, true, false)) candidates.push_back(driver);
    }
    // One set per direction, so a LUT examined forward can still be examined backward for a later
    // flop.
    std::unordered_set<CDB_ATOM_OTERM*>& seen = forward ? seen_fwd : seen_bwd;
    for (CDB_ATOM_OTERM* c : candidates)
      if (seen.insert(c).second) ProcessNode(c, forward, seen, queue);
  }
  if (queue.size() >= 2) std::sort(queue.begin(), queue.end());
  phopt_rtm_printf(m_msg_level, "Found %d flops for retiming.\n", static_cast<int>(queue.size()));
  if (!phopt_rtm_msg_enabled(3)) return;
  phopt_rtm_printf(3, "Retime Flop List {\n");
  for (const RTM_PAIR& p : queue)
    phopt_rtm_printf(3, "  LUT: %d, Flop: %d, Cost: %s\n", static_cast<int>(p.lut->get_my_node()->get_id()),
                     static_cast<int>(p.flop->get_node()->get_id()), p.flop->CostStr().c_str());
  phopt_rtm_printf(3, "}\n");
}

// Queues at most one pair for the LUT or its chain. It returns without queuing as soon as a load,
// a driver, the clear pins or the margins rule the move out.
void PHOPT_RETIME::ProcessNode(CDB_ATOM_OTERM* lut, bool forward, std::unordered_set<CDB_ATOM_OTERM*>& seen,
                               std::vector<RTM_PAIR>& queue) {
  std::vector<CDB_ATOM_OTERM*> cells;
  if (lut->get_port_type() == DB_SUM_OUT) {
    cells = GetChain(lut);
    if (cells.empty()) return;
    for (CDB_ATOM_OTERM* c : cells)
      if (c != lut) {
        // The other cells of the chain are marked too, so a flop that feeds several of them gets
        // the chain examined once.
        const bool inserted = seen.insert(c).second;
        if (!inserted) PHOPT_INTERNAL_ERROR("iter.second");
      }
  } else {
    cells.push_back(lut);
  }
  // The head cell stands for the whole chain, so its retimed state and its record apply whichever
  // cell led here.
  CDB_ATOM_OTERM* anchor = cells.front();
  CDB_ATOM_NODE* anchor_node = anchor->get_my_node();
  bool retimed_dir = false;
  // A LUT already retimed one way is not offered the other way, which would let moves go back and
  // forth.
  if (IsRetimedLUT(anchor_node, &retimed_dir) && retimed_dir != forward) return;
  RTM_LUT_INFO info;
  const bool has_info = GetRetimeLUTInfo(anchor_node, forward, &info);
  if (has_info && info.failed_move()) return;

  // The move set and the flops whose critical side faces the LUT, walked by atom id.
  std::set<PHOPT_RTM_FLOP*, PHOPT_RTM_FLOP_MGR::FLOP_BY_ID> moved, critical;
  for (CDB_ATOM_OTERM* cell_out : cells) {
    if (!forward) {
      std::set<const PHOPT_RTM_FLOP*> on_cell;
      for (CDB_ATOM_ITERM* load : cell_out->fanout()) {
        PHOPT_RTM_FLOP* f = m_flop_mgr->GetFlop(load->get_my_node());
        // A backward move needs a live flop on every load of the cell. Another kind of load, or
        // the same flop reached twice from one cell, ends the attempt.
        if (!is_live(f) || !on_cell.insert(f).second) return;
        moved.insert(f);
        const uint16_t pin = f->get_crit_pin();
        if (pin < PHOPT_RTM_FLOP::MAX_INPUT_PINS && f->get_pin(pin) == load) critical.insert(f);
      }
      continue;
    }
    for (const CDB_ATOM_ITERM* t : cell_out->get_my_node()->iterms()) {
      if (is_chain_input(t)) continue;
      const CDB_ATOM_OTERM* driver = t->get_source();
      // An input without a driver needs no flop, but a driven one must come from a live flop.
      if (!driver) continue;
      PHOPT_RTM_FLOP* f = m_flop_mgr->GetFlop(driver->get_my_node());
      if (!is_live(f)) return;
      // Only flops for which this pin sets the output margin join the move set.
      if (f->get_out_margin() == m_tdb_api->get_min_margin(t, m_wns_map)) moved.insert(f);
    }
  }
  if (moved.empty()) return;

  PHOPT_RTM_FLOP* rep = nullptr;
  bool have_flag = false, flag = false;
  // Picks the first flop in record order as representative. Going backward, flops whose critical
  // pin is not fed by this LUT are passed over. Those considered must agree on whether an
  // asynchronous clear is connected.
  for (PHOPT_RTM_FLOP* f : moved) {
    if (!forward && !critical.count(f)) continue;
    const bool c = clear_flag(f);
    if (have_flag && c != flag) return;
    have_flag = true;
    flag = c;
    if (!rep || *f < *rep) rep = f;
  }
  if (!rep) return;

  // Here a is the output-side margin and b the input-side one. Going forward with a representative
  // at -400 and input margins 100 and 50, a is -400 and b is 50, so slack is -400 and gain 450.
  // Going backward, the representative gives b and the tightest output in the move set gives a.
  long long a = 0, b = 0;
  if (forward) {
    a = rep->get_out_margin();
    b = INT_MAX;
    for (const PHOPT_RTM_FLOP* f : moved) b = std::min<long long>(b, f->get_in_margin());
  } else {
    a = INT_MAX;
    for (const PHOPT_RTM_FLOP* f : moved) a = std::min<long long>(a, f->get_out_margin());
    b = rep->get_in_margin();
  }
  if (a == b) return;
  const int slack = clamp_int(std::min(a, b));
  const int gain = clamp_int(a > b ? a - b : b - a);
  const bool direction = a < b;
  // Other flops in the move set can tip the balance, so the direction from the margins may differ
  // from the one asked for.
  if (direction != forward) return;
  if (m_crit_range >= 1 && slack > m_crit_range) return;
  if (gain <= s_min_lut_delay) return;
  // A LUT tried before returns only with a better case. With slack -300 and gain 200 on record,
  // slack -250 is dropped, -300 with gain 150 is dropped, -300 with gain 250 is offered, and -350
  // is offered at any gain that passed the test above.
  if (has_info) {
    if (slack == info.slack) {
      if (gain == info.gain && direction == info.direction) return;
      if (gain < info.gain) return;
    } else if (info.slack < slack) {
      return;
    }
  }
  RTM_PAIR pair;
  pair.lut = anchor;
  pair.flop = rep;
  pair.slack = slack;
  pair.gain = gain;
  pair.forward = direction;
  pair.flagged = false;
  queue.push_back(pair);
}

// Returns 0 on success and EOF if the file cannot be opened or closing it fails.
int PHOPT_RETIME::DumpQueue(const char* file_name, const std::vector<RTM_PAIR>& queue) const {
  FILE* f = FIO_FILE_SYSTEM::fopen(file_name, "w");
  if (!f) return EOF;
  for (const RTM_PAIR& p : queue)
    std::fprintf(f, "LUT: %d, Flop: %d, Cost: [%d : %d (%d) ]\n", static_cast<int>(p.lut->get_my_node()->get_id()),
                 static_cast<int>(p.flop->get_node()->get_id()), p.slack, p.gain, p.forward ? 1 : 0);
  return std::fclose(f);
}
