// Lowers the word-level arithmetic, comparison and shift cells of a Yosys netlist to the gates the
// synthesis gate netlist has (AND, OR, XOR, two-input multiplexers): ripple-carry adders, array
// multipliers, restoring dividers, comparators from a subtraction's carry, barrel shifters of
// multiplexer layers.
// Operands are given LSB first, already extended to the width the operation works in.
#pragma once

#include "yosys_gate_builder.h"

class YOSYS_WORD_LOWERING {
 public:
  explicit YOSYS_WORD_LOWERING(YOSYS_GATE_BUILDER& builder) : m_b(builder) {}

  // a + b + carry_in, as wide as a (b as wide as a); `carry_out` (optional) receives the carry.
  YOSYS_WORD add(const YOSYS_WORD& a, const YOSYS_WORD& b, YOSYS_SIGNAL carry_in, YOSYS_SIGNAL* carry_out = nullptr);
  YOSYS_WORD subtract(const YOSYS_WORD& a, const YOSYS_WORD& b);
  YOSYS_WORD negate(const YOSYS_WORD& a);
  // The product modulo 2^width (a and b as wide as the result).
  YOSYS_WORD multiply(const YOSYS_WORD& a, const YOSYS_WORD& b);
  // Unsigned restoring division of words of one width: quotient and remainder (division by 0
  // gives all ones and a).
  void divide(const YOSYS_WORD& a, const YOSYS_WORD& b, YOSYS_WORD* quotient, YOSYS_WORD* remainder);
  // The two's complement magnitude of a signed word.
  YOSYS_WORD magnitude(const YOSYS_WORD& a);
  // `a` negated where `negate` is 1.
  YOSYS_WORD negate_if(const YOSYS_SIGNAL& negate, const YOSYS_WORD& a);
  // a < b for words of one width, read signed or unsigned.
  YOSYS_SIGNAL less_than(const YOSYS_WORD& a, const YOSYS_WORD& b, bool is_signed);

  // result[i] = x[i + s] for i below `width`, with the unsigned amount `s`; bits past the top of x
  // read `fill`.
  YOSYS_WORD shift_down(const YOSYS_WORD& x, const YOSYS_WORD& s, YOSYS_SIGNAL fill, long width);
  // result[i] = x[i - s] (x as wide as the result); bits below the bottom read 0.
  YOSYS_WORD shift_up(const YOSYS_WORD& x, const YOSYS_WORD& s);
  // result[i] = x[i + s] with the two's-complement amount `s`; bits outside x read `fill`.
  YOSYS_WORD shift_signed(const YOSYS_WORD& x, const YOSYS_WORD& s, YOSYS_SIGNAL fill, long width);

 private:
  // Amount bits that can move a bit within `span`; the OR of the rest (any set: all shifted out).
  YOSYS_SIGNAL split_amount(const YOSYS_WORD& s, long span, YOSYS_WORD* low);

  YOSYS_GATE_BUILDER& m_b;
};
