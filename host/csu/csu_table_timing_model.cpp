#include "csu_table_timing_model.h"

#include "dev_family_info.h"
#include "tdb_types.h"

namespace CSU {

int ic_distance_delay_ps(int d) { return d <= 0 ? INTRA_LAB_DELAY_PS : 120 + 40 * d; }

int load_pin_offset_ps(int port_type) {
  static const int s_lut_pins[6] = {70, 60, 45, 30, 15, 0};
  if (port_type >= 12 && port_type < 18) return s_lut_pins[port_type - 12];
  switch (port_type) {
    case 20: return 10;
    case 32: return 25;
    case 6:
    case 7:
    case 8: return 30;
    default: return 20;
  }
}

int lut_cell_delay_ps(int pin) {
  static const int s_cell[6] = {175, 160, 140, 115, 85, 50};
  return s_cell[(pin >= 0 && pin < 6) ? pin : 0];
}

int family_speed_percent(int family) {
  switch (family) {
    case 8: return 120;
    case 15: return 110;
    case 25: return 100;
    case 45: return 95;
    case 47: return 90;
    case 56: return 85;
    default: return 100;
  }
}

int scale_ps(int ps, int family) { return (ps * family_speed_percent(family) + 50) / 100; }

// The timing netlist stores delays of this form in one number (tdb_types.h).
void delay_quad_ps(int max_rise, int quad[4]) { tdb_delay_quad(max_rise, quad); }

int reg_setup_ps(int port_type) {
  switch (port_type) {
    case 20: case 30: case 32: return 60;
    case 8: return 70;
    default: return 0;
  }
}

}  // namespace CSU

template <typename TYPES>
bool CSU_TABLE_TIMING_MODEL<TYPES>::init(int family, int, bool, bool, bool) {
  if (!DEV_FAMILY_MANAGER::is_known_family(family)) return false;
  m_family = family;
  m_speed_percent = CSU::family_speed_percent(family);
  return true;
}

template <typename TYPES>
int CSU_TABLE_TIMING_MODEL<TYPES>::get_ic_delay(const CSU_IC_KEY& key) const {
  return get_ic_delay(key, 0);
}

template <typename TYPES>
int CSU_TABLE_TIMING_MODEL<TYPES>::get_ic_delay(const CSU_IC_KEY& key, int distance) const {
  return scale(CSU::ic_distance_delay_ps(distance) + CSU::load_pin_offset_ps(key.load_usage));
}

template <typename TYPES>
int CSU_TABLE_TIMING_MODEL<TYPES>::get_lut_cell_delay(int pin) const {
  return scale(CSU::lut_cell_delay_ps(pin));
}

template class CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>;
