// The synthesis timing estimate: slacks from logic depth against the clock period, the queries the
// inference uses, and the stand-in's failure injection.
#include <gtest/gtest.h>

#include "cmp_facade.h"
#include "sgate_test_builder.h"
#include "ssc_timing.h"

namespace {

// Register -> chain of `depth` two-input ANDs (each also fed by its own pin "e<k>") -> register.
struct CHAIN {
  // Declared before the builder, because members are initialised in declaration order and `b`
  // takes this netlist's address.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CDB_SGATE_DFF* launch = nullptr;
  CDB_SGATE_DFF* capture = nullptr;
  std::vector<CDB_SGATE_NODE*> gates;

  // Each output on the path drives one load, so the single-load connection delay applies
  // throughout. With depth 0 the loop is skipped and the launch register drives the capture
  // register directly, leaving one connection.
  explicit CHAIN(int depth) {
    SGATE_SIG clk = b.input("clk"), d = b.input("d");
    SGATE_SIG s = b.dff(d, clk, {}, "launch");
    // `last_dff()` has to be read here, before the capture register is built, or it would return
    // that one instead.
    launch = b.last_dff();
    for (int k = 0; k < depth; ++k) {
      // The running signal is the first operand and the side pin the second; the slack test reads
      // input 0 of each gate as the one on the path.
      s = b.and2(s, b.input("e" + std::to_string(k)));
      gates.push_back(s.oterm->get_my_node());
    }
    b.dff(s, clk, {}, "capture");
    capture = b.last_dff();
    b.output("q", capture->get_oterm(0));
  }
};

// Clock to output 100, setup 100, 250 per level, 110 per connection with one load.
int expected_slack(int period, int depth) { return period - 100 - (100 + depth * 250 + (depth + 1) * 110); }

TEST(SynthesisTiming, SlackFollowsLogicDepthAgainstThePeriod) {
  struct CASE {
    // Depth 12 at period 5000 gives 5000 - 100 - (100 + 3000 + 1430) = 370, while the same chain
    // at 2000 gives -2630, the only case here with negative slack.
    int depth, period;
  } cases[] = {{1, 5000}, {4, 5000}, {12, 5000}, {12, 2000}, {0, 1000}};
  for (const CASE& k : cases) {
    // The period is static state rather than an argument of the analysis, so it must be set before
    // the call.
    SSC_TIMING_CONTROL::set_clock_period(k.period);
    CHAIN c(k.depth);
    SSC_TIMING_MAP timing;
    int value = 0;
    double worst = 0;
    ASSERT_TRUE(sutil_ssc_perform_timing_analysis(nullptr, nullptr, &c.netlist, &timing, nullptr, &value, &worst,
                                                  true, nullptr, false));
    EXPECT_EQ(value, k.period);
    CDB_SGATE_ITERM* d = c.capture->get_slot(0);
    const int slack = expected_slack(k.period, k.depth);
    // Presence is asserted first, since indexing a map with a missing key would yield a default
    // entry and hide the cause of a failure.
    ASSERT_TRUE(timing.count(d));
    EXPECT_EQ(timing[d].m_slack, slack) << k.depth << " " << k.period;
    // A ratio below 1 goes with negative slack, both for the single input and for the worst value
    // of the whole netlist.
    EXPECT_EQ(timing[d].m_slack_ratio < 1.0f, slack < 0);
    EXPECT_EQ(worst < 1.0, slack < 0);
    // Every input along the single path sees the path's slack.
    for (CDB_SGATE_NODE* g : c.gates) EXPECT_EQ(timing[g->get_iterm(0)].m_slack, slack);
    // The third argument is the slack demanded: exactly the available amount passes, and one unit
    // more fails.
    EXPECT_EQ(opt_timing_okay(d, &timing, slack), true);
    EXPECT_EQ(opt_timing_okay(d, &timing, slack + 1), false);
    double ratio = 0;
    // The margin of 300 comes off the returned slack but leaves the ratio as the analysis stored
    // it.
    EXPECT_EQ(opt_get_slack(d, &timing, 300, &ratio), slack - 300);
    EXPECT_FLOAT_EQ(static_cast<float>(ratio), timing[d].m_slack_ratio);
  }
}

TEST(SynthesisTiming, RamGatesStartAndEndPaths) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG clk = b.input("clk"), we = b.input("we");
  auto wa = b.input_bus("wa", 2), ra = b.input_bus("ra", 2), d = b.input_bus("d", 2);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = b.sync_ram("ram", wa, ra, d, we, clk, clk);
  CDB_SGATE_IO* pin = b.output("q", ram->get_oterm_by_type(DB_OUT_DATAOUT, 0));
  SSC_TIMING_MAP timing;
  ASSERT_TRUE(sutil_ssc_perform_timing_analysis(nullptr, nullptr, &n, &timing, nullptr, nullptr, nullptr, true,
                                                nullptr, false));
  // The path from the address pin has no launch delay, only one connection and the setup: 4740.
  EXPECT_EQ(timing[ram->get_iterm_by_type(DB_IN_WADDR_A, 1)].m_slack, 5000 - 150 - 110);  // setup 150, one load
  // The read data path begins at the RAM's clock, not at its read address, and the output pin adds
  // no setup: 4590.
  EXPECT_EQ(timing[pin->get_iterm(0)].m_slack, 5000 - 300 - 110);  // clock to output 300
  EXPECT_FALSE(timing.count(ram->get_iterm_by_type(DB_IN_WCLK_A, 0)));
}

