// memrec-host on a design that instantiates memory components itself: the cells come in as user
// memory atoms, the memory-block selection counts them as groups, a LUT-RAM atom's write logic is
// retimed, and the written netlist (the cells written back) simulates like the source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ram_sim_testbench.h"
#include "test_support.h"
#include "yosys_proof.h"

namespace {

std::string program() { return std::string(TEST_BIN_DIR) + "/memrec-host"; }
const std::string kModels = std::string(TEST_SOURCE_DIR) + "/host/sim/models/";

int run(const std::string& args) {
  const std::string cmd = program() + " " + args + " > out.txt 2> err.txt";
  // system() returns a wait status, not the exit code itself: on Linux an exit code of 1 arrives
  // as 256, and WEXITSTATUS turns it back into 1.
  return WEXITSTATUS(std::system(cmd.c_str()));
}

// A block RAM, a LUT RAM and a tapped shift register instantiated by hand; the LUT RAM's data is
// logic over two registers.
const char* USER_MEMORIES =
    "module user(input clk, we, input [4:0] wa, ra, input [7:0] d, input [3:0] x, y,\n"
    "            output [7:0] q, output [3:0] lq, output [7:0] tp);\n"
    "  orvsyncram #(.OPERATION_MODE(\"DUAL_PORT\"), .WIDTH_A(8), .WIDTHAD_A(5), .NUMWORDS_A(32), .WIDTH_B(8),\n"
    "               .WIDTHAD_B(5), .NUMWORDS_B(32), .OUTDATA_REG_B(\"CLOCK0\"), .RDCONTROL_REG_B(\"CLOCK0\"),\n"
    "               .ADDRESS_REG_B(\"CLOCK0\"))\n"
    "    bram (.clock0(clk), .wren_a(we), .address_a(wa), .data_a(d), .address_b(ra), .q_b(q));\n"
    "  reg [3:0] xr, yr;\n"
    "  always @(posedge clk) begin xr <= x; yr <= y; end\n"
    "  orvdpram #(.WIDTH(4), .WIDTHAD(4), .NUMWORDS(16))\n"
    "    lram (.data(xr ^ yr), .wraddress(xr), .rdaddress(y), .wren(1'b1), .inclock(clk), .inclocken(1'b1),\n"
    "          .outclock(clk), .outclocken(1'b1), .q(lq));\n"
    "  orvshift_taps #(.NUMBER_OF_TAPS(2), .TAP_DISTANCE(8), .WIDTH(4))\n"
    "    taps (.shiftin(x), .clock(clk), .clken(we), .taps(tp));\n"
    "endmodule\n";

TEST(MemrecHostUserMemories, CellsAreGroupedRetimedAndWrittenBack) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  // This tool is needed for the simulation at the end; the other test in this file stops at the
  // program's messages and does without it.
  if (!test_support::tool_available("iverilog")) GTEST_SKIP() << "iverilog is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  test_support::write_file("user.v", USER_MEMORIES);
  // The device offers no lumtabs, and the selection lines expected below put the LUT RAM in a
  // Medium block like the other two memories.
  ASSERT_EQ(run("user.v --device medium=4,lumtabs=0,registers=1000 --set opt_retime_lumtab_inputs=on --set opt_ram_verbose=on "
                "--debug INFER=3 --write written.v"),
            0)
      << test_support::read_file("err.txt");
  const std::string debug = test_support::read_file("err.txt");
  // D and W follow from the cell parameters: bram is 32 words of 8 bits, lram 16 words of 4, and
  // taps is 8 deep (TAP_DISTANCE) and 8 wide, because two taps of 4 bits lie side by side.
  for (const char* line : {"LUT-RAM atom user|lram: write logic retimed\n", "Wysiwyg assignments\n",
                           "0\t\tMedium\t\tNB = 1\t\tD = 32\t\tW = 8\t\tuser|bram\n",
                           "1\t\tMedium\t\tNB = 1\t\tD = 16\t\tW = 4\t\tuser|lram\n",
                           "2\t\tMedium\t\tNB = 1\t\tD = 8\t\tW = 8\t\tuser|taps\n"})
    EXPECT_NE(debug.find(line), std::string::npos) << line << "\n" << debug;

  // The written module under its own name beside the source.
  std::string written = test_support::read_file("written.v");
  // An escaped Verilog name ends at white space, so the trailing blank belongs to the pattern: it
  // keeps a longer name that merely starts with "user" from matching. The check that follows
  // matters because replace() throws when given npos.
  const size_t header = written.find("module \\user ");
  ASSERT_NE(header, std::string::npos) << written;
  // Source and written netlist are simulated together, and two modules called user would clash.
  written.replace(header, std::string("module \\user ").size(), "module gate_top ");
  test_support::write_file("gate.v", written);
  // This yosys run only supplies the port list of user for the testbench. The models are read with
  // -lib, as black boxes, which is enough for hierarchy to resolve the three instances.
  ASSERT_TRUE(test_support::run_quiet("yosys -q -p 'read_verilog -lib " + kModels + "orvsyncram.v " + kModels +
                                      "orvdpram.v " + kModels + "orvshift_taps.v; hierarchy -top user; proc; write_json design.json' user.v"));
  std::string log;
  // Here the models are passed as ordinary sources, since both the hand-made cells and the ones
  // written back need their full behaviour to be simulated.
  const long checked = test_support::sim_agreeing_bits(
      "user", "gate_top", test_support::sim_ports_of("design.json", "user"), 4000,
      "user.v gate.v " + kModels + "orvsyncram.v " + kModels + "orvdpram.v " + kModels + "orvshift_taps.v",
      &log);
  // Asking for a minimum number of agreeing bits also fails a run that compared almost nothing.
  EXPECT_GE(checked, 4000) << log;
}

// A cell whose parameters cannot be read is refused naming the cell and the parameter; nothing is
// written.
TEST(MemrecHostUserMemories, BadCellParametersAreRefused) {
  if (!std::filesystem::exists(program())) GTEST_SKIP() << "memrec-host is not built";
  if (!test_support::yosys_available()) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  struct BAD {
    const char* parameters;
    const char* said;
  };
  // The first two cases put a zero where at least one is required. In the third, the C++ escapes
  // leave a\"b.mif in the Verilog text, which is a file name with a quote inside it.
  for (const BAD& b : {BAD{".WIDTH_A(0), .WIDTHAD_A(4)", "WIDTH_A out of range"},
                       BAD{".WIDTH_A(8), .WIDTHAD_A(0)", "WIDTHAD_A out of range (1 to 24): 0"},
                       BAD{".WIDTH_A(8), .WIDTHAD_A(4), .INIT_FILE(\"a\\\"b.mif\")", "holds a quote"}}) {
    SCOPED_TRACE(b.parameters);
    test_support::write_file("bad.v", std::string("module bad(input clk, input [3:0] a, output [7:0] q);\n"
                                                  "  orvsyncram #(.OPERATION_MODE(\"ROM\"), ") +
                                          b.parameters + ") rom (.clock0(clk), .address_a(a), .q_a(q));\nendmodule\n");
    EXPECT_NE(run("bad.v --write written.v"), 0);
    const std::string said = test_support::read_file("err.txt");
    EXPECT_NE(said.find(b.said), std::string::npos) << said;
    // The search is case-sensitive, so it is the instance name rom that satisfies it, not the
    // "ROM" operation mode.
    EXPECT_NE(said.find("rom"), std::string::npos) << said;
    // The cases share one folder, so a netlist left by an earlier case would fail this check as
    // well.
    EXPECT_FALSE(std::filesystem::exists("written.v"));
  }
}

}  // namespace
