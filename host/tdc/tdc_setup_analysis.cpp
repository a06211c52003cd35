#include "tdc_setup_analysis.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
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

// Frees the vector's memory (assigning an empty one may keep it).
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// Time arithmetic of the full passes' short paths: 64 bits with clamping in general; plain 32 bits
// when no value of the analysis can come near the int range (narrow), which gives the same results.
template <bool NARROW>
struct NARROW_TIME {
  using TYPE = int64_t;
  static int64_t plus(int a, int64_t d) { return static_cast<int64_t>(a) + d; }
};
template <>
struct NARROW_TIME<true> {
  using TYPE = int;
  // Wraps instead of overflowing on an operand the caller then discards.
  static int plus(int a, int64_t d) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(d)); }
};

// The arrival time of the launch clock in the list; false when it has none.
bool arrival_of(const TDC_SETUP_ANALYSIS::ARRIVALS& v, int launch, int* t) {
  for (const auto& a : v)
    if (a.m_launch == launch) {
      *t = a.m_time;
      return true;
    }
  return false;
}

// Node ids per block of the worst-slack minima.
constexpr uint32_t s_block_bits = 8;
constexpr std::pair<int, uint32_t> s_no_worst{INT_MAX, UINT32_MAX};

uint32_t cap_log_for(uint32_t n) {
  uint32_t log = 1;
  while ((uint32_t{1} << (log - 1)) < n) ++log;
  return log;
}

}  // namespace

// Flat per-clock slots of one evaluation: arrival per launch clock, required time per (launch,
// capture) pair, each with the list of slots in use, so a node costs its edges, not the clock count.
// Also the thread's cursors into the value pools and the domains whose endpoints it met.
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
  std::vector<EP_SLACK> m_eps_out;
  // By domain index: the least (slack, node) per block of node ids among the endpoint slacks it
  // stored (s_no_worst elsewhere), and the blocks it set, so that only those are merged and reset.
  std::vector<std::vector<std::pair<int, uint32_t>>> m_block_min;
  std::vector<std::vector<uint32_t>> m_touched;
  std::vector<uint32_t> m_ep_nodes;  // nodes whose endpoint slacks it stored, and their lists
  std::vector<LIST> m_ep_lists;
  TDC_SLOT_POOL<ARRIVAL>::CURSOR m_arr_cursor;
  TDC_SLOT_POOL<REQUIRED>::CURSOR m_req_cursor;
  TDC_SLOT_POOL<EP_SLACK>::CURSOR m_eps_cursor;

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
    m_block_min.assign(n * n, {});
    m_touched.assign(n * n, {});
  }
  void drop_block_minima() {
    for (size_t d = 0; d < m_touched.size(); ++d) {
      for (uint32_t b : m_touched[d]) m_block_min[d][b] = s_no_worst;
      m_touched[d].clear();
    }
  }
  void note_endpoint(size_t domain, uint32_t node, int slack, size_t blocks) {
    auto& v = m_block_min[domain];
    if (v.size() < blocks) v.resize(blocks, s_no_worst);
    auto& least = v[node >> s_block_bits];
    if (least == s_no_worst) m_touched[domain].push_back(node >> s_block_bits);
    least = std::min(least, std::pair<int, uint32_t>{slack, node});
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
  void drop_arrivals() {
    for (int l : m_arr_used) m_arr_on[l] = 0;
    m_arr_used.clear();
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
// The other ends come as slots.
// A node's fanin or fanout edges, walked through their links directly (the edge iterator's steps are
// calls into the netlist's code): the same edges in the same order.
template <class F>
inline void each_fanin_edge(const TDB_NODE* n, F&& f) {
  const TDB_NETLIST* nl = n->get_netlist();
  for (uint32_t id = n->get_first_fanin_id(); id != TDB_INVALID_ID;) {
    const TDB_EDGE* e = nl->get_edge(id);
    if (!e) break;
    f(e);
    id = e->get_next_fanin_id();
  }
}
template <class F>
inline void each_fanout_edge(const TDB_NODE* n, F&& f) {
  const TDB_NETLIST* nl = n->get_netlist();
  const uint32_t last = n->get_last_fanout_id();
  for (uint32_t id = n->get_first_fanout_id(); id != TDB_INVALID_ID;) {
    const TDB_EDGE* e = nl->get_edge(id);
    if (!e) break;
    f(e);
    id = id == last ? TDB_INVALID_ID : e->get_next_fanout_link();
  }
}

struct LIST_FANIN {
  const TDB_NODE* m_node;
  const uint32_t* m_slot;
  template <class F>
  void each(F&& f) const {
    each_fanin_edge(m_node, [&](const TDB_EDGE* e) { f(m_slot[e->get_src_id()], e->get_max_delay(), e->get_kind()); });
  }
};
struct LIST_FANOUT {
  const TDB_NODE* m_node;
  const uint32_t* m_slot;
  template <class F>
  void each(F&& f) const {
    each_fanout_edge(m_node, [&](const TDB_EDGE* e) { f(m_slot[e->get_dst_id()], e->get_max_delay(), e->get_kind()); });
  }
};

// One edge of the flat copy: the other end (bits 0-28), the kind (bits 29-30) and whether it orders
// levels (bit 31: it does not end at a keeper's data input); the setup delay.
constexpr uint32_t s_node_mask = (1u << 29) - 1;
constexpr uint32_t s_level_bit = 1u << 31;
// A flag of the flat copy only: the node's record (by slot) is the short path's (its flags, no
// clock), so a full analysis over a standing graph need not read or write it. Whatever else writes
// the record or changes the node's flags clears it.
constexpr uint8_t s_plain_record = 64;

}  // namespace

struct TDC_SETUP_ANALYSIS::FLAT_EDGE {
  uint32_t m_word;
  int m_delay;
};
struct TDC_SETUP_ANALYSIS::FLAT_RANGE {
  const FLAT_EDGE* m_begin;
  const FLAT_EDGE* m_end;
  template <class F>
  void each(F&& f) const {
    for (const FLAT_EDGE* e = m_begin; e != m_end; ++e) f(e->m_word & s_node_mask, e->m_delay, (e->m_word >> 29) & 3u);
  }
};

namespace {

// Runs body(begin, end) over [0, n) in chunks of at least `grain`, on the arena when there is one.
template <class F>
void chunked(tbb::task_arena* arena, uint32_t n, F&& body, uint32_t grain = 4096) {
  if (!arena) {
    body(0u, n);
    return;
  }
  arena->execute([&] {
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, grain),
                      [&](const tbb::blocked_range<uint32_t>& r) { body(r.begin(), r.end()); });
  });
}

}  // namespace

// The graph as flat arrays: fanin and fanout edges of node i in [begin[i], end[i]). Its fanout
// by node id gives the levels; the copy the passes walk is by slot, the ends of its edges slots too.
struct TDC_SETUP_ANALYSIS::FLAT_GRAPH {
  // Where each node's ranges begin and end: contiguous in slot order as built; a range patched
  // after an edit stays in place when it fits and moves to the end of the array otherwise.
  std::vector<uint32_t> m_in_begin, m_out_begin, m_in_end, m_out_end;
  uint64_t m_garbage = 0;  // edges of ranges left behind by patches
  // A node's flags as the passes start: s_valid (0: no live node), s_keeper and the constraint
  // bits (s_source, s_inputs, s_outputs), those set at the nodes in m_flagged; s_clock_net as the
  // forward pass found it (a node's bit is written before any node reads it).
  std::vector<uint8_t> m_live;
  std::vector<uint32_t> m_flagged;
  std::vector<FLAT_EDGE> m_in, m_out;
  int64_t m_max_delay = 0;  // at least the greatest absolute edge delay (with fanin only)
  FLAT_RANGE fanin(uint32_t id) const { return {m_in.data() + m_in_begin[id], m_in.data() + m_in_end[id]}; }
  FLAT_RANGE fanout(uint32_t id) const { return {m_out.data() + m_out_begin[id], m_out.data() + m_out_end[id]}; }

