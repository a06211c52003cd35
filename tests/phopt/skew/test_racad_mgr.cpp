// The clock-skew manager over the host's retiming utility: skews applied and removed, the saved
// original delays kept in step with deleted and duplicated clock edges, register skews set from a
// reference, and the manager's reports and refusals.
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cfg.h"
#include "../design/design_fixture.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt.h"
#include "phopt_racad_mgr.h"
#include "phopt_tdb_api.h"
#include "rtm_utility.h"
#include "tdb_netlist_cell.h"
#include "tdc_incr.h"

namespace {

// Copies the delays in the order max rise, min rise, max fall, min fall, so a result kept from
// before a change still holds the old values.
PHOPT_TDB_4_DELAY delays_of(const TDB_EDGE* e) {
  int d[4];
  e->get_4_delays(d);
  return PHOPT_TDB_4_DELAY{d[0], d[1], d[2], d[3]};
}

// The text of an internal error is the condition that failed, which lets a test tell which check
// fired. A call that raises none gives "(none)"; other exceptions pass through.
std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    return e.text();
  }
  return "(none)";
}

// Zero counts as neither sign: {3, 5, 0, 1} gives 5 and {-3, -7, -1, 0} gives -7. A single value
// of the opposite sign, as in {3, -2, 0, 1}, makes the result 0.
TEST(ClockSkewDelay, MixedSignsGiveZeroOtherwiseTheValueFarthestFromZero) {
  struct CASE {
    PHOPT_TDB_4_DELAY d;
    int skew;
  };
  const std::vector<CASE> cases = {
      {{3, -2, 0, 1}, 0}, {{3, 5, 0, 1}, 5}, {{-3, -7, -1, 0}, -7}, {{4, -4, 4, -4}, 0}, {{0, 0, 0, 0}, 0}, {{9, 9, 9, 9}, 9},
  };
  for (const CASE& c : cases) EXPECT_EQ(PHOPT_RACAD_MGR::get_clock_skew_delay(c.d), c.skew) << c.d.max_rise << "," << c.d.min_rise;
}

