// The values the Yosys JSON reader wires while it builds the gate netlist, and the small gate
// builder (AND, OR, XOR, two-input multiplexer) the word-level lowerings use. The builder folds
// constants and repeated inputs, so a counter's "+ 1" or a shift by a constant leaves no gates.
#pragma once

#include <vector>

#include "cdb_sgate_types.h"

class CDB_SGATE_OTERM;

// One bit of a connection in the file: a net number, or a constant ('0', '1', 'x').
struct YOSYS_BIT {
  int net = -1;
  char constant = 'x';
  bool is_net() const { return net >= 0; }
  static YOSYS_BIT zero() {
    YOSYS_BIT b;
    b.constant = '0';
    return b;
  }
};

// Where an input takes its value from: a bit of the file, or a gate output made by the reader, or a
// constant; read true or inverted.
struct YOSYS_SIGNAL {
  CDB_SGATE_OTERM* oterm = nullptr;  // when !from_bit; null = constant `value`
  YOSYS_BIT bit;
  bool from_bit = true;
  bool value = false;
  bool invert = false;

  static YOSYS_SIGNAL of(YOSYS_BIT b, bool inv = false) {
    YOSYS_SIGNAL s;
    s.bit = b;
    s.invert = inv;
    return s;
  }
  static YOSYS_SIGNAL of(CDB_SGATE_OTERM* ot, bool inv = false) {
    YOSYS_SIGNAL s;
    s.from_bit = false;
    s.oterm = ot;
    s.invert = inv;
    return s;
  }
  static YOSYS_SIGNAL constant(bool v) {
    YOSYS_SIGNAL s;
    s.from_bit = false;
    s.value = v;
    return s;
  }
  YOSYS_SIGNAL operator!() const {
    YOSYS_SIGNAL s = *this;
    s.invert = !s.invert;
    return s;
  }
  // True with the value in `v` when the signal is a constant (x and z read as 0).
  bool is_constant(bool* v) const {
    if (from_bit) {
      if (bit.is_net()) return false;
      *v = (bit.constant == '1') != invert;
      return true;
    }
    if (oterm != nullptr) return false;
    *v = value != invert;
    return true;
  }
  // The same source, read the same way (`inverted`: read the other way).
  bool same_source(const YOSYS_SIGNAL& o) const {
    if (from_bit != o.from_bit) return false;
    if (from_bit) return bit.is_net() && o.bit.is_net() && bit.net == o.bit.net;
    return oterm != nullptr && oterm == o.oterm;
  }
};

using YOSYS_WORD = std::vector<YOSYS_SIGNAL>;  // LSB first

class YOSYS_GATE_BUILDER {
 public:
  virtual ~YOSYS_GATE_BUILDER() = default;

  // Folded gates: constants and repeated inputs make no gate.
  YOSYS_SIGNAL gate_and(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b);
  YOSYS_SIGNAL gate_or(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b);
  YOSYS_SIGNAL gate_xor(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b);
  YOSYS_SIGNAL gate_mux(const YOSYS_SIGNAL& sel, const YOSYS_SIGNAL& d0, const YOSYS_SIGNAL& d1);
  // Wide AND / OR / XOR of any number of inputs (empty: the neutral value).
  YOSYS_SIGNAL gate_all(CDB_COMB_TYPE type, const std::vector<YOSYS_SIGNAL>& ins);

 protected:
  // Makes the gate itself; the folding is done.
  virtual CDB_SGATE_OTERM* make_comb(CDB_COMB_TYPE type, const std::vector<YOSYS_SIGNAL>& ins) = 0;
  virtual CDB_SGATE_OTERM* make_mux(const YOSYS_SIGNAL& sel, const YOSYS_SIGNAL& d0, const YOSYS_SIGNAL& d1) = 0;
};
