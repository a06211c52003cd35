#include "tdb_re_hop_manager.h"

#include <algorithm>
#include <unordered_map>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "dygr_die_info.h"
#include "place_route_db.h"

namespace {

// The routing-register slot a routing register sits in, DEV_ILLEGAL_GLOBAL_ID for any other atom.
uint32_t routing_register_gid(const CDB_ATOM_NODE* atom) {
  if (!atom || !atom->is_ff() || atom->get_phys_impl() != DEV_PHYS_IMPL_TARV_FF) return DEV_ILLEGAL_GLOBAL_ID;
  const uint32_t gid = atom->get_location_index();
  return gid != DEV_ILLEGAL_GLOBAL_ID && (gid & DYGR_ROUTE_GID_BIT) ? gid : DEV_ILLEGAL_GLOBAL_ID;
}

}  // namespace

void TDB_RE_HOP_MANAGER::refresh() const {
  const PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  if (m_built && m_generation == db->generation()) return;
  m_built = true;
  m_generation = db->generation();
  m_hops.clear();
  m_driver_routes.clear();
  const std::vector<PLACE_CONNECTION_ROUTE>& routes = db->routes();
  m_route_hops.assign(routes.size(), {});
  // A register slot on a wire that routes of several sources use holds no register for any of them:
  // per register gid the one source using it, or null once a second source does (looked up only).
  std::unordered_map<uint32_t, const CDB_ATOM_OTERM*> owner;
  for (size_t r = 0; r < routes.size(); ++r) {
    const PLACE_CONNECTION_ROUTE& route = routes[r];
    if (!route.driver) continue;
    m_driver_routes[route.driver].push_back(static_cast<uint32_t>(r));
    for (uint32_t g : route.registers) {
      if (g == DEV_ILLEGAL_GLOBAL_ID) continue;
      auto [it, added] = owner.emplace(g, route.driver);
      if (!added && it->second != route.driver) it->second = nullptr;
    }
  }
  // Hops are numbered in route order. Only routes of one source share hops, so each source's
  // element table lives from its first route to its last (one at a time when, as the placer
  // installs them, a source's routes follow each other).
  std::unordered_map<const CDB_ATOM_OTERM*, std::unordered_map<int64_t, int>> open;  // looked up only
  for (size_t r = 0; r < routes.size(); ++r) {
    const PLACE_CONNECTION_ROUTE& route = routes[r];
    if (!route.driver) continue;
    const std::vector<uint32_t>& own_routes = m_driver_routes.at(route.driver);
    if (route.load) {
      std::unordered_map<int64_t, int>& by_gid = open[route.driver];
      int prev = NO_HOP;
      const size_t n = std::max(route.wires.size(), route.registers.size());
      m_route_hops[r].reserve(n);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t reg = i < route.registers.size() ? route.registers[i] : DEV_ILLEGAL_GLOBAL_ID;
        const uint32_t wire = i < route.wires.size() ? route.wires[i] : DEV_ILLEGAL_GLOBAL_ID;
        int64_t gid = NO_GID;
        if (reg != DEV_ILLEGAL_GLOBAL_ID && owner.at(reg) != nullptr)
          gid = reg;
        else if (wire != DEV_ILLEGAL_GLOBAL_ID)
          gid = wire;
        // A cell another route of the same source entered already is that route's hop.
        int hop = static_cast<int>(m_hops.size());
        if (gid != NO_GID) hop = by_gid.try_emplace(gid, hop).first->second;
        if (hop == static_cast<int>(m_hops.size())) m_hops.push_back({gid, prev});
        m_route_hops[r].push_back(hop);
        prev = hop;
      }
    }
    if (own_routes.back() == r) open.erase(route.driver);
  }
}

int TDB_RE_HOP_MANAGER::hop_of(const CDB_ATOM_OTERM* driver, uint32_t gid) const {
  const auto it = m_driver_routes.find(driver);
  if (it == m_driver_routes.end()) return NO_HOP;
  for (uint32_t r : it->second)
    for (int h : m_route_hops[r])
      if (m_hops[static_cast<size_t>(h)].gid == static_cast<int64_t>(gid)) return h;
  return NO_HOP;
}

std::vector<int> TDB_RE_HOP_MANAGER::get_hop_list(const CDB_ATOM_OTERM*) const { return {}; }

int TDB_RE_HOP_MANAGER::get_last_hop(const CDB_ATOM_ITERM* sink) const {
  if (!sink) return NO_HOP;
  refresh();
  const CDB_ATOM_OTERM* source = sink->get_source();
  if (!source) return NO_HOP;
  // The data input of a routing register: the route of its driver up to the register's slot.
  const uint32_t own = routing_register_gid(sink->get_my_node());
  if (own != DEV_ILLEGAL_GLOBAL_ID && sink->get_port_type() == DB_FF_DATA) {
    const int at = hop_of(source, own);
    return at == NO_HOP ? NO_HOP : m_hops[static_cast<size_t>(at)].prev;
  }
  const PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  const PLACE_CONNECTION_ROUTE* route = db->get_route(sink);
  if (!route) return NO_HOP;
  const size_t index = static_cast<size_t>(route - db->routes().data());
  const std::vector<int>& hops = m_route_hops[index];
  if (hops.empty()) return NO_HOP;
  if (route->driver == source) return hops.back();
  // Driven by a routing register on the original route: the rest of that route.
  const uint32_t at = routing_register_gid(source->get_my_node());
  if (at == DEV_ILLEGAL_GLOBAL_ID) return NO_HOP;
  for (int h : hops)
    if (m_hops[static_cast<size_t>(h)].gid == static_cast<int64_t>(at)) return hops.back();
  return NO_HOP;
}

int64_t TDB_RE_HOP_MANAGER::get_hop_gid(int hop) const {
  refresh();
  return hop >= 0 && hop < num_hops() ? m_hops[static_cast<size_t>(hop)].gid : NO_GID;
}

int TDB_RE_HOP_MANAGER::get_prev_hop(int hop) const {
  refresh();
  return hop >= 0 && hop < num_hops() ? m_hops[static_cast<size_t>(hop)].prev : NO_HOP;
}

int TDB_RE_HOP_MANAGER::num_hops() const {
  refresh();
  return static_cast<int>(m_hops.size());
}

const TDB_RE_HOP_MANAGER* tdb_get_re_hop_manager(const TDB_NETLIST*) {
  static TDB_RE_HOP_MANAGER s_mgr;
  return &s_mgr;
}