// d -> r1 -> four LUTs -> r2 -> r3 -> o, one clock: r2 captures at the end of the long path and
// launches into a short one, r1 the other way round.
class RacadMgr : public DESIGN_FIXTURE {
 protected:
  // Deleting the manager writes original delays back if skews are still applied, so it comes
  // before the base fixture's clean-up. Tests that have already deleted the manager, or never made
  // one, pass through here too.
  void TearDown() override {
    PHOPT_RACAD_MGR::Delete();
    DESIGN_FIXTURE::TearDown();
  }
  // Separate from start() because some tests set up the design model, the utility or the whole
  // phase themselves.
  void build() {
    clk = b.input("clk");
    r1 = b.ff("r1", b.out(b.input("d")), b.out(clk));
    CDB_ATOM_OTERM* x = b.out(r1);
    for (int i = 0; i < 4; ++i) x = b.out(b.lut("l" + std::to_string(i), {x}, 0x1));
    // The end of the long path is kept so that later flip-flops can be put on the same data as r2.
    tail = x;
    r2 = b.ff("r2", x, b.out(clk));
    r3 = b.ff("r3", b.out(r2), b.out(clk));
    b.output("o", b.out(r3));
  }
  // The design model, then (with a host utility) the manager.
  void start(bool utility = true) {
    // The order matters: the design model is made from the finished netlist, and the utility must
    // exist before Init(), which takes it over. Clearing the record last leaves only messages from
    // the calls under test.
    build();
    init(PHOPT_STRATEGY_POST_APL_BLE);
    if (utility) tdc_get_accessories()->create_rtm_utility();
    PHOPT_RACAD_MGR::Init(PHOPT_STRATEGY_POST_APL_BLE);
    MSG_D::set_channel_level("PHOPT", 4);
    host_record::clear();
  }
  PHOPT_RACAD_MGR* mgr() { return PHOPT_RACAD_MGR::Get(); }
  PHOPT_TDB_API* tdb() { return PHOPT_DESIGN::Get()->get_tdb_api(); }
  // The first clock edge into the flop's keeper.
  TDB_EDGE* clock_edge(CDB_ATOM_NODE* ff) {
    // Visits the timing nodes of the flop's cell, passing over ids without a node, and stops at
    // the first keeper with a clock edge. The result is null if there is none; the tests
    // dereference it directly, so they must pass a register whose clock edge still exists.
    for (uint32_t id : m_tdb.get_cell_from_atom_id(ff->get_id())->get_nodes()) {
      const TDB_NODE* n = m_tdb.get_node(id);
      if (n && n->is_keeper() && !n->begin_clock_edges().at_end()) return *n->begin_clock_edges();
    }
    return nullptr;
  }
  std::vector<PHOPT_TDB_4_DELAY> clock_delays() {
    std::vector<PHOPT_TDB_4_DELAY> out;
    for (CDB_ATOM_NODE* ff : {r1, r2, r3}) out.push_back(delays_of(clock_edge(ff)));
    return out;
  }
  // Asks the manager's static query, in the order r1, r2, r3, unlike clock_delays(), which reads
  // the edges themselves.
  std::vector<int> skews() {
    std::vector<int> out;
    for (CDB_ATOM_NODE* ff : {r1, r2, r3}) out.push_back(PHOPT_RACAD_MGR::get_flop_racad_skew(ff));
    return out;
  }
  // Counts registers whose clock delays are not all zero. This equals the number of skewed ones
  // because the original clock delays in this circuit are zero.
  int skewed_count() {
    int n = 0;
    for (const PHOPT_TDB_4_DELAY& d : clock_delays()) n += !(d == PHOPT_TDB_4_DELAY());
    return n;
  }
  // Takes the minimum over the entries of the worst-slack map; an empty map would give INT_MAX.
  int worst_slack() {
    int worst = INT_MAX;
    for (const auto& [d, v] : tdb()->get_wns_map()) worst = std::min(worst, v.m_worst_slack);
    return worst;
  }
  std::vector<std::string> module_lines() {
    std::vector<std::string> out;
    for (const auto& l : host_record::debug_lines("PHOPT")) out.push_back(l.text);
    return out;
  }
  // A new flip-flop on r2's data with its own timing (not marked as a duplicate).
  CDB_ATOM_NODE* new_timed_flop(const char* name) {
    // The timing graph is installed directly instead of through dup_oterm(), so the manager gets
    // no source register from which to take original delays.
    CDB_ATOM_NODE* ff = b.ff(name, tail, b.out(clk));
    tdb()->install_timing_graph(b.out(ff));
    return ff;
  }

  CDB_ATOM_NODE *clk = nullptr, *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
  CDB_ATOM_OTERM* tail = nullptr;
};

// Applying still sets the enabled flag, but no delay is written: the skew of 55 is dropped, show
// prints nothing, and remove has nothing to undo.
TEST_F(RacadMgr, WithoutAHostUtilityOnlyTheFlagMoves) {
  start(false);
  EXPECT_FALSE(mgr()->is_available());
  const auto before = clock_delays();
  PHOPT_RACAD_MGR::apply_racad(true);
  EXPECT_TRUE(PHOPT_RACAD_MGR::is_racad_enabled());
  EXPECT_EQ(skews(), (std::vector<int>{0, 0, 0}));
  PHOPT_RACAD_MGR::set_flop_racad_skew(r2, 55, r1);
  PHOPT_RACAD_MGR::show_flop_racad_skew(r2);
  PHOPT_RACAD_MGR::remove_racad();
  EXPECT_FALSE(PHOPT_RACAD_MGR::is_racad_enabled());
  EXPECT_EQ(clock_delays(), before);
  EXPECT_TRUE(module_lines().empty());
  // With no utility taken over at Init(), deletion has none to give back, so the host's slot stays
  // empty.
  PHOPT_RACAD_MGR::Delete();
  EXPECT_EQ(tdc_get_accessories()->get_rtm_utility(), nullptr);
}

// Init() is left out on purpose: the static calls must accept a missing manager, leave the flag
// false and answer a skew of 0.
TEST_F(RacadMgr, NoManagerNoEffect) {
  build();
  init(PHOPT_STRATEGY_POST_APL_BLE);
  PHOPT_RACAD_MGR::apply_racad(true);
  EXPECT_FALSE(PHOPT_RACAD_MGR::is_racad_enabled());
  EXPECT_EQ(PHOPT_RACAD_MGR::get_flop_racad_skew(r2), 0);
}

