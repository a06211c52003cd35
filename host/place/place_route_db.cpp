#include "place_route_db.h"

#include <mutex>

#include "host_test.h"

PLACE_ROUTE_DB* PLACE_ROUTE_DB::get() {
  static PLACE_ROUTE_DB s_db;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook([] { PLACE_ROUTE_DB::get()->clear(); }); });
  return &s_db;
}

void PLACE_ROUTE_DB::install(std::vector<PLACE_CONNECTION_ROUTE> routes) {
  m_routes = std::move(routes);
  m_by_load.clear();
  m_by_driver.clear();
  for (size_t i = 0; i < m_routes.size(); ++i) {
    m_by_load[m_routes[i].load] = i;
    m_by_driver[m_routes[i].driver].push_back(i);
  }
  m_routed = true;
  ++m_generation;
}

void PLACE_ROUTE_DB::clear() {
  m_routes.clear();
  m_by_load.clear();
  m_by_driver.clear();
  m_routed = false;
  ++m_generation;
}

const PLACE_CONNECTION_ROUTE* PLACE_ROUTE_DB::get_route(const CDB_ATOM_ITERM* load) const {
  auto it = m_by_load.find(load);
  return it == m_by_load.end() ? nullptr : &m_routes[it->second];
}

void PLACE_ROUTE_DB::forget_load(const CDB_ATOM_ITERM* load) {
  auto it = m_by_load.find(load);
  if (it == m_by_load.end()) return;
  m_routes[it->second].load = nullptr;
  m_routes[it->second].driver = nullptr;
  m_by_load.erase(it);
}

void PLACE_ROUTE_DB::forget_driver(const CDB_ATOM_OTERM* driver) {
  auto it = m_by_driver.find(driver);
  if (it == m_by_driver.end()) return;
  const std::vector<size_t> routes = std::move(it->second);
  m_by_driver.erase(it);
  ++m_generation;
  for (size_t i : routes)
    if (m_routes[i].load) forget_load(m_routes[i].load);
}
