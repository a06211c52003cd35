// Setup static timing analysis over a timing netlist: clock network and register clock arrivals,
// data arrival per launch clock, required time and slack per domain (tdc_incr_types.h), the worst
// slack of each domain, and an incremental update that re-times only what changed.
//
// Graph semantics:
// - Clock network: the source node of a clock and every non-keeper node driven from the clock
//   network. It carries the clock's path delay (maximum edge delays), not data.
// - Keeper (register node): its clock fanin edges (kind CLOCK from the clock network) give its clock
//   and clock delay (a skew on that edge counts). It launches data at late latency + clock delay; data
//   edges into it are captured there (the setup time is the data edge's delay).
// - Other nodes: arrival = max over data fanin of (source arrival + edge delay), per launch clock,
//   plus input constraints (late latency + constraint).
// - Endpoints: data edges into clocked keepers and nodes with output constraints.
// - Edge delay: the larger set maximum delay of rise and fall (0 when unset); min delays are for
//   hold analysis, which this timer does not do.
// - A combinational loop (one not broken by a keeper) is an internal error.
//
// The analysis listens to the netlist's events; update() then re-times forward from nodes whose
// fanin changed and backward from nodes whose fanout changed, in level order, stopping where the
// values do not change. Everything is computed in update(); read queries only read and are safe from
// several threads while no edit or update runs.
//
// Reuse: a full analysis asked for (incremental mode off) while neither the netlist nor the
// constraints changed since the last update keeps the results it has and costs nothing. A change of
// the constraints (their revision) makes the next update a full one.
//
// A full analysis copies the graph into flat arrays first (fanin and fanout edges in contiguous
// ranges, with their delays), levels it, renumbers the nodes into level order (their slots) and
// walks the slots level by level. The copy, the levels and the order stay for the incremental
// updates (which walk a node's edges there while no edit touched them) and the next full analysis:
// delay changes are written into the copy at the next update, and
// structural edits are patched into it (the touched nodes' ranges read anew, levels raised where a
// new edge asks it, a node whose level rose past its place evaluated from an extra list of its
// level); the slots stand, so the records do. Too many patches make the next one level anew. Levels with many nodes are evaluated on several threads (the host processor manager's
// limit): each thread takes chunks of its own share of the level first (the same share every level
// and analysis, for its caches), then what is left of the others'. A node reads only nodes of lower levels forward and of higher levels backward and writes
// only its own values, so the results are those of one thread. When no time can come near the int range, the
// short paths below add in 32 bits.
//
// With few clocks the full passes take a plain data node (no keeper, clock source, constraint or
// capture, no clock-network fanin) through a short path that reads only the flat copy, its dense
// node flags and the neighbours' slots; every other node takes the general evaluation. A full
// analysis over a structure that stands rewrites every live node's values in its passes instead of
// clearing the records first (endpoint-slack lists are cleared at the nodes that held one).
//
// Storage: per node a compact record by id (level; where its endpoint-slack list is, when it has
// one) and by slot its flags and clock and its values: arrivals by launch clock and required times
// by (launch, capture) in fixed places when there are at most four clocks, otherwise as runs in slot
// pools (tdc_slot_pool.h), as are the endpoint slacks. The worst slack of each domain is the least of per-block minima over blocks
// of node ids; a block whose holder got worse is recomputed at the end of the update (ties: lowest
// id).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tdb_netlist.h"
#include "tdc_incr_types.h"
#include "tdc_slot_pool.h"
#include "tdc_timing_constraints.h"

class TDC_SETUP_ANALYSIS : public TDB_CALLBACK_INTERFACE {
 public:
  struct ARRIVAL {
    int m_launch;
    int m_time;
    bool operator==(const ARRIVAL&) const = default;
  };
  struct REQUIRED {
    int m_launch;
    int m_capture;
    int m_time;
    bool operator==(const REQUIRED&) const = default;
  };
  static constexpr int s_absent = INT_MIN;
  // An endpoint slack of a node in the domain (launch, capture).
  struct EP_SLACK {
    int m_launch;
    int m_capture;
    int m_slack;
    bool operator==(const EP_SLACK&) const = default;
  };
  // A node's value list as the timer holds it, valid until the next update or edit: a run of
  // records, or one slot per clock (arrivals) or clock pair (required times) with the absent ones
  // skipped. Elements come by value, in launch then capture clock order.
  template <class T>
  class RANGE {
   public:
    class ITER {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = T;
      using difference_type = std::ptrdiff_t;
      using pointer = const T*;
      using reference = T;
      T operator*() const {
        if constexpr (!std::is_same_v<T, EP_SLACK>) {
          if (m_slot) {
            if constexpr (std::is_same_v<T, ARRIVAL>) return T{static_cast<int>(m_i), m_slot[m_i]};
            else return T{static_cast<int>(m_i / m_clocks), static_cast<int>(m_i % m_clocks), m_slot[m_i]};
          }
        }
        return m_rec[m_i];
      }
      ITER& operator++() {
        ++m_i;
        skip();
        return *this;
      }
      bool operator==(const ITER& o) const { return m_i == o.m_i; }
      bool operator!=(const ITER& o) const { return m_i != o.m_i; }

