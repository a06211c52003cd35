// Setup results of the analysis against the golden results of the .tatum files. Hold results, and
// the per-edge slacks, are not compared: this timer does setup analysis and reports slack per node.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tatum_reader.h"
#include "tdc_setup_analysis.h"
#include "timing_compare.h"
#include "test_support.h"

namespace {

using tatum_test::UNITS_PER_SECOND;

// The files print six significant digits.
::testing::AssertionResult close(double golden_seconds, long long ours_units) {
  double golden = golden_seconds * UNITS_PER_SECOND;
  // The relative part covers the six printed digits, whose rounding error can reach 5e-6 of the
  // value; the floor of 3 units covers small times, where integer rounding weighs more. The two
  // meet at 300000 units, and a golden of 2000000 units may be off by 20.
  double tol = std::max(3.0, 1e-5 * std::fabs(golden));
  if (std::fabs(golden - static_cast<double>(ours_units)) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "golden " << golden << " ours " << ours_units;
}

class TatumGolden : public ::testing::TestWithParam<const char*> {};

// Compares in both directions: each result of the timer is looked up in the golden maps, and the
// totals at the end catch golden entries the timer never produced.
TEST_P(TatumGolden, SetupArrivalRequiredSlackAndClocksMatch) {
  SKIP_WITHOUT_EXTERNAL();
  auto design = tatum_test::read_tatum(test_support::external_file(std::string("tatum/") + GetParam()));
  TDC_SETUP_ANALYSIS sta(design->m_netlist.get(), &design->m_constraints);
  sta.update();
  const tatum_test::GOLDEN& g = design->m_golden;
  // With no golden arrivals and no computed ones, the loops and counts below would pass without
  // comparing anything.
  ASSERT_FALSE(g.m_arrival.empty());

  size_t arrivals = 0, required = 0, slacks = 0;
  // The node numbers of the file serve directly as netlist ids, so the loop stops at the file's
  // own node count.
  for (int node = 0; node < design->m_file_node_count; ++node) {
    uint32_t id = static_cast<uint32_t>(node);
    for (const auto& a : sta.get_arrivals(id)) {
      auto it = g.m_arrival.find({node, a.m_launch});
      ASSERT_NE(it, g.m_arrival.end()) << "extra arrival at node " << node << " launch " << a.m_launch;
      EXPECT_TRUE(close(it->second, a.m_time)) << "arrival node " << node;
      ++arrivals;
    }
    for (const auto& r : sta.get_required(id)) {
      auto it = g.m_required.find({node, r.m_launch, r.m_capture});
      ASSERT_NE(it, g.m_required.end()) << "extra required at node " << node;
      EXPECT_TRUE(close(it->second, r.m_time)) << "required node " << node;
      ++required;
      int slack = 0;
      // A required time must come with a slack for the same launch and capture pair, so the two
      // counters rise together.
      ASSERT_TRUE(sta.get_slack(id, TDC_INCR_WNS_DOMAIN(r.m_launch, r.m_capture), &slack));
      auto s = g.m_slack.find({node, r.m_launch, r.m_capture});
      ASSERT_NE(s, g.m_slack.end()) << "slack node " << node;
      EXPECT_TRUE(close(s->second, slack)) << "slack node " << node;
      ++slacks;
    }
  }
  // Every golden value was produced (nothing missing).
  EXPECT_EQ(arrivals, g.m_arrival.size());
  EXPECT_EQ(required, g.m_required.size());
  EXPECT_EQ(slacks, g.m_slack.size());

  const TDC_TIMING_CONSTRAINTS& tc = design->m_constraints;
  // The golden clock times include the clock's latency while get_clock_delay() leaves it out, so
  // it is added here. Launch takes the late latency and capture, below, the early one: the
  // pessimistic pair for setup.
  for (const auto& [key, t] : g.m_launch_clock) {
    uint32_t id = static_cast<uint32_t>(key.first);
    ASSERT_TRUE(sta.is_clock_network(id)) << key.first;
    EXPECT_EQ(sta.get_clock(id), key.second);
    EXPECT_TRUE(close(t, tc.get_clock(key.second).m_late_latency + sta.get_clock_delay(id)));
  }
  for (const auto& [key, t] : g.m_capture_clock) {
    uint32_t id = static_cast<uint32_t>(key.first);
    ASSERT_TRUE(sta.is_clock_network(id)) << key.first;
    EXPECT_TRUE(close(t, tc.get_clock(key.second).m_early_latency + sta.get_clock_delay(id)));
  }
}

// Latencies, uncertainties and input and output constraints of several clocks under random delay
// changes: incremental updates equal full analyses.
TEST_P(TatumGolden, IncrementalEqualsFullUnderDelayChanges) {
  SKIP_WITHOUT_EXTERNAL();
  auto design = tatum_test::read_tatum(test_support::external_file(std::string("tatum/") + GetParam()));
  TDB_NETLIST& nl = *design->m_netlist;
  TDC_SETUP_ANALYSIS sta(&nl, &design->m_constraints);
  sta.update();
  std::mt19937 rng(3);
  for (int step = 0; step < 300; ++step) {
    uint32_t e = std::uniform_int_distribution<uint32_t>(0, nl.get_edge_count() - 1)(rng);
    int d = std::uniform_int_distribution<int>(0, 900000)(rng);
    int q[4] = {d, d / 2, d, d / 2};
    nl.set_4_delays(e, q);
    sta.update();
    // This analysis starts with no earlier results, while sta carries its state through all 300
    // steps; an error left by one step can therefore still surface in a later one.
    TDC_SETUP_ANALYSIS full(&nl, &design->m_constraints);
    full.update();
    ASSERT_TRUE(same_timing(sta, full)) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TatumGolden,
                         ::testing::Values("simple_comb.tatum", "simplest.single_clock.tatum",
                                           "simple_singleclock.tatum", "vtr_multiclock.tatum"));

TEST(TatumReader, MalformedInputNamesFileAndLine) {
  test_support::SCOPED_TEMP_DIR dir;
  // The bad value stands on the ninth line, but backslashes join the edge record into one
  // statement, and the error gives the line where that starts, the sixth.
  test_support::write_file("bad.tatum", "timing_graph:\n node: 0 \\\n  type: SOURCE \\\n  in_edges: \\\n  out_edges:\n edge: 0 \\\n  type: INTERCONNECT \\\n  src_node: 0 \\\n  sink_node: x \\\n  disabled: false\n");
  try {
    tatum_test::read_tatum("bad.tatum");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "bad.tatum:6: bad integer 'x' for 'sink_node'");
  }
}

}  // namespace
