/*
 * Checks the device model from the choice of a family down to single routing registers. A device
 * is either created directly or obtained as the current one, which follows the settings until it
 * is set explicitly. From it the tests take the grid, the global ids for placement and routing,
 * and the clock sectors, often converting a location one way and back to see that both directions
 * agree. The last test places registers in one cell to exercise the limit on clocks. Refused
 * requests are checked by their return value and, in places, by the logged error.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cdb_test_builder.h"
#include "cfg.h"
#include "dev_device.h"
#include "host_record.h"
#include "lchip_tarv_manager.h"

TEST(Device, KnownFamiliesBuildAndUnknownAreRefused) {
  for (int family : {8, 15, 25, 45, 47, 56}) {
    std::unique_ptr<DEV_DEVICE> d = DEV_DEVICE::create(family);
    ASSERT_NE(d, nullptr) << family;
    EXPECT_EQ(d->get_family(), family);
    EXPECT_GT(d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::LAB).size(), 500u) << family;
    EXPECT_FALSE(d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::DSP).empty());
    EXPECT_FALSE(d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::MEM).empty());
  }
  // Each number is refused by both calls, and each refusal logs an error: 4 * 2 = 8. The known
  // families above must therefore have logged none.
  for (int family : {0, 9, 26, -1}) {
    EXPECT_EQ(DEV_DEVICE::create(family), nullptr);
    EXPECT_FALSE(DMGR_UTILITY::set_current_device(family));
  }
  ASSERT_EQ(host_record::errors().size(), 8u);
  EXPECT_EQ(host_record::errors()[0], "unknown device family 0");
}

TEST(Device, CurrentDeviceFollowsTheFamilySetting) {
  cfg_set_value("host_device_family", "47");
  // No device has been chosen at this point, so this first request builds one from the setting.
  ASSERT_NE(DMGR_UTILITY::get_current_device(), nullptr);
  EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_family(), 47);
  // An explicit choice wins over the setting, which still says 47.
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(8));
  EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_family(), 8);
}

// Family 25's larger devices: chosen by setting "host_device"; their LABs hold a million atoms'
// logic (20 LUTs a LAB); a device number the family lacks is refused with its numbers.
TEST(Device, LargerDevicesOfAFamilyBySetting) {
  struct CASE {
    int device, nx, ny;
    // A lower bound only. At 20 LUTs a LAB, 9000 LABs hold 180000 LUTs and 85000 hold 1700000.
    size_t min_labs;
  } cases[] = {{25001, 122, 98, 9000}, {25002, 242, 194, 38000}, {25003, 362, 290, 85000}};
  for (const CASE& c : cases) {
    cfg_set_value("host_device", std::to_string(c.device).c_str());
    // Drops the device of the previous round, so that the next request reads the new setting.
    DMGR_UTILITY::clear_current_device();
    const DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
    ASSERT_NE(d, nullptr) << c.device;
    EXPECT_EQ(d->get_family(), 25);
    EXPECT_EQ(d->get_device_enum(), c.device);
    EXPECT_EQ(d->get_fitcc_device()->get_nx(), c.nx);
    EXPECT_EQ(d->get_fitcc_device()->get_ny(), c.ny);
    EXPECT_GE(d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::LAB).size(), c.min_labs);
    // The last LAB's global ids stay below the routing half of the id space.
    const auto& labs = d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::LAB);
    // Slot 59 is the last one in a LAB, so this takes the highest slot of the last listed LAB.
    uint32_t gid = d->get_die_info()->get_place_info()->get_global_id(0, labs.back().first, labs.back().second, 59);
    EXPECT_LT(gid, 0x80000000u);
  }
  // Device number 0 asks for the family's default, which is 25001.
  EXPECT_EQ(DEV_DEVICE::create(25, 0)->get_device_enum(), 25001);
  // The number exists, but in family 25; a device is looked up within its family.
  EXPECT_EQ(DEV_DEVICE::create(8, 25002), nullptr);
  EXPECT_FALSE(DMGR_UTILITY::set_current_device(25, 25009));
  // A refused change keeps the current device, here the one from the last round of the loop.
  EXPECT_EQ(DMGR_UTILITY::get_current_device()->get_device_enum(), 25003);
  ASSERT_EQ(host_record::errors().size(), 2u);
  EXPECT_EQ(host_record::errors()[0], "unknown device 25002 of device family 8");
  EXPECT_EQ(host_record::errors()[1], "unknown device 25009 of device family 25");
}

TEST(Device, GridHasEveryLocationTypeWhereExpected) {
  std::unique_ptr<DEV_DEVICE> d = DEV_DEVICE::create(25);
  const FITCC_DEVICE* g = d->get_fitcc_device();
  std::set<int> types;
  for (int y = 0; y < g->get_ny(); ++y)
    for (int x = 0; x < g->get_nx(); ++x) types.insert(g->get_physical_location_type(x, y, 0));
  // The sets must be equal, so a type that is missing from the grid fails the test as much as one
  // that is new to it.
  EXPECT_EQ(types, (std::set<int>{0, 7, 557, 558, 594, 644, 645, 651, 654, 677, 685, 690, 754}));
  // The corner is empty and reads as 0. Coordinates outside the grid give 0 too, so a caller
  // cannot tell the two apart by the type.
  EXPECT_EQ(g->get_physical_location_type(0, 0, 0), 0);
  // The four edges differ in type: x = 0, the last x, y = 0 and the last y are checked in turn.
  EXPECT_EQ(g->get_physical_location_type(0, 5, 0), 651);
  EXPECT_EQ(g->get_physical_location_type(g->get_nx() - 1, 5, -1), 654);
  EXPECT_EQ(g->get_physical_location_type(5, 0, 0), 754);
  EXPECT_EQ(g->get_physical_location_type(5, g->get_ny() - 1, 0), 677);
  EXPECT_EQ(g->get_physical_location_type(-1, 3, 0), 0);
  EXPECT_EQ(g->get_physical_location_type(3, g->get_ny(), 0), 0);
  EXPECT_EQ(g->get_physical_location_type(0, 5, 4), 0) << "an I/O cell has four pads";
  for (auto [x, y] : g->cells_of_kind(DEV_CELL_KIND::LAB)) EXPECT_TRUE(dev_is_lab_type(g->get_physical_location_type(x, y, 0)));
}

TEST(Device, GlobalIdsNameBlocksAndRoutingRegisters) {
  std::unique_ptr<DEV_DEVICE> d = DEV_DEVICE::create(15);
  const DYGR_DIE_INFO* die = d->get_die_info();
  const DYGR_PLACE_INFO* place = die->get_place_info();
  auto [lx, ly] = d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::LAB)[7];
  // Turns a location into an id and back. The slots picked cover one full group of three, the
  // start of the next group and the last slot.
  for (int slot : {0, 1, 2, 3, 59}) {
    uint32_t gid = place->get_global_id(0, lx, ly, slot);
    ASSERT_NE(gid, DEV_ILLEGAL_GLOBAL_ID);
    DYGR_PLACE_BLOCK b = place->get_place_block(gid);
    EXPECT_EQ(b.x, lx);
    EXPECT_EQ(b.y, ly);
    EXPECT_EQ(b.slot, slot);
    // Slots come in threes, a LUT position followed by two register positions: 0 and 3 are LUTs,
    // while 1, 2 and 59 (59 % 3 = 2) are registers. The 60 slots thus make 20 LUTs.
    EXPECT_EQ(b.get_element_enum(), slot % 3 == 0 ? DYGR_ELEMENT_LUT_POSITION : DYGR_ELEMENT_REG_POSITION);
    EXPECT_FALSE(CUT_DEV_TARV_UTIL::is_tarv_gid(die, gid));
  }
  // One past the last slot, a first argument other than 0 and the empty corner cell all give the
  // illegal id.
  EXPECT_EQ(place->get_global_id(0, lx, ly, 60), DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_EQ(place->get_global_id(1, lx, ly, 0), DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_EQ(place->get_global_id(0, 0, 0, 0), DEV_ILLEGAL_GLOBAL_ID);
  // The largest id below the routing half names no block; the lookup answers with an invalid block
  // that the caller must test.
  EXPECT_FALSE(place->get_place_block(0x7FFFFFFFu).is_valid());
  EXPECT_EQ(die->get_user_string(place->get_global_id(0, lx, ly, 4)), "X" + std::to_string(lx) + "_Y" + std::to_string(ly) + "_N4");

  const DYGR_ROUTE_INFO* route = die->get_route_info();
  // The same cell and index name both a register and a wire. The ids have to be told apart, since
  // only the first counts as a routing register.
  uint32_t reg = route->get_register_gid(lx, ly, 2);
  uint32_t wire = route->get_route_gid(lx, ly, 2);
  ASSERT_NE(reg, DEV_ILLEGAL_GLOBAL_ID);
  EXPECT_TRUE(reg & DYGR_ROUTE_GID_BIT);
  EXPECT_TRUE(CUT_DEV_TARV_UTIL::is_tarv_gid(die, reg));
  EXPECT_TRUE(CUT_DEV_TARV_UTIL::is_tarv_lab_gid(die, reg));
  EXPECT_FALSE(CUT_DEV_TARV_UTIL::is_tarv_gid(die, wire));
  EXPECT_EQ(route->get_route_element(wire).get_element_enum(), DYGR_ELEMENT_ROUTE_WIRE);
  auto [dx, dy] = d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::DSP)[0];
  EXPECT_TRUE(CUT_DEV_TARV_UTIL::is_tarv_gid(die, route->get_register_gid(dx, dy, 0)));
  // A DSP cell has routing registers too, but they are not LAB ones, so the narrower test must say
  // no.
  EXPECT_FALSE(CUT_DEV_TARV_UTIL::is_tarv_lab_gid(die, route->get_register_gid(dx, dy, 0)));
  EXPECT_EQ(route->get_route_gid(0, 3, 0), DEV_ILLEGAL_GLOBAL_ID) << "I/O cells have no routing registers";
  // The illegal id is answered with false, so the result of a failed lookup can be passed on
  // without a check.
  EXPECT_FALSE(CUT_DEV_TARV_UTIL::is_tarv_gid(die, DEV_ILLEGAL_GLOBAL_ID));
}

TEST(Device, ClockSectorsTileTheGrid) {
  std::unique_ptr<DEV_DEVICE> d = DEV_DEVICE::create(8);
  CLK::BLOCK_DB* clk = CLK::obtain_block_db(d.get(), false);
  ASSERT_NE(clk, nullptr);
  const FITCC_DEVICE* g = d->get_fitcc_device();
  // Sectors are 10 columns wide and 8 rows high, and the division rounds up so that a partial
  // sector at the edge is counted: a width of 122 would give 131 / 10 = 13.
  EXPECT_EQ(clk->get_nx(), (g->get_nx() + 9) / 10);
  EXPECT_EQ(clk->get_ny(), (g->get_ny() + 7) / 8);
  for (int y = 0; y < g->get_ny(); ++y)
    for (int x = 0; x < g->get_nx(); ++x) {
      auto [sx, sy] = clk->get_sector_containing_device_coord(x, y, true);
      int xl, yl, xh, yh;
      ASSERT_TRUE(clk->get_dygr_clock_region_for_sector(sx, sy, &xl, &yl, &xh, &yh));
      // The bounds are inclusive at both ends. Every cell must lie inside the sector it was mapped
      // to, and the second lookup must name the same sector.
      EXPECT_TRUE(x >= xl && x <= xh && y >= yl && y <= yh);
      EXPECT_EQ(clk->get_clk_sector_containing_device_coord(x, y, true), std::make_pair(sx, sy));
    }
  // The last argument decides what happens outside the grid: false gives (-1, -1), true moves the
  // point to the nearest sector, here (0, 0).
  EXPECT_EQ(clk->get_sector_containing_device_coord(-5, 3, false), std::make_pair(-1, -1));
  EXPECT_EQ(clk->get_sector_containing_device_coord(-5, 3, true), std::make_pair(0, 0));
  int xl, yl, xh, yh;
  // Sector indexes end at get_nx() - 1, so this one is refused, and the output is set to -1 rather
  // than left as it was.
  EXPECT_FALSE(clk->get_dygr_clock_region_for_sector(clk->get_nx(), 0, &xl, &yl, &xh, &yh));
  EXPECT_EQ(xl, -1);
}

TEST(Device, RfparFollowsItsSetting) {
  CDB_ATOM_NETLIST n;
  EXPECT_FALSE(CUT_DEV_TARV_UTIL::is_rfpar_enabled(nullptr, &n));
  cfg_set_value("host_rfpar_enabled", "on");
  EXPECT_TRUE(CUT_DEV_TARV_UTIL::is_rfpar_enabled(nullptr, &n));
  // The setting alone is not enough: without a netlist the answer stays false.
  EXPECT_FALSE(CUT_DEV_TARV_UTIL::is_rfpar_enabled(nullptr, nullptr));
}

TEST(Device, FamilyTraitsAndLutInputs) {
  EXPECT_TRUE(DEV_FAMILY_MANAGER::test_trait_of(25, 202));
  EXPECT_FALSE(DEV_FAMILY_MANAGER::test_trait_of(8, 202));
  // An unknown family has no traits and, below, no LUT inputs; neither query needs the family
  // checked first.
  EXPECT_FALSE(DEV_FAMILY_MANAGER::test_trait_of(99, 202));
  EXPECT_EQ(CUT_LCELL_UTIL::max_lutmask_inputs(45), 6);
  EXPECT_EQ(CUT_LCELL_UTIL::max_lutmask_inputs(3), 0);
}

TEST(Device, RoutingRegistersShareTwoClocksPerCell) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
  auto [x, y] = d->get_fitcc_device()->cells_of_kind(DEV_CELL_KIND::LAB)[3];
  const DYGR_ROUTE_INFO* route = d->get_die_info()->get_route_info();
  CDB_TEST_BUILDER b;
  // Three separate inputs give three different clock signals, one more than a cell can take.
  const CDB_ATOM_OTERM* clocks[3] = {CDB_TEST_BUILDER::out(b.input("c0")), CDB_TEST_BUILDER::out(b.input("c1")),
                                     CDB_TEST_BUILDER::out(b.input("c2"))};
  auto clk = [&](int i) { return clocks[i]; };
  LCHIP_TARV_MANAGER m;
  m.initialize(true, false);
  EXPECT_FALSE(m.can_place(d->get_die_info()->get_place_info()->get_global_id(0, x, y, 1), clk(0), false, true))
      << "a BLE slot is no routing register";
  ASSERT_TRUE(m.place(route->get_register_gid(x, y, 0), clk(0), false, true));
  EXPECT_FALSE(m.place(route->get_register_gid(x, y, 0), clk(0), false, true)) << "occupied";
  // The cell now uses both of its clocks, c0 and c1. Another register fits only if it shares one
  // of them.
  ASSERT_TRUE(m.place(route->get_register_gid(x, y, 1), clk(1), false, true));
  EXPECT_TRUE(m.can_place(route->get_register_gid(x, y, 2), clk(1), false, true));
  EXPECT_FALSE(m.can_place(route->get_register_gid(x, y, 2), clk(2), false, true)) << "third clock in the cell";
  // A clock is counted together with its inversion, so inverted c1 would be a third clock although
  // c1 is already in use.
  EXPECT_FALSE(m.can_place(route->get_register_gid(x, y, 2), clk(1), true, true)) << "inverted clock is another";
  // With the last argument false the third clock is no obstacle.
  EXPECT_TRUE(m.can_place(route->get_register_gid(x, y, 2), clk(2), false, false));
  EXPECT_TRUE(m.can_place(route->get_register_gid(x + 1, y, 0), clk(2), false, true)) << "another cell";
  // This was the only register on c1, so removing it frees that clock's place and c2 now fits.
  EXPECT_TRUE(m.unplace(route->get_register_gid(x, y, 1)));
  EXPECT_TRUE(m.can_place(route->get_register_gid(x, y, 2), clk(2), false, true));
  m.commit_clock_routing();
  EXPECT_EQ(m.num_commits(), 1);
  // Two were placed and one was removed; the can_place calls only ask and do not count.
  EXPECT_EQ(m.num_placed(), 1u);
}
