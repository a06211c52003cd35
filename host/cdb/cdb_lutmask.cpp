/*
 * Holds a truth table of up to six inputs as 64 rows and rewrites it when inputs are permuted or
 * complemented. set_value replicates smaller functions over all rows, which lets eval and the
 * comparison ignore the input count. The rewriting methods work on all 64 rows and leave that
 * count alone.
 */
#include "cdb_lutmask.h"

#include "msg_format.h"

void CDB_LUTMASK::set_value(unsigned long long value, int num_inputs) {
  if (num_inputs < 0) num_inputs = 0;
  if (num_inputs > max_num_inputs) num_inputs = max_num_inputs;
  m_num_inputs = static_cast<signed char>(num_inputs);
  unsigned width = 1u << num_inputs;  // bits of the K-input function
  // Two inputs with value 0x8 give width 4 and become 0x8888888888888888. Width 64 skips this,
  // since shifting by 64 is undefined.
  if (width < 64) {
    unsigned long long low = value & ((1ull << width) - 1);
    value = 0;
    for (unsigned s = 0; s < 64; s += width) value |= low << s;
  }
  m_value = value;
}

bool CDB_LUTMASK::is_independent_of(int k) const {
  for (unsigned i = 0; i < 64; ++i)
    if (!(i & (1u << k)) && eval(i) != eval(i | (1u << k))) return false;
  return true;
}

void CDB_LUTMASK::rotate_inputs(const std::vector<int>& rot) {
  unsigned long long out = 0;
  for (unsigned r = 0; r < 64; ++r) {
    // With rot {1, 0}, row 1 moves to row 2. The targets must form a permutation, or rows would
    // merge; inputs beyond the end of rot stay put.
    unsigned p = 0;
    for (unsigned i = 0; i < 6; ++i) {
      int target = i < rot.size() ? rot[i] : static_cast<int>(i);
      if (r & (1u << i)) p |= 1u << target;
    }
    if ((m_value >> r) & 1u) out |= 1ull << p;
  }
  m_value = out;
}

void CDB_LUTMASK::complement_inputs() {
  unsigned long long out = 0;
  for (unsigned i = 0; i < 64; ++i)
    if ((m_value >> i) & 1u) out |= 1ull << (63 - i);
  m_value = out;
}

std::string CDB_LUTMASK::get_string_value(const CDB_LUTMASK& mask, int num_inputs) {
  if (num_inputs < 0) num_inputs = 0;
  if (num_inputs > max_num_inputs) num_inputs = max_num_inputs;
  unsigned bits = 1u << num_inputs;
  unsigned digits = bits < 4 ? 1 : bits / 4;
  unsigned long long v = bits >= 64 ? mask.get_value() : mask.get_value() & ((1ull << bits) - 1);
  return msg_format("%0*llX", static_cast<int>(digits), v);
}
