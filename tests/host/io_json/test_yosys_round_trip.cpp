// Designs go through yosys to JSON, are read into the gate netlist, written back as Verilog, and
// yosys proves the written design equivalent to the original over a bounded number of cycles
// (memories mapped to registers on both sides, a miter, and a sequential SAT proof).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sgate_verilog_writer.h"
#include "test_support.h"
#include "yosys_json_reader.h"

namespace {

bool yosys_available() { return std::system("command -v yosys > /dev/null 2>&1") == 0; }

// Runs yosys on a script written into the current (temporary) folder; true on success.
bool run_yosys(const std::string& script, const std::string& name) {
  test_support::write_file(name + ".ys", script);
  const std::string cmd = "yosys -q -l " + name + ".log " + name + ".ys > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

struct DESIGN_CASE {
  const char* file;
  const char* prepare;  // extra commands after reading (smaller geometry keeps the proof quick)
  int steps;
  bool map_memories = false;  // read the design after memory_map (registers and logic only)
};

void PrintTo(const DESIGN_CASE& c, std::ostream* os) { *os << c.file << (c.map_memories ? " mapped" : ""); }

class YosysRoundTrip : public ::testing::TestWithParam<DESIGN_CASE> {};

// Reads `source` through yosys into JSON, then into the gate netlist, writes it as Verilog, and has
// yosys prove the two equivalent for `steps` cycles. Runs in the current (temporary) folder.
void expect_round_trip_equivalent(const std::string& source, const std::string& prepare, int steps,
                                  bool map_memories) {
  const std::string read = "read_verilog " + source + "\n" + prepare + "\nhierarchy -auto-top\n";
  const std::string memory = map_memories ? "memory\nopt\n" : "memory -nomap\n";
  ASSERT_TRUE(run_yosys(read + "proc\nflatten\nopt\n" + memory + "opt_clean\nwrite_json design.json\n", "to_json"))
      << test_support::read_file("to_json.log");

  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read("design.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) << error;
  ASSERT_NE(design.netlist, nullptr);
  ASSERT_TRUE(sgate_verilog_write(*design.netlist, "written.v", SGATE_VERILOG_WRITE_OPTIONS(), &error)) << error;

  const std::string proof = read +
                            "proc\nflatten\nmemory\nopt_clean\nrename -top gold\ndesign -stash gold\n"
                            "read_verilog written.v\nhierarchy -auto-top\nproc\nmemory\nopt_clean\n"
                            "rename -top gate\ndesign -stash gate\n"
                            "design -copy-from gold -as gold gold\ndesign -copy-from gate -as gate gate\n"
                            "async2sync\nmiter -equiv -flatten -make_assert -ignore_gold_x gold gate miter\n"
                            "hierarchy -top miter\nflatten\nopt -fast\n"
                            "sat -verify -seq " +
                            std::to_string(steps) + " -prove-asserts -set-init-zero miter\n";
  EXPECT_TRUE(run_yosys(proof, "prove")) << test_support::read_file("prove.log");
}

TEST_P(YosysRoundTrip, WrittenVerilogIsEquivalent) {
  SKIP_WITHOUT_EXTERNAL();
  if (!yosys_available()) GTEST_SKIP() << "yosys is not installed";
  const DESIGN_CASE& c = GetParam();
  const std::string source = test_support::external_file(std::string("yosys-memories/") + c.file);
  test_support::SCOPED_TEMP_DIR dir;
  expect_round_trip_equivalent(source, c.prepare, c.steps, c.map_memories);
}

// Logic cells beyond the memory designs: a case statement ($pmux), a dynamic bit select ($shiftx),
// a register with synchronous reset and enable, comparisons and reductions.
TEST(YosysRoundTripLogic, WrittenVerilogIsEquivalent) {
  if (!yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("mixed_logic.v",
                           "module mixed_logic(input clk, input [1:0] sel, input [7:0] bus, input [2:0] idx,\n"
                           "                   input a, b, en, rst, output reg [3:0] q, output y, output z);\n"
                           "  always @(posedge clk)\n"
                           "    if (rst) q <= 4'b1010;\n"
                           "    else if (en)\n"
                           "      case (sel)\n"
                           "        2'd0: q <= bus[3:0];\n"
                           "        2'd1: q <= bus[7:4];\n"
                           "        2'd2: q <= {a, b, a ^ b, ~a};\n"
                           "        default: q <= q;\n"
                           "      endcase\n"
                           "  assign y = bus[idx];\n"
                           "  assign z = ((sel == 2'd3) & ^bus) | (a ~^ b) | !bus[1:0];\n"
                           "endmodule\n");
  expect_round_trip_equivalent("mixed_logic.v", "", 5, false);
}

INSTANTIATE_TEST_SUITE_P(
    Memories, YosysRoundTrip,
    ::testing::Values(DESIGN_CASE{"blockram.v", "chparam -set ADDRESS_WIDTH 5", 4},
                      DESIGN_CASE{"blockrom.v", "", 3}, DESIGN_CASE{"implicit_en.v", "", 4},
                      DESIGN_CASE{"lutram.v", "", 4}, DESIGN_CASE{"read_arst.v", "", 3},
                      DESIGN_CASE{"shifter.v", "", 10}, DESIGN_CASE{"simple_sram_byte_en.v", "", 4},
                      DESIGN_CASE{"trans_sdp.v", "", 3}, DESIGN_CASE{"trans_sp.v", "", 3},
                      DESIGN_CASE{"wide_read_sync.v", "", 3},
                      DESIGN_CASE{"implicit_en.v", "", 3, true}, DESIGN_CASE{"trans_sp.v", "", 3, true}),
    [](const ::testing::TestParamInfo<DESIGN_CASE>& info) {
      std::string n = std::filesystem::path(info.param.file).stem().string() + (info.param.map_memories ? "_mapped" : "");
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
