// The start the level-structured generators share: the sizes from the atom count (pins few enough
// for the device, inputs and outputs each about one per thousand atoms, 16 to 400), the clock and
// input pins, and the bank of flip-flops whose outputs are level 0 (their data inputs are connected
// at the end, from the last levels).
#pragma once

#include <cstdint>
#include <vector>

#include "cdb_test_builder.h"
#include "place_rng.h"

struct GEN_LEVEL_START {
  int pins = 0;
  int ffs = 0;
  int depth = 0;  // LUT levels
  int width = 0;  // LUTs a level
  CDB_ATOM_OTERM* clk = nullptr;
  std::vector<CDB_ATOM_OTERM*> inputs;
  std::vector<CDB_ATOM_NODE*> bank;  // flip-flop i reads input i modulo the pins until connected
  std::vector<std::vector<CDB_ATOM_OTERM*>> level;  // level[0]: the flip-flops' outputs, in order
};

GEN_LEVEL_START gen_level_start(CDB_TEST_BUILDER& b, int atoms, int ff_percent, int depth);

// A random LUT mask for a LUT of `inputs` inputs.
uint64_t gen_lut_mask(PLACE_RNG& rng, int inputs);
