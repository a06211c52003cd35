// phopt-host after legalisation: the post-quench flow's input rolling on LUTs placed in LABs keeps
// trials that gain, and the per-trick statistics of the JSON report name every pass that tries
// solutions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"

namespace {

TEST(PhoptHostRoll, RollingInLabsGainsAfterLegalisation) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/generated_600.blif";
  const int rc = std::system((std::string(TEST_BIN_DIR "/phopt-host '") + design +
                              "' --phases 8 --preset none --set phopt_run_post_quench_flow=2 --report r.json >cmd.log 2>&1")
                                 .c_str());
  ASSERT_EQ(rc, 0) << test_support::read_file("cmd.log");
  const auto phase = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"][0];
  ASSERT_TRUE(phase["tricks"].contains("roll")) << phase["tricks"].dump(2);
  const auto& roll = phase["tricks"]["roll"];
  EXPECT_GT(roll["accepted"].get<int>(), 0);
  EXPECT_GT(roll["cost_gain"].get<long long>(), 0);
  EXPECT_EQ(roll["kept_worse"].get<int>(), 0);
}

// The dispatcher's own rollers and the late duplication of high-fanout registers are counted under
// names of their own.
TEST(PhoptHostRoll, EveryPassIsNamedInTheTrickStatistics) {
  test_support::SCOPED_TEMP_DIR tmp;
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/generated_600.blif";
  const int rc = std::system((std::string(TEST_BIN_DIR "/phopt-host '") + design +
                              "' --phases 8 --preset none --set phopt_post_quench_tricks=mdup --set phopt_dispatch_pre_roll=1"
                              " --set phopt_roll_crit_range=400 --set phopt_run_rdup=2 --set phopt_rdup_max_fanout=2"
                              " --report r.json >cmd.log 2>&1")
                                 .c_str());
  ASSERT_EQ(rc, 0) << test_support::read_file("cmd.log");
  const auto tricks = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"][0]["tricks"];
  for (const char* name : {"mdup", "pre_roll", "roll_pass", "hfs_rdup"}) {
    ASSERT_TRUE(tricks.contains(name)) << name << "\n" << tricks.dump(2);
    EXPECT_GT(tricks[name]["solutions_tried"].get<int>(), 0) << name;
  }
  EXPECT_FALSE(tricks.contains("other")) << tricks.dump(2);
}

}  // namespace