     private:
      friend class RANGE;
      void skip() {
        if (m_slot)
          while (m_i < m_n && m_slot[m_i] == s_absent) ++m_i;
      }
      const T* m_rec = nullptr;
      const int* m_slot = nullptr;
      uint32_t m_i = 0, m_n = 0, m_clocks = 1;
    };
    RANGE() = default;
    RANGE(const T* b, const T* e) : m_rec(b), m_n(static_cast<uint32_t>(e - b)) {}
    RANGE(const int* slots, uint32_t n, uint32_t clocks) : m_slot(slots), m_n(n), m_clocks(clocks) {}
    ITER begin() const {
      ITER it;
      it.m_rec = m_rec;
      it.m_slot = m_slot;
      it.m_n = m_n;
      it.m_clocks = m_clocks;
      it.skip();
      return it;
    }
    ITER end() const {
      ITER it;
      it.m_i = m_n;
      return it;
    }
    size_t size() const {
      size_t n = 0;
      for (ITER it = begin(), e = end(); it != e; ++it) ++n;
      return n;
    }
    bool empty() const { return begin() == end(); }
    template <class C>
    bool operator==(const C& o) const {
      auto a = begin();
      auto b = o.begin();
      for (; a != end() && b != o.end(); ++a, ++b)
        if (!(*a == *b)) return false;
      return a == end() && b == o.end();
    }

   private:
    const T* m_rec = nullptr;
    const int* m_slot = nullptr;
    uint32_t m_n = 0, m_clocks = 1;
  };
  using ARRIVALS = RANGE<ARRIVAL>;
  using REQUIREDS = RANGE<REQUIRED>;
  using WNS_MAP = std::map<TDC_INCR_WNS_DOMAIN, TDC_INCR_DOMAIN_VALUES>;

  TDC_SETUP_ANALYSIS(TDB_NETLIST* netlist, const TDC_TIMING_CONSTRAINTS* constraints);
  ~TDC_SETUP_ANALYSIS() noexcept(false) override;

  // Incremental unless a full analysis is due (first update, incremental mode off, request_full).
  void update();
  void full_update();
  void request_full() { m_full_due = true; }
  void set_incremental(bool on) { m_incremental = on; }
  bool is_incremental() const { return m_incremental; }
  // Re-time a node at the next update (a change the netlist events do not show).
  void mark_node_changed(uint32_t node);

  // ---- results (valid after update) ----
  const TDB_NETLIST* get_netlist() const { return m_netlist; }
  const TDC_TIMING_CONSTRAINTS* get_constraints() const { return m_constraints; }
  bool is_clock_network(uint32_t node) const { return node < m_slot.size() && (m_hot[m_slot[node]].m_flags & s_clock_net); }
  // Clock of a clock-network or keeper node (-1 none) and its clock path delay.
  int get_clock(uint32_t node) const { return node < m_slot.size() ? m_hot[m_slot[node]].m_clock : -1; }
  int get_clock_delay(uint32_t node) const { return node < m_slot.size() ? m_hot[m_slot[node]].m_clock_delay : 0; }
  // Arrivals by launch clock, required times by launch then capture clock.
  ARRIVALS get_arrivals(uint32_t node) const;
  REQUIREDS get_required(uint32_t node) const;
  // Slack of the node in the domain; false when it has none there.
  bool get_slack(uint32_t node, const TDC_INCR_WNS_DOMAIN& domain, int* slack) const;
  int get_uncertainty(const TDC_INCR_WNS_DOMAIN& domain) const;
  // Worst slack per domain (first: slack, second: real slack) over all endpoints.
  WNS_MAP get_wns_map() const;
  // The node's (slack, real slack) per domain.
  void get_node_values(uint32_t node, WNS_MAP& out) const;
  int get_min_margin(uint32_t node, const WNS_MAP& map, bool slack_not_real) const;
  // Flag true: the node has a slack in the domain (any domain for the no-domain key). Flag false:
  // it also counts when the node only carries data launched by the domain's launch clock.
  bool has_domain(uint32_t node, const TDC_INCR_WNS_DOMAIN& domain, bool flag) const;
  bool is_endpoint(uint32_t node) const;
  void get_endpoints(std::vector<uint32_t>& out) const;
  // Nodes of margin 0 in the domain (every domain for the no-domain key), in id order.
  void get_min_margin_nodes(const TDC_INCR_WNS_DOMAIN& domain, const WNS_MAP& map, std::vector<uint32_t>& out) const;
  // Nodes whose minimum margin over the map is at most the range, with it, in id order.
  void get_crit_range_nodes(int range, const WNS_MAP& map, std::vector<std::pair<uint32_t, int>>& out) const;

