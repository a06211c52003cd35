// Routing by ends gives the route stage's routes, and the route database walks them back.
#include <gtest/gtest.h>

#include <vector>

#include "dygr_die_info.h"
#include "fitcc_device.h"
#include "host_test.h"
#include "place_engine.h"
#include "place_route_db.h"
#include "place_route_ends.h"

namespace {

struct ROUTED {
  int net, load;
  std::vector<uint32_t> wires, registers;
};

const CDB_ATOM_ITERM* load_term(size_t i) { return reinterpret_cast<const CDB_ATOM_ITERM*>(0x1000 + 8 * i); }
const CDB_ATOM_OTERM* driver_term(int i) { return reinterpret_cast<const CDB_ATOM_OTERM*>(0x100000 + 8 * static_cast<size_t>(i)); }

}  // namespace

// One atom on every cell (the ring without routing and the cells next to gaps included); nets from
// corners, ring and inner cells to every atom, on every wire index. For each connection the ends
// and the cell count are those of the route the route stage lays, and the database gives back
// exactly its cells; connections within a cell and routes over no cell with routing are as there.
TEST(RouteEnds, EndsAreThoseOfTheRouteStagesRoutes) {
  host_test::reset();
  for (int family : {8, 25}) {
    const auto dev = FITCC_DEVICE::create(family);
    const int nx = dev->get_nx(), ny = dev->get_ny();
    PLACE_PROBLEM p;
    PLACE_RESULT r;
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        r.x.push_back(x), r.y.push_back(y);
        p.atoms.emplace_back();
      }
    const int cells = nx * ny;
    // Drivers at a corner, on the ring, inside and at the far corner.
    for (int d : {0, nx / 2, nx * (ny / 2), nx * (ny / 3) + nx / 3, nx * (ny / 2) + nx / 2 + 1, 2 * nx - 1, cells - nx, cells - 1}) {
      PLACE_NET net;
      net.atoms.push_back(d);
      for (int l = 0; l < cells; ++l)
        if (l != d) net.atoms.push_back(l);
      p.nets.push_back(std::move(net));
    }
    p.nets.push_back({{0, 1}, true});  // global: not routed
    p.nets.push_back({{0}, false});     // no load
    std::vector<ROUTED> expected;
    PLACE_ENGINE(p, *dev, PLACE_OPTIONS()).route_each(r, [&](int net, int load, std::span<const uint32_t> w, std::span<const uint32_t> g) {
      expected.push_back({net, load, {w.begin(), w.end()}, {g.begin(), g.end()}});
    });
    ASSERT_GT(expected.size(), 1000u);
    PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
    db->clear();
    db->set_device(dev.get());
    size_t i = 0, empty = 0;
    place_route_ends(p.nets, *dev, r, [&](int net, int load, uint32_t first, uint32_t last, uint32_t count) {
      ASSERT_LT(i, expected.size());
      const ROUTED& e = expected[i];
      EXPECT_EQ(net, e.net);
      EXPECT_EQ(load, e.load);
      EXPECT_EQ(count, e.wires.size()) << net << " " << load;
      if (count == 0) {
        ++empty;
        db->add_route(driver_term(net), load_term(i), {}, {});
      } else {
        EXPECT_EQ(first, e.wires.front());
        EXPECT_EQ(last, e.wires.back());
        db->add_walked_route(driver_term(net), load_term(i), first, last, count);
      }
      ++i;
    });
    EXPECT_EQ(i, expected.size());
    EXPECT_GT(empty, 0u) << "some route crosses only cells without routing";
    db->finish_install();
    for (size_t k = 0; k < expected.size(); ++k) {
      const std::optional<PLACE_CONNECTION_ROUTE> route = db->get_route(load_term(k));
      ASSERT_TRUE(route);
      std::vector<uint32_t> wires, registers;
      db->get_cells(*route, &wires, &registers);
      EXPECT_EQ(wires, expected[k].wires) << k;
      EXPECT_EQ(registers, expected[k].registers) << k;
    }
    db->clear();
  }
}
