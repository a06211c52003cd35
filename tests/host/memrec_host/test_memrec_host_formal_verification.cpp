// memrec-host --formal-verification: the inferencers run in formal-verification mode on a Verilog
// design and the report carries the tables they write (memories suggested for the verifier, black
// boxes); ROMs and shift registers are then left in logic with a warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "test_support.h"
#include "yosys_proof.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

struct FV_CASE {
  const char* name;
  const char* file;  // under fixtures/styles
  const char* args;
  const char* title;  // the table the run writes
  const char* first;  // its first row's first cell
  const char* says;   // the id of the warning the run posts
};

void PrintTo(const FV_CASE& c, std::ostream* os) { *os << c.name; }

nlohmann::json run(const std::string& file, const std::string& args, std::string* said) {
  const std::string cmd = program() + " " + file + " " + args + " --report report.json > out.txt 2> err.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0) << test_support::read_file("err.txt");
  *said = test_support::read_file("out.txt") + test_support::read_file("err.txt");
  return nlohmann::json::parse(test_support::read_file("report.json"))["design"][0]["inference"];
}

class MemrecHostFormalVerification : public ::testing::TestWithParam<FV_CASE> {};

TEST_P(MemrecHostFormalVerification, ReportCarriesTheTables) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  const FV_CASE& c = GetParam();
  test_support::SCOPED_TEMP_DIR dir;
  const std::string source = std::string(TEST_FIXTURE_DIR) + "/styles/" + c.file;
  std::string said;
  const nlohmann::json plain = run(source, c.args, &said);
  EXPECT_FALSE(plain.contains("formal_verification_tables"));
  const nlohmann::json fv = run(source, std::string(c.args) + " --formal-verification", &said);
  EXPECT_TRUE(std::regex_search(said, std::regex("\nmemrec-host: warning: [^\n]* \\(" + std::string(c.says) + "\\)\n")))
      << said;
  const nlohmann::json& tables = fv["formal_verification_tables"];
  bool found = false;
  for (const auto& t : tables)
    if (t["title"] == c.title) {
      found = true;
      EXPECT_EQ(t["folder"], "Synthesis Formal Verification");
      ASSERT_FALSE(t["rows"].empty());
      EXPECT_EQ(t["rows"][0][0], c.first);
    }
  EXPECT_TRUE(found) << tables.dump(2);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, MemrecHostFormalVerification,
    ::testing::Values(
        FV_CASE{"ram", "sdp.v", "", "RAMs Suggested for Formal Verification", "sdp|mem_rtl_0", "276037"},
        FV_CASE{"rom_lpm_family", "rom_case.v", "--set host_device_family=3", "ROMs Suggested for Formal Verification",
                "rom_case|$auto$proc_rom.cc:150:do_switch$3", "276030"},
        FV_CASE{"shift_register", "tapped_delay_line.v", "--set opt_shift_reg_min_tap_distance=8",
                "Shift Registers Suggested for Formal Verification", "tapped_delay_line|sr[32][0]", "276033"}),
    [](const ::testing::TestParamInfo<FV_CASE>& info) { return std::string(info.param.name); });

}  // namespace
