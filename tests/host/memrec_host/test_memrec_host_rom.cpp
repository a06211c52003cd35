// memrec-host runs the ROM inferencer after RAM inference and reports the ROMs it inferred with
// their initial-content files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

TEST(MemrecHostRom, InfersAndReportsTheExampleRom) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/memrec/small_rom.json";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string cmd = program() + " " + design + " --report report.json --write written.v > out.txt 2> err.txt";
  ASSERT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0) << test_support::read_file("err.txt");
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  const nlohmann::json& rom = report["design"][0]["inference"]["rom"];
  // The RAM inferencer runs first and takes the never-written gate, read into its output
  // registers, as a ROM-mode candidate; the ROM inferencer then leaves it alone.
  EXPECT_EQ(rom["rom_blocks_created"], 0);
  ASSERT_EQ(rom["roms"].size(), 1u);
  EXPECT_EQ(rom["roms"][0]["component"], "orvsyncram");
  EXPECT_EQ(rom["roms"][0]["depth"], "16");
  EXPECT_EQ(rom["roms"][0]["width"], "4");
  const std::string mif = rom["roms"][0]["mif"];
  EXPECT_TRUE(std::filesystem::exists(mif)) << mif;
  EXPECT_NE(test_support::read_file("out.txt").find("ROM " + rom["roms"][0]["name"].get<std::string>() +
                                                    " inferred as orvsyncram (16 words of 4 bits, MIF " + mif + ")"),
            std::string::npos);
  EXPECT_NE(test_support::read_file("written.v").find("orvsyncram"), std::string::npos);
  // The never-written RAM gate became the ROM: no RAM is reported uninferred.
  const std::string said = test_support::read_file("out.txt") + test_support::read_file("err.txt");
  EXPECT_EQ(said.find("276014"), std::string::npos) << said;
  EXPECT_EQ(said.find("276007"), std::string::npos) << said;
}

// MIF files are written only where --mif-dir or --write says: without either they live in a
// temporary folder that the run removes.
TEST(MemrecHostRom, MifFilesGoOnlyWhereTheUserSaid) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/memrec/small_rom.json";
  test_support::SCOPED_TEMP_DIR dir;
  ASSERT_EQ(WEXITSTATUS(std::system((program() + " " + design + " > out.txt 2> err.txt").c_str())), 0)
      << test_support::read_file("err.txt");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"err.txt", "out.txt"}));
  ASSERT_EQ(WEXITSTATUS(std::system((program() + " " + design + " --mif-dir chosen > out.txt 2> err.txt").c_str())), 0);
  EXPECT_TRUE(std::filesystem::exists("chosen/small_rom_rom.mif")) << test_support::read_file("out.txt");
}

}  // namespace
