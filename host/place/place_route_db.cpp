#include "place_route_db.h"

#include <algorithm>
#include <functional>
#include <mutex>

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

void PLACE_ROUTE_DB::add_route(const CDB_ATOM_OTERM* driver, const CDB_ATOM_ITERM* load,
                               std::span<const uint32_t> wires, std::span<const uint32_t> registers) {
  const uint32_t start = static_cast<uint32_t>(m_wires.size());
  m_extent.push_back({start, static_cast<uint32_t>(wires.size()), static_cast<uint32_t>(registers.size())});
  m_wires.insert(m_wires.end(), wires.begin(), wires.end());
  m_registers.insert(m_registers.end(), registers.begin(), registers.end());
  // Lists of unequal length keep their own lengths: both are padded to the longer one.
  const size_t n = std::max(wires.size(), registers.size());
  m_wires.resize(start + n, 0xFFFFFFFFu);
  m_registers.resize(start + n, 0xFFFFFFFFu);
  m_routes.push_back({driver, load, {}, {}});
}

void PLACE_ROUTE_DB::reserve(size_t routes, size_t cells) {
  m_routes.reserve(routes);
  m_extent.reserve(routes);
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
    PLACE_CONNECTION_ROUTE& r = m_routes[i];
    const EXTENT& e = m_extent[i];
    r.wires = std::span<const uint32_t>(m_wires.data() + e.start, e.wires);
    r.registers = std::span<const uint32_t>(m_registers.data() + e.start, e.registers);
    m_by_load.emplace_back(r.load, static_cast<uint32_t>(i));
    m_by_driver.emplace_back(r.driver, static_cast<uint32_t>(i));
  }
  m_extent = {};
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
  m_extent = {};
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
