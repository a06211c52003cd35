#include "tdb_re_hop_manager.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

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
  const std::vector<PLACE_CONNECTION_ROUTE>& routes = db->routes();
  // The routes by source terminal (terminals in address order, which only lookups see), each
  // source's routes in database order: one sort of (terminal, route) pairs.
  std::vector<std::pair<const CDB_ATOM_OTERM*, uint32_t>> by_source;
  by_source.reserve(routes.size());
  for (size_t r = 0; r < routes.size(); ++r)
    if (routes[r].driver) by_source.emplace_back(routes[r].driver, static_cast<uint32_t>(r));
  std::sort(by_source.begin(), by_source.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? std::less<const CDB_ATOM_OTERM*>()(a.first, b.first) : a.second < b.second;
  });
  std::vector<const CDB_ATOM_OTERM*> sources;
  std::vector<uint32_t> source_of(routes.size(), NONE);
  std::vector<uint32_t> first{0};
  m_order.resize(by_source.size());
  for (size_t k = 0; k < by_source.size(); ++k) {
    if (k == 0 || by_source[k].first != by_source[k - 1].first) {
      if (k > 0) first.push_back(static_cast<uint32_t>(k));
      sources.push_back(by_source[k].first);
    }
    source_of[by_source[k].second] = static_cast<uint32_t>(sources.size() - 1);
    m_order[k] = by_source[k].second;
  }
  first.push_back(static_cast<uint32_t>(by_source.size()));
  by_source = {};
  // A register slot on a wire that routes of several sources use holds no register for any of them:
  // per slot, the one source using it (index + 1), SHARED, or 0 for none.
  m_shared.clear();
  {
    constexpr uint32_t SHARED = 0xFFFFFFFFu;
    constexpr uint32_t DENSE_LIMIT = 1u << 26;  // slots numbered below this are kept in an array
    std::vector<uint32_t> dense;
    std::unordered_map<uint32_t, uint32_t> sparse;  // the rest; looked up only
    std::vector<uint32_t> wires, registers;
    for (size_t r = 0; r < routes.size(); ++r) {
      if (source_of[r] == NONE) continue;
      db->get_cells(routes[r], &wires, &registers);
      for (uint32_t g : registers) {
        if (g == DEV_ILLEGAL_GLOBAL_ID) continue;
        const uint32_t raw = g & ~DYGR_ROUTE_GID_BIT;
        uint32_t* owner = nullptr;
        if ((g & DYGR_ROUTE_GID_BIT) && raw < DENSE_LIMIT) {
          if (raw >= dense.size()) dense.resize(std::max<size_t>(raw + 1, dense.size() * 2), 0);
          owner = &dense[raw];
        } else {
          owner = &sparse[g];
        }
        if (*owner == 0) *owner = source_of[r] + 1;
        else if (*owner != source_of[r] + 1) *owner = SHARED;
      }
    }
    for (size_t raw = 0; raw < dense.size(); ++raw)
      if (dense[raw] == SHARED) m_shared.push_back(DYGR_ROUTE_GID_BIT | static_cast<uint32_t>(raw));
    for (const auto& [g, owner] : sparse)
      if (owner == SHARED) m_shared.push_back(g);
    std::sort(m_shared.begin(), m_shared.end());
  }
  source_of = {};
  m_hops.clear();
  m_by_gid.clear();
  m_last_hop.assign(routes.size(), NO_HOP);
  // Made to size: the table lives as long as the routes do.
  std::vector<SOURCE> table;
  table.reserve(sources.size());
  for (size_t s = 0; s < sources.size(); ++s) table.push_back({sources[s], first[s], first[s + 1], 0, 0, false});
  m_sources.swap(table);
}

