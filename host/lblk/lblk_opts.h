// Options of one LAB check. The LAB manager fills them from the device family; callers then change
// the mode or a flag. Mode 2 is an applying check, mode 4 a check-only call; the twelfth byte
// (m_prefer_dedicated) makes the checker give an unplaced register the register position next to
// the LUT that drives its data before trying first fit.
#pragma once

#include <cstddef>

class LBLK_ATOM_DESCRIBER;

struct LBLK_OPTS {
  int m_mode = 2;                   // bytes 0-3
  int m_max_lab_inputs = 52;        // bytes 4-7: distinct nets the LAB's input lines carry
  bool m_check_lab_lines = true;    // byte 8
  bool m_check_control = true;      // byte 9: clock, clock-enable and clear limits
  bool m_check_ale_inputs = true;   // byte 10
  bool m_prefer_dedicated = false;  // byte 11
  int m_max_ale_inputs = 8;         // distinct data nets of the two LUTs of one ALE
  int m_max_clocks = 2;             // distinct clock nets per LAB
  int m_max_clock_pairs = 3;        // distinct (clock, clock enable) pairs per LAB
  int m_max_clears = 2;             // distinct asynchronous clear nets per LAB
  int m_max_sclears = 2;            // distinct synchronous clear nets per LAB
  // Describes the transaction's atoms; null: the atom netlist's own adapter.
  const LBLK_ATOM_DESCRIBER* m_describer = nullptr;
};

static_assert(offsetof(LBLK_OPTS, m_prefer_dedicated) == 11, "the twelfth byte of the options");
