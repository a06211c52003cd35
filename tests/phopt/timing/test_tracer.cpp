// Walks of the timing graph and the atom netlist: the post-order list of endpoint fanin cones with
// the margin cut-off, the endpoint-depth histogram, the LUT and flip-flop list across flip-flops and
// the flip-flops in the fanin of changed timing nodes.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "cdb_atom_node.h"
#include "msg_debug.h"
#include "phopt_tracer.h"
#include "phopt_tracker.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"
#include "timing_test_util.h"

namespace {

std::string name_of(const TDB_NODE* node) { return node->get_oterm()->get_my_node()->get_name(); }

std::vector<std::string> names(const std::vector<TDB_NODE*>& nodes) {
  std::vector<std::string> out;
  for (const TDB_NODE* n : nodes) out.push_back(name_of(n));
  return out;
}

std::vector<std::string> names(const std::vector<CDB_ATOM_NODE*>& atoms) {
  std::vector<std::string> out;
  for (const CDB_ATOM_NODE* a : atoms) out.push_back(a->get_name());
  return out;
}

std::vector<std::string> names(const std::map<int, CDB_ATOM_NODE*>& flops) {
  std::vector<std::string> out;
  for (const auto& f : flops) {
    EXPECT_EQ(f.first, static_cast<int>(f.second->get_id()));
    out.push_back(f.second->get_name());
  }
  return out;
}

std::vector<std::string> debug_texts() {
  std::vector<std::string> out;
  for (const auto& l : host_record::debug_lines("PHOPT")) out.push_back(l.text);
  return out;
}

// ---------------------------------------------------------------- post-order walk

// The design of the margin tests (one clock, period 5000) with one more LUT n on b:
//   d -> a (FF) -> l.DATAA, m.DATAA      b (FF) -> l.DATAB, n.DATAA
//   l -> q (FF) -> o                     m -> r (FF)        n -> s (FF)
// The worst path is b -> l.DATAB -> q (margin 0); a.Q, l.DATAA and m are 288 shorter (margin 288:
// b's clock arrives 268 later), n on b 20 (margin 20); d and the path from q to o have far larger
// margins.
class PostDfs : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_OTERM* d = b.out(b.input("d"));
    CDB_ATOM_NODE* a = b.ff("a", d, b.out(clk));
    CDB_ATOM_NODE* bb = b.ff("b", d, b.out(clk));
    CDB_ATOM_NODE* l = b.lut("l", {b.out(a), b.out(bb)}, 0x8);
    CDB_ATOM_NODE* m = b.lut("m", {b.out(a)}, 0x1);
    CDB_ATOM_NODE* n = b.lut("n", {b.out(bb)}, 0x1);
    CDB_ATOM_NODE* q = b.ff("q", b.out(l), b.out(clk));
    b.ff("r", b.out(m), b.out(clk));
    b.ff("s", b.out(n), b.out(clk));
    b.output("o", b.out(q));
    b.place(bb, 1.0f, 1.0f);
    b.place(l, 3.0f, 1.0f);
    init(PHOPT_STRATEGY_POST_QUENCH);
    map = tdb_api()->get_wns_map();
  }
  int margin(const char* atom) { return tdb_api()->get_min_margin(b.out(b[atom]), map); }

  PHOPT_WNS_MAP map;
};

TEST_F(PostDfs, MarginsOfTheDesign) {
  EXPECT_EQ(margin("b"), 0);
  EXPECT_EQ(margin("l"), 0);
  for (const char* atom : {"a", "m"}) EXPECT_EQ(margin(atom), 288) << atom;
  EXPECT_EQ(margin("n"), 20);
  for (const char* atom : {"d", "q"}) EXPECT_GT(margin(atom), 288) << atom;
}

