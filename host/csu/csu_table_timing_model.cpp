/*
 * Turns connection and pin data into picosecond delays from fixed tables and small formulas, all
 * in integer arithmetic. The model class adds up the unscaled figures of the free functions and
 * applies the speed percentage that init stored for its family.
 */
#include "csu_table_timing_model.h"

#include <algorithm>
#include <cstdlib>

#include "dev_family_info.h"
#include "tdb_types.h"

namespace CSU {

// Adding 1 before halving rounds 31.5 d half up: d = 1 gives 192 + 32 = 224, and d = 4 gives 192 +
// 126 = 318.
int ic_distance_delay_ps(int d) { return d <= 0 ? INTRA_LAB_DELAY_PS : 192 + (63 * d + 1) / 2; }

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
  static const int s_cell[6] = {398, 397, 263, 261, 173, 82};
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

// Adding 50 rounds non-negative delays to nearest: 224 at 120 % gives 26930 / 100 = 269. The
// model's private scale repeats this formula, so both must change together.
int scale_ps(int ps, int family) { return (ps * family_speed_percent(family) + 50) / 100; }

// The timing netlist stores delays of this form in one number (tdb_types.h).
void delay_quad_ps(int max_rise, int quad[4]) { tdb_delay_quad(max_rise, quad); }

int clock_network_delay_ps(int x, int y, int sector_w, int sector_h, int sectors_x, int sectors_y) {
  // Sector sizes and counts must be at least 1. With 4 x 4 sectors of 10 x 10 cells, cell (5, 24)
  // lies in sector (0, 2), two steps from the centre sector (2, 2) and one cell from its own
  // centre (4, 24), so the delay is 0 + 80 + 2 = 82.
  x = std::clamp(x, 0, sectors_x * sector_w - 1);
  y = std::clamp(y, 0, sectors_y * sector_h - 1);
  const int sx = x / sector_w, sy = y / sector_h;
  const int steps = std::abs(sx - sectors_x / 2) + std::abs(sy - sectors_y / 2);
  const int cells = std::abs(x - (sx * sector_w + (sector_w - 1) / 2)) + std::abs(y - (sy * sector_h + (sector_h - 1) / 2));
  return CLOCK_INSERTION_PS + CLOCK_SECTOR_STEP_PS * steps + CLOCK_SKEW_PS_PER_CELL * cells;
}

// Half the size, rounded down, is the distance to the farthest cell: width 10 has its centre at 4
// and its last cell at 9, so 5.
int clock_sector_skew_ps(int sector_w, int sector_h) { return CLOCK_SKEW_PS_PER_CELL * (sector_w / 2 + sector_h / 2); }

int reg_setup_ps(int port_type) {
  switch (port_type) {
    case 20: case 30: case 32: return 66;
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
  // Distance and pin offset are summed before scaling, so rounding happens once; of the key only
  // load_usage matters.
  return scale(CSU::ic_distance_delay_ps(distance) + CSU::load_pin_offset_ps(key.load_usage));
}

template <typename TYPES>
int CSU_TABLE_TIMING_MODEL<TYPES>::get_lut_cell_delay(int pin) const {
  return scale(CSU::lut_cell_delay_ps(pin));
}

template class CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES>;