// Ownership moves at Init(), after which the host's slot is empty, and moves back at Delete().
TEST_F(RacadMgr, TheManagerHoldsTheHostUtilityUntilItIsDeleted) {
  start();
  EXPECT_TRUE(mgr()->is_available());
  EXPECT_EQ(tdc_get_accessories()->get_rtm_utility(), nullptr);
  PHOPT_RACAD_MGR::Delete();
  EXPECT_NE(tdc_get_accessories()->get_rtm_utility(), nullptr);
}

TEST_F(RacadMgr, AUtilityWithoutTimingNetlistIsRefused) {
  // The netlist is taken away before the utility is created, so the utility has none when Init()
  // checks it.
  tdc_get_accessories()->set_tdb_netlist(nullptr);
  tdc_get_accessories()->create_rtm_utility();
  EXPECT_EQ(error_text([] { PHOPT_RACAD_MGR::Init(PHOPT_STRATEGY_POST_APL_BLE); }), "m_tdb_netlist");
}

class RacadApply : public RacadMgr, public ::testing::WithParamInterface<bool> {};

// Runs once for each value of the incremental setting. Whatever the setting, timing must be
// consistent and back in incremental mode after both apply and remove.
TEST_P(RacadApply, BalancesTheRegistersAndRemoveRestoresTiming) {
  cfg_set_value("phopt_racad_disengage_incremental", GetParam() ? "on" : "off");
  start();
  const PHOPT_WNS_MAP before = tdb()->get_wns_map();
  const int worst_before = worst_slack();
  std::vector<int> first;
  // Both values of the argument must give the same skews. The second round also shows that a
  // removal leaves a state from which skews can be applied again.
  for (bool pre : {true, false}) {
    PHOPT_RACAD_MGR::apply_racad(pre);
    ASSERT_TRUE(PHOPT_RACAD_MGR::is_racad_enabled());
    const std::vector<int> s = skews();
    EXPECT_LT(s[0], 0);  // r1 launches into the long path: its clock comes earlier
    EXPECT_GT(s[1], 0);  // r2 captures it: its clock comes later
    EXPECT_GT(worst_slack(), worst_before);
    EXPECT_TRUE(tdb()->get_tdc_incr()->check_slack());
    EXPECT_TRUE(tdb()->get_tdc_incr()->is_incremental_mode());
    EXPECT_EQ(tdc_get_accessories()->get_rtm_utility(), nullptr);
    // All three clock edges are saved, including any whose skew turns out to be zero, so this size
    // may exceed the count in the message.
    EXPECT_EQ(mgr()->get_saved_skews().size(), 3u);
    // Taken before the removal, which brings the count to zero; the removal message must then name
    // the same number.
    const int n = skewed_count();
    EXPECT_EQ(module_lines().back(), "Set " + std::to_string(n) + " racad clock skews");
    if (first.empty()) first = s;
    EXPECT_EQ(s, first) << "pre " << pre;

    PHOPT_RACAD_MGR::remove_racad();
    EXPECT_FALSE(PHOPT_RACAD_MGR::is_racad_enabled());
    EXPECT_EQ(skewed_count(), 0);
    EXPECT_TRUE(mgr()->get_saved_skews().empty());
    EXPECT_EQ(module_lines().back(), "Set " + std::to_string(n) + " orig clock skews");
    EXPECT_EQ(tdb()->get_wns_map(), before);
    EXPECT_TRUE(tdb()->get_tdc_incr()->check_slack());
    EXPECT_TRUE(tdb()->get_tdc_incr()->is_incremental_mode());
  }
}

INSTANTIATE_TEST_SUITE_P(DisengageIncremental, RacadApply, ::testing::Bool());

// The second call must not log, move the delays or save the skewed values as if they were the
// originals. Were that to happen, the final removal would put the skews back instead of zeros.
TEST_F(RacadMgr, ApplyingTwiceIsApplyingOnce) {
  start();
  PHOPT_RACAD_MGR::apply_racad(true);
  const auto lines = module_lines();
  const auto once = clock_delays();
  PHOPT_RACAD_MGR::apply_racad(true);
  EXPECT_EQ(module_lines(), lines);
  EXPECT_EQ(clock_delays(), once);
  PHOPT_RACAD_MGR::remove_racad();
  EXPECT_EQ(skewed_count(), 0);
}

