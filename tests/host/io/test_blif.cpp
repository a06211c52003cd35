// BLIF reading and writing: benchmark files load with the counts they hold, a written netlist reads
// back the same, masks follow the covers, and bad files name their file and line.
#include <gtest/gtest.h>

#include <string>

#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_netlist_fingerprint.h"
#include "cdb_netlist_stats.h"
#include "cdb_test_builder.h"
#include "host_record.h"
#include "msg_format.h"
#include "test_support.h"

namespace {

// The name given here is the one errors carry, so the tests below expect "t.blif" in e.file() and
// in recorded messages. The caller owns the netlist and keeps it in a local while using atoms
// found in it.
std::unique_ptr<CDB_ATOM_NETLIST> read(const std::string& text) { return BLIF_READER::read_string(text, "t.blif"); }

struct MCNC_CASE {
  // Path below the external directory. It must start with "mcnc/" and end in ".blif", since the
  // test name is made by cutting five characters off both ends.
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
  // Stays ahead of the read: read_file throws on a missing file, which would turn an absent
  // benchmark set into a failure instead of a skip.
  SKIP_WITHOUT_EXTERNAL();
  const MCNC_CASE& c = GetParam();
  auto n = BLIF_READER::read_file(test_support::external_file(c.file));
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*n);
  EXPECT_EQ(s.primary_inputs, c.inputs);
  EXPECT_EQ(s.primary_outputs, c.outputs);
  EXPECT_EQ(s.atoms_by_kind["LCELL_COMB"], c.luts);
  EXPECT_EQ(s.atoms_by_kind["FF"], c.ffs);
  EXPECT_EQ(s.clocks, 1u);

  // The round trip compares fingerprints of the two netlists, not texts, so the writer is free to
  // lay the file out differently from the benchmark.
  auto again = read(BLIF_WRITER::write_string(*n));
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
}

INSTANTIATE_TEST_SUITE_P(Files, Mcnc, ::testing::ValuesIn(kMcnc), [](const auto& info) {
  std::string f = info.param.file;
  // "mcnc/tseng.blif" has 15 characters, so substr(5, 5) leaves "tseng". The slash and the dot
  // have to go because GoogleTest allows only letters, digits and underscores in these names.
  return f.substr(5, f.size() - 10);
});

struct MASK_CASE {
  const char* cover;  // rows after ".names a b c y"
  int inputs;
  // Bit i is the output when input k has the value of bit k of i, with a as the lowest bit. For
  // "1-0 1" over a, b, c, the rows a=1, c=0 are i = 1 and i = 3, which gives 0xA.
  unsigned long long mask;  // over the given inputs
};

// Rows ending in 0 list where the output is 0, so the mask is the complement of what they cover:
// "11" covers 0x8, and "11 0" therefore gives 0x7.
const MASK_CASE kMasks[] = {
    {"11 1\n", 2, 0x8},                 // AND
    {"1- 1\n-1 1\n", 2, 0xE},           // OR with don't-cares
    {"11 0\n", 2, 0x7},                 // NAND as an off-set cover
    {"0 1\n", 1, 0x1},                  // NOT
    {"1-0 1\n", 3, 0xA},                // a & !c
    {"", 2, 0x0},                       // no rows: constant 0 over two inputs
    {"---1 1\n", 4, 0xFF00},            // the fourth input alone
    {"0---1 0\n", 5, 0xAAAAFFFF},       // off-set cover over five inputs: !( !a & e )
    {"-----1 1\n", 6, 0xFFFFFFFF00000000ull},  // the sixth input alone
    {"1----0 1\n-1---1 1\n", 6, 0xCCCCCCCCAAAAAAAAull},  // a & !f | b & f
};

