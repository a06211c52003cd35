// phopt-host on BLIF designs for the post-placement passes: a design with a DSP block (".subckt
// dsp_mac") gets its pipeline registers moved by phase 1 with "phopt_regpack" on; a placed and
// routed design runs the post-route retiming pass in phase 32 and is written back equivalent; with
// --place-fixup on, phase 8 runs the post-route dispatch flow that "phopt_run_post_route_flow" picks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "blif_writer.h"
#include "gen_atom_netlist.h"
#include "test_support.h"

namespace {

int shell(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

TEST(PhoptHostPost, DspStagesMoveInPhaseOne) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("dsp.blif",
                           ".model top\n.inputs clk a0 a1 b0\n.outputs o0 o1\n.names a0 a1 x\n11 1\n"
                           ".latch b0 y re clk 0\n"
                           ".subckt dsp_mac clk0=clk in408_0=x in408_1=y out363_0=p0 out363_1=p1\n"
                           ".param INPUT_CLOCK_408 1\n.param STAGE1_CLOCK 1\n"
                           ".latch p0 o0 re clk 0\n.latch p1 o1 re clk 0\n.end\n");
  const std::string cmd = std::string(TEST_BIN_DIR "/phopt-host dsp.blif --phases 1 --set phopt_regpack=on ") +
                          "--set host_device_family=25 --debug PHOPT=2";
  ASSERT_EQ(shell(cmd), 0) << test_support::read_file("cmd.log");
  const std::string log = test_support::read_file("cmd.log");
  EXPECT_NE(log.find("Start PHOPT DSP register unpacking"), std::string::npos) << log;
  EXPECT_NE(log.find("Register move from stage 1 to stage 3 is accepted! Mac=dsp_mac_inst0"), std::string::npos) << log;
  EXPECT_NE(log.find("Finish PHOPT DSP register unpacking"), std::string::npos) << log;
}

// The design as read and after phase 1 are written as BLIF, the DSP block as its gates and
// latches, and berkeley-abc proves them equal.
TEST(PhoptHostPost, DspStageMovesWrittenBackAreProvenEqual) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("dsp.blif",
                           ".model top\n.inputs clk a0 a1 b0 b1 c0\n.outputs o0 o1 o2\n.names a0 a1 x\n10 1\n01 1\n"
                           ".latch b0 y re clk 0\n"
                           ".subckt dsp_mac clk0=clk in408_0=x in408_1=a1 in409_0=y in409_1=b1 in3043_0=c0 "
                           "out363_0=p0 out363_1=p1 out363_2=p2\n"
                           ".param STAGE1_CLOCK 1\n.param STAGE2_CLOCK 1\n.param OUTPUT_CLOCK_363 1\n"
                           ".latch p0 o0 re clk 0\n.latch p1 o1 re clk 0\n.latch p2 o2 re clk 0\n.end\n");
  const std::string host = std::string(TEST_BIN_DIR "/phopt-host dsp.blif --set host_device_family=25 ");
  ASSERT_EQ(shell(host + "--write-blif in.blif"), 0) << test_support::read_file("cmd.log");
  ASSERT_EQ(shell(host + "--phases 1 --set phopt_regpack=on --debug PHOPT=2 --write-blif out.blif"), 0)
      << test_support::read_file("cmd.log");
  const std::string log = test_support::read_file("cmd.log");
  EXPECT_NE(log.find("Register move from stage 1 to stage 0 is accepted! Mac=dsp_mac_inst0"), std::string::npos) << log;
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string abc;
  EXPECT_TRUE(test_support::abc_equivalent("dsec", "in.blif", "out.blif", &abc)) << abc;
  EXPECT_NE(test_support::read_file("in.blif"), test_support::read_file("out.blif"));
}

TEST(PhoptHostPost, PostRoutePhaseRunsTheRoutingRegisterPass) {
  test_support::SCOPED_TEMP_DIR tmp;
  BLIF_WRITER::write_file(*gen_atom_netlist(400, 3), "gen.blif");
  const std::string cmd = std::string(TEST_BIN_DIR "/phopt-host gen.blif --phases 32 --set host_device_family=25 ") +
                          "--set tdc_clock_period=1200 --debug PHOPT::Retime=1 --write-blif out.blif";
  ASSERT_EQ(shell(cmd), 0) << test_support::read_file("cmd.log");
  const std::string log = test_support::read_file("cmd.log");
  EXPECT_NE(log.find("PHOPT Tarv Retiming Statistics:"), std::string::npos) << log;
  EXPECT_NE(log.find("Stopping"), std::string::npos) << log;
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string abc;
  EXPECT_TRUE(test_support::abc_equivalent("dsec", "gen.blif", "out.blif", &abc)) << abc;
}

// A place-fixup recompile: phase 8 runs the post-route dispatch flow, whose tricks follow
// "phopt_run_post_route_flow" (0: the "phopt_post_route_tricks" script); without it phase 8 runs the
// post-quench flow. Each optimised netlist is proven equal.
TEST(PhoptHostPost, PlaceFixupRunsThePostRouteDispatchFlow) {
  test_support::SCOPED_TEMP_DIR tmp;
  BLIF_WRITER::write_file(*gen_atom_netlist(400, 3), "gen.blif");
  struct CASE {
    const char* options;
    std::set<std::string> tricks;
  };
  const CASE cases[] = {
      {"--place-fixup on --set phopt_run_post_route_flow=0 --set phopt_post_route_tricks=roll", {"roll"}},
      {"--place-fixup on --set phopt_run_post_route_flow=1", {"mdup"}},
      {"--place-fixup on", {"mdup", "resyn"}},
      {"--place-fixup off --set phopt_run_post_route_flow=1", {}},  // the post-quench flow: no tricks set
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(shell(std::string(TEST_BIN_DIR "/phopt-host gen.blif --phases 8 --preset none --set tdc_clock_period=5000 ") + c.options +
                    " --report r.json --write-blif out.blif"),
              0)
        << test_support::read_file("cmd.log");
    const auto report = nlohmann::json::parse(test_support::read_file("r.json"));
    std::set<std::string> tricks;
    long long accepted = 0;
    for (const auto& [name, t] : report["design"]["phases"][0]["tricks"].items()) {
      tricks.insert(name);
      accepted += t["accepted"].get<long long>();
    }
    EXPECT_EQ(tricks, c.tricks);
    if (!c.tricks.empty()) {
      EXPECT_GT(accepted, 0);
    }
    if (!test_support::abc_available()) continue;
    std::string abc;
    EXPECT_TRUE(test_support::abc_equivalent("dsec", "gen.blif", "out.blif", &abc)) << abc;
  }
  EXPECT_NE(shell(std::string(TEST_BIN_DIR "/phopt-host gen.blif --place-fixup maybe")), 0);
  EXPECT_NE(test_support::read_file("cmd.log").find("--place-fixup: \"maybe\" is not on or off"), std::string::npos)
      << test_support::read_file("cmd.log");
}

}  // namespace