  // The endpoint node of the domain's worst slack (lowest id on ties); false when none.
  bool get_worst_endpoint(const TDC_INCR_WNS_DOMAIN& domain, uint32_t* node) const;

  // True when both analyses of the same netlist agree on every node (clock, arrivals, required
  // times, endpoint slacks) and on the worst slacks;
  // otherwise names the first difference.
  bool same_results(const TDC_SETUP_ANALYSIS& other, std::string* where) const;

  // Keepers whose captured data or clock changed in an update while tracking is on.
  void set_track_changed_keepers(bool on) { m_track_keepers = on; m_changed_keepers.clear(); }
  bool is_tracking_changed_keepers() const { return m_track_keepers; }
  const std::set<uint32_t>& get_changed_keepers() const { return m_changed_keepers; }
  void reset_changed_keepers() { m_changed_keepers.clear(); }

  // Work of the last update: nodes re-timed forward and backward (all nodes for a full one).
  uint64_t get_last_forward_count() const { return m_last_forward; }
  uint64_t get_last_backward_count() const { return m_last_backward; }
  bool was_last_update_full() const { return m_last_full; }
  // The last full analysis patched the graph copy of the one before after structural edits
  // instead of copying and leveling the graph anew.
  bool was_last_full_patched() const { return m_last_patched; }
  // Updates that found nothing changed and kept the results (a full one asked for included).
  uint64_t get_reused_count() const { return m_reused; }
  // Moves the analysis onto other constraints equal to its own (the timer that held it is gone and
  // a new one with the same constraints takes it over): results stand, tracking stops.
  void rebind_constraints(const TDC_TIMING_CONSTRAINTS* constraints);
  // Threads a full analysis may use (0: the host processor manager's limit, read at each update).
  void set_thread_count(int n) { m_threads = n; }