TEST_F(PostDfs, CutoffPrunesNodesAboveIt) {
  const std::vector<std::string> all = {"d", "a", "b", "l", "q", "m", "n"};
  struct CASE {
    int cutoff;
    bool with_map;
    int global_type;  // of a's two loads l.DATAA and m.DATAA
    std::vector<std::string> listed;
  } cases[] = {
      {0, true, 0, all},     // cut-off 0: no pruning
      {100, false, 0, all},  // no map: no pruning
      {-5, true, 0, all},
      {288, true, 0, {"a", "b", "l", "m", "n"}},  // margin equal to the cut-off is kept
      // a and m pruned, then n; b is still reached through l.
      {287, true, 0, {"b", "l", "n"}},
      {19, true, 0, {"b", "l"}},
      // The walk does not go back through global-signal inputs (types other than 0 and 3).
      {0, true, 3, all},
      {0, true, 2, {"d", "b", "l", "q", "m", "n"}},
  };
  for (const CASE& c : cases) {
    for (const char* load : {"l", "m"}) b[load]->get_input_term_by_type(DB_DATAA)->set_global_signal_type(c.global_type);
    std::vector<TDB_NODE*> out;
    const uint64_t updates = tdb_api()->get_tdc_incr()->get_update_count();
    tdb_api()->get_post_dfs_nodes(out, c.cutoff, c.with_map ? &map : nullptr);
    // Only a cut-off with a map forces the incremental update before the walk's own one.
    const uint64_t ran = tdb_api()->get_tdc_incr()->get_update_count() - updates;
    if (c.with_map && c.cutoff > 0)
      EXPECT_GT(ran, 1u) << c.cutoff;
    else
      EXPECT_EQ(ran, 1u) << c.cutoff;
    std::vector<std::string> got = names(out);
    std::vector<std::string> sorted_got = got, want = c.listed;
    std::sort(sorted_got.begin(), sorted_got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted_got, want) << "cutoff " << c.cutoff << " map " << c.with_map;
    // Each node once.
    EXPECT_EQ(std::unique(sorted_got.begin(), sorted_got.end()), sorted_got.end());
  }
}

// Every listed LUT output comes after the listed outputs that drive its inputs (a flip-flop's output
// follows its keeper, where the walk stops, so its D input is no arc of the walk).
TEST_F(PostDfs, DriversComeBeforeTheirLoads) {
  std::vector<TDB_NODE*> out;
  PHOPT_TRACER().get_post_dfs_nodes(out, 0, nullptr);
  ASSERT_EQ(out.size(), 7u);
  std::map<const TDB_NODE*, size_t> pos;
  for (size_t i = 0; i < out.size(); ++i) pos[out[i]] = i;
  int pairs = 0;
  for (const TDB_NODE* load : out) {
    CDB_ATOM_NODE* atom = load->get_oterm()->get_my_node();
    if (!atom->is_lcell_comb()) continue;
    for (CDB_ATOM_ITERM* in : atom->iterms()) {
      if (!in->get_source()) continue;
      const TDB_NODE* driver = tdb_api()->get_tdb_node_from_oterm(in->get_source());
      if (!pos.count(driver)) continue;
      EXPECT_LT(pos[driver], pos[load]) << name_of(driver) << " -> " << name_of(load);
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 4);  // a -> l, b -> l, a -> m, b -> n
}

// ---------------------------------------------------------------- histogram

class DepthHistogram : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
  }
};

TEST_F(DepthHistogram, DeepestFirst) {
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_OTERM* d = b.out(b.input("d"));
  CDB_ATOM_NODE* a = b.ff("a", d, clk);  // pin -> register: not counted
  CDB_ATOM_NODE* l1 = b.lut("l1", {b.out(a)}, 0x1);
  b.ff("q1", b.out(l1), clk);  // register -> LUT -> register: depth 1
  CDB_ATOM_NODE* l2 = b.lut("l2", {b.out(l1), b.out(a)}, 0x6);
  CDB_ATOM_NODE* l3 = b.lut("l3", {b.out(l2)}, 0x1);
  b.ff("q3", b.out(l3), clk);  // the longest path crosses three LUTs
  b.ff("q2", b.out(l2), clk);  // two LUTs
  CDB_ATOM_NODE* r = b.ff("r", b.out(a), clk);  // register -> register: depth 0
  b.output("o", b.out(r));  // register -> pin: depth 0
  init(PHOPT_STRATEGY_POST_QUENCH);
  host_record::clear();
  tdb_api()->show_endpoint_depth_histogram();
  EXPECT_EQ(debug_texts(), (std::vector<std::string>{"Endpoint Depth Histogram", "------------------------",
                                                      "DEPTH: 3      CNT: 1    ", "DEPTH: 2      CNT: 1    ",
                                                      "DEPTH: 1      CNT: 1    ", "DEPTH: 0      CNT: 2    "}));
}