// The hops of a source are made when first asked for (the optimiser asks of few sources).
const TDB_RE_HOP_MANAGER::SOURCE* TDB_RE_HOP_MANAGER::source(const CDB_ATOM_OTERM* oterm) const {
  const auto it = std::lower_bound(m_sources.begin(), m_sources.end(), oterm, [](const SOURCE& a, const CDB_ATOM_OTERM* t) {
    return std::less<const CDB_ATOM_OTERM*>()(a.oterm, t);
  });
  if (it == m_sources.end() || it->oterm != oterm) return nullptr;
  if (it->made) return &*it;
  const PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  const std::vector<PLACE_CONNECTION_ROUTE>& routes = db->routes();
  std::unordered_map<uint32_t, int32_t> seen;  // gid -> hop of this source; looked up only
  std::vector<uint32_t> wires, registers;
  it->begin = static_cast<uint32_t>(m_by_gid.size());
  for (uint32_t k = it->routes_begin; k < it->routes_end; ++k) {
    const PLACE_CONNECTION_ROUTE& route = routes[m_order[k]];
    if (!route.load) continue;
    int32_t prev = NO_HOP;
    db->get_cells(route, &wires, &registers);
    const size_t n = std::max(wires.size(), registers.size());
    for (size_t i = 0; i < n; ++i) {
      const uint32_t gid = cell_gid(wires, registers, i);
      int32_t hop = NO_HOP;
      if (gid != NONE) {
        const auto found = seen.find(gid);
        if (found != seen.end()) hop = found->second;
      }
      if (hop == NO_HOP) {
        hop = static_cast<int32_t>(m_hops.size());
        m_hops.push_back({gid, prev});
        if (gid != NONE) {
          seen.emplace(gid, hop);
          m_by_gid.push_back(hop);
        }
      }
      prev = hop;
    }
    m_last_hop[m_order[k]] = prev;
  }
  std::sort(m_by_gid.begin() + it->begin, m_by_gid.end(),
            [this](int32_t a, int32_t b) { return m_hops[static_cast<size_t>(a)].gid < m_hops[static_cast<size_t>(b)].gid; });
  it->end = static_cast<uint32_t>(m_by_gid.size());
  it->made = true;
  return &*it;
}

uint32_t TDB_RE_HOP_MANAGER::cell_gid(const std::vector<uint32_t>& wires, const std::vector<uint32_t>& registers,
                                      size_t i) const {
  const uint32_t reg = i < registers.size() ? registers[i] : DEV_ILLEGAL_GLOBAL_ID;
  if (reg != DEV_ILLEGAL_GLOBAL_ID && !std::binary_search(m_shared.begin(), m_shared.end(), reg)) return reg;
  const uint32_t wire = i < wires.size() ? wires[i] : DEV_ILLEGAL_GLOBAL_ID;
  return wire != DEV_ILLEGAL_GLOBAL_ID ? wire : NONE;
}

int TDB_RE_HOP_MANAGER::hop_of(const CDB_ATOM_OTERM* driver, uint32_t gid) const {
  const SOURCE* src = source(driver);
  if (!src || gid == NONE) return NO_HOP;
  const auto b = m_by_gid.begin() + src->begin, e = m_by_gid.begin() + src->end;
  const auto it = std::lower_bound(b, e, gid, [this](int32_t h, uint32_t g) { return m_hops[static_cast<size_t>(h)].gid < g; });
  return it != e && m_hops[static_cast<size_t>(*it)].gid == gid ? *it : NO_HOP;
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
  if (route->driver) this->source(route->driver);  // its hops, with the routes' last hops
  const int last = m_last_hop[index];
  if (last == NO_HOP) return NO_HOP;
  if (route->driver == source) return last;
  // Driven by a routing register on the original route: the rest of that route.
  const uint32_t at = routing_register_gid(source->get_my_node());
  if (at == DEV_ILLEGAL_GLOBAL_ID) return NO_HOP;
  std::vector<uint32_t> wires, registers;
  db->get_cells(*route, &wires, &registers);
  const size_t n = std::max(wires.size(), registers.size());
  for (size_t i = 0; i < n; ++i)
    if (cell_gid(wires, registers, i) == at) return last;
  return NO_HOP;
}

int64_t TDB_RE_HOP_MANAGER::get_hop_gid(int hop) const {
  refresh();
  if (hop < 0 || hop >= num_hops()) return NO_GID;
  const uint32_t gid = m_hops[static_cast<size_t>(hop)].gid;
  return gid == NONE ? NO_GID : static_cast<int64_t>(gid);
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
