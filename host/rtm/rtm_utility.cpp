/*
 * Turns timer slacks into a clock offset per register and writes it as clock edge delays that can
 * later be undone. The order is prepare, compute_clock_skews, finish; the saved delays and offsets
 * are the state passed between the last two.
 */
#include "rtm_utility.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "cfg.h"
#include "msg_debug.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {

// Worst slack over the node's domains whose capture clock is the given one (any when negative);
// false when there is none.
bool worst_slack(const TDC_SETUP_ANALYSIS& sta, uint32_t node, int capture, int64_t* worst) {
  TDC_SETUP_ANALYSIS::WNS_MAP values;
  sta.get_node_values(node, values);
  bool found = false;
  for (const auto& [domain, v] : values) {
    if (capture >= 0 && domain.m_capture != capture) continue;
    if (!found || v.m_worst_slack < *worst) *worst = v.m_worst_slack;
    found = true;
  }
  return found;
}

}  // namespace

RTM_UTILITY::RTM_UTILITY(TDC_ACCESSORIES* owner) : m_owner(owner) {}

void RTM_UTILITY::prepare() {
  TDC_INCR* timer = m_owner->get_timer();
  if (!timer) return;
  const bool incremental = timer->is_incremental_mode();
  // Incremental mode is off only for this update; the caller's setting is put back afterwards.
  timer->set_incremental_mode(false);
  timer->update();
  timer->set_incremental_mode(incremental);
}

int RTM_UTILITY::compute_clock_skews() {
  m_offsets.clear();
  // A second computation forgets the delays saved by the first, so finish must run in between if
  // they are to be restored.
  m_saved.clear();
  TDB_NETLIST* netlist = m_owner->get_tdb_netlist();
  TDC_INCR* timer = m_owner->get_timer();
  // Node ids index both the netlist and the timer's results, so the two must belong together.
  if (!netlist || !timer || timer->get_tdb_netlist() != netlist) return 0;
  const TDC_SETUP_ANALYSIS& sta = timer->get_analysis();
  // A negative setting counts as 0, which keeps the clamp bounds in order and skews nothing.
  const int64_t limit = std::max(0, cfg_get_int_value("rtm_max_clock_skew", 500));

  // All offsets come from the same results: compute them first, then write.
  for (uint32_t id = 0; id < netlist->get_node_count(); ++id) {
    const TDB_NODE* node = netlist->get_node(id);
    if (!node || !node->is_keeper()) continue;
    const int clock = sta.get_clock(id);
    if (clock < 0) continue;
    int64_t out = 0, in = 0;
    if (!worst_slack(sta, id, -1, &out)) continue;
    bool has_in = false;
    for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it) {
      if ((*it)->get_kind() == TDB_EDGE_FANIN_TYPE_CLOCK) continue;
      int64_t s = 0;
      if (!worst_slack(sta, (*it)->get_src_id(), clock, &s)) continue;
      in = has_in ? std::min(in, s) : s;
      has_in = true;
    }
    if (!has_in) continue;
    // With out 300 and in -500 the offset is 400; with out 900 it would be 700 and is cut to the
    // default limit of 500.
    const int64_t offset = std::clamp<int64_t>((out - in) / 2, -limit, limit);
    if (offset != 0) m_offsets[id] = static_cast<int>(offset);
  }

  for (const auto& [keeper, offset] : m_offsets) {
    std::vector<uint32_t> edges;
    for (auto it = netlist->get_node(keeper)->begin_clock_edges(); !it.at_end(); ++it) edges.push_back((*it)->get_id());
    for (uint32_t e : edges) {
      TDB_EDGE* edge = netlist->get_edge(e);
      std::array<int, 4>& saved = m_saved[e];
      edge->get_4_delays(saved.data());
      // Added in 64 bits so the sum cannot wrap before it is clamped: a maximum delay of 120 and
      // an offset of 400 put 520 in all four delays.
      const int64_t skew = static_cast<int64_t>(edge->get_max_delay()) + offset;
      const int v = static_cast<int>(std::clamp<int64_t>(skew, INT_MIN + 1, INT_MAX - 1));
      const int delays[4] = {v, v, v, v};
      netlist->set_4_delays(e, delays);
    }
  }
  return static_cast<int>(m_offsets.size());
}

void RTM_UTILITY::finish(int restore, int report) {
  TDB_NETLIST* netlist = m_owner->get_tdb_netlist();
  if (restore && netlist)
    for (const auto& [e, delays] : m_saved)
      if (netlist->get_edge(e)) netlist->set_4_delays(e, delays.data());
  if (report) {
    int largest = 0;
    // Compared by size but kept with its sign: of -400 and 300, -400 is reported.
    for (const auto& entry : m_offsets)
      if (std::abs(entry.second) > std::abs(largest)) largest = entry.second;
    msg_local_debug("RTM", 0, "Skewed %d registers (largest offset %d)", static_cast<int>(m_offsets.size()), largest);
  }
  // The offsets stay, so get_offsets still answers after this call.
  m_saved.clear();
}
