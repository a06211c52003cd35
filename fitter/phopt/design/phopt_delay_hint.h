// Input of every interconnect estimate: where the driver and the load of one connection are, their
// LABs and ALEs, the load terminal, and whether to skip the register-packing question. -1 marks a
// missing coordinate, LAB or ALE.
#pragma once

#include "cdb_atom_types.h"
#include "pti_dem.h"

class CDB_ATOM_ITERM;

struct PHOPT_DELAY_HINT {
  int x1 = -1, y1 = -1;
  int x2 = -1, y2 = -1;
  int src_lab = -1;
  int dst_lab = -1;
  int src_ale = -1;
  int dst_ale = -1;
  CDB_ATOM_ITERM* iterm = nullptr;  // required
  bool skip_regpack = false;
};

// The answers the delay-estimation model gets about one connection; a local of each estimate.
class PHOPT_DEM_CALLBACKS : public PTI_DEM::CONNECTION_CALLBACKS {
 public:
  short m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
  bool m_dedicated = false;
  int m_same_cluster = -1;  // -1: the model decides; 1 yes; other: no
  DB_INPUT_PORT_TYPE m_iport = static_cast<DB_INPUT_PORT_TYPE>(29241);

  ~PHOPT_DEM_CALLBACKS() override {}
  bool get_pin_locations(short* x1, short* y1, short* x2, short* y2, CDB_ATOM_ITERM*, int) override {
    *x1 = m_x1, *y1 = m_y1, *x2 = m_x2, *y2 = m_y2;
    return true;
  }
  bool get_atom_locations(short* x1, short* y1, short* sub1, short* x2, short* y2, short* sub2, CDB_ATOM_ITERM*,
                          int) override {
    *x1 = m_x1, *y1 = m_y1, *sub1 = 0, *x2 = m_x2, *y2 = m_y2, *sub2 = 0;
    return true;
  }
  bool get_dedicated(bool* dedicated, CDB_ATOM_ITERM*, int) override {
    *dedicated = m_dedicated;
    return true;
  }
  bool get_assume_same_cluster(bool* same, CDB_ATOM_ITERM*, int) override {
    if (m_same_cluster == -1) return false;
    *same = m_same_cluster == 1;
    return true;
  }
  bool get_iport(DB_INPUT_PORT_TYPE* port, CDB_ATOM_ITERM*, int) override {
    *port = m_iport;
    return true;
  }
};
