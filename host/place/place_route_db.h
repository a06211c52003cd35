// Routes of the placed design after the route stage: per connection (driver output, load input),
// the wires it uses and the routing-register slots on them. The placement's LAB manager tells the
// database of deleted terminals, so a route never outlives its terminals; forgotten routes stay
// in routes() with null terminals.
//
// Storage: a route that runs as the router lays routes (x first, then y, on one wire index, the
// register slot of that wire in every cell, cells without routing skipped) is kept as its first and
// last wire alone and walked again when asked; any other route keeps its wires and register slots
// in two flat arrays. Walking needs the device's routing grid, copied at set_device (without it,
// every route is kept whole). The load and driver lookups are sorted (terminal, route) pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class FITCC_DEVICE;

// A route as stored; its wires and register slots come from PLACE_ROUTE_DB::get_cells.
struct PLACE_CONNECTION_ROUTE {
  const CDB_ATOM_OTERM* driver = nullptr;
  const CDB_ATOM_ITERM* load = nullptr;
  // Walked: the first and last cells' wire gids. Kept whole: the start in the lists, unused.
  uint32_t first = 0, last = 0;
  uint32_t wires = 0, registers = 0;  // list lengths
  bool walked = false;
};

// A route to install, with its own lists.
struct PLACE_ROUTE_SPEC {
  const CDB_ATOM_OTERM* driver = nullptr;
  const CDB_ATOM_ITERM* load = nullptr;
  std::vector<uint32_t> wires;
  std::vector<uint32_t> registers;
};

class PLACE_ROUTE_DB {
 public:
  static PLACE_ROUTE_DB* get();
  void install(const std::vector<PLACE_ROUTE_SPEC>& routes);
  // Installing route by route: clear(), reserve (optional: routes and cells to come), add_route for
  // each, then finish_install().
  void reserve(size_t routes, size_t cells);
  // The routing grid of the device the routes run on (after clear(), before add_route).
  void set_device(const FITCC_DEVICE* dev);
  void add_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load, std::span<const uint32_t> wires,
                 std::span<const uint32_t> registers);
  // A route as the router lays it (see walk), given by its first and last wire gids and the number
  // of cells on it: kept by its ends without looking at its cells.
  void add_walked_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load, uint32_t first, uint32_t last,
                        uint32_t cells);
  void finish_install();
  void clear();
  void forget_load(const CDB_ATOM_ITERM* load);
  void forget_driver(const CDB_ATOM_OTERM* driver);
  bool is_routed() const { return m_routed; }
  // The route into a load terminal, null when it has none (same cell, or not routed).
  const PLACE_CONNECTION_ROUTE* get_route(const CDB_ATOM_ITERM* load) const;
  const std::vector<PLACE_CONNECTION_ROUTE>& routes() const { return m_routes; }
  // The route's wires and, cell by cell, their register slots (the vectors are replaced).
  void get_cells(const PLACE_CONNECTION_ROUTE& route, std::vector<uint32_t>* wires,
                 std::vector<uint32_t>* registers) const;
  std::vector<uint32_t> get_wires(const PLACE_CONNECTION_ROUTE& route) const;
  std::vector<uint32_t> get_registers(const PLACE_CONNECTION_ROUTE& route) const;
  // Goes up with every install and clear and when a driver with routes is forgotten, so that views built over the routes know when to rebuild.
  unsigned generation() const { return m_generation; }

 private:
  static constexpr uint32_t FORGOTTEN = 0xFFFFFFFFu;
  // Calls f(wire, register slot) for each cell of the x-first path from the cell of wire gid
  // `first` to that of `last` that has routing; false when either gid is no wire of the grid.
  template <class F>
  bool walk(uint32_t first, uint32_t last, F&& f) const;
  bool routable(int x, int y) const { return m_routable[static_cast<size_t>(y) * static_cast<size_t>(m_nx) + static_cast<size_t>(x)]; }
  std::vector<PLACE_CONNECTION_ROUTE> m_routes;
  std::vector<uint32_t> m_wires, m_registers;  // the routes kept whole
  int m_nx = 0, m_ny = 0;
  std::vector<bool> m_routable;  // by cell, row by row
  // (terminal, route index) sorted by terminal; the index is FORGOTTEN once the route is forgotten.
  std::vector<std::pair<const CDB_ATOM_ITERM*, uint32_t>> m_by_load;
  std::vector<std::pair<const CDB_ATOM_OTERM*, uint32_t>> m_by_driver;
  bool m_routed = false;
  unsigned m_generation = 0;
};
