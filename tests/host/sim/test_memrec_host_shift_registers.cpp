// Shift registers end to end: Verilog designs (the external shifter and generated delay lines and
// multi-tap chains of growing length and width) go through yosys into JSON, memrec-host infers
// orvshift_taps components and writes the netlist back; iverilog runs the written netlist with the
// component's Verilog model against the source on the same random stimulus, and yosys proves the
// smaller ones equivalent over more cycles than their depth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hdl_reference.h"
#include "test_support.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

bool yosys_available() { return std::system("command -v yosys > /dev/null 2>&1") == 0; }

// The writer names a component after its type and leaves out the ports it does not connect; this
// maps type 5 onto the model, with the enable and clear idle when the written instances lack them.
std::string component_wrapper(const std::string& written) {
  const bool clken = written.find(".clken(") != std::string::npos;
  const bool aclr = written.find(".aclr(") != std::string::npos;
  return std::string(
             "module component_5 #(parameter NUMBER_OF_TAPS = 1, parameter TAP_DISTANCE = 1, parameter WIDTH = 1,\n"
             "    parameter POWER_UP_STATE = \"CLEARED\", parameter RAM_BLOCK_TYPE = \"AUTO\",\n"
             "    parameter power_up_uninitialized = \"FALSE\")\n"
             "  (input clock, ") +
         (clken ? "input clken, " : "") + (aclr ? "input aclr, " : "") +
         "input [WIDTH-1:0] shiftin, output [NUMBER_OF_TAPS*WIDTH-1:0] taps);\n"
         "  orvshift_taps #(.NUMBER_OF_TAPS(NUMBER_OF_TAPS), .TAP_DISTANCE(TAP_DISTANCE), .WIDTH(WIDTH),\n"
         "    .POWER_UP_STATE(POWER_UP_STATE), .power_up_uninitialized(power_up_uninitialized))\n"
         "    m (.clock(clock), .clken(" +
         (clken ? "clken" : "1'b1") + "), .aclr(" + (aclr ? "aclr" : "1'b0") +
         "), .shiftin(shiftin), .taps(taps));\n"
         "endmodule\n";
}

// yosys proves the written netlist with the model equivalent to the source for `steps` cycles from
// an all-zero start.
bool yosys_proves(const std::string& source, int steps) {
  test_support::write_file(
      "prove.ys", "read_verilog " + source +
                      "\nhierarchy -auto-top\nproc\nflatten\nopt_clean\nrename -top gold\ndesign -stash gold\n"
                      "read_verilog gate.v\nhierarchy -top top\nproc\nflatten\nopt_clean\nrename -top gate\n"
                      "design -stash gate\ndesign -copy-from gold -as gold gold\ndesign -copy-from gate -as gate gate\n"
                      "async2sync\nmiter -equiv -flatten -make_assert -ignore_gold_x gold gate miter\n"
                      "hierarchy -top miter\nflatten\nopt -fast\nsat -verify -seq " +
                      std::to_string(steps) + " -prove-asserts -set-init-zero miter\n");
  return std::system("yosys -q -l prove.log prove.ys > /dev/null 2>&1") == 0;
}

// A chain of `stages` stages of `width` bits (each stage one register per bit), with an output
// after every `tap_every` stages, optionally with a clock enable.
std::string chain_design(int width, int stages, int tap_every, bool enable) {
  const int taps = stages / tap_every;
  std::string v = "module top(input clk, " + std::string(enable ? "input ena, " : "") + "input [" +
                  std::to_string(width - 1) + ":0] in, output [" + std::to_string(width * taps - 1) + ":0] out);\n";
  v += "  reg [" + std::to_string(width * stages - 1) + ":0] s = 0;\n";
  v += "  always @(posedge clk) " + std::string(enable ? "if (ena) " : "") + "s <= {s[" +
       std::to_string(width * (stages - 1) - 1) + ":0], in};\n";
  for (int k = 0; k < taps; ++k)
    v += "  assign out[" + std::to_string((k + 1) * width - 1) + ":" + std::to_string(k * width) + "] = s[" +
         std::to_string((k + 1) * tap_every * width - 1) + ":" + std::to_string(((k + 1) * tap_every - 1) * width) +
         "];\n";
  return v + "endmodule\n";
}

struct CASE {
  const char* name;
  std::string source;  // file name (written into the folder) or external path
  std::string text;    // the design, when generated
  std::vector<HDL_PORT> ports;
  std::string settings;  // extra memrec-host arguments
  int created;           // orvshift_taps components expected
  int proof_steps = 0;   // cycles yosys proves (0: simulation only)
};

