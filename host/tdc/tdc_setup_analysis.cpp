#include "tdc_setup_analysis.h"

#include <algorithm>
#include <functional>
#include <queue>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "msg_internal_error.h"
#include "put_processor_manager.h"
#include "tdb_loop_check.h"

namespace {

int clamp_time(int64_t t) {
  if (t > INT_MAX - 1) return INT_MAX - 1;
  if (t < -(INT_MAX - 1)) return -(INT_MAX - 1);
  return static_cast<int>(t);
}

const std::vector<TDC_SETUP_ANALYSIS::ARRIVAL> s_no_arrivals;
const std::vector<TDC_SETUP_ANALYSIS::REQUIRED> s_no_required;

const TDC_SETUP_ANALYSIS::ARRIVAL* find_arrival(const std::vector<TDC_SETUP_ANALYSIS::ARRIVAL>& v, int launch) {
  for (const auto& a : v)
    if (a.m_launch == launch) return &a;
  return nullptr;
}

}  // namespace

// Flat per-clock slots of one evaluation: arrival per launch clock, required time per (launch,
// capture) pair, each with the list of slots in use, so a node costs its edges, not the clock count.
struct TDC_SETUP_ANALYSIS::SCRATCH {
  int m_clocks = -1;
  std::vector<int64_t> m_arr;
  std::vector<uint8_t> m_arr_on;
  std::vector<int> m_arr_used;
  std::vector<int64_t> m_req, m_ep;
  std::vector<uint8_t> m_req_on, m_ep_on;
  std::vector<int> m_req_used, m_ep_used;
  std::vector<uint8_t> m_launches;  // launch clocks that reach the node being evaluated
  std::vector<ARRIVAL> m_arr_out;
  std::vector<REQUIRED> m_req_out, m_ep_out;

  void fit(int clocks) {
    if (clocks == m_clocks) return;
    m_clocks = clocks;
    size_t n = static_cast<size_t>(std::max(clocks, 0));
    m_arr.assign(n, 0);
    m_arr_on.assign(n, 0);
    m_launches.assign(n, 0);
    m_req.assign(n * n, 0);
    m_ep.assign(n * n, 0);
    m_req_on.assign(n * n, 0);
    m_ep_on.assign(n * n, 0);
  }
  void arrive(int launch, int64_t t) {
    if (!m_arr_on[launch]) {
      m_arr_on[launch] = 1;
      m_arr[launch] = t;
      m_arr_used.push_back(launch);
    } else if (t > m_arr[launch]) {
      m_arr[launch] = t;
    }
  }
  static void lower(std::vector<int64_t>& slot, std::vector<uint8_t>& on, std::vector<int>& used, int i, int64_t t) {
    if (!on[i]) {
      on[i] = 1;
      slot[i] = t;
      used.push_back(i);
    } else if (t < slot[i]) {
      slot[i] = t;
    }
  }
  void require(int launch, int capture, int64_t t) { lower(m_req, m_req_on, m_req_used, launch * m_clocks + capture, t); }
  void endpoint(int launch, int capture, int64_t t) { lower(m_ep, m_ep_on, m_ep_used, launch * m_clocks + capture, t); }
  // Sorted arrivals (by launch clock) of the slots in use; the slots are cleared.
  void take_arrivals() {
    std::sort(m_arr_used.begin(), m_arr_used.end());
    m_arr_out.clear();
    for (int l : m_arr_used) {
      m_arr_out.push_back({l, clamp_time(m_arr[l])});
      m_arr_on[l] = 0;
    }
    m_arr_used.clear();
  }
  // Sorted required times (by launch, then capture clock) of the slots in use; the slots are cleared.
  void take_required(std::vector<int64_t>& slot, std::vector<uint8_t>& on, std::vector<int>& used,
                     std::vector<REQUIRED>& out) const {
    std::sort(used.begin(), used.end());
    out.clear();
    for (int i : used) {
      out.push_back({i / m_clocks, i % m_clocks, clamp_time(slot[i])});
      on[i] = 0;
    }
    used.clear();
  }
};

namespace {

// A node's fanin or fanout walked in the netlist's linked lists (the incremental update).
struct LIST_FANIN {
  const TDB_NODE* m_node;
  template <class F>
  void each(F&& f) const {
    for (auto it = m_node->begin_fanin_edges(); !it.at_end(); ++it)
      f((*it)->get_src_id(), (*it)->get_max_delay(), (*it)->get_kind());
  }
};
struct LIST_FANOUT {
  const TDB_NODE* m_node;
  template <class F>
  void each(F&& f) const {
    for (auto it = m_node->begin_fanout_edges(); !it.at_end(); ++it)
      f((*it)->get_dst_id(), (*it)->get_max_delay(), (*it)->get_kind());
  }
};

// One edge of the flat copy: the other end, the setup delay, the kind (bits 0-1) and whether it
// orders levels (bit 2: it does not end at a keeper's data input).
struct FLAT_EDGE {
  uint32_t m_node;
  int m_delay;
  uint32_t m_kind;
};
constexpr uint32_t s_level_bit = 4;
struct FLAT_RANGE {
  const FLAT_EDGE* m_begin;
  const FLAT_EDGE* m_end;
  template <class F>
  void each(F&& f) const {
    for (const FLAT_EDGE* e = m_begin; e != m_end; ++e) f(e->m_node, e->m_delay, e->m_kind & 3u);
  }
};

// Runs body(begin, end) over [0, n) in chunks, on the arena when there is one.
template <class F>
void chunked(tbb::task_arena* arena, uint32_t n, F&& body) {
  if (!arena) {
    body(0u, n);
    return;
  }
  arena->execute([&] {
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, 4096),
                      [&](const tbb::blocked_range<uint32_t>& r) { body(r.begin(), r.end()); });
  });
}

}  // namespace