TEST_F(RacadMgr, ApplyingWhileTheHostHoldsAUtilityIsRefused) {
  start();
  // Init() emptied the host's slot, so a second utility can be created there. Applying requires
  // the slot to be empty and stops on that condition.
  tdc_get_accessories()->create_rtm_utility();
  EXPECT_EQ(error_text([] { PHOPT_RACAD_MGR::apply_racad(true); }), "!tdc->get_rtm_utility()");
}

TEST_F(RacadMgr, ADeletedClockEdgeIsForgotten) {
  start();
  PHOPT_RACAD_MGR::apply_racad(true);
  // The id is read first because the edge can no longer be looked up once it is deleted.
  const uint32_t gone = clock_edge(r2)->get_id();
  m_tdb.delete_edge(gone);
  EXPECT_EQ(mgr()->get_saved_skews().count(static_cast<int>(gone)), 0u);
  EXPECT_EQ(mgr()->get_saved_skews().size(), 2u);
  // The removal must pass over the deleted edge without an error. restore_clock_skews() refuses a
  // map that names a missing edge, so the saved entry has to go together with the edge.
  PHOPT_RACAD_MGR::remove_racad();
  EXPECT_EQ(delays_of(clock_edge(r1)), PHOPT_TDB_4_DELAY());
  EXPECT_TRUE(host_record::internal_errors().empty());
}

// The copy is made while skews are applied, so two values must carry over: the edge takes r2's
// present skew, and the saved map takes r2's delay from before the skew. Saving the present value
// instead would make the skew permanent.
TEST_F(RacadMgr, ADuplicatedRegisterGetsItsSourcesOriginalClockDelays) {
  start();
  const PHOPT_TDB_4_DELAY orig = delays_of(clock_edge(r2));
  PHOPT_RACAD_MGR::apply_racad(true);
  CDB_ATOM_NODE* copy = b.ff("r2_copy", tail, b.out(clk));
  tdb()->dup_oterm(b.out(r2), b.out(copy));
  EXPECT_EQ(PHOPT_RACAD_MGR::get_flop_racad_skew(copy), PHOPT_RACAD_MGR::get_flop_racad_skew(r2));
  EXPECT_EQ(mgr()->get_saved_skews().at(static_cast<int>(clock_edge(copy)->get_id())), orig);
  PHOPT_RACAD_MGR::remove_racad();
  EXPECT_EQ(delays_of(clock_edge(copy)), orig);
  EXPECT_EQ(delays_of(clock_edge(r2)), orig);
}

TEST_F(RacadMgr, ADuplicateMarkOfARegisterClockEdgeOntoAnotherKindOfEdgeIsRefused) {
  start();
  PHOPT_RACAD_MGR::apply_racad(true);
  const TDB_NODE* keeper3 = clock_edge(r3)->get_dst_node();
  uint32_t data_into_keeper = TDB_INVALID_ID;
  // The loop keeps the id of the last data edge into r3's keeper; any one of them would serve.
  for (auto it = keeper3->begin_fanin_edges(TDB_EDGE_FANIN_TYPE_DATA); !it.at_end(); ++it) data_into_keeper = (*it)->get_id();
  ASSERT_NE(data_into_keeper, TDB_INVALID_ID);
  const uint32_t not_into_keeper = clock_edge(r3)->get_src_node()->get_first_fanin_id();
  ASSERT_NE(not_into_keeper, TDB_INVALID_ID);
  const uint32_t src = clock_edge(r2)->get_id();
  // The target's end node is checked before its fan-in type. The first target does not end at a
  // keeper; the second does, but as a data edge, so it fails the later check.
  EXPECT_EQ(error_text([&] { m_tdb.mark_edge_as_duplicate(src, not_into_keeper); }), "target_edge->get_dst_node()->is_keeper()");
  EXPECT_EQ(error_text([&] { m_tdb.mark_edge_as_duplicate(src, data_into_keeper); }),
            "target_edge->deprecated_get_edge_fanin_type() == TDB_EDGE_FANIN_TYPE_CLOCK");
  // A data edge as the source is not a register clock edge: nothing to carry over.
  EXPECT_EQ(error_text([&] { m_tdb.mark_edge_as_duplicate(data_into_keeper, not_into_keeper); }), "(none)");
}