TEST_F(DepthHistogram, EmptyDesignPrintsTheHeaderOnly) {
  init(PHOPT_STRATEGY_POST_QUENCH);
  host_record::clear();
  PHOPT_TRACER().show_endpoint_depth_histogram();
  EXPECT_EQ(debug_texts(), (std::vector<std::string>{"Endpoint Depth Histogram", "------------------------"}));
}

// ---------------------------------------------------------------- atom-level walk across flip-flops

// d -> a (FF) -> l -> q (FF) -> o; q -> m -> r (FF) -> o2; g (a LUT of d) drives q's enable.
class TracerAcrossFlops : public DESIGN_FIXTURE {};

TEST_F(TracerAcrossFlops, ListsDriversFirstAndSkipsGlobalSignals) {
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_OTERM* d = b.out(b.input("d"));
  CDB_ATOM_NODE* a = b.ff("a", d, clk);
  CDB_ATOM_NODE* l = b.lut("l", {b.out(a)}, 0x1);
  CDB_ATOM_NODE* g = b.lut("g", {d}, 0x1);
  CDB_ATOM_NODE* q = b.ff("q", b.out(l), clk, b.out(g));
  b.output("o", b.out(q));
  CDB_ATOM_NODE* m = b.lut("m", {b.out(q)}, 0x1);
  CDB_ATOM_NODE* r = b.ff("r", b.out(m), clk);
  b.output("o2", b.out(r));
  init(PHOPT_STRATEGY_POST_QUENCH);
  struct CASE {
    int global_type;  // of q's enable input
    bool ff_only;
    std::vector<std::string> want;
  } cases[] = {
      {0, false, {"a", "l", "g", "q", "m", "r"}},
      {3, false, {"a", "l", "g", "q", "m", "r"}},
      {1, false, {"a", "l", "q", "m", "r"}},
      {0, true, {"a", "q", "r"}},
  };
  for (const CASE& c : cases) {
    q->get_input_term_by_type(DB_ENA)->set_global_signal_type(c.global_type);
    std::vector<CDB_ATOM_NODE*> out;
    tdb_api()->get_dfs_nodes_acorss_flop(out, c.ff_only);
    EXPECT_EQ(names(out), c.want) << "global " << c.global_type << " ff_only " << c.ff_only;
  }
}

// a (FF) -> black box (one LUT inside) -> q (FF) -> o: both walks see the LUT inside the box.
TEST_F(TracerAcrossFlops, HierarchyIsCrossed) {
  MSG_D::set_channel_level("PHOPT", 2);
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), clk);
  CDB_ATOM_NODE* box = b.black_box("bb", {b.out(a)}, 1);
  CDB_TEST_BUILDER inner(box->get_child_netlist());
  CDB_ATOM_NODE* il = inner.lut("bb|i", {b.out(CDB_TEST_BUILDER::box_input(box, 0))}, 0x1);
  box->get_child_netlist()->connect(CDB_TEST_BUILDER::box_output(box, 0)->get_input_term_by_type(DB_DATAIN), b.out(il));
  b.output("o", b.out(b.ff("q", b.out(box), clk)));
  init(PHOPT_STRATEGY_POST_QUENCH);
  std::vector<CDB_ATOM_NODE*> out;
  tdb_api()->get_dfs_nodes_acorss_flop(out, false);
  EXPECT_EQ(names(out), (std::vector<std::string>{"a", "bb|i", "q"}));
  host_record::clear();
  tdb_api()->show_endpoint_depth_histogram();
  EXPECT_EQ(debug_texts(), (std::vector<std::string>{"Endpoint Depth Histogram", "------------------------",
                                                      "DEPTH: 1      CNT: 1    ", "DEPTH: 0      CNT: 1    "}));
}

// ---------------------------------------------------------------- changed flip-flops

