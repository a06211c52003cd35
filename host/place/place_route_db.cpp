/*
 * Keeps the routes of a placed design in compact form and finds them by load or by driver. Routes
 * are appended one by one, each either as the two ends of a path that can be walked again or as
 * whole lists; finish_install then sorts the lookups and joins the runs of each driver. Lookups by
 * terminal and the forget calls rely on that sorted state, so they belong after finish_install.
 * Forgetting only sets flag bits, so route numbers stay put until the next install or clear.
 */
#include "place_route_db.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "cdb_atom_types.h"
#include "dygr_die_info.h"
#include "fitcc_device.h"
#include "host_test.h"

// The instance is created on first use, and call_once registers the hook that empties it on a host
// test reset a single time, however often get() is called.
PLACE_ROUTE_DB* PLACE_ROUTE_DB::get() {
  static PLACE_ROUTE_DB s_db;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook([] { PLACE_ROUTE_DB::get()->clear(); }); });
  return &s_db;
}

// clear() also drops the routing grid, so add_route keeps each of these routes whole. That is why
// the longer list of each route is counted for the reservation.
void PLACE_ROUTE_DB::install(const std::vector<PLACE_ROUTE_SPEC>& routes) {
  clear();
  size_t cells = 0;
  for (const PLACE_ROUTE_SPEC& r : routes) cells += std::max(r.wires.size(), r.registers.size());
  reserve(routes.size(), cells);
  for (const PLACE_ROUTE_SPEC& r : routes) add_route(r.driver, r.load, r.wires, r.registers);
  finish_install();
}

void PLACE_ROUTE_DB::set_device(const FITCC_DEVICE* dev) {
  const DYGR_ROUTE_INFO info(dev);
  m_nx = dev->get_nx();
  m_ny = dev->get_ny();
  // Row by row, cell y * nx + x; a cell counts as having routing when its element 0 has a legal
  // gid.
  m_routable.assign(static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny), false);
  for (int y = 0; y < m_ny; ++y)
    for (int x = 0; x < m_nx; ++x)
      m_routable[static_cast<size_t>(y) * static_cast<size_t>(m_nx) + static_cast<size_t>(x)] =
          info.get_route_gid(x, y, 0) != DEV_ILLEGAL_GLOBAL_ID;
}

// Splits a gid into cell and element: the element is the remainder by the elements per cell, and
// the quotient is y * nx + x. Without a grid the cell count is 0, so the range test fails before
// anything is divided by m_nx. *k may be written even when the result is false.
bool PLACE_ROUTE_DB::decode(uint32_t gid, int* x, int* y, uint32_t* k) const {
  const uint32_t cells = static_cast<uint32_t>(m_nx) * static_cast<uint32_t>(m_ny);
  if (gid == DEV_ILLEGAL_GLOBAL_ID || !(gid & DYGR_ROUTE_GID_BIT)) return false;
  const uint32_t raw = gid & ~DYGR_ROUTE_GID_BIT, cell = raw / DYGR_ROUTE_ELEMENTS_PER_CELL;
  *k = raw % DYGR_ROUTE_ELEMENTS_PER_CELL;
  if (cell >= cells || *k >= static_cast<uint32_t>(DYGR_WIRES_PER_CELL)) return false;
  *x = static_cast<int>(cell % static_cast<uint32_t>(m_nx));
  *y = static_cast<int>(cell / static_cast<uint32_t>(m_nx));
  return routable(*x, *y);
}

// Both ends are included, and both must have the same wire index. A false from f stops the walk
// and becomes its result, which add_route uses to give up at the first mismatch. The loop ends
// because decode has put both cells inside the grid and each step brings x, then y, one closer.
template <class F>
bool PLACE_ROUTE_DB::walk(uint32_t first, uint32_t last, F&& f) const {
  int x = 0, y = 0, lx = 0, ly = 0;
  uint32_t k = 0, lk = 0;
  if (!decode(first, &x, &y, &k) || !decode(last, &lx, &ly, &lk) || k != lk) return false;
  const auto gid = [&](uint32_t element) {
    return DYGR_ROUTE_GID_BIT | ((static_cast<uint32_t>(y) * static_cast<uint32_t>(m_nx) + static_cast<uint32_t>(x)) *
                                     DYGR_ROUTE_ELEMENTS_PER_CELL + element);
  };
  for (;;) {
    // A cell's wires are elements from 0 and its register slots follow them, so wire k pairs with
    // element DYGR_WIRES_PER_CELL + k.
    if (routable(x, y) && !f(gid(k), gid(DYGR_WIRES_PER_CELL + k))) return false;
    if (x == lx && y == ly) return true;
    if (x != lx)
      x += x < lx ? 1 : -1;
    else
      y += y < ly ? 1 : -1;
  }
}

