/*
 * Estimates one connection's delay from its callbacks' answers. The public entry points all lead
 * to answer, which first tries the clock network for clock inputs driven by a pin, then gathers
 * distance, dedicated, same-cluster, port and pad facts for estimate_4_ps. estimate_ps picks the
 * base delay, and the result is spread into four values. The model object has no data of its own;
 * the current device supplies the family and clock sectors.
 */
#include "pti_dem.h"

#include <cmath>
#include <cstdlib>

#include "cdb_atom_iterm.h"
#include "csu_table_timing_model.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "clk_block_db.h"
#include "dev_device.h"
#include "fitcc_device.h"
#include "pti_dem_misc.h"
#include "pti_placed_connection_callbacks.h"

PTI_DEM* PTI_DEM::get_instance(const void*, int) {
  static PTI_DEM s_model;
  return &s_model;
}

// Dedicated wins over same cluster, and takes neither pin offset nor pad delay. An output pad's
// delay replaces the pin offset, while an input pad's is added on top. With the figures in
// place_timing.h, 4 cells from pad to pad cost 318 + 14 + 42 = 374 before the family scaling,
// which comes last.
int PTI_DEM::estimate_ps(int family, int distance, bool same_cluster, bool dedicated, int port_type, int pads) {
  int ps;
  const int offset = (pads & OUTPUT_PAD) ? CSU::OUTPUT_PAD_DELAY_PS : CSU::load_pin_offset_ps(port_type);
  if (dedicated)
    ps = CSU::DEDICATED_DELAY_PS;
  else if (same_cluster)
    ps = CSU::INTRA_LAB_DELAY_PS + offset;
  else
    ps = CSU::ic_distance_delay_ps(distance < 1 ? 1 : distance) + offset;
  if (!dedicated && (pads & INPUT_PAD)) ps += CSU::INPUT_PAD_DELAY_PS;
  return CSU::scale_ps(ps, family);
}

void PTI_DEM::estimate_4_ps(int family, int distance, bool same_cluster, bool dedicated, int port_type, int q[4],
                            int pads) {
  CSU::delay_quad_ps(estimate_ps(family, distance, same_cluster, dedicated, port_type, pads), q);
}

bool PTI_DEM::is_clock_port(int port_type) {
  return port_type == DB_CLOCK || port_type == DB_LUTRAM_CLK0 || port_type == DB_LUTRAM_CLK1;
}

// On false *ps is left untouched, and answer falls back to the distance estimate.
bool PTI_DEM::clock_network_ps(int x, int y, bool located, int family, int* ps) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  const FITCC_DEVICE* f = dev ? dev->get_fitcc_device() : nullptr;
  const CLK::BLOCK_DB* sectors = dev ? dev->get_clock_block_db() : nullptr;
  if (!f || !sectors) return false;
  const int w = f->get_family_info().sector_w, h = f->get_family_info().sector_h;
  // An unlocated load is taken at the centre cell of the centre sector.
  if (!located) {
    // With 5 sectors of width 10, x is 2 * 10 + 4 = 24.
    x = (sectors->get_nx() / 2) * w + (w - 1) / 2;
    y = (sectors->get_ny() / 2) * h + (h - 1) / 2;
  }
  *ps = CSU::scale_ps(CSU::clock_network_delay_ps(x, y, w, h, sectors->get_nx(), sectors->get_ny()), family);
  return true;
}

// Gives 0 when there is no current device.
int PTI_DEM::sector_skew_ps(int family) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  const FITCC_DEVICE* f = dev ? dev->get_fitcc_device() : nullptr;
  if (!f) return 0;
  return CSU::scale_ps(CSU::clock_sector_skew_ps(f->get_family_info().sector_w, f->get_family_info().sector_h), family);
}

void PTI_DEM::answer(CDB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS& cb, int family, int q[4], const CDB_ATOM_NODE* driver,
                     const CDB_ATOM_NODE* load) {
  short x1 = 0, y1 = 0, x2 = 0, y2 = 0, s1 = 0, s2 = 0;
  // Atom locations are asked for only when pin locations fail. A failed question may have written
  // some coordinates, so distance uses them only when located is set.
  bool located = cb.get_pin_locations(&x1, &y1, &x2, &y2, iterm, 0) ||
                 cb.get_atom_locations(&x1, &y1, &s1, &x2, &y2, &s2, iterm, 0);
  if (!driver && iterm) {
    const CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
    driver = src ? src->get_my_node() : nullptr;
  }
  if (!load && iterm) load = iterm->get_my_node();
  // A clock input pin drives clock inputs through the global clock network, whatever the distance.
  if (iterm && is_clock_port(iterm->get_port_type())) {
    int ps = 0;
    // Only the load's place matters: an unplaced clock pin still reaches a placed register's sector.
    short lx = x2, ly = y2;
    const bool load_located = located || PTI_PLACED_CONNECTION_CALLBACKS::atom_cell(load, &lx, &ly);
    if (driver && driver->is_pin() && clock_network_ps(lx, ly, load_located, family, &ps)) {
      CSU::delay_quad_ps(ps, q);
      return;
    }
  }
  const int distance = located ? std::abs(x1 - x2) + std::abs(y1 - y2) : 0;
  bool dedicated = false;
  // Set back to false because a callback may write its output and still return false; the port
  // below is treated the same way.
  if (!cb.get_dedicated(&dedicated, iterm, 0)) dedicated = false;
  bool same = false;
  // Without an answer or a location this stays false, so the connection is estimated as one hop of
  // distance 1 rather than as inside a LAB.
  if (!cb.get_assume_same_cluster(&same, iterm, 0)) same = located && distance == 0;
  DB_INPUT_PORT_TYPE port = DB_MAX_INPUT_PORT_TYPE;
  if (!cb.get_iport(&port, iterm, 0)) port = DB_MAX_INPUT_PORT_TYPE;
  // An unknown port is the load terminal's physical one (its saved rotation, else its own), so every
  // caller that leaves the port open estimates the connection alike.
  if (port == DB_MAX_INPUT_PORT_TYPE && iterm)
    port = static_cast<DB_INPUT_PORT_TYPE>(PTI_DEM_MISC::get_rotated_lut_input(iterm, family));
  // Uses the atoms resolved above, so pads are recognised even when the caller gave only the
  // terminal.
  const int pads = (driver && driver->is_pin() ? INPUT_PAD : 0) | (load && load->is_pin() ? OUTPUT_PAD : 0);
  estimate_4_ps(family, distance, same, dedicated, port, q, pads);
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

// With no terminal the port type is unknown: the clock network is not considered and the
// unknown-port offset applies.
void PTI_DEM::estimate_placed_ps(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int q[4]) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  PTI_PLACED_CONNECTION_CALLBACKS cb(driver, load);
  answer(nullptr, cb, dev ? dev->get_family() : 0, q, driver, load);
}

void PTI_DEM::estimate_placed_load_ps(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load, int q[4]) {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  PTI_PLACED_CONNECTION_CALLBACKS cb(driver, load ? load->get_my_node() : nullptr);
  // The cast is needed because the callbacks take a non-const terminal. The load atom is left for
  // answer to find. With a null driver, answer still takes the terminal's source for the pad and
  // clock checks, while cb keeps treating the driver as unplaced.
  answer(const_cast<CDB_ATOM_ITERM*>(load), cb, dev ? dev->get_family() : 0, q, driver);
}
