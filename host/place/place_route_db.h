// Routes of the placed design after the route stage: per connection (driver output, load input),
// the wires it uses and the routing-register slots on them. The placement's LAB manager tells the
// database of deleted terminals, so a route never outlives its terminals; forgotten routes stay
// in the database, read back with null terminals.
//
// Storage: the routes of one driver lie together (in the order they were added), so the driver is
// kept once per run of routes (a source) and per route only its load and cells, 20 bytes a route
// with its lookup entry. A route that runs as the router lays routes (x first, then y, on one wire
// index, the register slot of that wire in every cell, cells without routing skipped) is kept as
// its first and last wire alone and walked again when asked; any other route keeps its wires and
// register slots in two flat arrays. Walking needs the device's routing grid, copied at set_device
// (without it, every route is kept whole). The load lookup is route numbers sorted by load, the
// driver lookup source numbers sorted by driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

class FITCC_DEVICE;

// A route as read back; its wires and register slots come from PLACE_ROUTE_DB::get_cells.
struct PLACE_CONNECTION_ROUTE {
  uint32_t index = 0;                  // route number in the database
  const CDB_ATOM_OTERM* driver = nullptr;  // both null once forgotten
  const CDB_ATOM_ITERM* load = nullptr;
  uint32_t wires = 0, registers = 0;   // list lengths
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
  static constexpr uint32_t NO_SOURCE = 0xFFFFFFFFu;

  static PLACE_ROUTE_DB* get();
  void install(const std::vector<PLACE_ROUTE_SPEC>& routes);
  // Installing route by route: clear(), reserve (optional: routes, cells kept whole and drivers to
  // come), add_route for each, then finish_install(), which puts the routes of a driver added apart
  // together (in the order added) and so may renumber routes.
  void reserve(size_t routes, size_t cells, size_t sources = 0);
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
  size_t num_routes() const { return m_loads.size(); }
  PLACE_CONNECTION_ROUTE route(size_t index) const;
  // The route into a load terminal, none when it has none (same cell, or not routed).
  std::optional<PLACE_CONNECTION_ROUTE> get_route(const CDB_ATOM_ITERM* load) const;
  // The route's wires and, cell by cell, their register slots (the vectors are replaced).
  void get_cells(const PLACE_CONNECTION_ROUTE& route, std::vector<uint32_t>* wires,
                 std::vector<uint32_t>* registers) const;
  std::vector<uint32_t> get_wires(const PLACE_CONNECTION_ROUTE& route) const;
  std::vector<uint32_t> get_registers(const PLACE_CONNECTION_ROUTE& route) const;
  // The wire and register slot of the route's last cell (DEV_ILLEGAL_GLOBAL_ID where a list is
  // shorter); false when it has no cells.
  bool get_last_cell(const PLACE_CONNECTION_ROUTE& route, uint32_t* wire, uint32_t* reg) const;
  // Sources: the drivers of the routes, each with its routes numbered [begin, end), in the order
  // they were first added.
  size_t num_sources() const { return m_source_driver.size(); }
  uint32_t find_source(const CDB_ATOM_OTERM* driver) const;  // NO_SOURCE when it drives no route
  uint32_t source_of(size_t route) const;
  std::pair<uint32_t, uint32_t> source_routes(uint32_t source) const;
  // Goes up with every install and clear and when a driver with routes is forgotten, so that views built over the routes know when to rebuild.
  unsigned generation() const { return m_generation; }

 private:
  static constexpr uint32_t OFF = 0x80000000u;  // a lookup entry whose route is forgotten or replaced
  static constexpr uint32_t WALKED = 0x80000000u, COUNT = 0x7FFFFFFFu;
  // A route's cells. Walked: the first and last cells' wire gids. Kept whole: the start in the
  // lists and the register list's length. `cells`: the wire list's length, WALKED for a walked route.
  struct CELLS {
    uint32_t first = 0, last = 0, cells = 0;
  };
  // A route's cells as kept, eight bytes: a walked route whose wire gids and length fit is packed
  // (PACKED, the first wire's gid less the routing bit, the last wire's cell, the length); any
  // other route is an index into m_unpacked, or NO_CELLS for a route without cells. FORGOTTEN
  // marks a forgotten route.
  static constexpr uint64_t PACKED = 1ull << 63, FORGOTTEN = 1ull << 62;
  static constexpr int FIRST_BITS = 27, LAST_BITS = 23, LENGTH_BITS = 12;
  static constexpr uint64_t NO_CELLS = 0xFFFFFFFFull;
  CELLS cells_of(size_t route) const;
  // Calls f(wire, register slot) for each cell of the x-first path from the cell of wire gid
  // `first` to that of `last` that has routing; false when either gid is no wire of the grid.
  template <class F>
  bool walk(uint32_t first, uint32_t last, F&& f) const;
  // The cell and wire index of a wire gid; false when it is no wire of the grid or its cell has no routing.
  bool decode(uint32_t gid, int* x, int* y, uint32_t* k) const;
  bool routable(int x, int y) const { return m_routable[static_cast<size_t>(y) * static_cast<size_t>(m_nx) + static_cast<size_t>(x)]; }
  void push(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load, CELLS cells);
  // Sorts the sources by driver, first putting the routes of each driver together when they were
  // added apart (then true: the routes are renumbered).
  bool group_by_driver();
  void forget_route(uint32_t route) { m_cells[route] |= FORGOTTEN; }
  // The position of the load's first entry in the load lookup (where it would be when it has none).
  size_t first_load_entry(const CDB_ATOM_ITERM* load) const;
  bool forgotten(uint32_t route) const { return (m_cells[route] & FORGOTTEN) != 0; }
  // By route: its load (kept once forgotten, as the lookup's key) and its cells.
  std::vector<const CDB_ATOM_ITERM*> m_loads;
  std::vector<uint64_t> m_cells;
  std::vector<CELLS> m_unpacked;
  std::vector<uint32_t> m_wires, m_registers;  // the routes kept whole
  // By source: its driver and first route; whether forget_driver has been told of it.
  std::vector<const CDB_ATOM_OTERM*> m_source_driver;
  std::vector<uint32_t> m_source_begin;
  std::vector<bool> m_source_forgotten;
  int m_nx = 0, m_ny = 0;
  std::vector<bool> m_routable;  // by cell, row by row
  // Route numbers sorted by (load, number), OFF set once forgotten or replaced; source numbers
  // sorted by driver.
  std::vector<uint32_t> m_by_load;
  std::vector<uint32_t> m_by_driver;
  bool m_routed = false;
  unsigned m_generation = 0;
};
