/*
 * Reduces each requested gate by Boolean identities first and calls the derived class's make_comb
 * or make_mux only when no identity applies. Constants are tested before the comparisons of
 * sources. Inversion costs no gate: it travels in the returned signal's flag, so a caller must
 * carry the whole signal and not just its output.
 */
#include "yosys_gate_builder.h"

namespace {

// Constants are compared by effective value because same_source() is false for them; a file '0'
// thus equals an inverted constant 1.
bool identical(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b) {
  bool va = false, vb = false;
  if (a.is_constant(&va) && b.is_constant(&vb)) return va == vb;
  return a.same_source(b) && a.invert == b.invert;
}

bool opposite(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b) { return identical(a, !b); }

}  // namespace

YOSYS_SIGNAL YOSYS_GATE_BUILDER::gate_and(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b) {
  bool v = false;
  if (a.is_constant(&v)) return v ? b : YOSYS_SIGNAL::constant(false);
  if (b.is_constant(&v)) return v ? a : YOSYS_SIGNAL::constant(false);
  if (identical(a, b)) return a;
  if (opposite(a, b)) return YOSYS_SIGNAL::constant(false);
  return YOSYS_SIGNAL::of(make_comb(CDB_COMB_AND, {a, b}));
}

YOSYS_SIGNAL YOSYS_GATE_BUILDER::gate_or(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b) {
  bool v = false;
  if (a.is_constant(&v)) return v ? YOSYS_SIGNAL::constant(true) : b;
  if (b.is_constant(&v)) return v ? YOSYS_SIGNAL::constant(true) : a;
  if (identical(a, b)) return a;
  if (opposite(a, b)) return YOSYS_SIGNAL::constant(true);
  return YOSYS_SIGNAL::of(make_comb(CDB_COMB_OR, {a, b}));
}

YOSYS_SIGNAL YOSYS_GATE_BUILDER::gate_xor(const YOSYS_SIGNAL& a, const YOSYS_SIGNAL& b) {
  bool v = false;
  if (a.is_constant(&v)) return v ? !b : b;
  if (b.is_constant(&v)) return v ? !a : a;
  if (identical(a, b)) return YOSYS_SIGNAL::constant(false);
  if (opposite(a, b)) return YOSYS_SIGNAL::constant(true);
  // Inversions move to the output: the gate reads its inputs true.
  YOSYS_SIGNAL ta = a, tb = b;
  // Two inversions cancel and one survives: !a XOR b becomes XOR(a, b) read inverted, !a XOR !b
  // plain XOR(a, b).
  const bool inv = ta.invert != tb.invert;
  ta.invert = tb.invert = false;
  return YOSYS_SIGNAL::of(make_comb(CDB_COMB_XOR, {ta, tb}), inv);
}

YOSYS_SIGNAL YOSYS_GATE_BUILDER::gate_mux(const YOSYS_SIGNAL& sel, const YOSYS_SIGNAL& d0, const YOSYS_SIGNAL& d1) {
  bool v = false;
  if (sel.is_constant(&v)) return v ? d1 : d0;
  if (identical(d0, d1)) return d0;
  bool v0 = false, v1 = false;
  // Data 0,1 gives sel itself; 1,0 gives !sel.
  if (d0.is_constant(&v0) && d1.is_constant(&v1)) return v1 ? sel : !sel;  // d0 != d1 here
  return YOSYS_SIGNAL::of(make_mux(sel, d0, d1));
}

// Folds constants only; repeated or opposite inputs stay in the gate. For XOR, {!a, 1, b} toggles
// flip twice and leaves plain XOR(a, b).
YOSYS_SIGNAL YOSYS_GATE_BUILDER::gate_all(CDB_COMB_TYPE type, const std::vector<YOSYS_SIGNAL>& ins) {
  std::vector<YOSYS_SIGNAL> kept;
  bool flip = false;
  for (const YOSYS_SIGNAL& s : ins) {
    bool v = false;
    if (s.is_constant(&v)) {
      if (type == CDB_COMB_AND && !v) return YOSYS_SIGNAL::constant(false);
      if (type == CDB_COMB_OR && v) return YOSYS_SIGNAL::constant(true);
      if (type == CDB_COMB_XOR && v) flip = !flip;
      // What reaches here is neutral, or an XOR 1 already counted in flip.
      continue;
    }
    if (type == CDB_COMB_XOR) {
      YOSYS_SIGNAL t = s;
      flip = flip != t.invert;
      t.invert = false;
      kept.push_back(t);
    } else {
      kept.push_back(s);
    }
  }
  // flip changes only for XOR, so an empty OR yields false.
  if (kept.empty()) return YOSYS_SIGNAL::constant(type == CDB_COMB_AND ? true : flip);
  if (kept.size() == 1) return flip ? !kept[0] : kept[0];
  return YOSYS_SIGNAL::of(make_comb(type, kept), flip);
}
