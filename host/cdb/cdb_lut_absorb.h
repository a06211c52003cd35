// The host's absorption of an inversion into a LUT mask: the mask is rewritten so that the LUT
// computes the same function when the signal on one data input (or on its output) is inverted.
//
// Inverting input k exchanges the mask rows whose row index differs only in the bit of input k,
// inside the part of the mask that input k selects in. This is the same exchange whichever way the
// family's masks count their inputs (cdb_lut_input_polarity), so the result needs no polarity.
//
// Row-index bits by mode:
//   normal (6-input) mode: A..F are bits 0..5; G and H do not exist.
//   extended mode, layout of families 25 and 45 (the _osl form): H (bit 5) selects the half; the
//     low half reads A, B, C, D, E at bits 0..4, the high half A, B, F, G, E. Inverting H swaps the
//     halves and asks for the C/F and D/G input exchange.
//   extended mode, layout of families 15 and 47: E (bit 4) and F (bit 5) select a 16-row quarter;
//     quarters 0 and 2 read A, B, C, D at bits 0..3, quarters 1 and 3 read G in place of C.
//     Inverting E swaps quarters 0/1 and 2/3 and asks for the C/G input exchange; H does not exist.
// Arithmetic cells (carry or share input, sum, carry or share output) are refused: their mask
// halves feed the adder and an input inversion cannot be absorbed by a row exchange alone.
#pragma once

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;

// Absorbs the inversion of `iterm` (a data input of a LUT) into *mask. Returns false, leaving
// *mask alone, when the terminal is not a data input of a non-arithmetic LUT or the mode has no
// such input. *swap_needed is set when the caller must exchange the extended inputs afterwards,
// and left as it was otherwise. Layout of families 15 and 47.
bool cdb_atom_absorb_iterm_inv(const CDB_ATOM_ITERM* iterm, bool* swap_needed, unsigned long long* mask);
// The same with the extended layout of families 25 and 45.
bool cdb_atom_absorb_iterm_inv_osl(const CDB_ATOM_ITERM* iterm, bool* swap_needed, unsigned long long* mask);
// The output form: the LUT output is inverted, so every row is complemented. False for an output
// that is not the combinational output of a non-arithmetic LUT.
bool cdb_atom_absorb_oterm_inv(const CDB_ATOM_OTERM* oterm, unsigned long long* mask);