TEST(BlifMask, FollowsTheCover) {
  for (const MASK_CASE& c : kMasks) {
    // Each name takes a letter and a space, so k inputs need 2k - 1 characters: 3 gives "a b c".
    // The count must lie between 1 and 6; at 0 the length would go negative and wrap round to the
    // whole string.
    const std::string ins = std::string("a b c d e f").substr(0, 2 * c.inputs - 1);
    auto n = read(".model m\n.inputs a b c d e f\n.outputs y\n.names " + ins + " y\n" + c.cover + ".end\n");
    CDB_ATOM_NODE* y = n->find_atom_by_name("y");
    // The case without rows must still be a LUT here, as it has two inputs. A .names with no
    // inputs at all becomes a tie instead, as the next test shows.
    ASSERT_TRUE(y && y->is_lcell_comb()) << c.cover;
    EXPECT_EQ(y->get_lutmask().get_value(), CDB_LUTMASK(c.mask, c.inputs).get_value()) << c.cover;
  }
}

TEST(BlifRead, ConstantsTieTheirLoads) {
  // The net "one" has the single row "1" and is constant 1; "zero" has no rows and is constant 0.
  // Neither has inputs, so both end as ties on the LUT inputs that use them.
  auto n = read(".model m\n.inputs a\n.outputs y z\n.names one\n1\n.names zero\n.names a one y\n11 1\n"
                ".names zero z\n1 1\n.end\n");
  EXPECT_EQ(n->get_atom_count(), 5u);  // a, y, z (LUTs), two output pins; no atoms for constants
  CDB_ATOM_NODE* y = n->find_atom_by_name("y");
  // Ports follow the order of the names in .names: "one" is the second input of y and lands on
  // DATAB, "zero" is the first of z and lands on DATAA.
  EXPECT_TRUE(y->get_input_term_by_type(DB_DATAB)->is_logical_vcc());
  EXPECT_TRUE(n->find_atom_by_name("z")->get_input_term_by_type(DB_DATAA)->is_logical_gnd());
  auto again = read(BLIF_WRITER::write_string(*n));
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
}

TEST(BlifRead, LatchTypesInitAndContinuations) {
  // The .inputs line goes on over a backslash, so clk is an input only if the two lines are
  // joined. The second latch leaves out its initial value, which must read as 3, BLIF's code for
  // unknown.
  auto n = read("# header\n.model m\n.inputs d \\\n  clk\n.outputs q p\n.latch d q re clk 1\n"
                ".latch d p fe clk\n.end\n");
  CDB_ATOM_NODE* q = n->find_atom_by_name("q");
  ASSERT_TRUE(q->is_ff());
  EXPECT_EQ(q->get_power_up(), 1);
  // "re" leaves the clock terminal as it is and "fe" marks it inverted; the edge is kept on the
  // terminal, with no inverter atom in the clock net.
  EXPECT_FALSE(q->get_input_term_by_type(DB_CLOCK)->is_inverted());
  CDB_ATOM_NODE* p = n->find_atom_by_name("p");
  EXPECT_EQ(p->get_power_up(), 3);
  EXPECT_TRUE(p->get_input_term_by_type(DB_CLOCK)->is_inverted());
  auto again = read(BLIF_WRITER::write_string(*n));
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
}

struct BAD_CASE {
  // Label for failure output only; it is not compared with anything.
  const char* what;
  const char* text;
  // Counted from 1 over the lines of the text, so adding a line to a case above the fault shifts
  // this number.
  int line;
  // The whole message without its "file:line: " front, compared for equality; rewording an error
  // in the reader means changing it here too.
  const char* message;
};

