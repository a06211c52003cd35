// phopt-host after legalisation: the post-quench flow's input rolling on LUTs placed in LABs keeps
// trials that gain, as the JSON report's per-trick statistics show.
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
                              "' --phases 8 --set phopt_run_post_quench_flow=2 --report r.json >cmd.log 2>&1")
                                 .c_str());
  ASSERT_EQ(rc, 0) << test_support::read_file("cmd.log");
  const auto phase = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"][0];
  ASSERT_TRUE(phase["tricks"].contains("roll")) << phase["tricks"].dump(2);
  const auto& roll = phase["tricks"]["roll"];
  EXPECT_GT(roll["accepted"].get<int>(), 0);
  EXPECT_GT(roll["cost_gain"].get<long long>(), 0);
  EXPECT_EQ(roll["kept_worse"].get<int>(), 0);
}

}  // namespace