void PLACE_ROUTE_DB::push(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load, CELLS cells) {
  // Only the latest run is compared, so a driver that returns after another one opens a second
  // run, which group_by_driver joins later. The begin is taken before the load is appended and so
  // is this route's own number.
  if (m_source_driver.empty() || m_source_driver.back() != driver) {
    m_source_driver.push_back(driver);
    m_source_begin.push_back(static_cast<uint32_t>(m_loads.size()));
  }
  m_loads.push_back(load);
  const uint32_t first = cells.first & ~DYGR_ROUTE_GID_BIT, last = cells.last & ~DYGR_ROUTE_GID_BIT;
  const uint32_t length = cells.cells & COUNT;
  // The packed form holds the length in bits 0 to 11, the last cell in bits 12 to 34 and the first
  // gid in bits 35 to 61, below the two flags. Length 5 and last cell 7 give 7 * 4096 + 5 = 28677
  // in the low part. The last wire's index is not stored, so it must equal the first's; a length
  // of 4096 or more goes to m_unpacked.
  if ((cells.cells & WALKED) && (cells.first & cells.last & DYGR_ROUTE_GID_BIT) && first < (1u << FIRST_BITS) &&
      last / DYGR_ROUTE_ELEMENTS_PER_CELL < (1u << LAST_BITS) && length < (1u << LENGTH_BITS) &&
      first % DYGR_ROUTE_ELEMENTS_PER_CELL == last % DYGR_ROUTE_ELEMENTS_PER_CELL) {
    m_cells.push_back(PACKED | static_cast<uint64_t>(first) << (LAST_BITS + LENGTH_BITS) |
                      static_cast<uint64_t>(last / DYGR_ROUTE_ELEMENTS_PER_CELL) << LENGTH_BITS | length);
  } else if (!(cells.cells & WALKED) && length == 0 && cells.last == 0) {
    m_cells.push_back(NO_CELLS);
  } else {
    m_cells.push_back(m_unpacked.size());
    m_unpacked.push_back(cells);
  }
}

PLACE_ROUTE_DB::CELLS PLACE_ROUTE_DB::cells_of(size_t route) const {
  // The flag is masked off first, so a forgotten route still gives its cells.
  const uint64_t c = m_cells[route] & ~FORGOTTEN;
  if (c == NO_CELLS) return {};
  if (!(c & PACKED)) return m_unpacked[c];
  // The mask also removes PACKED, which the shift leaves just above the first gid's bits.
  const uint32_t first = static_cast<uint32_t>(c >> (LAST_BITS + LENGTH_BITS)) & ((1u << FIRST_BITS) - 1);
  const uint32_t last_cell = static_cast<uint32_t>(c >> LENGTH_BITS) & ((1u << LAST_BITS) - 1);
  const uint32_t k = first % DYGR_ROUTE_ELEMENTS_PER_CELL;
  return {DYGR_ROUTE_GID_BIT | first, DYGR_ROUTE_GID_BIT | (last_cell * DYGR_ROUTE_ELEMENTS_PER_CELL + k),
          (static_cast<uint32_t>(c) & ((1u << LENGTH_BITS) - 1)) | WALKED};
}

void PLACE_ROUTE_DB::add_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load,
                               std::span<const uint32_t> wires, std::span<const uint32_t> registers) {
  if (!m_routable.empty() && !wires.empty() && wires.size() == registers.size()) {
    // Walked again from its ends when that gives exactly its cells.
    size_t i = 0;
    const bool same = walk(wires.front(), wires.back(), [&](uint32_t w, uint32_t g) {
      // The size test stops a walk longer than the lists; the count compared after the walk
      // catches one that ended short of them.
      if (i >= wires.size() || wires[i] != w || registers[i] != g) return false;
      ++i;
      return true;
    });
    if (same && i == wires.size()) {
      push(driver, load, {wires.front(), wires.back(), static_cast<uint32_t>(wires.size()) | WALKED});
      return;
    }
  }
  // One start serves both arrays, which works only while they have equal length; the padding below
  // keeps them so. Three wires and one register slot add three entries to each, the last two
  // register entries being illegal ids.
  const uint32_t start = static_cast<uint32_t>(m_wires.size());
  m_wires.insert(m_wires.end(), wires.begin(), wires.end());
  m_registers.insert(m_registers.end(), registers.begin(), registers.end());
  // Lists of unequal length keep their own lengths: both are padded to the longer one.
  const size_t n = std::max(wires.size(), registers.size());
  m_wires.resize(start + n, DEV_ILLEGAL_GLOBAL_ID);
  m_registers.resize(start + n, DEV_ILLEGAL_GLOBAL_ID);
  push(driver, load, {start, static_cast<uint32_t>(registers.size()), static_cast<uint32_t>(wires.size())});
}

