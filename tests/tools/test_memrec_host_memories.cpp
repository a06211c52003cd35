// memrec-host on Verilog memories written the usual ways: what it infers, what it leaves in the
// netlist afterwards, and that the netlist it writes simulates like the source.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ram_sim_testbench.h"
#include "test_support.h"

namespace {

struct RESULT {
  int exit_code = -1;
  std::string out, err;
};

// Runs memrec-host with its output captured in files of the current (temporary) folder; the
// arguments are quoted for the shell.
RESULT memrec_host(const std::vector<std::string>& args) {
  std::string command = std::string(TEST_BIN_DIR "/memrec-host");
  for (const std::string& a : args) {
    command += " '";
    for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += "'";
  }
  const int status = std::system((command + " > run.out 2> run.err").c_str());
  RESULT r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = test_support::read_file("run.out");
  r.err = test_support::read_file("run.err");
  return r;
}

bool tools_available() { return test_support::tool_available("yosys") && test_support::tool_available("iverilog"); }

int count_of(const nlohmann::json& kinds, const char* kind) { return kinds.contains(kind) ? kinds[kind].get<int>() : 0; }

}  // namespace

// A RAM whose read register has a reset (kept outside the RAM gate) becomes one memory component;
// the RAM gate and the registers it replaced are gone, nothing is built again as logic.
TEST(MemrecHostMemories, InferredRamLeavesNothingBehind) {
  if (!tools_available()) GTEST_SKIP() << "yosys or iverilog is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("reset_read.v",
                           "module reset_read(input clk, rst, we, input [6:0] wa, ra, input [7:0] d, output reg [7:0] q);\n"
                           "  reg [7:0] m [0:127];\n  always @(posedge clk) if (we) m[wa] <= d;\n"
                           "  always @(posedge clk or posedge rst) if (rst) q <= 0; else q <= m[ra];\nendmodule\n");
  const RESULT r = memrec_host({"reset_read.v", "--report", "report.json", "--write", "written.v"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const nlohmann::json design = nlohmann::json::parse(test_support::read_file("report.json"))["design"][0];
  ASSERT_TRUE(design["inference"]["ram_gates"][0]["inferred"].get<bool>()) << r.out;
  const nlohmann::json& before = design["gates_by_kind"];
  const nlohmann::json& after = design["inference"]["gates_after_by_kind"];
  EXPECT_EQ(count_of(after, "synchronous_ram"), 0) << after;
  EXPECT_EQ(count_of(after, "component"), 1) << after;
  EXPECT_LE(count_of(after, "dff"), count_of(before, "dff")) << after;
  EXPECT_LE(count_of(after, "mux"), count_of(before, "mux")) << after;
  EXPECT_EQ(r.err.find("276002"), std::string::npos) << r.err;
  std::string log;
  const std::string models = std::string(TEST_SOURCE_DIR) + "/host/sim/models/orvsyncram.v";
  test_support::write_file("gate.v", [] {
    std::string text = test_support::read_file("written.v");
    text.replace(text.find("module \\reset_read "), 19, "module gate_top ");
    return text;
  }());
  EXPECT_GE(test_support::sim_agreeing_bits("reset_read", "gate_top",
                                            {{"clk", 1, true}, {"rst", 1, true}, {"we", 1, true}, {"wa", 7, true},
                                             {"ra", 7, true}, {"d", 8, true}, {"q", 8, false}},
                                            2000, "reset_read.v gate.v " + models, &log),
            2000)
      << log;
}
