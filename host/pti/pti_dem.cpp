#include "pti_dem.h"

#include <cmath>
#include <cstdlib>

#include "csu_table_timing_model.h"
#include "dev_device.h"
#include "pti_placed_connection_callbacks.h"

PTI_DEM* PTI_DEM::get_instance(const void*, int) {
  static PTI_DEM s_model;
  return &s_model;
}

int PTI_DEM::estimate_ps(int family, int distance, bool same_cluster, bool dedicated, int port_type) {
  int ps;
  if (dedicated)
    ps = CSU::DEDICATED_DELAY_PS;
  else if (same_cluster)
    ps = CSU::INTRA_LAB_DELAY_PS + CSU::load_pin_offset_ps(port_type);
  else
    ps = CSU::ic_distance_delay_ps(distance < 1 ? 1 : distance) + CSU::load_pin_offset_ps(port_type);
  return CSU::scale_ps(ps, family);
}

void PTI_DEM::estimate_4_ps(int family, int distance, bool same_cluster, bool dedicated, int port_type, int q[4]) {
  CSU::delay_quad_ps(estimate_ps(family, distance, same_cluster, dedicated, port_type), q);
}

void PTI_DEM::answer(CDB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS& cb, int family, int q[4]) {
  short x1 = 0, y1 = 0, x2 = 0, y2 = 0, s1 = 0, s2 = 0;
  bool located = cb.get_pin_locations(&x1, &y1, &x2, &y2, iterm, 0) ||
                 cb.get_atom_locations(&x1, &y1, &s1, &x2, &y2, &s2, iterm, 0);
  const int distance = located ? std::abs(x1 - x2) + std::abs(y1 - y2) : 0;
  bool dedicated = false;
  if (!cb.get_dedicated(&dedicated, iterm, 0)) dedicated = false;
  bool same = false;
  if (!cb.get_assume_same_cluster(&same, iterm, 0)) same = located && distance == 0;
  DB_INPUT_PORT_TYPE port = DB_MAX_INPUT_PORT_TYPE;
  if (!cb.get_iport(&port, iterm, 0)) port = DB_MAX_INPUT_PORT_TYPE;
  estimate_4_ps(family, distance, same, dedicated, port, q);
}

bool PTI_DEM::get_connection_delay(PTI_DEM_RESULT* result, CDB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS& cb) const {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  if (!dev) return false;
  int q[4];
  answer(iterm, cb, dev->get_family(), q);
  result->max_rise = static_cast<float>(q[0]) * 1e-12f;
  result->min_rise = static_cast<float>(q[1]) * 1e-12f;
  result->max_fall = static_cast<float>(q[2]) * 1e-12f;
  result->min_fall = static_cast<float>(q[3]) * 1e-12f;
  return true;
}

void PTI_DEM::estimate_placed_ps(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int q[4]) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  PTI_PLACED_CONNECTION_CALLBACKS cb(driver, load);
  answer(nullptr, cb, dev ? dev->get_family() : 0, q);
}
