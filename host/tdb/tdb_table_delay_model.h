// The delay model of a design whose logic elements are not placed yet: cells as the device's model
// (TDB_DEFAULT_DELAY_MODEL), every interconnect the device table's delay of its kind inside one LAB
// (CSU_TABLE_TIMING_MODEL::get_ic_delay of driver and load type and usage). This is the view the
// optimiser takes before placement, so the host's analysis of that state and the optimiser's agree.
#pragma once

#include "tdb_delay_model.h"

class TDB_TABLE_DELAY_MODEL : public TDB_DEFAULT_DELAY_MODEL {
 public:
  void interconnect(const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load, int delays[4]) const override;
  void interconnect_to(const CDB_ATOM_NODE* driver, const CDB_ATOM_ITERM* load, int delays[4]) const override;
};
