// Answers the delay estimator's questions about a connection from the two atoms as they are
// placed (the answer depends only on the atoms, so that an atom-level re-estimate reproduces it,
// whatever the netlist shows in the middle of an edit): a routing register's location is the cell
// of its routing element (its location index is a routing gid); any other atom's is its early-placement
// location rounded to whole cells (the optimiser moves atoms there), else the cell of its location
// index on the current device; unplaced atoms give no location. A connection is dedicated when a
// LUT drives a register at the same location index and in the same cell, or, while neither has a
// location index, drives its data input from the same early-placement point; it is inside one LAB
// when both ends are LUTs or registers located in the same cell. The load's port is not answered:
// the estimator takes the load terminal's physical port when it is given (PTI_DEM::answer).
#pragma once

#include "pti_dem.h"

class PTI_PLACED_CONNECTION_CALLBACKS : public PTI_DEM::CONNECTION_CALLBACKS {
 public:
  // The atoms are given (during an edit the netlist may not show the connection yet); null is
  // unplaced. Without a load atom, the load terminal's atom is asked about.
  PTI_PLACED_CONNECTION_CALLBACKS(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load = nullptr)
      : m_driver(driver), m_load(load) {}

  // The cell of an atom as described above; false when it has none.
  static bool atom_cell(const CDB_ATOM_NODE* atom, short* x, short* y);

  bool get_pin_locations(short* x1, short* y1, short* x2, short* y2, CDB_ATOM_ITERM* load, int) override;
  bool get_dedicated(bool* dedicated, CDB_ATOM_ITERM* load, int) override;
  bool get_assume_same_cluster(bool* same, CDB_ATOM_ITERM* load, int) override;

 private:
  const CDB_ATOM_NODE* load_of(const CDB_ATOM_ITERM* load) const;
  const CDB_ATOM_NODE* m_driver;
  const CDB_ATOM_NODE* m_load;
};
