// The outputs of an arithmetic (carry-chain) cell in the cycle evaluator: one multiplexer per used
// output over data inputs A..F, carry in and share in, whose data is the cell's truth table as
// cdb_arith_cell_eval defines it.
#pragma once

#include <string>
#include <vector>

#include "sim_circuit.h"

class CDB_ATOM_NODE;

// sel: the eight select references (A..F, carry in, share in; open ones tied to ground); a net of -1
// is an output the cell does not have. False with *error when the cell's mode has no model.
bool sim_add_arith_cell(SIM_CIRCUIT& circuit, const CDB_ATOM_NODE* cell, const std::vector<SIM_REF>& sel, int sum,
                        int carry_out, int share_out, std::string* error);