TEST_F(RacadMgr, ANewRegisterTakesItsSkewNowAndItsReferencesOriginalDelaysLater) {
  start();
  const PHOPT_TDB_4_DELAY orig = delays_of(clock_edge(r2));
  // This flop exists before the skews are applied, so a call made too early can be seen to leave
  // its clock delays alone.
  CDB_ATOM_NODE* idle = new_timed_flop("idle");
  PHOPT_RACAD_MGR::set_flop_racad_skew(idle, 40, r2);  // not applied: nothing
  EXPECT_EQ(delays_of(clock_edge(idle)), orig);

  PHOPT_RACAD_MGR::apply_racad(true);
  CDB_ATOM_NODE* with_ref = new_timed_flop("with_ref");
  CDB_ATOM_NODE* without_ref = new_timed_flop("without_ref");
  // The reference supplies the delays to restore later, not the skew, which is passed as a number.
  // Here that number is r2's own skew, so both registers match now and after removal.
  PHOPT_RACAD_MGR::set_flop_racad_skew(with_ref, PHOPT_RACAD_MGR::get_flop_racad_skew(r2), r2);
  PHOPT_RACAD_MGR::set_flop_racad_skew(without_ref, 77, nullptr);
  EXPECT_EQ(PHOPT_RACAD_MGR::get_flop_racad_skew(with_ref), PHOPT_RACAD_MGR::get_flop_racad_skew(r2));
  // One skew value is written to all four delays, so 77 becomes {77, 77, 77, 77}.
  EXPECT_EQ(delays_of(clock_edge(without_ref)), (PHOPT_TDB_4_DELAY{77, 77, 77, 77}));
  PHOPT_RACAD_MGR::remove_racad();
  EXPECT_EQ(delays_of(clock_edge(with_ref)), orig);
  // Without a reference it gets back the delays it had before its skew was set.
  EXPECT_EQ(delays_of(clock_edge(without_ref)), orig);
}

// A skew belongs to a register with exactly one clock edge. With two there would be no single edge
// to read or write, so the queries stop instead of picking one.
TEST_F(RacadMgr, FlopQueriesRefuseWhatIsNotOneRegisterClockEdge) {
  start();
  PHOPT_RACAD_MGR::apply_racad(true);
  CDB_ATOM_NODE* lut = b["l0"];
  EXPECT_EQ(error_text([&] { PHOPT_RACAD_MGR::get_flop_racad_skew(lut); }), "flop->is_ff()");
  // A second clock edge into r3's keeper.
  TDB_EDGE* e = clock_edge(r3);
  m_tdb.create_edge(e->get_src_id(), e->get_dst_id(), TDB_EDGE_FANIN_TYPE_CLOCK);
  EXPECT_EQ(error_text([&] { PHOPT_RACAD_MGR::get_flop_racad_skew(r3); }), "clk_edges.size() == 1");
  EXPECT_EQ(error_text([&] { PHOPT_RACAD_MGR::set_flop_racad_skew(r3, 1, nullptr); }), "clk_edges.size() == 1");
  // r2 itself has one clock edge, so the call gets as far as the reference and fails on r3's two.
  EXPECT_EQ(error_text([&] { PHOPT_RACAD_MGR::set_flop_racad_skew(r2, 1, r3); }), "org_clk_edges.size() == 1");
}

TEST_F(RacadMgr, ShowPrintsEachRegisterClockEdgeWithItsSkew) {
  start();
  PHOPT_RACAD_MGR::apply_racad(true);
  // Drops the message from applying the skews, so that the line printed by show is the only one
  // left.
  host_record::clear();
  PHOPT_RACAD_MGR::show_flop_racad_skew(r2);
  const int skew = PHOPT_RACAD_MGR::get_flop_racad_skew(r2);
  EXPECT_EQ(module_lines(), (std::vector<std::string>{"Clock r2|CLK: skew " + std::to_string(skew)}));
}

