#include "place_route_db.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "cdb_atom_types.h"
#include "dygr_die_info.h"
#include "fitcc_device.h"
#include "host_test.h"

namespace {

// The entries of `key` in a (terminal, route) list sorted by terminal.
template <class LIST, class T>
auto entries(LIST& list, const T* key) {
  return std::equal_range(list.begin(), list.end(), std::pair<const T*, uint32_t>(key, 0),
                          [](const auto& a, const auto& b) { return std::less<const T*>()(a.first, b.first); });
}

template <class T>
void sort_by_terminal(std::vector<std::pair<const T*, uint32_t>>& list) {
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::less<const T*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });
}

}  // namespace

PLACE_ROUTE_DB* PLACE_ROUTE_DB::get() {
  static PLACE_ROUTE_DB s_db;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook([] { PLACE_ROUTE_DB::get()->clear(); }); });
  return &s_db;
}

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
  m_routable.assign(static_cast<size_t>(m_nx) * static_cast<size_t>(m_ny), false);
  for (int y = 0; y < m_ny; ++y)
    for (int x = 0; x < m_nx; ++x)
      m_routable[static_cast<size_t>(y) * static_cast<size_t>(m_nx) + static_cast<size_t>(x)] =
          info.get_route_gid(x, y, 0) != DEV_ILLEGAL_GLOBAL_ID;
}

template <class F>
bool PLACE_ROUTE_DB::walk(uint32_t first, uint32_t last, F&& f) const {
  const uint32_t cells = static_cast<uint32_t>(m_nx) * static_cast<uint32_t>(m_ny);
  const auto decode = [&](uint32_t gid, int* x, int* y, uint32_t* k) {
    if (gid == DEV_ILLEGAL_GLOBAL_ID || !(gid & DYGR_ROUTE_GID_BIT)) return false;
    const uint32_t raw = gid & ~DYGR_ROUTE_GID_BIT, cell = raw / DYGR_ROUTE_ELEMENTS_PER_CELL;
    *k = raw % DYGR_ROUTE_ELEMENTS_PER_CELL;
    if (cell >= cells || *k >= static_cast<uint32_t>(DYGR_WIRES_PER_CELL)) return false;
    *x = static_cast<int>(cell % static_cast<uint32_t>(m_nx));
    *y = static_cast<int>(cell / static_cast<uint32_t>(m_nx));
    return routable(*x, *y);
  };
  int x = 0, y = 0, lx = 0, ly = 0;
  uint32_t k = 0, lk = 0;
  if (!decode(first, &x, &y, &k) || !decode(last, &lx, &ly, &lk) || k != lk) return false;
  const auto gid = [&](uint32_t element) {
    return DYGR_ROUTE_GID_BIT | ((static_cast<uint32_t>(y) * static_cast<uint32_t>(m_nx) + static_cast<uint32_t>(x)) *
                                     DYGR_ROUTE_ELEMENTS_PER_CELL + element);
  };
  for (;;) {
    if (routable(x, y) && !f(gid(k), gid(DYGR_WIRES_PER_CELL + k))) return false;
    if (x == lx && y == ly) return true;
    if (x != lx)
      x += x < lx ? 1 : -1;
    else
      y += y < ly ? 1 : -1;
  }
}

void PLACE_ROUTE_DB::add_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load,
                               std::span<const uint32_t> wires, std::span<const uint32_t> registers) {
  PLACE_CONNECTION_ROUTE r{driver, load, 0, 0, static_cast<uint32_t>(wires.size()), static_cast<uint32_t>(registers.size()), false};
  if (!m_routable.empty() && !wires.empty() && wires.size() == registers.size()) {
    // Walked again from its ends when that gives exactly its cells.
    size_t i = 0;
    const bool same = walk(wires.front(), wires.back(), [&](uint32_t w, uint32_t g) {
      if (i >= wires.size() || wires[i] != w || registers[i] != g) return false;
      ++i;
      return true;
    });
    if (same && i == wires.size()) {
      r.first = wires.front();
      r.last = wires.back();
      r.walked = true;
      m_routes.push_back(r);
      return;
    }
  }
  r.first = static_cast<uint32_t>(m_wires.size());
  m_wires.insert(m_wires.end(), wires.begin(), wires.end());
  m_registers.insert(m_registers.end(), registers.begin(), registers.end());
  // Lists of unequal length keep their own lengths: both are padded to the longer one.
  const size_t n = std::max(wires.size(), registers.size());
  m_wires.resize(r.first + n, DEV_ILLEGAL_GLOBAL_ID);
  m_registers.resize(r.first + n, DEV_ILLEGAL_GLOBAL_ID);
  m_routes.push_back(r);
}

