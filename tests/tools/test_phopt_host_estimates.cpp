// phopt-host after legalisation: the phase's own timing and the analysis of the netlist it leaves
// agree. Rolled LUT pins keep their estimated delays through undone resynthesis and duplication
// trials and through the phase's last timing catch-up, and the steps of a BI-DUP are not counted
// twice, so what the kept trials gained is exactly the change of the WNS cost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct RUN_CASE {
  const char* name;
  std::string design;
  std::string options;
  std::vector<const char*> kept_tricks;  // tricks that must keep trials in the last phase
};

// Runs phopt-host and returns the report's last phase.
nlohmann::json last_phase(const RUN_CASE& c) {
  const std::string cmd = std::string(TEST_BIN_DIR "/phopt-host '") + c.design + "' " + c.options +
                          " --report r.json >cmd.log 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_EQ(rc, 0) << test_support::read_file("cmd.log");
  if (rc != 0) return nlohmann::json();
  return nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"].back();
}

// Checks the run's last phase and returns it (null when the run failed).
nlohmann::json check_run(const RUN_CASE& c) {
  SCOPED_TRACE(c.name);
  test_support::SCOPED_TEMP_DIR tmp;
  const nlohmann::json phase = last_phase(c);
  if (phase.is_null()) return phase;
  const auto& tricks = phase["tricks"];
  for (const char* t : c.kept_tricks) {
    EXPECT_TRUE(tricks.contains(t)) << t << "\n" << tricks.dump(2);
    if (!tricks.contains(t)) continue;
    EXPECT_GT(tricks[t]["accepted"].get<long long>(), 0) << t;
    EXPECT_GT(tricks[t]["undone"].get<long long>(), 0) << t;
  }
  EXPECT_GT(phase["edit_cost_gain"].get<long long>(), 0);
  EXPECT_EQ(phase["estimate_shift"].get<long long>(), 0) << phase["note"];
  EXPECT_EQ(phase["wns_after"]["cost"].get<long long>() - phase["wns_before"]["cost"].get<long long>(),
            phase["edit_cost_gain"].get<long long>());
  EXPECT_FALSE(phase.contains("note"));
  return phase;
}

TEST(PhoptHostEstimates, KeptTrialsGainExactlyTheChangeOnTheGeneratedDesign) {
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/phopt/generated_600.blif";
  check_run({"flow 2", design, "--phases 8 --preset none --set phopt_run_post_quench_flow=2", {"roll", "mdup", "resyn"}});
}

TEST(PhoptHostEstimates, KeptTrialsGainExactlyTheChangeOnBenchmarkDesigns) {
  SKIP_WITHOUT_EXTERNAL();
  const RUN_CASE cases[] = {
      {"s298 flow 4", test_support::external_file("mcnc/s298.blif"),
       "--phases 8 --preset none --set phopt_run_post_quench_flow=4", {"roll", "mdup", "resyn"}},
      {"tseng flow 2", test_support::external_file("mcnc/tseng.blif"),
       "--phases 8 --preset none --set phopt_run_post_quench_flow=2", {"roll", "mdup"}},
  };
  for (const RUN_CASE& c : cases) check_run(c);
}

// With the default preset the flow reaches BI-DUP on s298: its LUT and flip-flop steps are trials
// inside the BI-DUP trial, and their gains are marked as counted there.
TEST(PhoptHostEstimates, BiDupStepsAreNotCountedTwice) {
  SKIP_WITHOUT_EXTERNAL();
  const RUN_CASE c{"s298", test_support::external_file("mcnc/s298.blif"),
                   "--phases 16,1,2,4,8 --set phopt_run_post_quench_flow=2", {"roll", "mdup", "resyn"}};
  const nlohmann::json phase = check_run(c);
  ASSERT_FALSE(phase.is_null());
  ASSERT_TRUE(phase["tricks"].contains("bdup")) << phase["tricks"].dump(2);
  for (const char* step : {"bdup/lut", "bdup/ff"}) {
    ASSERT_TRUE(phase["tricks"].contains(step)) << step;
    const auto& t = phase["tricks"][step];
    EXPECT_GT(t["accepted"].get<long long>(), 0) << step;
    EXPECT_EQ(t["nested_cost_gain"], t["cost_gain"]) << step;
  }
  for (const char* outer : {"bdup", "roll", "mdup", "resyn"})
    EXPECT_EQ(phase["tricks"][outer]["nested_cost_gain"], 0) << outer;
}

}  // namespace
