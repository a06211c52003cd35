#include "pti_dem.h"

#include <cmath>
#include <cstdlib>

#include "csu_table_timing_model.h"
#include "dev_device.h"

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
  return (ps * CSU::family_speed_percent(family) + 50) / 100;
}

bool PTI_DEM::get_connection_delay(PTI_DEM_RESULT* result, CDB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS& cb) const {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  if (!dev) return false;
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
  const float max_rise = static_cast<float>(estimate_ps(dev->get_family(), distance, same, dedicated, port)) * 1e-12f;
  result->max_rise = max_rise;
  result->max_fall = max_rise * 1.05f;
  result->min_rise = max_rise * 0.8f;
  result->min_fall = result->max_fall * 0.8f;
  return true;
}
