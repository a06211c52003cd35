// Arithmetic (carry-chain) cells in BLIF: each used output (sum, carry out, share out) is written as
// plain logic, one .names cover over the connected inputs among A..F, carry in and share in, from
// the truth table cdb_arith_cell_eval defines. Reading the file back gives plain LUTs, so this
// form is for equivalence checking, not for a round trip.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class CDB_ATOM_NODE;

struct BLIF_ARITH_INPUT {
  std::string net;        // empty: not connected (reads 0)
  bool inverted = false;  // the terminal inverts its driver
};

// inputs: A..F, carry in, share in (eight entries); outputs: sum, carry out, share out net names
// (empty: not written). False when the cell's mode has no model in the current family.
bool blif_write_arith_cell(const CDB_ATOM_NODE* cell, const std::vector<BLIF_ARITH_INPUT>& inputs,
                           const std::vector<std::string>& outputs, std::ostream& text);
