// BLIF reading and writing: benchmark files load with the counts they hold, a written netlist reads
// back the same, masks follow the covers, and bad files name their file and line.
#include <gtest/gtest.h>

#include <string>

#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_netlist_fingerprint.h"
#include "cdb_netlist_stats.h"
#include "host_record.h"
#include "test_support.h"

namespace {

std::unique_ptr<CDB_ATOM_NETLIST> read(const std::string& text) { return BLIF_READER::read_string(text, "t.blif"); }

struct MCNC_CASE {
  const char* file;
  size_t inputs, outputs, luts, ffs;
};

// Counts as the files hold them: .inputs/.outputs names, .names blocks, .latch lines.
const MCNC_CASE kMcnc[] = {
    {"mcnc/tseng.blif", 52, 122, 1046, 385},
    {"mcnc/s298.blif", 4, 6, 1930, 8},
    {"mcnc/bigkey.blif", 263, 197, 1707, 224},
};

class Mcnc : public ::testing::TestWithParam<MCNC_CASE> {};

TEST_P(Mcnc, LoadsWithTheFilesCountsAndReadsBackTheSame) {
  SKIP_WITHOUT_EXTERNAL();
  const MCNC_CASE& c = GetParam();
  auto n = BLIF_READER::read_file(test_support::external_file(c.file));
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*n);
  EXPECT_EQ(s.primary_inputs, c.inputs);
  EXPECT_EQ(s.primary_outputs, c.outputs);
  EXPECT_EQ(s.atoms_by_kind["LCELL_COMB"], c.luts);
  EXPECT_EQ(s.atoms_by_kind["FF"], c.ffs);
  EXPECT_EQ(s.clocks, 1u);

  auto again = read(BLIF_WRITER::write_string(*n));
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
}

INSTANTIATE_TEST_SUITE_P(Files, Mcnc, ::testing::ValuesIn(kMcnc), [](const auto& info) {
  std::string f = info.param.file;
  return f.substr(5, f.size() - 10);
});

struct MASK_CASE {
  const char* cover;  // rows after ".names a b c y"
  int inputs;
  unsigned long long mask;  // over the given inputs
};

const MASK_CASE kMasks[] = {
    {"11 1\n", 2, 0x8},                 // AND
    {"1- 1\n-1 1\n", 2, 0xE},           // OR with don't-cares
    {"11 0\n", 2, 0x7},                 // NAND as an off-set cover
    {"0 1\n", 1, 0x1},                  // NOT
    {"1-0 1\n", 3, 0xA},                // a & !c
    {"", 2, 0x0},                       // no rows: constant 0 over two inputs
};

TEST(BlifMask, FollowsTheCover) {
  for (const MASK_CASE& c : kMasks) {
    std::string ins = c.inputs == 1 ? "a" : c.inputs == 2 ? "a b" : "a b c";
    auto n = read(".model m\n.inputs a b c\n.outputs y\n.names " + ins + " y\n" + c.cover + ".end\n");
    CDB_ATOM_NODE* y = n->find_atom_by_name("y");
    ASSERT_TRUE(y && y->is_lcell_comb()) << c.cover;
    EXPECT_EQ(y->get_lutmask().get_value(), CDB_LUTMASK(c.mask, c.inputs).get_value()) << c.cover;
  }
}

TEST(BlifRead, ConstantsTieTheirLoads) {
  auto n = read(".model m\n.inputs a\n.outputs y z\n.names one\n1\n.names zero\n.names a one y\n11 1\n"
                ".names zero z\n1 1\n.end\n");
  EXPECT_EQ(n->get_atom_count(), 5u);  // a, y, z (LUTs), two output pins; no atoms for constants
  CDB_ATOM_NODE* y = n->find_atom_by_name("y");
  EXPECT_TRUE(y->get_input_term_by_type(DB_DATAB)->is_logical_vcc());
  EXPECT_TRUE(n->find_atom_by_name("z")->get_input_term_by_type(DB_DATAA)->is_logical_gnd());
  auto again = read(BLIF_WRITER::write_string(*n));
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
}

TEST(BlifRead, LatchTypesInitAndContinuations) {
  auto n = read("# header\n.model m\n.inputs d \\\n  clk\n.outputs q p\n.latch d q re clk 1\n"
                ".latch d p fe clk\n.end\n");
  CDB_ATOM_NODE* q = n->find_atom_by_name("q");
  ASSERT_TRUE(q->is_ff());
  EXPECT_EQ(q->get_power_up(), 1);
  EXPECT_FALSE(q->get_input_term_by_type(DB_CLOCK)->is_inverted());
  CDB_ATOM_NODE* p = n->find_atom_by_name("p");
  EXPECT_EQ(p->get_power_up(), 3);
  EXPECT_TRUE(p->get_input_term_by_type(DB_CLOCK)->is_inverted());
  auto again = read(BLIF_WRITER::write_string(*n));
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
}

struct BAD_CASE {
  const char* what;
  const char* text;
  int line;
  const char* message;
};

const BAD_CASE kBad[] = {
    {"malformed cover row", ".model m\n.inputs a\n.outputs y\n.names a y\n1x 1\n.end\n", 5,
     "cover row has 2 input values; 'y' has 1 inputs"},
    {"LUT wider than 6", ".model m\n.inputs a b c d e f g\n.outputs y\n.names a b c d e f g y\n1111111 1\n.end\n", 4,
     "LUT 'y' has 7 inputs; at most 6 are supported"},
    {"undriven net", ".model m\n.inputs a\n.outputs y\n.names a b y\n11 1\n.end\n", 4, "net 'b' is used but never driven"},
    {"name used twice", ".model m\n.inputs a\n.outputs a2\n.names a a2\n1 1\n.names a a2\n0 1\n.end\n", 6,
     "name 'a2' used twice: already driven at line 4"},
    {"latch without a clock", ".model m\n.inputs a\n.outputs q\n.latch a q 0\n.end\n", 4,
     "latch 'q' has no clock: give a type and a clock control"},
    {"level-sensitive latch", ".model m\n.inputs a c\n.outputs q\n.latch a q ah c 0\n.end\n", 4,
     "latch 'q': level-sensitive latches are not supported"},
    {"subcircuit", ".model m\n.inputs a\n.outputs y\n.subckt f x=a y=y\n.end\n", 4, "'.subckt' is not supported"},
    {"missing end", ".model m\n.inputs a\n.outputs a\n", 3, "missing .end"},
    {"mixed cover", ".model m\n.inputs a\n.outputs y\n.names a y\n1 1\n0 0\n.end\n", 6,
     "cover of 'y' mixes output values 0 and 1"},
};

TEST(BlifRead, BadFilesNameFileAndLine) {
  for (const BAD_CASE& c : kBad) {
    host_record::clear();
    try {
      read(c.text);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const IO_FILE_ERROR& e) {
      EXPECT_EQ(e.file(), "t.blif") << c.what;
      EXPECT_EQ(e.line(), c.line) << c.what;
      EXPECT_EQ(e.text(), c.message) << c.what;
      ASSERT_EQ(host_record::errors().size(), 1u) << c.what;
      EXPECT_EQ(host_record::errors()[0], std::string("t.blif:") + std::to_string(c.line) + ": " + c.message);
    }
  }
}

TEST(BlifRead, MissingFileIsAnError) {
  EXPECT_THROW(BLIF_READER::read_file("no/such/file.blif"), IO_FILE_ERROR);
}

}  // namespace