const BAD_CASE kBad[] = {
    {"malformed cover row", ".model m\n.inputs a\n.outputs y\n.names a y\n1x 1\n.end\n", 5,
     "cover row has 2 input values; 'y' has 1 inputs"},
    {"undriven net", ".model m\n.inputs a\n.outputs y\n.names a b y\n11 1\n.end\n", 4, "net 'b' is used but never driven"},
    {"name used twice", ".model m\n.inputs a\n.outputs a2\n.names a a2\n1 1\n.names a a2\n0 1\n.end\n", 6,
     "name 'a2' used twice: already driven at line 4"},
    {"latch type without a clock", ".model m\n.inputs a\n.outputs q\n.latch a q re\n.end\n", 4,
     "latch 'q' has a type but no clock control"},
    {"no clock for a latch inside a model",
     ".model m\n.inputs a\n.outputs q\n.subckt f x=a q=q\n.end\n.model f\n.inputs x\n.outputs q\n.latch x q 0\n.end\n", 9,
     "latch 'q' has no clock, and model 'f' no single clock to give it"},
    {"unknown port of a library cell", ".model m\n.inputs a b\n.outputs y\n.subckt $_AND_ A=a Z=b Y=y\n.end\n", 4,
     "cell '$_AND_' has no port 'Z'"},
    {"open input of a library cell", ".model m\n.inputs a\n.outputs y\n.gate $_MUX_ A=a B=a Y=y\n.end\n", 4,
     "port 'S' of cell '$_MUX_' is not connected"},
    {"bad .conn", ".model m\n.inputs a\n.outputs y\n.conn a\n.end\n", 4, ".conn needs: from to"},
    {"level-sensitive latch", ".model m\n.inputs a c\n.outputs q\n.latch a q ah c 0\n.end\n", 4,
     "latch 'q': level-sensitive latches are not supported"},
    {"unknown model", ".model m\n.inputs a\n.outputs y\n.subckt f x=a y=y\n.end\n", 4, "no model named 'f'"},
    {"unknown port", ".model m\n.inputs a\n.outputs y\n.subckt f q=a y=y\n.end\n.model f\n.inputs x\n.outputs y\n.names x y\n1 1\n.end\n",
     4, "model 'f' has no port 'q'"},
    {"bad binding", ".model m\n.inputs a\n.outputs y\n.subckt f x a\n.end\n", 4, "bad .subckt binding 'x' (formal=actual)"},
    {"recursive model", ".model m\n.inputs a\n.outputs y\n.subckt f x=a y=y\n.end\n.model f\n.inputs x\n.outputs y\n.subckt f x=x y=y\n.end\n",
     6, "model 'f' instantiates itself"},
    {"model defined twice", ".model m\n.end\n.model m\n.end\n", 3, "model 'm' defined twice: already at line 1"},
    {"undriven net inside a model", ".model m\n.inputs a\n.outputs y\n.subckt f x=a y=y\n.end\n.model f\n.inputs x\n.outputs y\n.end\n",
     8, "net 'y' is used but never driven"},
    {"missing end", ".model m\n.inputs a\n.outputs a\n", 3, "missing .end"},
    {"mixed cover", ".model m\n.inputs a\n.outputs y\n.names a y\n1 1\n0 0\n.end\n", 6,
     "cover of 'y' mixes output values 0 and 1"},
};

TEST(BlifRead, BadFilesNameFileAndLine) {
  for (const BAD_CASE& c : kBad) {
    // Needed for the count below: each bad file must record exactly one error besides throwing,
    // and earlier cases have left theirs.
    host_record::clear();
    try {
      read(c.text);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const IO_FILE_ERROR& e) {
      EXPECT_EQ(e.file(), "t.blif") << c.what;
      EXPECT_EQ(e.line(), c.line) << c.what;
      EXPECT_EQ(e.text(), c.message) << c.what;
      // ASSERT rather than EXPECT, because the next line indexes the first element.
      ASSERT_EQ(host_record::errors().size(), 1u) << c.what;
      EXPECT_EQ(host_record::errors()[0], std::string("t.blif:") + std::to_string(c.line) + ": " + c.message);
    }
  }
}

