// Writes a placed netlist of pins, flip-flops (with clock enables), constant LUTs and registered
// LUT-RAM columns as BLIF for a sequential equivalence check: one implicit clock, every register a
// .latch starting at 0 and every memory word a .latch starting at its initial content. A column
// writes its data input at the write address under write enable and clock enable and registers
// the word at the read address (read before write); on family 45 the write happens one clock after
// it was asked for (see atom_cycle_eval.h). Pins keep their names; other nets are named after their
// driver's atom id.
#pragma once

#include <string>

class CDB_ATOM_NETLIST;

// Empty with *error for an atom the writer does not model. flip_bit, when not negative, inverts the
// initial value of that word of the first memory column (to show the check is not vacuous).
std::string sr_write_blif(CDB_ATOM_NETLIST* netlist, std::string* error, int flip_bit = -1);

