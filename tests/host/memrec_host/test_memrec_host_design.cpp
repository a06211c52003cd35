// memrec-host reads a Yosys JSON design, reports it and writes it back as Verilog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace {

// The folder is fixed when the test is compiled, so the program is found whatever the current
// directory is, provided the path is absolute.
std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }

// The arguments pass through the shell unquoted. Both output files are overwritten by each run, so
// a test must read them before it calls run again. WEXITSTATUS extracts the exit code from the
// wait status that std::system returns.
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
  // The program is not expected to create the folder itself; once it exists, the same output path
  // succeeds.
  std::filesystem::create_directory("out");
  ASSERT_EQ(run(design + " --report report.json --write out/written.v"), 0) << test_support::read_file("err.txt");
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  // Stops the test before the element is indexed, because indexing a const JSON array past its end
  // is undefined.
  ASSERT_EQ(report["design"].size(), 1u);
  const nlohmann::json& d = report["design"][0];
  EXPECT_EQ(d["top"], "small_dual_port_ram");
  EXPECT_EQ(d["gates_by_kind"]["synchronous_ram"], 1);
  ASSERT_EQ(d["ram_gates"].size(), 1u);
  // Four address bits select 16 words, which matches the write depth checked below.
  EXPECT_EQ(d["ram_gates"][0]["port_a"]["write_address_width"], 4);
  EXPECT_EQ(d["ram_gates"][0]["port_a"]["read_data_width"], 8);
  EXPECT_EQ(d["ram_gates"][0]["write_depth"], 16);
  // The name is written as an escaped Verilog identifier, so the search text needs the leading
  // backslash.
  EXPECT_NE(test_support::read_file("out/written.v").find("module \\small_dual_port_ram"), std::string::npos);
}

// Each RAM gate's outcome is printed and reported: the example's RAM reads through a read register
// that holds while its enable is low, which becomes the block's read enable; a plain simple
// dual-port RAM becomes an orvsyncram component; a RAM whose output register is reset to a word
// other than 0 stays in logic with its reason.
TEST(MemrecHostDesign, ReportsEachRamGateInferredOrWithItsReason) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string example = std::string(TEST_SOURCE_DIR) + "/examples/memrec/small_dual_port_ram.json";
  ASSERT_EQ(run(example + " --report report.json"), 0) << test_support::read_file("err.txt");
  nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  // Refers into report, which is parsed again for each later run, so it is valid only until that
  // assignment. The same holds for inferred below.
  const nlohmann::json& held = report["design"][0]["inference"]["ram_gates"];
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0]["name"], "words");
  EXPECT_TRUE(held[0]["inferred"].get<bool>());
  EXPECT_NE(test_support::read_file("out.txt").find(
                "RAM words inferred as orvsyncram (block AUTO, DUAL_PORT, 16x8 / 16x8)"),
            std::string::npos)
      << test_support::read_file("out.txt");

  // The checks above need only the example file, so they run even where the rest is skipped.
  if (std::system("command -v yosys > /dev/null 2>&1") != 0) GTEST_SKIP() << "yosys is not installed";
  // Writes the Verilog as NAME.v and the netlist yosys makes of it as NAME.json.
  auto to_json = [](const std::string& name, const std::string& verilog) {
    test_support::write_file(name + ".v", verilog);
    // With -nomap the memory stays one memory cell instead of being broken into registers and
    // multiplexers, so the program still has a RAM to infer. The lambda returns true only if yosys
    // exits with 0.
    return std::system(("yosys -q -p 'read_verilog " + name + ".v; proc; opt; memory -nomap; opt_clean; write_json " +
                        name + ".json' > /dev/null 2>&1")
                           .c_str()) == 0;
  };
  ASSERT_TRUE(to_json("sdp",
                      "module sdp(input clk, we, input [2:0] wa, ra, input [1:0] d, output reg [1:0] q);\n"
                      "  reg [1:0] m [0:7];\n"
                      "  always @(posedge clk) begin if (we) m[wa] <= d; q <= m[ra]; end\n"
                      "endmodule\n"));
  ASSERT_EQ(run("sdp.json --report report.json --write sdp_out.v"), 0) << test_support::read_file("err.txt");
  report = nlohmann::json::parse(test_support::read_file("report.json"));
  const nlohmann::json& inferred = report["design"][0]["inference"]["ram_gates"];
  ASSERT_EQ(inferred.size(), 1u);
  EXPECT_TRUE(inferred[0]["inferred"].get<bool>());
  EXPECT_EQ(inferred[0]["component"], "orvsyncram");
  EXPECT_EQ(inferred[0]["block_kind"], "AUTO");
  EXPECT_EQ(inferred[0]["mode"], "DUAL_PORT");
  // Three address bits and two data bits give 8 words of 2 bits, the same for the write and the
  // read side.
  EXPECT_EQ(inferred[0]["geometry"], "8x2 / 8x2");
  EXPECT_NE(test_support::read_file("out.txt").find("RAM m inferred as orvsyncram (block AUTO, DUAL_PORT, 8x2 / 8x2)"),
            std::string::npos)
      << test_support::read_file("out.txt");

  // The reset value 2'b10 is what makes this RAM ineligible; the write side has the same form as
  // in the module before.
  ASSERT_TRUE(to_json("arst",
                      "module arst(input clk, rst, we, input [2:0] a, input [1:0] d, output reg [1:0] q);\n"
                      "  reg [1:0] m [0:7];\n"
                      "  always @(posedge clk) if (we) m[a] <= d;\n"
                      "  always @(posedge clk, posedge rst) if (rst) q <= 2'b10; else q <= m[a];\n"
                      "endmodule\n"));
  // A RAM that stays in logic is a result and not a failure, so the exit code is still 0 and the
  // refusal appears in the report and on standard output.
  ASSERT_EQ(run("arst.json --report report.json"), 0) << test_support::read_file("err.txt");
  report = nlohmann::json::parse(test_support::read_file("report.json"));
  const nlohmann::json& refused = report["design"][0]["inference"]["ram_gates"];
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_FALSE(refused[0]["inferred"].get<bool>());
  EXPECT_EQ(refused[0]["message_id"], 276007);
  EXPECT_NE(test_support::read_file("out.txt").find(
                "RAM m not inferred: RAM logic \"arst|m\" is uninferred due to asynchronous read logic"),
            std::string::npos)
      << test_support::read_file("out.txt");
  // This file comes from the earlier run; the last one had no --write and left it alone. An
  // escaped identifier ends at white space, so the spaces before the parameter list are part of
  // the match.
  EXPECT_NE(test_support::read_file("sdp_out.v").find("\\orvsyncram  #("), std::string::npos);
}

TEST(MemrecHostDesign, BadDesignFailsWithItsError) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  test_support::SCOPED_TEMP_DIR dir;
  // The text breaks off after the colon and a newline, so the parser meets the end of input on the
  // second line, which the expected message names.
  test_support::write_file("bad.json", "{ \"modules\": \n");
  EXPECT_EQ(run("bad.json --report report.json"), 1);
  // The report must be written even though the run fails, with the error in the design's own
  // entry. Reading it into a std::string throws if the entry is missing or not a string.
  const nlohmann::json report = nlohmann::json::parse(test_support::read_file("report.json"));
  const std::string error = report["design"][0]["error"];
  EXPECT_NE(error.find("bad.json:2: malformed JSON"), std::string::npos) << error;
  EXPECT_NE(test_support::read_file("err.txt").find("bad.json:2"), std::string::npos);
}

}  // namespace
