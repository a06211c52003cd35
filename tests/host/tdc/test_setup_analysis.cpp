// The setup analysis on a hand-computed fixture, and incremental updates against full analyses.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <thread>

#include "msg_internal_error.h"
#include "tdc_setup_analysis.h"
#include "tdc_synthetic_graph.h"
#include "timing_compare.h"

namespace {

void set_delay(TDB_NETLIST& nl, uint32_t edge, int d) {
  int q[4] = {d, d, d, d};
  nl.set_4_delays(edge, q);
}

// Two registers, one LUT between (two of its inputs from the first register), one clock, period
// 1000. Path delays from the launching keeper: via LUT input 0: 150 + 200 + 100 + 250 + 60 = 760;
// via input 1: 150 + 50 + 120 + 250 + 60 = 630.
struct FIXTURE {
  TDB_NETLIST nl;
  TDC_TIMING_CONSTRAINTS tc;
  uint32_t clk_src, q1, d1, in0, in1, lut_out, d2, k1, k2, e_in0, e_out;

  FIXTURE() {
    clk_src = nl.create_node(0, "clk")->get_id();
    uint32_t buf = nl.create_node(0, "clkbuf")->get_id();
    set_delay(nl, nl.create_edge(clk_src, buf, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), 300);
    auto reg = [&](uint32_t atom, uint32_t* k, uint32_t* q, uint32_t* d) {
      uint32_t clk = nl.create_node(0, "", atom, TDB_NETLIST::CELL_INPUT)->get_id();
      *d = nl.create_node(0, "", atom, TDB_NETLIST::CELL_INPUT)->get_id();
      *q = nl.create_node(0, "", atom, TDB_NETLIST::CELL_OUTPUT)->get_id();
      *k = nl.create_node(TDB_NODE_FLAG_KEEPER, "", atom, TDB_NETLIST::CELL_INTERNAL)->get_id();
      set_delay(nl, nl.create_edge(buf, clk, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), 100);
      set_delay(nl, nl.create_edge(clk, *k, TDB_EDGE_FANIN_TYPE_CLOCK, 7)->get_id(), 0);
      set_delay(nl, nl.create_edge(*d, *k, TDB_EDGE_FANIN_TYPE_DATA, 20)->get_id(), 60);
      set_delay(nl, nl.create_edge(*k, *q, TDB_EDGE_FANIN_TYPE_DATA, 7)->get_id(), 150);
    };
    uint32_t q2;
    reg(0, &k1, &q1, &d1);
    reg(1, &k2, &q2, &d2);
    in0 = nl.create_node(0, "", 2, TDB_NETLIST::CELL_INPUT)->get_id();
    in1 = nl.create_node(0, "", 2, TDB_NETLIST::CELL_INPUT)->get_id();
    lut_out = nl.create_node(0, "", 2, TDB_NETLIST::CELL_OUTPUT)->get_id();
    set_delay(nl, nl.create_edge(in0, lut_out, TDB_EDGE_FANIN_TYPE_DATA, 12)->get_id(), 100);
    set_delay(nl, nl.create_edge(in1, lut_out, TDB_EDGE_FANIN_TYPE_DATA, 13)->get_id(), 120);
    e_in0 = nl.create_edge(q1, in0, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
    set_delay(nl, e_in0, 200);
    set_delay(nl, nl.create_edge(q1, in1, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), 50);
    e_out = nl.create_edge(lut_out, d2, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
    set_delay(nl, e_out, 250);
    tc.set_period(tc.add_clock("clk", clk_src), 1000);
  }
};

TEST(SetupAnalysis, HandComputedFixture) {
  FIXTURE f;
  TDC_SETUP_ANALYSIS sta(&f.nl, &f.tc);
  sta.update();
  const TDC_INCR_WNS_DOMAIN dom(0, 0);
  auto wns = sta.get_wns_map();
  ASSERT_EQ(wns.size(), 1u);
  EXPECT_EQ(wns.begin()->first, dom);
  EXPECT_EQ(wns.begin()->second.m_worst_slack, 1000 - 760);
  EXPECT_EQ(wns.begin()->second.m_real_worst_slack, 1000 - 760);
  // Clock arrives at both keepers after 300 + 100; data at the capturing D after 400 + 700.
  EXPECT_EQ(sta.get_clock_delay(f.k1), 400);
  EXPECT_EQ(sta.get_arrivals(f.d2), (std::vector<TDC_SETUP_ANALYSIS::ARRIVAL>{{0, 1100}}));
  EXPECT_TRUE(sta.is_clock_network(f.clk_src));
  EXPECT_FALSE(sta.is_clock_network(f.k1));
  struct CASE {
    uint32_t node;
    int margin;
  } cases[] = {{f.q1, 0}, {f.in0, 0}, {f.lut_out, 0}, {f.d2, 0}, {f.k1, 0}, {f.in1, 760 - 630}};
  for (const CASE& c : cases) {
    EXPECT_EQ(sta.get_min_margin(c.node, wns, true), c.margin) << c.node;
    EXPECT_EQ(sta.get_min_margin(c.node, wns, false), c.margin) << c.node;
  }
  EXPECT_EQ(sta.get_min_margin(f.clk_src, wns, true), INT_MAX);
  std::vector<uint32_t> crit;
  sta.get_min_margin_nodes(dom, wns, crit);
  EXPECT_EQ(crit, (std::vector<uint32_t>{f.q1, f.k1, f.d2, f.in0, f.lut_out}));  // id order
  std::vector<uint32_t> endpoints;
  sta.get_endpoints(endpoints);
  // Both data inputs feed clocked keepers; the first register's is unconnected (no slack there).
  EXPECT_EQ(endpoints, (std::vector<uint32_t>{f.d1, f.d2}));

  // A slower interconnect edge: the slack follows, and only the cone is re-timed.
  set_delay(f.nl, f.e_in0, 260);
  sta.update();
  EXPECT_FALSE(sta.was_last_update_full());
  EXPECT_EQ(sta.get_wns_map().begin()->second.m_worst_slack, 1000 - 820);
  EXPECT_LE(sta.get_last_forward_count(), 4u);
  int slack = 0;
  ASSERT_TRUE(sta.get_slack(f.in1, dom, &slack));
  EXPECT_EQ(slack, 1000 - 630);
}

// Times near the int range: a full analysis clamps as the incremental update does, on the short
// paths too (an interconnect delay or a period that makes sums leave the int range), and the
// hand-computed values stand where nothing clamps.
TEST(SetupAnalysis, TimesNearTheIntRangeClampAsIncrementalUpdates) {
  struct CASE {
    const char* what;
    int in0_delay;  // the interconnect edge into the LUT's first input
    int period;
    int d2_arrival;  // -1: clamped
  } cases[] = {
      {"moderate", 200, 1000, 1100},
      {"wide but in range", 1 << 28, 1 << 28, 900 + (1 << 28)},
      {"interconnect past the range", INT_MAX - 500, 1000, -1},
      {"period past the range", 200, INT_MAX - 100, 1100},
  };
  for (const CASE& c : cases) {
    FIXTURE f;
    TDC_SETUP_ANALYSIS inc(&f.nl, &f.tc);
    inc.update();
    set_delay(f.nl, f.e_in0, c.in0_delay);
    f.tc.set_period(0, c.period);
    // The period changed: a full update; then the delay again, incrementally, from other values.
    inc.update();
    set_delay(f.nl, f.e_in0, 1);
    inc.update();
    set_delay(f.nl, f.e_in0, c.in0_delay);
    inc.update();
    ASSERT_FALSE(inc.was_last_update_full()) << c.what;
    TDC_SETUP_ANALYSIS full(&f.nl, &f.tc);
    full.update();
    EXPECT_TRUE(same_timing(inc, full)) << c.what;
    const int d2 = c.d2_arrival < 0 ? INT_MAX - 1 : c.d2_arrival;
    EXPECT_EQ(full.get_arrivals(f.d2), (std::vector<TDC_SETUP_ANALYSIS::ARRIVAL>{{0, d2}})) << c.what;
    // The same analysis again after a delay change alone (the flat copy is patched, not rebuilt).
    inc.set_incremental(false);
    set_delay(f.nl, f.e_in0, 1);
    inc.update();
    set_delay(f.nl, f.e_in0, c.in0_delay);
    inc.update();
    ASSERT_TRUE(inc.was_last_update_full()) << c.what;
    EXPECT_TRUE(same_timing(inc, full)) << c.what;
  }
}

TEST(SetupAnalysis, ClockSkewAndUncertaintyCount) {
  FIXTURE f;
  f.tc.set_setup_uncertainty(0, 0, 30);
  TDC_SETUP_ANALYSIS sta(&f.nl, &f.tc);
  sta.update();
  // A later capture clock at the second register (skew 40 on its clock edge) gives 40 more slack.
  TDB_NODE* k2 = f.nl.get_node(f.k2);
  uint32_t clock_edge = (*k2->begin_clock_edges())->get_id();
  set_delay(f.nl, clock_edge, 40);
  sta.update();
  auto wns = sta.get_wns_map();
  EXPECT_EQ(wns.begin()->second.m_worst_slack, 1000 - 760 - 30 + 40);
  EXPECT_EQ(wns.begin()->second.m_real_worst_slack, 1000 - 760 + 40);
}

TEST(SetupAnalysis, MarginAgainstAnOlderMap) {
  FIXTURE f;
  TDC_SETUP_ANALYSIS sta(&f.nl, &f.tc);
  sta.update();
  auto before = sta.get_wns_map();
  set_delay(f.nl, f.e_out, 200);  // 50 faster
  sta.update();
  EXPECT_EQ(sta.get_min_margin(f.d2, before, true), 50);
  TDC_SETUP_ANALYSIS::WNS_MAP other;
  other[TDC_INCR_WNS_DOMAIN(1, 1)] = TDC_INCR_DOMAIN_VALUES(0, 0);
  EXPECT_EQ(sta.get_min_margin(f.d2, other, true), INT_MAX);
  EXPECT_TRUE(sta.has_domain(f.d2, TDC_INCR_WNS_DOMAIN(0, 0), true));
  EXPECT_TRUE(sta.has_domain(f.d2, TDC_INCR_WNS_DOMAIN::no_domain(), true));
  EXPECT_FALSE(sta.has_domain(f.d2, TDC_INCR_WNS_DOMAIN(0, 1), true));
}

// Random edits of a generated graph; after each, the incremental answer equals a fresh full one.
class RandomEdits {
 public:
  RandomEdits(TDC_SYNTHETIC_GRAPH& g, unsigned seed) : m_g(g), m_nl(*g.m_netlist), m_rng(seed) {}

  int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
  template <class T>
  T pick(const std::vector<T>& v) { return v[static_cast<size_t>(rnd(0, static_cast<int>(v.size()) - 1))]; }

  TDB_EDGE* fanin_of(uint32_t load) {
    TDB_NODE* n = m_nl.get_node(load);
    return n ? *n->begin_fanin_edges() : nullptr;
  }
  uint32_t driver_below(int rank) {
    for (int t = 0; t < 30; ++t) {
      uint32_t d = pick(m_g.m_drivers);
      if (m_nl.get_node(d) && m_g.m_rank[d] < rank) return d;
    }
    return TDB_INVALID_ID;
  }

  void one_edit() {
    switch (rnd(0, 8)) {
      case 0: {  // delay change
        uint32_t id = static_cast<uint32_t>(rnd(0, static_cast<int>(m_nl.get_edge_count()) - 1));
        if (m_nl.get_edge(id)) set_delay(m_nl, id, rnd(0, 500));
        break;
      }
      case 1: {  // clock skew
        uint32_t id = pick(m_g.m_clock_edges);
        if (m_nl.get_edge(id)) set_delay(m_nl, id, rnd(-150, 150));
        break;
      }
      case 2: {  // disconnect
        if (TDB_EDGE* e = fanin_of(pick(m_g.m_loads))) m_nl.delete_edge(e->get_id());
        break;
      }
      case 3: {  // connect a free load
        uint32_t load = pick(m_g.m_loads);
        if (!m_nl.get_node(load) || fanin_of(load)) break;
        uint32_t d = driver_below(m_g.m_rank[load]);
        if (d != TDB_INVALID_ID) set_delay(m_nl, m_nl.create_edge(d, load, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), rnd(20, 400));
        break;
      }
      case 4: {  // move a load to another driver
        uint32_t load = pick(m_g.m_loads);
        TDB_EDGE* e = fanin_of(load);
        uint32_t d = e ? driver_below(m_g.m_rank[load]) : TDB_INVALID_ID;
        if (d != TDB_INVALID_ID) m_nl.swap_src_node(e->get_id(), d);
        break;
      }
      case 5: {  // move an edge to another free load
        uint32_t load = pick(m_g.m_loads), other = pick(m_g.m_loads);
        TDB_EDGE* e = fanin_of(load);
        if (!e || !m_nl.get_node(other) || fanin_of(other) || m_g.m_rank[e->get_src_id()] >= m_g.m_rank[other]) break;
        m_nl.swap_dst_node(e->get_id(), other);
        break;
      }
      case 6: {  // delete a LUT
        uint32_t atom = pick(m_g.m_lut_atoms);
        if (m_nl.get_cell_from_atom_id(atom)) m_nl.remove_cell(atom);
        break;
      }
      case 8: {  // a register's clock input: cut, or driven from a (maybe other) clock
        uint32_t ce = pick(m_g.m_clock_edges);
        const TDB_EDGE* e = m_nl.get_edge(ce);
        if (!e) break;
        uint32_t clk_pin = e->get_src_id();
        TDB_EDGE* feed = fanin_of(clk_pin);
        if (feed && rnd(0, 1) == 0) m_nl.delete_edge(feed->get_id());
        else if (feed) m_nl.swap_src_node(feed->get_id(), pick(m_g.m_clock_buffers));
        else set_delay(m_nl, m_nl.create_edge(pick(m_g.m_clock_buffers), clk_pin, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), rnd(50, 250));
        break;
      }
      case 7: {  // add a LUT and connect it
        int layer = rnd(0, 5);
        uint32_t atom = m_g.add_lut(layer, rnd(1, 4), static_cast<unsigned>(rnd(0, 100)));
        for (uint32_t in : m_nl.get_cell_from_atom_id(atom)->get_input_nodes()) {
          uint32_t d = driver_below(m_g.m_rank[in]);
          if (d != TDB_INVALID_ID) set_delay(m_nl, m_nl.create_edge(d, in, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), rnd(20, 400));
        }
        break;
      }
    }
  }

 private:
  TDC_SYNTHETIC_GRAPH& m_g;
  TDB_NETLIST& m_nl;
  std::mt19937 m_rng;
};

TEST(SetupAnalysis, IncrementalEqualsFullOverRandomEdits) {
  struct CASE {
    int clocks;
    unsigned seed;
  } cases[] = {{1, 11}, {2, 12}, {3, 13}, {6, 14}};
  for (const CASE& c : cases) {
    TDC_SYNTHETIC_GRAPH_OPTIONS o;
    o.m_luts_per_layer = 24;
    o.m_layers = 6;
    o.m_registers = 40;
    o.m_clocks = c.clocks;
    o.m_window = 8;
    o.m_seed = c.seed;
    auto g = tdc_build_synthetic_graph(o);
    TDC_SETUP_ANALYSIS inc(g->m_netlist.get(), &g->m_constraints);
    inc.update();
    RandomEdits edits(*g, c.seed);
    uint64_t retimed = 0;
    for (int step = 0; step < 1500; ++step) {
      int burst = edits.rnd(1, 3);
      for (int i = 0; i < burst; ++i) edits.one_edit();
      inc.update();
      ASSERT_FALSE(inc.was_last_update_full());
      retimed += inc.get_last_forward_count() + inc.get_last_backward_count();
      TDC_SETUP_ANALYSIS full(g->m_netlist.get(), &g->m_constraints);
      full.update();
      ASSERT_TRUE(same_timing(inc, full)) << "clocks " << c.clocks << " step " << step;
    }
    // The incremental updates re-timed cones, not the whole graph each time.
    EXPECT_LT(retimed, 1500u * g->m_netlist->get_live_node_count());
  }
}

TEST(SetupAnalysis, IncrementalModeOffRunsFullUpdates) {
  TDC_SYNTHETIC_GRAPH_OPTIONS o;
  o.m_luts_per_layer = 10;
  o.m_layers = 3;
  o.m_registers = 10;
  auto g = tdc_build_synthetic_graph(o);
  TDC_SETUP_ANALYSIS sta(g->m_netlist.get(), &g->m_constraints);
  sta.update();
  sta.set_incremental(false);
  set_delay(*g->m_netlist, g->m_clock_edges[0], 77);
  sta.update();
  EXPECT_TRUE(sta.was_last_update_full());
  sta.set_incremental(true);
  set_delay(*g->m_netlist, g->m_clock_edges[0], 10);
  sta.update();
  EXPECT_FALSE(sta.was_last_update_full());
  TDC_SETUP_ANALYSIS full(g->m_netlist.get(), &g->m_constraints);
  full.update();
  EXPECT_TRUE(same_timing(sta, full));
}

// Edges that alternate direction between two nodes make no loop however often it happens.
TEST(SetupAnalysis, AlternatingEdgesAreNoLoop) {
  FIXTURE f;
  TDC_SETUP_ANALYSIS sta(&f.nl, &f.tc);
  sta.update();
  uint32_t x = f.nl.create_node(0)->get_id(), y = f.nl.create_node(0)->get_id();
  set_delay(f.nl, f.nl.create_edge(f.q1, x, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), 10);
  for (int i = 0; i < 200; ++i) {
    uint32_t e = i % 2 ? f.nl.create_edge(x, y, TDB_EDGE_FANIN_TYPE_DATA)->get_id()
                       : f.nl.create_edge(y, x, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
    sta.update();
    f.nl.delete_edge(e);
    sta.update();
  }
  TDC_SETUP_ANALYSIS full(&f.nl, &f.tc);
  full.update();
  EXPECT_TRUE(same_timing(sta, full));
}

TEST(SetupAnalysis, ChangedKeepersAreTracked) {
  FIXTURE f;
  TDC_SETUP_ANALYSIS sta(&f.nl, &f.tc);
  sta.update();
  sta.set_track_changed_keepers(true);
  set_delay(f.nl, f.e_out, 240);
  sta.update();
  EXPECT_EQ(sta.get_changed_keepers(), (std::set<uint32_t>{f.k2}));
  sta.reset_changed_keepers();
  EXPECT_TRUE(sta.get_changed_keepers().empty());
}

std::unique_ptr<TDC_SYNTHETIC_GRAPH> graph_of(int luts_per_layer, int layers, int registers, int clocks, unsigned seed) {
  TDC_SYNTHETIC_GRAPH_OPTIONS o;
  o.m_luts_per_layer = luts_per_layer;
  o.m_layers = layers;
  o.m_registers = registers;
  o.m_clocks = clocks;
  o.m_seed = seed;
  return tdc_build_synthetic_graph(o);
}

TEST(SetupAnalysis, ParallelReadsEqualSerialReads) {
  auto g = graph_of(60, 5, 80, 2, 1);
  TDC_SETUP_ANALYSIS sta(g->m_netlist.get(), &g->m_constraints);
  sta.update();
  RandomEdits edits(*g, 5);
  for (int i = 0; i < 50; ++i) edits.one_edit();
  sta.update();
  const auto wns = sta.get_wns_map();
  uint32_t count = g->m_netlist->get_node_count();
  auto read = [&](uint32_t id) {
    TDC_SETUP_ANALYSIS::WNS_MAP values;
    sta.get_node_values(id, values);
    long long h = sta.get_min_margin(id, wns, true);
    for (const auto& [d, v] : values) h = h * 31 + d.m_launch * 7 + d.m_capture + v.m_worst_slack;
    return h * 2 + (sta.has_domain(id, TDC_INCR_WNS_DOMAIN::no_domain(), true) ? 1 : 0);
  };
  std::vector<long long> serial(count), parallel(count);
  for (uint32_t id = 0; id < count; ++id) serial[id] = read(id);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (uint32_t id = t; id < count; id += 4) parallel[id] = read(id);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(serial, parallel);
}

}  // namespace

// Wide levels are split over threads: after random edits (holes in the ids, new cells, clock
// changes) a full analysis on eight threads equals one on one thread and the incremental one.
TEST(SetupAnalysis, FullAnalysisOnThreadsEqualsOneThread) {
  // Few clocks (values in slots per clock) and many (values in pooled lists).
  for (int clocks : {3, 6}) {
    auto g = graph_of(2500, 6, 2500, clocks, 21);
    TDC_SETUP_ANALYSIS inc(g->m_netlist.get(), &g->m_constraints);
    inc.update();
    RandomEdits edits(*g, 21);
    for (int i = 0; i < 400; ++i) edits.one_edit();
    inc.update();
    TDC_SETUP_ANALYSIS one(g->m_netlist.get(), &g->m_constraints), eight(g->m_netlist.get(), &g->m_constraints);
    one.set_thread_count(1);
    eight.set_thread_count(8);
    one.update();
    eight.update();
    EXPECT_TRUE(same_timing(one, eight)) << "clocks " << clocks;
    EXPECT_TRUE(same_timing(inc, eight));
    EXPECT_EQ(one.get_wns_map(), eight.get_wns_map());
    // The worst endpoint per domain too: ties go to the lowest id whichever thread met the node.
    for (const auto& [domain, values] : one.get_wns_map()) {
      uint32_t a = UINT32_MAX, b = UINT32_MAX;
      EXPECT_EQ(one.get_worst_endpoint(domain, &a), eight.get_worst_endpoint(domain, &b));
      EXPECT_EQ(a, b) << "clocks " << clocks;
    }
    // Full analyses of the same analysis after more edits (new levels) and after delay changes
    // alone (the levels of the last one stand).
    eight.set_incremental(false);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 50; ++i) {
        if (round == 0) edits.one_edit();
        else set_delay(*g->m_netlist, g->m_clock_edges[static_cast<size_t>(i)], 10 + i);
      }
      eight.update();
      ASSERT_TRUE(eight.was_last_update_full());
      TDC_SETUP_ANALYSIS fresh(g->m_netlist.get(), &g->m_constraints);
      fresh.set_thread_count(1);
      fresh.update();
      EXPECT_TRUE(same_timing(fresh, eight)) << "clocks " << clocks << " round " << round;
    }
  }
}

// A full analysis over a graph that kept its structure reuses the records of the last one: an
// endpoint that is one no more, a clock source or an output constraint that moved, and endpoint
// slacks the incremental updates set in between leave nothing behind. On eight threads the
// register data inputs (the endpoints) form a level wide enough to be shared among the threads,
// whose scratch is kept from one analysis to the next; a change of the thread count in between
// leaves nothing behind either.
TEST(SetupAnalysis, RepeatedFullAnalysisAfterMovedConstraintsEqualsFreshOne) {
  for (auto [clocks, threads] : {std::pair{2, 1}, {6, 1}, {2, 8}, {6, 8}}) {
    auto g = threads == 1 ? graph_of(300, 4, 300, clocks, 5) : graph_of(1200, 3, 4500, clocks, 5);
    TDC_SETUP_ANALYSIS sta(g->m_netlist.get(), &g->m_constraints);
    sta.set_thread_count(threads);
    sta.update();
    auto check = [&](const char* step) {
      ASSERT_TRUE(sta.was_last_update_full()) << step;
      TDC_SETUP_ANALYSIS fresh(g->m_netlist.get(), &g->m_constraints);
      fresh.set_thread_count(1);
      fresh.update();
      EXPECT_TRUE(same_timing(fresh, sta)) << "clocks " << clocks << " threads " << threads << ": " << step;
      EXPECT_EQ(fresh.get_wns_map(), sta.get_wns_map()) << "clocks " << clocks << " threads " << threads << ": " << step;
      for (const auto& [domain, values] : fresh.get_wns_map()) {
        uint32_t x = UINT32_MAX, y = UINT32_MAX;
        EXPECT_EQ(fresh.get_worst_endpoint(domain, &x), sta.get_worst_endpoint(domain, &y));
        EXPECT_EQ(x, y) << "clocks " << clocks << " threads " << threads << ": " << step;
      }
    };
    const auto& drivers = g->m_drivers;
    const uint32_t a = drivers[drivers.size() / 2], b = drivers[drivers.size() / 3];
    g->m_constraints.add_output_constraint(a, 0, 150);
    sta.update();
    check("output constraint added");
    g->m_constraints.move_node(a, b);
    sta.update();
    check("output constraint moved");
    // Incremental updates give endpoint slacks to new nodes; the next full one starts clean.
    for (size_t i = 0; i < 40; ++i) set_delay(*g->m_netlist, g->m_clock_edges[i], 30 + static_cast<int>(i));
    sta.update();
    ASSERT_FALSE(sta.was_last_update_full());
    g->m_constraints.move_node(b, drivers[drivers.size() / 4]);
    sta.update();
    check("after incremental updates");
    // The first clock's source moves into the logic: the old source carries data, the new one
    // the clock.
    g->m_constraints.move_node(g->m_constraints.get_clock(0).m_source_node, drivers[drivers.size() / 5]);
    sta.update();
    check("clock source moved");
    // One analysis on the other thread count, then back.
    sta.set_thread_count(9 - threads);
    g->m_constraints.move_node(drivers[drivers.size() / 4], a);
    sta.update();
    check("thread count changed");
    sta.set_thread_count(threads);
    g->m_constraints.move_node(a, b);
    sta.update();
    check("thread count back");
  }
}

// A full analysis asked for while nothing changed keeps the results; an edit or a change of the
// constraints makes the next update do the work again.
TEST(SetupAnalysis, UnchangedGraphReusesResults) {
  auto g = graph_of(10, 3, 10, 1, 1);
  TDC_SETUP_ANALYSIS sta(g->m_netlist.get(), &g->m_constraints);
  sta.update();
  EXPECT_TRUE(sta.was_last_update_full());
  auto before = sta.get_wns_map();
  sta.set_incremental(false);
  sta.update();
  EXPECT_FALSE(sta.was_last_update_full());
  EXPECT_EQ(sta.get_reused_count(), 1u);
  EXPECT_EQ(sta.get_last_forward_count() + sta.get_last_backward_count(), 0u);
  EXPECT_EQ(sta.get_wns_map(), before);
  // Rewriting a delay with the value it has is no change either.
  uint32_t e = g->m_clock_edges[0];
  set_delay(*g->m_netlist, e, g->m_netlist->get_edge(e)->get_delay(TDB_MAX_RISE));
  sta.update();
  EXPECT_EQ(sta.get_reused_count(), 2u);
  set_delay(*g->m_netlist, e, 90);
  sta.update();
  EXPECT_TRUE(sta.was_last_update_full());
  sta.set_incremental(true);
  // A tighter period: the incremental mode does not see it as an edit, so the update is full.
  g->m_constraints.set_period(0, 1200);
  sta.update();
  EXPECT_TRUE(sta.was_last_update_full());
  EXPECT_NE(sta.get_wns_map(), before);
  TDC_SETUP_ANALYSIS fresh(g->m_netlist.get(), &g->m_constraints);
  fresh.update();
  EXPECT_TRUE(same_timing(sta, fresh));
  sta.request_full();
  sta.update();
  EXPECT_TRUE(sta.was_last_update_full());
  EXPECT_EQ(sta.get_reused_count(), 2u);
}

// Full analyses in a row over a standing structure, with a few delay changes, many (every edge) or
// a constraint change alone in between: whether the graph copy of the last one was kept (and
// patched), dropped or made again, each equals a fresh analysis.
TEST(SetupAnalysis, RepeatedFullAnalysesAfterDelayChangesEqualFreshOnes) {
  auto g = graph_of(200, 4, 200, 2, 3);
  TDB_NETLIST& nl = *g->m_netlist;
  TDC_SETUP_ANALYSIS sta(&nl, &g->m_constraints);
  sta.set_incremental(false);
  sta.update();
  const uint32_t all = nl.get_edge_count();
  uint32_t next = 0;
  int bump = 0;
  for (uint32_t changes : {0u, 3u, all, 3u, all, 0u, 3u}) {
    if (changes == 0) g->m_constraints.set_period(0, 1100 + 10 * ++bump);
    for (uint32_t i = 0; i < changes; ++i, next = (next + 7) % all)
      if (nl.get_edge(next)) set_delay(nl, next, 40 + static_cast<int>((next * 13 + i) % 90));
    sta.update();
    ASSERT_TRUE(sta.was_last_update_full());
    TDC_SETUP_ANALYSIS fresh(&nl, &g->m_constraints);
    fresh.update();
    EXPECT_TRUE(same_timing(fresh, sta)) << changes << " delay changes";
    EXPECT_EQ(fresh.get_wns_map(), sta.get_wns_map()) << changes << " delay changes";
  }
}

// Full analyses in a row with structural edits in between (edges cut, made and moved, LUTs
// deleted and added, clock inputs rewired, some incremental updates among them): the analysis
// patches the graph copy of the one before, and each equals a fresh analysis. A burst of many
// edits makes it level the graph anew; that equals a fresh one too.
TEST(SetupAnalysis, FullAnalysesAfterStructuralEditsEqualFreshOnes) {
  struct CASE {
    int clocks, threads;
  } cases[] = {{1, 1}, {2, 8}, {3, 1}, {6, 8}};
  for (const CASE& c : cases) {
    // On eight threads the register level is wide enough to be shared among them.
    auto g = c.threads == 1 ? graph_of(300, 4, 300, c.clocks, 31) : graph_of(1200, 3, 4500, c.clocks, 31);
    TDB_NETLIST& nl = *g->m_netlist;
    TDC_SETUP_ANALYSIS sta(&nl, &g->m_constraints);
    sta.set_thread_count(c.threads);
    sta.update();
    RandomEdits edits(*g, 31 + static_cast<unsigned>(c.clocks));
    int patched = 0;
    for (int step = 0; step < 30; ++step) {
      const int burst = step == 20 ? 40000 : edits.rnd(1, 6);
      for (int i = 0; i < burst; ++i) {
        edits.one_edit();
        if (i == 0 && step % 5 == 0) sta.update();  // incremental
      }
      sta.request_full();
      sta.update();
      ASSERT_TRUE(sta.was_last_update_full());
      patched += sta.was_last_full_patched();
      if (step == 20) {
        EXPECT_FALSE(sta.was_last_full_patched());
      }
      TDC_SETUP_ANALYSIS fresh(&nl, &g->m_constraints);
      fresh.set_thread_count(1);
      fresh.update();
      ASSERT_TRUE(same_timing(fresh, sta)) << "clocks " << c.clocks << " step " << step;
      for (const auto& [domain, values] : fresh.get_wns_map()) {
        uint32_t x = UINT32_MAX, y = UINT32_MAX;
        EXPECT_EQ(fresh.get_worst_endpoint(domain, &x), sta.get_worst_endpoint(domain, &y));
        EXPECT_EQ(x, y) << "clocks " << c.clocks << " step " << step;
      }
    }
    EXPECT_GT(patched, 15) << "clocks " << c.clocks;
  }
}

// Edges that alternate direction between two nodes, with a full analysis after each: the raised
// levels of the patched copy make no loop; a real loop is still found.
TEST(SetupAnalysis, PatchedLevelsFindLoopsAndNoFalseOnes) {
  FIXTURE f;
  TDC_SETUP_ANALYSIS sta(&f.nl, &f.tc);
  sta.set_incremental(false);
  sta.update();
  uint32_t x = f.nl.create_node(0)->get_id(), y = f.nl.create_node(0)->get_id();
  set_delay(f.nl, f.nl.create_edge(f.q1, x, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), 10);
  sta.update();
  for (int i = 0; i < 100; ++i) {
    uint32_t e = i % 2 ? f.nl.create_edge(x, y, TDB_EDGE_FANIN_TYPE_DATA)->get_id()
                       : f.nl.create_edge(y, x, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
    set_delay(f.nl, e, 5 + i);
    sta.update();
    ASSERT_TRUE(sta.was_last_update_full());
    TDC_SETUP_ANALYSIS fresh(&f.nl, &f.tc);
    fresh.update();
    ASSERT_TRUE(same_timing(sta, fresh)) << i;
    f.nl.delete_edge(e);
    sta.update();
  }
  f.nl.create_edge(x, y, TDB_EDGE_FANIN_TYPE_DATA);
  sta.update();
  EXPECT_TRUE(sta.was_last_full_patched());
  f.nl.create_edge(y, x, TDB_EDGE_FANIN_TYPE_DATA);
  EXPECT_THROW(sta.update(), MSG_INTERNAL_ERROR_EXCEPTION);
}
