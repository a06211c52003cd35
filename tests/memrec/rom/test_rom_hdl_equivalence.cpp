// ROM inference judged by tools we did not write: yosys reads the Verilog ROM designs into the gate
// netlist, the ROM inferencer converts them (lpm_rom on a family without block RAM, the synchronous
// memory in ROM mode on a block-RAM family), and iverilog simulates the source design and the written
// result (with the lpm_rom model) on the same random stimulus; every known output bit must agree.
// Results are also proven equivalent to the source by yosys: plain logic sequentially, lpm_rom
// results over bounded cycles with the component's model reading the MIF file's words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "hdb_sgate_option.h"
#include "msg_debug.h"
#include "rom_fixture.h"
#include "rtl_component_builder.h"
#include "sgate_verilog_writer.h"
#include "sim_from_sgate.h"
#include "yosys_json_reader.h"
#include "yosys_proof.h"

using namespace rom_test;

namespace {

bool tools_available() {
  return std::system("command -v yosys >/dev/null 2>&1 && command -v iverilog >/dev/null 2>&1 && "
                     "command -v vvp >/dev/null 2>&1") == 0;
}

struct PORT {
  std::string name;
  int width;
};

struct HDL_CASE {
  const char* label;
  std::string file;  // relative to the external designs ("external:") or the fixtures
  std::string top;
  std::vector<PORT> inputs;  // the clock "clk" comes first and is driven by the testbench
  std::vector<PORT> outputs;
  bool lpm_family;           // else a block-RAM family: the ROM becomes the synchronous memory in ROM mode
  const char* component;     // expected component, "" for none
};

void PrintTo(const HDL_CASE& c, std::ostream* os) { *os << c.label; }

std::string source_path(const HDL_CASE& c) {
  const std::string external = "external:";
  if (c.file.rfind(external, 0) == 0) return test_support::external_file(c.file.substr(external.size()));
  return std::string(TEST_FIXTURE_DIR) + "/rom/" + c.file;
}

bool run(const std::string& command, const std::string& log, std::string* error) {
  if (std::system((command + " >'" + log + "' 2>&1").c_str()) == 0) return true;
  *error = command + " failed: " + test_support::read_file(log);
  return false;
}

// A testbench that applies the stimulus cycle by cycle (inputs, then a rising clock edge) and
// prints the outputs after each edge, one line of bits per cycle.
std::string testbench(const HDL_CASE& c, const std::string& module, const std::vector<std::vector<uint64_t>>& stimulus) {
  std::ostringstream tb;
  tb << "`timescale 1ns / 1ps\nmodule tb;\n  reg clk = 0;\n";
  for (const PORT& p : c.inputs) tb << "  reg [" << p.width - 1 << ":0] " << p.name << " = 0;\n";
  for (const PORT& p : c.outputs) tb << "  wire [" << p.width - 1 << ":0] " << p.name << ";\n";
  tb << "  " << module << " dut(.clk(clk)";
  for (const PORT& p : c.inputs) tb << ", ." << p.name << "(" << p.name << ")";
  for (const PORT& p : c.outputs) tb << ", ." << p.name << "(" << p.name << ")";
  tb << ");\n  initial begin\n";
  for (const std::vector<uint64_t>& cycle : stimulus) {
    for (size_t i = 0; i < c.inputs.size(); ++i) tb << "    " << c.inputs[i].name << " = " << cycle[i] << ";\n";
    tb << "    #1 clk = 1; #1 $display(\"";
    for (size_t i = 0; i < c.outputs.size(); ++i) tb << (i ? " " : "") << "%b";
    tb << "\"";
    for (const PORT& p : c.outputs) tb << ", " << p.name;
    tb << "); clk = 0; #1;\n";
  }
  tb << "    $finish;\n  end\nendmodule\n";
  return tb.str();
}

std::vector<std::string> simulate(const std::string& dir, const std::string& name, const std::vector<std::string>& files,
                                  const std::string& tb, std::string* error) {
  const std::string tb_file = dir + "/" + name + "_tb.v";
  std::ofstream(tb_file) << tb;
  std::string sources;
  for (const std::string& f : files) sources += " '" + f + "'";
  const std::string exe = dir + "/" + name + ".vvp";
  if (!run("iverilog -g2012 -o '" + exe + "' '" + tb_file + "'" + sources, dir + "/" + name + ".iverilog.log", error))
    return {};
  const std::string out = dir + "/" + name + ".out";
  if (!run("cd '" + dir + "' && vvp -n '" + exe + "'", out, error)) return {};
  std::vector<std::string> lines;
  std::istringstream in(test_support::read_file(out));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Sequential equivalence by yosys of the source design and a written netlist of plain logic (the
// source's memory mapped to logic): every output pair proven by induction over two cycles.
bool yosys_proves_equivalent(const std::string& source, const std::string& top, const std::string& converted,
                             const std::string& dir, std::string* error) {
  const std::string script = dir + "/equiv.ys";
  std::ofstream(script) << "read_verilog -sv " << source << "\nread_verilog " << converted
                        << "\nproc\nopt_clean\nmemory\nopt\nequiv_make " << top
                        << " converted equiv\nhierarchy -top equiv\nflatten\nopt_clean\nequiv_simple -seq 2\n"
                           "equiv_induct -seq 2\nequiv_status -assert\n";
  return run("yosys -q " + script, dir + "/equiv.log", error);
}

// The words of a MIF file the ROM inference wrote (binary data, decimal addresses) as $readmemb
// lines beside it ("<file>.bin"), address 0 first, for the lpm_rom model as yosys reads it.
void write_readmemb_copy(const std::string& mif) {
  std::istringstream in(test_support::read_file(mif));
  std::map<long, std::string> words;
  bool content = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "CONTENT BEGIN") {
      content = true;
    } else if (content && line != "END;") {
      const size_t colon = line.find(" : ");
      ASSERT_NE(colon, std::string::npos) << line;
      words[std::stol(line.substr(0, colon))] = line.substr(colon + 3, line.size() - colon - 4);
    }
  }
  std::ofstream out(mif + ".bin");
  for (const auto& [address, bits] : words) out << bits << "\n";
}

class RomHdlEquivalence : public testing::TestWithParam<HDL_CASE> {};

TEST_P(RomHdlEquivalence, ConvertedDesignSimulatesLikeTheSource) {
  const HDL_CASE& c = GetParam();
  if (c.file.rfind("external:", 0) == 0) SKIP_WITHOUT_EXTERNAL();
  if (!tools_available()) GTEST_SKIP() << "yosys or iverilog not installed";
  MSG_D::set_channel_level("INFER", 2);
  test_support::SCOPED_TEMP_DIR dir;
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  const std::string json = dir.path() + "/design.json";
  std::string error;
  // Paths without blanks or quotes: the yosys script takes them bare.
  ASSERT_TRUE(run("yosys -q -p \"read_verilog -sv " + source_path(c) + "; hierarchy -top " + c.top +
                      "; proc; opt; memory -nomap; opt_clean; write_json " + json + "\"",
                  dir.path() + "/yosys.log", &error))
      << error;
  YOSYS_JSON_READ_OPTIONS options;
  options.mif_dir = dir.path();
  YOSYS_JSON_DESIGN design;
  ASSERT_TRUE(yosys_json_read(json, options, &design, &error)) << error;
  CDB_SGATE_NETLIST& netlist = *design.netlist;
  hdb_set_option(netlist.get_hierarchy()->get_instance_name(), HDB_OPTION_ROM_INFERENCE, 1);

  const int family = 45;
  set_sync_block_ram(family, !c.lpm_family);
  RTL_FAMILY_INFO info(family);
  CMP_FACADE facade(family);
  BASEX_ELABORATE_INFO elab;
  std::list<MSG_POST*> messages;
  std::unique_ptr<OPT_ROM_AI> rom{infer_create_rom_inferencer()};
  rom->infer_rom(&elab, &netlist, &facade, netlist.get_hierarchy(), &info, &messages);
  rom->convert_uninferred_rom(&elab, &netlist, &facade, netlist.get_hierarchy(), &info);
  for (MSG_POST* m : messages) delete m;
  netlist.sweep();
  std::vector<CDB_SGATE_COMPONENT*> made = components(netlist);
  if (*c.component != '\0') {
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(std::string(static_cast<RTL_COMPONENT*>(made[0])->get_component_name()), c.component);
  } else {
    EXPECT_TRUE(made.empty());
  }
  for (CDB_SGATE_NODE* n : netlist.get_nodes()) EXPECT_NE(n->get_sgate_type(), CDB_SGATE_SYNCHRONOUS_RAM_ENUM);

  SGATE_VERILOG_WRITE_OPTIONS write_options;
  write_options.module_name = "converted";
  write_options.mif_dir = dir.path();
  std::string text;
  ASSERT_TRUE(sgate_verilog_text(netlist, write_options, &text, &error)) << error;
  for (size_t at = text.find("component_4 "); at != std::string::npos; at = text.find("component_4 ", at))
    text.replace(at, 12, "lpm_rom ");
  const std::string converted = dir.path() + "/converted.v";
  std::ofstream(converted) << text;

  uint64_t state = 0x5eed;
  std::vector<std::vector<uint64_t>> stimulus(300);
  for (auto& cycle : stimulus)
    for (const PORT& p : c.inputs) cycle.push_back(sim_splitmix64(state) & ((uint64_t{1} << p.width) - 1));
  const std::vector<std::string> reference =
      simulate(dir.path(), "source", {source_path(c)}, testbench(c, c.top, stimulus), &error);
  ASSERT_FALSE(reference.empty()) << error;
  const std::vector<std::string> result =
      simulate(dir.path(), "converted",
               {converted, std::string(TEST_SOURCE_DIR) + "/host/sim/models/lpm_rom.v",
                std::string(TEST_SOURCE_DIR) + "/host/sim/models/orvsyncram.v"},
               testbench(c, "converted", stimulus), &error);
  ASSERT_EQ(result.size(), reference.size()) << error;
  int known = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    ASSERT_EQ(result[i].size(), reference[i].size()) << "cycle " << i;
    for (size_t b = 0; b < reference[i].size(); ++b) {
      if (reference[i][b] != '0' && reference[i][b] != '1') continue;
      ++known;
      EXPECT_EQ(result[i][b], reference[i][b]) << "cycle " << i << ": " << reference[i] << " vs " << result[i];
    }
  }
  EXPECT_GT(known, static_cast<int>(reference.size()));
  // Plain logic (no component model needed) is also proven equivalent by yosys, and an lpm_rom
  // result with the component's model reading the MIF file's words (the synchronous memory's model
  // reads its content in simulation only).
  if (made.empty()) {
    EXPECT_TRUE(yosys_proves_equivalent(source_path(c), c.top, converted, dir.path(), &error)) << error;
  } else if (std::string(c.component) == "lpm_rom") {
    write_readmemb_copy(dir.path() + "/" + static_cast<RTL_COMPONENT*>(made[0])->get_parameter_text("LPM_FILE"));
    EXPECT_TRUE(test_support::yosys_prove_written_equivalent(source_path(c), "hierarchy -top " + c.top, converted, 3))
        << test_support::read_file("prove.log");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, RomHdlEquivalence,
    testing::Values(
        HDL_CASE{"blockrom_lpm", "external:yosys-memories/blockrom.v", "sync_rom", {{"address_in", 10}},
                 {{"data_out", 8}}, true, "lpm_rom"},
        HDL_CASE{"blockrom_orvsyncram", "external:yosys-memories/blockrom.v", "sync_rom", {{"address_in", 10}},
                 {{"data_out", 8}}, false, "orvsyncram"},
        HDL_CASE{"case_rom_lpm", "rom_case_sync.v", "rom_case_sync", {{"a", 4}}, {{"q", 4}}, true, "lpm_rom"},
        HDL_CASE{"case_rom_orvsyncram", "rom_case_sync.v", "rom_case_sync", {{"a", 4}}, {{"q", 4}}, false, "orvsyncram"},
        HDL_CASE{"registered_address_lpm", "rom_registered_address.v", "rom_registered_address", {{"a", 5}},
                 {{"q", 6}}, true, "lpm_rom"}),
    [](const testing::TestParamInfo<HDL_CASE>& i) { return std::string(i.param.label); });

}  // namespace

