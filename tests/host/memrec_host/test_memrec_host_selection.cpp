// memrec-host on a device with fewer memory blocks than the design has RAMs: the selection keeps the
// best-filled RAMs within the device and the user's limit, moves one to LUT memory, leaves the
// rest out with their reasons, reports blocks available, asked for and used per kind, and the
// written netlist stays equivalent to the source. With timing-driven synthesis a shift register on
// the critical path keeps its critical end in registers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "test_support.h"
#include "yosys_proof.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

int run(const std::string& args) {
  const std::string cmd = program() + " " + args + " > out.txt 2> err.txt";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

struct RAM_SHAPE {
  int address_bits;
  int width;
};

// A top module holding one simple dual-port RAM with registered read per shape, each with its own
// write enable and slices of shared address and data buses.
std::string generated_rams(const std::vector<RAM_SHAPE>& shapes) {
  std::ostringstream v;
  v << "module sdp #(parameter AW = 4, DW = 8) (input clk, we, input [AW-1:0] wa, ra, input [DW-1:0] d,\n"
       "    output reg [DW-1:0] q);\n  reg [DW-1:0] mem [0:(1<<AW)-1];\n"
       "  always @(posedge clk) begin\n    if (we) mem[wa] <= d;\n    q <= mem[ra];\n  end\nendmodule\n";
  int out_bits = 0;
  for (const RAM_SHAPE& s : shapes) out_bits += s.width;
  v << "module over(input clk, input [" << shapes.size() - 1 << ":0] we, input [7:0] wa, ra, input [15:0] d,\n"
    << "    output [" << out_bits - 1 << ":0] q);\n";
  int at = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const RAM_SHAPE& s = shapes[i];
    v << "  sdp #(" << s.address_bits << ", " << s.width << ") m" << i << "(clk, we[" << i << "], wa["
      << s.address_bits - 1 << ":0], ra[" << s.address_bits - 1 << ":0], d[" << s.width - 1 << ":0], q["
      << at + s.width - 1 << ":" << at << "]);\n";
    at += s.width;
  }
  v << "endmodule\n";
  return v.str();
}

