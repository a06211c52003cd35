#include "tdb_re_hop_manager.h"

#include <algorithm>
#include <functional>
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
  const std::vector<PLACE_CONNECTION_ROUTE>& routes = db->routes();
  // Sources in the order of their first route; the routes of each source listed together, in order.
  std::vector<const CDB_ATOM_OTERM*> sources;
  std::vector<uint32_t> source_of(routes.size(), NONE);
  {
    std::unordered_map<const CDB_ATOM_OTERM*, uint32_t> index;  // looked up only
    for (size_t r = 0; r < routes.size(); ++r) {
      if (!routes[r].driver) continue;
      const auto [it, fresh] = index.try_emplace(routes[r].driver, static_cast<uint32_t>(sources.size()));
      if (fresh) sources.push_back(routes[r].driver);
      source_of[r] = it->second;
    }
  }
  std::vector<uint32_t> first(sources.size() + 1, 0);
  for (uint32_t s : source_of)
    if (s != NONE) ++first[s + 1];
  for (size_t s = 0; s < sources.size(); ++s) first[s + 1] += first[s];
  std::vector<uint32_t> order(first.back());
  {
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t r = 0; r < routes.size(); ++r)
      if (source_of[r] != NONE) order[fill[source_of[r]]++] = static_cast<uint32_t>(r);
  }
  source_of = {};
  // A register slot on a wire that routes of several sources use holds no register for any of them.
  m_shared.clear();
  std::vector<uint32_t> wires, registers;  // the cells of one route
  {
    std::vector<uint32_t> regs;  // the slots of each source, each once
    for (size_t s = 0; s < sources.size(); ++s) {
      const size_t mark = regs.size();
      for (uint32_t k = first[s]; k < first[s + 1]; ++k) {
        db->get_cells(routes[order[k]], &wires, &registers);
        for (uint32_t g : registers)
          if (g != DEV_ILLEGAL_GLOBAL_ID) regs.push_back(g);
      }
      std::sort(regs.begin() + static_cast<std::ptrdiff_t>(mark), regs.end());
      regs.erase(std::unique(regs.begin() + static_cast<std::ptrdiff_t>(mark), regs.end()), regs.end());
    }
    std::sort(regs.begin(), regs.end());
    for (size_t i = 1; i < regs.size(); ++i)
      if (regs[i] == regs[i - 1] && (m_shared.empty() || m_shared.back() != regs[i])) m_shared.push_back(regs[i]);
  }
  m_hops.clear();
  m_by_gid.clear();
  m_sources.clear();
  m_last_hop.assign(routes.size(), NO_HOP);
  std::unordered_map<uint32_t, int32_t> seen;  // gid -> hop of the source being built; looked up only
  for (size_t s = 0; s < sources.size(); ++s) {
    seen.clear();
    const uint32_t begin = static_cast<uint32_t>(m_by_gid.size());
    for (uint32_t k = first[s]; k < first[s + 1]; ++k) {
      const PLACE_CONNECTION_ROUTE& route = routes[order[k]];
      if (!route.load) continue;
      int32_t prev = NO_HOP;
      db->get_cells(route, &wires, &registers);
      const size_t n = std::max(wires.size(), registers.size());
      for (size_t i = 0; i < n; ++i) {
        const uint32_t gid = cell_gid(wires, registers, i);
        int32_t hop = NO_HOP;
        if (gid != NONE) {
          const auto it = seen.find(gid);
          if (it != seen.end()) hop = it->second;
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
      m_last_hop[order[k]] = prev;
    }
    std::sort(m_by_gid.begin() + begin, m_by_gid.end(),
              [this](int32_t a, int32_t b) { return m_hops[static_cast<size_t>(a)].gid < m_hops[static_cast<size_t>(b)].gid; });
    m_sources.push_back({sources[s], begin, static_cast<uint32_t>(m_by_gid.size())});
  }
  std::sort(m_sources.begin(), m_sources.end(),
            [](const SOURCE& a, const SOURCE& b) { return std::less<const CDB_ATOM_OTERM*>()(a.oterm, b.oterm); });
  m_hops.shrink_to_fit();
  m_by_gid.shrink_to_fit();
}

uint32_t TDB_RE_HOP_MANAGER::cell_gid(const std::vector<uint32_t>& wires, const std::vector<uint32_t>& registers,
                                      size_t i) const {
  const uint32_t reg = i < registers.size() ? registers[i] : DEV_ILLEGAL_GLOBAL_ID;
  if (reg != DEV_ILLEGAL_GLOBAL_ID && !std::binary_search(m_shared.begin(), m_shared.end(), reg)) return reg;
  const uint32_t wire = i < wires.size() ? wires[i] : DEV_ILLEGAL_GLOBAL_ID;
  return wire != DEV_ILLEGAL_GLOBAL_ID ? wire : NONE;
}

int TDB_RE_HOP_MANAGER::hop_of(const CDB_ATOM_OTERM* driver, uint32_t gid) const {
  const auto src = std::lower_bound(m_sources.begin(), m_sources.end(), driver, [](const SOURCE& a, const CDB_ATOM_OTERM* t) {
    return std::less<const CDB_ATOM_OTERM*>()(a.oterm, t);
  });
  if (src == m_sources.end() || src->oterm != driver || gid == NONE) return NO_HOP;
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
