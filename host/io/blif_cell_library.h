// The cells a BLIF file may instantiate (.subckt or .gate) without defining them: Yosys's internal
// gate cells, as its BLIF writer leaves them. Logic cells become LUTs, flip-flops latches; Yosys's
// flip-flops with enable and reset become flip-flops with those controls (BLIF_FLOP_CELL).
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

// A Yosys flip-flop cell with controls, decoded from its name: $_DFF_<C>_, $_DFF_<C><R><V>_,
// $_DFFE_<C><E>_, $_DFFE_<C><R><V><E>_, $_SDFF_<C><R><V>_, $_SDFFE_<C><R><V><E>_ and
// $_SDFFCE_<C><R><V><E>_, where C, R and E are the polarities (P or N) of the clock C, the reset R
// and the enable E, and V the reset value (0 or 1). Ports: C, D, E, R, Q.
struct BLIF_FLOP_CELL {
  enum RESET {
    NO_RESET,
    ASYNC,       // R clears at once, whatever the clock (value 1 is refused: the flip-flop has no preset)
    SYNC,        // R loads V at a clock edge, enabled or not ($_SDFF_, $_SDFFE_)
    SYNC_GATED   // R loads V at an enabled clock edge ($_SDFFCE_)
  };
  bool clock_inverted = false;
  bool has_enable = false;
  bool enable_inverted = false;
  RESET reset = NO_RESET;
  bool reset_inverted = false;
  bool reset_value = false;
};

// True when `name` is one of Yosys's flip-flop cells with controls (or its plain $_DFF_P_ and
// $_DFF_N_): *cell is filled, or *error says why the cell cannot be held by a flip-flop atom
// (asynchronous set, set-reset and asynchronous-load flip-flops, latches).
bool blif_flop_cell(const std::string& name, BLIF_FLOP_CELL* cell, std::string* error);
