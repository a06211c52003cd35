// Routes of the placed design after the route stage: per connection (driver output, load input),
// the wires it uses and the routing-register slots on them. The placement's LAB manager tells the
// database of deleted terminals, so a route never outlives its terminals; forgotten routes stay
// in routes() with null terminals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

struct PLACE_CONNECTION_ROUTE {
  const CDB_ATOM_OTERM* driver = nullptr;
  const CDB_ATOM_ITERM* load = nullptr;
  std::vector<uint32_t> wires;
  std::vector<uint32_t> registers;
};

class PLACE_ROUTE_DB {
 public:
  static PLACE_ROUTE_DB* get();
  void install(std::vector<PLACE_CONNECTION_ROUTE> routes);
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
  std::vector<PLACE_CONNECTION_ROUTE> m_routes;
  std::unordered_map<const CDB_ATOM_ITERM*, size_t> m_by_load;  // looked up only
  std::unordered_map<const CDB_ATOM_OTERM*, std::vector<size_t>> m_by_driver;  // looked up only
  bool m_routed = false;
  unsigned m_generation = 0;
};
