// Convex-hull flop placement on a small placed design with timing, and the host hull it uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_test_builder.h"
#include "cfg.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "futil_convex_hull.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_convex_hull.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
#include "place_lab_manager.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "test_support.h"

namespace {

// ---- host hull ----

TEST(FutilConvexHull, CentroidPullsTowardHeavierPins) {
  struct CASE {
    std::vector<FUTIL_CONVEX_HULL_SPINE_DATA::NODE> set0, set1;
    int x, y;
  };
  const std::vector<CASE> cases = {
      {{}, {}, -1, -1},                                              // no pins: the preset stays
      {{{120, 150, -5}}, {}, 3, 3},                                  // one pin
      {{{0, 0, 7}, {400, 0, 7}}, {}, 5, 0},                          // equal weights: the mean
      {{{0, 0, 1}}, {{400, 500, 1}, {400, 0, 1}, {0, 500, 1}}, 5, 5},  // both sets count alike
      {{{0, 0, 0}, {400, 0, 9}}, {}, 9, 0},                          // weights 1 and 10 after the shift
  };
  for (const CASE& c : cases) {
    FUTIL_CONVEX_HULL hull(40.0, 50.0);
    for (const auto& n : c.set0) hull.get_spine_data(0).add_node(n.x, n.y, n.weight);
    for (const auto& n : c.set1) hull.get_spine_data(1).add_node(n.x, n.y, n.weight);
    int x = -1, y = -1;
    hull.get_centroid(&x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(FutilConvexHull, HullAndRoutingDelay) {
  FUTIL_CONVEX_HULL hull(40.0, 50.0);
  EXPECT_EQ(hull.get_x_scale(), 40.0);
  EXPECT_EQ(hull.get_y_scale(), 50.0);
  EXPECT_EQ(hull.routing_delay(1, 1, 4, -1), 3 * 40 + 2 * 50);
  EXPECT_EQ(hull.routing_delay(2, 2, 2, 2), 0);
  for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {2, 0}})
    hull.get_spine_data(0).add_node(x, y, 1);
  const auto h = hull.get_hull();
  ASSERT_EQ(h.size(), 4u);  // the interior and the collinear point are not corners
  EXPECT_EQ(std::make_pair(h[0].x, h[0].y), std::make_pair(0.0, 0.0));
  EXPECT_EQ(std::make_pair(h[1].x, h[1].y), std::make_pair(4.0, 0.0));
  EXPECT_EQ(std::make_pair(h[2].x, h[2].y), std::make_pair(4.0, 4.0));
  EXPECT_EQ(std::make_pair(h[3].x, h[3].y), std::make_pair(0.0, 4.0));
}

// ---- the pass ----

// a (0,0) and b (10,0) feed LUT l at (2,2), which feeds flip-flop q at (2,2) (a packed pair); q
// drives output o at (10,10). c = arith carry LUT at (6,6) feeding flip-flop r at (6,6), r drives
// o2 at (6,0). s: flip-flop at (5,5) fed by input e at (5,5), driving o3 at (5,5); clk at (5,5).
using SETS = std::vector<std::pair<const char*, const char*>>;

class HULL_DESIGN {
 public:
  explicit HULL_DESIGN(std::vector<std::pair<const char*, const char*>> settings = {},
                       const std::string& q_name = "q") {
    for (auto& [k, v] : settings) cfg_set_value(k, v);
    CDB_TEST_BUILDER b;
    auto* clk = b.input("clk");
    auto* a = b.input("a");
    auto* bb = b.input("b");
    auto* l = b.lut("l", {b.out(a), b.out(bb)}, 0x8);
    auto* q = b.ff(q_name, b.out(l), b.out(clk));
    b.output("o", b.out(q));
    auto* ca = b.input("ca");
    auto* c = b.arith("c", {b.out(ca)}, nullptr, 0x2);
    auto* r = b.ff("r", c->get_output_term_by_type(DB_SUM_OUT), b.out(clk));
    b.output("o2", b.out(r));
    auto* e = b.input("e");
    auto* s = b.ff("s", b.out(e), b.out(clk));
    b.output("o3", b.out(s));
    // The pads o and o2 stand far enough from q and r that their output connections pull the
    // flip-flops off their LUTs against the pull of the LUT inputs.
    b.place(clk, 5, 5);
    b.place(a, 0, 0);
    b.place(ca, 0, 6);
    b.place(bb, 10, 0);
    b.place(l, 2, 2);
    b.place(q, 2, 2);
    b.place(b["o"], 20, 20);
    b.place(c, 6, 6);
    b.place(r, 6, 6);
    b.place(b["o2"], 10, 0);
    for (auto* x : {e, s, b["o3"]}) b.place(x, 5, 5);
    FITCC_ENV::get()->set_atom_netlist(b.release());
    m_netlist = FITCC_ENV::get()->get_atom_netlist();
    tdc_get_accessories()->set_tdb_netlist(&m_tdb);
    auto mgr = std::make_unique<HOST_LAB_MANAGER>(m_netlist);
    mgr->add_lab(1, 1);
    FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 1));
    PHOPT_DESIGN::Init(static_cast<PHOPT_STRATEGY_TYPE>(1));
    m_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
    PHOPT_AMU::Init(false, m_upkeep.get());
  }
  ~HULL_DESIGN() {
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    PHOPT_DESIGN::Delete();
    tdc_get_accessories()->set_tdb_netlist(nullptr);
  }
  CDB_ATOM_NODE* atom(const std::string& n) const { return m_netlist->find_atom_by_name(n); }
  std::pair<float, float> loc(const std::string& n) const {
    return {atom(n)->get_eplace_x(), atom(n)->get_eplace_y()};
  }
  bool run() {
    PHOPT_CONVEX_HULL pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    return pass.Run();
  }