namespace {

// The memory's ROM mode on a yosys netlist, judged by the cycle evaluator (its orvsyncram model):
// the design read twice, one copy converted.
TEST(RomYosysNetlist, PipelinedRomBecomesOrvsyncramAndSimulatesEqual) {
  if (std::system("command -v yosys >/dev/null 2>&1") != 0) GTEST_SKIP() << "yosys not installed";
  MSG_D::set_channel_level("INFER", 2);
  test_support::SCOPED_TEMP_DIR dir;
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  const std::string json = dir.path() + "/design.json";
  std::string error;
  ASSERT_TRUE(run("yosys -q -p \"read_verilog -sv " + std::string(TEST_FIXTURE_DIR) +
                      "/rom/rom_pipelined.v; hierarchy -top rom_pipelined; proc; opt; memory -nomap; opt_clean; "
                      "write_json " + json + "\"",
                  dir.path() + "/yosys.log", &error))
      << error;
  YOSYS_JSON_READ_OPTIONS options;
  options.mif_dir = dir.path();
  YOSYS_JSON_DESIGN reference, design;
  ASSERT_TRUE(yosys_json_read(json, options, &reference, &error)) << error;
  ASSERT_TRUE(yosys_json_read(json, options, &design, &error)) << error;
  CDB_SGATE_NETLIST& netlist = *design.netlist;
  hdb_set_option(netlist.get_hierarchy()->get_instance_name(), HDB_OPTION_ROM_INFERENCE, 1);
  RTL_FAMILY_INFO info(45);
  CMP_FACADE facade(45);
  BASEX_ELABORATE_INFO elab;
  std::list<MSG_POST*> messages;
  std::unique_ptr<OPT_ROM_AI> rom{infer_create_rom_inferencer()};
  rom->infer_rom(&elab, &netlist, &facade, netlist.get_hierarchy(), &info, &messages);
  for (MSG_POST* m : messages) delete m;
  netlist.sweep();
  std::vector<CDB_SGATE_COMPONENT*> made = components(netlist);
  ASSERT_EQ(made.size(), 1u);
  auto* c = static_cast<RTL_COMPONENT*>(made[0]);
  EXPECT_EQ(std::string(c->get_component_name()), "orvsyncram");
  EXPECT_EQ(c->get_parameter_text("NUMWORDS_A"), "64");
  EXPECT_EQ(c->get_parameter_text("WIDTH_A"), "5");
  EXPECT_EQ(rom->get_rom_blocks_created(), 1);
  SIM_COMPARE_RESULT r = sim_compare_netlists(*reference.netlist, netlist, 300, 5);
  EXPECT_TRUE(r.ports_match) << r.error;
  // The source's registers power up 0 where the memory's first reads give word 0: the two agree
  // once both pipeline stages have been clocked.
  int late = 0;
  for (const SIM_DIFFERENCE& d : r.differences) late += d.cycle >= 2;
  EXPECT_EQ(late, 0) << "first difference at cycle " << r.first_cycle() << " on " << r.first_output();
  EXPECT_EQ(r.cycles_run, 300);
}

}  // namespace
