// RAMs of real designs go through yosys into the gate netlist, through RAM inference into memory
// components, and out again as Verilog with the components' models. Yosys proves the result equal
// to the source over a bounded number of cycles from equal start states, and iverilog simulates
// both on the same random stimulus for 10,000 cycles.
#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "basex_elaborate_info.h"
#include "cmp_facade.h"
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
  int steps;            // cycles of the bounded proof
};

void PrintTo(const CONVERSION_CASE& c, std::ostream* os) { *os << c.file << " " << c.prepare; }

// The design as yosys reads it, with the reading commands of `c`.
std::string read_commands(const std::string& source, const CONVERSION_CASE& c) {
  return "read_verilog " + source + "\n" + c.prepare + "\nhierarchy -auto-top\n";
}

class RamConversionEquivalence : public ::testing::TestWithParam<CONVERSION_CASE> {};

TEST_P(RamConversionEquivalence, ComponentsAreProvenAndSimulatedEqualToTheSource) {
  SKIP_WITHOUT_EXTERNAL();
  if (!test_support::tool_available("yosys") || !test_support::tool_available("iverilog")) GTEST_SKIP() << "yosys or iverilog is not installed";
  const CONVERSION_CASE& c = GetParam();
  const std::string source = test_support::external_file(std::string("yosys-memories/") + c.file);
  test_support::SCOPED_TEMP_DIR dir;
  const std::string read = read_commands(source, c);
  test_support::write_file("to_json.ys", read + "proc\nflatten\nopt\nmemory -nomap\nopt_clean\nwrite_json design.json\n"
                                                "write_verilog -noattr gold.v\n");
  ASSERT_TRUE(test_support::run_quiet("yosys -q to_json.ys")) << "yosys could not read " << source;

  YOSYS_JSON_DESIGN design;
  std::string error;
  ASSERT_TRUE(yosys_json_read("design.json", YOSYS_JSON_READ_OPTIONS(), &design, &error)) << error;
  const size_t before = rtl_created_components().size();
  RAM_INFERENCE_FLOW().infer(design.netlist.get(), true);
  ASSERT_EQ(static_cast<int>(rtl_created_components().size() - before), c.components);
  SGATE_VERILOG_WRITE_OPTIONS options;
  options.module_name = "gate_top";
  ASSERT_TRUE(sgate_verilog_write(*design.netlist, "gate.v", options, &error)) << error;

  const std::string models = kModels + "orvsyncram.v";
  test_support::write_file(
      "prove.ys", read + "proc\nflatten\nmemory\nopt_clean\nrename -top gold\ndesign -stash gold\n"
                         "read_verilog gate.v\nread_verilog " + models + "\nhierarchy -top gate_top\nproc\nflatten\n"
                         "memory\nopt_clean\nrename -top gate\ndesign -stash gate\n"
                         "design -copy-from gold -as gold gold\ndesign -copy-from gate -as gate gate\n"
                         "async2sync\nmiter -equiv -flatten -make_assert -ignore_gold_x gold gate miter\n"
                         "hierarchy -top miter\nflatten\nopt -fast\nsat -verify -seq " + std::to_string(c.steps) +
                         " -prove-asserts -set-init-zero miter\n");
  EXPECT_TRUE(test_support::run_quiet("yosys -q -l prove.log prove.ys")) << test_support::read_file("prove.log");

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
        CONVERSION_CASE{"implicit_en.v", "", 1, 5}, CONVERSION_CASE{"lutram.v", "", 1, 5},
        CONVERSION_CASE{"simple_sram_byte_en.v", "", 1, 5}),
    [](const ::testing::TestParamInfo<CONVERSION_CASE>& info) {
      std::string n = std::string(info.param.file) + (info.param.prepare[0] ? std::to_string(info.index) : "");
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
