// memrec-host reads Verilog itself (yosys as a child process), and the netlist it writes back is
// proven equivalent to the source by yosys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "test_support.h"
#include "verilog_design_input.h"
#include "yosys_proof.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

int run(const std::string& args) {
  const std::string cmd = program() + " " + args + " > out.txt 2> err.txt";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

struct VERILOG_CASE {
  const char* file;  // under yosys-memories
  const char* top;   // empty: found by yosys
  int steps;
  const char* wrapper = "";  // a smaller instance of the design, as the file read instead
};

void PrintTo(const VERILOG_CASE& c, std::ostream* os) { *os << c.file << " " << c.top; }

class MemrecHostVerilog : public ::testing::TestWithParam<VERILOG_CASE> {};

TEST_P(MemrecHostVerilog, ReadsWritesAndIsProvenEquivalent) {
  SKIP_WITHOUT_EXTERNAL();
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  const VERILOG_CASE& c = GetParam();
  test_support::SCOPED_TEMP_DIR dir;
  std::string source = test_support::external_file(std::string("yosys-memories/") + c.file);
  if (*c.wrapper) {
    test_support::write_file("wrapper.v", "`include \"" + source + "\"\n" + c.wrapper);
    source = "wrapper.v";
  }
  const std::string top = *c.top ? std::string(" --top ") + c.top : "";
  ASSERT_EQ(run(source + top + " --report report.json --write written.v"), 0) << test_support::read_file("err.txt");
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  ASSERT_EQ(report["design"].size(), 1u);
  if (*c.top) {
    EXPECT_EQ(report["design"][0]["top"], c.top);
  }
  const std::string prepare = *c.top ? std::string("hierarchy -top ") + c.top : "";
  EXPECT_TRUE(test_support::yosys_prove_written_equivalent(source, prepare, "written.v", c.steps))
      << test_support::read_file("prove.log");
}

// A RAM written on one clock and read on another, from RAM gates and from the register array: the
// dual-clock component comes with the warning that its read-during-write behaviour may differ.
TEST(MemrecHostChangedFunctionality, DualClockRamWarnsOnBothRoads) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("dual_clock.v",
                           "module dual_clock(input wclk, rclk, we, input [3:0] wa, ra, d, output reg [3:0] q);\n"
                           "  reg [3:0] m [0:15];\n  always @(posedge wclk) if (we) m[wa] <= d;\n"
                           "  always @(posedge rclk) q <= m[ra];\nendmodule\n");
  for (const char* road : {"gates", "registers"}) {
    SCOPED_TRACE(road);
    ASSERT_EQ(run(std::string("dual_clock.v --memories ") + road), 0) << test_support::read_file("err.txt");
    const std::string said = test_support::read_file("out.txt") + test_support::read_file("err.txt");
    const size_t warning = said.find("memrec-host: warning: Inferred dual-clock RAM node \"dual_clock|m");
    ASSERT_NE(warning, std::string::npos) << said;
    EXPECT_EQ(said.find("(276027)", said.find("(276027)", warning) + 1), std::string::npos) << said;
    EXPECT_NE(said.find("memrec-host: info: Inferred orvsyncram"), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Memories, MemrecHostVerilog,
    ::testing::Values(
        VERILOG_CASE{"blockram.v", "small_sp", 4,
                     "module small_sp(input wire clk, we, input wire [7:0] d, input wire [4:0] a, output wire [7:0] q);\n"
                     "  sync_ram_sp #(.ADDRESS_WIDTH(5)) ram(.write_enable(we), .clk(clk), .data_in(d),\n"
                     "                                      .address_in(a), .data_out(q));\nendmodule\n"},
        VERILOG_CASE{"blockram.v", "small_sdp", 4,
                     "module small_sdp(input wire clk, we, input wire [7:0] d, input wire [4:0] ra, wa,\n"
                     "                 output wire [7:0] q);\n"
                     "  sync_ram_sdp #(.ADDRESS_WIDTH(5)) ram(.clk(clk), .write_enable(we), .data_in(d),\n"
                     "                 .address_in_r(ra), .address_in_w(wa), .data_out(q));\nendmodule\n"},
        VERILOG_CASE{"implicit_en.v", "", 4},
        VERILOG_CASE{"lutram.v", "lutram_1w1r", 4}, VERILOG_CASE{"lutram.v", "lutram_1w3r", 3},
        VERILOG_CASE{"read_arst.v", "", 3}, VERILOG_CASE{"shifter.v", "", 10},
        VERILOG_CASE{"simple_sram_byte_en.v", "", 4}, VERILOG_CASE{"trans_sdp.v", "", 3},
        VERILOG_CASE{"trans_sp.v", "", 3}, VERILOG_CASE{"wide_read_sync.v", "", 3}),
    [](const ::testing::TestParamInfo<VERILOG_CASE>& info) {
      std::string n = std::filesystem::path(info.param.file).stem().string();
      if (*info.param.top) n += std::string("_") + info.param.top;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Verilog input that cannot become a design fails with yosys's reason and the file's name; a --top
// that is not a module name never reaches yosys.
TEST(MemrecHostVerilog, BadVerilogAndTopAreReported) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("broken.v", "module broken(input a, output y);\n  assign y = a +;\nendmodule\n");
  test_support::write_file("good.v", "module good(input a, output y);\n  assign y = ~a;\nendmodule\n");
  struct CASE {
    std::string args, expected;
  } cases[] = {
      {"broken.v", "broken.v: yosys failed: broken.v:2: ERROR: syntax error"},
      {"good.v --top missing", "good.v: yosys failed: ERROR: Module `missing' not found!"},
      {"good.v --top 'good;write_json /tmp/x'", "good.v: --top good;write_json /tmp/x: not a module name"},
      {"absent.v", "absent.v: cannot be read"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run(c.args + " --report report.json"), 1);
    const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
    const std::string error = report["design"][0]["error"];
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  ASSERT_EQ(run("good.v --report report.json"), 0) << test_support::read_file("err.txt");
  EXPECT_EQ(nlohmann::json::parse(test_support::read_file("report.json"))["design"][0]["top"], "good");
}

// Runs memrec-host on a Verilog file of the current folder, has yosys prove what it wrote, and
// returns the design's report. exit_code: the run's (1 when the library posted an error).
nlohmann::json read_write_and_prove(const std::string& file, int steps, int exit_code = 0) {
  EXPECT_EQ(run(file + " --report report.json --write written.v"), exit_code) << test_support::read_file("err.txt");
  EXPECT_TRUE(test_support::yosys_prove_written_equivalent(file, "", "written.v", steps))
      << test_support::read_file("prove.log");
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  return report["design"].empty() ? nlohmann::json::object() : report["design"][0];
}

// A processor-style register file beside an ALU: the arithmetic is lowered to gates, the register
// file becomes a RAM gate per read port, each with the write port, and the written netlist is
// equivalent to the source.
TEST(MemrecHostVerilog, RegisterFileBesideAnAluKeepsARamGatePerRead) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file(
      "cpu.v",
      "module cpu(input clk, we, use_imm, input [3:0] wa, ra, rb, input [2:0] op, input [7:0] imm,\n"
      "           output reg [7:0] result, output zero, output carry);\n"
      "  reg [7:0] regs [0:15];\n  reg [7:0] a, b;\n"
      "  always @(posedge clk) begin\n    a <= regs[ra];\n    b <= regs[rb];\n"
      "    if (we) regs[wa] <= result;\n  end\n"
      "  wire [7:0] bb = use_imm ? imm : b;\n  wire [8:0] sum = a + bb;\n"
      "  always @*\n    case (op)\n      3'd0: result = sum[7:0];\n      3'd1: result = a - bb;\n"
      "      3'd2: result = a & bb;\n      3'd3: result = a * bb[3:0];\n      3'd4: result = a ^ bb;\n"
      "      3'd5: result = a << bb[2:0];\n      3'd6: result = $signed(a) >>> bb[2:0];\n"
      "      default: result = {7'd0, $signed(a) < $signed(bb)};\n    endcase\n"
      "  assign zero = result == 8'd0;\n  assign carry = sum[8];\nendmodule\n");
  const nlohmann::json d = read_write_and_prove("cpu.v", 3);
  EXPECT_EQ(d["top"], "cpu");
  ASSERT_EQ(d["ram_gates"].size(), 2u) << d.dump(2);
  for (const auto& ram : d["ram_gates"]) {
    EXPECT_EQ(ram["write_depth"], 16);
    EXPECT_EQ(ram["port_a"]["write_data_width"], 8);
    EXPECT_EQ(ram["port_a"]["read_address_width"], 4);
    EXPECT_FALSE(ram["true_dual_port"]) << "one read port a gate";
  }
  EXPECT_GT(d["gates_by_kind"]["comb"].get<int>(), 50) << d["gates_by_kind"].dump();
}

// One memory written and read four bytes at a time and read a byte at a time: a RAM gate per read
// port, each with the wide write port, the narrow read one of mixed widths.
TEST(MemrecHostVerilog, WidePortsBesideNarrowOnesKeepARamGatePerRead) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file(
      "wide_all.v",
      "module wide_all(input clk, we, input [3:0] wa, ra, input [5:0] na, input [31:0] wd,\n"
      "                output reg [31:0] rd, output reg [7:0] nd);\n"
      "  reg [7:0] mem [0:63];\n  always @(posedge clk) begin\n    if (we) begin\n"
      "      mem[{wa, 2'd0}] <= wd[7:0];\n      mem[{wa, 2'd1}] <= wd[15:8];\n"
      "      mem[{wa, 2'd2}] <= wd[23:16];\n      mem[{wa, 2'd3}] <= wd[31:24];\n    end\n"
      "    rd <= {mem[{ra, 2'd3}], mem[{ra, 2'd2}], mem[{ra, 2'd1}], mem[{ra, 2'd0}]};\n"
      "    nd <= mem[na];\n  end\nendmodule\n");
  const nlohmann::json d = read_write_and_prove("wide_all.v", 3);
  ASSERT_EQ(d["ram_gates"].size(), 2u) << d.dump(2);
  for (const auto& ram : d["ram_gates"]) {
    EXPECT_EQ(ram["port_a"]["write_data_width"], 32);
    EXPECT_FALSE(ram.contains("port_b")) << ram.dump();
  }
  EXPECT_EQ(d["ram_gates"][0]["port_a"]["read_data_width"], 8);
  EXPECT_EQ(d["ram_gates"][0]["read_depth"], 64);
  EXPECT_EQ(d["ram_gates"][1]["port_a"]["read_data_width"], 32);
}

// File names are arguments of their own: spaces, semicolons and a leading '-' reach yosys intact.
TEST(MemrecHostVerilog, YosysArgumentsKeepFileNamesApart) {
  std::vector<std::string> args;
  std::string error;
  ASSERT_TRUE(host_program::yosys_arguments("-odd; name.v", "", "out dir/d.json", &args, &error));
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0], "yosys");
  // The component models come first, as black boxes, then the design's own preparation.
  EXPECT_EQ(args[3].rfind("read_verilog -lib -nooverwrite ", 0), 0u) << args[3];
  EXPECT_EQ(args[3].substr(args[3].find("hierarchy")), std::string("hierarchy -check -auto-top; ") + host_program::YOSYS_PREPARE_SCRIPT);
  EXPECT_EQ(args[5], "out dir/d.json");
  EXPECT_EQ(args[6], "./-odd; name.v");
  ASSERT_TRUE(host_program::yosys_arguments("a.v", "core_1", "d.json", &args, &error));
  EXPECT_EQ(args[3].substr(args[3].find("hierarchy")), std::string("hierarchy -check -top core_1; ") + host_program::YOSYS_PREPARE_SCRIPT);
  // Characters of a file pattern are taken literally.
  ASSERT_TRUE(host_program::yosys_arguments("top[1]*?.v", "", "d.json", &args, &error));
  EXPECT_EQ(args[6], "top\\[1\\]\\*\\?.v");
  EXPECT_FALSE(host_program::yosys_arguments("a.v", "x y", "d.json", &args, &error));
  EXPECT_TRUE(host_program::is_verilog_file("a.sv"));
  EXPECT_FALSE(host_program::is_verilog_file("a.json"));
}

}  // namespace
