// The catalogue with user memory-block groups: which kinds take a group, the true dual-port bias of
// JASPEK, the family table through the family information, and which atoms belong to a group.
#include <gtest/gtest.h>

#include <memory>
#include <typeindex>

#include "cdb_sgate_wysiwyg.h"
#include "opt_ram_block_info.h"
#include "opt_ram_wysiwyg_group.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "sutil_device.h"

namespace {

// Checks which RAM atoms each memory block kind accepts, how JASPEK weighs true dual-port groups,
// which kinds a family number yields and when an atom joins a group. An ATOM_SHAPE, built by
// shape() and adjusted by the with_ helpers, is turned into a RAM-block gate by atom(); the test
// wraps that gate in an OPT_RAM_WYSIWYG_GROUP and asks a kind made by kind() about it. The
// membership test builds its atoms in a netlist instead, since it needs connected inputs to
// compare.
struct ATOM_SHAPE {
  int depth = 32;
  int width_a = 8;
  int width_b = 8;
  unsigned flags_a = 0;
  unsigned flags_b = 0;
  int feed_through = 0;
  std::string init_a, init_b;
};

// Depth is shared by both ports, while widths, flags and init files are set per port. The
// feed-through mode belongs to the atom as a whole.
std::unique_ptr<CDB_SGATE_WYSIWYG_RAM_BLOCK> atom(const ATOM_SHAPE& s) {
  auto a = std::make_unique<CDB_SGATE_WYSIWYG_RAM_BLOCK>(nullptr, "ram");
  a->port(0).logical_depth = a->port(1).logical_depth = s.depth;
  a->port(0).logical_width = s.width_a;
  a->port(1).logical_width = s.width_b;
  a->port(0).flags = s.flags_a;
  a->port(1).flags = s.flags_b;
  a->port(0).init_file = s.init_a;
  a->port(1).init_file = s.init_b;
  a->set_mixed_port_feed_through_mode(s.feed_through);
  return a;
}

// These are masks and not bit numbers: FLAG3 is 8, and TDP | FLAG1 sets two separate bits in one
// port's flags.
constexpr unsigned TDP = 1u << 30;
constexpr unsigned FLAG1 = 1u << 1;
constexpr unsigned FLAG3 = 1u << 3;

// A name that matches none of the tests gives a JASPEK, so a new kind needs its own line here
// before a table can use it. The family pointer may be null, as the LUT-RAM test shows, and
// otherwise has to outlive the kind.
std::unique_ptr<OPT_RAM_BLOCK_INFO> kind(const std::string& name, RTL_FAMILY_INFO* info) {
  if (name == "VASK") return std::make_unique<OPT_RAM_VASK>(info);
  if (name == "KORBAN") return std::make_unique<OPT_RAM_KORBAN>(info);
  if (name == "LUMTAB") return std::make_unique<OPT_RAM_LUMTAB>(info);
  if (name == "LUMTAB_KORA") return std::make_unique<OPT_RAM_LUMTAB_KORA>(info);
  if (name == "LUMTAB_LUNE") return std::make_unique<OPT_RAM_LUMTAB_LUNE>(info);
  if (name == "LUMTAB_MIRA") return std::make_unique<OPT_RAM_LUMTAB_MIRA>(info);
  if (name == "FENNIK") return std::make_unique<OPT_RAM_FENNIK>(info);
  return std::make_unique<OPT_RAM_JASPEK>(info);
}

struct GROUP_CASE {
  const char* kind;
  ATOM_SHAPE shape;
  bool takes;
};

ATOM_SHAPE shape(int depth, int wa, int wb, unsigned fa = 0, unsigned fb = 0) {
  ATOM_SHAPE s;
  s.depth = depth;
  s.width_a = wa;
  s.width_b = wb;
  s.flags_a = fa;
  s.flags_b = fb;
  return s;
}

// The shape is taken by value, so the helper changes a copy and can be wrapped around a shape()
// call inside the table.
ATOM_SHAPE with_feed(ATOM_SHAPE s, int mode) {
  s.feed_through = mode;
  return s;
}

ATOM_SHAPE with_init(ATOM_SHAPE s, const char* a, const char* b) {
  s.init_a = a;
  s.init_b = b;
  return s;
}

TEST(BlockKindGroups, WhichGroupsAKindTakes) {
  RTL_FAMILY_INFO family(45);
  // Limits are tested on both sides: 512 and 513 words for VASK, 64 and 65 for LUMTAB, 32 and 33
  // for LUMTAB_MIRA. The flag and init-file rows for KORBAN put the setting on one port at a time,
  // so both ports have to be looked at. The FENNIK row combines great depth, unequal widths, flags
  // and an init file, and is still taken.
  const std::vector<GROUP_CASE> table = {
      {"VASK", shape(512, 1, 1), true},
      {"VASK", shape(513, 1, 1), false},
      {"VASK", shape(16, 8, 4), true},  // widths need not match
      {"VASK", shape(16, 8, 8, TDP), false},
      {"LUMTAB", shape(64, 8, 8), true},
      {"LUMTAB", shape(65, 8, 8), false},
      {"LUMTAB", shape(16, 8, 4), false},
      {"LUMTAB", shape(16, 8, 8, TDP), false},
      {"LUMTAB", shape(16, 8, 8, FLAG3), false},  // flag 3 needs feed-through mode 2
      {"LUMTAB", with_feed(shape(16, 8, 8, FLAG3), 2), true},
      {"LUMTAB_KORA", shape(16, 8, 8, FLAG3), false},
      {"LUMTAB_LUNE", shape(16, 8, 8, FLAG3), true},
      {"LUMTAB_LUNE", shape(65, 8, 8), false},
      {"LUMTAB_MIRA", shape(32, 8, 8), true},
      {"LUMTAB_MIRA", shape(33, 8, 8), false},
      {"LUMTAB_MIRA", shape(16, 8, 8, TDP), false},
      {"KORBAN", shape(65536, 9, 9, TDP), true},
      {"KORBAN", shape(16, 8, 8, FLAG1), false},
      {"KORBAN", shape(16, 8, 8, 0, FLAG1), false},
      {"KORBAN", with_init(shape(16, 8, 8), "a.mif", ""), false},
      {"KORBAN", with_init(shape(16, 8, 8), "", "b.mif"), false},
      {"FENNIK", with_init(shape(100000, 8, 4, TDP | FLAG1), "a.mif", ""), true},
      {"JASPEK", shape(16, 8, 8, TDP), true},
  };
  for (const GROUP_CASE& c : table) {
    // Declared before the group, so the atom is destroyed after the group that was made from its
    // raw pointer.
    auto a = atom(c.shape);
    OPT_RAM_WYSIWYG_GROUP group(a.get());
    EXPECT_EQ(kind(c.kind, &family)->can_take_wysiwyg(&group), c.takes)
        << c.kind << " depth " << c.shape.depth << " flags " << c.shape.flags_a << "/"
        << c.shape.flags_b;
  }
}

TEST(BlockKindGroups, LutRamGroupsGoOnlyToKindsThatTakeEveryGroup) {
  CDB_SGATE_WYSIWYG lutram(nullptr, CDB_WYS_RAM, "lutram");
  lutram.set_param_int(13338, 16);
  lutram.set_param_int(13339, 8);
  lutram.set_param_int(13358, 8);
  OPT_RAM_WYSIWYG_GROUP group(&lutram);
  // The kinds are made with a null family, so these answers have to come without any family
  // information.
  EXPECT_FALSE(kind("LUMTAB", nullptr)->can_take_wysiwyg(&group));
  EXPECT_FALSE(kind("VASK", nullptr)->can_take_wysiwyg(&group));
  EXPECT_TRUE(kind("FENNIK", nullptr)->can_take_wysiwyg(&group));
}

TEST(BlockKindGroups, JaspekBiasesTrueDualPortGroups) {
  OPT_RAM_JASPEK jaspek(nullptr);
  // The two atoms differ in the TDP flag alone, so the step from 1.0 to 1.25 comes from that flag
  // and not from size.
  auto plain = atom(shape(2048, 72, 72));
  auto tdp = atom(shape(2048, 72, 72, TDP));
  OPT_RAM_WYSIWYG_GROUP g1(plain.get()), g2(tdp.get());
  EXPECT_DOUBLE_EQ(jaspek.get_min_memory_utilization(&g1), 1.0);
  EXPECT_DOUBLE_EQ(jaspek.get_min_memory_utilization(&g2), 1.25);
}

// Dereferencing inside typeid gives the dynamic type of the object. A null pointer would make
// typeid throw, so it is mapped to the type of void, which equals no kind.
std::type_index kind_of(const OPT_RAM_BLOCK_INFO* k) {
  return k ? std::type_index(typeid(*k)) : std::type_index(typeid(void));
}

TEST(BlockKindGroups, FamilyTableThroughTheFamilyInformation) {
  RTL_FAMILY_INFO family(60);
  OPT_RAM_BLOCK_INFO *small = nullptr, *medium = nullptr, *large = nullptr;
  // Fatal on failure, because the checks below dereference the pointers. On success the caller
  // owns the three kinds and deletes them.
  ASSERT_TRUE(opt_ram_get_ram_block_info_for_family(small, medium, large, &family));
  EXPECT_EQ(kind_of(small), std::type_index(typeid(OPT_RAM_LUMTAB)));
  EXPECT_EQ(kind_of(medium), std::type_index(typeid(OPT_RAM_FENNIK)));
  EXPECT_EQ(kind_of(large), std::type_index(typeid(OPT_RAM_JASPEK)));
  EXPECT_EQ(small->get_family_info(), &family);
  EXPECT_EQ(large->get_family_info(), &family);
  delete small;
  delete medium;
  delete large;
  RTL_FAMILY_INFO unknown(99);
  EXPECT_FALSE(opt_ram_get_ram_block_info_for_family(small, medium, large, &unknown));
  // Before the failing call the pointers still held the addresses of deleted kinds, so null here
  // shows that the call itself cleared them.
  EXPECT_EQ(small, nullptr);
  EXPECT_EQ(medium, nullptr);
  EXPECT_EQ(large, nullptr);
  EXPECT_FALSE(opt_ram_get_ram_block_info_for_family(small, medium, large, nullptr));
}

// Two memory-block slices in a netlist, sharing their address and clock.
struct SLICES {
  // The order of these members matters: the builder takes the netlist's address, and the two
  // signals are made by the builder during initialisation.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk"), addr = b.input("addr");
  CDB_SGATE_WYSIWYG_RAM_BLOCK* slice(int block_type, unsigned flags, const SGATE_SIG& clock) {
    auto* a = b.add(new CDB_SGATE_WYSIWYG_RAM_BLOCK(nullptr, "slice"));
    a->set_block_type(block_type);
    a->port(0).flags = flags;
    a->port(0).logical_depth = 256;
    a->port(0).logical_width = 9;
    sgate_connect(a->create_input_term(DB_IN_WADDR_A), addr);
    sgate_connect(a->create_input_term(DB_IN_CLK), clock);
    // The gate's id goes into the input's name, which gives every slice a data input of its own
    // while address and clock can be shared.
    sgate_connect(a->create_input_term(DB_IN_DATAIN), b.input("d" + std::to_string(a->get_id())));
    return a;
  }
};

TEST(BlockKindGroups, SlicesOfOneMemoryBelongToItsGroup) {
  SLICES s;
  RTL_FAMILY_INFO family(45);
  SUTIL_DEVICE device(SUTIL_DEVICE_DESCRIPTION{});
  CDB_SGATE_WYSIWYG_RAM_BLOCK* first = s.slice(1, 0, s.clk);
  OPT_RAM_WYSIWYG_GROUP group(first);
  EXPECT_TRUE(group.belongs_to(s.slice(1, 0, s.clk), &family, &device));
  // This call and the next two change one property each against the accepted slice, so each
  // refusal has a single cause.
  EXPECT_FALSE(group.belongs_to(s.slice(2, 0, s.clk), &family, &device));              // block type
  EXPECT_FALSE(group.belongs_to(s.slice(1, 0, s.b.input("clk2")), &family, &device));  // clock
  EXPECT_FALSE(group.belongs_to(s.slice(1, TDP, s.clk), &family, &device));            // flags
  EXPECT_FALSE(
      group.belongs_to(static_cast<CDB_SGATE_WYSIWYG_RAM_BLOCK*>(nullptr), &family, &device));
  // A LUT-RAM atom is compared by its non-data inputs with the group's first atom.
  auto* lutram = s.b.add(new CDB_SGATE_WYSIWYG(nullptr, CDB_WYS_RAM, "lutram"));
  sgate_connect(lutram->create_input_term(DB_IN_WADDR_A), s.addr);
  sgate_connect(lutram->create_input_term(DB_IN_CLK), s.clk);
  sgate_connect(lutram->create_input_term(DB_IN_DATAIN), s.b.input("ld"));
  // Accepted although the group began with a RAM-block atom and this one has its own data input:
  // address and clock are the same signals.
  EXPECT_TRUE(group.belongs_to(lutram, &family, &device));
  OPT_RAM_WYSIWYG_GROUP lut_group(lutram);
  auto* other = s.b.add(new CDB_SGATE_WYSIWYG(nullptr, CDB_WYS_RAM, "lutram2"));
  sgate_connect(other->create_input_term(DB_IN_WADDR_A), s.b.input("addr2"));
  sgate_connect(other->create_input_term(DB_IN_CLK), s.clk);
  // The clock is the same as the first atom's, so the different address signal alone is enough to
  // keep the atom out.
  EXPECT_FALSE(lut_group.belongs_to(other, &family, &device));
}

}  // namespace
