// phopt-host with the late retiming of the post-quench flow on the open benchmark designs: the
// retiming runs appear in the report with their moves tried and succeeded and the success rate,
// moves are kept where they can help, the worst slack does not drop (and rises where a move can
// help), and the retimed netlist written out is proven equivalent to the input by berkeley-abc's
// dsec.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"

namespace {

int run_logged(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

int worst(const nlohmann::json& wns) {
  int w = INT32_MAX;
  for (const auto& d : wns["domains"]) w = std::min(w, d["slack"].get<int>());
  return w;
}

TEST(PhoptHostRetime, LateRetimingOfBenchmarkDesigns) {
  SKIP_WITHOUT_EXTERNAL();
  struct ROW {
    const char* name;
    // The critical path starts at flops that feed LUTs only: moves are kept and the slack rises.
    // On s298 the post-quench tricks before the retiming leave no move that gains: its moves are
    // tried and undone.
    bool faster;
  };
  for (const ROW& r : {ROW{"tseng", true}, ROW{"s298", false}}) {
    SCOPED_TRACE(r.name);
    test_support::SCOPED_TEMP_DIR tmp;
    const std::string design = test_support::external_file(std::string("mcnc/") + r.name + ".blif");
    ASSERT_EQ(run_logged(std::string(TEST_BIN_DIR "/phopt-host '") + design +
                         "' --phases 8 --set phopt_run_late_retime=on --report r.json --write-blif out.blif"),
              0)
        << test_support::read_file("cmd.log");
    const auto phase = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"][0];
    const auto& rt = phase["retime"];
    EXPECT_GE(rt["runs"].get<int>(), 1);
    const long long tried = rt["tried"].get<long long>(), succeeded = rt["succeeded"].get<long long>();
    EXPECT_GT(tried, 0);
    if (r.faster) {
      EXPECT_GT(succeeded, 0);
    }
    EXPECT_DOUBLE_EQ(rt["success_rate"].get<double>(), static_cast<double>(succeeded) / static_cast<double>(tried));
    if (r.faster)
      EXPECT_GT(worst(phase["wns_after"]), worst(phase["wns_before"]));
    else
      EXPECT_GE(worst(phase["wns_after"]), worst(phase["wns_before"]));
    if (!test_support::abc_available()) continue;
    std::string log;
    EXPECT_TRUE(test_support::abc_equivalent("dsec", design, "out.blif", &log)) << log;
  }
}

// Retiming before and after the placement of basic logic elements and after quench on s298: every
// phase's runs are reported, moves are kept before placement (where new flops get no location and
// inverters may be inserted), and the netlist after the whole flow is proven equivalent.
TEST(PhoptHostRetime, RetimingThroughTheWholeFlow) {
  SKIP_WITHOUT_EXTERNAL();
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = test_support::external_file("mcnc/s298.blif");
  ASSERT_EQ(run_logged(std::string(TEST_BIN_DIR "/phopt-host '") + design +
                       "' --phases 16,1,2,4,8 --set phopt_run_pre_apl_retime=on --set phopt_run_early_retime=on"
                       " --set phopt_run_late_retime=on --report r.json --write-blif out.blif"),
            0)
      << test_support::read_file("cmd.log");
  const auto phases = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"];
  ASSERT_EQ(phases.size(), 5u);
  EXPECT_GT(phases[0]["retime"]["succeeded"].get<int>(), 0);
  EXPECT_GT(worst(phases[0]["wns_after"]), worst(phases[0]["wns_before"]));
  for (size_t i : {0u, 1u, 4u}) EXPECT_GE(phases[i]["retime"]["runs"].get<int>(), 1) << i;
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_equivalent("dsec", design, "out.blif", &log)) << log;
}

}  // namespace
