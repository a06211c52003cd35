// The route database hands back exactly the cells each route was installed with, whether the route
// is walked again from its ends or kept whole, and forgets routes as their terminals go.
#include <gtest/gtest.h>

#include <vector>

#include "cdb_atom_types.h"
#include "dygr_die_info.h"
#include "fitcc_device.h"
#include "host_test.h"
#include "place_route_db.h"

namespace {

struct PATH {
  std::vector<uint32_t> wires, registers;
};

// The cells the router lays from (x0, y0) to (x1, y1): x first, then y, cells without routing
// skipped; y_first turns the order round.
PATH lay(const DYGR_ROUTE_INFO& info, int x0, int y0, int x1, int y1, int k, bool y_first = false) {
  PATH p;
  int x = x0, y = y0;
  for (;;) {
    const uint32_t g = info.get_route_gid(x, y, k);
    if (g != DEV_ILLEGAL_GLOBAL_ID) {
      p.wires.push_back(g);
      p.registers.push_back(info.get_register_gid(x, y, k));
    }
    if (x == x1 && y == y1) return p;
    if (y_first ? y == y1 : x != x1)
      x += x < x1 ? 1 : -1;
    else
      y += y < y1 ? 1 : -1;
  }
}

// Terminals are keys only: addresses in a buffer stand for them.
const CDB_ATOM_ITERM* load(int i) {
  static char s_loads[64];
  return reinterpret_cast<const CDB_ATOM_ITERM*>(&s_loads[i]);
}
const CDB_ATOM_OTERM* driver(int i) {
  static char s_drivers[64];
  return reinterpret_cast<const CDB_ATOM_OTERM*>(&s_drivers[i]);
}

TEST(RouteDb, CellsReadBackAsInstalledAndRoutesAreForgottenWithTheirTerminals) {
  host_test::reset();
  const auto dev = FITCC_DEVICE::create(25);
  const DYGR_ROUTE_INFO info(dev.get());
  // A row with a cell without routing between cells with routing, when the device has one.
  int gx = -1, gy = 5;
  for (int y = 1; y + 1 < dev->get_ny() && gx < 0; ++y)
    for (int x = 3; x + 3 < dev->get_nx() && gx < 0; ++x)
      if (info.get_route_gid(x, y, 0) == DEV_ILLEGAL_GLOBAL_ID && info.get_route_gid(x - 2, y, 0) != DEV_ILLEGAL_GLOBAL_ID &&
          info.get_route_gid(x + 2, y, 0) != DEV_ILLEGAL_GLOBAL_ID)
        gx = x, gy = y;
  PATH bent = lay(info, 6, 4, 2, 9, 3);
  bent.registers[2] = DEV_ILLEGAL_GLOBAL_ID;
  PATH uneven = lay(info, 2, 2, 5, 2, 1);
  uneven.registers.pop_back();
  const std::vector<PATH> cases = {
      lay(info, 2, 3, 7, 8, 0),                        // x then y, as the router lays
      lay(info, 9, 8, 4, 2, 7),                        // the other way round, last wire index
      lay(info, 4, 4, 4, 4, 2),                        // one cell
      lay(info, 2, 3, 7, 8, 5, true),                  // y first: not the router's order
      bent,                                            // a register slot missing
      uneven,                                          // lists of unequal length
      {},                                              // no cells
      gx < 0 ? lay(info, 1, 1, 3, 1, 4) : lay(info, gx - 2, gy, gx + 2, gy + 3, 4),  // over a cell without routing
  };
  PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  db->clear();
  db->set_device(dev.get());
  db->add_route(driver(0), load(0), cases[3].wires, cases[3].registers);  // replaced below: a load keeps its last route
  for (size_t i = 0; i < cases.size(); ++i)
    db->add_route(driver(static_cast<int>(i % 3)), load(static_cast<int>(i)), cases[i].wires, cases[i].registers);
  db->finish_install();
  ASSERT_EQ(db->num_routes(), cases.size() + 1);
  std::vector<uint32_t> wires, registers;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::optional<PLACE_CONNECTION_ROUTE> r = db->get_route(load(static_cast<int>(i)));
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->driver, driver(static_cast<int>(i % 3))) << i;
    db->get_cells(*r, &wires, &registers);
    EXPECT_EQ(wires, cases[i].wires) << "case " << i;
    EXPECT_EQ(registers, cases[i].registers) << "case " << i;
  }
  // Each driver's routes lie together as one source, in the order they were added.
  for (int k = 0; k < 3; ++k) {
    const uint32_t s = db->find_source(driver(k));
    ASSERT_NE(s, PLACE_ROUTE_DB::NO_SOURCE) << k;
    std::vector<const CDB_ATOM_ITERM*> loads, want;
    if (k == 0) want.push_back(load(0));
    for (size_t i = static_cast<size_t>(k); i < cases.size(); i += 3) want.push_back(load(static_cast<int>(i)));
    for (auto [r, end] = db->source_routes(s); r < end; ++r) {
      EXPECT_EQ(db->route(r).driver, driver(k));
      EXPECT_EQ(db->source_of(r), s);
      loads.push_back(db->route(r).load);
    }
    EXPECT_EQ(loads, want) << k;
  }
  EXPECT_EQ(db->num_sources(), 3u);
  // Forgetting a driver forgets its routes' loads and moves the generation on once.
  const unsigned g = db->generation();
  db->forget_driver(driver(1));
  db->forget_driver(driver(1));
  EXPECT_EQ(db->generation(), g + 1);
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(!db->get_route(load(static_cast<int>(i))), i % 3 == 1) << i;
  db->forget_load(load(0));
  EXPECT_FALSE(db->get_route(load(0)));
  EXPECT_TRUE(db->get_route(load(2)));
  db->clear();
  EXPECT_FALSE(db->is_routed());
  EXPECT_FALSE(db->get_route(load(2)));
}

TEST(RouteDb, RoutesGivenByTheirEndsReadBackAsWalked) {
  host_test::reset();
  const auto dev = FITCC_DEVICE::create(25);
  const DYGR_ROUTE_INFO info(dev.get());
  const PATH p = lay(info, 2, 3, 7, 8, 1);
  const uint32_t n = static_cast<uint32_t>(p.wires.size());
  struct CASE {
    uint32_t first, last, cells;
    PATH want;
  };
  const std::vector<CASE> cases = {
      {p.wires.front(), p.wires.back(), n, p},
      {p.wires.front(), p.wires.back(), 5000, p},                         // a length beyond the packed one
      {DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID, 2, {}},               // no wires: nothing to walk
      {p.wires.front(), info.get_route_gid(7, 8, 2), 3, {}},              // ends on two wire indices
  };
  PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  db->clear();
  db->set_device(dev.get());
  for (size_t i = 0; i < cases.size(); ++i)
    db->add_walked_route(driver(static_cast<int>(i)), load(static_cast<int>(i)), cases[i].first, cases[i].last, cases[i].cells);
  db->finish_install();
  std::vector<uint32_t> wires, registers;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::optional<PLACE_CONNECTION_ROUTE> r = db->get_route(load(static_cast<int>(i)));
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->wires, cases[i].cells) << i;
    EXPECT_EQ(r->registers, cases[i].cells) << i;
    db->get_cells(*r, &wires, &registers);
    EXPECT_EQ(wires, cases[i].want.wires) << i;
    EXPECT_EQ(registers, cases[i].want.registers) << i;
  }
  db->clear();
}

}  // namespace
