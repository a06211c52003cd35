// BLIF as berkeley-abc and yosys write it from the MCNC circuits: phopt-host reads it and writes it
// back, and berkeley-abc's dsec proves the written netlist equivalent to the circuit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "blif_reader.h"
#include "blif_writer.h"
#include "cdb_netlist_stats.h"
#include "test_support.h"

namespace {

// The shell's "command -v" succeeds only when it finds the name, which lets the tests skip instead
// of fail where a tool is not installed.
bool tool_available(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

struct WRITER_CASE {
  const char* circuit;  // under mcnc/
  const char* name;
  const char* tool;     // berkeley-abc or yosys
  const char* script;   // reads SRC, writes in.blif
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a case in its messages
// instead of the struct's raw bytes.
void PrintTo(const WRITER_CASE& c, std::ostream* os) { *os << c.circuit << " " << c.name; }

class BlifWriters : public ::testing::TestWithParam<WRITER_CASE> {};

// Each case passes through three files: the tool turns the circuit into in.blif, phopt-host turns
// that into back.blif, and dsec compares back.blif with the original circuit. A change of function
// in either conversion therefore shows.
TEST_P(BlifWriters, PhoptHostReadsAndWritesBackAnEquivalentNetlist) {
  SKIP_WITHOUT_EXTERNAL();
  const WRITER_CASE& c = GetParam();
  for (const char* tool : {"berkeley-abc", c.tool})
    if (!tool_available(tool)) GTEST_SKIP() << tool << " is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  const std::string src = test_support::external_file(std::string("mcnc/") + c.circuit + ".blif");
  std::string script = c.script;
  // Only the first SRC is replaced, and a script without one makes replace throw
  // std::out_of_range.
  script.replace(script.find("SRC"), 3, src);
  // yosys takes its commands after -p, berkeley-abc directly after -q. The quotes keep the shell
  // from splitting the script at its semicolons.
  const std::string make = std::string(c.tool) + " -q " + (std::string(c.tool) == "yosys" ? "-p" : "") + " \"" +
                           script + "\" > make.log 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << test_support::read_file("make.log");
  const std::string read = std::string(TEST_BIN_DIR) + "/phopt-host in.blif --write-blif back.blif > out.txt 2>&1";
  ASSERT_EQ(std::system(read.c_str()), 0) << test_support::read_file("out.txt");
  const std::string prove = "berkeley-abc -q \"dsec " + src + " back.blif\" > dsec.log 2>&1";
  // The exit status alone is not taken as the verdict; the text of the log decides.
  ASSERT_EQ(std::system(prove.c_str()), 0);
  const std::string log = test_support::read_file("dsec.log");
  EXPECT_NE(log.find("Networks are equivalent"), std::string::npos) << log;
}

// Covers wider than a LUT, on- and off-set, with don't-cares, become
// LUTs of at most six inputs that berkeley-abc's cec proves equal to the covers.
TEST(BlifWideCovers, SplitIntoLutsEquivalentToTheCovers) {
  if (!tool_available("berkeley-abc")) GTEST_SKIP() << "berkeley-abc is not installed";
  test_support::SCOPED_TEMP_DIR dir;
  std::string text = ".model wide\n.inputs a b c d e f g h i\n.outputs y z w v k\n";
  text += ".names a b c d e f g h y\n11111111 1\n0000000- 1\n";
  // Rows ending in 0 list the off-set: z is 0 when a, c, e, g and i are all 1 or when b, d, f and
  // h are all 0, else 1. The third row already lies within the first, so the rows overlap.
  text += ".names a b c d e f g h i z\n1-1-1-1-1 0\n-0-0-0-0- 0\n111111111 0\n";
  text += ".names a b c d e f g w\n1-----1 1\n-1---0- 1\n";
  text += ".names a b c d e f g h i v\n";
  // Each row frees one input of 101010101: r = 0 gives -01010101 and r = 1 gives 1-1010101.
  // Together they accept that pattern and the nine that differ from it in one input.
  for (int r = 0; r < 9; ++r) {
    std::string row = "101010101";
    row[r] = '-';
    text += row + " 1\n";
  }
  // k is 1 when a to d are all 1 or e to h are all 0, so it depends on all eight inputs.
  text += ".names a b c d e f g h k\n1111---- 1\n----0000 1\n.end\n";
  test_support::write_file("wide.blif", text);
  auto n = BLIF_READER::read_file("wide.blif");
  for (CDB_ATOM_NODE* a : n->get_atoms()) {
    if (a->is_lcell_comb()) {
      EXPECT_LE(a->get_lutmask().get_num_inputs(), 6) << a->get_name();
    }
  }
  CDB_NETLIST_STATS s = CDB_NETLIST_STATS::compute(*n);
  // Five covers at one LUT each would give five cells, so a sixth shows that at least one cover
  // was split.
  EXPECT_GT(s.atoms_by_kind["LCELL_COMB"], 5u) << "wide covers split into several LUTs";
  BLIF_WRITER::write_file(*n, "back.blif");
  // The model has no latches, so the combinational check is enough here.
  ASSERT_EQ(std::system("berkeley-abc -q \"cec wide.blif back.blif\" > cec.log 2>&1"), 0)
      << test_support::read_file("cec.log");
  const std::string log = test_support::read_file("cec.log");
  EXPECT_NE(log.find("Networks are equivalent"), std::string::npos) << log << test_support::read_file("back.blif");
}

// Each script must contain SRC and write in.blif, the name that the test hands to phopt-host.
const char* kAbc = "read SRC; strash; if -K 6; write_blif in.blif";
const char* kYosys = "read_blif SRC; write_blif in.blif";
const char* kYosysGates = "read_blif SRC; write_blif -gates -impltf in.blif";
const char* kYosysAnnotated = "read_blif SRC; write_blif -conn -cname -attr -param in.blif";
// techmap breaks the cells down to simple gates first, and -icells then writes those as cell
// instances rather than as covers.
const char* kYosysCells = "read_blif SRC; techmap; opt_clean; write_blif -icells in.blif";
const char* kYosysMapped = "read_blif SRC; techmap; opt_clean; write_blif -gates -impltf in.blif";

INSTANTIATE_TEST_SUITE_P(
    Mcnc, BlifWriters,
    ::testing::Values(WRITER_CASE{"s298", "abc_if6", "berkeley-abc", kAbc},
                      WRITER_CASE{"s298", "yosys", "yosys", kYosys},
                      WRITER_CASE{"s298", "yosys_gates_impltf", "yosys", kYosysGates},
                      WRITER_CASE{"s298", "yosys_annotated", "yosys", kYosysAnnotated},
                      WRITER_CASE{"s298", "yosys_gate_cells", "yosys", kYosysCells},
                      WRITER_CASE{"s298", "yosys_mapped_gates_impltf", "yosys", kYosysMapped},
                      WRITER_CASE{"bigkey", "abc_if6", "berkeley-abc", kAbc},
                      WRITER_CASE{"bigkey", "yosys_gates_impltf", "yosys", kYosysGates},
                      WRITER_CASE{"bigkey", "yosys_gate_cells", "yosys", kYosysCells},
                      WRITER_CASE{"tseng", "abc_if6", "berkeley-abc", kAbc},
                      WRITER_CASE{"tseng", "yosys", "yosys", kYosys}),
    [](const ::testing::TestParamInfo<WRITER_CASE>& info) {
      // GoogleTest accepts only letters, digits and underscores here and needs unique names, as in
      // "s298_abc_if6", so no two cases may share both circuit and name.
      return std::string(info.param.circuit) + "_" + info.param.name;
    });

}  // namespace
