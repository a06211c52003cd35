// The retiming pass run: refused and empty runs, the profile bin, the statistics, the slow-domain
// skip and the floating-atom check; and on pipelines with unbalanced stages, kept moves that raise
// the worst slack, a retimed netlist proven equivalent by berkeley-abc, and the same result on one
// thread and on eight.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "gen_adder_netlist.h"
#include "gen_pipeline_netlist.h"
#include "gen_profile_bins.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_retime.h"
#include "place_design.h"
#include "put_processor_manager.h"
#include "retime_fixture.h"
#include "sim_from_atoms.h"
#include "test_support.h"

namespace {

bool has_line(const std::string& text) {
  const std::vector<std::string> lines = retime_lines();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// Lanes 4, a stage of one LUT level and one of four: the second stage is the critical one.
GEN_PIPELINE_PARAMS unbalanced() {
  GEN_PIPELINE_PARAMS p;
  p.lanes = 4;
  p.depths = {1, 8};
  return p;
}

class RetimeRun : public RETIME_FIXTURE {
 protected:
  void SetUp() override {
    RETIME_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT::Retime", 1);
    cfg_set_value("phopt_run_late_retime", "on");
    cfg_set_value("tdc_clock_period", "1000");
  }
  struct OUTCOME {
    std::string fingerprint;
    int cost_before = 0;
    int cost_after = 0;
    unsigned tried = 0;
    unsigned succeeded = 0;
    int threads = 0;
  };
  // Runs the pass over all domains after quench on the design placed into LABs by the host's
  // placer, as every atom is after quench.
  OUTCOME run_pass() {
    DMGR_UTILITY::set_current_device(25);
    std::string error;
    EXPECT_TRUE(place_netlist(netlist(), place_default_options(), PLACE_STAGE::LEGAL, nullptr, &error)) << error;
    start(25, PHOPT_STRATEGY_POST_QUENCH);
    OUTCOME o;
    o.cost_before = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
    PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_TRUE(pass.Run());
    o.cost_after = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
    o.tried = pass.m_moves_tried;
    o.succeeded = pass.m_moves_succeeded;
    o.fingerprint = cdb_netlist_fingerprint(*netlist());
    o.threads = pass.get_thread_count();
    return o;
  }
  // The design model and editing singleton go; the netlist stays.
  void stop() {
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    PHOPT_DESIGN::Delete();
  }
  // Timing netlists of runs on designs of their own; they outlive the design models of TearDown.
  std::vector<std::unique_ptr<TDB_NETLIST>> m_run_tdbs;
};

TEST_F(RetimeRun, RefusedAndEmptyRuns) {
  b.output("o", b.out(b.lut("l", {b.out(b.input("a"))}, 0x1)));
  // Phase 4 is never retimed.
  start(25, PHOPT_STRATEGY_POST_LEGALIZER);
  {
    PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_TRUE(pass.Run());
    EXPECT_EQ(retime_lines(), std::vector<std::string>{"PHOPT Retime disabled."});
    EXPECT_TRUE(host_record::profile_events().empty());
  }
  stop();
  host_record::clear();
  // Without flops: the bin opens and closes, and the statistics are not reached.
  start(25, PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(pass.Run());
  EXPECT_EQ(retime_lines(), (std::vector<std::string>{"Collected 0 retime-able flops.", "Queue size set to 0.",
                                                      "No flops in design!"}));
  EXPECT_EQ(pass.SuccessRate(), 0.0f);
  EXPECT_FALSE(pass.observers_attached());
  EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 0);
  const std::vector<host_record::PROFILE_EVENT> events = host_record::profile_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "Post Quench Retime");
  EXPECT_EQ(events[0].tag, "PHOPT Retime");
  // A run with a critical range of its own gives both ranges back.
  pass.set_crit_range(7);
  pass.set_flop_range(9);
  EXPECT_TRUE(pass.RunCritRange(50));
  EXPECT_EQ(pass.get_crit_range(), 7);
  EXPECT_EQ(pass.get_flop_range(), 9);
}

// Flops without any move: the pass stops on the exhausted list and prints zero statistics.
TEST_F(RetimeRun, StatisticsOfARunWithoutMoves) {
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* f0 = b.ff("f0", b.out(b.input("d")), clk);
  b.output("o", b.out(b.ff("f1", b.out(f0), clk)));
  cfg_set_value("phopt_retime_along_wire", "on");
  run_pass();
  const std::vector<std::string> lines = retime_lines();
  const std::vector<std::string> tail(lines.end() - std::min<size_t>(lines.size(), 12), lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Stopping since no further improvement can be done.",
                                            "========================================",
                                            "PHOPT Retiming Statistics:",
                                            "----------------------------------------",
                                            "Num Moves Tried: 0",
                                            "Num Moves Succeeded: 0 [0.00%]",
                                            "Fmax improving moves: 0 [0.00%]",
                                            "Num Flops Added: 0",
                                            "Num LUTs Added: 0",
                                            "Num Forward Moves Alonged Wire: 0",
                                            "Num Backward Moves Alonged Wire: 0",
                                            "----------------------------------------"}));
}