  // Fanin and fanout ranges are counted and filled node by node from the netlist's lists (in chunks
  // on the arena), in id order (the order of the netlist's records). Node id goes at position
  // pos_of(id) (a permutation of the ids), and so do the other ends of its edges. Without fanin only
  // the fanout ranges are made (enough for the levels).
  template <class POS_OF>
  void build(const TDB_NETLIST& nl, POS_OF&& pos_of, bool with_fanin, tbb::task_arena* arena) {
    const uint32_t count = nl.get_node_count();
    if (count > s_node_mask) MSG_INTERNAL_ERROR::report("timing graph within 2^29 nodes", "TDC", __FILE__, __LINE__);
    m_in_begin.assign(with_fanin ? count + 1 : 0, 0);
    m_out_begin.assign(count + 1, 0);
    m_live.assign(count, 0);
    m_flagged.clear();
    chunked(arena, count, [&](uint32_t b, uint32_t e) {
      for (uint32_t id = b; id < e; ++id)
        if (const TDB_NODE* n = nl.get_node(id)) {
          const uint32_t p = pos_of(id);
          m_live[p] = static_cast<uint8_t>(s_valid | (n->is_keeper() ? s_keeper : 0));
          if (with_fanin) each_fanin_edge(n, [&](const TDB_EDGE*) { ++m_in_begin[p + 1]; });
          each_fanout_edge(n, [&](const TDB_EDGE*) { ++m_out_begin[p + 1]; });
        }
    });
    for (uint32_t p = 0; p < count; ++p) {
      if (with_fanin) m_in_begin[p + 1] += m_in_begin[p];
      m_out_begin[p + 1] += m_out_begin[p];
    }
    release(m_in);
    release(m_out);
    m_in.resize(with_fanin ? m_in_begin[count] : 0);
    m_out.resize(m_out_begin[count]);
    // An edge orders levels unless it ends at a keeper's data input.
    auto word = [&](uint32_t other, const TDB_NODE* dst, uint32_t kind) { return edge_word(pos_of(other), dst, kind); };
    chunked(arena, count, [&](uint32_t b, uint32_t e) {
      for (uint32_t id = b; id < e; ++id) {
        const TDB_NODE* n = nl.get_node(id);
        if (!n) continue;
        const uint32_t p = pos_of(id);
        if (with_fanin) {
          FLAT_EDGE* in = m_in.data() + m_in_begin[p];
          each_fanin_edge(n, [&](const TDB_EDGE* edge) {
            *in++ = {word(edge->get_src_id(), n, edge->get_kind()), edge->get_max_delay()};
          });
        }
        FLAT_EDGE* out = m_out.data() + m_out_begin[p];
        each_fanout_edge(n, [&](const TDB_EDGE* edge) {
          *out++ = {word(edge->get_dst_id(), nl.get_node(edge->get_dst_id()), edge->get_kind()), edge->get_max_delay()};
        });
      }
    });
    m_max_delay = 0;
    for (const FLAT_EDGE& e : m_in) m_max_delay = std::max(m_max_delay, std::abs(static_cast<int64_t>(e.m_delay)));
    m_in_end.assign(m_in_begin.begin() + (with_fanin ? 1 : 0), m_in_begin.end());
    m_out_end.assign(m_out_begin.begin() + 1, m_out_begin.end());
    m_garbage = 0;
  }
  // The edge word of an edge to or from `other`, ending at dst.
  static uint32_t edge_word(uint32_t other_pos, const TDB_NODE* dst, uint32_t kind) {
    const bool orders = !(dst->is_keeper() && kind != TDB_EDGE_FANIN_TYPE_CLOCK);
    return other_pos | (kind & 3u) << 29 | (orders ? s_level_bit : 0u);
  }
  // Room for node slots up to count (new ones without edges).
  void fit(uint32_t count) {
    const size_t from = m_live.size();
    if (from >= count) return;
    m_live.resize(count, 0);
    for (auto* v : {&m_in_begin, &m_in_end, &m_out_begin, &m_out_end}) v->resize(count);
    for (size_t p = from; p < count; ++p) {
      m_in_begin[p] = m_in_end[p] = static_cast<uint32_t>(m_in.size());
      m_out_begin[p] = m_out_end[p] = static_cast<uint32_t>(m_out.size());
    }
  }
  // Reads the node's fanin and fanout ranges and flags anew from the netlist (none when it is
  // gone); the other ends of its edges are at their slots.
  void patch_node(const TDB_NETLIST& nl, uint32_t id, const std::vector<uint32_t>& slot) {
    const uint32_t p = slot[id];
    const TDB_NODE* n = nl.get_node(id);
    m_live[p] = n ? static_cast<uint8_t>(s_valid | (n->is_keeper() ? s_keeper : 0)) : 0;
    auto rewrite = [&](std::vector<FLAT_EDGE>& edges, uint32_t& begin, uint32_t& end, uint32_t len, auto&& fill) {
      if (len > end - begin) {
        m_garbage += end - begin;
        begin = static_cast<uint32_t>(edges.size());
        edges.resize(edges.size() + len);
      } else {
        m_garbage += end - begin - len;
      }
      end = begin + len;
      fill(edges.data() + begin);
    };
    uint32_t ins = 0, outs = 0;
    if (n) {
      each_fanin_edge(n, [&](const TDB_EDGE*) { ++ins; });
      each_fanout_edge(n, [&](const TDB_EDGE*) { ++outs; });
    }
    rewrite(m_in, m_in_begin[p], m_in_end[p], ins, [&](FLAT_EDGE* in) {
      if (n) each_fanin_edge(n, [&](const TDB_EDGE* e) {
        m_max_delay = std::max(m_max_delay, std::abs(static_cast<int64_t>(e->get_max_delay())));
        *in++ = {edge_word(slot[e->get_src_id()], n, e->get_kind()), e->get_max_delay()};
      });
    });
    rewrite(m_out, m_out_begin[p], m_out_end[p], outs, [&](FLAT_EDGE* out) {
      if (n) each_fanout_edge(n, [&](const TDB_EDGE* e) {
        *out++ = {edge_word(slot[e->get_dst_id()], nl.get_node(e->get_dst_id()), e->get_kind()), e->get_max_delay()};
      });
    });
  }
  // The fanout by node id (for the levels).
  void build_fanout_by_id(const TDB_NETLIST& nl, tbb::task_arena* arena) {
    build(nl, [](uint32_t id) { return id; }, false, arena);
  }
  // The graph with node id at slot[id] and the other ends of the edges as slots.
  void build_by_slot(const TDB_NETLIST& nl, const std::vector<uint32_t>& slot, tbb::task_arena* arena) {
    build(nl, [&](uint32_t id) { return slot[id]; }, true, arena);
  }

  // The constraint bits of the flags from the constraints as they are now (flags by slot).
  void mark_constraints(const TDC_TIMING_CONSTRAINTS& c, const std::vector<uint32_t>& slot) {
    for (uint32_t p : m_flagged) m_live[p] &= static_cast<uint8_t>(~(s_source | s_inputs | s_outputs | s_plain_record));
    m_flagged.clear();
    auto flag = [&](uint32_t id, uint8_t bit) {
      if (id >= slot.size() || !m_live[slot[id]]) return;
      m_live[slot[id]] = static_cast<uint8_t>((m_live[slot[id]] | bit) & ~s_plain_record);
      m_flagged.push_back(slot[id]);
    };
    for (const auto& [id, clock] : c.get_clock_sources()) flag(id, s_source);
    for (const auto& [id, list] : c.get_all_input_constraints()) flag(id, s_inputs);
    for (const auto& [id, list] : c.get_all_output_constraints()) flag(id, s_outputs);
  }

  // Writes the current delays of the edges into the copy (the edges' places in the lists stand while
  // the structure does); false when that would walk more list entries than a new copy.
  // stale(id): the node's ranges are to be read anew (they are left alone).
  template <class STALE>
  bool patch_delays(const TDB_NETLIST& nl, const std::vector<uint32_t>& edges, const std::vector<uint32_t>& slot,
                    STALE&& stale) {
    uint64_t budget = m_in.size() / 2 + 64;
    for (uint32_t id : edges) {
      const TDB_EDGE* e = nl.get_edge(id);
      if (!e) continue;
      const int d = e->get_max_delay();
      m_max_delay = std::max(m_max_delay, std::abs(static_cast<int64_t>(d)));
      // The edge's place in the node's list is its place in the node's range.
      auto write = [&](uint32_t node, bool fanin) {
        if (stale(node)) return true;
        const TDB_NODE* n = nl.get_node(node);
        std::vector<FLAT_EDGE>& edges = fanin ? m_in : m_out;
        uint32_t k = (fanin ? m_in_begin : m_out_begin)[slot[node]];
        for (auto it = fanin ? n->begin_fanin_edges() : n->begin_fanout_edges(); !it.at_end(); ++it, ++k) {
          if (budget-- == 0) return false;
          if ((*it)->get_id() == id) {
            edges[k].m_delay = d;
            break;
          }
        }
        return true;
      };
      if (!write(e->get_dst_id(), true) || !write(e->get_src_id(), false)) return false;
    }
    return true;
  }
};

// The threads of the full analysis, their scratch, and how a wide level is shared among them: the
// level is cut into one contiguous region per thread and each region is claimed in chunks. A thread
// first claims the chunks of the region of its own arena index, so it meets the same part of every
// level in both passes and from one analysis to the next (the fanin it reads is mostly what it wrote
// a level earlier, still in its cache); then it claims what is left of the others, so a thread held
// up elsewhere delays only the chunk it is on.
struct TDC_SETUP_ANALYSIS::ARENA {
  explicit ARENA(int threads) : m_threads(threads), m_arena(threads), m_next(static_cast<size_t>(threads)) {}
  struct alignas(64) CLAIM {
    std::atomic<uint32_t> m_next{0};
  };
  // Runs body(begin, end) over [b, e) in chunks of at most `grain` (the caller is in the arena).
  template <class F>
  void split(uint32_t b, uint32_t e, uint32_t grain, F&& body) {
    const uint32_t regions = static_cast<uint32_t>(m_threads);
    const uint64_t n = e - b;
    auto region_begin = [&](uint32_t r) { return b + static_cast<uint32_t>(n * r / regions); };
    for (uint32_t r = 0; r < regions; ++r) m_next[r].m_next.store(region_begin(r), std::memory_order_relaxed);
    tbb::parallel_for(0u, regions, [&](uint32_t) {
      const int index = tbb::this_task_arena::current_thread_index();
      const uint32_t home = index >= 0 && static_cast<uint32_t>(index) < regions ? static_cast<uint32_t>(index) : 0;
      for (uint32_t k = 0; k < regions; ++k) {
        const uint32_t r = (home + k) % regions, end = region_begin(r + 1);
        for (;;) {
          const uint32_t c = m_next[r].m_next.fetch_add(grain, std::memory_order_relaxed);
          if (c >= end) break;
          body(c, std::min(c + grain, end));
        }
      }
    });
  }
  int m_threads;
  tbb::task_arena m_arena;
  std::vector<CLAIM> m_next;  // by region: the first slot not yet claimed
  tbb::enumerable_thread_specific<SCRATCH> m_scratch;  // kept, so its buffers are reused
};