  // ---- netlist events ----
  void tdb_callback_node_create(TDB_NODE* node) override;
  void tdb_callback_node_delete(TDB_NODE* node) override;
  void tdb_callback_edge_create(TDB_EDGE* edge, TDB_NETLIST* netlist) override;
  void tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST* netlist) override;
  void tdb_callback_edge_swap_src_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST* netlist) override;
  void tdb_callback_edge_swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST* netlist) override;
  void tdb_callback_edge_delay_change(TDB_EDGE* edge) override;
  void tdb_callback_netlist_delete() override;

 private:
  // A value list: its run in a pool, the count in use and the run's size (log2).
  struct LIST {
    uint32_t m_ref = 0;
    uint32_t m_count : 24 = 0;
    uint32_t m_cap_log : 8 = 0;
  };
  static constexpr uint8_t s_valid = 1, s_keeper = 2, s_clock_net = 4, s_source = 8, s_inputs = 16, s_outputs = 32;
  // What the passes read of every neighbour, apart (small and dense) from the rest of the record.
  // Clock ids fit 16 bits (a full analysis checks the clock count), so the record takes 8 bytes.
  struct NODE_CLOCK {
    int m_clock_delay = 0;
    int16_t m_clock = -1;
    uint8_t m_flags = 0;  // s_valid ...: live, keeper, clock network, clock source, input/output constraints
  };
  // m_eps: where the node's endpoint-slack list is in the store's m_ep_lists (few nodes hold one).
  static constexpr uint32_t s_no_eps = UINT32_MAX;
  struct NODE_STATE {
    int m_level = 0;
    uint32_t m_eps = s_no_eps;
  };
  // Arrivals and required times as lists (many clocks; few clocks use the slots).
  struct NODE_LISTS {
    LIST m_arr, m_req;
  };
  // The pools of the value lists; swapped whole (with the records) when a full analysis compares
  // with the last one.
  struct STORE {
    TDC_SLOT_POOL<ARRIVAL> m_arr;
    TDC_SLOT_POOL<REQUIRED> m_req;
    TDC_SLOT_POOL<EP_SLACK> m_eps;
    std::vector<LIST> m_ep_lists;  // the endpoint-slack lists, of the nodes that were given one
    uint64_t m_garbage = 0;  // records of runs left behind by lists that outgrew them
  };
  // Worst slack of one domain: the least (slack, id) of each block of node ids and over all.
  struct WORST {
    std::vector<std::pair<int, uint32_t>> m_block;
    std::vector<uint8_t> m_dirty;
    std::pair<int, uint32_t> m_worst{INT_MAX, UINT32_MAX};  // none: UINT32_MAX
    bool m_changed = false;
  };

  struct SCRATCH;
  struct FLAT_EDGE;
  struct FLAT_RANGE;
  struct FLAT_GRAPH;
  bool is_level_edge(const TDB_EDGE* e) const;
  // The evaluations take the node's id and its slot; the edges give the other ends' slots.
  template <class EDGES>
  bool eval_forward(uint32_t node, uint32_t slot, const EDGES& fanin, SCRATCH& w, bool* clock_changed);
  template <class EDGES>
  bool eval_backward(uint32_t node, uint32_t slot, const EDGES& fanout, SCRATCH& w);
  template <uint32_t DC, class EDGES>
  bool eval_forward_as(uint32_t node, uint32_t slot, const EDGES& fanin, SCRATCH& w, bool* clock_changed);
  template <uint32_t DC, class EDGES>
  bool eval_backward_as(uint32_t node, uint32_t slot, const EDGES& fanout, SCRATCH& w);
  template <uint32_t DC, bool NARROW>
  [[gnu::always_inline]] inline bool fast_forward(uint32_t slot, const FLAT_EDGE* begin, const FLAT_EDGE* end, uint8_t* flags);
  template <uint32_t DC, bool NARROW>
  [[gnu::always_inline]] inline bool fast_backward(uint32_t slot, const FLAT_EDGE* begin, const FLAT_EDGE* end, const uint8_t* flags);
  template <class T>
  bool store_list(LIST& list, const std::vector<T>& values, TDC_SLOT_POOL<T>& pool, typename TDC_SLOT_POOL<T>::CURSOR& c);
  template <class T>
  RANGE<T> list_of(const LIST& list, const TDC_SLOT_POOL<T>& pool) const;
  // Values by slot (arrivals_at, required_at) and by node id.
  ARRIVALS arrivals_at(uint32_t slot) const {
    if (m_dense) return ARRIVALS(m_darr.data() + static_cast<size_t>(slot) * m_clocks, m_clocks, m_clocks);
    return list_of(m_lists[slot].m_arr, m_store->m_arr);
  }
  REQUIREDS required_at(uint32_t slot) const {
    const uint32_t pairs = m_clocks * m_clocks;
    if (m_dense) return REQUIREDS(m_dreq.data() + static_cast<size_t>(slot) * pairs, pairs, m_clocks);
    return list_of(m_lists[slot].m_req, m_store->m_req);
  }
  ARRIVALS arrivals(uint32_t node) const { return arrivals_at(m_slot[node]); }
  REQUIREDS required(uint32_t node) const { return required_at(m_slot[node]); }
  NODE_CLOCK& hot_of(uint32_t node) { return m_hot[m_slot[node]]; }
  const NODE_CLOCK& hot_of(uint32_t node) const { return m_hot[m_slot[node]]; }
  RANGE<EP_SLACK> eps_in(const NODE_STATE& s, const STORE& store) const {
    return s.m_eps == s_no_eps ? RANGE<EP_SLACK>() : list_of(store.m_ep_lists[s.m_eps], store.m_eps);
  }
  RANGE<EP_SLACK> ep_slacks(uint32_t node) const { return eps_in(m_state[node], *m_store); }
  // The node's endpoint-slack list, given a place when it has none.
  LIST& ep_list(uint32_t node);
  uint8_t constraint_flags(uint32_t node) const;
  void flat_levels(const FLAT_GRAPH& g, std::vector<uint32_t>& order, std::vector<uint32_t>& level_begin);
  void assign_slots(uint32_t count);
  bool narrow_times(int64_t max_delay, uint32_t levels) const;
  void note_change() { m_dirty = true; }
  // A node's edges came or went (or the node itself): the flat copy is patched at the next full
  // analysis where it can be, otherwise made again with new levels.
  void structure_changed(uint32_t node);
  void touch(uint32_t node);
  void drop_patches();
  bool patch_structure();
  bool raise_levels_within(uint32_t edge, uint64_t* budget);
  void grow(uint32_t count);
  void seed_forward(uint32_t node);
  void seed_backward(uint32_t node);
  void raise_levels(uint32_t edge);
  bool flat_walk(uint32_t node) const;
  bool forward(uint32_t node, bool* clock_changed);
  bool backward(uint32_t node);
  void clear_node(uint32_t node);
  void incremental_update();
  void compact_store();
  // Worst-slack bookkeeping: a node's endpoint slacks before and after a change.
  WORST& worst_of(int launch, int capture);
  void note_worst_change(uint32_t node, const RANGE<EP_SLACK>& before, const std::vector<EP_SLACK>& after);
  void settle_worst();
  void build_worst(const std::vector<const SCRATCH*>& parts);

  TDB_NETLIST* m_netlist;
  const TDC_TIMING_CONSTRAINTS* m_constraints;
  std::vector<NODE_STATE> m_state;  // by node id
  // By node id: the node's slot, the index of its values in m_hot, m_lists, m_darr and m_dreq. A full
  // analysis that levels the graph gives the live nodes slots in level order (so both passes and
  // each thread's share of a level stream through contiguous memory), then the others; nodes added
  // later take the slot equal to their id (slots are a permutation of the ids).
  std::vector<uint32_t> m_slot;
  std::vector<NODE_CLOCK> m_hot;  // by slot
  std::vector<NODE_LISTS> m_lists;  // by slot with many clocks, empty with few
  std::unique_ptr<STORE> m_store;
  // With few clocks, arrivals and required times sit in one slot per clock and per (launch,
  // capture) pair by slot (s_absent: none) instead of the pools; a slot set never moves.
  static constexpr uint32_t s_dense_clocks = 4;
  bool m_dense = false;
  uint32_t m_clocks = 0;  // the clock count of the last full analysis (slot and pair layout)
  std::vector<int> m_darr, m_dreq;
  // Per (launch, capture) pair: whether it has a setup relation, and the capture clock's early
  // latency + the relation - the uncertainty (the required time before clock delay and setup time).
  std::vector<uint8_t> m_pair_on;
  std::vector<int64_t> m_pair_base;
  int m_worst_clocks = 0;      // the clock count m_worst is laid out for
  std::vector<WORST> m_worst;  // by launch * clocks + capture
  // Nodes whose endpoint-slack list may be in use (set since the last full analysis cleared them).
  std::vector<uint32_t> m_ep_holders;
  bool m_ep_holders_unique = false;  // no id twice (as a full analysis leaves it): it may be cleared in parallel
  std::vector<std::pair<uint32_t, uint32_t>> m_dirty_blocks;  // (domain, block) to recompute
  bool m_full_due = true;
  bool m_incremental = true;
  std::vector<uint32_t> m_fwd_seeds, m_bwd_seeds, m_new_edges;
  std::vector<uint8_t> m_queued;
  // The incremental update's queue: node ids by level (kept between updates for their memory).
  std::vector<std::vector<uint32_t>> m_pending;
  bool m_track_keepers = false;
  std::set<uint32_t> m_changed_keepers;
  uint64_t m_last_forward = 0, m_last_backward = 0;
  bool m_last_full = false;
  bool m_last_patched = false;
  bool m_dirty = true;
  uint64_t m_constraints_revision = 0;
  uint64_t m_reused = 0;
  int m_threads = 0;
  std::unique_ptr<SCRATCH> m_scratch;
  // The threads of the full analysis, kept from one to the next while their count stands.
  struct ARENA;
  std::unique_ptr<ARENA> m_arena;
  // The level order of the last full analysis (ids by level, then id: the ids of slots 0, 1, ...)
  // and where each level starts, kept for the next one while the graph's structure does not change
  // (the order only with the flat copy: the slots give it back).
  std::vector<uint32_t> m_order, m_level_begin;
  uint32_t m_order_nodes = 0;
  bool m_structure_changed = true;
  // The flat copy of the graph, kept with the order from one full analysis to the next (the
  // incremental updates walk it too); edges whose delay changed since it was last written.
  std::unique_ptr<FLAT_GRAPH> m_graph;
  std::vector<uint32_t> m_delay_edges;
  // Structural edits since the last full analysis, kept while the flat copy is: nodes whose edges
  // came or went and nodes the levels raised (each once; m_patch_mark by id: 1 touched, 2 raised).
  // The next full analysis re-reads the touched nodes' ranges and keeps every slot: a node whose
  // level rose past its place in the order (a mover) is evaluated from the extra list of its level,
  // and its old place (or a gone node's) is skipped (m_skip by slot). m_home_count: the slots the
  // level ranges cover.
  std::vector<uint32_t> m_touched, m_raised, m_movers, m_raise_stack;
  std::vector<uint8_t> m_patch_mark, m_skip;
  std::vector<std::vector<uint32_t>> m_extra;
  uint32_t m_home_count = 0;
};
