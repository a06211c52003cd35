// Kinds of cell delay a caller can ask the device's delay models for.
#pragma once

// LUT input delay types 0..5 (data input A..F); subtype 1 is the only one the host fills.
using FDI_CELL_DELAY_TYPE = int;
using FDI_CELL_DELAY_SUBTYPE = int;
constexpr FDI_CELL_DELAY_SUBTYPE FDI_CELL_DELAY_SUBTYPE_LUT = 1;

namespace FDI {
// The eight single-precision seconds of a LUT input's cell delay (CSU table, family speed), in
// two groups of four, each group (rise, fall, alternate rise, alternate fall) with the alternate
// transitions equal to the plain ones: with max_first the maximum delays come first, else the
// minimum delays. False for a type outside 0..5 or another subtype.
bool lut_cell_delays(int family, FDI_CELL_DELAY_TYPE type, FDI_CELL_DELAY_SUBTYPE subtype, bool max_first,
                     float out[8]);
}  // namespace FDI
