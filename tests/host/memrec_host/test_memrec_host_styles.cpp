// memrec-host on memories written in the common coding styles, read straight from Verilog: what it
// infers (components in the written netlist), what it leaves behind (RAM gates and registers), and
// the written netlist equal to its source, by a yosys proof or, where the components' content is
// read from MIF files, by iverilog co-simulation with the components' models.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "ram_sim_testbench.h"
#include "test_support.h"
#include "yosys_proof.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

struct STYLE_CASE {
  const char* name;
  const char* file;  // under fixtures/styles, or "external:" and a path under the external designs
  const char* top;   // empty: found by yosys
  const char* args;  // further memrec-host arguments
  std::map<std::string, int> components;  // components the written netlist instantiates, by kind
  int ram_gates_left;                     // RAM gates the written netlist still holds
  int registers_left;                     // registers the written netlist holds
  int proof_steps;                        // yosys proof over this many cycles; 0: co-simulation
  // What the run says about a memory (an error posted for a memory left unsynthesisable, the rule
  // that keeps one in logic), if anything.
  const char* says = "";
};

void PrintTo(const STYLE_CASE& c, std::ostream* os) { *os << c.name; }

// Memory components, RAM gates and registers of a netlist memrec-host wrote.
struct WRITTEN_COUNTS {
  std::map<std::string, int> components;
  int ram_gates = 0, registers = 0;
};

WRITTEN_COUNTS count_written(const std::string& text) {
  WRITTEN_COUNTS n;
  for (const char* kind : {"orvsyncram", "orvdpram", "lpm_rom", "orvshift_taps"}) {
    const std::regex instance(std::string("\\\\") + kind + " ");
    const int found = static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), instance),
                                                     std::sregex_iterator()));
    if (found > 0) n.components[kind] = found;
  }
  const std::regex ram(R"(\n  reg \[[0-9]+:0\] mem[0-9]+ \[)"), reg(R"(\n  reg r[0-9]+( = 1'b[01])?;)");
  n.ram_gates = static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), ram), std::sregex_iterator()));
  n.registers = static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), reg), std::sregex_iterator()));
  return n;
}

std::string models() {
  std::string m;
  for (const char* model : {"orvsyncram", "orvdpram", "orvshift_taps", "lpm_rom"})
    m += std::string(" ") + TEST_SOURCE_DIR + "/host/sim/models/" + model + ".v";
  return m;
}

class MemrecHostStyles : public ::testing::TestWithParam<STYLE_CASE> {};

TEST_P(MemrecHostStyles, InfersWhatIsAllowedAndStaysEqual) {
  const STYLE_CASE& c = GetParam();
  const std::string external = "external:";
  const bool is_external = std::string(c.file).rfind(external, 0) == 0;
  if (is_external) SKIP_WITHOUT_EXTERNAL();
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available() || !test_support::tool_available("iverilog"))
    GTEST_SKIP() << "yosys or iverilog is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string fixtures = std::string(TEST_FIXTURE_DIR) + "/styles/";
  std::string source;
  if (is_external) {
    source = test_support::external_file(std::string(c.file).substr(external.size()));
  } else {
    // The design's data files ($readmemh) are read from the folder it runs in.
    for (const auto& e : std::filesystem::directory_iterator(fixtures))
      std::filesystem::copy_file(e.path(), e.path().filename());
    source = c.file;
  }
  const std::string top = *c.top ? std::string(" --top ") + c.top : "";
  const std::string cmd = program() + " " + source + top + " " + c.args +
                          " --report report.json --write written.v > out.txt 2> err.txt";
  const int rc = WEXITSTATUS(std::system(cmd.c_str()));
  const std::string said = test_support::read_file("out.txt") + test_support::read_file("err.txt");
  // A posted error fails the run; either way the netlist is written and equal.
  ASSERT_EQ(rc, std::string(c.says).rfind("error: ", 0) == 0 ? 1 : 0) << test_support::read_file("err.txt");
  if (*c.says) {
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  const std::string module = report["design"][0]["top"];
  std::string written = test_support::read_file("written.v");

  const WRITTEN_COUNTS n = count_written(written);
  EXPECT_EQ(n.components, c.components) << said;
  EXPECT_EQ(n.ram_gates, c.ram_gates_left) << said;
  EXPECT_EQ(n.registers, c.registers_left) << said;
  // No memory is ever left without a word.
  EXPECT_EQ(said.find("no reason given"), std::string::npos) << said;

  const std::string prepare = *c.top ? std::string("hierarchy -top ") + c.top : "";
  if (c.proof_steps > 0) {
    EXPECT_TRUE(test_support::yosys_prove_written_equivalent(source, prepare, "written.v", c.proof_steps))
        << test_support::read_file("prove.log");
    return;
  }
  // Co-simulation: the source with its memories mapped by yosys (write priority kept) against the
  // written netlist with the components' models, which read their MIF files.
  ASSERT_TRUE(test_support::run_yosys(test_support::yosys_read_source(source, prepare) +
                                          "proc\nflatten\nopt\nmemory\nopt_clean\nwrite_json gold.json\n"
                                          "rename -top gold_top\nwrite_verilog -noattr gold.v\n",
                                      "gold"))
      << test_support::read_file("gold.log");
  const std::string header = "module \\" + module + " ";
  const size_t at = written.find(header);
  ASSERT_NE(at, std::string::npos) << header;
  written.replace(at, header.size(), "module gate_top ");
  test_support::write_file("gate.v", written);
  std::string log;
  const int cycles = 2000;
  const long checked = test_support::sim_agreeing_bits("gold_top", "gate_top", test_support::sim_ports_of("gold.json", module),
                                                       cycles, "gold.v gate.v" + models(), &log);
  EXPECT_GE(checked, cycles) << log;
}

