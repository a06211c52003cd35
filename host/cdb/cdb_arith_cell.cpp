/*
 * Evaluates an arithmetic cell for one input pattern and builds the mask that makes such a cell an
 * adder. Both functions work on rows counted active-low and complement the inputs when the family
 * stores its masks the other way: the evaluator after reading the mask, the builder before
 * returning it. The polarity of DATAA picks the layout in both, so a change to one has to be
 * matched in the other.
 */
#include "cdb_arith_cell.h"

#include "cdb_atom_node.h"
#include "cdb_lut_polarity.h"
#include "cdb_lutmask.h"
#include "cfg.h"

namespace {

bool bit_of(unsigned long long mask, unsigned row) { return (mask >> row) & 1u; }

// Row over the given inputs, bit i set when input order[i] is low.
unsigned low_row(unsigned data, const int* order, int count) {
  unsigned row = 0;
  // With order {0, 1, 2, 5} and only input 0 high, bits 1 to 3 are set and the row is 14.
  for (int i = 0; i < count; ++i)
    if (!((data >> order[i]) & 1u)) row |= 1u << i;
  return row;
}

}  // namespace

bool cdb_arith_cell_eval(const CDB_ATOM_NODE* cell, unsigned data, bool carry_in, bool share_in,
                         CDB_ARITH_VALUES* out) {
  const bool active_high = cdb_lut_input_polarity(cell, DB_DATAA) == 1;
  unsigned long long mask = cell->get_lutmask_value();
  if (active_high) {
    CDB_LUTMASK m(mask, CDB_LUTMASK::max_num_inputs);
    m.complement_inputs();
    mask = m.get_value();
  }
  static const int order_d[] = {0, 1, 2, 3};
  static const int order_f[] = {0, 1, 2, 5};
  const unsigned r = low_row(data, order_d, 4);
  const unsigned c = carry_in ? 1u : 0u;
  const bool shared = cell->test_bit(CDB_ATOM_BITS_SHARED_ARITH);
  *out = CDB_ARITH_VALUES();
  if (active_high) {
    if (shared) return false;
    const unsigned d = bit_of(mask, r), s = bit_of(mask, 16 + r);
    if (cfg_is_on("ossel_arith_physical_lutmask", true)) {
      out->sum = (d ^ c) != 0;
      out->carry_out = d ? c != 0 : s != 0;
    } else {
      // With d = 1, s = 1 and c = 0 the total is 2, so the sum is 0 and the carry is 1.
      const unsigned total = d + s + c;
      out->sum = (total & 1u) != 0;
      out->carry_out = (total & 2u) != 0;
    }
    return true;
  }
  const unsigned long long hi = (mask >> 32) & 0xFFFFull;
  const unsigned d = bit_of(mask, r);
  // The stored bit is inverted, so a 0 in hi adds 1. With d = 1, c = 1 and a stored 0 the total is
  // 3, which sets both sum and carry.
  const unsigned second = shared ? (share_in ? 1u : 0u) : (bit_of(hi, low_row(data, order_f, 4)) ? 0u : 1u);
  const unsigned total = d + c + second;
  out->sum = (total & 1u) != 0;
  out->carry_out = (total & 2u) != 0;
  out->share_out = bit_of(hi, r);
  return true;
}

unsigned long long cdb_arith_adder_mask(bool physical_lutmask) {
  const bool active_high = cdb_lut_input_polarity(nullptr, DB_DATAA) == 1;
  // Rows count inputs active-low; C, D and F are open and read low (row bits set).
  unsigned long long low_form = 0;
  for (unsigned a = 0; a < 2; ++a)
    for (unsigned b = 0; b < 2; ++b) {
      // For a = 1 and b = 0 the row is 2 + 4 + 8 = 14, as low_row gives for DATAA high and the
      // rest low.
      const unsigned r = (a ? 0u : 1u) | (b ? 0u : 2u) | 4u | 8u;
      if (active_high) {
        const bool d = physical_lutmask ? (a ^ b) : a, s = physical_lutmask ? (a & b) : b;
        if (d) low_form |= 1ull << r;
        if (s) low_form |= 1ull << (16 + r);
      } else {
        if (a) low_form |= 1ull << r;
        // F reads low just as D does, so the row over A, B, C and F equals r.
        if (!b) low_form |= 1ull << (32 + r);  // the second operand reads the inverse
      }
    }
  if (!active_high) return low_form;
  CDB_LUTMASK m(low_form, CDB_LUTMASK::max_num_inputs);
  m.complement_inputs();
  return m.get_value();
}