TEST(SynthesisTiming, QueriesWithoutDataAndRequirements) {
  CHAIN c(3);
  SSC_TIMING_MAP timing;
  SSC_REQUIREMENT_MAP req;
  ASSERT_TRUE(sutil_initialize_tambre_estimator(nullptr, nullptr, &c.netlist, &timing, nullptr, &req, false, nullptr,
                                                nullptr));
  // The launch register's data input comes from a pin with nothing before it; its clock input is
  // unconstrained and has no entry.
  CDB_SGATE_ITERM* clock_in = c.launch->get_slot(1);
  EXPECT_TRUE(timing.count(c.launch->get_slot(0)));
  EXPECT_FALSE(timing.count(clock_in));
  double ratio = 0;
  // With no input, or with no timing map, the slack is unlimited and the ratio sits just above 1,
  // so callers see the path as met.
  EXPECT_EQ(opt_get_slack(nullptr, &timing, 0, &ratio), INT_MAX);
  EXPECT_DOUBLE_EQ(ratio, 1.01);
  EXPECT_EQ(opt_get_slack(clock_in, nullptr, 0, &ratio), INT_MAX);
  EXPECT_TRUE(opt_timing_okay(clock_in, nullptr, 1000000));
  // A register's requirement is the clock period; a gate, or a query without a map, gets INT_MAX
  // for no requirement.
  EXPECT_EQ(sutil_get_requirement(c.capture, &req), 5000);
  EXPECT_EQ(sutil_get_requirement(c.gates[0], &req), INT_MAX);
  EXPECT_EQ(sutil_get_requirement(c.capture, nullptr), INT_MAX);
}

TEST(SynthesisTiming, RelaxedSlacksAndDeterminism) {
  CHAIN c(6);
  SSC_TIMING_MAP normal, again, relaxed;
  ASSERT_TRUE(sutil_ssc_perform_timing_analysis(nullptr, nullptr, &c.netlist, &normal, nullptr, nullptr, nullptr, true,
                                                nullptr, false));
  ASSERT_TRUE(sutil_ssc_perform_timing_analysis(nullptr, nullptr, &c.netlist, &again, nullptr, nullptr, nullptr, true,
                                                nullptr, false));
  ASSERT_TRUE(sutil_ssc_perform_timing_analysis(nullptr, nullptr, &c.netlist, &relaxed, nullptr, nullptr, nullptr,
                                                true, nullptr, true));
  ASSERT_EQ(normal.size(), again.size());
  // The three maps share keys because all the runs analyse the same netlist, so entries can be
  // compared input by input.
  for (const auto& [it, info] : normal) {
    EXPECT_EQ(again[it].m_slack, info.m_slack);
    EXPECT_EQ(relaxed[it].m_slack, info.m_slack + 500);  // 10% of the 5000 period
  }
  // Repeated runs on an unchanged netlist are counted too, and the count must stand at zero when
  // this test begins.
  EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count(), 3);
}

TEST(SynthesisTiming, InjectedFailureFillsNothing) {
  CHAIN c(2);
  SSC_TIMING_CONTROL::set_fail_analysis(true);
  SSC_TIMING_MAP timing;
  SSC_REQUIREMENT_MAP req;
  // An arbitrary starting value, so that a failed analysis writing to the output would show.
  int value = -7;
  EXPECT_FALSE(sutil_ssc_perform_timing_analysis(nullptr, nullptr, &c.netlist, &timing, nullptr, &value, nullptr, true,
                                                 &req, false));
  EXPECT_TRUE(timing.empty());
  EXPECT_TRUE(req.empty());
  EXPECT_EQ(value, -7);
  SSC_TIMING_CONTROL::set_can_run(false);
  // Starts as true so that the false seen afterwards must have been written by the call.
  bool possible = true;
  EXPECT_FALSE(sutil_ssc_can_run_timing_analysis_in_sr_inference(nullptr, nullptr, &possible));
  EXPECT_FALSE(possible);
  EXPECT_FALSE(sutil_ssc_can_run_timing_analysis_in_rom_inference(nullptr, nullptr));
}

// ROM inference is timed on the families with ROM timing thresholds only.
TEST(SynthesisTiming, RomInferenceIsTimedOnFamiliesWithThresholds) {
  for (const auto& [family, timed] : {std::pair{45, true}, std::pair{6, true}, std::pair{3, false}, std::pair{9, false}}) {
    // Only the facade's family varies between the cases, so a differing answer comes from the
    // family.
    CMP_FACADE facade(static_cast<DEV_FAMILY_ENUM>(family));
    EXPECT_EQ(sutil_ssc_can_run_timing_analysis_in_rom_inference(&facade, nullptr), timed) << family;
  }
}

}  // namespace
