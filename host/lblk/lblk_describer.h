// The describer the LAB checker uses when the options name none.
#pragma once

#include "lblk_atom_desc.h"

// The process's default describer: the one set, else the atom netlist's adapter.
const LBLK_ATOM_DESCRIBER* lblk_default_describer();
void lblk_set_default_describer(const LBLK_ATOM_DESCRIBER* d);