TEST(MemrecHostSelection, OverFullDesignKeepsWhatFitsAndStaysEquivalent) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  // Six RAMs, each within one medium block; bits 256, 128, 128, 32, 32 and 256.
  test_support::write_file("over.v", generated_rams({{5, 8}, {4, 8}, {5, 4}, {3, 4}, {4, 2}, {6, 4}}));
  ASSERT_EQ(run("over.v --device medium=3,lumtabs=1,registers=100000 --limit medium=2 --report report.json "
                "--write written.v"),
            0)
      << test_support::read_file("err.txt");
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  const nlohmann::json& inference = report["design"][0]["inference"];
  const nlohmann::json& selection = inference["selection"];
  EXPECT_EQ(selection["blocks"], nlohmann::json::parse(R"([
      {"kind": "small", "bits_per_block": 640, "available": 1, "asked_for": 6, "used": 1},
      {"kind": "medium", "bits_per_block": 20480, "available": 2, "asked_for": 6, "used": 2}])"))
      << "the user's limit of 2 lowers the device's 3 medium blocks";

  // The best-filled RAM that fits goes to LUT memory; of the rest the least-filled leave one by one,
  // and of two equally filled ones (m1 and m2) the one that entered the choice first leaves.
  std::vector<std::string> outcomes;
  for (const auto& c : selection["candidates"])
    outcomes.push_back(c["name"].get<std::string>() + " " +
                       (c["kept"].get<bool>() ? c["kind"].get<std::string>() : c["reason"].get<std::string>()));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"m0.mem medium", "m1.mem MIN MEM UTIL", "m2.mem medium",
                                                "m3.mem MIN MEM UTIL", "m4.mem MIN MEM UTIL", "m5.mem small"}));
  int inferred = 0;
  for (const auto& g : inference["ram_gates"]) {
    if (g["inferred"].get<bool>()) {
      ++inferred;
      EXPECT_EQ(g["component"], "orvsyncram");
    } else {
      EXPECT_EQ(g["reason"], "left out of memory blocks by the selection (MIN MEM UTIL)") << g.dump();
    }
  }
  EXPECT_EQ(inferred, 3);
  const std::string out = test_support::read_file("out.txt");
  for (const char* line : {"over.v: medium memory blocks: 2 available, 6 asked for, 2 used\n",
                           "over.v: small memory blocks: 1 available, 6 asked for, 1 used\n",
                           "over.v: memory m5.mem goes to small blocks (1)\n",
                           "over.v: memory m3.mem stays out of memory blocks: MIN MEM UTIL\n",
                           "over.v: RAM m1.mem not inferred: left out of memory blocks by the selection (MIN MEM UTIL)\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_TRUE(test_support::yosys_prove_written_equivalent("over.v", "hierarchy -top over", "written.v", 3))
      << test_support::read_file("prove.log");
}

// An 8-stage delay line whose output starts a chain of `levels` XOR gates into a register (the
// design's critical path), beside a bank of `bank` registers that are no chain.
std::string critical_delay_line(int levels, int bank) {
  std::ostringstream v;
  v << "module top(input clk, input in, input [" << levels - 1 << ":0] x, input [9:0] a, b, output reg y,\n"
    << "    output reg [" << bank - 1 << ":0] bank);\n"
    << "  reg [7:0] s = 0;\n  always @(posedge clk) s <= {s[6:0], in};\n"
    << "  wire [" << levels << ":0] c;\n  assign c[0] = s[7];\n  genvar i;\n"
    << "  generate for (i = 0; i < " << levels << "; i = i + 1) begin : g\n    assign c[i+1] = c[i] ^ x[i];\n"
    << "  end endgenerate\n  always @(posedge clk) y <= c[" << levels << "];\n"
    << "  generate for (i = 0; i < " << bank << "; i = i + 1) begin : r\n"
    << "    always @(posedge clk) bank[i] <= a[i % 10] ^ b[i / 10];\n  end endgenerate\nendmodule\n";
  return v.str();
}

// The delay line is a shift-register candidate on the critical path. Left to the memory-block
// choice alone it goes into a memory block whole, and the path then starts at the block's slower
// output; with timing-driven synthesis the selection first breaks it so that its critical end stays
// in registers, the worst slack stays as it was, and the result is still equivalent to the source.
TEST(MemrecHostSelection, TimingDrivenDecisionKeepsTheCriticalEndInRegisters) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("critical.v", critical_delay_line(24, 100));
  const std::string base = "critical.v --set host_device_family=47 --set infer_ignore_leave_reg_out_dsp_ram=on "
                           "--device medium=4,lumtabs=2,registers=100000 --report report.json --write written.v";
  struct OUTCOME {
    int tap_distance, slack_before, slack_after;
  };
  auto outcome = [&](const std::string& extra) {
    EXPECT_EQ(run(base + extra + " --debug INFER=3"), 0) << test_support::read_file("err.txt");
    const nlohmann::json d = nlohmann::json::parse(test_support::read_file("report.json"))["design"][0]["inference"];
    const nlohmann::json& components = d["shift_registers"]["components"];
    EXPECT_EQ(components.size(), 1u) << d.dump(2);
    return OUTCOME{components.empty() ? 0 : components[0]["parameters"]["TAP_DISTANCE"].get<int>(),
                   d["selection"]["worst_slack_before"].get<int>(), d["selection"]["worst_slack_after"].get<int>()};
  };
  const OUTCOME plain = outcome("");
  EXPECT_NE(test_support::read_file("err.txt").find("Will not timing driven synthesis; assignment is off"),
            std::string::npos);
  EXPECT_EQ(plain.tap_distance, 7) << "the register next to the input pin stays out of the chain";
  EXPECT_LT(plain.slack_before, 0);
  EXPECT_EQ(plain.slack_after, plain.slack_before - 200) << "a block's output is 200 ps slower than a register's";

  const OUTCOME timed = outcome(" --timing-driven");
  const std::string debug = test_support::read_file("err.txt"), out = test_support::read_file("out.txt");
  for (const char* line : {" Timing: Number of critical candidates 1\n", " Most critical candidate top|s[1]\n",
                           " Reg constraint satisfied\n", " Is broken\n"})
    EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;
  EXPECT_EQ(timed.tap_distance, 5) << "the critical end of the chain stays in registers";
  EXPECT_EQ(timed.slack_after, timed.slack_before);
  EXPECT_NE(out.find("critical.v: worst slack " + std::to_string(timed.slack_before) + " ps before memory inference, " +
                     std::to_string(timed.slack_before) + " ps after\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(test_support::yosys_prove_written_equivalent("critical.v", "hierarchy -top top", "written.v", 12))
      << test_support::read_file("prove.log");
}

// Without --device the selection has no device to count and every RAM keeps its mark; bad device
// text is refused with the option and the pair named.
TEST(MemrecHostSelection, DeviceArguments) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string example = std::string(TEST_SOURCE_DIR) + "/examples/memrec/small_dual_port_ram.json";
  ASSERT_EQ(run(example + " --report report.json"), 0) << test_support::read_file("err.txt");
  nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  EXPECT_FALSE(report["design"][0]["inference"]["selection"]["resource_aware"].get<bool>());
  EXPECT_EQ(test_support::read_file("out.txt").find("memory blocks:"), std::string::npos);
  struct CASE {
    const char* args;
    const char* error;
  } cases[] = {
      {"--device medium=two", "--device: medium=two: the count is not a whole number from 0 to 100000000"},
      {"--device huge=3", "--device: huge=3: not a known key=count"},
      {"--device medium=-1", "--device: medium=-1: the count is not a whole number from 0 to 100000000"},
      {"--device medium=2 --limit labs", "--limit: labs: not a known key=count"},
      {"--limit medium=1", "--limit needs --device"},
      {"--timing-driven", "--timing-driven needs --device"},
      {"--set host_device_family=99", "memrec-host: error: --set: setting \"host_device_family\": unknown device family 99"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run(example + " " + c.args), 1);
    EXPECT_NE(test_support::read_file("err.txt").find(c.error), std::string::npos) << test_support::read_file("err.txt");
  }
  // A family without shift-register rules still runs the rest of inference.
  EXPECT_EQ(run(example + " --set host_device_family=60 --device medium=2,large=1"), 0)
      << test_support::read_file("err.txt");
}

}  // namespace
