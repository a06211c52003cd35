// Generated registered adders for carry-chain tests: inputs a<i>, b<i> (i < bits) into registers
// ra<i>, rb<i>, an adder without carry out whose carry in is tied to `carry_in`, and its sums into
// registers q<i> that drive the outputs s<i>. The adder is a carry chain of arithmetic cells c<i>
// or, for reference, plain LUTs: x<i> = a xor b xor carry and k<i> = majority(a, b, carry). Every
// atom is placed: registers ra/rb at x = 1, the adder at x = `adder_x`, q at x = `q_x`, y by bit.
#pragma once

#include "cdb_test_builder.h"

struct GEN_ADDER_PARAMS {
  int bits = 3;
  bool carry_cells = true;
  float adder_x = 8.0f;
  float q_x = 9.0f;
  bool carry_in = false;      // the adder's carry in (tied)
  bool top_sum_used = true;   // false: the top sum drives nothing (no q, no s output)
};

// The mask of an arithmetic cell that adds DATAA, DATAB and its carry in, in the mask layout of the
// current device family (cdb_arith_cell.h), with "ossel_arith_physical_lutmask" as given.
unsigned long long gen_adder_cell_mask(bool physical_lutmask = true);

void gen_adder_netlist(CDB_TEST_BUILDER& b, const GEN_ADDER_PARAMS& params);
