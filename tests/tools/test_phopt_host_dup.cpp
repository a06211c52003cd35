// phopt-host with the move and duplicate generator run in every legalised phase (through a unit
// script): on the open benchmark designs and on a generated one, moves and duplications are kept,
// the critical domain's worst slack rises, no kept trial left the WNS cost worse than before it,
// and the optimised netlist written out is proven equivalent to the input by berkeley-abc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "blif_writer.h"
#include "gen_atom_netlist.h"
#include "test_support.h"

namespace {

// Runs a shell command line with its output in "cmd.log"; the exit code.
int shell(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

std::string shell_quote(const std::string& s) { return "'" + s + "'"; }

struct DESIGN_CASE {
  const char* name;
  std::string file;     // empty: generated
  const char* period;   // clock period setting, ps
  std::string extra = "";  // further options
};

// Worst slack of the most critical domain in a timing section of the report.
int worst_slack(const nlohmann::json& wns) {
  int worst = INT32_MAX;
  for (const auto& d : wns["domains"]) worst = std::min(worst, d["slack"].get<int>());
  return worst;
}

void check_design(const DESIGN_CASE& c) {
  SCOPED_TRACE(c.name);
  std::string design = c.file;
  if (design.empty()) {
    design = "gen.blif";
    BLIF_WRITER::write_file(*gen_atom_netlist(1500, 7), design);
  }
  test_support::write_file("dup.txt", "run_dup\n");
  const std::string cmd = std::string(TEST_BIN_DIR "/phopt-host ") + shell_quote(design) +
                          " --phases 2,4,8 --set phopt_run_unit_script=dup.txt --set tdc_clock_period=" + c.period +
                          " --report r.json --write-blif out.blif " + c.extra;
  ASSERT_EQ(shell(cmd), 0) << test_support::read_file("cmd.log");
  const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
  const auto& phases = report["design"]["phases"];
  ASSERT_EQ(phases.size(), 3u);
  long long accepted = 0;
  for (const auto& p : phases) {
    ASSERT_TRUE(p["tricks"].contains("run_dup")) << p.dump();
    const auto& t = p["tricks"]["run_dup"];
    EXPECT_EQ(t["kept_worse"], 0) << "phase " << p["phase"];
    EXPECT_EQ(t["solutions_tried"].get<long long>(), t["accepted"].get<long long>() + t["undone"].get<long long>());
    EXPECT_GE(t["cost_gain"].get<long long>(), 0);
    accepted += t["accepted"].get<long long>();
    // What the edits gained and what the estimates moved add up to the phase's change.
    EXPECT_EQ(p["wns_after"]["cost"].get<long long>() - p["wns_before"]["cost"].get<long long>(),
              p["edit_cost_gain"].get<long long>() + p["estimate_shift"].get<long long>());
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(worst_slack(phases.back()["wns_after"]), worst_slack(phases.front()["wns_before"]));

  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc not installed";
  ASSERT_EQ(shell("berkeley-abc -c " + shell_quote("dsec " + design + " out.blif")), 0);
  EXPECT_NE(test_support::read_file("cmd.log").find("Networks are equivalent"), std::string::npos)
      << test_support::read_file("cmd.log");
}

}  // namespace

TEST(PhoptHostDup, GeneratedDesignImprovesAndStaysEquivalent) {
  test_support::SCOPED_TEMP_DIR tmp;
  check_design({"generated", "", "5000"});
}

TEST(PhoptHostDup, BenchmarkDesignsImproveAndStayEquivalent) {
  SKIP_WITHOUT_EXTERNAL();
  const DESIGN_CASE cases[] = {{"tseng", test_support::external_file("mcnc/tseng.blif"), "5000"},
                               {"s298", test_support::external_file("mcnc/s298.blif"), "5000"},
                               {"bigkey", test_support::external_file("mcnc/bigkey.blif"), "3000"},
                               // Candidate LABs from the convex hull of the drivers' connections.
                               {"s298 hull", test_support::external_file("mcnc/s298.blif"), "5000",
                                "--set phopt_cluster_gen_use_convex_hull=on"}};
  for (const DESIGN_CASE& c : cases) {
    test_support::SCOPED_TEMP_DIR tmp;
    check_design(c);
  }
}

// The post-quench trick script set through the setting (the dispatch flow 0): input rolling and
// resynthesis accept trials on the benchmark designs, no kept trial leaves the cost worse, the
// critical domain's worst slack rises, and the rewritten logic is proven equivalent.
TEST(PhoptHostTricks, RollingAndResynthesisImproveBenchmarkDesigns) {
  SKIP_WITHOUT_EXTERNAL();
  for (const char* name : {"s298", "tseng"}) {
    SCOPED_TRACE(name);
    test_support::SCOPED_TEMP_DIR tmp;
    const std::string design = test_support::external_file(std::string("mcnc/") + name + ".blif");
    const std::string cmd = std::string(TEST_BIN_DIR "/phopt-host ") + shell_quote(design) +
                            " --preset none --phases 2,4,8 --set " +
                            shell_quote("phopt_post_quench_tricks=roll ; resyn -bob -ma 4") +
                            " --report r.json --write-blif out.blif";
    ASSERT_EQ(shell(cmd), 0) << test_support::read_file("cmd.log");
    const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
    const auto& phase8 = report["design"]["phases"].back();
    ASSERT_EQ(phase8["phase"], 8);
    for (const char* trick : {"roll", "resyn"}) {
      ASSERT_TRUE(phase8["tricks"].contains(trick)) << phase8["tricks"].dump();
      const auto& t = phase8["tricks"][trick];
      EXPECT_GT(t["accepted"].get<long long>(), 0) << trick;
      EXPECT_EQ(t["kept_worse"], 0) << trick;
    }
    EXPECT_GT(worst_slack(phase8["wns_after"]), worst_slack(phase8["wns_before"]));
    if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc not installed";
    ASSERT_EQ(shell("berkeley-abc -c " + shell_quote("dsec " + design + " out.blif")), 0);
    EXPECT_NE(test_support::read_file("cmd.log").find("Networks are equivalent"), std::string::npos)
        << test_support::read_file("cmd.log");
  }
}
