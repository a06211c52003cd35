/*
 * Checks the Verilog written from sgate netlists that SGATE_TEST_BUILDER puts together. One test
 * writes two builds of the same RAM to files and has yosys prove them equivalent. The others write
 * to a string and search it for fragments, or expect a false return with a reason in the error
 * string. A RAM gate holds just the name of its MIF file, and the content is looked up when the
 * Verilog is written, so the file and the folder option must be in place before that call.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cdb_sgate_component.h"
#include "sgate_test_builder.h"
#include "sgate_verilog_writer.h"
#include "test_support.h"

namespace {

// A 4-word by 2-bit register RAM with registered read address, in one of the builder's two write
// styles.
void build_register_ram(CDB_SGATE_NETLIST* n, bool and_enable) {
  SGATE_TEST_BUILDER b(n);
  SGATE_SIG clk = b.input("clk"), we = b.input("we");
  std::vector<SGATE_SIG> wa = b.input_bus("wa", 2), ra = b.input_bus("ra", 2), d = b.input_bus("d", 2);
  std::vector<SGATE_SIG> ra_q;
  // Each read address bit passes through a flip-flop on clk, and the RAM is addressed by the
  // registered copies.
  for (const SGATE_SIG& s : ra) ra_q.push_back(b.dff(s, clk));
  SGATE_REGISTER_RAM ram = b.register_ram("ram", wa, ra_q, d, we, clk, and_enable);
  // Two address bits give four words, and each of the two data bits has its own read multiplexer.
  // A failed ASSERT returns from this helper only, and the calling test goes on.
  ASSERT_EQ(ram.words.size(), 4u);
  ASSERT_EQ(ram.read_muxes.size(), 2u);
  b.output_bus("q", ram.q);
}

TEST(SgateVerilogWriter, BuilderWriteStylesAreEquivalentUnderYosys) {
  if (std::system("command -v yosys > /dev/null 2>&1") != 0) GTEST_SKIP() << "yosys is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  std::string error;
  for (bool and_enable : {false, true}) {
    // The netlist name becomes both the file name and the module name, and the proof script below
    // refers to both, so the three must agree.
    CDB_SGATE_NETLIST n(0, and_enable ? "with_and" : "with_mux");
    build_register_ram(&n, and_enable);
    // A sweep that removes nothing shows that each gate the builder made is in use.
    ASSERT_EQ(n.sweep(false), 0);
    ASSERT_TRUE(sgate_verilog_write(n, std::string(n.get_name()) + ".v", SGATE_VERILOG_WRITE_OPTIONS(), &error))
        << error;
  }
  // The miter feeds both modules the same inputs and asserts that their outputs match. The proof
  // covers six clock steps. The registers have no initial value, so both sides start from zero;
  // otherwise they could differ before the first write. With -verify a failed proof makes yosys
  // exit with an error, which the test sees as a nonzero status.
  test_support::write_file("prove.ys",
                           "read_verilog with_mux.v\nread_verilog with_and.v\nproc\n"
                           "miter -equiv -flatten -make_assert with_mux with_and miter\nhierarchy -top miter\n"
                           "sat -verify -seq 6 -prove-asserts -set-init-zero miter\n");
  EXPECT_EQ(std::system("yosys -q -l prove.log prove.ys > /dev/null 2>&1"), 0) << test_support::read_file("prove.log");
}

// A never-written RAM gate of 4 words of 1 bit read at input a, its word on output q.
CDB_SGATE_SYNCHRONOUS_RAM* four_word_rom(CDB_SGATE_NETLIST* n) {
  // Both address arguments take the same bus, and the data and control arguments are tied to
  // ground, so the content can come from a MIF file alone.
  SGATE_TEST_BUILDER b(n);
  std::vector<SGATE_SIG> a = b.input_bus("a", 2);
  CDB_SGATE_SYNCHRONOUS_RAM* ram = b.sync_ram("rom", a, a, {SGATE_SIG::gnd()}, SGATE_SIG::gnd(), SGATE_SIG::gnd(),
                                              b.input("clk"));
  b.output("q", ram->get_oterm(0));
  return ram;
}

TEST(SgateVerilogWriter, MifNameOutsideTheFolderIsRefused) {
  CDB_SGATE_NETLIST n;
  CDB_SGATE_SYNCHRONOUS_RAM* ram = four_word_rom(&n);
  ram->set_mif_file("../../escape.mif");
  std::string text, error;
  // No such file is needed for this: the name itself is turned down, as the message shows.
  EXPECT_FALSE(sgate_verilog_text(n, SGATE_VERILOG_WRITE_OPTIONS(), &text, &error));
  EXPECT_NE(error.find("not a plain file name"), std::string::npos) << error;
  // Clearing the name makes the same gate writable again, so the name was the sole reason for the
  // refusal.
  ram->set_mif_file(nullptr);
  EXPECT_TRUE(sgate_verilog_text(n, SGATE_VERILOG_WRITE_OPTIONS(), &text, &error)) << error;
  // A netlist built without a name is written as module top. A Verilog escaped identifier runs up
  // to the next white space, so the space before "(" is part of the syntax.
  EXPECT_NE(text.find("module \\top ("), std::string::npos);
  EXPECT_NE(text.find("input [1:0] \\a ;"), std::string::npos) << text;
}

// A RAM gate's initial content from a file larger than the memory is refused (its cost never
// follows the file's claim); a file of another shape that fits is laid over the words in order.
TEST(SgateVerilogWriter, MifContentBeyondTheMemoryIsRefused) {
  test_support::SCOPED_TEMP_DIR dir;
  CDB_SGATE_NETLIST n;
  CDB_SGATE_SYNCHRONOUS_RAM* ram = four_word_rom(&n);
  const std::string head = "ADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\nCONTENT BEGIN\n";
  // One range line claims 2^28 words, so the file stays tiny while its content would be huge.
  test_support::write_file("huge.mif", "WIDTH=1;\nDEPTH=268435456;\n" + head + "\t[0..268435455] : 1;\nEND;\n");
  test_support::write_file("two.mif", "WIDTH=2;\nDEPTH=2;\n" + head + "\t0 : 10;\n\t1 : 01;\nEND;\n");
  SGATE_VERILOG_WRITE_OPTIONS options;
  options.mif_dir = dir.path();
  std::string text, error;
  ram->set_mif_file("huge.mif");
  EXPECT_FALSE(sgate_verilog_text(n, options, &text, &error));
  EXPECT_NE(error.find("holds 268435456 words of 1 bits, RAM gate rom has 4 words of 1 bits: the content does not fit"),
            std::string::npos)
      << error;
  ram->set_mif_file("two.mif");
  ASSERT_TRUE(sgate_verilog_text(n, options, &text, &error)) << error;
  // Words are laid down low bit first: "10" fills words 0 and 1 with 0 and 1, then "01" fills
  // words 2 and 3 with 1 and 0.
  for (const char* word : {"[0] = 1'b0;", "[1] = 1'b1;", "[2] = 1'b1;", "[3] = 1'b0;"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
}

TEST(SgateVerilogWriter, ComponentBecomesInstanceWithNamedPortsAndParameters) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  std::vector<SGATE_SIG> a = b.input_bus("a", 2);
  auto* c = b.add(new CDB_SGATE_COMPONENT(nullptr, CDB_SGATE_COMPONENT_ORVSYNCRAM, "ram"));
  // An integer parameter is written bare and a string parameter in quotes.
  c->set_int_parameter("WIDTHAD_A", 2);
  c->set_string_parameter("OPERATION_MODE", "SINGLE_PORT");
  sgate_connect(c->get_or_create_port_input("address_a", 0), a[0]);
  sgate_connect(c->get_or_create_port_input("address_a", 1), !a[1]);
  b.output("q", c->get_or_create_port_output("q_a", 0));
  std::string text, error;
  ASSERT_TRUE(sgate_verilog_text(n, SGATE_VERILOG_WRITE_OPTIONS(), &text, &error)) << error;
  // The module is named after the component, so that its Verilog model takes the instance.
  EXPECT_NE(text.find("\\orvsyncram  #(.WIDTHAD_A(2), .OPERATION_MODE(\"SINGLE_PORT\"))"), std::string::npos) << text;
  // A Verilog concatenation lists the highest bit first, so the inverted bit 1 comes right after
  // the brace.
  EXPECT_NE(text.find(".address_a({~n"), std::string::npos) << text;
  EXPECT_NE(text.find(".q_a({n"), std::string::npos) << text;
  // Inputs left open read their idle values: enables on, everything else off.
  EXPECT_NE(text.find(".clocken0({1'b1})"), std::string::npos) << text;
  EXPECT_NE(text.find(".rden_b({1'b1})"), std::string::npos) << text;
  EXPECT_NE(text.find(".wren_a({1'b0})"), std::string::npos) << text;
  EXPECT_NE(text.find(".aclr0({1'b0})"), std::string::npos) << text;
}

}  // namespace