TEST(BlifRead, DeepNestingIsRefused) {
  std::string text = ".model top\n.inputs a\n.outputs y\n.subckt m0 x=a y=y\n.end\n";
  // Writes m0 to m299, each holding the next; with the leaf m300 that makes 301 models in one
  // chain below top, past the limit of 256. All of them are well formed, so depth is the only
  // ground for refusal.
  for (int i = 0; i < 300; ++i)
    text += msg_format(".model m%d\n.inputs x\n.outputs y\n.subckt m%d x=x y=y\n.end\n", i, i + 1);
  text += ".model m300\n.inputs x\n.outputs y\n.names x y\n1 1\n.end\n";
  try {
    read(text);
    ADD_FAILURE();
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_EQ(e.text(), "models nested deeper than 256 levels");
  }
}

// Forty models each instantiating the next twice: a file of about 2 KB that would expand to 2^40 LUTs.
TEST(BlifRead, ExponentialHierarchyIsRefusedBeforeBuilding) {
  std::string text = ".model top\n.inputs a\n.outputs y\n.subckt m0 x=a y=y\n.end\n";
  // Each level doubles the instances: one m0, two m1, and 2^40 of the leaf m40. The chain is only
  // 41 models deep, well inside the nesting limit, so it is the size check that must answer.
  for (int i = 0; i < 40; ++i)
    text += msg_format(".model m%d\n.inputs x\n.outputs y\n.subckt m%d x=x y=t\n.subckt m%d x=t y=y\n.end\n", i, i + 1, i + 1);
  text += ".model m40\n.inputs x\n.outputs y\n.names x y\n1 1\n.end\n";
  host_record::clear();
  try {
    read(text);
    ADD_FAILURE() << "no error";
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_EQ(e.file(), "t.blif");
    // The limit is 2^24. Refusing has to rest on a count made ahead of the expansion, since
    // building up to 2^40 cells would exhaust memory first.
    EXPECT_EQ(e.text(), "the hierarchy expands to more than 16777216 cells");
    EXPECT_GT(e.line(), 0);
    ASSERT_EQ(host_record::errors().size(), 1u);
  }
}

TEST(BlifRead, MissingFileIsAnError) {
  // A file that cannot be opened raises the same type as one with bad contents, so a caller needs
  // one handler for both.
  EXPECT_THROW(BLIF_READER::read_file("no/such/file.blif"), IO_FILE_ERROR);
}

}  // namespace