void PLACE_ROUTE_DB::add_walked_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load, uint32_t first,
                                      uint32_t last, uint32_t cells) {
  m_routes.push_back({driver, load, first, last, cells, cells, true});
}

void PLACE_ROUTE_DB::get_cells(const PLACE_CONNECTION_ROUTE& route, std::vector<uint32_t>* wires,
                               std::vector<uint32_t>* registers) const {
  wires->clear();
  registers->clear();
  if (route.walked) {
    walk(route.first, route.last, [&](uint32_t w, uint32_t g) {
      wires->push_back(w);
      registers->push_back(g);
      return true;
    });
    return;
  }
  wires->assign(m_wires.begin() + route.first, m_wires.begin() + route.first + route.wires);
  registers->assign(m_registers.begin() + route.first, m_registers.begin() + route.first + route.registers);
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

void PLACE_ROUTE_DB::reserve(size_t routes, size_t cells) {
  m_routes.reserve(routes);
  m_wires.reserve(cells);
  m_registers.reserve(cells);
}

void PLACE_ROUTE_DB::finish_install() {
  m_wires.shrink_to_fit();
  m_registers.shrink_to_fit();
  m_routes.shrink_to_fit();
  m_by_load.reserve(m_routes.size());
  m_by_driver.reserve(m_routes.size());
  for (size_t i = 0; i < m_routes.size(); ++i) {
    m_by_load.emplace_back(m_routes[i].load, static_cast<uint32_t>(i));
    m_by_driver.emplace_back(m_routes[i].driver, static_cast<uint32_t>(i));
  }
  // A load listed twice keeps its last route, as a later install of the same load replaces it.
  sort_by_terminal(m_by_load);
  for (size_t i = 1; i < m_by_load.size(); ++i)
    if (m_by_load[i].first == m_by_load[i - 1].first) m_by_load[i - 1].second = FORGOTTEN;
  sort_by_terminal(m_by_driver);
  m_routed = true;
  ++m_generation;
}

void PLACE_ROUTE_DB::clear() {
  m_routes = {};
  m_wires = {};
  m_registers = {};
  m_nx = m_ny = 0;
  m_routable = {};
  m_by_load = {};
  m_by_driver = {};
  m_routed = false;
  ++m_generation;
}

const PLACE_CONNECTION_ROUTE* PLACE_ROUTE_DB::get_route(const CDB_ATOM_ITERM* load) const {
  for (auto [it, end] = entries(m_by_load, load); it != end; ++it)
    if (it->second != FORGOTTEN) return &m_routes[it->second];
  return nullptr;
}

void PLACE_ROUTE_DB::forget_load(const CDB_ATOM_ITERM* load) {
  for (auto [it, end] = entries(m_by_load, load); it != end; ++it) {
    if (it->second == FORGOTTEN) continue;
    m_routes[it->second].load = nullptr;
    m_routes[it->second].driver = nullptr;
    it->second = FORGOTTEN;
  }
}

void PLACE_ROUTE_DB::forget_driver(const CDB_ATOM_OTERM* driver) {
  auto [it, end] = entries(m_by_driver, driver);
  bool any = false;
  for (; it != end; ++it) {
    if (it->second == FORGOTTEN) continue;
    any = true;
    const uint32_t r = it->second;
    it->second = FORGOTTEN;
    if (m_routes[r].load) forget_load(m_routes[r].load);
  }
  if (any) ++m_generation;
}