 private:
  CDB_ATOM_NETLIST* m_netlist;
  TDB_NETLIST m_tdb;
  std::unique_ptr<PHOPT_AMU_DESIGN_UPKEEP> m_upkeep;
};

using LOC = std::pair<float, float>;

TEST(ConvexHullPass, OffChangesNothing) {
  HULL_DESIGN d;
  EXPECT_TRUE(d.run());
  EXPECT_EQ(d.loc("q"), LOC(2, 2));
  EXPECT_EQ(d.loc("l"), LOC(2, 2));
  EXPECT_EQ(d.loc("r"), LOC(6, 6));
}

TEST(ConvexHullPass, PackedPartner) {
  HULL_DESIGN d;
  EXPECT_EQ(phopt_get_packed_atom(d.atom("q")), d.atom("l"));
  EXPECT_EQ(phopt_get_packed_atom(d.atom("l")), d.atom("q"));
  EXPECT_EQ(phopt_get_packed_atom(d.atom("r")), d.atom("c"));
  EXPECT_EQ(phopt_get_packed_atom(d.atom("s")), nullptr);  // fed by an input pin
  d.atom("l")->set_eplace_location(3, 2);
  EXPECT_EQ(phopt_get_packed_atom(d.atom("q")), nullptr);  // apart
}

// Under action 0 the pair moves together; under action 1 only the flip-flop; a carry-chain partner
// stays under both. (The packing settings are read once a process: one action a test.)
void expect_packed_moves(const SETS& settings, bool lut_moves) {
  HULL_DESIGN d(settings);
  EXPECT_TRUE(d.run());
  EXPECT_NE(d.loc("q"), LOC(2, 2));
  if (lut_moves)
    EXPECT_EQ(d.loc("l"), d.loc("q"));
  else
    EXPECT_EQ(d.loc("l"), LOC(2, 2));
  EXPECT_NE(d.loc("r"), LOC(6, 6));
  EXPECT_EQ(d.loc("c"), LOC(6, 6));
  EXPECT_EQ(d.loc("s"), LOC(5, 5));  // its hull's centroid is where it stands
}

TEST(ConvexHullPass, ActionMoveTakesThePartnerAlong) {
  expect_packed_moves({{"phopt_convex_hull_placement", "on"}}, true);
}

TEST(ConvexHullPass, ActionBreakMovesTheFlipFlopAlone) {
  expect_packed_moves({{"phopt_convex_hull_placement", "on"}, {"phopt_convex_hull_break_packed_ffs", "on"}}, false);
}

// Skipping packed flip-flops keeps q (packed with l) and r (packed with a carry LUT) in place and
// still moves the unpacked flip-flops.
TEST(ConvexHullPass, ActionSkipMovesOnlyUnpackedFlipFlops) {
  HULL_DESIGN d(SETS{{"phopt_convex_hull_placement", "on"}, {"phopt_convex_hull_skip_packed_ffs", "on"}});
  d.atom("s")->set_eplace_location(9, 1);  // away from its centroid (5, 5)
  EXPECT_TRUE(d.run());
  EXPECT_EQ(d.loc("q"), LOC(2, 2));
  EXPECT_EQ(d.loc("l"), LOC(2, 2));
  EXPECT_EQ(d.loc("r"), LOC(6, 6));
  EXPECT_EQ(d.loc("c"), LOC(6, 6));
  EXPECT_NE(d.loc("s"), LOC(9, 1));
}