TDC_SETUP_ANALYSIS::TDC_SETUP_ANALYSIS(TDB_NETLIST* netlist, const TDC_TIMING_CONSTRAINTS* constraints)
    : m_netlist(netlist), m_constraints(constraints), m_store(std::make_unique<STORE>()),
      m_scratch(std::make_unique<SCRATCH>()) {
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

// ---- value lists ----

template <class T>
TDC_SETUP_ANALYSIS::RANGE<T> TDC_SETUP_ANALYSIS::list_of(const LIST& list, const TDC_SLOT_POOL<T>& pool) const {
  if (list.m_count == 0) return {};
  const T* b = pool.at(list.m_ref);
  return {b, b + list.m_count};
}

// Writes the values into the list when they differ; true when they did. A list that outgrows its
// run gets a new one.
template <class T>
bool TDC_SETUP_ANALYSIS::store_list(LIST& list, const std::vector<T>& values, TDC_SLOT_POOL<T>& pool,
                                    typename TDC_SLOT_POOL<T>::CURSOR& c) {
  const uint32_t n = static_cast<uint32_t>(values.size());
  if (list_of(list, pool) == values) return false;
  if (n > 0 && (list.m_cap_log == 0 || n > (uint32_t{1} << (list.m_cap_log - 1)))) {
    if (list.m_cap_log) m_store->m_garbage += uint32_t{1} << (list.m_cap_log - 1);
    list.m_cap_log = cap_log_for(n);
    list.m_ref = pool.allocate(uint32_t{1} << (list.m_cap_log - 1), c);
  }
  if (n > 0) std::copy(values.begin(), values.end(), pool.at(list.m_ref));
  list.m_count = n;
  return true;
}

uint8_t TDC_SETUP_ANALYSIS::constraint_flags(uint32_t id) const {
  return static_cast<uint8_t>((m_constraints->get_clock_of_source(id) >= 0 ? s_source : 0) |
                              (m_constraints->get_input_constraints(id) ? s_inputs : 0) |
                              (m_constraints->get_output_constraints(id) ? s_outputs : 0));
}

// ---- bookkeeping of changes ----

namespace {

// Grows a per-node table by a sixteenth at a time rather than doubling it: nodes created after a
// full analysis come a few at a time, and doubling every table for them would add half the
// analysis's size to the peak.
template <typename T>
void reserve_growth(std::vector<T>& table, size_t size) {
  if (table.capacity() < size) table.reserve(std::max(size, table.size() + table.size() / 16 + 64));
}

template <typename T, typename... V>
void grow_table(std::vector<T>& table, size_t size, const V&... value) {
  reserve_growth(table, size);
  table.resize(size, value...);
}

// Sizes a per-node table for a full analysis without the spare room a growing resize adds (up to as
// much again as the table holds).
template <typename T, typename... V>
void exact_table(std::vector<T>& table, size_t size, const V&... value) {
  if (table.capacity() < size) table.reserve(size);
  table.resize(size, value...);
  if (table.capacity() > size + size / 8 + 64) table.shrink_to_fit();
}

}  // namespace

void TDC_SETUP_ANALYSIS::grow(uint32_t count) {
  if (m_state.size() >= count) return;
  grow_table(m_state, count);
  reserve_growth(m_slot, count);  // assign_slots appends the new ids
  assign_slots(count);
  grow_table(m_hot, count);
  if (!m_dense) grow_table(m_lists, count);
  if (m_dense) {
    grow_table(m_darr, static_cast<size_t>(count) * m_clocks, s_absent);
    grow_table(m_dreq, static_cast<size_t>(count) * m_clocks * m_clocks, s_absent);
  }
}

// Whether every time of a full analysis stays well inside the int range, so the passes' short paths
// may add in 32 bits without clamping: a time is a clock latency, a pair's base or an input or output
// constraint plus or minus at most two paths (clock and data) of at most `levels` edges each.
bool TDC_SETUP_ANALYSIS::narrow_times(int64_t max_delay, uint32_t levels) const {
  int64_t most = 0;
  for (int c = 0; c < m_constraints->get_clock_count(); ++c) {
    const auto& clock = m_constraints->get_clock(c);
    most = std::max({most, std::abs(static_cast<int64_t>(clock.m_early_latency)), std::abs(static_cast<int64_t>(clock.m_late_latency))});
  }
  for (int64_t base : m_pair_base) most = std::max(most, std::abs(base));
  for (const auto* all : {&m_constraints->get_all_input_constraints(), &m_constraints->get_all_output_constraints()})
    for (const auto& [id, list] : *all)
      for (const auto& c : list) most = std::max(most, std::abs(static_cast<int64_t>(c.m_value)));
  return 4 * most + 4 * (int64_t{levels} + 2) * max_delay < (int64_t{1} << 30);
}

// Ids from the slot count on take the slot equal to their id.
void TDC_SETUP_ANALYSIS::assign_slots(uint32_t count) {
  for (uint32_t id = static_cast<uint32_t>(m_slot.size()); id < count; ++id) m_slot.push_back(id);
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

// A node or edge came or went: the next full analysis patches the flat copy at the node (or, when
// there is no copy, levels the graph anew).
void TDC_SETUP_ANALYSIS::structure_changed(uint32_t node) {
  m_structure_changed = true;
  if (m_graph) touch(node);
}

void TDC_SETUP_ANALYSIS::touch(uint32_t node) {
  if (m_patch_mark.size() <= node) grow_table(m_patch_mark, std::max<size_t>(node + 1, m_state.size()), uint8_t{0});
  if (m_patch_mark[node] & 1) return;
  m_patch_mark[node] |= 1;
  m_touched.push_back(node);
  // Past a point a new copy costs less than the patches.
  if (m_touched.size() > m_graph->m_live.size() / 8 + 1024) {
    m_graph.reset();
    drop_patches();
  }
}

void TDC_SETUP_ANALYSIS::drop_patches() {
  for (uint32_t id : m_touched) m_patch_mark[id] = 0;
  for (uint32_t id : m_raised) m_patch_mark[id] = 0;
  m_touched.clear();
  m_raised.clear();
}

void TDC_SETUP_ANALYSIS::tdb_callback_node_create(TDB_NODE* node) {
  grow(node->get_id() + 1);
  structure_changed(node->get_id());
  clear_node(node->get_id());
  hot_of(node->get_id()).m_flags = static_cast<uint8_t>(s_valid | (node->is_keeper() ? s_keeper : 0) | constraint_flags(node->get_id()));
  mark_node_changed(node->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_node_delete(TDB_NODE* node) {
  // Its edges are gone already; their events seeded the neighbours.
  note_change();
  structure_changed(node->get_id());
  if (node->get_id() < m_state.size()) clear_node(node->get_id());
}

TDC_SETUP_ANALYSIS::LIST& TDC_SETUP_ANALYSIS::ep_list(uint32_t id) {
  NODE_STATE& s = m_state[id];
  if (s.m_eps == s_no_eps) {
    s.m_eps = static_cast<uint32_t>(m_store->m_ep_lists.size());
    m_store->m_ep_lists.emplace_back();
  }
  return m_store->m_ep_lists[s.m_eps];
}

void TDC_SETUP_ANALYSIS::clear_node(uint32_t id) {
  NODE_STATE& s = m_state[id];
  auto drop = [&](LIST& l) {
    if (l.m_cap_log) m_store->m_garbage += uint32_t{1} << (l.m_cap_log - 1);
    l = LIST();
  };
  // The node keeps the place of its endpoint-slack list.
  const uint32_t eps = s.m_eps;
  if (eps != s_no_eps) {
    if (m_store->m_ep_lists[eps].m_count) note_worst_change(id, ep_slacks(id), {});
    drop(m_store->m_ep_lists[eps]);
  }
  const uint32_t slot = m_slot[id];
  if (m_graph && slot < m_graph->m_live.size()) m_graph->m_live[slot] &= static_cast<uint8_t>(~s_plain_record);
  if (slot < m_lists.size()) {
    drop(m_lists[slot].m_arr);
    drop(m_lists[slot].m_req);
  }
  s = NODE_STATE();
  s.m_eps = eps;
  m_hot[slot] = NODE_CLOCK();
  if (m_dense) {
    std::fill_n(m_darr.begin() + static_cast<ptrdiff_t>(slot) * m_clocks, m_clocks, s_absent);
    const uint32_t pairs = m_clocks * m_clocks;
    std::fill_n(m_dreq.begin() + static_cast<ptrdiff_t>(slot) * pairs, pairs, s_absent);
  }
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_create(TDB_EDGE* edge, TDB_NETLIST*) {
  structure_changed(edge->get_src_id());
  structure_changed(edge->get_dst_id());
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
  if (!m_full_due) m_new_edges.push_back(edge->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST*) {
  structure_changed(edge->get_src_id());
  structure_changed(edge->get_dst_id());
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_swap_src_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST*) {
  structure_changed(edge->get_src_id());
  structure_changed(edge->get_dst_id());
  structure_changed(new_node->get_id());
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
  seed_backward(new_node->get_id());
  if (!m_full_due) m_new_edges.push_back(edge->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST*) {
  structure_changed(edge->get_src_id());
  structure_changed(edge->get_dst_id());
  structure_changed(new_node->get_id());
  seed_forward(edge->get_dst_id());
  seed_forward(new_node->get_id());
  seed_backward(edge->get_src_id());
  if (!m_full_due) m_new_edges.push_back(edge->get_id());
}

void TDC_SETUP_ANALYSIS::tdb_callback_edge_delay_change(TDB_EDGE* edge) {
  seed_forward(edge->get_dst_id());
  seed_backward(edge->get_src_id());
  // The flat copy takes the new delay at the next update; past a point a new copy is cheaper.
  if (m_graph) {
    m_delay_edges.push_back(edge->get_id());
    if (m_delay_edges.size() > m_graph->m_in.size() / 2 + 64) {
      m_graph.reset();
      m_delay_edges.clear();
      drop_patches();
    }
  }
}

void TDC_SETUP_ANALYSIS::tdb_callback_netlist_delete() {
  m_netlist = nullptr;
  m_state.clear();
  m_slot.clear();
  m_hot.clear();
  m_store = std::make_unique<STORE>();
  m_dense = false;
  m_darr.clear();
  m_dreq.clear();
  m_worst.clear();
  m_dirty_blocks.clear();
  m_graph.reset();
  drop_patches();
  m_patch_mark.clear();
}

// ---- levels: a topological order of the graph without the data edges into keepers ----

bool TDC_SETUP_ANALYSIS::is_level_edge(const TDB_EDGE* e) const { return tdb_is_timing_arc(*m_netlist, e); }

// A new edge u -> v keeps the order when v (and what follows it) move above u. The raise reaches u
// itself exactly when v leads back to u: a combinational loop.
void TDC_SETUP_ANALYSIS::raise_levels(uint32_t edge_id) { raise_levels_within(edge_id, nullptr); }

// The same within a budget of raised nodes (none: unbounded); false when it ran out (the levels are
// then part raised: only a new leveling mends them). Raised nodes are noted for the patches of the
// flat copy.
bool TDC_SETUP_ANALYSIS::raise_levels_within(uint32_t edge_id, uint64_t* budget) {
  const TDB_EDGE* edge = m_netlist->get_edge(edge_id);
  if (!edge || !is_level_edge(edge)) return true;
  uint32_t origin = edge->get_src_id();
  std::vector<uint32_t>& stack = m_raise_stack;
  stack.clear();
  auto raised = [&](uint32_t id) {
    stack.push_back(id);
    if (!m_graph) return;
    if (m_patch_mark.size() <= id) grow_table(m_patch_mark, std::max<size_t>(id + 1, m_state.size()), uint8_t{0});
    if (!(m_patch_mark[id] & 2)) {
      m_patch_mark[id] |= 2;
      m_raised.push_back(id);
    }
  };
  if (m_state[edge->get_dst_id()].m_level <= m_state[origin].m_level) {
    m_state[edge->get_dst_id()].m_level = m_state[origin].m_level + 1;
    raised(edge->get_dst_id());
  }
  while (!stack.empty()) {
    if (budget && (*budget)-- == 0) return false;
    uint32_t u = stack.back();
    stack.pop_back();
    if (u == origin) MSG_INTERNAL_ERROR::report("no combinational loop in the timing graph", "TDC", __FILE__, __LINE__);
    int lu = m_state[u].m_level;
    // The fanout through its links; an edge orders levels unless it is a data edge into a keeper.
    each_fanout_edge(m_netlist->get_node(u), [&](const TDB_EDGE* e) {
      const uint32_t dst = e->get_dst_id();
      NODE_STATE& v = m_state[dst];
      if (v.m_level > lu || (e->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK && m_netlist->get_node(dst)->is_keeper())) return;
      v.m_level = lu + 1;
      raised(dst);
    });
  }
  return true;
}

// ---- per-node evaluation ----

// Clock information and arrivals from the fanin; true when anything changed. Arrivals gather in
// the node's own slots (few clocks) or in the scratch's (then into the node's list).
// DC: the clock count of the slots (1 to s_dense_clocks), 0 for the lists.
template <uint32_t DC, class EDGES>
bool TDC_SETUP_ANALYSIS::eval_forward_as(uint32_t id, uint32_t slot, const EDGES& fanin, SCRATCH& w, bool* clock_changed) {
  NODE_CLOCK& h = m_hot[slot];
  constexpr bool dense = DC > 0;
  const uint32_t clocks = dense ? DC : m_clocks;
  int64_t acc[s_dense_clocks];
  if constexpr (dense) std::fill_n(acc, clocks, INT64_MIN);
  else w.fit(m_constraints->get_clock_count());
  auto arrive = [&](int launch, int64_t t) {
    if (dense) acc[launch] = std::max(acc[launch], t);
    else w.arrive(launch, t);
  };
  const bool keeper = h.m_flags & s_keeper;
  bool clock_net = false;
  int clock = -1;
  int64_t clock_delay = 0;
  int source_clock = keeper || !(h.m_flags & s_source) ? -1 : m_constraints->get_clock_of_source(id);
  if (source_clock >= 0) {
    clock_net = true;
    clock = source_clock;
  } else {
    // One walk gathers the clock (from clock-network fanin) and the data arrivals (from the rest);
    // a keeper's data fanin does not concern its clock, and a node the clock reaches carries no data.
    fanin.each([&](uint32_t src_slot, int delay, uint32_t kind) {
      const NODE_CLOCK& src = m_hot[src_slot];
      if (!(src.m_flags & s_clock_net)) {
        if (keeper) return;
        if (dense) {
          const int* a = m_darr.data() + static_cast<size_t>(src_slot) * clocks;
          for (uint32_t l = 0; l < clocks; ++l)
            if (a[l] != s_absent) acc[l] = std::max(acc[l], static_cast<int64_t>(a[l]) + delay);
        } else {
          for (const ARRIVAL& a : arrivals_at(src_slot)) w.arrive(a.m_launch, static_cast<int64_t>(a.m_time) + delay);
        }
        return;
      }
      if (keeper && kind != TDB_EDGE_FANIN_TYPE_CLOCK) return;
      int64_t d = static_cast<int64_t>(src.m_clock_delay) + delay;
      // Several clocks reaching one node: the lowest clock id wins.
      if (clock < 0 || src.m_clock < clock) {
        clock = src.m_clock;
        clock_delay = d;
      } else if (src.m_clock == clock) {
        clock_delay = std::max(clock_delay, d);
      }
    });
    clock_net = !keeper && clock >= 0;
  }
  if (keeper) {
    if (clock >= 0) arrive(clock, m_constraints->get_clock(clock).m_late_latency + clock_delay);
  } else if (clock_net) {
    if (dense) std::fill_n(acc, clocks, INT64_MIN);
    else w.drop_arrivals();
  } else if (h.m_flags & s_inputs) {
    if (const auto* ins = m_constraints->get_input_constraints(id))
      for (const auto& c : *ins)
        arrive(c.m_clock, static_cast<int64_t>(m_constraints->get_clock(c.m_clock).m_late_latency) + c.m_value);
  }
  int cd = clamp_time(clock_delay);
  const bool was_clock_net = h.m_flags & s_clock_net;
  *clock_changed = clock_net != was_clock_net || clock != h.m_clock || cd != h.m_clock_delay;
  h.m_flags = static_cast<uint8_t>(clock_net ? h.m_flags | s_clock_net : h.m_flags & ~s_clock_net);
  h.m_clock = static_cast<int16_t>(clock);
  h.m_clock_delay = cd;
  bool changed = false;
  if (dense) {
    int* out = m_darr.data() + static_cast<size_t>(slot) * clocks;
    for (uint32_t l = 0; l < clocks; ++l) {
      const int v = acc[l] == INT64_MIN ? s_absent : clamp_time(acc[l]);
      changed |= out[l] != v;
      out[l] = v;
    }
  } else {
    w.take_arrivals();
    changed = store_list(m_lists[slot].m_arr, w.m_arr_out, m_store->m_arr, w.m_arr_cursor);
  }
  return changed || *clock_changed;
}

// Required times from the fanout (stored; true when they changed) and the node's endpoint slacks
// (left in the scratch's m_eps_out), in the node's own slots (few clocks) or through the scratch's.
template <uint32_t DC, class EDGES>
bool TDC_SETUP_ANALYSIS::eval_backward_as(uint32_t id, uint32_t slot, const EDGES& fanout, SCRATCH& w) {
  const NODE_CLOCK& h = m_hot[slot];
  constexpr bool dense = DC > 0;
  const uint32_t clocks = dense ? DC : m_clocks, pairs = clocks * clocks;
  int64_t req[s_dense_clocks * s_dense_clocks], ep[s_dense_clocks * s_dense_clocks];
  bool any_ep = false;  // ep[] is filled at the first capture
  if (dense) {
    std::fill_n(req, pairs, INT64_MAX);
  } else {
    w.fit(m_constraints->get_clock_count());
  }
  const int* slots = dense ? m_darr.data() + static_cast<size_t>(slot) * clocks : nullptr;
  const ARRIVALS arr = arrivals_at(slot);
  // The data the node carries reaches a capture: required time t in the pair (launch, capture).
  auto capture = [&](int launch, int c, int64_t t) {
    if (dense) {
      const uint32_t i = static_cast<uint32_t>(launch) * clocks + static_cast<uint32_t>(c);
      if (!any_ep) std::fill_n(ep, pairs, INT64_MAX);
      any_ep = true;
      ep[i] = std::min(ep[i], t);
      req[i] = std::min(req[i], t);
    } else {
      w.endpoint(launch, c, t);
      w.require(launch, c, t);
    }
  };
  auto pair = [&](int launch, int c) { return static_cast<size_t>(launch) * clocks + static_cast<size_t>(c); };
  w.m_eps_out.clear();
  if (!(h.m_flags & s_clock_net) && !arr.empty()) {
    if (!dense)
      for (const ARRIVAL& a : arr) w.m_launches[a.m_launch] = 1;
    fanout.each([&](uint32_t dst, int d, uint32_t kind) {
      const NODE_CLOCK& v = m_hot[dst];
      if (v.m_flags & s_keeper) {
        if (kind == TDB_EDGE_FANIN_TYPE_CLOCK || v.m_clock < 0) return;
        const int c = v.m_clock;
        for (const ARRIVAL& a : arr)
          if (m_pair_on[pair(a.m_launch, c)]) capture(a.m_launch, c, m_pair_base[pair(a.m_launch, c)] + v.m_clock_delay - d);
      } else if (!(v.m_flags & s_clock_net)) {
        if (dense) {
          const int* r = m_dreq.data() + static_cast<size_t>(dst) * pairs;
          for (uint32_t l = 0; l < clocks; ++l) {
            if (slots[l] == s_absent) continue;
            for (uint32_t i = l * clocks; i < (l + 1) * clocks; ++i)
              if (r[i] != s_absent) req[i] = std::min(req[i], static_cast<int64_t>(r[i]) - d);
          }
        } else {
          for (const REQUIRED& r : required_at(dst))
            if (w.m_launches[r.m_launch]) w.require(r.m_launch, r.m_capture, static_cast<int64_t>(r.m_time) - d);
        }
      }
    });
    if (!dense)
      for (const ARRIVAL& a : arr) w.m_launches[a.m_launch] = 0;
    if (h.m_flags & s_outputs)
      if (const auto* outs = m_constraints->get_output_constraints(id))
        for (const auto& c : *outs)
          for (const ARRIVAL& a : arr)
            if (m_pair_on[pair(a.m_launch, c.m_clock)])
              capture(a.m_launch, c.m_clock, m_pair_base[pair(a.m_launch, c.m_clock)] - c.m_value);
    // Endpoint slacks: the endpoint's required time (as stored) less the arrival.
    if (dense) {
      for (uint32_t i = 0; any_ep && i < pairs; ++i)
        if (ep[i] != INT64_MAX)
          w.m_eps_out.push_back({static_cast<int>(i / clocks), static_cast<int>(i % clocks),
                                 clamp_time(static_cast<int64_t>(clamp_time(ep[i])) - slots[i / clocks])});
    } else if (!w.m_ep_used.empty()) {
      w.take_required(w.m_ep, w.m_ep_on, w.m_ep_used, w.m_ep_out);
      for (const REQUIRED& r : w.m_ep_out)
        for (const ARRIVAL& a : arr)
          if (a.m_launch == r.m_launch)
            w.m_eps_out.push_back({r.m_launch, r.m_capture, clamp_time(static_cast<int64_t>(r.m_time) - a.m_time)});
    }
  }
  if (dense) {
    bool changed = false;
    int* out = m_dreq.data() + static_cast<size_t>(slot) * pairs;
    for (uint32_t i = 0; i < pairs; ++i) {
      const int v = req[i] == INT64_MAX ? s_absent : clamp_time(req[i]);
      changed |= out[i] != v;
      out[i] = v;
    }
    return changed;
  }
  w.take_required(w.m_req, w.m_req_on, w.m_req_used, w.m_req_out);
  return store_list(m_lists[slot].m_req, w.m_req_out, m_store->m_req, w.m_req_cursor);
}

// The full analysis's common case with few clocks: a data node (no keeper, clock source or input
// constraint) none of whose fanin is on the clock network takes the greatest fanin arrival per
// launch clock. False for any other node; the general evaluation takes it. flags: the flat copy's
// node flags, which carry the clock-network bit of the nodes the pass has evaluated (a dense byte
// per node, so the fanin's records need not be read for it).
template <uint32_t DC, bool NARROW>
inline bool TDC_SETUP_ANALYSIS::fast_forward(uint32_t slot, const FLAT_EDGE* e, const FLAT_EDGE* end, uint8_t* flags) {
  if (flags[slot] & (s_keeper | s_source | s_inputs)) return false;
  using V = typename NARROW_TIME<NARROW>::TYPE;
  constexpr V none = std::numeric_limits<V>::min();  // narrow: s_absent itself
  V acc[DC];
  std::fill_n(acc, DC, none);
  // Without branches on the values: an absent arrival offers the least value.
  for (; e != end; ++e) {
    const uint32_t src = e->m_word & s_node_mask;
    const int* a = m_darr.data() + static_cast<size_t>(src) * DC;
    const int d = e->m_delay;
    bool some = false;
    for (uint32_t l = 0; l < DC; ++l) {
      const bool on = a[l] != s_absent;
      some |= on;
      const V v = on ? NARROW_TIME<NARROW>::plus(a[l], d) : none;
      acc[l] = std::max(acc[l], v);
    }
    // Only a fanin without arrivals can be on the clock network.
    if (!some && (flags[src] & s_clock_net)) return false;
  }
  int* out = m_darr.data() + static_cast<size_t>(slot) * DC;
  for (uint32_t l = 0; l < DC; ++l) {
    if constexpr (NARROW) out[l] = acc[l];
    else out[l] = acc[l] == none ? s_absent : clamp_time(acc[l]);
  }
  // The record is written only when the flat copy does not know it for the short path's already.
  const uint8_t f = static_cast<uint8_t>(flags[slot] & ~s_clock_net);
  if (!(f & s_plain_record)) {
    NODE_CLOCK& h = m_hot[slot];
    h.m_flags = f;
    h.m_clock = -1;
    h.m_clock_delay = 0;
  }
  if (flags[slot] != (f | s_plain_record)) flags[slot] = f | s_plain_record;
  return true;
}

// Backward likewise: a node without output constraints whose fanout captures nothing (no data edge
// into a keeper) takes the least fanout required time per pair. A node without arrivals (the clock
// network among them) requires nothing, and a fanout node on the clock network holds no required
// times, so neither needs its record read. False otherwise: endpoints go the general way, which
// also gives their slacks.
template <uint32_t DC, bool NARROW>
inline bool TDC_SETUP_ANALYSIS::fast_backward(uint32_t slot, const FLAT_EDGE* e, const FLAT_EDGE* end, const uint8_t* flags) {
  if (flags[slot] & s_outputs) return false;
  constexpr uint32_t pairs = DC * DC;
  using V = typename NARROW_TIME<NARROW>::TYPE;
  constexpr V none = std::numeric_limits<V>::max();
  const int* slots = m_darr.data() + static_cast<size_t>(slot) * DC;
  bool any = false;
  for (uint32_t l = 0; l < DC; ++l) any |= slots[l] != s_absent;
  V req[pairs];
  std::fill_n(req, pairs, none);
  for (; any && e != end; ++e) {
    // A fanout edge that does not order levels is a data edge into a keeper (a capture); one that
    // does ends at a keeper only as its clock.
    const uint32_t word = e->m_word, dst = word & s_node_mask;
    if (!(word & s_level_bit)) return false;
    if (((word >> 29) & 3u) == TDB_EDGE_FANIN_TYPE_CLOCK && (flags[dst] & s_keeper)) continue;
    // Every pair without branches on the values (an absent one offers the greatest value); the
    // pairs of launch clocks the node has no arrival of are dropped below.
    const int* r = m_dreq.data() + static_cast<size_t>(dst) * pairs;
    const int d = e->m_delay;
    for (uint32_t i = 0; i < pairs; ++i) {
      const V v = r[i] != s_absent ? NARROW_TIME<NARROW>::plus(r[i], -static_cast<int64_t>(d)) : none;
      req[i] = std::min(req[i], v);
    }
  }
  int* out = m_dreq.data() + static_cast<size_t>(slot) * pairs;
  for (uint32_t i = 0; i < pairs; ++i) {
    const bool absent = req[i] == none || slots[i / DC] == s_absent;
    if constexpr (NARROW) out[i] = absent ? s_absent : req[i];
    else out[i] = absent ? s_absent : clamp_time(req[i]);
  }
  return true;
}

template <class EDGES>
bool TDC_SETUP_ANALYSIS::eval_forward(uint32_t id, uint32_t slot, const EDGES& fanin, SCRATCH& w, bool* clock_changed) {
  switch (m_dense ? m_clocks : 0) {
    case 0: return eval_forward_as<0>(id, slot, fanin, w, clock_changed);
    case 1: return eval_forward_as<1>(id, slot, fanin, w, clock_changed);
    case 2: return eval_forward_as<2>(id, slot, fanin, w, clock_changed);
    case 3: return eval_forward_as<3>(id, slot, fanin, w, clock_changed);
    default: return eval_forward_as<s_dense_clocks>(id, slot, fanin, w, clock_changed);
  }
}

template <class EDGES>
bool TDC_SETUP_ANALYSIS::eval_backward(uint32_t id, uint32_t slot, const EDGES& fanout, SCRATCH& w) {
  switch (m_dense ? m_clocks : 0) {
    case 0: return eval_backward_as<0>(id, slot, fanout, w);
    case 1: return eval_backward_as<1>(id, slot, fanout, w);
    case 2: return eval_backward_as<2>(id, slot, fanout, w);
    case 3: return eval_backward_as<3>(id, slot, fanout, w);
    default: return eval_backward_as<s_dense_clocks>(id, slot, fanout, w);
  }
}

// Whether the incremental update may walk the node's edges in the flat copy: there is one, it holds
// the node and no edit since the last full analysis touched the node's edges (its delays are written
// in at the start of the update).
bool TDC_SETUP_ANALYSIS::flat_walk(uint32_t id) const {
  if (!m_graph) return false;
  const uint32_t slot = m_slot[id];
  return slot < m_graph->m_live.size() && slot < m_order.size() && !(id < m_patch_mark.size() && (m_patch_mark[id] & 1));
}

bool TDC_SETUP_ANALYSIS::forward(uint32_t id, bool* clock_changed) {
  const uint32_t slot = m_slot[id];
  if (m_graph && slot < m_graph->m_live.size()) m_graph->m_live[slot] &= static_cast<uint8_t>(~s_plain_record);
  if (flat_walk(id)) return eval_forward(id, slot, m_graph->fanin(slot), *m_scratch, clock_changed);
  return eval_forward(id, slot, LIST_FANIN{m_netlist->get_node(id), m_slot.data()}, *m_scratch, clock_changed);
}

// Re-times the node backward and re-enters its endpoint slacks in the worst-slack minima when they
// changed; true when its required times changed.
bool TDC_SETUP_ANALYSIS::backward(uint32_t id) {
  SCRATCH& w = *m_scratch;
  const uint32_t slot = m_slot[id];
  bool changed = flat_walk(id) ? eval_backward(id, slot, m_graph->fanout(slot), w)
                               : eval_backward(id, slot, LIST_FANOUT{m_netlist->get_node(id), m_slot.data()}, w);
  const RANGE<EP_SLACK> before = ep_slacks(id);
  if (before == w.m_eps_out) return changed;
  if (before.empty()) {
    m_ep_holders.push_back(id);
    m_ep_holders_unique = false;
  }
  note_worst_change(id, before, w.m_eps_out);
  store_list(ep_list(id), w.m_eps_out, m_store->m_eps, w.m_eps_cursor);
  if (m_track_keepers) {
    const TDB_NODE* n = m_netlist->get_node(id);
    for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) {
      const TDB_EDGE* e = *it;
      if (e->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK && (hot_of(e->get_dst_id()).m_flags & s_keeper))
        m_changed_keepers.insert(e->get_dst_id());
    }
  }
  return changed;
}

// ---- worst slack per domain ----

TDC_SETUP_ANALYSIS::WORST& TDC_SETUP_ANALYSIS::worst_of(int launch, int capture) {
  WORST& w = m_worst[static_cast<size_t>(launch) * static_cast<size_t>(m_worst_clocks) + static_cast<size_t>(capture)];
  size_t blocks = (m_state.size() >> s_block_bits) + 1;
  if (w.m_block.size() < blocks) {
    w.m_block.resize(blocks, s_no_worst);
    w.m_dirty.resize(blocks, 0);
  }
  return w;
}

// A block whose minimum the node held is recomputed at the end of the update; a new slack below a
// block's minimum becomes it at once.
void TDC_SETUP_ANALYSIS::note_worst_change(uint32_t id, const RANGE<EP_SLACK>& before, const std::vector<EP_SLACK>& after) {
  const uint32_t b = id >> s_block_bits;
  for (const EP_SLACK& e : before) {
    WORST& w = worst_of(e.m_launch, e.m_capture);
    if (w.m_block[b].second == id && !w.m_dirty[b]) {
      w.m_dirty[b] = 1;
      m_dirty_blocks.push_back({static_cast<uint32_t>(e.m_launch * m_worst_clocks + e.m_capture), b});
    }
  }
  for (const EP_SLACK& e : after) {
    WORST& w = worst_of(e.m_launch, e.m_capture);
    std::pair<int, uint32_t> v{e.m_slack, id};
    if (v < w.m_block[b]) {
      w.m_block[b] = v;
      w.m_changed = true;
    }
  }
}

void TDC_SETUP_ANALYSIS::settle_worst() {
  const uint32_t count = static_cast<uint32_t>(m_state.size());
  for (const auto& [d, b] : m_dirty_blocks) {
    WORST& w = m_worst[d];
    const int launch = static_cast<int>(d) / m_worst_clocks, capture = static_cast<int>(d) % m_worst_clocks;
    std::pair<int, uint32_t> best = s_no_worst;
    for (uint32_t id = b << s_block_bits; id < std::min(count, (b + 1) << s_block_bits); ++id)
      for (const EP_SLACK& e : ep_slacks(id))
        if (e.m_launch == launch && e.m_capture == capture) best = std::min(best, std::pair<int, uint32_t>{e.m_slack, id});
    w.m_block[b] = best;
    w.m_dirty[b] = 0;
    w.m_changed = true;
  }
  m_dirty_blocks.clear();
  for (WORST& w : m_worst) {
    if (!w.m_changed) continue;
    w.m_worst = s_no_worst;
    for (const auto& v : w.m_block) w.m_worst = std::min(w.m_worst, v);
    w.m_changed = false;
  }
}

// The minima from scratch after a full analysis, from the block minima each part (a thread's
// scratch) found among the endpoint slacks it stored; only the blocks a part set are read. The least
// pair with ties to the lowest id does not depend on which thread met which node.
void TDC_SETUP_ANALYSIS::build_worst(const std::vector<const SCRATCH*>& parts) {
  const int clocks = std::max(m_constraints->get_clock_count(), 0);
  const size_t domains = static_cast<size_t>(clocks) * static_cast<size_t>(clocks);
  // The minima of the last analysis are reset in place when the layout stands (no new allocation).
  if (m_worst_clocks != clocks || m_worst.size() != domains) {
    m_worst.assign(domains, WORST());
    m_worst.shrink_to_fit();
  } else {
    for (WORST& w : m_worst) {
      std::fill(w.m_block.begin(), w.m_block.end(), s_no_worst);
      std::fill(w.m_dirty.begin(), w.m_dirty.end(), uint8_t{0});
      w.m_worst = s_no_worst;
    }
  }
  m_worst_clocks = clocks;
  m_dirty_blocks.clear();
  for (size_t d = 0; d < domains; ++d)
    for (const SCRATCH* p : parts) {
      if (d >= p->m_touched.size() || p->m_touched[d].empty()) continue;
      auto& out = worst_of(static_cast<int>(d) / clocks, static_cast<int>(d) % clocks).m_block;
      const auto& in = p->m_block_min[d];
      for (uint32_t b : p->m_touched[d]) out[b] = std::min(out[b], in[b]);
    }
  for (WORST& w : m_worst) w.m_changed = !w.m_block.empty();
  settle_worst();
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
  std::vector<uint32_t> indeg(count, 0), queue;
  for (const FLAT_EDGE& e : g.m_out)
    if (e.m_word & s_level_bit) ++indeg[e.m_word & s_node_mask];
  std::vector<int> level(count, 0);
  queue.reserve(m_netlist->get_live_node_count());
  for (uint32_t id = 0; id < count; ++id)
    if (g.m_live[id] && indeg[id] == 0) queue.push_back(id);
  int top = 0;
  for (size_t i = 0; i < queue.size(); ++i) {
    uint32_t u = queue[i];
    int next = level[u] + 1;
    top = std::max(top, level[u]);
    for (uint32_t k = g.m_out_begin[u]; k < g.m_out_end[u]; ++k) {
      const FLAT_EDGE& e = g.m_out[k];
      if (!(e.m_word & s_level_bit)) continue;
      const uint32_t v = e.m_word & s_node_mask;
      if (level[v] < next) level[v] = next;
      if (--indeg[v] == 0) queue.push_back(v);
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

// Brings the flat copy and the level order of the last full analysis up to the structural edits
// since: the touched nodes' ranges are read anew, the levels rise where a new edge asks it, and a
// node whose level is no longer its place's moves to the extra list of its level (slots stand, so
// the copy's other ranges and the records stay valid). False when patching would cost more than
// leveling anew (too many edits or movers, a long raise); the caller then levels anew.
bool TDC_SETUP_ANALYSIS::patch_structure() {
  const uint32_t count = m_netlist->get_node_count();
  const uint32_t old_count = m_order_nodes;
  if (m_order.size() != old_count || old_count > count || m_level_begin.empty()) return false;
  FLAT_GRAPH& g = *m_graph;
  g.fit(count);
  m_order.resize(count);
  for (uint32_t id = old_count; id < count; ++id) m_order[m_slot[id]] = id;
  for (uint32_t id : m_touched) g.patch_node(*m_netlist, id, m_slot);
  if (g.m_garbage > g.m_in.size() / 4 + 1024) return false;
  // A level edge into a touched node may be new: its end rises above its source (and so on down).
  uint64_t budget = count / 8 + 1024;
  for (uint32_t id : m_touched) {
    const TDB_NODE* n = m_netlist->get_node(id);
    if (!n) continue;
    bool within = true;
    each_fanin_edge(n, [&](const TDB_EDGE* e) { within = within && raise_levels_within(e->get_id(), &budget); });
    if (!within) return false;
  }
  if (!m_skip.empty()) m_skip.resize(count, 0);
  auto skip = [&](uint32_t slot, uint8_t on) {
    if (m_skip.empty() && !on) return;
    if (m_skip.empty()) m_skip.assign(count, 0);
    m_skip[slot] = on;
  };
  // A gone node's place in the ranges is skipped; movers are the last movers, the raised nodes and
  // the new nodes (no place in the ranges) whose level is not their place's.
  for (uint32_t id : m_touched)
    if (!m_netlist->get_node(id) && m_slot[id] < m_home_count) skip(m_slot[id], 1);
  std::vector<uint32_t> candidates;
  candidates.swap(m_movers);
  candidates.insert(candidates.end(), m_raised.begin(), m_raised.end());
  for (uint32_t id = old_count; id < count; ++id) candidates.push_back(id);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (auto& extra : m_extra) extra.clear();
  for (uint32_t id : candidates) {
    if (!m_netlist->get_node(id)) continue;
    const uint32_t slot = m_slot[id];
    const int home = slot < m_home_count ? static_cast<int>(std::upper_bound(m_level_begin.begin(), m_level_begin.end(), slot) - m_level_begin.begin()) - 1 : -1;
    const int level = m_state[id].m_level;
    if (level == home) {
      skip(slot, 0);
      continue;
    }
    m_movers.push_back(id);
    if (slot < m_home_count) skip(slot, 1);
    if (m_extra.size() <= static_cast<size_t>(level)) m_extra.resize(static_cast<size_t>(level) + 1);
    m_extra[static_cast<size_t>(level)].push_back(slot);
  }
  // Raised levels only rise until the next leveling: many movers, or levels far past the
  // ranges', are cheaper leveled anew.
  if (m_movers.size() > count / 16 + 256 || m_extra.size() > 2 * m_level_begin.size() + 16) return false;
  for (auto& extra : m_extra) std::sort(extra.begin(), extra.end());
  while (!m_extra.empty() && m_extra.back().empty()) m_extra.pop_back();
  return true;
}

void TDC_SETUP_ANALYSIS::full_update() {
  if (!m_netlist) return;
  uint32_t count = m_netlist->get_node_count();
  // Structural edits since the last full analysis are patched into its flat copy where they can
  // be (not while tracking: the comparison wants the last records as they were).
  bool patched = false;
  if (m_structure_changed && m_graph && !m_track_keepers && count < s_node_mask) patched = patch_structure();
  drop_patches();
  m_last_patched = patched;
  // While tracking, the last results stay aside for the comparison; otherwise records and pages
  // are reused from run to run.
  std::vector<NODE_STATE> previous;
  std::vector<NODE_CLOCK> previous_hot;
  std::vector<uint32_t> previous_slot;
  std::unique_ptr<STORE> previous_store;
  if (m_track_keepers) {
    previous.swap(m_state);
    previous_hot.swap(m_hot);
    previous_slot = m_slot;
    previous_store = std::move(m_store);
    m_store = std::make_unique<STORE>();
  }
  // Exact sizes: a vector grown by resize may take up to twice what it needs.
  exact_table(m_state, count);
  m_slot.reserve(count);
  assign_slots(count);
  exact_table(m_hot, count);
  const int threads = m_threads > 0 ? m_threads : PUT_PROCESSOR_MANAGER::get_max_threads(256);
  constexpr uint32_t s_parallel_width = 4096;
  tbb::task_arena* arena = nullptr;
  if (threads > 1 && m_netlist->get_live_node_count() >= s_parallel_width) {
    if (!m_arena || m_arena->m_threads != threads) m_arena = std::make_unique<ARENA>(threads);
    arena = &m_arena->m_arena;
  }
  const uint32_t clocks = static_cast<uint32_t>(std::max(m_constraints->get_clock_count(), 0));
  if (clocks > static_cast<uint32_t>(INT16_MAX)) MSG_INTERNAL_ERROR::report("at most 32767 clocks", "TDC", __FILE__, __LINE__);
  const bool same_layout = m_clocks == clocks && m_darr.size() == (m_dense ? static_cast<size_t>(count) * clocks : 0);
  m_clocks = clocks;
  m_dense = clocks >= 1 && clocks <= s_dense_clocks;
  exact_table(m_darr, m_dense ? static_cast<size_t>(count) * clocks : 0, s_absent);
  exact_table(m_dreq, m_dense ? static_cast<size_t>(count) * clocks * clocks : 0, s_absent);
  // Lists start empty: the pools are reset below.
  m_lists.assign(m_dense ? 0 : count, NODE_LISTS());
  m_lists.shrink_to_fit();
  m_pair_on.assign(static_cast<size_t>(clocks) * clocks, 0);
  m_pair_base.assign(static_cast<size_t>(clocks) * clocks, 0);
  for (uint32_t l = 0; l < clocks; ++l)
    for (uint32_t c = 0; c < clocks; ++c) {
      const int li = static_cast<int>(l), ci = static_cast<int>(c);
      m_pair_on[l * clocks + c] = m_constraints->has_setup_relation(li, ci);
      m_pair_base[l * clocks + c] = static_cast<int64_t>(m_constraints->get_clock(ci).m_early_latency) +
                                    m_constraints->get_setup_relation(li, ci) - m_constraints->get_setup_uncertainty(li, ci);
    }
  STORE& store = *m_store;
  store.m_arr.reset(std::max(clocks, 1u));
  store.m_req.reset(std::max(clocks * clocks, 1u));
  store.m_eps.reset(std::max(clocks * clocks, 1u));
  store.m_garbage = 0;
  store.m_ep_lists.clear();
  if (arena) {
    const uint64_t live = m_netlist->get_live_node_count();
    store.m_arr.reserve_pages(live * clocks, static_cast<uint32_t>(threads));
    store.m_req.reserve_pages(live * clocks * clocks, static_cast<uint32_t>(threads));
    store.m_eps.reserve_pages(live * clocks * clocks, static_cast<uint32_t>(threads));
  }
  // Levels, their order and the flat copy stand while no node or edge came or went since the last
  // full analysis.
  // A new leveling renumbers the slots into level order.
  const bool same_levels = (!m_structure_changed && m_order_nodes == count) || patched;
  if (!same_levels || !m_graph ||
      (!m_delay_edges.empty() && !m_graph->patch_delays(*m_netlist, m_delay_edges, m_slot, [](uint32_t) { return false; }))) {
    m_graph.reset();
    if (!same_levels) {
      // The levels need only the fanout by id; it goes before the copy by slot is made.
      FLAT_GRAPH by_id;
      by_id.build_fanout_by_id(*m_netlist, arena);
      flat_levels(by_id, m_order, m_level_begin);
      uint32_t next = static_cast<uint32_t>(m_order.size());
      m_home_count = next;
      for (uint32_t p = 0; p < next; ++p) m_slot[m_order[p]] = p;
      m_order.resize(count);
      for (uint32_t id = 0; id < count; ++id)
        if (!by_id.m_live[id]) {
          m_slot[id] = next;
          m_order[next++] = id;
        }
      release(m_movers);
      release(m_skip);
      m_extra.clear();
    } else if (m_order.empty()) {
      // The order went with the copy; the slots give it back.
      m_order.resize(count);
      for (uint32_t id = 0; id < count; ++id) m_order[m_slot[id]] = id;
    }
    m_graph = std::make_unique<FLAT_GRAPH>();
    m_graph->build_by_slot(*m_netlist, m_slot, arena);
  }
  // The records are cleared (and the levels carried over) unless the graph, the slot layout and the
  // records stand as the last full analysis left them: then the passes rewrite every live node's
  // values and the others hold none.
  const bool keep_records = same_levels && same_layout && !m_track_keepers && m_graph && m_dense;
  if (!keep_records) chunked(arena, count, [&](uint32_t b, uint32_t e) {
    // i: a node id for its record (its level stays: set above or by the last full analysis) and a
    // slot for the values.
    for (uint32_t i = b; i < e; ++i) {
      NODE_STATE& s = m_state[i];
      const int level = same_levels && i < previous.size() ? previous[i].m_level : s.m_level;
      s = NODE_STATE();
      if (m_graph->m_live[m_slot[i]]) s.m_level = level;
      m_hot[i] = NODE_CLOCK();
      m_graph->m_live[i] &= static_cast<uint8_t>(~s_plain_record);
      // Live nodes get every slot written by the passes; the others hold none.
      if (m_dense && !m_graph->m_live[i]) {
        std::fill_n(m_darr.begin() + static_cast<ptrdiff_t>(i) * clocks, clocks, s_absent);
        std::fill_n(m_dreq.begin() + static_cast<ptrdiff_t>(i) * clocks * clocks, clocks * clocks, s_absent);
      }
    }
  });
  else
    chunked(m_ep_holders_unique ? arena : nullptr, static_cast<uint32_t>(m_ep_holders.size()), [&](uint32_t b, uint32_t e) {
      for (uint32_t k = b; k < e; ++k)
        if (m_ep_holders[k] < count) m_state[m_ep_holders[k]].m_eps = s_no_eps;
    });
  m_graph->mark_constraints(*m_constraints, m_slot);
  m_delay_edges.clear();
  const FLAT_GRAPH& g = *m_graph;
  std::vector<uint32_t>& order = m_order;
  std::vector<uint32_t>& level_begin = m_level_begin;
  m_order_nodes = count;
  m_structure_changed = false;

  // Level by level; a wide level is split over the threads. The backward pass also stores the
  // endpoint slacks and marks their domains in the thread's scratch.
  // The threads' scratch is kept with the arena; what the last analysis left in it is dropped here.
  tbb::enumerable_thread_specific<SCRATCH> no_threads;
  tbb::enumerable_thread_specific<SCRATCH>& scratch = arena ? m_arena->m_scratch : no_threads;
  m_scratch->fit(static_cast<int>(clocks));
  m_scratch->drop_block_minima();
  const size_t blocks = (static_cast<size_t>(count) >> s_block_bits) + 1;
  m_scratch->m_ep_nodes.clear();
  m_scratch->m_ep_lists.clear();
  for (SCRATCH& w : scratch) {
    w.drop_block_minima();
    w.m_ep_nodes.clear();
    w.m_ep_lists.clear();
  }
  store.m_arr.set_parallel(arena != nullptr);
  store.m_req.set_parallel(arena != nullptr);
  store.m_eps.set_parallel(arena != nullptr);
  // One pass with the slot layout (dc: the clock count of the slots, 0 for the lists) and the
  // direction fixed at compile time.
  auto run_levels = [&](auto dc, auto forward_pass, auto narrow) {
    constexpr uint32_t DC = decltype(dc)::value;
    constexpr bool FORWARD = decltype(forward_pass)::value;
    constexpr bool NARROW = decltype(narrow)::value;
    const uint32_t* ids = order.data();
    uint8_t* flags = m_graph->m_live.data();
    const uint8_t* skip = m_skip.empty() ? nullptr : m_skip.data();
    // skip: the places of a level range that are evaluated elsewhere or hold no node (none for
    // the extra lists).
    auto run = [this, ids, &g, &store, clocks, flags, blocks](uint32_t b, uint32_t e, SCRATCH& w, const uint8_t* skip) {
      // i: the slot (the position in the level order).
      for (uint32_t i = b; i < e; ++i) {
        if (skip && skip[i]) continue;
        if constexpr (FORWARD) {
          if constexpr (DC > 0)
            if (fast_forward<DC, NARROW>(i, g.m_in.data() + g.m_in_begin[i], g.m_in.data() + g.m_in_end[i], flags)) continue;
          NODE_CLOCK& h = m_hot[i];
          h.m_flags = static_cast<uint8_t>(flags[i] & ~(s_clock_net | s_plain_record));
          bool clock_changed = false;
          eval_forward_as<DC>(ids[i], i, g.fanin(i), w, &clock_changed);
          flags[i] = h.m_flags;
        } else {
          if constexpr (DC > 0)
            if (fast_backward<DC, NARROW>(i, g.m_out.data() + g.m_out_begin[i], g.m_out.data() + g.m_out_end[i], flags)) continue;
          const uint32_t id = ids[i];
          eval_backward_as<DC>(id, i, g.fanout(i), w);
          if (w.m_eps_out.empty()) continue;
          w.fit(static_cast<int>(clocks));
          w.m_ep_lists.emplace_back();
          store_list(w.m_ep_lists.back(), w.m_eps_out, store.m_eps, w.m_eps_cursor);
          for (const EP_SLACK& s : w.m_eps_out)
            w.note_endpoint(static_cast<size_t>(s.m_launch) * clocks + s.m_capture, id, s.m_slack, blocks);
          w.m_ep_nodes.push_back(id);
        }
      }
    };
    const size_t home_levels = level_begin.size() - 1, levels = std::max(home_levels, m_extra.size());
    auto all_levels = [&] {
      for (size_t k = 0; k < levels; ++k) {
        const size_t l = FORWARD ? k : levels - 1 - k;
        if (l < m_extra.size())
          for (uint32_t slot : m_extra[l]) run(slot, slot + 1, *m_scratch, nullptr);
        if (l >= home_levels) continue;
        const uint32_t b = level_begin[l], e = level_begin[l + 1];
        if (!arena || e - b < s_parallel_width) {
          run(b, e, *m_scratch, skip);
          continue;
        }
        m_arena->split(b, e, 256, [&](uint32_t cb, uint32_t ce) { run(cb, ce, scratch.local(), skip); });
      }
    };
    all_levels();
  };
  auto both = [&](auto dc) {
    if (narrow_times(g.m_max_delay, static_cast<uint32_t>(std::max(level_begin.size(), m_extra.size() + 1)))) {
      run_levels(dc, std::true_type(), std::true_type());
      run_levels(dc, std::false_type(), std::true_type());
    } else {
      run_levels(dc, std::true_type(), std::false_type());
      run_levels(dc, std::false_type(), std::false_type());
    }
  };
  auto passes = [&] {
    switch (m_dense ? clocks : 0) {
      case 0: both(std::integral_constant<uint32_t, 0>()); break;
      case 1: both(std::integral_constant<uint32_t, 1>()); break;
      case 2: both(std::integral_constant<uint32_t, 2>()); break;
      case 3: both(std::integral_constant<uint32_t, 3>()); break;
      default: both(std::integral_constant<uint32_t, s_dense_clocks>()); break;
    }
  };
  // Both passes enter the arena once; each wide level is one parallel loop in it.
  if (arena) arena->execute(passes);
  else passes();
  store.m_arr.set_parallel(false);
  store.m_req.set_parallel(false);
  store.m_eps.set_parallel(false);
  // Worst slack per domain from the stored endpoint slacks.
  std::vector<SCRATCH*> parts{m_scratch.get()};
  for (SCRATCH& w : scratch) parts.push_back(&w);
  build_worst(std::vector<const SCRATCH*>(parts.begin(), parts.end()));
  // The endpoint-slack lists the parts stored go into the store, each part's at its own offset; the
  // nodes that hold one are the endpoint holders.
  std::vector<size_t> offset(parts.size() + 1, 0);
  for (size_t k = 0; k < parts.size(); ++k) offset[k + 1] = offset[k] + parts[k]->m_ep_nodes.size();
  m_ep_holders.resize(offset.back());
  store.m_ep_lists.resize(offset.back());
  chunked(arena, static_cast<uint32_t>(parts.size()), [&](uint32_t b, uint32_t e) {
    for (uint32_t k = b; k < e; ++k) {
      SCRATCH& w = *parts[k];
      for (size_t i = 0; i < w.m_ep_nodes.size(); ++i) {
        const uint32_t at = static_cast<uint32_t>(offset[k] + i);
        m_ep_holders[at] = w.m_ep_nodes[i];
        store.m_ep_lists[at] = w.m_ep_lists[i];
        m_state[w.m_ep_nodes[i]].m_eps = at;
      }
      release(w.m_ep_nodes);
      release(w.m_ep_lists);
    }
  }, 1);
  m_ep_holders_unique = true;
  // A full update while tracking: every keeper whose captured slacks differ from before counts.
  if (m_track_keepers) {
    for (uint32_t id : order) {
      if (!m_netlist->get_node(id)) continue;
      const NODE_CLOCK& now = hot_of(id);
      const NODE_CLOCK* was = id < previous_slot.size() && previous_slot[id] < previous_hot.size() ? &previous_hot[previous_slot[id]] : nullptr;
      bool known = was && (was->m_flags & s_valid);
      if ((now.m_flags & s_keeper) && (!known || was->m_clock != now.m_clock || was->m_clock_delay != now.m_clock_delay))
        m_changed_keepers.insert(id);
      if (known && eps_in(previous[id], *previous_store) == ep_slacks(id)) continue;
      const TDB_NODE* n = m_netlist->get_node(id);
      for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it)
        if ((*it)->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK && (hot_of((*it)->get_dst_id()).m_flags & s_keeper))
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
  m_last_forward = m_last_backward = m_netlist->get_live_node_count();
  // The copy and the order are kept: the incremental updates walk the copy, and the next full
  // analysis patches it.
}

// Copies every list into fresh pools once the runs left behind outweigh the ones in use.
void TDC_SETUP_ANALYSIS::compact_store() {
  STORE& old = *m_store;
  const uint64_t used = old.m_arr.get_used() + old.m_req.get_used() + old.m_eps.get_used();
  if (old.m_garbage < (uint64_t{1} << 10) || old.m_garbage * 2 < used) return;
  const uint32_t clocks = static_cast<uint32_t>(std::max(m_worst_clocks, 1));
  auto fresh = std::make_unique<STORE>();
  fresh->m_arr.reset(clocks);
  fresh->m_req.reset(clocks * clocks);
  fresh->m_eps.reset(clocks * clocks);
  SCRATCH& w = *m_scratch;
  auto copy = [&](LIST& list, auto& from, auto& to, auto& cursor) {
    if (list.m_count == 0) {
      list = LIST();
      return;
    }
    auto values = list_of(list, from);
    list.m_cap_log = cap_log_for(list.m_count);
    list.m_ref = to.allocate(uint32_t{1} << (list.m_cap_log - 1), cursor);
    std::copy(values.begin(), values.end(), to.at(list.m_ref));
  };
  for (NODE_LISTS& s : m_lists) {
    copy(s.m_arr, old.m_arr, fresh->m_arr, w.m_arr_cursor);
    copy(s.m_req, old.m_req, fresh->m_req, w.m_req_cursor);
  }
  for (LIST& l : old.m_ep_lists) copy(l, old.m_eps, fresh->m_eps, w.m_eps_cursor);
  fresh->m_ep_lists.swap(old.m_ep_lists);
  m_store = std::move(fresh);
}

void TDC_SETUP_ANALYSIS::incremental_update() {
  m_last_full = false;
  m_last_forward = m_last_backward = 0;
  grow(m_netlist->get_node_count());
  for (uint32_t e : m_new_edges) raise_levels(e);
  m_new_edges.clear();
  // The flat copy takes the delay changes now (touched nodes read the netlist until the next full
  // analysis reads their ranges anew).
  if (m_graph && !m_delay_edges.empty()) {
    if (!m_graph->patch_delays(*m_netlist, m_delay_edges, m_slot,
                               [&](uint32_t id) { return id < m_patch_mark.size() && (m_patch_mark[id] & 1); })) {
      m_graph.reset();
      drop_patches();
    }
    m_delay_edges.clear();
  }
  // A node's fanin or fanout ends as ids (with the edge kind), from the flat copy or the netlist.
  auto each_fanin_end = [&](uint32_t id, auto&& f) {
    if (flat_walk(id)) m_graph->fanin(m_slot[id]).each([&](uint32_t slot, int, uint32_t kind) { f(m_order[slot], kind); });
    else each_fanin_edge(m_netlist->get_node(id), [&](const TDB_EDGE* e) { f(e->get_src_id(), e->get_kind()); });
  };
  auto each_fanout_end = [&](uint32_t id, auto&& f) {
    if (flat_walk(id)) m_graph->fanout(m_slot[id]).each([&](uint32_t slot, int, uint32_t kind) { f(m_order[slot], kind); });
    else each_fanout_edge(m_netlist->get_node(id), [&](const TDB_EDGE* e) { f(e->get_dst_id(), e->get_kind()); });
  };

  // Queue marks persist between updates (every mark is cleared when its node is popped), so an
  // update costs what it re-times, not the graph size.
  if (m_queued.size() < m_state.size()) m_queued.resize(m_state.size(), 0);
  std::vector<uint8_t>& queued = m_queued;
  auto valid = [&](uint32_t id) { return id < m_state.size() && (hot_of(id).m_flags & s_valid); };
  // A bucket a level; `next` is the level to look at first (the lowest queued forward, the highest
  // backward). Nodes of one level never feed each other, so their order within it does not matter.
  size_t pending = 0;
  int next = 0;
  auto push = [&](uint32_t id, bool up) {
    queued[id] = 1;
    const int level = std::max(m_state[id].m_level, 0);
    if (static_cast<size_t>(level) >= m_pending.size()) m_pending.resize(static_cast<size_t>(level) + 1);
    m_pending[static_cast<size_t>(level)].push_back(id);
    next = pending++ == 0 ? level : (up ? std::min(next, level) : std::max(next, level));
  };
  auto pop = [&](bool up) {
    while (m_pending[static_cast<size_t>(next)].empty()) next += up ? 1 : -1;
    std::vector<uint32_t>& bucket = m_pending[static_cast<size_t>(next)];
    const uint32_t id = bucket.back();
    bucket.pop_back();
    --pending;
    queued[id] = 0;
    return id;
  };
  // Forward: lowest level first, so a node is evaluated after every changed fanin.
  for (uint32_t id : m_fwd_seeds)
    if (valid(id) && !queued[id]) push(id, true);
  m_fwd_seeds.clear();
  while (pending) {
    const uint32_t id = pop(true);
    ++m_last_forward;
    bool clock_changed = false;
    if (!forward(id, &clock_changed)) continue;
    m_bwd_seeds.push_back(id);
    if (clock_changed) {
      // Sources of data captured here (or of a node that joined or left the clock network).
      each_fanin_end(id, [&](uint32_t u, uint32_t) { m_bwd_seeds.push_back(u); });
      if (m_track_keepers && (hot_of(id).m_flags & s_keeper)) m_changed_keepers.insert(id);
    }
    each_fanout_end(id, [&](uint32_t v, uint32_t kind) {
      if ((hot_of(v).m_flags & s_keeper) && kind != TDB_EDGE_FANIN_TYPE_CLOCK) return;
      if (!queued[v]) push(v, true);
    });
  }
  // Backward: highest level first.
  for (uint32_t id : m_bwd_seeds)
    if (valid(id) && !queued[id]) push(id, false);
  m_bwd_seeds.clear();
  while (pending) {
    const uint32_t id = pop(false);
    ++m_last_backward;
    bool changed = backward(id);
    if (!changed || (hot_of(id).m_flags & s_keeper)) continue;
    each_fanin_end(id, [&](uint32_t u, uint32_t) {
      if (!(hot_of(u).m_flags & s_clock_net) && !queued[u]) push(u, false);
    });
  }
  settle_worst();
  compact_store();
}

// ---- queries ----

TDC_SETUP_ANALYSIS::ARRIVALS TDC_SETUP_ANALYSIS::get_arrivals(uint32_t node) const {
  return node < m_state.size() ? arrivals(node) : ARRIVALS();
}

TDC_SETUP_ANALYSIS::REQUIREDS TDC_SETUP_ANALYSIS::get_required(uint32_t node) const {
  return node < m_state.size() ? required(node) : REQUIREDS();
}

int TDC_SETUP_ANALYSIS::get_uncertainty(const TDC_INCR_WNS_DOMAIN& d) const {
  if (d.m_launch < 0 || d.m_capture < 0 || d.m_launch >= m_constraints->get_clock_count() ||
      d.m_capture >= m_constraints->get_clock_count())
    return 0;
  return m_constraints->get_setup_uncertainty(d.m_launch, d.m_capture);
}

bool TDC_SETUP_ANALYSIS::get_slack(uint32_t node, const TDC_INCR_WNS_DOMAIN& d, int* slack) const {
  if (node >= m_state.size()) return false;
  for (const REQUIRED& r : required(node))
    if (r.m_launch == d.m_launch && r.m_capture == d.m_capture) {
      int t = 0;
      if (!arrival_of(arrivals(node), r.m_launch, &t)) return false;
      *slack = clamp_time(static_cast<int64_t>(r.m_time) - t);
      return true;
    }
  return false;
}

TDC_SETUP_ANALYSIS::WNS_MAP TDC_SETUP_ANALYSIS::get_wns_map() const {
  WNS_MAP map;
  for (size_t i = 0; i < m_worst.size(); ++i) {
    if (m_worst[i].m_worst.second == UINT32_MAX) continue;
    TDC_INCR_WNS_DOMAIN d(static_cast<int>(i) / m_worst_clocks, static_cast<int>(i) % m_worst_clocks);
    int worst = m_worst[i].m_worst.first;
    map[d] = TDC_INCR_DOMAIN_VALUES(worst, clamp_time(static_cast<int64_t>(worst) + get_uncertainty(d)));
  }
  return map;
}

void TDC_SETUP_ANALYSIS::get_node_values(uint32_t node, WNS_MAP& out) const {
  out.clear();
  if (node >= m_state.size()) return;
  const ARRIVALS arr = arrivals(node);
  for (const REQUIRED& r : required(node)) {
    int t = 0;
    if (!arrival_of(arr, r.m_launch, &t)) continue;
    TDC_INCR_WNS_DOMAIN d(r.m_launch, r.m_capture);
    int slack = clamp_time(static_cast<int64_t>(r.m_time) - t);
    out[d] = TDC_INCR_DOMAIN_VALUES(slack, clamp_time(static_cast<int64_t>(slack) + get_uncertainty(d)));
  }
}

int TDC_SETUP_ANALYSIS::get_min_margin(uint32_t node, const WNS_MAP& map, bool slack_not_real) const {
  if (node >= m_state.size()) return INT_MAX;
  const ARRIVALS arr = arrivals(node);
  int64_t best = INT_MAX;
  for (const REQUIRED& r : required(node)) {
    auto it = map.find(TDC_INCR_WNS_DOMAIN(r.m_launch, r.m_capture));
    if (it == map.end()) continue;
    int t = 0;
    if (!arrival_of(arr, r.m_launch, &t)) continue;
    int64_t slack = static_cast<int64_t>(r.m_time) - t;
    int64_t margin = slack_not_real ? slack - it->second.m_worst_slack
                                    : slack + get_uncertainty(it->first) - it->second.m_real_worst_slack;
    best = std::min(best, margin);
  }
  return best >= INT_MAX ? INT_MAX : clamp_time(best);
}

bool TDC_SETUP_ANALYSIS::has_domain(uint32_t node, const TDC_INCR_WNS_DOMAIN& d, bool flag) const {
  if (node >= m_state.size()) return false;
  for (const REQUIRED& r : required(node))
    if (!d.is_valid() || (r.m_launch == d.m_launch && r.m_capture == d.m_capture)) return true;
  if (!flag)
    for (const ARRIVAL& a : arrivals(node))
      if (!d.is_valid() || a.m_launch == d.m_launch) return true;
  return false;
}

bool TDC_SETUP_ANALYSIS::is_endpoint(uint32_t node) const {
  if (node >= m_state.size() || !(hot_of(node).m_flags & s_valid) || (hot_of(node).m_flags & s_clock_net)) return false;
  if (m_constraints->get_output_constraints(node)) return true;
  const TDB_NODE* n = m_netlist->get_node(node);
  for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it) {
    const TDB_EDGE* e = *it;
    const NODE_CLOCK& v = hot_of(e->get_dst_id());
    if ((v.m_flags & s_keeper) && v.m_clock >= 0 && e->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK) return true;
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
    if (!required(id).empty() && get_min_margin(id, *use, true) == 0) out.push_back(id);
}

void TDC_SETUP_ANALYSIS::get_crit_range_nodes(int range, const WNS_MAP& map,
                                              std::vector<std::pair<uint32_t, int>>& out) const {
  for (uint32_t id = 0; id < m_state.size(); ++id) {
    if (required(id).empty()) continue;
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
    if (!(get_arrivals(id) == other.get_arrivals(id))) return differ("arrival of node " + std::to_string(id));
    if (!(get_required(id) == other.get_required(id))) return differ("required of node " + std::to_string(id));
    if (!(ep_slacks(id) == other.ep_slacks(id))) return differ("endpoint slacks of node " + std::to_string(id));
  }
  if (get_wns_map() != other.get_wns_map()) return differ("WNS map");
  return true;
}

bool TDC_SETUP_ANALYSIS::get_worst_endpoint(const TDC_INCR_WNS_DOMAIN& domain, uint32_t* node) const {
  if (domain.m_launch < 0 || domain.m_capture < 0 || domain.m_launch >= m_worst_clocks ||
      domain.m_capture >= m_worst_clocks)
    return false;
  const WORST& w = m_worst[static_cast<size_t>(domain.m_launch) * m_worst_clocks + domain.m_capture];
  if (w.m_worst.second == UINT32_MAX) return false;
  *node = w.m_worst.second;
  return true;
}