TEST_F(RetimeRun, UnbalancedPipelineGetsFasterAndStaysEquivalent) {
  CDB_TEST_BUILDER ref;
  gen_pipeline_netlist(ref, unbalanced());
  gen_pipeline_netlist(b, unbalanced());
  const OUTCOME o = run_pass();
  EXPECT_GT(o.succeeded, 0u);
  EXPECT_GE(o.tried, o.succeeded);
  EXPECT_GT(o.cost_after, o.cost_before);
  EXPECT_TRUE(has_line("Num Moves Tried: " + std::to_string(o.tried)));
  EXPECT_TRUE(host_record::internal_errors().empty());
  const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 400, 11);
  EXPECT_TRUE(r.equal()) << r.error << " " << r.first_output();
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*ref.netlist(), *netlist(), "rtm_run", &log)) << log;
}

// A registered eight-bit adder whose worst path runs along its carry chain: only a move over the
// whole chain can shorten it, and the pass makes one and gains slack.
TEST_F(RetimeRun, CarryChainMoveShortensTheWorstPath) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  DMGR_UTILITY::set_current_device(25);
  GEN_ADDER_PARAMS p;
  p.bits = 8;
  CDB_TEST_BUILDER ref;
  gen_adder_netlist(ref, p);
  gen_adder_netlist(b, p);
  const OUTCOME o = run_pass();
  EXPECT_GT(o.succeeded, 0u);
  EXPECT_GT(o.cost_after, o.cost_before);
  int chain_moves = 0;
  for (const std::string& line : retime_lines())
    if (line.rfind("FwdSucessCC[", 0) == 0 || line.rfind("BwdSucessCC[", 0) == 0) ++chain_moves;
  EXPECT_GT(chain_moves, 0);
  EXPECT_TRUE(host_record::internal_errors().empty());
  EXPECT_TRUE(PHOPT_DESIGN::Get()->check_legal_labs());
  const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 400, 13);
  EXPECT_TRUE(r.equal()) << r.error << " " << r.first_output();
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*ref.netlist(), *netlist(), "rtm_run_chain", &log)) << log;
}

// Consecutive accepts that leave the worst slack as it was end the pass at the limit (lanes whose
// registers move without changing the worst path).
TEST_F(RetimeRun, StopsAtTheLimitOfNonCriticalAccepts) {
  cfg_set_value("phopt_retime_max_non_crit_accepts", "2");
  cfg_set_value("phopt_retime_flop_range", "100");
  cfg_set_value("tdc_clock_period", "2500");
  GEN_PIPELINE_PARAMS p;
  p.lanes = 6;
  p.depths = {2, 8, 2, 8};
  gen_pipeline_netlist(b, p);
  const OUTCOME o = run_pass();
  EXPECT_TRUE(has_line("Stopping on reaching threshold for continuous non-critical acceptances."));
  EXPECT_FALSE(has_line("Stopping since no further improvement can be done."));
  EXPECT_GE(o.succeeded, 2u);
}