// The dump never overwrites a file or writes through a link: the next free name takes it.
TEST(ConvexHullPass, DumpTakesTheNextFreeNameAndNeverFollowsALink) {
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("target.txt", "keep");
  ASSERT_EQ(::symlink("target.txt", "phopt_convex_hull.dmp"), 0);
  test_support::write_file("phopt_convex_hull_0.dmp", "old");
  HULL_DESIGN d(SETS{{"phopt_convex_hull_placement", "on"}, {"phopt_convex_hull_dump", "on"}});
  d.run();
  EXPECT_EQ(test_support::read_file("target.txt"), "keep");
  EXPECT_EQ(test_support::read_file("phopt_convex_hull_0.dmp"), "old");
  EXPECT_NE(test_support::read_file("phopt_convex_hull_1.dmp").find(" -> (5,5)\n"), std::string::npos);
}

// The partner's connection pulls only when counted, and then with 200 more.
TEST(ConvexHullPass, PartnerConnectionWeight) {
  HULL_DESIGN d;
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  CDB_ATOM_NODE* q = d.atom("q");
  const int slack = tdb->get_min_slack(q->get_input_term_by_type(DB_FF_DATA));
  FUTIL_CONVEX_HULL with(40.0, 50.0), without(40.0, 50.0);
  phopt_convex_hull_init(with, q, d.atom("l"), true);
  phopt_convex_hull_init(without, q, d.atom("l"), false);
  const auto& w = with.get_spine_data(0).get_nodes();
  ASSERT_EQ(w.size(), without.get_spine_data(0).get_nodes().size() + 1);
  bool found = false;
  for (const auto& n : w)
    if (n.x == 80.0 && n.y == 100.0 && n.weight == -(slack - 200)) found = true;
  EXPECT_TRUE(found);
  // The action form: under 0 the partner comes back and the pair does not pull on itself.
  FUTIL_CONVEX_HULL h0(40.0, 50.0), h1(40.0, 50.0);
  EXPECT_EQ(phopt_convex_hull_init(h0, q, PHOPT_PACKED_ACTION_MOVE), d.atom("l"));
  EXPECT_EQ(phopt_convex_hull_init(h1, q, PHOPT_PACKED_ACTION_BREAK), nullptr);
  EXPECT_EQ(h1.get_spine_data(0).get_nodes().size(), h0.get_spine_data(0).get_nodes().size() + 1);
  EXPECT_EQ(h1.get_spine_data(1).get_nodes().size(), h0.get_spine_data(1).get_nodes().size() + 1);
  FUTIL_CONVEX_HULL hc(40.0, 50.0);
  EXPECT_EQ(phopt_convex_hull_init(hc, d.atom("r"), PHOPT_PACKED_ACTION_MOVE), nullptr);  // carry chain
}

TEST(ConvexHullPass, OnlyRetimedFlipFlops) {
  for (const char* name : {"q~RTM_1", "q~rtm_1"}) {
    HULL_DESIGN d(SETS{{"phopt_convex_hull_placement", "on"}, {"phopt_convex_hull_only_move_retimed_ffs", "on"}}, name);
    d.run();
    EXPECT_NE(d.loc(name), LOC(2, 2)) << name;
    EXPECT_EQ(d.loc("r"), LOC(6, 6));  // no marker
  }
}

TEST(ConvexHullPass, DumpRecordsCentroidsAndMoves) {
  test_support::SCOPED_TEMP_DIR dir;
  HULL_DESIGN d(SETS{{"phopt_convex_hull_placement", "on"}, {"phopt_convex_hull_dump", "on"}});
  d.run();
  const std::string text = test_support::read_file(dir.path() + "/phopt_convex_hull.dmp");
  const auto [qx, qy] = d.loc("q");
  const std::string moved = "Moved (" + std::to_string(static_cast<int>(qx) - 2) + ", " +
                            std::to_string(static_cast<int>(qy) - 2) + ") '";
  EXPECT_NE(text.find(moved + "q'\n"), std::string::npos) << text;
  EXPECT_NE(text.find(moved + "l'\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" -> (5,5)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("'s'"), std::string::npos) << text;
  // A placement outside a pass writes no dump.
  phopt_convex_hull_place_atom(d.atom("r"), PHOPT_PACKED_ACTION_MOVE);
  EXPECT_EQ(test_support::read_file(dir.path() + "/phopt_convex_hull.dmp"), text);
}

}  // namespace

namespace {

TEST(ConvexHullPass, ReportsItsSettingsOnTheModuleChannel) {
  MSG_D::set_channel_level("PHOPT", 2);
  HULL_DESIGN d(SETS{{"phopt_convex_hull_placement", "on"}, {"phopt_convex_hull_break_packed_ffs", "on"}});
  d.run();
  std::string all;
  for (const auto& l : host_record::debug_lines("PHOPT")) all += l.text + "|";
  for (const char* line : {"phopt_convex_hull_move_packed_ffs = 1", "phopt_convex_hull_break_packed_ffs = 1",
                           "phopt_convex_hull_only_move_retimed_ffs = 0", "phopt_convex_hull_dump = 0"})
    EXPECT_NE(all.find(line), std::string::npos) << line << " in " << all;
}

}  // namespace
