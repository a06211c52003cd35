// The cells a BLIF file may instantiate (.subckt or .gate) without defining them: Yosys's internal
// gate cells, as its BLIF writer leaves them. Logic cells become LUTs, flip-flops latches.
#pragma once

#include <string>
#include <vector>

struct BLIF_LIBRARY_CELL {
  enum KIND { LOGIC, FLIP_FLOP } kind;
  const char* name;
  std::vector<std::string> inputs;  // LUT inputs in this order (flip-flops: data, then clock)
  std::string output;
  bool (*function)(unsigned in);   // logic: the output for input bits (bit i = inputs[i])
  bool clock_inverted;             // flip-flops: clocked on the falling edge
  bool global_clock;               // flip-flops without a clock input
};

// The cell of that name, or null.
const BLIF_LIBRARY_CELL* blif_library_cell(const std::string& name);
