/*
 * Sizes the design, then fills the caller's builder in dependency order: a flip-flop needs its
 * clock and data signals first.
 */
#include "gen_level_start.h"

#include <algorithm>
#include <string>

GEN_LEVEL_START gen_level_start(CDB_TEST_BUILDER& b, int atoms, int ff_percent, int depth) {
  GEN_LEVEL_START s;
  s.pins = std::clamp(atoms / 1000, 16, 400);
  s.ffs = std::max(1, atoms * ff_percent / 100);
  s.depth = std::max(1, depth);
  // With 10000 atoms, 20 % flip-flops and depth 12: (10000 - 2000 - 32 - 1) / 12 = 663.
  s.width = std::max(1, (atoms - s.ffs - 2 * s.pins - 1) / s.depth);
  s.clk = CDB_TEST_BUILDER::out(b.input("clk"));
  for (int i = 0; i < s.pins; ++i) s.inputs.push_back(CDB_TEST_BUILDER::out(b.input("in" + std::to_string(i))));
  s.level.resize(1);
  for (int i = 0; i < s.ffs; ++i) {
    CDB_ATOM_NODE* ff = b.ff("ff" + std::to_string(i), s.inputs[static_cast<size_t>(i % s.pins)], s.clk);
    s.bank.push_back(ff);
    s.level[0].push_back(CDB_TEST_BUILDER::out(ff));
  }
  return s;
}

uint64_t gen_lut_mask(PLACE_RNG& rng, int inputs) {
  // Two inputs keep the low 4 bits; six need all 64, where the shift would be undefined.
  return rng.next() & ((inputs >= 6) ? ~0ull : ((1ull << (1u << inputs)) - 1));
}
