// phopt-host turns long register chains of a BLIF design into LUT-RAM shift registers in phase 1
// when the instance-options file sets option 464 design-wide ("* 464 ON"): the pass "Flow ShiftReg"
// builds its memory columns and their initial-content file, and the written netlist (each column
// as a latch per word and a read multiplexer) is proven equal to the input by berkeley-abc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "test_support.h"

namespace {

int shell(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

// Four chains of 40 registers from d<b> to o<b>.
std::string chains() {
  std::string s = ".model sr\n.inputs clk d0 d1 d2 d3\n.outputs o0 o1 o2 o3\n";
  for (int b = 0; b < 4; ++b) {
    std::string prev = "d" + std::to_string(b);
    for (int k = 0; k < 40; ++k) {
      const std::string r = "r" + std::to_string(b) + "_" + std::to_string(k);
      s += ".latch " + prev + " " + r + " re clk 0\n";
      prev = r;
    }
    s += ".names " + prev + " o" + std::to_string(b) + "\n1 1\n";
  }
  return s + ".end\n";
}

bool debug_line(const nlohmann::json& phase, const std::string& text) {
  for (const auto& l : phase["debug_lines"])
    if (l.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

TEST(PhoptHostShiftReg, DesignWideOptionConvertsRegisterChainsIntoLutRam) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("sr.blif", chains());
  test_support::write_file("none.txt", "# no design-wide options\n");
  test_support::write_file("on.txt", "# shift registers into LUT-RAM\n* 464 ON\n");
  struct RUN {
    const char* options;
    int family;  // 45 writes one clock late
  };
  for (const RUN& r : {RUN{"none.txt", 25}, RUN{"on.txt", 25}, RUN{"on.txt", 45}}) {
    SCOPED_TRACE(std::string(r.options) + " family " + std::to_string(r.family));
    const bool on = std::string(r.options) == "on.txt";
    std::filesystem::remove_all("root");
    ASSERT_EQ(shell(std::string(TEST_BIN_DIR "/phopt-host sr.blif --phases 1 --preset none --debug PHOPT=2 --set host_device_family=") + std::to_string(r.family) +
                    " --instance-options " + r.options + " --report r.json --write-blif out.blif"),
              0)
        << test_support::read_file("cmd.log");
    const auto phase = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"][0];
    bool listed = false;
    for (const auto& p : phase["passes"]) listed = listed || p == "Flow ShiftReg";
    EXPECT_TRUE(listed);
    // Chains of 40 are cut in two: eight data columns of 20 words and the 2 x 5 counter columns.
    EXPECT_EQ(debug_line(phase, "Created 1 out of 1 candidate shift registers"), on);
    const bool mif = std::filesystem::exists("root/mifs/phopt_created_mif_0.mif");
    EXPECT_EQ(mif, on);
    if (mif) {
      EXPECT_EQ(test_support::read_file("root/mifs/phopt_created_mif_0.mif").rfind("WIDTH=18;\nDEPTH=32;\n", 0), 0u);
    }
    if (!on || !test_support::abc_available()) continue;
    EXPECT_EQ(test_support::read_file("out.blif").find(".latch r0_5 "), std::string::npos) << "chain registers kept";
    std::string log;
    EXPECT_TRUE(test_support::abc_equivalent("dsec", "sr.blif", "out.blif", &log)) << log;
  }
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
}

}  // namespace
