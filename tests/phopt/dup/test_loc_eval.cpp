// Location evaluator: edges and margins read from timing, the locations it records and their order,
// the mode rules, the high-fanout mode and its internal errors.
#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "../timing/timing_test_util.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "msg_debug.h"
#include "phopt_cluster_gen.h"
#include "phopt_loc_eval.h"

namespace {

// Builds small netlists on a real LAB manager so that an atom's LAB and its placed location agree.
// The tests follow one order: create the atoms, put them in LABs, call init, take the worst-slack
// map, and only then construct an evaluator, because its margins come from that timing.
class LocEval : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    m_mgr = install_facade(0);
  }
  int lab(int x, int y) { return m_mgr->add_lab(x, y); }
  // One slot counter serves all LABs, six slots to an ALE, so the seventh atom (slot 6) gets ALE
  // 1, fragment 0, even when it goes to a different LAB. A failed assertion here leaves only this
  // helper, not the calling test.
  void put(CDB_ATOM_NODE* atom, int l) {
    ASSERT_TRUE(m_mgr->add_atom_to_lab(atom, l, m_next_slot / 6, m_next_slot % 6));
    ++m_next_slot;
    float x = 0, y = 0;
    if (m_mgr->get_lab_location(l, &x, &y)) b.place(atom, x, y);
  }
  // s (FF, LAB at (10,10)) -> d (LUT, LAB at (10,40)) -> q (FF, LAB at (20,10)): d sits on a detour,
  // and a free LAB at (15,10) lies on the straight path.
  void detour() {
    CDB_ATOM_NODE* clk = b.input("clk");
    s = b.ff("s", b.out(b.input("din")), b.out(clk));
    d = b.lut("d", {b.out(s)}, 0x1);
    q = b.ff("q", b.out(d), b.out(clk));
    b.output("o", b.out(q));
    ls = lab(10, 10);
    const int ld = lab(10, 40);
    lq = lab(20, 10);
    m_on_path = lab(15, 10);
    put(s, ls);
    put(d, ld);
    put(q, lq);
    init(PHOPT_STRATEGY_POST_QUENCH);
    // Read after init, when timing knows the placement. It is a fixture member because the
    // evaluators are given its address.
    map = tdb_api()->get_wns_map();
  }
  CDB_ATOM_ITERM* q_data() const { return q->get_input_term_by_type(DB_FF_DATA); }

  HOST_LAB_MANAGER* m_mgr = nullptr;
  int m_next_slot = 0;
  int m_on_path = -1, ls = -1, lq = -1;
  CDB_ATOM_NODE *s = nullptr, *d = nullptr, *q = nullptr;
  PHOPT_WNS_MAP map;
};

