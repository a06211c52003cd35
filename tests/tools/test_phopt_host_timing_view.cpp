// With the optimiser switched off, every phase of the host's flow leaves every domain's worst slack
// as the host's analysis of the same placement gives it: the optimiser's own view of a placement
// state (placement-free table delays before the logic elements are placed, estimates from the early
// placement, the legal and routed placements) is the host's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"

namespace {

TEST(PhoptHostTimingView, NoOpPhasesKeepEveryWorstSlack) {
  SKIP_WITHOUT_EXTERNAL();
  for (const char* name : {"tseng", "s298", "bigkey"}) {
    for (const char* clear : {"on", "off"}) {
      SCOPED_TRACE(std::string(name) + " clear " + clear);
      test_support::SCOPED_TEMP_DIR tmp;
      const std::string design = test_support::external_file(std::string("mcnc/") + name + ".blif");
      const int rc = std::system((std::string(TEST_BIN_DIR "/phopt-host '") + design +
                                  "' --phases 16,1,2,4,8,32 --set phopt_no_op=on --set phopt_pre_apl_ble_clear_placement=" +
                                  clear + " --report r.json >cmd.log 2>&1")
                                     .c_str());
      ASSERT_EQ(rc, 0) << test_support::read_file("cmd.log");
      const auto phases = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"];
      ASSERT_EQ(phases.size(), 6u);
      for (const auto& p : phases) {
        SCOPED_TRACE(p["phase"].get<int>());
        const auto& before = p["wns_before"]["domains"];
        const auto& after = p["wns_after"]["domains"];
        ASSERT_EQ(before.size(), after.size());
        ASSERT_FALSE(before.empty());
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i]["slack"], after[i]["slack"]);
      }
    }
  }
}

}  // namespace