std::vector<CASE> cases() {
  auto clock = HDL_PORT{"clk", 1, true, true};
  auto in = [](const std::string& n, int w) { return HDL_PORT{n, w, true, false}; };
  auto out = [](int w) { return HDL_PORT{"out", w, false, false}; };
  const std::string family_47 = " --set host_device_family=47 --set infer_ignore_leave_reg_out_dsp_ram=on";
  std::vector<CASE> v;
  // Every stage of the shifter is an output: no run reaches the minimum tap distance.
  v.push_back({"shifter", test_support::external_file("yosys-memories/shifter.v"), "", {out(8), clock, in("in", 1)},
               family_47, 0, 10});
  // Delay lines on the default family: the registers next to the pins stay outside the chain.
  for (int width : {1, 4, 8})
    for (int stages : {40, 72})
      v.push_back({"delay", "delay.v", chain_design(width, stages, stages, false), {clock, in("in", width), out(width)},
                   "", 1, width <= 4 && stages == 40 ? stages + 4 : 0});
  v.push_back({"delay_enable", "delay.v", chain_design(3, 48, 48, true), {clock, in("ena", 1), in("in", 3), out(3)},
               "", 1, 52});
  // Multi-tap chains with the ends kept inside: with the input-pin check off, one component of four
  // taps; with it, the register next to the pin stays outside, the first run is one short and ends
  // its own chain, and the equal runs behind it make a second component.
  v.push_back({"taps_4x8", "taps.v", chain_design(2, 32, 8, false), {clock, in("in", 2), out(8)},
               family_47 + " --set opt_shift_reg_skip_io_check=on", 1, 36});
  v.push_back({"taps_3x5", "taps.v", chain_design(5, 15, 5, true), {clock, in("ena", 1), in("in", 5), out(15)},
               family_47, 2, 19});
  return v;
}

TEST(MemrecHostShiftRegisters, InferredComponentsBehaveAsTheSource) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!yosys_available()) GTEST_SKIP() << "yosys is not installed";
  if (!hdl_simulator_available()) GTEST_SKIP() << "iverilog not installed";
  const std::string model = std::string(TEST_SOURCE_DIR) + "/host/sim/models/orvshift_taps.v";
  for (const CASE& c : cases()) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.ports[c.ports.size() - 1].width));
    if (c.source.empty() || (c.text.empty() && !std::filesystem::exists(c.source))) {
      if (!test_support::external_available()) continue;  // the external design is absent
    }
    test_support::SCOPED_TEMP_DIR dir;
    if (!c.text.empty()) test_support::write_file(c.source, c.text);
    test_support::write_file("to_json.ys", "read_verilog " + c.source +
                                               "\nhierarchy -auto-top\nproc\nflatten\nopt\nmemory -nomap\nopt_clean\n"
                                               "write_json design.json\n");
    ASSERT_EQ(std::system("yosys -q -l to_json.log to_json.ys > /dev/null 2>&1"), 0)
        << test_support::read_file("to_json.log");
    const std::string cmd = program() + " design.json --report report.json --write written.v" + c.settings +
                            " > out.txt 2> err.txt";
    ASSERT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0) << test_support::read_file("err.txt");
    const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
    const nlohmann::json& inferred = report["design"][0]["inference"]["shift_registers"];
    EXPECT_EQ(inferred["shift_registers_created"], c.created);
    EXPECT_EQ(inferred["components"].size(), static_cast<size_t>(c.created));

    const std::string written = test_support::read_file("written.v");
    test_support::write_file("gate.v", written + component_wrapper(written) + test_support::read_file(model));
    if (c.proof_steps > 0) {
      EXPECT_TRUE(yosys_proves(c.source, c.proof_steps)) << test_support::read_file("prove.log");
    }
    HDL_DESIGN source{c.source, "top", {}, c.ports};
    HDL_DESIGN gate{"gate.v", "top", {}, c.ports};
    std::vector<HDL_VALUES> stimulus = hdl_random_stimulus(source, 160, 3);
    std::vector<HDL_VALUES> expected, got;
    std::string error;
    ASSERT_TRUE(hdl_simulate(source, stimulus, dir.path(), expected, &error)) << error;
    ASSERT_TRUE(hdl_simulate(gate, stimulus, dir.path(), got, &error)) << error;
    // The converted stages may power up unknown: every known value of the gate netlist must match,
    // and once the stages have filled all of them are known.
    std::vector<std::string> diffs = hdl_differences(got, expected);
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences, first: " << diffs.front();
    std::vector<HDL_VALUES> late(got.begin() + 100, got.end());
    EXPECT_EQ(hdl_known_fraction(late), 1.0);
  }
}

}  // namespace
