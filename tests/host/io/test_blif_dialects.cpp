// BLIF as berkeley-abc, yosys and the benchmark suites write it: latches without a clock take the
// global clock, Yosys's gate cells become LUTs and flip-flops, and the annotation lines are skipped.
#include <gtest/gtest.h>

#include <string>

#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_netlist_fingerprint.h"
#include "cdb_netlist_stats.h"

namespace {

std::unique_ptr<CDB_ATOM_NETLIST> read(const std::string& text, const BLIF_OPTIONS& options = {}) {
  return BLIF_READER::read_string(text, "t.blif", options);
}

std::string clock_of(const CDB_ATOM_NETLIST& n, const std::string& ff) {
  const CDB_ATOM_ITERM* clk = n.find_atom_by_name(ff)->get_input_term_by_type(DB_CLOCK);
  return clk->get_source() ? clk->get_source()->get_my_node()->get_name() : "";
}

struct CLOCK_CASE {
  const char* what;
  const char* text;
  const char* option;  // BLIF_OPTIONS::global_clock
  const char* clock;   // the pin clocking latch q
  size_t inputs;
};

TEST(BlifDialects, LatchesWithoutAClockTakeTheGlobalClock) {
  const CLOCK_CASE cases[] = {
      {"the input nothing reads (berkeley-abc)", ".model m\n.inputs a clock\n.outputs q\n.latch a q 2\n.end\n", "", "clock", 2},
      {"the clock of the other latches", ".model m\n.inputs a c\n.outputs q p\n.latch a q 0\n.latch a p re c 1\n.end\n", "", "c",
       2},
      {"of several free inputs, the one named as a clock", ".model m\n.inputs a spare pClk\n.outputs q\n.latch a q 2\n.end\n",
       "", "pClk", 3},
      {"NIL control", ".model m\n.inputs a clock\n.outputs q\n.latch a q re NIL 1\n.end\n", "", "clock", 2},
      {"a new input when none is free", ".model m\n.inputs a\n.outputs q\n.latch a q\n.end\n", "", "global_clock", 2},
      {"the new input avoids names in use", ".model m\n.inputs global_clock\n.outputs q\n.latch global_clock q\n.end\n", "",
       "global_clock_1", 2},
      {"the option's net", ".model m\n.inputs a ck1 ck2\n.outputs q\n.latch a q 3\n.end\n", "ck2", "ck2", 3},
      {"$_FF_ of yosys", ".model m\n.inputs a clk\n.outputs q\n.subckt $_FF_ D=a Q=q\n.end\n", "", "clk", 2},
  };
  for (const CLOCK_CASE& c : cases) {
    SCOPED_TRACE(c.what);
    BLIF_OPTIONS options;
    options.global_clock = c.option;
    auto n = read(c.text, options);
    EXPECT_EQ(clock_of(*n, "q"), c.clock);
    EXPECT_FALSE(n->find_atom_by_name("q")->get_input_term_by_type(DB_CLOCK)->is_inverted());
    CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*n);
    EXPECT_EQ(s.primary_inputs, c.inputs);
    EXPECT_EQ(s.clocks, 1u);
    // Written back, the latch names its clock and reads back the same.
    auto again = read(BLIF_WRITER::write_string(*n));
    EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
  }
}

struct CELL_CASE {
  const char* line;         // the cell, on inputs a b s
  unsigned long long mask;  // of the LUT y over its inputs in port order
  int inputs;
};

TEST(BlifDialects, YosysGateCellsBecomeLuts) {
  const CELL_CASE cases[] = {
      {".subckt $_AND_ A=a B=b Y=y", 0x8, 2},     {".gate $_NAND_ A=a B=b Y=y", 0x7, 2},
      {".subckt $_OR_ A=a B=b Y=y", 0xE, 2},      {".subckt $_NOR_ B=b A=a Y=y", 0x1, 2},
      {".subckt $_XOR_ A=a B=b Y=y", 0x6, 2},     {".subckt $_XNOR_ A=a B=b Y=y", 0x9, 2},
      {".subckt $_ANDNOT_ A=a B=b Y=y", 0x2, 2},  {".subckt $_ORNOT_ A=a B=b Y=y", 0xB, 2},
      {".subckt $_NOT_ A=a Y=y", 0x1, 1},         {".subckt $_BUF_ A=a Y=y", 0x2, 1},
      {".subckt $_MUX_ A=a B=b S=s Y=y", 0xCA, 3}, {".subckt $_NMUX_ A=a B=b S=s Y=y", 0x35, 3},
      {".subckt $_AOI3_ A=a B=b C=s Y=y", 0x07, 3}, {".subckt $_OAI3_ A=a B=b C=s Y=y", 0x1F, 3},
      {".conn a y", 0x2, 1},
  };
  for (const CELL_CASE& c : cases) {
    SCOPED_TRACE(c.line);
    auto n = read(std::string(".model m\n.inputs a b s\n.outputs y\n") + c.line + "\n.end\n");
    CDB_ATOM_NODE* y = n->find_atom_by_name("y");
    ASSERT_TRUE(y != nullptr && y->is_lcell_comb());
    EXPECT_EQ(y->get_lutmask().get_value(), CDB_LUTMASK(c.mask, c.inputs).get_value());
  }
}

