#include "tdb_delay_model.h"

#include <cmath>

#include "cdb_atom_node.h"

bool TDB_DEFAULT_DELAY_MODEL::cell_arc(const CDB_ATOM_NODE* atom, int port, uint32_t* kind, int* delay) const {
  *kind = TDB_EDGE_FANIN_TYPE_DATA;
  if (atom->is_ff()) {
    switch (port) {
      case DB_CLOCK: *kind = TDB_EDGE_FANIN_TYPE_CLOCK; *delay = 0; return true;
      case DB_FF_DATA: *delay = 60; return true;
      case DB_ENA: *delay = 70; return true;
      case DB_SCLR: case DB_SDATA: *delay = 60; return true;
      case DB_CLR: *kind = TDB_EDGE_FANIN_TYPE_ASYNC; *delay = 0; return true;
      default: return false;
    }
  }
  if (atom->is_lcell_comb()) *delay = cdb_is_lut_data_port(port) ? 100 + 25 * (port - DB_DATAA) : 50;
  else *delay = 300;
  return true;
}

void TDB_DEFAULT_DELAY_MODEL::interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const {
  int d = 150;
  if (driver && load && driver->get_eplace_x() >= 0 && driver->get_eplace_y() >= 0 && load->get_eplace_x() >= 0 &&
      load->get_eplace_y() >= 0) {
    double dist = std::fabs(driver->get_eplace_x() - load->get_eplace_x()) +
                  std::fabs(driver->get_eplace_y() - load->get_eplace_y());
    d = 50 + static_cast<int>(std::lround(30.0 * dist));
  }
  delays[TDB_MAX_RISE] = delays[TDB_MAX_FALL] = d;
  delays[TDB_MIN_RISE] = delays[TDB_MIN_FALL] = d * 3 / 4;
}
