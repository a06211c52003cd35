// memrec-host runs the ROM inferencer after RAM inference and reports the ROMs it inferred with
// their initial-content files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
  EXPECT_EQ(rom["rom_blocks_created"], 1);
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
}

}  // namespace
