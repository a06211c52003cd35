/*
 * Answers the delay model's questions for a driver and load atom as they are placed now. atom_cell
 * turns whatever position an atom has into a cell, and the location, dedicated and same-cluster
 * answers build on it. The last two always return true, so the model's own defaults for them are
 * not used with these callbacks.
 */
#include "pti_placed_connection_callbacks.h"

#include <cmath>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "dev_device.h"
#include "dygr_die_info.h"

// Tries the sources in order: routing element, early-placement point, then placed block. An
// early-placement point therefore wins over a block location. On false x and y are left untouched.
bool PTI_PLACED_CONNECTION_CALLBACKS::atom_cell(const CDB_ATOM_NODE* atom, short* x, short* y) {
  if (!atom) return false;
  // A routing register sits in the cell of its routing element, wherever its model flop was.
  if (atom->get_location_index() != DEV_ILLEGAL_GLOBAL_ID && (atom->get_location_index() & DYGR_ROUTE_GID_BIT)) {
    DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
    const DYGR_ROUTE_ELEMENT e =
        d ? d->get_die_info()->get_route_info()->get_route_element(atom->get_location_index()) : DYGR_ROUTE_ELEMENT();
    if (!e.is_valid()) return false;
    *x = e.x, *y = e.y;
    return true;
  }
  // Negative coordinates mean no early placement. Points are rounded to the nearest cell: 3.4
  // becomes 3 and 3.5 becomes 4.
  if (atom->get_eplace_x() >= 0 && atom->get_eplace_y() >= 0) {
    *x = static_cast<short>(std::lround(atom->get_eplace_x()));
    *y = static_cast<short>(std::lround(atom->get_eplace_y()));
    return true;
  }
  DEV_DEVICE* d = DMGR_UTILITY::get_current_device();
  if (!d || atom->get_location_index() == DEV_ILLEGAL_GLOBAL_ID) return false;
  DYGR_PLACE_BLOCK b = d->get_die_info()->get_place_info()->get_place_block(atom->get_location_index());
  if (!b.is_valid()) return false;
  *x = static_cast<short>(b.x), *y = static_cast<short>(b.y);
  return true;
}

// The load atom given at construction takes precedence over the terminal's own.
const CDB_ATOM_NODE* PTI_PLACED_CONNECTION_CALLBACKS::load_of(const CDB_ATOM_ITERM* load) const {
  return m_load ? m_load : (load ? load->get_my_node() : nullptr);
}

bool PTI_PLACED_CONNECTION_CALLBACKS::get_pin_locations(short* x1, short* y1, short* x2, short* y2,
                                                         CDB_ATOM_ITERM* load, int) {
  // If only the driver is placed, x1 and y1 are written although the answer is false.
  return atom_cell(m_driver, x1, y1) && atom_cell(load_of(load), x2, y2);
}

bool PTI_PLACED_CONNECTION_CALLBACKS::get_dedicated(bool* dedicated, CDB_ATOM_ITERM* load, int) {
  const CDB_ATOM_NODE* l = load_of(load);
  *dedicated = false;
  // Anything but a LUT into a register is a definite no, hence true with *dedicated false.
  if (!m_driver || !l || !m_driver->is_lcell_comb() || !l->is_ff()) return true;
  // Points are compared unrounded here: 3.2 and 3.4 share cell 3, and so count as one cluster, but
  // are not dedicated. Without a terminal the data input cannot be confirmed and the answer is no.
  // The output check applies only when the terminal's source really is this driver.
  if (m_driver->get_location_index() == DEV_ILLEGAL_GLOBAL_ID) {
    // Before legalisation a LUT output feeding a register's data input at the same early-placement
    // point is expected to be packed with it.
    const CDB_ATOM_OTERM* src = load ? load->get_source(CDB_TRAVERSE::HIERARCHICAL) : nullptr;
    *dedicated = load && load->get_any_usage_as() == DB_FF_DATA && l->get_location_index() == DEV_ILLEGAL_GLOBAL_ID &&
                 (!src || src->get_my_node() != m_driver || src->get_any_usage_as() == DB_COMB_OUT) &&
                 m_driver->get_eplace_x() >= 0 && m_driver->get_eplace_y() >= 0 &&
                 m_driver->get_eplace_x() == l->get_eplace_x() && m_driver->get_eplace_y() == l->get_eplace_y();
    return true;
  }
  // Once the driver has a location index, equal indices alone are not enough; both atoms must also
  // resolve to the same cell.
  short x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  *dedicated = m_driver->get_location_index() == l->get_location_index() && atom_cell(m_driver, &x1, &y1) &&
               atom_cell(l, &x2, &y2) && x1 == x2 && y1 == y2;
  return true;
}

bool PTI_PLACED_CONNECTION_CALLBACKS::get_assume_same_cluster(bool* same, CDB_ATOM_ITERM* load, int) {
  // Only LUTs and registers share a LAB; other blocks in the same cell are a hop apart.
  const CDB_ATOM_NODE* l = load_of(load);
  // Accepts null, so a missing driver or load gives not the same cluster. An atom without a cell
  // does too, since the coordinates are compared only after both lookups succeed.
  auto in_lab = [](const CDB_ATOM_NODE* a) { return a && (a->is_lcell_comb() || a->is_ff()); };
  short x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  *same = in_lab(m_driver) && in_lab(l) && atom_cell(m_driver, &x1, &y1) && atom_cell(l, &x2, &y2) && x1 == x2 &&
          y1 == y2;
  return true;
}
