// phopt-host with the emulation flow on a design whose write-back register (option 612) feeds
// logic over several clock sectors: phase 1 makes a copy of the register per sector, locked to the
// sector's region; the placer keeps every copy inside its region through the later placements,
// so phase 8 finds one in every sector and moves each sector's loads onto it. The written netlist
// is proven equal to the input by berkeley-abc.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

int shell(const std::string& line) {
  const int rc = std::system((line + " >cmd.log 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
}

// wb (the write-back register) xor a<i % 8> into 4000 registers q<i>, observed through XOR trees.
std::string design() {
  constexpr int N = 4000;
  std::string body;
  for (int i = 0; i < N; ++i) {
    const std::string n = std::to_string(i);
    body += ".names wb a" + std::to_string(i % 8) + " l" + n + "\n10 1\n01 1\n.latch l" + n + " q" + n + " re clk 0\n";
  }
  std::vector<std::string> level;
  for (int i = 0; i < N; ++i) level.push_back("q" + std::to_string(i));
  int k = 0;
  while (level.size() > 8) {
    std::vector<std::string> next;
    for (size_t j = 0; j < level.size(); j += 6) {
      const size_t m = std::min<size_t>(6, level.size() - j);
      const std::string x = "x" + std::to_string(k++);
      body += ".names";
      for (size_t t = 0; t < m; ++t) body += " " + level[j + t];
      body += " " + x + "\n";
      for (unsigned v = 0; v < (1u << m); ++v) {
        if (!(__builtin_popcount(v) & 1)) continue;
        for (size_t t = 0; t < m; ++t) body += ((v >> t) & 1u) ? '1' : '0';
        body += " 1\n";
      }
      next.push_back(x);
    }
    level = next;
  }
  std::string outs;
  for (size_t o = 0; o < level.size(); ++o) {
    outs += " o" + std::to_string(o);
    body += ".names " + level[o] + " o" + std::to_string(o) + "\n1 1\n";
  }
  return ".model wide\n.inputs clk w a0 a1 a2 a3 a4 a5 a6 a7\n.outputs" + outs + "\n.latch w wb re clk 0\n" + body +
         ".end\n";
}

TEST(PhoptHostSectors, WritebackCopiesStayInTheirSectorsAndTakeTheirLoads) {
  test_support::SCOPED_TEMP_DIR tmp;
  test_support::write_file("wide.blif", design());
  test_support::write_file("wb.txt", "wb 612 ON\n");
  ASSERT_EQ(shell(std::string(TEST_BIN_DIR "/phopt-host wide.blif --phases 16,1,2,4,8 --preset none --debug PHOPT=2 --set phopt_emulation_flow=on ") +
                  "--instance-options wb.txt --report r.json --write-blif out.blif"),
            0)
      << test_support::read_file("cmd.log");
  const auto phases = nlohmann::json::parse(test_support::read_file("r.json"))["design"]["phases"];
  ASSERT_EQ(phases.size(), 5u);
  // Phase 1: each copy's sector and its locked region (the bounding box's high ends are exclusive).
  std::map<std::pair<int, int>, std::array<int, 4>> region;
  std::pair<int, int> sector{-1, -1};
  for (const auto& l : phases[1]["debug_lines"]) {
    const std::string text = l.get<std::string>();
    int sx, sy, x, y, xl, yl, xh, yh;
    if (std::sscanf(text.c_str(), "PHOPT: Flop : EMULATION_WB_FLOP, Sector: (%d, %d)", &sx, &sy) == 2) sector = {sx, sy};
    if (std::sscanf(text.c_str(), "PHOPT: Location: (%d, %d), Bounding box: (xl, yl, xh, yh) (%d, %d, %d, %d)", &x, &y,
                    &xl, &yl, &xh, &yh) == 6)
      region[sector] = {xl, yl, xh - 1, yh - 1};
  }
  EXPECT_EQ(region.size(), 49u);
  // Phase 8: every sector has its register, inside the region; loads move in several sectors.
  int found = 0, sectors_with_moves = 0;
  bool missing = false;
  for (const auto& l : phases[4]["debug_lines"]) {
    const std::string text = l.get<std::string>();
    int sx, sy, x, y, n;
    char name[256];
    missing = missing || text.find("Missing writeback flop") != std::string::npos;
    if (std::sscanf(text.c_str(), "PHOPT: Sector: (%d, %d), Emulation Flop: %255[^,], Location: (%d,%d)", &sx, &sy, name,
                    &x, &y) == 5) {
      ++found;
      if (std::string(name) == "wb") continue;  // the master serves its own sector
      ASSERT_TRUE(region.count({sx, sy})) << text;
      const auto& b = region[{sx, sy}];
      EXPECT_TRUE(x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]) << text;
    }
    if (std::sscanf(text.c_str(), "PHOPT: Number of Reconnections in Sector (%d, %d): %d", &sx, &sy, &n) == 3 && n > 0)
      ++sectors_with_moves;
  }
  EXPECT_FALSE(missing);
  EXPECT_EQ(found, 49);
  EXPECT_GE(sectors_with_moves, 2);
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_equivalent("dsec", "wide.blif", "out.blif", &log)) << log;
}

}  // namespace