// Uses maps owned by the test, from clock edge id to four delays, with no skews applied, to
// exercise the save and restore steps that the manager offers directly.
TEST_F(RacadMgr, RestoreWritesOnlyWhatDiffersAndNamesMissingEdges) {
  start();
  PHOPT_SKEW_MAP now;
  mgr()->save_clock_skews(now, "now");
  ASSERT_EQ(now.size(), 3u);
  const std::vector<PHOPT_TDB_4_DELAY> before = clock_delays();
  mgr()->restore_clock_skews(now, "now");
  // Read after the first restore, so the increase checked below comes from restoring the empty
  // map.
  const uint64_t updates = tdb()->get_tdc_incr()->get_update_count();
  mgr()->restore_clock_skews(PHOPT_SKEW_MAP(), "empty");
  EXPECT_EQ(module_lines(), (std::vector<std::string>{"Set 0 now clock skews", "Set 0 empty clock skews"}));
  EXPECT_EQ(clock_delays(), before);
  EXPECT_GT(tdb()->get_tdc_incr()->get_update_count(), updates);  // timing is updated all the same

  PHOPT_SKEW_MAP one;
  // Only r2's edge is named and its delays differ from {5, 5, 5, 5}, so exactly one edge is
  // counted as set.
  one[static_cast<int>(clock_edge(r2)->get_id())] = PHOPT_TDB_4_DELAY{5, 5, 5, 5};
  mgr()->restore_clock_skews(one, "one");
  EXPECT_EQ(module_lines().back(), "Set 1 one clock skews");
  EXPECT_EQ(PHOPT_RACAD_MGR::Get()->get_flop_skew(r2), 5);

  // The ids tried are a negative one, the first past the end and one far beyond it.
  for (int bad : {-1, static_cast<int>(m_tdb.get_edge_count()), 1 << 20}) {
    PHOPT_SKEW_MAP m;
    m[bad] = PHOPT_TDB_4_DELAY();
    EXPECT_EQ(error_text([&] { mgr()->restore_clock_skews(m, "bad"); }), "edge") << bad;
  }
  // The test's own map keeps its entry for r3 when the edge is deleted, unlike the manager's saved
  // map, so restoring from it is refused.
  const int deleted = static_cast<int>(clock_edge(r3)->get_id());
  m_tdb.delete_edge(static_cast<uint32_t>(deleted));
  EXPECT_EQ(error_text([&] { mgr()->restore_clock_skews(now, "now"); }), "edge");
}

// Reports go to the TDC channel, which needs its own level. Each title is the text up to the first
// line break, and the order of the two titles is checked as well.
TEST_F(RacadMgr, TheDebugSettingReportsFmaxAfterApplyAndRemove) {
  cfg_set_value("phopt_racad_debug", "on");
  cfg_set_value("report_fmax_per_phase", "on");
  start();
  MSG_D::set_channel_level("TDC", 4);
  PHOPT_RACAD_MGR::apply_racad(true);
  PHOPT_RACAD_MGR::remove_racad();
  std::vector<std::string> titles;
  for (const auto& l : host_record::debug_lines("TDC"))
    if (l.text.rfind("Fmax (", 0) == 0) titles.push_back(l.text.substr(0, l.text.find('\n')));
  EXPECT_EQ(titles, (std::vector<std::string>{"Fmax (After apply RACAD)", "Fmax (After remove RACAD)"}));
}

TEST_F(RacadMgr, DeletingTheManagerWithSkewsAppliedPutsTheOriginalDelaysBack) {
  start();
  const auto orig = clock_delays();
  PHOPT_RACAD_MGR::apply_racad(true);
  ASSERT_GT(skewed_count(), 0);
  // The edges are collected while the manager exists and read after it is gone, so the same edges
  // are compared on both sides of the deletion.
  std::vector<TDB_EDGE*> edges;
  for (CDB_ATOM_NODE* ff : {r1, r2, r3}) edges.push_back(clock_edge(ff));
  PHOPT_RACAD_MGR::Delete();
  EXPECT_FALSE(PHOPT_RACAD_MGR::is_racad_enabled());
  std::vector<PHOPT_TDB_4_DELAY> after;
  for (TDB_EDGE* e : edges) after.push_back(delays_of(e));
  EXPECT_EQ(after, orig);
  EXPECT_NE(tdc_get_accessories()->get_rtm_utility(), nullptr);
}