// The count is stored unchecked and later reported as the length of both lists, while get_cells
// walks the path afresh. It must therefore equal the number of cells with routing on that path.
void PLACE_ROUTE_DB::add_walked_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load, uint32_t first,
                                      uint32_t last, uint32_t cells) {
  push(driver, load, {first, last, cells | WALKED});
}

PLACE_CONNECTION_ROUTE PLACE_ROUTE_DB::route(size_t index) const {
  const CELLS c = cells_of(index);
  PLACE_CONNECTION_ROUTE r;
  r.index = static_cast<uint32_t>(index);
  // The list lengths below are filled in for a forgotten route too; only its terminals stay null.
  if (!forgotten(r.index)) {
    r.driver = m_source_driver[source_of(index)];
    r.load = m_loads[index];
  }
  r.wires = c.cells & COUNT;
  r.registers = (c.cells & WALKED) ? r.wires : c.last;
  return r;
}

// Only route.index is used, so a route read before finish_install may name another one afterwards.
// In a whole route `last` is the register count, and the padding is left out of the lists.
void PLACE_ROUTE_DB::get_cells(const PLACE_CONNECTION_ROUTE& route, std::vector<uint32_t>* wires,
                               std::vector<uint32_t>* registers) const {
  wires->clear();
  registers->clear();
  const CELLS c = cells_of(route.index);
  if (c.cells & WALKED) {
    walk(c.first, c.last, [&](uint32_t w, uint32_t g) {
      wires->push_back(w);
      registers->push_back(g);
      return true;
    });
    return;
  }
  wires->assign(m_wires.begin() + c.first, m_wires.begin() + c.first + (c.cells & COUNT));
  registers->assign(m_registers.begin() + c.first, m_registers.begin() + c.first + c.last);
}

bool PLACE_ROUTE_DB::get_last_cell(const PLACE_CONNECTION_ROUTE& route, uint32_t* wire, uint32_t* reg) const {
  const CELLS c = cells_of(route.index);
  if (c.cells & WALKED) {
    // The walk ends on the last wire's cell, which has routing when the walk is made at all.
    int x, y, lx, ly;
    uint32_t k, lk;
    // The same tests as walk makes, so this fails for just those ends from which get_cells would
    // get no cells.
    if (!decode(c.first, &x, &y, &k) || !decode(c.last, &lx, &ly, &lk) || k != lk) return false;
    *wire = c.last;
    *reg = c.last + DYGR_WIRES_PER_CELL;
    return true;
  }
  const uint32_t n = std::max(c.cells & COUNT, c.last);
  if (n == 0) return false;
  *wire = m_wires[c.first + n - 1];  // the lists are padded to the longer one
  *reg = m_registers[c.first + n - 1];
  return true;
}

std::vector<uint32_t> PLACE_ROUTE_DB::get_wires(const PLACE_CONNECTION_ROUTE& route) const {
  std::vector<uint32_t> wires, registers;
  get_cells(route, &wires, &registers);
  return wires;
}

std::vector<uint32_t> PLACE_ROUTE_DB::get_registers(const PLACE_CONNECTION_ROUTE& route) const {
  std::vector<uint32_t> wires, registers;
  get_cells(route, &wires, &registers);
  return registers;
}

void PLACE_ROUTE_DB::reserve(size_t routes, size_t cells, size_t sources) {
  m_loads.reserve(routes);
  m_cells.reserve(routes);
  m_wires.reserve(cells);
  m_registers.reserve(cells);
  m_source_driver.reserve(sources);
  m_source_begin.reserve(sources);
}

