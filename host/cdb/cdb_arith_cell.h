// What an arithmetic (carry-chain) cell computes: its sum, carry and share outputs from its data
// inputs, its mask and its carry and share inputs, in the device family's mask layout. The cycle
// evaluator and the BLIF writer share this one definition, so a netlist with carry chains can be
// simulated and proven equivalent by an outside tool.
//
// The mask is read with every data input counted active-low (row bit k set when input k is low):
// the stored mask as it stands in the families whose masks count inputs active-low, with every
// input complemented in the others. With r the row over A B C D:
//   - active-high families (propagate/generate layout): d = bit r of mask bits 0..15, s = bit r of
//     bits 16..31. With "ossel_arith_physical_lutmask" on (default) sum = d xor cin and carry out =
//     d ? cin : s; with it off d, s and cin are added (sum bit 0, carry out bit 1). No share output;
//     shared arithmetic is not a mode of these families;
//   - active-low families: rF is the row over A B C F; hi = mask bits 32..47; the second operand is
//     share in for a cell in shared-arithmetic mode (atom bit 43), else the inverse of bit rF of hi;
//     d (bit r of bits 0..15), cin and the second operand are added; share out = bit r of hi.
// The plain LUT output (COMBOUT) of an arithmetic cell is the 6-input LUT of its mask.
#pragma once

class CDB_ATOM_NODE;

struct CDB_ARITH_VALUES {
  bool sum = false;
  bool carry_out = false;
  bool share_out = false;
};

// data: bit k is the level of data input k (A = 0 ... F = 5). False when the cell's mode has no
// model in the current family (shared arithmetic outside the active-low families).
bool cdb_arith_cell_eval(const CDB_ATOM_NODE* cell, unsigned data, bool carry_in, bool share_in,
                         CDB_ARITH_VALUES* out);

// The mask of an arithmetic cell that adds DATAA, DATAB and its carry in (C..F unused), in the mask
// layout of the current device family, with "ossel_arith_physical_lutmask" as given.
unsigned long long cdb_arith_adder_mask(bool physical_lutmask);
