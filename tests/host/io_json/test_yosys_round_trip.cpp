// Designs go through yosys to JSON, are read into the gate netlist, written back as Verilog, and
// yosys proves the written design equivalent to the original over a bounded number of cycles
// (memories mapped to registers on both sides, a miter, and a sequential SAT proof).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sgate_verilog_writer.h"
#include "test_support.h"
#include "yosys_proof.h"
#include "yosys_json_reader.h"

namespace {

using test_support::run_yosys;
using test_support::yosys_available;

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
// `before_write` runs last before the JSON is written (e.g. "techmap" for gate-level cells).
// `memory` holds the memory passes run before ("memory -nomap" unless given).
void expect_round_trip_equivalent(const std::string& source, const std::string& prepare, int steps,
                                  bool map_memories, const std::string& before_write = "",
                                  const std::string& memory_passes = "memory -nomap\n") {
  const std::string read = test_support::yosys_read_source(source, prepare);
  const std::string memory = map_memories ? "memory\nopt\n" : memory_passes;
  ASSERT_TRUE(run_yosys(read + "proc\nflatten\nopt\n" + memory + "opt_clean\n" + before_write +
                            "\nwrite_json design.json\n",
                        "to_json"))
      << test_support::read_file("to_json.log");

  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read("design.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) << error;
  ASSERT_NE(design.netlist, nullptr);
  ASSERT_TRUE(sgate_verilog_write(*design.netlist, "written.v", SGATE_VERILOG_WRITE_OPTIONS(), &error)) << error;

  EXPECT_TRUE(test_support::yosys_prove_written_equivalent(source, prepare, "written.v", steps))
      << test_support::read_file("prove.log");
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

// Division rounding down, which Verilog cannot write: the cells given in RTLIL. The divisor is
// never 0 (b | !b), where the cells' value is undefined.
TEST(YosysRoundTripLogic, FloorDivisionIsEquivalent) {
  if (!yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  std::string text = "module \\floor_division\n";
  const char* wires[] = {"5 input 1 \\a", "5 input 2 \\b", "5 output 3 \\q", "5 output 4 \\r",
                         "5 output 5 \\uq", "1 \\zero", "5 \\d"};
  for (const char* w : wires) text += std::string("  wire width ") + w + "\n";
  text +=
      "  cell $logic_not $z\n    parameter \\A_SIGNED 0\n    parameter \\A_WIDTH 5\n    parameter \\Y_WIDTH 1\n"
      "    connect \\A \\b\n    connect \\Y \\zero\n  end\n"
      "  cell $or $nz\n    parameter \\A_SIGNED 0\n    parameter \\B_SIGNED 0\n    parameter \\A_WIDTH 5\n"
      "    parameter \\B_WIDTH 1\n    parameter \\Y_WIDTH 5\n"
      "    connect \\A \\b\n    connect \\B \\zero\n    connect \\Y \\d\n  end\n";
  const char* cells[][3] = {{"$divfloor", "1", "\\q"}, {"$modfloor", "1", "\\r"}, {"$divfloor", "0", "\\uq"}};
  int k = 0;
  for (const auto& c : cells) {
    text += std::string("  cell ") + c[0] + " $c" + std::to_string(k++) + "\n";
    for (const char* p : {"A_SIGNED", "B_SIGNED"}) text += std::string("    parameter \\") + p + " " + c[1] + "\n";
    for (const char* p : {"A_WIDTH", "B_WIDTH", "Y_WIDTH"}) text += std::string("    parameter \\") + p + " 5\n";
    text += std::string("    connect \\A \\a\n    connect \\B \\d\n    connect \\Y ") + c[2] + "\n  end\n";
  }
  test_support::write_file("floor_division.il", text + "end\n");
  expect_round_trip_equivalent("floor_division.il", "", 1, false);
}

// A word select: a $shiftx whose shift amount is the index times 4 (low bits tied to 0) reads the
// four-bit words of its input, and one whose amount is all constant reads a fixed slice.
TEST(YosysRoundTripLogic, WordSelectIsEquivalent) {
  if (!yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  std::string text = "module \\word_select\n";
  for (const char* w : {"32 input 1 \\bus", "3 input 2 \\idx", "4 output 3 \\y", "4 output 4 \\z"})
    text += std::string("  wire width ") + w + "\n";
  const char* cells[][3] = {{"5", "{ \\idx 2'00 }", "\\y"}, {"3", "3'000", "\\z"}};
  int k = 0;
  for (const auto& c : cells) {
    text += std::string("  cell $shiftx $s") + std::to_string(k++) + "\n" +
            "    parameter \\A_SIGNED 0\n    parameter \\B_SIGNED 0\n    parameter \\A_WIDTH 32\n" +
            "    parameter \\B_WIDTH " + c[0] + "\n    parameter \\Y_WIDTH 4\n" +
            "    connect \\A \\bus\n    connect \\B " + c[1] + "\n    connect \\Y " + c[2] + "\n  end\n";
  }
  test_support::write_file("word_select.il", text + "end\n");
  expect_round_trip_equivalent("word_select.il", "", 1, false);
}

// Memories left as port cells: after "proc" alone (asynchronous v1 read ports and registers behind
// them) and after "memory_dff" (v2 ports with their registers), the reader collects them itself.
TEST(YosysRoundTripSplitMemory, PortCellsAreCollectedIntoMemories) {
  if (!yosys_available()) GTEST_SKIP() << "yosys is not installed";
  const char* design =
      "module split(input clk, we, re, input [3:0] wa, ra, input [7:0] wd, input [1:0] be,\n"
      "             output reg [7:0] rd, output [7:0] ad);\n"
      "  reg [7:0] mem [0:15];\n  initial begin mem[0] = 8'h12; mem[3] = 8'h34; end\n"
      "  always @(posedge clk) begin\n    if (we & be[0]) mem[wa][3:0] <= wd[3:0];\n"
      "    if (we & be[1]) mem[wa][7:4] <= wd[7:4];\n    if (re) rd <= mem[ra];\n  end\n"
      "  assign ad = mem[ra ^ 4'd1];\nendmodule\n";
  for (const char* passes : {"", "memory_dff\n"}) {
    SCOPED_TRACE(*passes ? "after memory_dff" : "after proc");
    test_support::SCOPED_TEMP_DIR dir;
    test_support::write_file("split.v", design);
    expect_round_trip_equivalent("split.v", "", 3, false, "", passes);
    if (HasFatalFailure()) return;
  }
  SKIP_WITHOUT_EXTERNAL();
  // Byte lanes on one address (once "opt -mux_undef" drops the enable multiplexers of the
  // addresses) join into one write port.
  const std::pair<const char*, const char*> files[] = {{"trans_sp.v", "memory_dff\n"},
                                                        {"simple_sram_byte_en.v", "opt -mux_undef\nmemory_dff\n"}};
  for (const auto& [file, passes] : files) {
    SCOPED_TRACE(file);
    test_support::SCOPED_TEMP_DIR dir;
    expect_round_trip_equivalent(test_support::external_file(std::string("yosys-memories/") + file), "", 3, false, "",
                                 passes);
  }
}

// Arithmetic and the rest of the word-level cells, each design read word-level, again after
// "techmap" (gate-level cells) and after mapping to 4-input $lut cells, written back and proven
// equivalent.
struct LOGIC_CASE {
  const char* name;
  const char* verilog;
  int steps;
};

void PrintTo(const LOGIC_CASE& c, std::ostream* os) { *os << c.name; }

class YosysRoundTripArith : public ::testing::TestWithParam<LOGIC_CASE> {};

TEST_P(YosysRoundTripArith, WordAndGateLevelAreEquivalent) {
  if (!yosys_available()) GTEST_SKIP() << "yosys is not installed";
  const LOGIC_CASE& c = GetParam();
  for (const char* before_write : {"", "techmap\nopt_clean", "techmap\nabc -lut 4\nopt_clean"}) {
    SCOPED_TRACE(*before_write ? before_write : "word level");
    test_support::SCOPED_TEMP_DIR dir;
    test_support::write_file("design.v", c.verilog);
    expect_round_trip_equivalent("design.v", "", c.steps, false, before_write);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arith, YosysRoundTripArith,
    ::testing::Values(
        LOGIC_CASE{"adder",
                   "module adder(input [0:0] a1, b1, input [3:0] a4, b4, input [15:0] a16, b16, input ci,\n"
                   "  output [1:0] s1, output [3:0] s4, output [16:0] s16, output [4:0] d4, output [3:0] n4,\n"
                   "  output signed [5:0] ss);\n"
                   "  assign s1 = a1 + b1;\n  assign s4 = a4 + b4 + ci;\n  assign s16 = a16 + b16;\n"
                   "  assign d4 = a4 - b4;\n  assign n4 = -a4;\n"
                   "  assign ss = $signed(a4) - $signed(b4[2:0]);\nendmodule\n",
                   1},
        LOGIC_CASE{"comparators",
                   "module comparators(input [7:0] a, b, input [3:0] c, output [11:0] y);\n"
                   "  assign y = {a < b, a <= b, a > b, a >= b, $signed(a) < $signed(b), $signed(a) >= $signed(c),\n"
                   "              a == b, a != c, a < 8'd77, $signed(c) > -4'sd3, a === b, a !== b};\nendmodule\n",
                   1},
        LOGIC_CASE{"comparator_chain",
                   "module comparator_chain(input [5:0] a, b, c, d, output [5:0] max);\n"
                   "  wire [5:0] m1 = a > b ? a : b;\n  wire [5:0] m2 = c > d ? c : d;\n"
                   "  assign max = m1 > m2 ? m1 : m2;\nendmodule\n",
                   1},
        LOGIC_CASE{"barrel_shifter",
                   "module barrel_shifter(input [7:0] a, input [2:0] s, input [4:0] w, input signed [3:0] k,\n"
                   "  output [7:0] l, r, ar, output [11:0] wl, output [7:0] wide_r, output [3:0] part,\n"
                   "  output [7:0] sh);\n"
                   "  assign l = a << s;\n  assign r = a >> s;\n  assign ar = $signed(a) >>> s;\n"
                   "  assign wl = a << w;\n  assign wide_r = a >> w;\n  assign part = a[k +: 4];\n"
                   "  assign sh = k[3] ? a << -k : a >> k;\nendmodule\n",
                   1},
        LOGIC_CASE{"multiplier",
                   "module multiplier(input [2:0] a3, b3, input [5:0] a8, b8, output [5:0] p3, output [11:0] p8,\n"
                   "  output signed [9:0] ps, output [7:0] k);\n"
                   "  assign p3 = a3 * b3;\n  assign p8 = a8 * b8;\n"
                   "  assign ps = $signed(a3) * $signed(b8[4:0]);\n  assign k = a8 * 8'd10;\nendmodule\n",
                   1},
        LOGIC_CASE{"divider",
                   "module divider(input [4:0] a, b, input [7:0] c, output [4:0] q, r, output signed [4:0] sq, sr,\n"
                   "  output [7:0] tenth, output [3:0] digit);\n"
                   "  assign q = a / b;\n  assign r = a % b;\n"
                   "  assign sq = $signed(a) / $signed(b);\n  assign sr = $signed(a) % $signed(b);\n"
                   "  assign tenth = c / 8'd10;\n  assign digit = c % 8'd10;\nendmodule\n",
                   1},
        LOGIC_CASE{"registers_and_latches",
                   "module registers_and_latches(input clk, en, rst, arst, load, input [3:0] d, ad,\n"
                   "  output reg [3:0] q1, q2, q3, output reg [3:0] lq, output reg [3:0] cnt);\n"
                   "  always @(posedge clk, posedge arst) if (arst) q1 <= 4'b0101; else if (en) q1 <= d;\n"
                   "  always @(negedge clk) if (!en) q2 <= rst ? 4'b0011 : d + q2;\n"
                   "  always @(posedge clk, posedge load) if (load) q3 <= ad; else q3 <= d;\n"
                   "  always @* if (en) lq = d ^ ad;\n"
                   "  always @(posedge clk) if (rst) cnt <= 0; else cnt <= cnt + 1;\nendmodule\n",
                   4},
        LOGIC_CASE{"set_reset_registers",
                   "module set_reset_registers(input clk, s, r, en, input [1:0] d, output reg [1:0] q, p,\n"
                   "                           output reg l);\n"
                   "  always @(posedge clk, posedge s, posedge r)\n"
                   "    if (r) q <= 2'b00; else if (s) q <= 2'b11; else q <= d;\n"
                   "  always @(negedge clk, posedge s, negedge r)\n"
                   "    if (s) p <= 2'b10; else if (!r) p <= 2'b01; else if (en) p <= d;\n"
                   "  always @* if (r) l = 1'b0; else if (s) l = 1'b1; else if (en) l = d[0];\nendmodule\n",
                   4},
        LOGIC_CASE{"tristate_bus",
                   "module tristate_bus(input [1:0] sel, input [3:0] a, b, c, output [3:0] y);\n"
                   "  assign y = sel == 2'd0 ? a : 4'bz;\n  assign y = sel == 2'd1 ? b : 4'bz;\n"
                   "  assign y = sel == 2'd2 ? c : 4'bz;\nendmodule\n",
                   1}),
    [](const ::testing::TestParamInfo<LOGIC_CASE>& info) { return std::string(info.param.name); });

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
