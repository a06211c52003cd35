// memrec-host in formal-verification mode: a RAM is inferred and the submodule instance holding it is
// black-boxed; a RAM written in the top cannot be boxed (an error, the run fails); a ROM and a delay
// line stay logic; each outcome is a row of the report's formal-verification tables, named below the top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "test_support.h"
#include "yosys_proof.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

int run(const std::string& args) {
  const std::string cmd = program() + " " + args + " > out.txt 2> err.txt";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

constexpr const char* FV_FOLDER = "Synthesis/Synthesis Formal Verification";

struct FV_CASE {
  const char* name;
  const char* verilog;  // empty: the fixture file
  const char* fixture;
  const char* settings;
  // The tables of the formal-verification folder, in order, each with its one row.
  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  // What is inferred without the mode: "ram_blocks", "rom_blocks" (ROM components) or "shift_registers".
  const char* inferred_without;
  // The exit status in the mode: 1 when the top would have to be boxed (error 276036).
  int fv_exit = 0;
};

void PrintTo(const FV_CASE& c, std::ostream* os) { *os << c.name; }

const char* RAM =
    "module ram(input clk, we, input [4:0] wa, ra, input [7:0] d, output reg [7:0] q);\n"
    "  reg [7:0] m [0:31];\n"
    "  always @(posedge clk) begin if (we) m[wa] <= d; q <= m[ra]; end\nendmodule\n";
// The RAM in a submodule instance "u" of the top, and two levels down ("w" holding "r"). A flattened
// cell's first source place is the outermost instance statement (line 6, line 9).
const std::string SUB_RAM = std::string(RAM) +
    "module top(input clk, we, input [4:0] wa, ra, input [7:0] d, output [7:0] q);\n"
    "  ram u(clk, we, wa, ra, d, q);\nendmodule\n";
const std::string NESTED_RAM = std::string(RAM) +
    "module mid(input clk, we, input [4:0] wa, ra, input [7:0] d, output [7:0] q);\n"
    "  ram r(clk, we, wa, ra, d, q);\nendmodule\n"
    "module top(input clk, we, input [4:0] wa, ra, input [7:0] d, output [7:0] q);\n"
    "  mid w(clk, we, wa, ra, d, q);\nendmodule\n";
const char* DELAY_LINE =
    "module sr(input clk, input [7:0] d, output [7:0] t0, t1, t2);\n"
    "  reg [7:0] s [0:95];\n  integer i;\n"
    "  always @(posedge clk) begin s[0] <= d; for (i = 1; i < 96; i = i + 1) s[i] <= s[i-1]; end\n"
    "  assign t0 = s[31]; assign t1 = s[63]; assign t2 = s[95];\nendmodule\n";

class MemrecHostFormalVerification : public ::testing::TestWithParam<FV_CASE> {};

TEST_P(MemrecHostFormalVerification, ReportCarriesTheTables) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  const FV_CASE& c = GetParam();
  test_support::SCOPED_TEMP_DIR dir;
  std::string design = std::string(TEST_FIXTURE_DIR) + "/" + c.fixture;
  if (*c.verilog) {
    design = std::string(c.name) + ".v";
    test_support::write_file(design, c.verilog);
  }
  const std::string base = design + " " + c.settings + " --report report.json";
  auto counts = [](const nlohmann::json& r) {
    const nlohmann::json& i = r["design"][0]["inference"];
    int rams = 0;
    for (const auto& g : i["ram_gates"]) rams += g["inferred"].get<bool>() && g["component"] == "orvsyncram";
    return std::map<std::string, int>{{"ram_blocks", rams},
                                      {"rom_blocks", static_cast<int>(i["rom"]["roms"].size())},
                                      {"shift_registers", i["shift_registers"]["shift_registers_created"].get<int>()}};
  };

  ASSERT_EQ(run(base), 0) << test_support::read_file("err.txt");
  nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  EXPECT_FALSE(report["formal_verification"].get<bool>());
  for (const auto& t : report["report_tables"]) EXPECT_NE(t["folder"], FV_FOLDER) << t.dump();
  EXPECT_EQ(counts(report)[c.inferred_without], 1) << report["design"][0]["inference"].dump(2);

  ASSERT_EQ(run(base + " --formal-verification"), c.fv_exit) << test_support::read_file("err.txt");
  const bool top_refused =
      test_support::read_file("err.txt").find("memrec-host: error: Top level entity of a design cannot be treated as "
                                              "a black-box for formal verification (276036)") != std::string::npos;
  EXPECT_EQ(top_refused, c.fv_exit == 1) << test_support::read_file("err.txt");
  report = nlohmann::json::parse(test_support::read_file("report.json"));
  EXPECT_TRUE(report["formal_verification"].get<bool>());
  EXPECT_EQ(report["status"], c.fv_exit == 0 ? "ok" : "failed");
  std::vector<std::pair<std::string, std::vector<std::string>>> seen;
  for (const auto& t : report["report_tables"]) {
    if (t["folder"] != FV_FOLDER) continue;
    ASSERT_EQ(t["rows"].size(), 1u) << t.dump();
    seen.emplace_back(t["table"], t["rows"][0]);
  }
  EXPECT_EQ(seen, c.tables) << report["report_tables"].dump(2);
  // Only the RAM is still inferred: the ROM and the delay line stay logic outside a black box.
  const std::map<std::string, int> n = counts(report);
  EXPECT_EQ(n.at("ram_blocks"), std::string(c.inferred_without) == "ram_blocks" ? 1 : 0);
  EXPECT_EQ(n.at("rom_blocks"), 0);
  EXPECT_EQ(n.at("shift_registers"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, MemrecHostFormalVerification,
    ::testing::Values(
        FV_CASE{"ram",
                RAM,
                "",
                "",
                {{"RAMs Suggested for Formal Verification", {"m_rtl_0", "ORVSYNCRAM", "ram.v", "2"}}},
                "ram_blocks",
                1},
        FV_CASE{"sub_ram",
                SUB_RAM.c_str(),
                "",
                "",
                {{"RAMs Suggested for Formal Verification", {"u|u.m_rtl_0", "ORVSYNCRAM", "sub_ram.v", "6"}},
                 {"Automatic Black Boxes for Formal Verification", {"u"}}},
                "ram_blocks"},
        FV_CASE{"nested_ram",
                NESTED_RAM.c_str(),
                "",
                "",
                {{"RAMs Suggested for Formal Verification", {"w|r|w.r.m_rtl_0", "ORVSYNCRAM", "nested_ram.v", "9"}},
                 {"Automatic Black Boxes for Formal Verification", {"w|r"}}},
                "ram_blocks"},
        FV_CASE{"rom",
                "",
                "rom/rom_pipelined.v",
                "--set host_device_family=3",
                {{"ROMs Suggested for Formal Verification",
                  {"mem", "64", "5", "orvsyncram", std::string(TEST_FIXTURE_DIR) + "/rom/rom_pipelined.v",
                   "4"}}},
                "rom_blocks"},
        FV_CASE{"delay_line",
                DELAY_LINE,
                "",
                "--set infer_ignore_leave_reg_out_dsp_ram=on",
                {{"Shift Registers Suggested for Formal Verification", {"s[32][0]", "2", "32", "8", "delay_line.v", "4"}}},
                "shift_registers"}),
    [](const ::testing::TestParamInfo<FV_CASE>& i) { return std::string(i.param.name); });


// The style fixtures in the mode: each run posts its warning and writes its table.
struct FV_STYLE_CASE {
  const char* name;
  const char* file;  // under fixtures/styles
  const char* args;
  const char* title;  // the table the run writes
  const char* first;  // how its first row's first cell starts
  const char* says;   // the id of the message the run posts
  const char* kind;   // "warning", or "error" when the run fails by it
};

void PrintTo(const FV_STYLE_CASE& c, std::ostream* os) { *os << c.name; }

nlohmann::json run_style(const std::string& file, const std::string& args, std::string* said, int status = 0) {
  const std::string cmd = program() + " " + file + " " + args + " --report report.json > out.txt 2> err.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), status) << test_support::read_file("err.txt");
  *said = test_support::read_file("out.txt") + test_support::read_file("err.txt");
  return nlohmann::json::parse(test_support::read_file("report.json"));
}

class MemrecHostFormalVerificationStyles : public ::testing::TestWithParam<FV_STYLE_CASE> {};

TEST_P(MemrecHostFormalVerificationStyles, ReportCarriesTheTables) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  const FV_STYLE_CASE& c = GetParam();
  test_support::SCOPED_TEMP_DIR dir;
  const std::string source = std::string(TEST_FIXTURE_DIR) + "/styles/" + c.file;
  std::string said;
  const nlohmann::json plain = run_style(source, c.args, &said);
  for (const auto& t : plain["report_tables"]) EXPECT_NE(t["folder"], FV_FOLDER) << t.dump();
  const bool fails = std::string(c.kind) == "error";
  const nlohmann::json fv = run_style(source, std::string(c.args) + " --formal-verification", &said, fails ? 1 : 0);
  EXPECT_TRUE(std::regex_search(
      said, std::regex("\nmemrec-host: " + std::string(c.kind) + ": [^\n]* \\(" + std::string(c.says) + "\\)\n")))
      << said;
  const nlohmann::json& tables = fv["report_tables"];
  bool found = false;
  for (const auto& t : tables)
    if (t["table"] == c.title) {
      found = true;
      EXPECT_EQ(t["folder"], FV_FOLDER);
      ASSERT_FALSE(t["rows"].empty());
      // yosys numbers the cells it makes: a name is compared up to that number.
      EXPECT_EQ(t["rows"][0][0].get<std::string>().rfind(c.first, 0), 0u) << t["rows"][0][0];
    }
  EXPECT_TRUE(found) << tables.dump(2);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, MemrecHostFormalVerificationStyles,
    ::testing::Values(
        FV_STYLE_CASE{"ram", "sdp.v", "", "RAMs Suggested for Formal Verification", "mem_rtl_0", "276036", "error"},
        FV_STYLE_CASE{"rom_lpm_family", "rom_case.v", "--set host_device_family=3", "ROMs Suggested for Formal Verification",
                "$auto$proc_rom.cc:150:do_switch$", "276030", "warning"},
        FV_STYLE_CASE{"shift_register", "tapped_delay_line.v", "--set opt_shift_reg_min_tap_distance=8",
                "Shift Registers Suggested for Formal Verification", "sr[32][0]", "276033", "warning"}),
    [](const ::testing::TestParamInfo<FV_STYLE_CASE>& info) { return std::string(info.param.name); });

}  // namespace