// Works through m_by_load as well, so that lookup must be filled before the call. With runs A, B,
// A of one route each, the new order is A, A, B: route 2 becomes 1 and route 1 becomes 2.
bool PLACE_ROUTE_DB::group_by_driver() {
  // Sources (runs of one driver) by driver, then by first route; a driver with two runs was added apart.
  std::vector<uint32_t> order(m_source_driver.size());
  for (size_t s = 0; s < order.size(); ++s) order[s] = static_cast<uint32_t>(s);
  // std::less gives a total order even for pointers to unrelated objects, which a plain < does not
  // promise. The source numbers are read through the member, so the same comparison serves again
  // after the swap below.
  const auto by_driver = [this](uint32_t a, uint32_t b) {
    return std::less<const CDB_ATOM_OTERM*>()(m_source_driver[a], m_source_driver[b]) ||
           (m_source_driver[a] == m_source_driver[b] && a < b);
  };
  std::sort(order.begin(), order.end(), by_driver);
  bool apart = false;
  for (size_t i = 1; i < order.size() && !apart; ++i) apart = m_source_driver[order[i]] == m_source_driver[order[i - 1]];
  if (apart) {
    // The drivers in the order of their first routes, each with all its routes in the order added.
    std::vector<std::pair<uint32_t, uint32_t>> groups;  // per driver (its first run, where its runs start in order)
    for (size_t i = 0; i < order.size(); ++i)
      if (i == 0 || m_source_driver[order[i]] != m_source_driver[order[i - 1]]) groups.emplace_back(order[i], static_cast<uint32_t>(i));
    // Each pair begins with the driver's first run, so sorting restores the order in which drivers
    // were first added.
    std::sort(groups.begin(), groups.end());
    std::vector<uint32_t> moved_to(m_loads.size());
    std::vector<const CDB_ATOM_ITERM*> loads;
    std::vector<uint64_t> cells;
    std::vector<const CDB_ATOM_OTERM*> drivers;
    std::vector<uint32_t> begins;
    loads.reserve(m_loads.size()), cells.reserve(m_cells.size());
    for (const auto& [first, at] : groups) {
      drivers.push_back(m_source_driver[first]);
      begins.push_back(static_cast<uint32_t>(loads.size()));
      for (size_t i = at; i < order.size() && m_source_driver[order[i]] == m_source_driver[first]; ++i)
        for (auto [r, end] = source_routes(order[i]); r < end; ++r) {
          moved_to[r] = static_cast<uint32_t>(loads.size());
          loads.push_back(m_loads[r]);
          cells.push_back(m_cells[r]);
        }
    }
    m_loads.swap(loads), m_cells.swap(cells), m_source_driver.swap(drivers), m_source_begin.swap(begins);
    // The lookup follows its routes to their new numbers, keeping the OFF marks. m_unpacked needs
    // no change, since the moved m_cells entries carry their indices along.
    for (uint32_t& e : m_by_load) e = moved_to[e & ~OFF] | (e & OFF);
    order.resize(m_source_driver.size());
    for (size_t s = 0; s < order.size(); ++s) order[s] = static_cast<uint32_t>(s);
    std::sort(order.begin(), order.end(), by_driver);
  }
  m_by_driver.swap(order);
  return apart;
}

void PLACE_ROUTE_DB::finish_install() {
  m_wires.shrink_to_fit();
  m_registers.shrink_to_fit();
  m_loads.shrink_to_fit();
  m_cells.shrink_to_fit();
  m_unpacked.shrink_to_fit();
  m_source_driver.shrink_to_fit();
  m_source_begin.shrink_to_fit();
  const auto by_load = [this](uint32_t a, uint32_t b) {
    const CDB_ATOM_ITERM* la = m_loads[a & ~OFF];
    const CDB_ATOM_ITERM* lb = m_loads[b & ~OFF];
    return std::less<const CDB_ATOM_ITERM*>()(la, lb) || (la == lb && (a & ~OFF) < (b & ~OFF));
  };
  m_by_load.resize(m_loads.size());
  for (size_t i = 0; i < m_by_load.size(); ++i) m_by_load[i] = static_cast<uint32_t>(i);
  std::sort(m_by_load.begin(), m_by_load.end(), by_load);
  // A load listed twice keeps its last route, as a later install of the same load replaces it.
  for (size_t i = 1; i < m_by_load.size(); ++i)
    if (m_loads[m_by_load[i]] == m_loads[m_by_load[i - 1]]) m_by_load[i - 1] |= OFF;
  // Replaced routes are marked before this call, while numbers still follow the order of adding;
  // afterwards the highest number need not be the last added. Renumbering can also reorder entries
  // of one load, hence the second sort.
  if (group_by_driver()) std::sort(m_by_load.begin(), m_by_load.end(), by_load);
  // Sized only now, because grouping can lower the number of sources.
  m_source_forgotten.assign(m_source_driver.size(), false);
  m_routed = true;
  ++m_generation;
}