// The flop manager's loops and the candidate search run on the host's thread limit; one thread and
// eight give the same netlist and the same slack.
TEST_F(RetimeRun, SameResultOnOneAndEightThreads) {
  GEN_PIPELINE_PARAMS p = unbalanced();
  p.lanes = 200;  // 600 flops: enough for the flop manager's parallel loops
  cfg_set_value("phopt_run_multi_thread", "on");
  cfg_set_value("phopt_parallel_threshold_fanout", "1");
  OUTCOME one, eight;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    CDB_TEST_BUILDER fresh;
    gen_pipeline_netlist(fresh, p);
    FITCC_ENV::get()->set_atom_netlist(fresh.release());
    // Owned by the fixture: should the run throw, the design model that observes it goes first.
    m_run_tdbs.push_back(std::make_unique<TDB_NETLIST>());
    tdc_get_accessories()->set_tdb_netlist(m_run_tdbs.back().get());
    PUT_PROCESSOR_MANAGER::set_max_threads(threads);
    (threads == 1 ? one : eight) = run_pass();
    stop();
    tdc_get_accessories()->set_tdb_netlist(&m_tdb);
  }
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
  EXPECT_EQ(one.threads, 1);
  EXPECT_EQ(eight.threads, 8);
  EXPECT_GT(one.succeeded, 0u);
  EXPECT_EQ(one.fingerprint, eight.fingerprint);
  EXPECT_EQ(one.cost_after, eight.cost_after);
  EXPECT_EQ(one.tried, eight.tried);
}

// A clock far from its constraint is not retimed: period 20000 ps and real worst slack -30000 ps is
// skipped with the warning; -19000 ps is retimed.
TEST_F(RetimeRun, SlowDomainIsSkipped) {
  gen_pipeline_netlist(b, unbalanced());
  struct ROW {
    const char* period;
    int expect_skip;
  };
  cfg_set_value("phopt_rtm_deep_critical_thre", "1");
  start(25, PHOPT_STRATEGY_POST_QUENCH);
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  ASSERT_EQ(map.size(), 1u);
  const TDC_INCR_WNS_DOMAIN domain = map.begin()->first;
  const int wns = map.begin()->second.m_real_worst_slack;
  ASSERT_LT(wns, -500);  // below thre x -500 with thre 1
  {
    PHOPT_RETIME pass(nullptr, domain);
    host_record::clear();
    EXPECT_TRUE(pass.SkipRtmForSlowFmaxDomain());
    const std::vector<std::string> lines = retime_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("WARNING: Clock: '", 0), 0u) << lines[0];
    char expect[128];
    std::snprintf(expect, sizeof expect, "FMax: %f MHz, is unlikely to meet the %f MHz constraint.",
                  1000000.0 / (1000 - wns), 1000000.0 / 1000);
    EXPECT_NE(lines[0].find(expect), std::string::npos) << lines[0];
    // A skipped first run collects nothing and ends at once.
    host_record::clear();
    EXPECT_TRUE(pass.Run());
    EXPECT_EQ(retime_lines().back(), "No flops in design!");
  }
  // A threshold above the achieved period keeps the domain; all domains together are never skipped.
  cfg_set_value("phopt_rtm_deep_critical_thre", "40");
  PHOPT_RETIME kept(nullptr, domain);
  EXPECT_FALSE(kept.SkipRtmForSlowFmaxDomain());
  cfg_set_value("phopt_rtm_deep_critical_thre", "1");
  PHOPT_RETIME all(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_FALSE(all.SkipRtmForSlowFmaxDomain());
  // A threshold whose product in nanoseconds leaves 32 bits does not wrap into a skip.
  cfg_set_value("phopt_rtm_deep_critical_thre", "3000000");
  PHOPT_RETIME huge(nullptr, domain);
  EXPECT_FALSE(huge.SkipRtmForSlowFmaxDomain());
}

// After quench every LUT and flop must sit in a LAB; the text carries the whole atom name, and the
// profile bin of the run is closed on the way out.
TEST_F(RetimeRun, FloatingAtomAfterQuench) {
  const std::string name(5000, 'n');
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* l = b.lut(name, {b.out(b.input("a"))}, 0x1);
  b.output("o", b.out(b.ff("f", b.out(l), clk)));
  install_facade(1);
  start(25, PHOPT_STRATEGY_POST_QUENCH);
  {
    PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    try {
      pass.Run();
      ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      EXPECT_EQ(e.text(), "Atom: '" + name + "' is floating.");
    }
    EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 0);
  }
  stop();
  // In other phases nothing is checked.
  start(25, PHOPT_STRATEGY_POST_APL_BLE);
  PHOPT_RETIME early(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  early.check_atom_in_lab();
}

}  // namespace
