// RAMs of real designs go through yosys into the gate netlist, through RAM inference into memory
// components, and out again as Verilog with the components' models. Yosys proves the result equal
// to the source over a bounded number of cycles from equal start states, and iverilog simulates
// both on the same random stimulus for 10,000 cycles (with the initial content the component
// models read from their MIF files).
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "basex_elaborate_info.h"
#include "cmp_facade.h"
#include "hdb_sgate_option.h"
#include "host_record.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "ram_inference_flow.h"
#include "ram_sim_testbench.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "sgate_verilog_writer.h"
#include "test_support.h"
#include "yosys_json_reader.h"

namespace {

const std::string kModels = std::string(TEST_SOURCE_DIR) + "/host/sim/models/";

struct CONVERSION_CASE {
  const char* file;
  const char* prepare;  // yosys commands after reading (a smaller geometry keeps the proof quick)
  int components;       // memory components the inference must create
  int steps;            // cycles of the bounded proof; 0: simulation only (initial content from a
                        // MIF file is read by the component models in simulation, not by yosys)
  const char* verilog = nullptr;  // the design's text when it is not one of the external designs
  const char* optimise = "opt";    // the yosys optimisation before memory collection
  int async_gates = 0;  // asynchronous RAM gates the reader makes (the asynchronous road)
  const char* component = "orvsyncram";  // what the components are
  bool registers = false;  // memories come in as register arrays (the multiplexer road)
};

// Designs written by the case, of the project's own fixtures ("ram/...") or of the external memory
// designs.
std::string source_of(const CONVERSION_CASE& c) {
  const std::string file = c.file;
  if (c.verilog != nullptr) {
    test_support::write_file(file, c.verilog);
    return file;
  }
  if (file.rfind("ram/", 0) == 0) return std::string(TEST_FIXTURE_DIR) + "/" + file;
  return test_support::external_file("yosys-memories/" + file);
}

void PrintTo(const CONVERSION_CASE& c, std::ostream* os) { *os << c.file << " " << c.prepare; }

// The design as yosys reads it, with the reading commands of `c`.
std::string read_commands(const std::string& source, const CONVERSION_CASE& c) {
  return "read_verilog " + source + "\n" + c.prepare + "\nhierarchy -auto-top\n";
}

class RamConversionEquivalence : public ::testing::TestWithParam<CONVERSION_CASE> {};

TEST_P(RamConversionEquivalence, ComponentsAreProvenAndSimulatedEqualToTheSource) {
  const CONVERSION_CASE& c = GetParam();
  if (c.verilog == nullptr && std::string(c.file).rfind("ram/", 0) != 0) SKIP_WITHOUT_EXTERNAL();
  if (!test_support::tool_available("yosys") || !test_support::tool_available("iverilog")) GTEST_SKIP() << "yosys or iverilog is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string source = source_of(c);
  const std::string read = read_commands(source, c);
  test_support::write_file("to_json.ys", read + "proc\nflatten\n" + c.optimise +
                                            "\nmemory -nomap\nopt_clean\nwrite_json design.json\n"
                                                "write_verilog -noattr gold.v\n");
  ASSERT_TRUE(test_support::run_quiet("yosys -q to_json.ys")) << "yosys could not read " << source;

  YOSYS_JSON_DESIGN design;
  std::string error;
  YOSYS_JSON_READ_OPTIONS read_options;
  read_options.memories_as_registers = c.registers;
  ASSERT_TRUE(yosys_json_read("design.json", read_options, &design, &error)) << error;
  if (c.registers) {
    int ram_gates = 0;
    for (CDB_SGATE_NODE_ITERATOR it = design.netlist->get_node_iterator(); it; ++it)
      ram_gates += (*it)->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
    EXPECT_EQ(ram_gates, 0);
  }
  int async_gates = 0;
  for (CDB_SGATE_NODE_ITERATOR it = design.netlist->get_node_iterator(); it; ++it)
    async_gates += (*it)->get_sgate_type() == CDB_SGATE_ASYNCHRONOUS_RAM_ENUM;
  EXPECT_EQ(async_gates, c.async_gates);
  const size_t before = rtl_created_components().size();
  // Pass-through logic is on for the design, as the project default has it.
  hdb_set_option(design.netlist->get_hierarchy()->get_instance_name(), HDB_OPTION_RAM_PASS_THROUGH, 1);
  RAM_INFERENCE_FLOW flow;
  flow.infer(design.netlist.get(), true);
  // What stays a RAM gate becomes logic, as the host's synthesis goes on.
  ASSERT_TRUE(flow.convert(design.netlist.get()));
  design.netlist->sweep(false);
  const std::vector<RTL_COMPONENT_RECORD> created = rtl_created_components();
  ASSERT_EQ(static_cast<int>(created.size() - before), c.components);
  for (size_t i = before; i < created.size(); ++i) EXPECT_EQ(created[i].component_name, c.component);
  SGATE_VERILOG_WRITE_OPTIONS options;
  options.module_name = "gate_top";
  ASSERT_TRUE(sgate_verilog_write(*design.netlist, "gate.v", options, &error)) << error;

  const std::string models = kModels + "orvsyncram.v " + kModels + "orvdpram.v";
  test_support::write_file(
      "prove.ys", read + "proc\nflatten\nmemory\nopt_clean\nrename -top gold\ndesign -stash gold\n"
                         "read_verilog gate.v\nread_verilog -DSYNTHESIS " + models + "\nhierarchy -top gate_top\nproc\nflatten\n"
                         "memory\nopt_clean\nrename -top gate\ndesign -stash gate\n"
                         "design -copy-from gold -as gold gold\ndesign -copy-from gate -as gate gate\n"
                         "async2sync\nmiter -equiv -flatten -make_assert -ignore_gold_x gold gate miter\n"
                         "hierarchy -top miter\nflatten\nopt -fast\nsat -verify -seq " + std::to_string(c.steps) +
                         " -prove-asserts -set-init-zero miter\n");
  if (c.steps > 0) {
    EXPECT_TRUE(test_support::run_quiet("yosys -q -l prove.log prove.ys")) << test_support::read_file("prove.log");
  }

  std::string log;
  const long checked = test_support::sim_agreeing_bits(
      design.top, "gate_top", test_support::sim_ports_of("design.json", design.top), 10000,
      "gold.v gate.v " + models, &log);
  // Agreement on output bits the source defined, at least one a cycle on average.
  EXPECT_GE(checked, 10000) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Designs, RamConversionEquivalence,
    ::testing::Values(
        CONVERSION_CASE{"blockram.v", "chparam -set ADDRESS_WIDTH 3 -set DATA_WIDTH 2 sync_ram_sdp\nhierarchy -top sync_ram_sdp", 1, 6},
        CONVERSION_CASE{"blockram.v", "chparam -set ADDRESS_WIDTH 3 -set DATA_WIDTH 2 sync_ram_sp\nhierarchy -top sync_ram_sp", 1, 6},
        CONVERSION_CASE{"implicit_en.v", "", 1, 5}, CONVERSION_CASE{"lutram.v", "", 3, 5},
        CONVERSION_CASE{"simple_sram_byte_en.v", "", 1, 5}, CONVERSION_CASE{"trans_sp.v", "", 1, 3},
        CONVERSION_CASE{"ram/async_read_sp.v", "", 1, 5, nullptr, "opt", 1, "orvdpram"},
        CONVERSION_CASE{"ram/async_read_sdp.v", "", 1, 5, nullptr, "opt", 1, "orvdpram"},
        CONVERSION_CASE{"ram/wide_read_async.v", "", 0, 5, nullptr, "opt", 1},
        CONVERSION_CASE{"ram/lutram_sync_read.v", "", 1, 5, nullptr, "opt", 0, "orvdpram"},
        CONVERSION_CASE{"ram/lutram_transparent.v", "", 0, 5, nullptr, "opt", 0},
        CONVERSION_CASE{"ram/register_array_sdp.v", "", 1, 5, nullptr, "opt", 0, "orvsyncram", true},
        CONVERSION_CASE{"ram/byte_lanes_4bit.v", "", 2, 5},
        CONVERSION_CASE{"blockram.v", "chparam -set ADDRESS_WIDTH 3 -set DATA_WIDTH 2 sync_ram_sdp\nhierarchy -top sync_ram_sdp", 1,
                        6, nullptr, "opt", 0, "orvsyncram", true},
        CONVERSION_CASE{"trans_sdp.v", "", 1, 3},
        // A read address cleared to 0 reads word 0: the clear is emulated around the block.
        // A cleared read address reads word 0 (not 0) until the next clock edge.
        CONVERSION_CASE{"read_address_clear.v", "", 1, 5,
                        "module top(input clk, rst, we, input [2:0] wa, ra, input [1:0] d, output [1:0] q);\n"
                        "  reg [1:0] m [0:7];\n  reg [2:0] ra_r;\n"
                        "  always @(posedge clk) if (we) m[wa] <= d;\n"
                        "  always @(posedge clk, posedge rst) if (rst) ra_r <= 0; else ra_r <= ra;\n"
                        "  assign q = m[ra_r];\nendmodule\n",
                        "opt", 1},
        CONVERSION_CASE{"data_out_clear.v", "", 1, 5,
                        "module top(input clk, rst, we, input [2:0] wa, ra, input [1:0] d, output reg [1:0] q);\n"
                        "  reg [1:0] m [0:7];\n"
                        "  always @(posedge clk) if (we) m[wa] <= d;\n"
                        "  always @(posedge clk, posedge rst) if (rst) q <= 0; else q <= m[ra];\nendmodule\n"},
        // Bytes written, 32-bit words read; the read address registered in front of the memory
        // reads a byte written in the same cycle through pass-through logic.
        CONVERSION_CASE{"bytes_in_words.v", "", 1, 4,
                        "module top(input clk, we, input [3:0] wa, input [1:0] ra, input [7:0] wd, "
                        "output [31:0] rd);\n  reg [7:0] mem [0:15];\n  reg [1:0] ra_r;\n"
                        "  always @(posedge clk) begin if (we) mem[wa] <= wd; ra_r <= ra; end\n"
                        "  assign rd = {mem[{ra_r,2'b11}], mem[{ra_r,2'b10}], mem[{ra_r,2'b01}], mem[{ra_r,2'b00}]};\n"
                        "endmodule\n"},
        CONVERSION_CASE{"bytes_in_registered_words.v", "", 1, 4,
                        "module top(input clk, we, input [3:0] wa, input [1:0] ra, input [7:0] wd, "
                        "output reg [31:0] rd);\n  reg [7:0] mem [0:15];\n"
                        "  always @(posedge clk) begin if (we) mem[wa] <= wd;\n"
                        "    rd <= {mem[{ra,2'b11}], mem[{ra,2'b10}], mem[{ra,2'b01}], mem[{ra,2'b00}]}; end\n"
                        "endmodule\n"},
        // Initial content goes into a MIF file that the component reads.
        CONVERSION_CASE{"initial_content.v", "", 1, 0,
                        "module top(input clk, we, input [2:0] wa, ra, input [3:0] d, output reg [3:0] q);\n"
                        "  reg [3:0] m [0:7];\n  integer i;\n"
                        "  initial for (i = 0; i < 8; i = i + 1) m[i] = (i * 7 + 3) % 16;\n"
                        "  always @(posedge clk) begin if (we) m[wa] <= d; q <= m[ra]; end\nendmodule\n"},
        // Two ports that both write and read: one bidirectional dual-port block; a port that reads
        // the word the other port writes in that cycle sees it through pass-through logic.
        CONVERSION_CASE{"true_dual_port.v", "", 1, 4,
                        "module top(input clk, wea, web, input [2:0] aa, ab, input [1:0] da, db, "
                        "output reg [1:0] qa, qb);\n  reg [1:0] m [0:7];\n"
                        "  always @(posedge clk) begin if (wea) m[aa] <= da; if (web) m[ab] <= db;\n"
                        "    qa <= m[aa]; qb <= m[ab]; end\nendmodule\n",
                        "opt -full"},
        CONVERSION_CASE{"true_dual_port_pass_through.v", "", 1, 4,
                        "module top(input clk, wea, web, input [2:0] aa, ab, input [1:0] da, db, "
                        "output reg [1:0] qa, qb);\n  reg [1:0] m [0:7];\n"
                        "  always @(posedge clk) begin if (wea) m[aa] <= da; if (web) m[ab] <= db;\n"
                        "    qa <= m[aa]; qb <= m[ab]; if (wea && aa == ab) qb <= da; end\nendmodule\n",
                        "opt -full"},
        // Ports of two widths over one memory, each reading what either port writes in that cycle
        // through pass-through logic: widths 2 and 8 proven, 8 and 32 simulated (its proof takes
        // minutes), also from initial content.
        CONVERSION_CASE{"ram/tdp_mixed_width.v", "chparam -set W 2 -set AB 3 tdp_mixed_width", 1, 4, nullptr,
                        "opt -full"},
        CONVERSION_CASE{"ram/tdp_mixed_width.v", "", 1, 0, nullptr, "opt -full"},
        CONVERSION_CASE{"ram/tdp_mixed_width.v", "chparam -set CONTENT 1 tdp_mixed_width", 1, 0, nullptr,
                        "opt -full"},
        // Register arrays written by two ports (the later one wins a write to the same word, the
        // second one writes single bits) are no RAM of the multiplexer road and stay logic.
        CONVERSION_CASE{"two_write_ports.v", "", 0, 4,
                        "module top(input clk, we0, we1, input [2:0] wa0, wa1, ra, input [1:0] d0, d1, "
                        "output reg [1:0] q);\n  reg [1:0] m [0:7];\n"
                        "  always @(posedge clk) begin if (we0) m[wa0] <= d0; if (we1) m[wa1] <= d1;\n"
                        "    q <= m[ra]; end\nendmodule\n",
                        "opt", 0, "orvsyncram", true},
        CONVERSION_CASE{"two_write_ports_bit_enables.v", "", 0, 4,
                        "module top(input clk, we0, input [1:0] we1, input [2:0] wa0, wa1, ra, input [1:0] d0, d1, "
                        "output [1:0] q);\n  reg [1:0] m [0:7];\n"
                        "  always @(posedge clk) begin if (we0) m[wa0] <= d0;\n"
                        "    if (we1[0]) m[wa1][0] <= d1[0]; if (we1[1]) m[wa1][1] <= d1[1]; end\n"
                        "  assign q = m[ra];\nendmodule\n",
                        "opt", 0, "orvsyncram", true}),
    [](const ::testing::TestParamInfo<CONVERSION_CASE>& info) {
      std::string n = std::string(info.param.file) + (info.param.prepare[0] ? std::to_string(info.index) : "") +
                      (info.param.registers ? "_registers" : "");
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