// Yosys's flip-flop cells, its undefined constant nets ("-impltf") and the lines that only annotate
// (and an external don't-care network, which is skipped).
TEST(BlifDialects, YosysFlipFlopsConstantsAndAnnotations) {
  auto n = read(
      ".model m\n.inputs d clk\n.outputs q1 q2 q3 q4 k\n"
      ".subckt $_DFF_P_ C=clk D=d Q=q1\n.cname ff1\n.attr src \"x.v:3\"\n"
      ".subckt $_DFF_N_ C=clk D=d Q=q2\n"
      ".subckt $dff CLK=clk D=d Q=q3\n.param CLK_POLARITY 00000000000000000000000000000000\n.param WIDTH 1\n"
      ".gate $dff CLK=clk D=d Q=q4\n"
      ".subckt $_AND_ A=$true B=d Y=k\n.subckt $_OR_ A=$false B=$undef Y=unused\n"
      ".clock clk\n.exdc\n.inputs d\n.names d k\n1 1\n.end\n");
  EXPECT_FALSE(n->find_atom_by_name("q1")->get_input_term_by_type(DB_CLOCK)->is_inverted());
  EXPECT_TRUE(n->find_atom_by_name("q2")->get_input_term_by_type(DB_CLOCK)->is_inverted());
  EXPECT_TRUE(n->find_atom_by_name("q3")->get_input_term_by_type(DB_CLOCK)->is_inverted());
  EXPECT_FALSE(n->find_atom_by_name("q4")->get_input_term_by_type(DB_CLOCK)->is_inverted());
  for (const char* q : {"q1", "q2", "q3", "q4"}) EXPECT_EQ(clock_of(*n, q), "clk") << q;
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*n);
  EXPECT_EQ(s.atoms_by_kind["FF"], 4u);
  EXPECT_EQ(s.atoms_by_kind["LCELL_COMB"], 2u);  // k, and the OR of two constants
  EXPECT_GE(s.constant_ties, 3u);
  auto again = read(BLIF_WRITER::write_string(*n));
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
}

// A wide cover with a row of don't-cares only is a constant; one whose rows read six inputs or
// fewer is one LUT over them.
TEST(BlifDialects, WideCoversThatNeedNoSplitting) {
  auto n = read(
      ".model m\n.inputs a b c d e f g\n.outputs y k\n.names a b c d e f g y\n1-----1 1\n-1---0- 1\n"
      ".names a b c d e f g k\n1111--- 1\n------- 1\n.end\n");
  CDB_ATOM_NODE* y = n->find_atom_by_name("y");
  ASSERT_TRUE(y != nullptr && y->is_lcell_comb());
  // y = a & g | b & !f over a, b, f, g.
  EXPECT_EQ(y->get_lutmask().get_num_inputs(), 4);
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*n);
  EXPECT_EQ(s.atoms_by_kind["LCELL_COMB"], 1u) << "k is the constant 1";
  EXPECT_GE(s.constant_ties, 1u);  // the output pin k
}

// A model declared .blackbox (as the benchmark suites declare their hard blocks) is a box with
// ports and nothing inside.
TEST(BlifDialects, BlackBoxModelsHaveOnlyPorts) {
  auto n = read(
      ".model top\n.inputs a b\n.outputs y\n.subckt multiply a=a b=b out=y\n.end\n"
      ".model multiply\n.inputs a b\n.outputs out\n.blackbox\n.end\n");
  CDB_ATOM_NODE* box = n->find_atom_by_name("multiply_inst0");
  ASSERT_TRUE(box != nullptr && box->is_black_box());
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*box->get_child_netlist());
  EXPECT_EQ(s.atoms_by_kind["LCELL_COMB"], 0u);
  EXPECT_EQ(s.atoms_by_kind["BOUNDARY"], 3u);
  // Written back, the model is declared a black box again (not given constant outputs).
  const std::string text = BLIF_WRITER::write_string(*n);
  EXPECT_NE(text.find(".outputs out\n.blackbox\n.end"), std::string::npos) << text;
  auto again = read(text);
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n)) << text;
}

}  // namespace