// The graph as flat arrays by node id: fanin and fanout edges of node i in [begin[i], begin[i + 1]),
// and each node's count of level-ordering fanin edges.
struct TDC_SETUP_ANALYSIS::FLAT_GRAPH {
  std::vector<uint32_t> m_in_begin, m_out_begin, m_level_fanin;
  std::vector<uint8_t> m_live;
  std::vector<FLAT_EDGE> m_in, m_out;
  FLAT_RANGE fanin(uint32_t id) const { return {m_in.data() + m_in_begin[id], m_in.data() + m_in_begin[id + 1]}; }
  FLAT_RANGE fanout(uint32_t id) const { return {m_out.data() + m_out_begin[id], m_out.data() + m_out_begin[id + 1]}; }

  // Fanin and fanout ranges are counted and filled node by node from the netlist's lists (in chunks
  // on the arena).
  void build(const TDB_NETLIST& nl, tbb::task_arena* arena) {
    const uint32_t count = nl.get_node_count();
    m_in_begin.assign(count + 1, 0);
    m_out_begin.assign(count + 1, 0);
    m_level_fanin.assign(count, 0);
    m_live.assign(count, 0);
    chunked(arena, count, [&](uint32_t b, uint32_t e) {
      for (uint32_t id = b; id < e; ++id)
        if (const TDB_NODE* n = nl.get_node(id)) {
          m_live[id] = 1;
          for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it) ++m_in_begin[id + 1];
          for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) ++m_out_begin[id + 1];
        }
    });
    for (uint32_t id = 0; id < count; ++id) {
      m_in_begin[id + 1] += m_in_begin[id];
      m_out_begin[id + 1] += m_out_begin[id];
    }
    m_in.resize(m_in_begin[count]);
    m_out.resize(m_out_begin[count]);
    // An edge orders levels unless it ends at a keeper's data input.
    auto orders = [](const TDB_NODE* dst, uint32_t kind) { return !(dst->is_keeper() && kind != TDB_EDGE_FANIN_TYPE_CLOCK); };
    chunked(arena, count, [&](uint32_t b, uint32_t e) {
      for (uint32_t id = b; id < e; ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (!n) continue;
        FLAT_EDGE* in = m_in.data() + m_in_begin[id];
        uint32_t level_fanin = 0;
        for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it, ++in) {
          const TDB_EDGE* edge = *it;
          const bool o = orders(n, edge->get_kind());
          *in = {edge->get_src_id(), edge->get_max_delay(), edge->get_kind() | (o ? s_level_bit : 0u)};
          level_fanin += o;
        }
        m_level_fanin[id] = level_fanin;
        FLAT_EDGE* out = m_out.data() + m_out_begin[id];
        for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it, ++out) {
          const TDB_EDGE* edge = *it;
          const bool o = orders(nl.get_node(edge->get_dst_id()), edge->get_kind());
          *out = {edge->get_dst_id(), edge->get_max_delay(), edge->get_kind() | (o ? s_level_bit : 0u)};
        }
      }
    });
  }
};

TDC_SETUP_ANALYSIS::TDC_SETUP_ANALYSIS(TDB_NETLIST* netlist, const TDC_TIMING_CONSTRAINTS* constraints)
    : m_netlist(netlist), m_constraints(constraints), m_scratch(std::make_unique<SCRATCH>()) {
  if (!m_netlist || !m_constraints) MSG_INTERNAL_ERROR::report("netlist && constraints", "TDC", __FILE__, __LINE__);
  m_netlist->attach_or_detach_observer(
      this,
      {TDB_CB_NODE_CREATE, TDB_CB_NODE_DELETE, TDB_CB_EDGE_CREATE, TDB_CB_EDGE_DELETE, TDB_CB_EDGE_SWAP_SRC_NODE,
       TDB_CB_EDGE_SWAP_DST_NODE, TDB_CB_EDGE_DELAY_CHANGE, TDB_CB_NETLIST_DELETE},
      true);
}

TDC_SETUP_ANALYSIS::~TDC_SETUP_ANALYSIS() noexcept(false) = default;

