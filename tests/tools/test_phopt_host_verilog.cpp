// phopt-host through the whole flow with the Verilog writes of the edit passes switched on: the
// verify files of duplication and resynthesis and the retiming dumps are written in before/after
// pairs, the run ends normally, and the netlist written out is proven equivalent to the input by
// berkeley-abc's dsec.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "test_support.h"

namespace {

int run_logged(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

constexpr const char* k_verify = "--set phopt_verify_write_verilog=on";
constexpr const char* k_rtm_dump =
    "--set phopt_rtm_dump_verilog=on --set phopt_run_pre_apl_retime=on --set phopt_run_early_retime=on"
    " --set phopt_run_late_retime=on";

struct VERILOG_CASE {
  const char* what;
  const char* design;     // under examples/phopt/, or under the external folder when external
  bool external;
  int flow;               // "phopt_run_post_quench_flow"
  const char* settings;
  const char* after;      // suffix of the after-edit files
};

void PrintTo(const VERILOG_CASE& c, std::ostream* os) { *os << c.what; }

class PhoptHostVerilog : public ::testing::TestWithParam<VERILOG_CASE> {};

TEST_P(PhoptHostVerilog, WholeFlowWritesItsFilesAndAnEquivalentNetlist) {
  const VERILOG_CASE& c = GetParam();
  if (c.external) SKIP_WITHOUT_EXTERNAL();
  const std::string design = c.external ? test_support::external_file(c.design)
                                        : std::string(TEST_SOURCE_DIR) + "/examples/phopt/" + c.design;
  test_support::SCOPED_TEMP_DIR tmp;
  ASSERT_EQ(run_logged(std::string(TEST_BIN_DIR "/phopt-host '") + design +
                       "' --phases 16,1,2,4,8,32 --preset none --set phopt_run_post_quench_flow=" + std::to_string(c.flow) + " " +
                       c.settings + " --write-blif out.blif"),
            0)
      << test_support::read_file("cmd.log");
  // Every file written before an edit has its partner written after it (a name written again gets
  // a number).
  const std::regex file_name(std::string("([0-9]+_[0-9]+)_(orig|") + c.after + ")(_[0-9]+)?");
  std::set<std::string> orig, after;
  for (const auto& entry : std::filesystem::directory_iterator("vdump")) {
    const std::string name = entry.path().stem().string();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(name, m, file_name)) << name;
    (m[2] == "orig" ? orig : after).insert(m[1].str() + m[3].str());
  }
  EXPECT_FALSE(orig.empty());
  EXPECT_EQ(orig, after);
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_equivalent("dsec", design, "out.blif", &log)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Flows, PhoptHostVerilog,
    ::testing::Values(VERILOG_CASE{"example_verify_flow1", "example.blif", false, 1, k_verify, "phopt"},
                      VERILOG_CASE{"example_verify_flow4", "example.blif", false, 4, k_verify, "phopt"},
                      VERILOG_CASE{"example_rtm_dump_flow1", "example.blif", false, 1, k_rtm_dump, "retimed"},
                      VERILOG_CASE{"example_rtm_dump_flow4", "example.blif", false, 4, k_rtm_dump, "retimed"},
                      VERILOG_CASE{"generated_600_verify_flow1", "generated_600.blif", false, 1, k_verify, "phopt"},
                      VERILOG_CASE{"s298_verify_flow4", "mcnc/s298.blif", true, 4, k_verify, "phopt"},
                      VERILOG_CASE{"s298_rtm_dump_flow4", "mcnc/s298.blif", true, 4, k_rtm_dump, "retimed"}),
    [](const ::testing::TestParamInfo<VERILOG_CASE>& info) { return std::string(info.param.what); });

}  // namespace
