// Seeded designs of the depth and fanout benchmark circuits have, for the optimising-flow
// benchmarks: flip-flop outputs and pins at level 0, then `depth` levels of LUTs (2 to 6 inputs,
// mostly 4). Every LUT reads one signal of the level just before it (so paths really are `depth`
// levels long) and its other inputs from earlier levels (a level gap of one most of the time, now
// and then many). The distance between a reader's position and its source's follows a power law set
// by the Rent exponent (short wires mostly, a tail of long ones), so the cones are as wide as in
// placed circuits; a few hub signals are read by about 1 % of the LUTs each. Flip-flop data inputs
// read the last quarter of the levels. One clock. The same parameters give the same netlist.
#pragma once

#include <memory>

#include "cdb_atom_netlist.h"

struct GEN_RENT_PARAMS {
  int atoms = 10000;
  int depth = 40;        // LUT levels between flip-flop banks
  int ff_percent = 12;
  double rent = 0.6;     // the Rent exponent: larger means more long connections
  int hubs_per_mille = 2;  // signals read by many LUTs, per thousand LUTs
  unsigned seed = 1;
};

std::unique_ptr<CDB_ATOM_NETLIST> gen_rent_design(const GEN_RENT_PARAMS& params);