void TDC_SETUP_ANALYSIS::rebind_constraints(const TDC_TIMING_CONSTRAINTS* constraints) {
  if (!constraints) MSG_INTERNAL_ERROR::report("constraints", "TDC", __FILE__, __LINE__);
  m_constraints = constraints;
  m_constraints_revision = constraints->get_revision();
  m_incremental = true;
  set_track_changed_keepers(false);
}

// ---- bookkeeping of changes ----

void TDC_SETUP_ANALYSIS::grow(uint32_t count) {
  if (m_state.size() < count) m_state.resize(count);
}

void TDC_SETUP_ANALYSIS::seed_forward(uint32_t node) {
  note_change();
  if (!m_full_due) m_fwd_seeds.push_back(node);
}

void TDC_SETUP_ANALYSIS::seed_backward(uint32_t node) {
  note_change();
  if (!m_full_due) m_bwd_seeds.push_back(node);
}

void TDC_SETUP_ANALYSIS::mark_node_changed(uint32_t node) {
  note_change();
  seed_forward(node);
  seed_backward(node);
}

void TDC_SETUP_ANALYSIS::tdb_callback_node_create(TDB_NODE* node) {
  m_structure_changed = true;
  grow(node->get_id() + 1);
  NODE_STATE& s = m_state[node->get_id()];
  s = NODE_STATE();
  s.m_valid = true;
  s.m_keeper = node->is_keeper();
  mark_node_changed(node->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_node_delete(TDB_NODE* node) {
  // Its edges are gone already; their events seeded the neighbours.
  note_change();
  m_structure_changed = true;
  if (node->get_id() < m_state.size()) clear_node(node->get_id());
}

void TDC_SETUP_ANALYSIS::clear_node(uint32_t id) {
  NODE_STATE& s = m_state[id];
  for (const EP_SLACK& e : s.m_ep_slack) {
    auto it = m_wns.find(e.m_domain);
    if (it == m_wns.end()) continue;
    it->second.erase({e.m_slack, id});
    if (it->second.empty()) m_wns.erase(it);
  }
  s = NODE_STATE();
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_create(TDB_EDGE* edge, TDB_NETLIST*) {
  m_structure_changed = true;
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
  if (!m_full_due) m_new_edges.push_back(edge->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST*) {
  m_structure_changed = true;
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_swap_src_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST*) {
  m_structure_changed = true;
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
  seed_backward(new_node->get_id());
  if (!m_full_due) m_new_edges.push_back(edge->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST*) {
  m_structure_changed = true;
  seed_forward(edge->get_dst_id());
  seed_forward(new_node->get_id());
  seed_backward(edge->get_src_id());
  if (!m_full_due) m_new_edges.push_back(edge->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_delay_change(TDB_EDGE* edge) {
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_netlist_delete() {
  m_netlist = nullptr;
  m_state.clear();
  m_wns.clear();
}

// ---- levels: a topological order of the graph without the data edges into keepers ----

bool TDC_SETUP_ANALYSIS::is_level_edge(const TDB_EDGE* e) const { return tdb_is_timing_arc(*m_netlist, e); }

// A new edge u -> v keeps the order when v (and what follows it) move above u. The raise reaches u
// itself exactly when v leads back to u: a combinational loop.
void TDC_SETUP_ANALYSIS::raise_levels(uint32_t edge_id) {
  const TDB_EDGE* edge = m_netlist->get_edge(edge_id);
  if (!edge || !is_level_edge(edge)) return;
  uint32_t origin = edge->get_src_id();
  std::vector<uint32_t> stack;
  if (m_state[edge->get_dst_id()].m_level <= m_state[origin].m_level) {
    m_state[edge->get_dst_id()].m_level = m_state[origin].m_level + 1;
    stack.push_back(edge->get_dst_id());
  }
  while (!stack.empty()) {
    uint32_t u = stack.back();
    stack.pop_back();
    if (u == origin) MSG_INTERNAL_ERROR::report("no combinational loop in the timing graph", "TDC", __FILE__, __LINE__);
    int lu = m_state[u].m_level;
    const TDB_NODE* n = m_netlist->get_node(u);
    for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) {
      const TDB_EDGE* e = *it;
      if (!is_level_edge(e)) continue;
      NODE_STATE& v = m_state[e->get_dst_id()];
      if (v.m_level <= lu) {
        v.m_level = lu + 1;
        stack.push_back(e->get_dst_id());
      }
    }
  }
}

// ---- per-node evaluation ----

// Clock information and arrivals from the fanin; true when anything changed.
template <class EDGES>
bool TDC_SETUP_ANALYSIS::eval_forward(uint32_t id, const EDGES& fanin, SCRATCH& w, bool* clock_changed) {
  NODE_STATE& s = m_state[id];
  w.fit(m_constraints->get_clock_count());
  bool clock_net = false;
  int clock = -1;
  int64_t clock_delay = 0;
  int source_clock = s.m_keeper ? -1 : m_constraints->get_clock_of_source(id);
  if (source_clock >= 0) {
    clock_net = true;
    clock = source_clock;
  } else {
    fanin.each([&](uint32_t src_id, int delay, uint32_t kind) {
      // A keeper's data fanin does not concern its clock.
      if (s.m_keeper && kind != TDB_EDGE_FANIN_TYPE_CLOCK) return;
      const NODE_STATE& src = m_state[src_id];
      if (!src.m_clock_net) return;
      int64_t d = static_cast<int64_t>(src.m_clock_delay) + delay;
      // Several clocks reaching one node: the lowest clock id wins.
      if (clock < 0 || src.m_clock < clock) {
        clock = src.m_clock;
        clock_delay = d;
      } else if (src.m_clock == clock) {
        clock_delay = std::max(clock_delay, d);
      }
    });
    clock_net = !s.m_keeper && clock >= 0;
  }
  if (s.m_keeper) {
    if (clock >= 0) w.arrive(clock, m_constraints->get_clock(clock).m_late_latency + clock_delay);
  } else if (!clock_net) {
    fanin.each([&](uint32_t src_id, int delay, uint32_t) {
      const NODE_STATE& src = m_state[src_id];
      if (src.m_clock_net) return;
      for (const ARRIVAL& a : src.m_arr) w.arrive(a.m_launch, static_cast<int64_t>(a.m_time) + delay);
    });
    if (const auto* ins = m_constraints->get_input_constraints(id))
      for (const auto& c : *ins)
        w.arrive(c.m_clock, static_cast<int64_t>(m_constraints->get_clock(c.m_clock).m_late_latency) + c.m_value);
  }
  w.take_arrivals();
  int cd = clamp_time(clock_delay);
  *clock_changed = clock_net != s.m_clock_net || clock != s.m_clock || cd != s.m_clock_delay;
  bool changed = *clock_changed || w.m_arr_out != s.m_arr;
  s.m_clock_net = clock_net;
  s.m_clock = clock;
  s.m_clock_delay = cd;
  if (changed) s.m_arr.assign(w.m_arr_out.begin(), w.m_arr_out.end());
  return changed;
}

// Required times from the fanout; true when they changed.
template <class EDGES>
bool TDC_SETUP_ANALYSIS::eval_backward(uint32_t id, const EDGES& fanout, SCRATCH& w) {
  NODE_STATE& s = m_state[id];
  w.fit(m_constraints->get_clock_count());
  if (!s.m_clock_net && !s.m_arr.empty()) {
    for (const ARRIVAL& a : s.m_arr) w.m_launches[a.m_launch] = 1;
    fanout.each([&](uint32_t dst_id, int d, uint32_t kind) {
      const NODE_STATE& v = m_state[dst_id];
      if (v.m_keeper) {
        if (kind == TDB_EDGE_FANIN_TYPE_CLOCK || v.m_clock < 0) return;
        int c = v.m_clock;
        for (const ARRIVAL& a : s.m_arr) {
          if (!m_constraints->has_setup_relation(a.m_launch, c)) continue;
          int64_t t = static_cast<int64_t>(m_constraints->get_clock(c).m_early_latency) + v.m_clock_delay +
                      m_constraints->get_setup_relation(a.m_launch, c) -
                      m_constraints->get_setup_uncertainty(a.m_launch, c) - d;
          w.endpoint(a.m_launch, c, t);
          w.require(a.m_launch, c, t);
        }
      } else if (!v.m_clock_net) {
        for (const REQUIRED& r : v.m_req)
          if (w.m_launches[r.m_launch]) w.require(r.m_launch, r.m_capture, static_cast<int64_t>(r.m_time) - d);
      }
    });
    for (const ARRIVAL& a : s.m_arr) w.m_launches[a.m_launch] = 0;
    if (const auto* outs = m_constraints->get_output_constraints(id))
      for (const auto& c : *outs)
        for (const ARRIVAL& a : s.m_arr) {
          if (!m_constraints->has_setup_relation(a.m_launch, c.m_clock)) continue;
          int64_t t = static_cast<int64_t>(m_constraints->get_clock(c.m_clock).m_early_latency) +
                      m_constraints->get_setup_relation(a.m_launch, c.m_clock) -
                      m_constraints->get_setup_uncertainty(a.m_launch, c.m_clock) - c.m_value;
          w.endpoint(a.m_launch, c.m_clock, t);
          w.require(a.m_launch, c.m_clock, t);
        }
  }
  w.take_required(w.m_ep, w.m_ep_on, w.m_ep_used, w.m_ep_out);
  w.take_required(w.m_req, w.m_req_on, w.m_req_used, w.m_req_out);
  if (s.m_ep != w.m_ep_out) s.m_ep.assign(w.m_ep_out.begin(), w.m_ep_out.end());
  if (w.m_req_out == s.m_req) return false;
  s.m_req.assign(w.m_req_out.begin(), w.m_req_out.end());
  return true;
}

bool TDC_SETUP_ANALYSIS::forward(uint32_t id, bool* clock_changed) {
  return eval_forward(id, LIST_FANIN{m_netlist->get_node(id)}, *m_scratch, clock_changed);
}

bool TDC_SETUP_ANALYSIS::backward(uint32_t id) { return eval_backward(id, LIST_FANOUT{m_netlist->get_node(id)}, *m_scratch); }

// Re-enters the node's endpoint slacks in the worst-slack sets when they changed.
void TDC_SETUP_ANALYSIS::refresh_endpoint_slacks(uint32_t id) {
  NODE_STATE& s = m_state[id];
  std::vector<EP_SLACK> now;
  for (const REQUIRED& r : s.m_ep) {
    const ARRIVAL* a = find_arrival(s.m_arr, r.m_launch);
    if (a) now.push_back({TDC_INCR_WNS_DOMAIN(r.m_launch, r.m_capture), clamp_time(static_cast<int64_t>(r.m_time) - a->m_time)});
  }
  if (now == s.m_ep_slack) return;
  for (const EP_SLACK& e : s.m_ep_slack) {
    auto it = m_wns.find(e.m_domain);
    it->second.erase({e.m_slack, id});
    if (it->second.empty()) m_wns.erase(it);
  }
  for (const EP_SLACK& e : now) m_wns[e.m_domain].insert({e.m_slack, id});
  s.m_ep_slack.swap(now);
  if (m_track_keepers) {
    const TDB_NODE* n = m_netlist->get_node(id);
    for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) {
      const TDB_EDGE* e = *it;
      if (e->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK && m_state[e->get_dst_id()].m_keeper)
        m_changed_keepers.insert(e->get_dst_id());
    }
  }
}

// ---- updates ----

void TDC_SETUP_ANALYSIS::update() {
  if (!m_netlist) return;
  if (m_constraints->get_revision() != m_constraints_revision) m_full_due = true;
  if (!m_full_due && !m_dirty) {
    // Nothing changed since the last update: its results stand, whatever the mode.
    ++m_reused;
    m_last_full = false;
    m_last_forward = m_last_backward = 0;
    return;
  }
  if (m_full_due || !m_incremental) full_update();
  else incremental_update();
  m_dirty = false;
}

// Levels of the flat graph (the longest path of level edges from a level-0 node) and the nodes in
// level order, ids ascending within a level; level_begin[l] is where level l starts in the order.
void TDC_SETUP_ANALYSIS::flat_levels(const FLAT_GRAPH& g, std::vector<uint32_t>& order,
                                     std::vector<uint32_t>& level_begin) {
  const uint32_t count = static_cast<uint32_t>(m_state.size());
  std::vector<uint32_t> indeg(g.m_level_fanin), queue;
  std::vector<int> level(count, 0);
  queue.reserve(m_netlist->get_live_node_count());
  for (uint32_t id = 0; id < count; ++id)
    if (g.m_live[id] && indeg[id] == 0) queue.push_back(id);
  int top = 0;
  for (size_t i = 0; i < queue.size(); ++i) {
    uint32_t u = queue[i];
    int next = level[u] + 1;
    top = std::max(top, level[u]);
    for (uint32_t k = g.m_out_begin[u]; k < g.m_out_begin[u + 1]; ++k) {
      const FLAT_EDGE& e = g.m_out[k];
      if (!(e.m_kind & s_level_bit)) continue;
      if (level[e.m_node] < next) level[e.m_node] = next;
      if (--indeg[e.m_node] == 0) queue.push_back(e.m_node);
    }
  }
  if (queue.size() != m_netlist->get_live_node_count())
    MSG_INTERNAL_ERROR::report("no combinational loop in the timing graph", "TDC", __FILE__, __LINE__);
  // Counting sort by level, stable in id.
  level_begin.assign(static_cast<size_t>(top) + 2, 0);
  for (uint32_t id = 0; id < count; ++id)
    if (g.m_live[id]) ++level_begin[static_cast<size_t>(level[id]) + 1];
  for (size_t l = 1; l < level_begin.size(); ++l) level_begin[l] += level_begin[l - 1];
  order.resize(queue.size());
  std::vector<uint32_t> fill(level_begin.begin(), level_begin.end() - 1);
  for (uint32_t id = 0; id < count; ++id)
    if (g.m_live[id]) order[fill[static_cast<size_t>(level[id])]++] = id;
  for (uint32_t id : order) m_state[id].m_level = level[id];
}

void TDC_SETUP_ANALYSIS::full_update() {
  if (!m_netlist) return;
  uint32_t count = m_netlist->get_node_count();
  std::vector<NODE_STATE> previous;
  if (m_track_keepers) previous.swap(m_state);
  // Records are reset in place, so their value vectors keep their storage from run to run.
  m_state.resize(count);
  m_wns.clear();
  const int threads = m_threads > 0 ? m_threads : PUT_PROCESSOR_MANAGER::get_max_threads(256);
  constexpr uint32_t s_parallel_width = 4096;
  std::unique_ptr<tbb::task_arena> arena;
  if (threads > 1 && m_netlist->get_live_node_count() >= s_parallel_width) arena = std::make_unique<tbb::task_arena>(threads);
  // Levels and their order stand while no node or edge came or went since the last full analysis.
  const bool same_levels = !m_structure_changed && m_order_nodes == count;
  chunked(arena.get(), count, [&](uint32_t b, uint32_t e) {
    for (uint32_t id = b; id < e; ++id) {
      NODE_STATE& s = m_state[id];
      const TDB_NODE* n = m_netlist->get_node(id);
      if (!n) {
        s = NODE_STATE();
        continue;
      }
      s.m_valid = true;
      s.m_keeper = n->is_keeper();
      s.m_level = !same_levels ? 0 : id < previous.size() ? previous[id].m_level : s.m_level;
      s.m_clock_net = false;
      s.m_clock = -1;
      s.m_clock_delay = 0;
      s.m_arr.clear();
      s.m_req.clear();
      s.m_ep.clear();
      s.m_ep_slack.clear();
    }
  });
  FLAT_GRAPH g;
  g.build(*m_netlist, arena.get());
  std::vector<uint32_t>& order = m_order;
  std::vector<uint32_t>& level_begin = m_level_begin;
  if (!same_levels) flat_levels(g, order, level_begin);
  m_order_nodes = count;
  m_structure_changed = false;

  // Level by level; a wide level is split over the threads. The backward pass also works out the
  // endpoint slacks; has_ep marks (by place in the order) the nodes that have some.
  tbb::enumerable_thread_specific<SCRATCH> scratch;
  std::vector<uint8_t> has_ep(order.size(), 0);
  auto run_levels = [&](bool forward_pass) {
    const size_t levels = level_begin.size() - 1;
    for (size_t k = 0; k < levels; ++k) {
      size_t l = forward_pass ? k : levels - 1 - k;
      uint32_t b = level_begin[l], e = level_begin[l + 1];
      auto body = [&](uint32_t i, SCRATCH& w) {
        uint32_t id = order[i];
        bool clock_changed = false;
        if (forward_pass) {
          eval_forward(id, g.fanin(id), w, &clock_changed);
          return;
        }
        eval_backward(id, g.fanout(id), w);
        NODE_STATE& s = m_state[id];
        for (const REQUIRED& r : s.m_ep)
          if (const ARRIVAL* a = find_arrival(s.m_arr, r.m_launch))
            s.m_ep_slack.push_back({TDC_INCR_WNS_DOMAIN(r.m_launch, r.m_capture), clamp_time(static_cast<int64_t>(r.m_time) - a->m_time)});
        has_ep[i] = !s.m_ep_slack.empty();
      };
      if (!arena || e - b < s_parallel_width) {
        for (uint32_t i = b; i < e; ++i) body(i, *m_scratch);
        continue;
      }
      arena->execute([&] {
        tbb::parallel_for(tbb::blocked_range<uint32_t>(b, e, 512), [&](const tbb::blocked_range<uint32_t>& r) {
          SCRATCH& w = scratch.local();
          for (uint32_t i = r.begin(); i != r.end(); ++i) body(i, w);
        });
      });
    }
  };
  run_levels(true);
  run_levels(false);
  // Worst-slack sets, built once from sorted entries.
  std::map<TDC_INCR_WNS_DOMAIN, std::vector<std::pair<int, uint32_t>>> entries;
  for (size_t i = 0; i < order.size(); ++i)
    if (has_ep[i])
      for (const EP_SLACK& e : m_state[order[i]].m_ep_slack) entries[e.m_domain].push_back({e.m_slack, order[i]});
  for (auto& [d, v] : entries) {
    std::sort(v.begin(), v.end());
    m_wns[d] = std::set<std::pair<int, uint32_t>>(v.begin(), v.end());
  }
  // A full update while tracking: every keeper whose captured slacks differ from before counts.
  if (m_track_keepers) {
    for (uint32_t id : order) {
      const NODE_STATE& now = m_state[id];
      bool known = id < previous.size() && previous[id].m_valid;
      if (now.m_keeper && (!known || previous[id].m_clock != now.m_clock || previous[id].m_clock_delay != now.m_clock_delay))
        m_changed_keepers.insert(id);
      if (known && previous[id].m_ep_slack == now.m_ep_slack) continue;
      const TDB_NODE* n = m_netlist->get_node(id);
      for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it)
        if ((*it)->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK && m_state[(*it)->get_dst_id()].m_keeper)
          m_changed_keepers.insert((*it)->get_dst_id());
    }
  }
  m_fwd_seeds.clear();
  m_bwd_seeds.clear();
  m_new_edges.clear();
  m_full_due = false;
  m_dirty = false;
  m_constraints_revision = m_constraints->get_revision();
  m_last_full = true;
  m_last_forward = m_last_backward = order.size();
}

void TDC_SETUP_ANALYSIS::incremental_update() {
  m_last_full = false;
  m_last_forward = m_last_backward = 0;
  grow(m_netlist->get_node_count());
  for (uint32_t e : m_new_edges) raise_levels(e);
  m_new_edges.clear();

  using ITEM = std::pair<int, uint32_t>;
  // Queue marks persist between updates (every mark is cleared when its node is popped), so an
  // update costs what it re-times, not the graph size.
  if (m_queued.size() < m_state.size()) m_queued.resize(m_state.size(), 0);
  std::vector<uint8_t>& queued = m_queued;
  // Forward: lowest level first, so a node is evaluated after every changed fanin.
  std::priority_queue<ITEM, std::vector<ITEM>, std::greater<ITEM>> fwd;
  for (uint32_t id : m_fwd_seeds)
    if (id < m_state.size() && m_state[id].m_valid && !queued[id]) {
      queued[id] = 1;
      fwd.push({m_state[id].m_level, id});
    }
  m_fwd_seeds.clear();
  while (!fwd.empty()) {
    uint32_t id = fwd.top().second;
    fwd.pop();
    queued[id] = 0;
    ++m_last_forward;
    bool clock_changed = false;
    if (!forward(id, &clock_changed)) continue;
    const TDB_NODE* n = m_netlist->get_node(id);
    m_bwd_seeds.push_back(id);
    if (clock_changed) {
      // Sources of data captured here (or of a node that joined or left the clock network).
      for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it) m_bwd_seeds.push_back((*it)->get_src_id());
      if (m_track_keepers && m_state[id].m_keeper) m_changed_keepers.insert(id);
    }
    for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) {
      const TDB_EDGE* e = *it;
      uint32_t v = e->get_dst_id();
      if (m_state[v].m_keeper && e->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK) continue;
      if (!queued[v]) {
        queued[v] = 1;
        fwd.push({m_state[v].m_level, v});
      }
    }
  }
  // Backward: highest level first.
  std::priority_queue<ITEM> bwd;
  for (uint32_t id : m_bwd_seeds)
    if (id < m_state.size() && m_state[id].m_valid && !queued[id]) {
      queued[id] = 1;
      bwd.push({m_state[id].m_level, id});
    }
  m_bwd_seeds.clear();
  while (!bwd.empty()) {
    uint32_t id = bwd.top().second;
    bwd.pop();
    queued[id] = 0;
    ++m_last_backward;
    bool changed = backward(id);
    refresh_endpoint_slacks(id);
    if (!changed || m_state[id].m_keeper) continue;
    const TDB_NODE* n = m_netlist->get_node(id);
    for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it) {
      uint32_t u = (*it)->get_src_id();
      if (m_state[u].m_clock_net || queued[u]) continue;
      queued[u] = 1;
      bwd.push({m_state[u].m_level, u});
    }
  }
}

// ---- queries ----

const std::vector<TDC_SETUP_ANALYSIS::ARRIVAL>& TDC_SETUP_ANALYSIS::get_arrivals(uint32_t node) const {
  return node < m_state.size() ? m_state[node].m_arr : s_no_arrivals;
}

const std::vector<TDC_SETUP_ANALYSIS::REQUIRED>& TDC_SETUP_ANALYSIS::get_required(uint32_t node) const {
  return node < m_state.size() ? m_state[node].m_req : s_no_required;
}

int TDC_SETUP_ANALYSIS::get_uncertainty(const TDC_INCR_WNS_DOMAIN& d) const {
  if (d.m_launch < 0 || d.m_capture < 0 || d.m_launch >= m_constraints->get_clock_count() ||
      d.m_capture >= m_constraints->get_clock_count())
    return 0;
  return m_constraints->get_setup_uncertainty(d.m_launch, d.m_capture);
}

bool TDC_SETUP_ANALYSIS::get_slack(uint32_t node, const TDC_INCR_WNS_DOMAIN& d, int* slack) const {
  if (node >= m_state.size()) return false;
  const NODE_STATE& s = m_state[node];
  for (const REQUIRED& r : s.m_req)
    if (r.m_launch == d.m_launch && r.m_capture == d.m_capture) {
      const ARRIVAL* a = find_arrival(s.m_arr, r.m_launch);
      if (!a) return false;
      *slack = clamp_time(static_cast<int64_t>(r.m_time) - a->m_time);
      return true;
    }
  return false;
}

TDC_SETUP_ANALYSIS::WNS_MAP TDC_SETUP_ANALYSIS::get_wns_map() const {
  WNS_MAP map;
  for (const auto& [d, set] : m_wns) {
    int worst = set.begin()->first;
    map[d] = TDC_INCR_DOMAIN_VALUES(worst, clamp_time(static_cast<int64_t>(worst) + get_uncertainty(d)));
  }
  return map;
}

void TDC_SETUP_ANALYSIS::get_node_values(uint32_t node, WNS_MAP& out) const {
  out.clear();
  if (node >= m_state.size()) return;
  const NODE_STATE& s = m_state[node];
  for (const REQUIRED& r : s.m_req) {
    const ARRIVAL* a = find_arrival(s.m_arr, r.m_launch);
    if (!a) continue;
    TDC_INCR_WNS_DOMAIN d(r.m_launch, r.m_capture);
    int slack = clamp_time(static_cast<int64_t>(r.m_time) - a->m_time);
    out[d] = TDC_INCR_DOMAIN_VALUES(slack, clamp_time(static_cast<int64_t>(slack) + get_uncertainty(d)));
  }
}

int TDC_SETUP_ANALYSIS::get_min_margin(uint32_t node, const WNS_MAP& map, bool slack_not_real) const {
  if (node >= m_state.size()) return INT_MAX;
  const NODE_STATE& s = m_state[node];
  int64_t best = INT_MAX;
  for (const REQUIRED& r : s.m_req) {
    auto it = map.find(TDC_INCR_WNS_DOMAIN(r.m_launch, r.m_capture));
    if (it == map.end()) continue;
    const ARRIVAL* a = find_arrival(s.m_arr, r.m_launch);
    if (!a) continue;
    int64_t slack = static_cast<int64_t>(r.m_time) - a->m_time;
    int64_t margin = slack_not_real ? slack - it->second.m_worst_slack
                                    : slack + get_uncertainty(it->first) - it->second.m_real_worst_slack;
    best = std::min(best, margin);
  }
  return best >= INT_MAX ? INT_MAX : clamp_time(best);
}

bool TDC_SETUP_ANALYSIS::has_domain(uint32_t node, const TDC_INCR_WNS_DOMAIN& d, bool flag) const {
  if (node >= m_state.size()) return false;
  const NODE_STATE& s = m_state[node];
  for (const REQUIRED& r : s.m_req)
    if (!d.is_valid() || (r.m_launch == d.m_launch && r.m_capture == d.m_capture)) return true;
  if (!flag)
    for (const ARRIVAL& a : s.m_arr)
      if (!d.is_valid() || a.m_launch == d.m_launch) return true;
  return false;
}

bool TDC_SETUP_ANALYSIS::is_endpoint(uint32_t node) const {
  if (node >= m_state.size() || !m_state[node].m_valid || m_state[node].m_clock_net) return false;
  if (m_constraints->get_output_constraints(node)) return true;
  const TDB_NODE* n = m_netlist->get_node(node);
  for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) {
    const TDB_EDGE* e = *it;
    const NODE_STATE& v = m_state[e->get_dst_id()];
    if (v.m_keeper && v.m_clock >= 0 && e->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK) return true;
  }
  return false;
}

void TDC_SETUP_ANALYSIS::get_endpoints(std::vector<uint32_t>& out) const {
  for (uint32_t id = 0; id < m_state.size(); ++id)
    if (is_endpoint(id)) out.push_back(id);
}

void TDC_SETUP_ANALYSIS::get_min_margin_nodes(const TDC_INCR_WNS_DOMAIN& domain, const WNS_MAP& map,
                                              std::vector<uint32_t>& out) const {
  WNS_MAP one;
  const WNS_MAP* use = &map;
  if (domain.is_valid()) {
    auto it = map.find(domain);
    if (it == map.end()) return;
    one.insert(*it);
    use = &one;
  }
  for (uint32_t id = 0; id < m_state.size(); ++id)
    if (!m_state[id].m_req.empty() && get_min_margin(id, *use, true) == 0) out.push_back(id);
}

void TDC_SETUP_ANALYSIS::get_crit_range_nodes(int range, const WNS_MAP& map,
                                              std::vector<std::pair<uint32_t, int>>& out) const {
  for (uint32_t id = 0; id < m_state.size(); ++id) {
    if (m_state[id].m_req.empty()) continue;
    int m = get_min_margin(id, map, true);
    if (m != INT_MAX && m <= range) out.push_back({id, m});
  }
}

bool TDC_SETUP_ANALYSIS::same_results(const TDC_SETUP_ANALYSIS& other, std::string* where) const {
  auto differ = [where](const std::string& what) {
    if (where) *where = what;
    return false;
  };
  if (!m_netlist || m_netlist != other.m_netlist) return differ("netlist");
  for (uint32_t id = 0; id < m_netlist->get_node_count(); ++id) {
    if (!m_netlist->get_node(id)) continue;
    if (is_clock_network(id) != other.is_clock_network(id) || get_clock(id) != other.get_clock(id) ||
        get_clock_delay(id) != other.get_clock_delay(id))
      return differ("clock of node " + std::to_string(id));
    if (get_arrivals(id) != other.get_arrivals(id)) return differ("arrival of node " + std::to_string(id));
    if (get_required(id) != other.get_required(id)) return differ("required of node " + std::to_string(id));
  }
  if (get_wns_map() != other.get_wns_map()) return differ("WNS map");
  return true;
}

bool TDC_SETUP_ANALYSIS::get_worst_endpoint(const TDC_INCR_WNS_DOMAIN& domain, uint32_t* node) const {
  auto it = m_wns.find(domain);
  if (it == m_wns.end() || it->second.empty()) return false;
  *node = it->second.begin()->second;
  return true;
}