void PLACE_ROUTE_DB::clear() {
  m_loads = {};
  m_cells = {};
  m_unpacked = {};
  m_wires = {};
  m_registers = {};
  m_source_driver = {};
  m_source_begin = {};
  m_source_forgotten = {};
  m_nx = m_ny = 0;
  m_routable = {};
  m_by_load = {};
  m_by_driver = {};
  m_routed = false;
  // Counts on rather than starting again at zero, so a view built earlier sees the change.
  ++m_generation;
}

// Entries marked OFF take part in the search, which is why m_loads keeps a forgotten route's load:
// changing it would break the sorted order.
size_t PLACE_ROUTE_DB::first_load_entry(const CDB_ATOM_ITERM* load) const {
  return static_cast<size_t>(std::lower_bound(m_by_load.begin(), m_by_load.end(), load, [this](uint32_t e, const CDB_ATOM_ITERM* t) {
    return std::less<const CDB_ATOM_ITERM*>()(m_loads[e & ~OFF], t);
  }) - m_by_load.begin());
}

std::optional<PLACE_CONNECTION_ROUTE> PLACE_ROUTE_DB::get_route(const CDB_ATOM_ITERM* load) const {
  for (size_t k = first_load_entry(load); k < m_by_load.size() && m_loads[m_by_load[k] & ~OFF] == load; ++k)
    if (!(m_by_load[k] & OFF)) return route(m_by_load[k]);
  return std::nullopt;
}

void PLACE_ROUTE_DB::forget_load(const CDB_ATOM_ITERM* load) {
  for (size_t k = first_load_entry(load); k < m_by_load.size() && m_loads[m_by_load[k] & ~OFF] == load; ++k) {
    uint32_t& e = m_by_load[k];
    if (e & OFF) continue;
    // Must come before OFF is set, since the entry itself is used as the index into m_cells.
    forget_route(e);
    e |= OFF;
  }
}

uint32_t PLACE_ROUTE_DB::find_source(const CDB_ATOM_OTERM* driver) const {
  const auto it = std::lower_bound(m_by_driver.begin(), m_by_driver.end(), driver, [this](uint32_t s, const CDB_ATOM_OTERM* d) {
    return std::less<const CDB_ATOM_OTERM*>()(m_source_driver[s], d);
  });
  return it != m_by_driver.end() && m_source_driver[*it] == driver ? *it : NO_SOURCE;
}

uint32_t PLACE_ROUTE_DB::source_of(size_t route) const {
  // Finds the last run starting at or before the route: with begins 0, 3, 5, route 4 gives
  // position 2, less one is source 1. There must be at least one route.
  return static_cast<uint32_t>(std::upper_bound(m_source_begin.begin(), m_source_begin.end(), static_cast<uint32_t>(route)) -
                               m_source_begin.begin()) - 1;
}

std::pair<uint32_t, uint32_t> PLACE_ROUTE_DB::source_routes(uint32_t source) const {
  // A run ends where the next begins, and the last one at the number of routes: begins 0, 3, 5
  // with 9 routes give source 2 the range 5 to 9, end excluded.
  const uint32_t end = source + 1 < m_source_begin.size() ? m_source_begin[source + 1] : static_cast<uint32_t>(m_loads.size());
  return {m_source_begin[source], end};
}

void PLACE_ROUTE_DB::forget_driver(const CDB_ATOM_OTERM* driver) {
  const uint32_t s = find_source(driver);
  // A repeated call for the same driver stops here and leaves the generation unchanged.
  if (s == NO_SOURCE || m_source_forgotten[s]) return;
  m_source_forgotten[s] = true;
  const auto [begin, end] = source_routes(s);
  for (uint32_t r = begin; r < end; ++r)
    if (!forgotten(r)) forget_load(m_loads[r]);
  ++m_generation;
}
