// User memory-block groups: depth and widths from the atoms, the used address range, inserting
// slices, and the catalogue's block count and utilisation of a group.
#include <gtest/gtest.h>

#include <memory>

#include "cdb_sgate_wysiwyg.h"
#include "opt_ram_block_info.h"
#include "opt_ram_wysiwyg_group.h"

namespace {

// Hand-built RAM atoms go into a group, one through its constructor and further ones through
// insert, and the group's depth, two widths and atom lists are read back after each step. The
// constructor narrows the depth to the used address range, while insert takes no notice of a
// range. The lists hold the very pointers passed in, so the tests keep the atoms alive beside the
// group. The default range 0..-1 stands for no range.
std::unique_ptr<CDB_SGATE_WYSIWYG_RAM_BLOCK> ram_block(int depth, int width_a, int width_b,
                                                       int first = 0, int last = -1) {
  auto atom = std::make_unique<CDB_SGATE_WYSIWYG_RAM_BLOCK>(nullptr, "ram");
  atom->port(0).logical_depth = depth;
  atom->port(0).logical_width = width_a;
  atom->port(0).first_address = first;
  atom->port(0).last_address = last;
  atom->port(1).logical_depth = depth;
  atom->port(1).logical_width = width_b;
  return atom;
}

struct RANGE_CASE {
  int depth, first, last;
  int group_depth;
};

// The depth becomes last - first + 1 only when that lies above 0 and below the logical depth:
// 28..127 gives 100, while 0..200 gives 201 and 50..10 gives -39, so both keep 128.
TEST(RamWysiwygGroup, UsedAddressRangeReplacesASmallerDepth) {
  const std::vector<RANGE_CASE> table = {
      {128, 0, 99, 100},    // 100 words used of 128
      {128, 0, 200, 128},   // the range covers more than the logical depth
      {128, 0, 127, 128},   // exactly the depth
      {128, 28, 127, 100},  // a range that does not start at 0
      {128, 0, -1, 128},    // no range
      {128, 50, 10, 128},   // an empty range
  };
  for (const RANGE_CASE& c : table) {
    auto atom = ram_block(c.depth, 8, 4, c.first, c.last);
    OPT_RAM_WYSIWYG_GROUP group(atom.get());
    EXPECT_EQ(group.get_depth(), c.group_depth) << c.first << ".." << c.last;
    EXPECT_EQ(group.get_width(), 8);
    EXPECT_EQ(group.get_other_width(), 4);
    ASSERT_EQ(group.get_ram_blocks().size(), 1u);
    EXPECT_EQ(group.get_ram_blocks()[0], atom.get());
    EXPECT_TRUE(group.get_lutrams().empty());
  }
}

TEST(RamWysiwygGroup, InsertingSlicesAddsWidthsAndTakesTheDeeperDepth) {
  auto first = ram_block(256, 9, 9);
  auto same = ram_block(256, 9, 18);
  // Counted by its range this atom would be 100 deep and leave the group at 256, so the 1024
  // expected below tells the two readings apart.
  auto deeper = ram_block(1024, 4, 4, 0, 99);  // its used range is not applied on insert
  OPT_RAM_WYSIWYG_GROUP group(first.get());
  group.insert(same.get());
  EXPECT_EQ(group.get_depth(), 256);
  EXPECT_EQ(group.get_width(), 18);
  EXPECT_EQ(group.get_other_width(), 27);
  group.insert(deeper.get());
  EXPECT_EQ(group.get_depth(), 1024);
  EXPECT_EQ(group.get_width(), 22);
  EXPECT_EQ(group.get_other_width(), 31);
  ASSERT_EQ(group.get_ram_blocks().size(), 3u);
  EXPECT_EQ(group.get_ram_blocks()[2], deeper.get());
}

TEST(RamWysiwygGroup, LutRamAtomsFromTheirParameters) {
  CDB_SGATE_WYSIWYG atom(nullptr, CDB_WYS_RAM, "lutram");
  atom.set_param_int(13338, 64);
  atom.set_param_int(13339, 10);
  atom.set_param_int(13358, 20);
  atom.set_param_int(13335, 0);
  atom.set_param_int(13337, 31);
  OPT_RAM_WYSIWYG_GROUP group(&atom);
  EXPECT_EQ(group.get_depth(), 32);
  EXPECT_EQ(group.get_width(), 10);
  EXPECT_EQ(group.get_other_width(), 20);
  ASSERT_EQ(group.get_lutrams().size(), 1u);
  EXPECT_TRUE(group.get_ram_blocks().empty());

  // Insert adds 5 to 10 and 7 to 20. Reading 13358 here as the constructor does would give 120
  // instead of 27. Unlike a block atom, this deeper one does not raise the depth.
  CDB_SGATE_WYSIWYG other(nullptr, CDB_WYS_RAM, "lutram2");
  other.set_param_int(13338, 128);
  other.set_param_int(13339, 5);
  other.set_param_int(13357, 7);
  other.set_param_int(13358, 100);  // not the width insert reads
  group.insert(&other);
  EXPECT_EQ(group.get_depth(), 32);  // unchanged by insert
  EXPECT_EQ(group.get_width(), 15);
  EXPECT_EQ(group.get_other_width(), 27);
  EXPECT_EQ(group.get_lutrams().size(), 2u);
}

// With neither 13335 nor 13337 set there is no range to narrow 64, and the absent 13358 counts as
// width 0.
TEST(RamWysiwygGroup, LutRamAtomWithoutAddressesKeepsItsDepth) {
  CDB_SGATE_WYSIWYG atom(nullptr, CDB_WYS_RAM, "lutram");
  atom.set_param_int(13338, 64);
  atom.set_param_int(13339, 10);
  OPT_RAM_WYSIWYG_GROUP group(&atom);
  EXPECT_EQ(group.get_depth(), 64);
  EXPECT_EQ(group.get_other_width(), 0);
}

TEST(RamWysiwygGroup, BlocksAndUtilisationOfAGroup) {
  OPT_RAM_FENNIK fennik(nullptr);
  auto a = ram_block(512, 18, 18, 0, 299);  // 300 words used
  OPT_RAM_WYSIWYG_GROUP group(a.get());
  EXPECT_EQ(fennik.get_number_of_blocks_for_ram(&group), 1);
  EXPECT_DOUBLE_EQ(fennik.get_min_memory_utilization(&group), 300.0 * 18 / 9216);
  auto b = ram_block(512, 18, 18);
  // The second atom lifts the depth from 300 to 512 and the width to 36, so 18432 bits fill two
  // blocks of 9216 exactly and the utilisation rises from about 0.59 to 1.
  group.insert(b.get());  // 512 x 36: two blocks by configuration
  EXPECT_EQ(fennik.get_number_of_blocks_for_ram(&group), 2);
  EXPECT_DOUBLE_EQ(fennik.get_min_memory_utilization(&group), 512.0 * 36 / (2 * 9216));
}

}  // namespace