namespace {

// The LUT of that name (a model's output-side boundary atom carries the same name).
CDB_ATOM_NODE* find_lut(const CDB_ATOM_NETLIST* n, const std::string& name) {
  // The kind is tested along with the name, as a lookup by name alone could return the boundary
  // atom. For a LUT inside a box, callers pass the box's child netlist. The result is null when
  // nothing matches.
  for (CDB_ATOM_NODE* a : n->get_atoms())
    if (a->is_lcell_comb() && a->get_name() == name) return a;
  return nullptr;
}

// Model half is an exclusive or: n1 = a xor b, o1 is n1 through a flip-flop, and o2 = n1 xor a.
// Input a therefore feeds both instances, which the fanout check relies on.
const char* kHier =
    ".model top\n.inputs a b clk\n.outputs o1 o2\n"
    ".subckt half x=a y=b s=n1\n"
    ".subckt half x=n1 y=a s=o2\n"
    ".latch n1 o1 re clk 0\n"
    ".end\n"
    ".model half\n.inputs x y\n.outputs s\n.names x y s\n10 1\n01 1\n.end\n";

TEST(BlifHierarchy, SubcircuitsBecomeBlackBoxesWithTheirModelInside) {
  auto n = read(kHier);
  // An instance is called after its model plus "_inst" and a number from 0, and atoms inside carry
  // the instance name and "|" in front, as in "half_inst0|s".
  CDB_ATOM_NODE* box = n->find_atom_by_name("half_inst0");
  ASSERT_TRUE(box && box->is_black_box());
  ASSERT_NE(box->get_child_netlist(), nullptr);
  EXPECT_EQ(box->get_child_netlist()->get_name(), "half");
  CDB_ATOM_NODE* inner = find_lut(box->get_child_netlist(), "half_inst0|s");
  ASSERT_TRUE(inner && inner->is_lcell_comb());
  // The rows "10" and "01" set bits 1 and 2 of the mask, hence 0x6.
  EXPECT_EQ(inner->get_lutmask().get_value(), CDB_LUTMASK(0x6, 2).get_value());
  // Through the hierarchy the flip-flop's data comes from the first box's LUT, and input a reaches
  // both LUTs.
  CDB_ATOM_NODE* ff = n->find_atom_by_name("o1");
  // A hierarchical walk goes through the box's boundary to the LUT that really drives the net,
  // instead of stopping at the box's own output.
  EXPECT_EQ(ff->get_input_term_by_type(DB_FF_DATA)->get_source(CDB_TRAVERSE::HIERARCHICAL), inner->get_designated_output());
  std::vector<std::string> loads;
  for (CDB_ATOM_ITERM* t : n->find_atom_by_name("a")->get_designated_output()->fanout(CDB_TRAVERSE::HIERARCHICAL))
    loads.push_back(t->get_my_node()->get_name());
  // The comparison includes the order: the load in the first instance comes before that in the
  // second.
  EXPECT_EQ(loads, (std::vector<std::string>{"half_inst0|s", "half_inst1|s"}));
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*n);
  EXPECT_EQ(s.atoms_by_kind["BLACK_BOX"], 2u);
  EXPECT_EQ(s.atoms_by_kind["LCELL_COMB"], 2u);
  // Each of the two instances has three ports, x, y and s, with a boundary atom for each. The
  // contents are held once per instance too, which is why two LUTs are counted for one .names
  // block.
  EXPECT_EQ(s.atoms_by_kind["BOUNDARY"], 6u);
}

TEST(BlifHierarchy, ReadWriteReadGivesTheSameNetlist) {
  auto n = read(kHier);
  std::string text = BLIF_WRITER::write_string(*n);
  auto again = read(text);
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n)) << text;
  // Both instances share one model.
  EXPECT_EQ(text.find(".model half"), text.rfind(".model half")) << text;
}

TEST(BlifHierarchy, EditedInstancesGetModelsOfTheirOwn) {
  auto n = read(kHier);
  CDB_ATOM_NODE* box = n->find_atom_by_name("half_inst1");
  // Turns only the second instance into an AND, so one shared model can no longer describe both,
  // and the writer has to give the edited one its own.
  find_lut(box->get_child_netlist(), "half_inst1|s")->set_lutmask(CDB_LUTMASK(0x8, 2));
  std::string text = BLIF_WRITER::write_string(*n);
  EXPECT_NE(text.find(".model half~1"), std::string::npos) << text;
  // Reading names the box after its new model, while the number stays 1: it counts instances in
  // the parent, not instances of one model. Hence "half~1_inst1" although it is the only box of
  // that model.
  auto again = read(text);
  // Instances are named after their model.
  CDB_ATOM_NODE* box2 = again->find_atom_by_name("half~1_inst1");
  ASSERT_NE(box2, nullptr) << text;
  CDB_ATOM_NODE* edited = find_lut(box2->get_child_netlist(), "half~1_inst1|s");
  ASSERT_NE(edited, nullptr) << text;
  EXPECT_EQ(edited->get_lutmask().get_value(), CDB_LUTMASK(0x8, 2).get_value());
}

TEST(BlifWrite, RefusesWhatBlifCannotHold) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  // A DSP atom has no counterpart in BLIF. The writer must throw and name the atom instead of
  // leaving it out of the text.
  b.dsp("mult", {b.out(a)}, 1);
  try {
    BLIF_WRITER::write_string(*b.netlist());
    ADD_FAILURE();
  } catch (const IO_FILE_ERROR& e) {
    EXPECT_EQ(e.text(), "atom 'mult' cannot be written as BLIF: input port 0 is not modelled");
  }
}

}  // namespace