TEST_F(LocEval, DetourDriverMovesOntoThePath) {
  // Set before the evaluation, since the message checked at the end is read back from the debug
  // output of this channel.
  MSG_D::set_channel_level("PHOPT", 3);
  detour();
  PHOPT_LOC_EVAL ev(b.out(d), &map, true, true);
  ASSERT_EQ(ev.m_fanin.size(), 1u);
  ASSERT_EQ(ev.m_fanout.size(), 1u);
  EXPECT_EQ(ev.m_fanout[0].iterm, q_data());
  EXPECT_EQ(ev.m_orig, tdb_api()->get_min_margin(q_data(), map));
  // The single path s -> d -> q runs through both edges, so the margin at q's data input is also
  // the smallest fanin margin.
  EXPECT_EQ(ev.m_orig, ev.m_min_fanin);
  // The detour costs: a direct connection beats the two legs.
  EXPECT_LT(ev.get_rank(), 0);
  ev.eval_locs(nullptr, nullptr, 0, nullptr);
  ASSERT_FALSE(ev.m_best.empty());
  for (size_t i = 0; i < ev.m_best.size(); ++i) {
    EXPECT_FALSE(ev.m_best[i].is_dup);
    // A location is recorded only if it strictly beats the original margin.
    EXPECT_GT(ev.m_best[i].margin, ev.m_orig);
    EXPECT_EQ(ev.m_best[i].index, static_cast<int>(i));
  }
  const PHOPT_LOC_SOLN* best = ev.find_best(false);
  ASSERT_NE(best, nullptr);
  // The best place lies on the straight path from s to q (next to either end or between them).
  EXPECT_TRUE(best->cluster == m_on_path || best->cluster == ls || best->cluster == lq) << best->cluster;
  EXPECT_EQ(best->margin, ev.m_best_move);
  EXPECT_EQ(ev.find_best(true), nullptr);  // move-only
  // Each improvement may print its own line while the search runs, so it is enough that one of the
  // lines names the final best.
  bool announced = false;
  for (const host_record::DEBUG_LINE& line : host_record::debug_lines("PHOPT"))
    announced |= line.text == "NEW BEST MOVE [" + std::to_string(best->x) + "," + std::to_string(best->y) +
                                  "] cl: " + std::to_string(best->cluster) + "  margin: +" + std::to_string(best->margin);
  EXPECT_TRUE(announced);

  // Excluded LABs are not evaluated.
  PHOPT_LOC_EVAL ex(b.out(d), &map, true, false);
  // The keys are the excluded LABs; the same driver without exclusions could choose m_on_path.
  const std::map<int, int> excluded{{m_on_path, 0}};
  ex.eval_locs(nullptr, nullptr, 0, &excluded);
  for (const PHOPT_LOC_SOLN& sol : ex.m_best) EXPECT_NE(sol.cluster, m_on_path);

  // A copy keeps everything; a second run on an evaluator with locations is an internal error.
  PHOPT_LOC_EVAL copy(ev);
  EXPECT_EQ(copy.m_best.size(), ev.m_best.size());
  EXPECT_EQ(copy.m_orig, ev.m_orig);
  // The copy has inherited the recorded locations, which is what makes its first own run fail.
  expect_internal_error([&] { copy.eval_locs(nullptr, nullptr, 0, nullptr); }, "m_best.empty()");
}

TEST_F(LocEval, DuplicateTakingEveryLoadIsNoDuplicate) {
  detour();
  PHOPT_LOC_EVAL ev(b.out(d), &map, false, false);
  // q's data input is the whole fanout of d. A copy taking it would leave the original without
  // loads, so the evaluator falls back to move-only and records nothing.
  const std::vector<CDB_ATOM_ITERM*> loads{q_data()};
  ev.eval_locs(nullptr, &loads, 1, nullptr);
  EXPECT_TRUE(ev.m_move_only);
  EXPECT_FALSE(ev.m_dup_only);
  EXPECT_TRUE(ev.m_best.empty());
}

TEST_F(LocEval, DriverWithoutEdgesRecordsOnlyUnderTheLegaliserOrig) {
  CDB_ATOM_NODE* z = b.lut("z", {b.out(b.input("zi"))}, 0x1);
  const int own = lab(10, 10);
  // The LABs are added out of x order, so the comparison with the cluster generator below also
  // checks the order of the candidates.
  lab(12, 10);
  lab(11, 10);
  put(z, own);
  init(PHOPT_STRATEGY_POST_QUENCH);
  map = tdb_api()->get_wns_map();
  PHOPT_LOC_EVAL ev(b.out(z), &map, true, false);
  EXPECT_TRUE(ev.m_fanout.empty());
  // With no edges nothing bounds the margin, so it stays at INT_MAX, and no location can be
  // strictly better than that.
  EXPECT_EQ(ev.m_orig, INT_MAX);
  ev.eval_locs(nullptr, nullptr, 0, nullptr);
  EXPECT_TRUE(ev.m_best.empty());

  PHOPT_LOC_EVAL legal(b.out(z), &map, true, false);
  // With -1 as the margin to beat, the INT_MAX of each candidate counts as an improvement, so the
  // candidates are recorded after all.
  legal.set_orig_margin(-1);
  legal.eval_locs(nullptr, nullptr, 0, nullptr);
  PHOPT_CLUSTER_GEN gen(z, nullptr);
  gen.init();
  ASSERT_EQ(legal.m_best.size(), gen.get_candidates().size());
  ASSERT_EQ(legal.m_best.size(), 2u);
  for (size_t i = 0; i < legal.m_best.size(); ++i) {
    EXPECT_EQ(legal.m_best[i].cluster, gen.get_candidates()[i].lab);
    EXPECT_EQ(legal.m_best[i].margin, INT_MAX);
  }
}