TEST_F(RacadMgr, ThePostBlePhaseReportsFmaxWithTheSkewsAndLeavesTheDelaysAsTheyWere) {
  build();
  // No design model or manager is made here; phopt() has to set up its own. The utility must
  // already be waiting in the host's slot for the phase to use it.
  install_facade(1);
  for (const char* name : {"clk", "d", "r1", "l0", "l1", "l2", "l3", "r2", "r3", "o"}) b.place(b[name], 2.0f, 3.0f);
  tdc_get_accessories()->create_rtm_utility();
  cfg_set_value("report_fmax_post_ble_racad_fmax", "on");
  MSG_D::set_channel_level("PHOPT", 4);
  MSG_D::set_channel_level("TDC", 4);
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_APL_BLE), 1);
  FMAIN_ENV::install_placer_facade(nullptr);
  std::vector<std::string> sets;
  for (const std::string& l : module_lines())
    if (l.rfind("Set ", 0) == 0) sets.push_back(l);
  // One line comes from applying and one from removing. The first must not report zero, since the
  // comparison of the two counts would then hold even if nothing had been skewed.
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_NE(sets[0], "Set 0 racad clock skews");
  // Cutting each line before its label leaves "Set n", so equal texts mean that as many edges were
  // restored as were skewed.
  EXPECT_EQ(sets[0].substr(0, sets[0].find(" racad")), sets[1].substr(0, sets[1].find(" orig")));
  bool reported = false;
  for (const auto& l : host_record::debug_lines("TDC")) reported |= l.text.rfind("Fmax (After Phopt Post-BLE RACAD)", 0) == 0;
  EXPECT_TRUE(reported);
  EXPECT_FALSE(PHOPT_RACAD_MGR::is_racad_enabled());
  EXPECT_NE(tdc_get_accessories()->get_rtm_utility(), nullptr);
  EXPECT_EQ(skewed_count(), 0);
}

// ---------------------------------------------------------------- the host utility itself

TEST_F(RacadMgr, TheUtilityWritesItsOffsetsAndItsFinalStepPutsTheDelaysBack) {
  // Drives the utility without a manager. Timing is brought up to date first, then prepare(),
  // compute_clock_skews() and finish() follow in that order.
  build();
  init(PHOPT_STRATEGY_POST_APL_BLE);
  MSG_D::set_channel_level("RTM", 4);
  RTM_UTILITY* rtm = tdc_get_accessories()->create_rtm_utility();
  tdb()->full_update_timing(false);
  rtm->prepare();
  const int n = rtm->compute_clock_skews();
  // The offsets hold one entry for each skewed register, so their number, the return value and the
  // count of changed clock edges must agree.
  EXPECT_EQ(n, static_cast<int>(rtm->get_offsets().size()));
  EXPECT_EQ(n, skewed_count());
  int largest = 0;
  for (const auto& [keeper, offset] : rtm->get_offsets()) {
    EXPECT_EQ(delays_of(*m_tdb.get_node(keeper)->begin_clock_edges()), (PHOPT_TDB_4_DELAY{offset, offset, offset, offset}));
    // Compares magnitudes but keeps the sign, since the message prints the signed offset. Of two
    // equal magnitudes the first one met stays.
    if (std::abs(offset) > std::abs(largest)) largest = offset;
  }
  rtm->finish(1, 1);
  EXPECT_EQ(skewed_count(), 0);
  std::vector<std::string> lines;
  for (const auto& l : host_record::debug_lines("RTM")) lines.push_back(l.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Skewed " + std::to_string(n) + " registers (largest offset " +
                                             std::to_string(largest) + ")"}));
}

// The limit applies to both directions. r2 must reach exactly 3, which shows that a larger skew is
// cut down to the limit and not dropped.
TEST_F(RacadMgr, TheUtilityOffsetIsLimitedBySetting) {
  cfg_set_value("rtm_max_clock_skew", "3");
  start();
  PHOPT_RACAD_MGR::apply_racad(true);
  for (int s : skews()) EXPECT_LE(std::abs(s), 3);
  EXPECT_EQ(skews()[1], 3);
}

}  // namespace
