/*
 * Builds a ripple-carry adder bit by bit, lowest bit first, between a rank of input registers and
 * a rank of sum registers. The carry terminal is the state handed from one bit to the next; while
 * it is null the bit counts as the first, and the constant carry in is used instead. Both forms,
 * arithmetic cells and plain LUTs, leave their sum terminal to shared code that adds the register
 * and output pin.
 */
#include "gen_adder_netlist.h"

#include <string>

#include "cdb_arith_cell.h"
#include "cdb_atom_node.h"
#include "cdb_lut_polarity.h"
#include "cdb_lutmask.h"

unsigned long long gen_adder_cell_mask(bool physical_lutmask) { return cdb_arith_adder_mask(physical_lutmask); }

namespace {

// A plain LUT mask written active-high, in the current family's polarity.
unsigned long long plain_mask(unsigned long long active_high_mask, int inputs) {
  CDB_LUTMASK m(active_high_mask, inputs);
  // Where LUT inputs are active-low the same function needs its mask rows complemented. The
  // polarity is read for DATAA and applied to all inputs.
  if (cdb_lut_input_polarity(nullptr, DB_DATAA) == 0) m.complement_inputs();
  return m.get_value();
}

}  // namespace

void gen_adder_netlist(CDB_TEST_BUILDER& b, const GEN_ADDER_PARAMS& p) {
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_OTERM* carry = nullptr;
  const unsigned long long mask = gen_adder_cell_mask();
  for (int i = 0; i < p.bits; ++i) {
    const std::string n = std::to_string(i);
    const float y = static_cast<float>(i + 1);
    CDB_ATOM_NODE* ra = b.ff("ra" + n, b.out(b.input("a" + n)), clk);
    CDB_ATOM_NODE* rb = b.ff("rb" + n, b.out(b.input("b" + n)), clk);
    b.place(ra, 1.0f, y);
    b.place(rb, 1.0f, y);
    CDB_ATOM_OTERM* sum = nullptr;
    if (p.carry_cells) {
      CDB_ATOM_NODE* c = b.arith("c" + n, {b.out(ra), b.out(rb)}, carry, mask);
      c->set_lutmask(CDB_LUTMASK(mask, CDB_LUTMASK::max_num_inputs));  // all six inputs' rows
      if (!carry) b.tie(c, DB_CIN, p.carry_in);
      b.place(c, p.adder_x, y);
      sum = c->get_output_term_by_type(DB_SUM_OUT);
      carry = c->get_output_term_by_type(DB_COUT);
    } else {
      std::vector<CDB_ATOM_OTERM*> ins = {b.out(ra), b.out(rb)};
      if (carry) ins.push_back(carry);
      // The first bit adds the constant carry in: XOR or XNOR, carry AND or OR.
      const unsigned long long first_sum = p.carry_in ? 0x9 : 0x6, first_carry = p.carry_in ? 0xE : 0x8;
      // 0x96 has rows 1, 2, 4 and 7 set, the odd counts of ones, which is the three-input sum.
      CDB_ATOM_NODE* x = b.lut("x" + n, ins, carry ? plain_mask(0x96, 3) : plain_mask(first_sum, 2));
      b.place(x, p.adder_x, y);
      sum = b.out(x);
      // The top bit gets no carry LUT, as no later bit would read it. 0xE8 has rows 3, 5, 6 and 7
      // set, those with two or more ones.
      if (i + 1 < p.bits) {
        CDB_ATOM_NODE* k = b.lut("k" + n, ins, carry ? plain_mask(0xE8, 3) : plain_mask(first_carry, 2));
        b.place(k, p.adder_x, y);
        carry = b.out(k);
      }
    }
    if (i + 1 == p.bits && !p.top_sum_used) break;
    CDB_ATOM_NODE* q = b.ff("q" + n, sum, clk);
    b.place(q, p.q_x, y);
    b.output("s" + n, b.out(q));
  }
}
