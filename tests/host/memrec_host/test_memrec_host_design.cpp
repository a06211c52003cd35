// memrec-host reads a Yosys JSON design, reports it and writes it back as Verilog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

int run(const std::string& args) {
  const std::string cmd = program() + " " + args + " > out.txt 2> err.txt";
  return WEXITSTATUS(std::system(cmd.c_str()));
}

TEST(MemrecHostDesign, ReportsAndWritesTheExampleDesign) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  const std::string design = std::string(TEST_SOURCE_DIR) + "/examples/memrec/small_dual_port_ram.json";
  test_support::SCOPED_TEMP_DIR dir;
  ASSERT_EQ(run(design + " --report report.json --write out/written.v --mif-dir ."), 1)
      << "the output folder does not exist yet";
  std::filesystem::create_directory("out");
  ASSERT_EQ(run(design + " --report report.json --write out/written.v"), 0) << test_support::read_file("err.txt");
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  ASSERT_EQ(report["design"].size(), 1u);
  const nlohmann::json& d = report["design"][0];
  EXPECT_EQ(d["top"], "small_dual_port_ram");
  EXPECT_EQ(d["gates_by_kind"]["synchronous_ram"], 1);
  ASSERT_EQ(d["ram_gates"].size(), 1u);
  EXPECT_EQ(d["ram_gates"][0]["port_a"]["write_address_width"], 4);
  EXPECT_EQ(d["ram_gates"][0]["port_a"]["read_data_width"], 8);
  EXPECT_EQ(d["ram_gates"][0]["write_depth"], 16);
  EXPECT_NE(test_support::read_file("out/written.v").find("module \\small_dual_port_ram"), std::string::npos);
}

TEST(MemrecHostDesign, BadDesignFailsWithItsError) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("bad.json", "{ \"modules\": \n");
  EXPECT_EQ(run("bad.json --report report.json"), 1);
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  const std::string error = report["design"][0]["error"];
  EXPECT_NE(error.find("bad.json:2: malformed JSON"), std::string::npos) << error;
  EXPECT_NE(test_support::read_file("err.txt").find("bad.json:2"), std::string::npos);
}

}  // namespace