// a0 (FF) -> a (FF) -> l -> q (FF);  b (FF) -> m -> r (FF);  c (FF) -> o;  cg (FF) clocks p (FF).
class ChangedReqFlops : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
    CDB_ATOM_OTERM* d = b.out(b.input("d"));
    CDB_ATOM_NODE* a0 = b.ff("a0", d, clk);
    a = b.ff("a", b.out(a0), clk);
    CDB_ATOM_NODE* l = b.lut("l", {b.out(a)}, 0x1);
    q = b.ff("q", b.out(l), clk);
    CDB_ATOM_NODE* bb = b.ff("b", d, clk);
    m = b.lut("m", {b.out(bb)}, 0x1);
    b.ff("r", b.out(m), clk);
    b.output("o", b.out(b.ff("c", d, clk)));
    p = b.ff("p", d, b.out(b.ff("cg", d, clk)));
    init(PHOPT_STRATEGY_POST_QUENCH);
  }
  int node_id(const CDB_ATOM_ITERM* iterm) { return static_cast<int>(tdb_api()->get_tdb_node_from_iterm(iterm)->get_id()); }

  CDB_ATOM_NODE *a, *q, *m, *p;
};

TEST_F(ChangedReqFlops, UnknownUntilResetThenTheFlopsBeforeAnEdit) {
  PHOPT_TDB_API* api = tdb_api();
  EXPECT_EQ(api->get_changed_req_flops(), nullptr);  // never switched on: unknown
  api->track_changed_flops(true);
  EXPECT_EQ(api->get_changed_req_flops(), nullptr);  // switched, not reset
  api->reset_changed_flops();
  ASSERT_NE(api->get_changed_req_flops(), nullptr);
  EXPECT_TRUE(api->get_changed_req_flops()->empty());
  // m is fed by a instead of b: both drivers' requirements may change, nothing else.
  CDB_ATOM_ITERM* in = m->get_input_term_by_type(DB_DATAA);
  netlist()->connect(in, b.out(a));
  api->move_load(b.out(a), in);
  const std::map<int, CDB_ATOM_NODE*>* flops = api->get_changed_req_flops();
  ASSERT_NE(flops, nullptr);
  EXPECT_EQ(names(*flops), (std::vector<std::string>{"a", "b"}));
  api->reset_changed_flops();
  EXPECT_TRUE(api->get_changed_req_flops()->empty());
}

TEST_F(ChangedReqFlops, WalkStopsAtFlipFlopsAndSkipsClockInputs) {
  struct CASE {
    const char* what;
    std::map<int, int> changed;
    std::vector<std::string> want;
  } cases[] = {
      {"q.D", {{node_id(q->get_input_term_by_type(DB_FF_DATA)), 1}}, {"a"}},  // not a0 behind a
      {"p.CLK", {{node_id(p->get_input_term_by_type(DB_CLOCK)), 1}}, {}},  // cg drives it
      {"none", {}, {}},
  };
  for (const CASE& c : cases) {
    std::map<int, CDB_ATOM_NODE*> flops;
    PHOPT_TRACER().get_changed_req_flops(c.changed, flops);
    EXPECT_EQ(names(flops), c.want) << c.what;
  }
}

TEST_F(ChangedReqFlops, AnIdThatNamesNoNodeIsAnInternalError) {
  TDB_NODE* extra = m_tdb.create_node(0, "extra");
  const int id = static_cast<int>(extra->get_id());
  m_tdb.delete_node(extra->get_id());
  for (int bad : {id, id + 1000, -1}) {
    std::map<int, CDB_ATOM_NODE*> flops;
    expect_internal_error([&] { PHOPT_TRACER().get_changed_req_flops({{bad, 1}}, flops); }, "node");
  }
}

// ---------------------------------------------------------------- deep cones

// A chain of LUTs far deeper than a call stack could follow one frame a level: the walks keep their
// own stacks.
TEST_F(DepthHistogram, DeepChainIsWalkedWithoutRecursion) {
  constexpr int k_depth = 100000;
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_OTERM* prev = b.out(b.ff("a", b.out(b.input("d")), clk));
  for (int i = 0; i < k_depth; ++i) prev = b.out(b.lut("l" + std::to_string(i), {prev}, 0x1));
  b.ff("q", prev, clk);
  init(PHOPT_STRATEGY_POST_QUENCH);
  host_record::clear();
  tdb_api()->show_endpoint_depth_histogram();
  EXPECT_EQ(debug_texts().back(), "DEPTH: 100000  CNT: 1    ");
  std::vector<TDB_NODE*> out;
  tdb_api()->get_post_dfs_nodes(out, 0, nullptr);
  ASSERT_EQ(out.size(), static_cast<size_t>(k_depth) + 2);  // d, a, the LUTs
  EXPECT_EQ(name_of(out[2]), "l0");
  EXPECT_EQ(name_of(out.back()), "l99999");
}

}  // namespace
