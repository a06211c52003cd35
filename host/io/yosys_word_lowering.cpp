/*
 * Builds word operations out of single gates, one bit at a time, through the gate builder that all
 * methods share. Addition is the base: subtraction, negation, comparison, multiplication and
 * division all end in its carry chain. The shifters pass each bit through one multiplexer per low
 * amount bit and treat larger amounts with a separate overflow signal. Loops take their length
 * from one operand and index the other, so operands must have the widths the header asks for.
 */
#include "yosys_word_lowering.h"

#include <algorithm>

YOSYS_WORD YOSYS_WORD_LOWERING::add(const YOSYS_WORD& a, const YOSYS_WORD& b, YOSYS_SIGNAL carry_in,
                                    YOSYS_SIGNAL* carry_out) {
  YOSYS_WORD sum;
  YOSYS_SIGNAL carry = carry_in;
  for (size_t i = 0; i < a.size(); ++i) {
    const YOSYS_SIGNAL half = m_b.gate_xor(a[i], b[i]);
    sum.push_back(m_b.gate_xor(half, carry));
    // carry = a & b | carry & (a ^ b); the last carry is made only when asked for.
    if (i + 1 < a.size() || carry_out != nullptr)
      carry = m_b.gate_or(m_b.gate_and(a[i], b[i]), m_b.gate_and(carry, half));
  }
  if (carry_out != nullptr) *carry_out = carry;
  return sum;
}

// Two's complement: a - b is a + ~b + 1, with the carry-in supplying the 1.
YOSYS_WORD YOSYS_WORD_LOWERING::subtract(const YOSYS_WORD& a, const YOSYS_WORD& b) {
  YOSYS_WORD nb;
  for (const YOSYS_SIGNAL& s : b) nb.push_back(!s);
  return add(a, nb, YOSYS_SIGNAL::constant(true));
}

YOSYS_WORD YOSYS_WORD_LOWERING::negate(const YOSYS_WORD& a) {
  return subtract(YOSYS_WORD(a.size(), YOSYS_SIGNAL::constant(false)), a);
}

// Adds a copy of a, moved up by j, for each bit j of b; bits that would land at w or above are
// dropped.
YOSYS_WORD YOSYS_WORD_LOWERING::multiply(const YOSYS_WORD& a, const YOSYS_WORD& b) {
  const size_t w = a.size();
  YOSYS_WORD acc(w, YOSYS_SIGNAL::constant(false));
  for (size_t j = 0; j < w && j < b.size(); ++j) {
    bool v = false;
    // A bit known to be 0 adds nothing, so no adder row is built for it: multiplying by the
    // constant 4 takes one row.
    if (b[j].is_constant(&v) && !v) continue;
    YOSYS_WORD partial(w, YOSYS_SIGNAL::constant(false));
    for (size_t i = 0; i + j < w; ++i) partial[i + j] = m_b.gate_and(a[i], b[j]);
    acc = add(acc, partial, YOSYS_SIGNAL::constant(false));
  }
  return acc;
}

void YOSYS_WORD_LOWERING::divide(const YOSYS_WORD& a, const YOSYS_WORD& b, YOSYS_WORD* quotient,
                                 YOSYS_WORD* remainder) {
  const size_t w = a.size();
  const YOSYS_SIGNAL zero = YOSYS_SIGNAL::constant(false);
  // One bit wider than the operands: the shifted remainder may reach twice the divisor.
  YOSYS_WORD rem(w + 1, zero), divisor = b;
  divisor.push_back(zero);
  quotient->assign(w, zero);
  // Takes the dividend bits from the top, doubling the remainder and bringing one bit down each
  // time. For 7 / 2 in 4 bits, t is 0, 1, 3, 3; the last two hold the divisor and leave 1, so the
  // quotient is 0011 and the remainder 1.
  for (size_t k = w; k-- > 0;) {
    YOSYS_WORD t(w + 1, zero);
    t[0] = a[k];
    for (size_t i = 0; i < w; ++i) t[i + 1] = rem[i];
    const YOSYS_SIGNAL fits = !less_than(t, divisor, false);
    const YOSYS_WORD diff = subtract(t, divisor);
    // gate_mux takes the value for select 0 first: t is kept where the divisor does not fit.
    for (size_t i = 0; i <= w; ++i) rem[i] = m_b.gate_mux(fits, t[i], diff[i]);
    (*quotient)[k] = fits;
  }
  remainder->assign(rem.begin(), rem.begin() + static_cast<long>(w));
}

YOSYS_WORD YOSYS_WORD_LOWERING::negate_if(const YOSYS_SIGNAL& negate, const YOSYS_WORD& a) {
  const YOSYS_WORD n = this->negate(a);
  YOSYS_WORD r;
  for (size_t i = 0; i < a.size(); ++i) r.push_back(m_b.gate_mux(negate, a[i], n[i]));
  return r;
}

// The most negative word maps to itself, which is its magnitude when read as unsigned: 1000 is 8.
YOSYS_WORD YOSYS_WORD_LOWERING::magnitude(const YOSYS_WORD& a) {
  return a.empty() ? a : negate_if(a.back(), a);
}

