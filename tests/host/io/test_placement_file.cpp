// Early-placement files: coordinates reach the atoms, bad files name their line and change nothing.
#include <gtest/gtest.h>

#include "cdb_test_builder.h"
#include "placement_file.h"

namespace {

TEST(PlacementFile, SetsCoordinatesAndWritesThemBack) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  b.lut("unplaced", {b.out(a)}, 0x2);
  // The two header lines and the comment line place nothing, so only a and l are counted.
  size_t n = PLACEMENT_FILE::read_string("Netlist file: x.net Architecture file: y.xml\nArray size: 4 x 4 logic blocks\n"
                                         "# block x y sub\na 0 2\nl 3.5 1 2  # a comment\n",
                                         "p.place", *b.netlist());
  EXPECT_EQ(n, 2u);
  // 3.5 has an exact binary form, so comparing floats for equality is sound here.
  EXPECT_EQ(l->get_eplace_x(), 3.5f);
  EXPECT_EQ(l->get_location_element(), 2);
  // The atom "unplaced" is left out, and a, read without a subblock, is written without one.
  EXPECT_EQ(PLACEMENT_FILE::write_string(*b.netlist()), "a 0 2\nl 3.5 1 2\n");
}

TEST(PlacementFile, BadLinesNameTheLineAndChangeNothing) {
  struct CASE {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"a 1 1\nb 1\n", 2, "expected: <atom name> <x> <y> [<subblock>]"},
      {"a 1 -1\n", 1, "bad coordinates '1 -1'"},
      {"a 1 1\nzz 1 1\n", 2, "no atom named 'zz'"},
      {"a 1 1\na 2 2\n", 2, "atom 'a' already placed at line 1"},
      {"d 1 1\n", 1, "atom name 'd' is ambiguous"},
      {"a 1 1 x\n", 1, "bad subblock 'x'"},
  };
  for (const CASE& c : cases) {
    // A new netlist for each case keeps placements from carrying over. The two inputs named d make
    // that name ambiguous.
    CDB_TEST_BUILDER b;
    auto* a = b.input("a");
    b.input("d");
    b.input("d");
    try {
      PLACEMENT_FILE::read_string(c.text, "p.place", *b.netlist());
      ADD_FAILURE() << c.text;
    } catch (const IO_FILE_ERROR& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      EXPECT_EQ(e.text(), c.message) << c.text;
    }
    EXPECT_LT(a->get_eplace_x(), 0.0f) << c.text;  // nothing half-applied
  }
}

}  // namespace