TEST_F(LocEval, FindBestKeepsTheFirstOfEqualMarginsAndSolutionsSortByMargin) {
  detour();
  PHOPT_LOC_EVAL ev(b.out(d), &map, false, false);
  // Moves are LABs 1, 3 and 4 with margins 50, 80 and 80; duplicates are LABs 2 and 5, both with
  // 70. The ties at 80 and 70 show that a later equal margin does not replace the earlier one.
  ev.m_best = {{false, 1, 50, 0, 0, 0}, {true, 2, 70, 0, 0, 1}, {false, 3, 80, 0, 0, 2},
               {false, 4, 80, 0, 0, 3}, {true, 5, 70, 0, 0, 4}};
  EXPECT_EQ(ev.find_best(false)->cluster, 3);
  EXPECT_EQ(ev.find_best(true)->cluster, 2);
  ev.m_dup_only = true;
  EXPECT_EQ(ev.find_best(false), nullptr);
  std::vector<PHOPT_LOC_SOLN> sorted = ev.m_best;
  // Sorting puts the largest margin first: 80, 80, 70, 70, 50. std::sort promises no order for
  // equal elements, so the expected order within a tie has to come from the comparison.
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> order;
  for (const PHOPT_LOC_SOLN& sol : sorted) order.push_back(sol.cluster);
  EXPECT_EQ(order, (std::vector<int>{3, 4, 2, 5, 1}));
}

TEST_F(LocEval, CheckOkFollowsTheModes) {
  detour();
  PHOPT_LOC_EVAL ev(b.out(d), &map, false, false);
  // The margin to beat is -1, so in the table 0 passes and -1 does not.
  ev.set_orig_margin(-1);
  struct CASE {
    bool move_only, dup_only;
    int dup, move;
    bool ok;
  };
  // Move-only looks at the move margin alone and dup-only at the duplicate margin alone, however
  // good the other one is. With neither mode set, one of the two passing is enough.
  const CASE cases[] = {{true, false, 5, 0, true},   {true, false, 5, -1, false}, {false, true, 0, 5, true},
                        {false, true, -1, 5, false}, {false, false, -1, 0, true}, {false, false, -1, -1, false}};
  for (const CASE& c : cases) {
    ev.m_move_only = c.move_only;
    ev.m_dup_only = c.dup_only;
    EXPECT_EQ(ev.check_ok(c.dup, c.move), c.ok) << c.move_only << c.dup_only << c.dup << c.move;
  }
}

TEST_F(LocEval, HighFanoutModeBoundsTheFanoutSide) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* src = b.ff("src", b.out(b.input("din")), b.out(clk));
  CDB_ATOM_NODE* drv = b.lut("drv", {b.out(src)}, 0x1);
  const int own = lab(10, 10);
  put(src, own);
  put(drv, own);
  // The 45 loads fill rows of 20 from x = 11: load 19 is at (30,12), load 20 at (11,13) and load
  // 44 at (15,14). They get a location but no LAB.
  for (int i = 0; i < 45; ++i) {
    CDB_ATOM_NODE* load = b.ff("q" + std::to_string(i), b.out(drv), b.out(clk));
    b.place(load, static_cast<float>(11 + i % 20), static_cast<float>(12 + i / 20));
  }
  init(PHOPT_STRATEGY_POST_QUENCH);
  map = tdb_api()->get_wns_map();
  PHOPT_LOC_EVAL ev(b.out(drv), &map, true, false);
  ASSERT_EQ(ev.m_fanout.size(), 45u);
  EXPECT_TRUE(ev.m_hf_mode);
  EXPECT_EQ(ev.m_hf_threshold, ev.m_orig + 400);
  EXPECT_TRUE(std::is_sorted(ev.m_fanout.begin(), ev.m_fanout.end()));
}

TEST_F(LocEval, RegpackOnTheWrongEvaluatorIsAnInternalError) {
  detour();
  PHOPT_LOC_EVAL ev(b.out(d), &map, true, false);
  // The flip-flop input passed in must belong to the evaluator's own atom; here the evaluator is
  // for d and the input is on q.
  expect_internal_error([&] { ev.eval_regpack(b.out(d), q_data(), nullptr); }, "ff_iterm->get_my_node() == m_atom");
}

}  // namespace
