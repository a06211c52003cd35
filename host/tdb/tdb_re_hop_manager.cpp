#include "tdb_re_hop_manager.h"

#include <algorithm>
#include <optional>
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
  // A register slot on a wire that routes of several sources use holds no register for any of them.
  // The database's routes lie source by source: per slot, whether an earlier source used it, whether
  // this one does, and whether it is shared.
  m_shared.clear();
  {
    constexpr uint8_t EARLIER = 1, THIS = 2, SHARED = 4;
    constexpr uint32_t DENSE_LIMIT = 1u << 26;  // slots numbered below this are kept in an array
    constexpr uint32_t SPARSE_SHARED = 0xFFFFFFFFu;
    std::vector<uint8_t> dense;
    std::vector<uint32_t> touched;  // dense slots this source uses
    std::unordered_map<uint32_t, uint32_t> sparse;  // the rest: the one source using it + 1, or SPARSE_SHARED; looked up only
    std::vector<uint32_t> wires, registers;
    for (uint32_t s = 0; s < db->num_sources(); ++s) {
      const auto [begin, end] = db->source_routes(s);
      for (uint32_t r = begin; r < end; ++r) {
        const PLACE_CONNECTION_ROUTE route = db->route(r);
        if (!route.driver) continue;
        db->get_cells(route, &wires, &registers);
        for (uint32_t g : registers) {
          if (g == DEV_ILLEGAL_GLOBAL_ID) continue;
          const uint32_t raw = g & ~DYGR_ROUTE_GID_BIT;
          if ((g & DYGR_ROUTE_GID_BIT) && raw < DENSE_LIMIT) {
            if (raw >= dense.size()) dense.resize(std::max<size_t>(raw + 1, dense.size() * 2), 0);
            uint8_t& f = dense[raw];
            if (f & THIS) continue;
            f |= THIS;
            if (f & EARLIER) f |= SHARED;
            touched.push_back(raw);
          } else {
            uint32_t& owner = sparse[g];
            if (owner == 0) owner = s + 1;
            else if (owner != s + 1) owner = SPARSE_SHARED;
          }
        }
      }
      for (uint32_t raw : touched) dense[raw] = static_cast<uint8_t>((dense[raw] & ~THIS) | EARLIER);
      touched.clear();
    }
    for (size_t raw = 0; raw < dense.size(); ++raw)
      if (dense[raw] & SHARED) m_shared.push_back(DYGR_ROUTE_GID_BIT | static_cast<uint32_t>(raw));
    for (const auto& [g, owner] : sparse)
      if (owner == SPARSE_SHARED) m_shared.push_back(g);
    std::sort(m_shared.begin(), m_shared.end());
    m_shared.shrink_to_fit();
  }
  m_hops.clear();
  m_by_gid.clear();
  m_gidless_last.clear();
  m_made.clear();
}

// The hops of a source are made when first asked for (the optimiser asks of few sources).
const TDB_RE_HOP_MANAGER::MADE* TDB_RE_HOP_MANAGER::make(uint32_t s) const {
  if (s == PLACE_ROUTE_DB::NO_SOURCE) return nullptr;
  if (const auto it = m_made.find(s); it != m_made.end()) return &it->second;
  const PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  std::unordered_map<uint32_t, int32_t> seen;  // gid -> hop of this source; looked up only
  std::vector<uint32_t> wires, registers;
  const uint32_t first = static_cast<uint32_t>(m_by_gid.size());
  const auto [begin, end] = db->source_routes(s);
  for (uint32_t r = begin; r < end; ++r) {
    const PLACE_CONNECTION_ROUTE route = db->route(r);
    if (!route.load) continue;
    int32_t prev = NO_HOP;
    uint32_t gid = NONE;
    db->get_cells(route, &wires, &registers);
    const size_t n = std::max(wires.size(), registers.size());
    for (size_t i = 0; i < n; ++i) {
      gid = cell_gid(wires, registers, i);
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
    if (n > 0 && gid == NONE) m_gidless_last[r] = prev;
  }
  std::sort(m_by_gid.begin() + first, m_by_gid.end(),
            [this](int32_t a, int32_t b) { return m_hops[static_cast<size_t>(a)].gid < m_hops[static_cast<size_t>(b)].gid; });
  return &(m_made[s] = {first, static_cast<uint32_t>(m_by_gid.size())});
}

uint32_t TDB_RE_HOP_MANAGER::cell_gid(uint32_t wire, uint32_t reg) const {
  if (reg != DEV_ILLEGAL_GLOBAL_ID && !std::binary_search(m_shared.begin(), m_shared.end(), reg)) return reg;
  return wire != DEV_ILLEGAL_GLOBAL_ID ? wire : NONE;
}

uint32_t TDB_RE_HOP_MANAGER::cell_gid(const std::vector<uint32_t>& wires, const std::vector<uint32_t>& registers,
                                      size_t i) const {
  return cell_gid(i < wires.size() ? wires[i] : DEV_ILLEGAL_GLOBAL_ID,
                  i < registers.size() ? registers[i] : DEV_ILLEGAL_GLOBAL_ID);
}

int TDB_RE_HOP_MANAGER::hop_of(uint32_t source, uint32_t gid) const {
  const MADE* made = make(source);
  if (!made || gid == NONE) return NO_HOP;
  const auto b = m_by_gid.begin() + made->begin, e = m_by_gid.begin() + made->end;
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
    const int at = hop_of(PLACE_ROUTE_DB::get()->find_source(source), own);
    return at == NO_HOP ? NO_HOP : m_hops[static_cast<size_t>(at)].prev;
  }
  const PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  const std::optional<PLACE_CONNECTION_ROUTE> route = db->get_route(sink);
  if (!route || !route->driver) return NO_HOP;
  // The route's last hop: that of its last cell's gid among its source's hops (made first, so that
  // hops are numbered in the order sources are asked of).
  const uint32_t driver = db->source_of(route->index);
  make(driver);
  uint32_t wire = 0, reg = 0;
  if (!db->get_last_cell(*route, &wire, &reg)) return NO_HOP;
  const uint32_t gid = cell_gid(wire, reg);
  int last = NO_HOP;
  if (gid != NONE) {
    last = hop_of(driver, gid);
  } else {
    const auto it = m_gidless_last.find(route->index);
    if (it != m_gidless_last.end()) last = it->second;
  }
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
