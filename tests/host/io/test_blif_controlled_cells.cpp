// Yosys's flip-flop cells with enable and reset, and the one-bit adder of carry chains, as BLIF
// brings them: read into flip-flops with their controls and into carry-chain cells, and written
// back as logic and plain latches that berkeley-abc proves equal to what yosys itself makes of the
// same cells (its own reading, with the controls unmapped into plain flip-flops).
#include <gtest/gtest.h>

#include <string>

#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_netlist_stats.h"
#include "host_record.h"
#include "io_file_error.h"
#include "test_support.h"
#include "yosys_proof.h"

namespace {

std::unique_ptr<CDB_ATOM_NETLIST> read(const std::string& text) { return BLIF_READER::read_string(text, "t.blif"); }

// The name of the atom driving the flip-flop's terminal of that port, "1"/"0" for a tie, "" when open.
std::string control(const CDB_ATOM_NODE* ff, DB_INPUT_PORT_TYPE port) {
  const CDB_ATOM_ITERM* t = ff->get_input_term_by_type(port);
  if (!t || !t->is_connected()) return "";
  if (t->is_vcc_or_gnd()) return t->is_logical_vcc() ? "1" : "0";
  return t->get_source()->get_my_node()->get_name();
}

struct FLOP_CASE {
  const char* cell;
  const char* ena;   // what drives ENA ("" open)
  const char* clr;   // CLR
  const char* sclr;  // SCLR
  const char* sload; // SLOAD (SDATA then tied to 1)
  bool clock_inverted;
};

// q = cell(D = d xor q, E = e, R = r): the state feeds back, so holding, clearing and loading show.
std::string flop_design(const FLOP_CASE& c) {
  const bool e = *c.ena, r = *c.clr || *c.sclr || *c.sload;
  return std::string(".model m\n.inputs clk d e r\n.outputs q\n.names d q x\n10 1\n01 1\n.subckt ") + c.cell +
         " C=clk D=x" + (e ? " E=e" : "") + (r ? " R=r" : "") + " Q=q\n.end\n";
}

TEST(BlifControlledCells, FlipFlopCellsKeepTheirControlsAndWriteBackEqual) {
  const FLOP_CASE cases[] = {
      {"$_DFF_N_", "", "", "", "", true},
      {"$_DFF_PN0_", "", "r~n", "", "", false},
      {"$_DFF_NP0_", "", "r", "", "", true},
      {"$_DFFE_PP_", "e", "", "", "", false},
      {"$_DFFE_PN_", "e~n", "", "", "", false},
      {"$_DFFE_PP0N_", "e~n", "r", "", "", false},
      {"$_SDFF_PP0_", "", "", "r", "", false},
      {"$_SDFF_PN1_", "", "", "", "r~n", false},
      {"$_SDFFE_PP0P_", "e~ena_or_reset", "", "r", "", false},
      {"$_SDFFE_PN1N_", "e~ena_or_reset", "", "", "r~n", false},
      {"$_SDFFCE_PP0P_", "e", "", "r", "", false},
      {"$_SDFFCE_NN1N_", "e~n", "", "", "r~n", true},
  };
  const bool tools = test_support::abc_available() && test_support::yosys_available();
  for (const FLOP_CASE& c : cases) {
    SCOPED_TRACE(c.cell);
    const std::string text = flop_design(c);
    auto n = read(text);
    const CDB_ATOM_NODE* q = n->find_atom_by_name("q");
    ASSERT_TRUE(q != nullptr && q->is_ff());
    EXPECT_EQ(control(q, DB_CLOCK), "clk");
    EXPECT_EQ(q->get_input_term_by_type(DB_CLOCK)->is_inverted(), c.clock_inverted);
    EXPECT_EQ(control(q, DB_FF_DATA), "x");
    EXPECT_EQ(control(q, DB_ENA), c.ena);
    EXPECT_EQ(control(q, DB_CLR), c.clr);
    EXPECT_EQ(control(q, DB_SCLR), c.sclr);
    EXPECT_EQ(control(q, DB_SLOAD), c.sload);
    EXPECT_EQ(control(q, DB_SDATA), std::string(*c.sload ? "1" : ""));
    if (!tools) continue;
    test_support::SCOPED_TEMP_DIR tmp;
    test_support::write_file("cell.blif", text);
    BLIF_WRITER::write_file(*n, "ours.blif");
    ASSERT_TRUE(test_support::run_yosys("read_blif cell.blif\nasync2sync\ndffunmap\nwrite_blif ref.blif\n", "ref"))
        << test_support::read_file("ref.log");
    std::string log;
    EXPECT_TRUE(test_support::abc_equivalent("dsec", "ref.blif", "ours.blif", &log)) << log;
  }
  if (!tools) GTEST_SKIP() << "yosys or berkeley-abc is not installed: the written forms were not proven";
}

TEST(BlifControlledCells, CellsWithoutAFlipFlopFormAreRefusedWithTheirLine) {
  for (const char* cell : {"$_DFF_PP1_", "$_DFFE_PN1P_", "$_DFFSR_PPP_", "$_ALDFF_PP_", "$_DLATCH_P_"}) {
    SCOPED_TRACE(cell);
    try {
      read(std::string(".model m\n.inputs c d r\n.outputs q\n.subckt ") + cell + " C=c D=d R=r Q=q\n.end\n");
      ADD_FAILURE() << "read";
    } catch (const IO_FILE_ERROR& e) {
      EXPECT_EQ(e.line(), 4);
      EXPECT_NE(std::string(e.what()).find(cell), std::string::npos) << e.what();
    }
  }
  try {
    read(".model m\n.inputs c d\n.outputs q\n.subckt $_DFFE_PP_ C=c D=d Q=q\n.end\n");
    ADD_FAILURE() << "read";
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_NE(std::string(e.what()).find("port 'E' of cell '$_DFFE_PP_' is not connected"), std::string::npos) << e.what();
  }
}

// A three-bit ripple adder of ".subckt adder" cells becomes a carry chain (carry out to carry in),
// the first carry in tied to 0; written back as logic it equals a plain full-adder description.
TEST(BlifControlledCells, AdderCellsBecomeACarryChain) {
  const std::string text =
      ".model m\n.inputs a0 a1 a2 b0 b1 b2\n.outputs s0 s1 s2 co\n"
      ".subckt adder a=a0 b=b0 cin=$false cout=c1 sumout=s0\n"
      ".subckt adder a=a1 b=b1 cin=c1 cout=c2 sumout=s1\n"
      ".subckt adder a=a2 b=b2 cin=c2 cout=co sumout=s2\n.end\n";
  auto n = read(text);
  for (const char* s : {"s0", "s1", "s2"}) {
    const CDB_ATOM_NODE* cell = n->find_atom_by_name(s);
    ASSERT_TRUE(cell != nullptr && cell->is_arithmetic()) << s;
  }
  EXPECT_TRUE(n->find_atom_by_name("s0")->get_input_term_by_type(DB_CIN)->is_vcc_or_gnd());
  EXPECT_EQ(n->find_atom_by_name("s1")->get_input_term_by_type(DB_CIN)->get_source(),
            n->find_atom_by_name("s0")->get_output_term_by_type(DB_COUT));
  EXPECT_EQ(CDB_NETLIST_STATS::compute(*n).atoms_by_kind["LCELL_COMB"], 3u);
  try {
    read(".model m\n.inputs a\n.outputs s\n.subckt adder a=a x=a sumout=s\n.end\n");
    ADD_FAILURE() << "read";
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_EQ(e.line(), 4);
    EXPECT_NE(std::string(e.what()).find("cell 'adder' has no port 'x'"), std::string::npos) << e.what();
  }
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  test_support::SCOPED_TEMP_DIR tmp;
  std::string ref = ".model m\n.inputs a0 a1 a2 b0 b1 b2\n.outputs s0 s1 s2 co\n.names $false\n";
  const char* carry[] = {"$false", "c1", "c2", "co"};
  for (int i = 0; i < 3; ++i) {
    const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i), s = "s" + std::to_string(i);
    ref += ".names " + a + " " + b + " " + carry[i] + " " + s + "\n100 1\n010 1\n001 1\n111 1\n";
    ref += ".names " + a + " " + b + " " + carry[i] + " " + carry[i + 1] + "\n11- 1\n1-1 1\n-11 1\n";
  }
  test_support::write_file("ref.blif", ref + ".end\n");
  BLIF_WRITER::write_file(*n, "ours.blif");
  std::string log;
  EXPECT_TRUE(test_support::abc_equivalent("cec", "ref.blif", "ours.blif", &log)) << log;
}

}  // namespace
