// A LUT-RAM atom whose integer parameter 38 is 1 registers its read word: its output changes only
// at the clock (ports 35 and 36), and its data, write-enable, address and clock-enable inputs are
// sampled there like a flip-flop's. Timing and evaluation treat it as a register; other LUT-RAM
// atoms read asynchronously.
#pragma once

#include "cdb_atom_node.h"

inline bool cdb_is_registered_lutram(const CDB_ATOM_NODE* atom) {
  long long mode = 0;
  return atom && atom->is_lutram() && atom->get_int_param(38, &mode) && mode == 1;
}

// Flip-flops and registered LUT-RAM columns.
inline bool cdb_is_sequential(const CDB_ATOM_NODE* atom) { return atom && (atom->is_ff() || cdb_is_registered_lutram(atom)); }