using COMPONENTS = std::map<std::string, int>;
const COMPONENTS kRam{{"orvsyncram", 1}};
const COMPONENTS kNone{};

INSTANTIATE_TEST_SUITE_P(
    Designs, MemrecHostStyles,
    ::testing::Values(
        STYLE_CASE{"sp_read_first", "sp_read_first.v", "", "", kRam, 0, 0, 4},
        STYLE_CASE{"sp_write_first", "sp_write_first.v", "", "", kRam, 0, 9, 4},
        STYLE_CASE{"sp_no_change", "sp_no_change.v", "", "", kRam, 0, 0, 4},
        STYLE_CASE{"sdp", "sdp.v", "", "", kRam, 0, 0, 4},
        STYLE_CASE{"tdp_one_clock", "tdp_one_clock.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"tdp_two_clocks", "tdp_two_clocks.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"mixed_width", "mixed_width.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"byte_enables", "byte_enables.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"rom_case", "rom_case.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"rom_readmemh", "rom_readmemh.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"rom_initial_loop", "rom_initial_loop.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"rom_case_lpm", "rom_case.v", "", "--set host_device_family=3", {{"lpm_rom", 1}}, 0, 0, 0},
        // A case-statement ROM kept as a constant-data multiplexer passes the ROM timing gate; the
        // family without synchronous block RAM has no ROM timing and makes it an lpm_rom untimed.
        STYLE_CASE{"rom_case_multiplexers", "rom_case.v", "", "--roms multiplexers --debug INFER=2", kRam, 0, 0, 0,
                   "Timing-driven ROM inference is using input threshold slack 325 and output threshold slack 1625\n"
                   "memrec-host: debug: [INFER:2] Replaced 1 ROMs out of 1 potential ROMs. Rejected 0 for family "
                   "requirement, 0 for legality, 0 for timing, 0 for fv"},
        STYLE_CASE{"rom_case_multiplexers_lpm", "rom_case.v", "", "--roms multiplexers --set host_device_family=3 --debug INFER=2",
                   {{"lpm_rom", 1}}, 0, 0, 0, "Couldn't use timing info for ROM inference"},
        STYLE_CASE{"rom_readmemh_lpm", "rom_readmemh.v", "", "--set host_device_family=3", {{"lpm_rom", 1}}, 0, 0, 0},
        STYLE_CASE{"rom_async", "rom_async.v", "", "--debug INFER=2", kNone, 0, 0, 0,
                   "ROM rom stays logic: its output is not registered"},
        // A tapped delay line of taps every 32 stages: the registers next to its ends stay outside,
        // so no tap reaches the minimum tap distance unless the setting lowers it.
        STYLE_CASE{"tapped_delay_line", "tapped_delay_line.v", "", "--debug INFER=2", kNone, 0, 1024, 0,
                   "No shift register: the longest tap of a register chain is 30 registers, below the minimum tap "
                   "distance of 32"},
        STYLE_CASE{"tapped_delay_line_distance_8", "tapped_delay_line.v", "", "--set opt_shift_reg_min_tap_distance=8",
                   {{"orvshift_taps", 2}}, 0, 88, 0},
        STYLE_CASE{"register_file", "register_file.v", "", "", {{"orvsyncram", 2}}, 0, 0, 0},
        // Write priorities kept: two write ports merged from three with an interleaved priority stay
        // a RAM gate (no component holds it) written with port B's writes after port A's; three
        // write ports a RAM gate cannot hold stay a register array.
        STYLE_CASE{"interleaved_priority", "interleaved_priority.v", "", "", kNone, 1, 0, 3,
                   "error: Cannot synthesize dual-port RAM logic \"interleaved_priority|mem\" (276001)"},
        STYLE_CASE{"three_write_ports", "three_write_ports.v", "", "", kNone, 0, 36, 3},
        // Read registers with a synchronous reset: the reset is a register of its own behind the RAM.
        STYLE_CASE{"sdp_sync_reset", "sdp_sync_reset.v", "", "", {{"orvsyncram", 2}}, 0, 2, 0},
        STYLE_CASE{"sdp_clear_on_write", "sdp_clear_on_write.v", "", "", kRam, 0, 1, 4},
        STYLE_CASE{"sdp_reset_over_enable", "sdp_reset_over_enable.v", "", "", kRam, 0, 1, 4},
        // Byte enables and a port enable: the block's read enable serves RAMs without byte enables.
        STYLE_CASE{"byte_enables_port_enable", "byte_enables_port_enable.v", "", "--debug INFER=2 --set opt_ram_verbose=on",
                   kNone, 0, 1040, 0, "(the read enable serves RAMs without byte enables only)"},
        // A combinational read stays logic unless the LUT-RAM style asks for a LUT RAM.
        STYLE_CASE{"sdp_async_read", "sdp_async_read.v", "", "", kNone, 0, 256, 0,
                   "RAM mem: a LUT RAM holds a combinational read: give the memory the ramstyle \"lumtab\""},
        STYLE_CASE{"sdp_async_read_lumtab", "sdp_async_read_lumtab.v", "", "", {{"orvdpram", 1}}, 0, 0, 0},
        STYLE_CASE{"ext_blockram_sdp", "external:yosys-memories/blockram.v", "sync_ram_sdp", "", kRam, 0, 0, 0},
        STYLE_CASE{"ext_blockram_sp", "external:yosys-memories/blockram.v", "sync_ram_sp", "", kRam, 0, 0, 0},
        STYLE_CASE{"ext_blockrom", "external:yosys-memories/blockrom.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"ext_implicit_en", "external:yosys-memories/implicit_en.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"ext_lutram_1w1r", "external:yosys-memories/lutram.v", "lutram_1w1r", "", kRam, 0, 0, 0},
        STYLE_CASE{"ext_lutram_1w3r", "external:yosys-memories/lutram.v", "lutram_1w3r", "", {{"orvsyncram", 3}}, 0, 0,
                   0},
        STYLE_CASE{"ext_read_arst", "external:yosys-memories/read_arst.v", "", "", kNone, 0, 2056, 0},
        STYLE_CASE{"ext_shifter", "external:yosys-memories/shifter.v", "", "", kNone, 0, 8, 0},
        STYLE_CASE{"ext_simple_sram_byte_en", "external:yosys-memories/simple_sram_byte_en.v", "", "", kRam, 0, 0, 0},
        STYLE_CASE{"ext_trans_sdp", "external:yosys-memories/trans_sdp.v", "", "", kRam, 0, 25, 0},
        STYLE_CASE{"ext_trans_sp", "external:yosys-memories/trans_sp.v", "", "", kRam, 0, 25, 0},
        STYLE_CASE{"ext_wide_read_sync", "external:yosys-memories/wide_read_sync.v", "", "", kNone, 0, 2080, 0}),
    [](const ::testing::TestParamInfo<STYLE_CASE>& info) { return std::string(info.param.name); });

}  // namespace
