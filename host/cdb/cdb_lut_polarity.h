// The host's polarity query of a LUT's data inputs: how a row bit of the LUT mask counts an input.
#pragma once

#include "cdb_atom_types.h"

class CDB_ATOM_NODE;

// 1 when bit i of a mask row means data input i is high, 0 when it means the input is low. The
// answer is the current device family's (0 in the families whose masks count inputs active-low,
// CDB_LUTMASK::family_has_active_low_inputs; 1 in the others and without a device) and the same for
// every data input of every LUT; the atom and port are accepted for the host's call form.
int cdb_lut_input_polarity(const CDB_ATOM_NODE* lut, DB_INPUT_PORT_TYPE port);