YOSYS_SIGNAL YOSYS_WORD_LOWERING::less_than(const YOSYS_WORD& a, const YOSYS_WORD& b, bool is_signed) {
  // Also guards the back() calls below, which need at least one bit.
  if (a.empty()) return YOSYS_SIGNAL::constant(false);
  YOSYS_WORD x = a, nb;
  for (const YOSYS_SIGNAL& s : b) nb.push_back(!s);
  // Signed words compare as unsigned ones with their sign bits flipped.
  if (is_signed) {
    // nb is already inverted; flipping its top bit again equals flipping b's sign before the
    // inversion.
    x.back() = !x.back();
    nb.back() = !nb.back();
  }
  // a - b = a + ~b + 1 carries out exactly when a >= b.
  YOSYS_SIGNAL carry;
  add(x, nb, YOSYS_SIGNAL::constant(true), &carry);
  return !carry;
}

YOSYS_SIGNAL YOSYS_WORD_LOWERING::split_amount(const YOSYS_WORD& s, long span, YOSYS_WORD* low) {
  low->clear();
  std::vector<YOSYS_SIGNAL> high;
  for (size_t k = 0; k < s.size(); ++k) {
    // With span 5, amount bits 0 to 2 (steps 1, 2 and 4) go to `low` and the rest are ORed. The
    // test on k keeps the shift itself in range.
    if (k < 62 && (1L << k) < span)
      low->push_back(s[k]);
    else
      high.push_back(s[k]);
  }
  return m_b.gate_all(CDB_COMB_OR, high);
}

YOSYS_WORD YOSYS_WORD_LOWERING::shift_down(const YOSYS_WORD& x, const YOSYS_WORD& s, YOSYS_SIGNAL fill, long width) {
  // The window holds every bit a later stage can still move into the result.
  const long window = std::max<long>(static_cast<long>(x.size()), width);
  YOSYS_WORD low;
  const YOSYS_SIGNAL over = split_amount(s, window, &low);
  YOSYS_WORD t(window, fill);
  std::copy(x.begin(), x.end(), t.begin());
  for (size_t k = 0; k < low.size(); ++k) {
    const long step = 1L << k;
    YOSYS_WORD n(window, fill);
    // Stage k moves the word by 2^k when its amount bit is set, so an amount of 5 uses stages 0
    // and 2.
    for (long j = 0; j < window; ++j) n[j] = m_b.gate_mux(low[k], t[j], j + step < window ? t[j + step] : fill);
    t = std::move(n);
  }
  YOSYS_WORD y;
  for (long i = 0; i < width; ++i) y.push_back(m_b.gate_mux(over, t[i], fill));
  return y;
}

YOSYS_WORD YOSYS_WORD_LOWERING::shift_up(const YOSYS_WORD& x, const YOSYS_WORD& s) {
  const long width = static_cast<long>(x.size());
  const YOSYS_SIGNAL zero = YOSYS_SIGNAL::constant(false);
  YOSYS_WORD low;
  const YOSYS_SIGNAL over = split_amount(s, width, &low);
  YOSYS_WORD t = x;
  for (size_t k = 0; k < low.size(); ++k) {
    const long step = 1L << k;
    // A fresh word per stage, because each bit must read its neighbour's value from before this
    // stage.
    YOSYS_WORD n(width, zero);
    for (long j = 0; j < width; ++j) n[j] = m_b.gate_mux(low[k], t[j], j >= step ? t[j - step] : zero);
    t = std::move(n);
  }
  for (long i = 0; i < width; ++i) t[i] = m_b.gate_mux(over, t[i], zero);
  return t;
}

YOSYS_WORD YOSYS_WORD_LOWERING::shift_signed(const YOSYS_WORD& x, const YOSYS_WORD& s, YOSYS_SIGNAL fill, long width) {
  // The offset below needs at least one amount bit.
  if (s.empty()) return shift_down(x, s, fill, width);
  // Amounts of magnitude `span` or more move every bit out of the result.
  const long span = static_cast<long>(x.size()) + width;
  // m is the smallest value with 2^m >= span, so m + 1 signed bits cover every amount that
  // matters: span 16 gives m 4 and 5 bits.
  size_t m = 0;
  while ((1L << m) < span) ++m;
  YOSYS_WORD amount = s;
  YOSYS_SIGNAL out_of_range = YOSYS_SIGNAL::constant(false);
  if (s.size() > m + 1) {
    // The amount fits in m + 1 signed bits when every bit above bit m repeats it.
    std::vector<YOSYS_SIGNAL> differ;
    for (size_t k = m + 1; k < s.size(); ++k) differ.push_back(m_b.gate_xor(s[k], s[m]));
    out_of_range = m_b.gate_all(CDB_COMB_OR, differ);
    amount.assign(s.begin(), s.begin() + static_cast<long>(m) + 1);
  }
  // x[i + s] = padded[i + s + 2^(n-1)]: the amount offset by half its range is unsigned, its sign
  // bit flipped.
  const long offset = 1L << (amount.size() - 1);
  // With a 3-bit amount the offset is 4: -1 is 111, flipped to 011, so result bit i reads padded[i
  // + 3], which is x[i - 1].
  YOSYS_WORD padded(offset, fill);
  padded.insert(padded.end(), x.begin(), x.end());
  amount.back() = !amount.back();
  YOSYS_WORD y = shift_down(padded, amount, fill, width);
  // The cut amount says nothing about a distance that did not fit, so `fill` replaces those
  // results.
  for (YOSYS_SIGNAL& b : y) b = m_b.gate_mux(out_of_range, b, fill);
  return y;
}
