// Routes of the placed design after the route stage: per connection (driver output, load input),
// the wires it uses and the routing-register slots on them. The placement's LAB manager tells the
// database of deleted terminals, so a route never outlives its terminals; forgotten routes stay
// in routes() with null terminals.
//
// Storage: the wires and register slots of all routes lie in two flat arrays, each route a view of
// its part (routes are written once per install and never grow); the load and driver lookups are
// sorted (terminal, route) pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// A route as stored: its wires and, cell by cell, their register slots.
struct PLACE_CONNECTION_ROUTE {
  const CDB_ATOM_OTERM* driver = nullptr;
  const CDB_ATOM_ITERM* load = nullptr;
  std::span<const uint32_t> wires;
  std::span<const uint32_t> registers;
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
  void add_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load, std::span<const uint32_t> wires,
                 std::span<const uint32_t> registers);
  void finish_install();
  void clear();
  void forget_load(const CDB_ATOM_ITERM* load);
  void forget_driver(const CDB_ATOM_OTERM* driver);
  bool is_routed() const { return m_routed; }
  // The route into a load terminal, null when it has none (same cell, or not routed).
  const PLACE_CONNECTION_ROUTE* get_route(const CDB_ATOM_ITERM* load) const;
  const std::vector<PLACE_CONNECTION_ROUTE>& routes() const { return m_routes; }
  // Goes up with every install and clear and when a driver with routes is forgotten, so that views built over the routes know when to rebuild.
  unsigned generation() const { return m_generation; }

 private:
  static constexpr uint32_t FORGOTTEN = 0xFFFFFFFFu;
  std::vector<PLACE_CONNECTION_ROUTE> m_routes;
  std::vector<uint32_t> m_wires, m_registers;
  struct EXTENT {
    uint32_t start, wires, registers;
  };
  std::vector<EXTENT> m_extent;  // while adding: each route's start in the lists and its lengths
  // (terminal, route index) sorted by terminal; the index is FORGOTTEN once the route is forgotten.
  std::vector<std::pair<const CDB_ATOM_ITERM*, uint32_t>> m_by_load;
  std::vector<std::pair<const CDB_ATOM_OTERM*, uint32_t>> m_by_driver;
  bool m_routed = false;
  unsigned m_generation = 0;
};