namespace {

TEST(BlifMasks, ActiveLowFamiliesStoreComplementedInputs) {
  const char* text = ".model m\n.inputs a b\n.outputs y\n.names a b y\n10 1\n.end\n";  // a & !b
  BLIF_OPTIONS low;
  // Changes how the mask is stored, not the logic: a & !b is 0x2 in the plain form, but with both
  // inputs complemented its one true case, a=1 and b=0, sits at index 2, which makes the mask 0x4.
  low.active_low_lut_inputs = true;
  auto n = BLIF_READER::read_string(text, "t.blif", low);
  CDB_LUTMASK m = n->find_atom_by_name("y")->get_lutmask();
  // Mask bit i is the output for inputs that are the complements of the bits of i.
  for (unsigned i = 0; i < 4; ++i) {
    // Undoes the complement to get the logical inputs back: at i = 2 the bits say a=1 and b=0, the
    // only index where the output is 1.
    bool a = !(i & 1u), b = !(i & 2u);
    EXPECT_EQ(m.eval(i), a && !b) << i;
  }
  EXPECT_TRUE(CDB_LUTMASK::family_has_active_low_inputs(15));
  EXPECT_FALSE(CDB_LUTMASK::family_has_active_low_inputs(25));
  // The same options go to writer and reader; with the flag on one side only, the stored masks
  // would differ.
  auto again = BLIF_READER::read_string(BLIF_WRITER::write_string(*n, low), "t.blif", low);
  EXPECT_EQ(cdb_netlist_fingerprint(*again), cdb_netlist_fingerprint(*n));
  // Writing with the flag turns the masks back, so the text holds ordinary covers. A reader
  // without the flag then gets the plain 0x2.
  auto plain = read(BLIF_WRITER::write_string(*n, low));
  EXPECT_EQ(plain->find_atom_by_name("y")->get_lutmask().get_value(), CDB_LUTMASK(0x2, 2).get_value());
}

}  // namespace

// An output pin keeps its name when the atom that drives it is not the one named like it (as after
// a register moved past the LUT that gave the output its name): a driver feeding a pin directly
// takes the pin's name, and no other net takes it.
TEST(BlifWrite, OutputPinsKeepTheirNames) {
  CDB_TEST_BUILDER b;
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  // This LUT shares its name with pin o but feeds pin p and the flip-flop q, and it is q that
  // drives pin o. In the text the LUT's net must become p and the flip-flop's net o, hence ".latch
  // p o".
  CDB_ATOM_NODE* l = b.lut("o", {b.out(b.input("a"))}, 0x1);
  b.output("o", b.out(b.ff("q", b.out(l), clk)));
  b.output("p", b.out(l));
  auto n = b.release();
  const std::string text = BLIF_WRITER::write_string(*n);
  EXPECT_NE(text.find(".outputs o p\n"), std::string::npos) << text;
  EXPECT_NE(text.find(".latch p o "), std::string::npos) << text;
  // Both drivers take a pin's name, so no invented name with "~" is needed.
  EXPECT_EQ(text.find('~'), std::string::npos) << text;
  // A LUT named like a pin it feeds only through a flop gives the name way.
  CDB_TEST_BUILDER c;
  // Here the LUT drives no pin itself, so there is no pin name for it to take. Pin r belongs to
  // the flip-flop s, and the LUT's net falls back to "r~net".
  CDB_ATOM_NODE* m = c.lut("r", {c.out(c.input("a"))}, 0x1);
  c.output("r", c.out(c.ff("s", c.out(m), c.out(c.input("clk")))));
  const std::string moved = BLIF_WRITER::write_string(*c.release());
  EXPECT_NE(moved.find(".outputs r\n"), std::string::npos) << moved;
  EXPECT_NE(moved.find(".latch r~net r "), std::string::npos) << moved;
}
