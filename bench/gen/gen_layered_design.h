// Seeded designs shaped like placed logic, for the scale benchmarks: banks of flip-flops with
// `depth` levels of LUTs between them (2 to 6 inputs each, read from the level before, and now and
// then from two levels before), every read within a small window of positions, so a cone stays
// local and the logic depth is bounded; pins few enough for the device (inputs and outputs each
// about one per thousand atoms, 16 to 400). One clock. The same parameters give the same netlist.
#pragma once

#include <memory>

#include "cdb_atom_netlist.h"

struct GEN_LAYERED_PARAMS {
  int atoms = 10000;
  int depth = 12;      // LUT levels between flip-flop banks
  int ff_percent = 20;
  int window = 24;     // a read lands within this many positions of the reader's
  unsigned seed = 1;
};

std::unique_ptr<CDB_ATOM_NETLIST> gen_layered_design(const GEN_LAYERED_PARAMS& params);
