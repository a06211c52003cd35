/*
 * Builds the netlist from level 0 upward: each new LUT reads only levels that are already
 * complete, so no combinational loop can form, and the flip-flop data inputs are connected last.
 * One random generator serves every choice, so an added, removed or moved draw changes all that
 * follows for the same seed.
 */
#include "gen_layered_design.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gen_level_start.h"

std::unique_ptr<CDB_ATOM_NETLIST> gen_layered_design(const GEN_LAYERED_PARAMS& p) {
  CDB_TEST_BUILDER b;
  PLACE_RNG rng(p.seed);
  GEN_LEVEL_START start = gen_level_start(b, p.atoms, p.ff_percent, p.depth);
  const int pins = start.pins, ffs = start.ffs, depth = start.depth, width = start.width;
  const std::vector<CDB_ATOM_OTERM*>& inputs = start.inputs;
  const std::vector<CDB_ATOM_NODE*>& bank = start.bank;
  std::vector<std::vector<CDB_ATOM_OTERM*>>& level = start.level;
  // A signal of the level near the position (scaled to the level's size), within the window.
  auto near = [&](const std::vector<CDB_ATOM_OTERM*>& from, int pos, int of) {
    const int n = static_cast<int>(from.size());
    // The 64-bit product keeps large designs from overflowing. Position 50 of 100 maps to centre
    // 10 in a level of 20.
    int centre = static_cast<int>(static_cast<long long>(pos) * n / std::max(1, of));
    // Window 24 around centre 100 gives indices 88 to 111.
    int at = std::clamp(centre - p.window / 2 + rng.below(std::max(1, p.window)), 0, n - 1);
    return from[static_cast<size_t>(at)];
  };
  static const int s_input_counts[10] = {2, 3, 3, 4, 4, 4, 5, 5, 6, 6};
  int luts = 0;
  for (int l = 1; l <= depth; ++l) {
    level.emplace_back();
    for (int i = 0; i < width; ++i) {
      const int k = s_input_counts[rng.below(10)];
      std::vector<CDB_ATOM_OTERM*> ins;
      // Repeated signals are dropped, so the tries are capped; a small level or window can leave a
      // LUT with fewer than k inputs, and the mask is therefore sized from the inputs found.
      for (int tries = 0; static_cast<int>(ins.size()) < k && tries < 4 * k; ++tries) {
        const auto& from = (l >= 2 && rng.below(8) == 0) ? level[static_cast<size_t>(l - 2)] : level[static_cast<size_t>(l - 1)];
        // The flip-flops stop reading the input pins once their data inputs are connected below,
        // so these level 1 reads are what keeps pins in use.
        CDB_ATOM_OTERM* s = (l == 1 && rng.below(64) == 0) ? inputs[static_cast<size_t>(rng.below(pins))] : near(from, i, width);
        if (std::find(ins.begin(), ins.end(), s) == ins.end()) ins.push_back(s);
      }
      const int n = static_cast<int>(ins.size());
      level.back().push_back(CDB_TEST_BUILDER::out(b.lut("lut" + std::to_string(luts++), ins, gen_lut_mask(rng, n))));
    }
  }
  // The last level feeds the bank (closing the register-to-register paths) and the outputs.
  CDB_ATOM_NETLIST* nl = b.netlist();
  for (int i = 0; i < ffs; ++i)
    nl->connect(bank[static_cast<size_t>(i)]->get_input_term_by_type(DB_FF_DATA), near(level.back(), i, ffs));
  for (int i = 0; i < pins; ++i) b.output("out" + std::to_string(i), near(level.back(), i, pins));
  return b.release();
}
