// Timing-driven placement on the open benchmark circuits: the critical path after placement (no
// phase run) is no longer than with wire-length-only placement, and the default flow of phopt-host
// on top of it leaves no design worse and writes a netlist berkeley-abc proves equal to the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"

namespace {

int shell(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

// The worst slack over the clocks of the report's summary, after placement or at the end.
int summary_slack(const nlohmann::json& report, const char* when) {
  int worst = INT_MAX;
  for (const auto& [name, c] : report["design"]["summary"]["clocks"].items()) worst = std::min(worst, c[when]["worst_slack"].get<int>());
  return worst;
}

}  // namespace

TEST(PhoptHostTimingDrivenPlace, BenchmarkDesignsStartShorterAndTheFlowStaysEquivalent) {
  SKIP_WITHOUT_EXTERNAL();
  for (const char* name : {"tseng", "s298", "bigkey"}) {
    SCOPED_TRACE(name);
    test_support::SCOPED_TEMP_DIR tmp;
    const std::string design = test_support::external_file(std::string("mcnc/") + name + ".blif");
    const std::string host = std::string(TEST_BIN_DIR "/phopt-host ") + shell_quote(design);
    ASSERT_EQ(shell(host + " --set host_place_timing_tradeoff=0 --report wire.json"), 0) << test_support::read_file("cmd.log");
    ASSERT_EQ(shell(host + " --phases 16,1,2,4,8,32 --report flow.json --write-blif out.blif"), 0)
        << test_support::read_file("cmd.log");
    const auto wire = nlohmann::json::parse(test_support::read_file("wire.json"));
    const auto flow = nlohmann::json::parse(test_support::read_file("flow.json"));
    // The same period in both runs: a larger worst slack is a shorter critical path.
    EXPECT_GE(summary_slack(flow, "placed"), summary_slack(wire, "placed"));
    EXPECT_GE(summary_slack(flow, "end"), summary_slack(flow, "placed"));
    if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc not installed";
    ASSERT_EQ(shell("berkeley-abc -c " + shell_quote("dsec " + design + " out.blif")), 0);
    EXPECT_NE(test_support::read_file("cmd.log").find("Networks are equivalent"), std::string::npos)
        << test_support::read_file("cmd.log");
  }
}
