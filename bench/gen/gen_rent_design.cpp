/*
 * Grows the netlist from level 0 upward, drawing LUT inputs only from signals that already exist,
 * so no combinational loop can form, then connects the flip-flop data inputs and the output pins.
 * One closure draws a power-law distance, used both for level gaps and by the second closure,
 * which picks a signal near the reader's scaled position. The order of the random draws is part of
 * the result for a seed.
 */
#include "gen_rent_design.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gen_level_start.h"

std::unique_ptr<CDB_ATOM_NETLIST> gen_rent_design(const GEN_RENT_PARAMS& p) {
  CDB_TEST_BUILDER b;
  PLACE_RNG rng(p.seed);
  GEN_LEVEL_START start = gen_level_start(b, p.atoms, p.ff_percent, p.depth);
  const int pins = start.pins, ffs = start.ffs, depth = start.depth, width = start.width;
  const std::vector<CDB_ATOM_OTERM*>& inputs = start.inputs;
  const std::vector<CDB_ATOM_NODE*>& bank = start.bank;
  std::vector<std::vector<CDB_ATOM_OTERM*>>& level = start.level;
  // Pareto-distributed wire spans: density falling as span^-(2 - rent).
  const double tail = std::clamp(1.0 - p.rent, 0.05, 0.95);
  auto span = [&](int limit) {
    // Inverts the Pareto distribution. With rent 0.6 the tail is 0.4, so a draw of 0.5 gives 2^2.5
    // = 5.66 and a span of 4.
    double r = std::pow(1.0 - rng.unit(), -1.0 / tail);
    // The limit applies before the cast, so a huge draw cannot overflow int; the result lies
    // between 0 and limit - 1.
    return static_cast<int>(std::min<double>(r, std::max(1, limit))) - 1;
  };
  // The input pins are spread among level 0's flip-flop outputs.
  std::vector<CDB_ATOM_OTERM*> zero;
  for (int i = 0; i < ffs; ++i) {
    zero.push_back(level[0][static_cast<size_t>(i)]);
    // With 1200 flip-flops and 16 pins a pin follows every 75th flip-flop. Pins are drawn at
    // random, so one may appear twice and another not at all.
    if (i % std::max(1, ffs / pins) == 0) zero.push_back(inputs[static_cast<size_t>(rng.below(pins))]);
  }
  level[0] = std::move(zero);
  // A signal of a level at a power-law distance from the position (scaled to the level's size).
  auto near = [&](const std::vector<CDB_ATOM_OTERM*>& from, int pos, int of) {
    const int n = static_cast<int>(from.size());
    const int centre = static_cast<int>(static_cast<long long>(pos) * n / std::max(1, of));
    const int d = span(n / 2 + 1);
    return from[static_cast<size_t>(std::clamp(rng.below(2) ? centre + d : centre - d, 0, n - 1))];
  };
  std::vector<CDB_ATOM_OTERM*> hubs;
  const int hub_count = std::max(1, width * depth * p.hubs_per_mille / 1000);
  static const int s_input_counts[10] = {2, 3, 3, 4, 4, 4, 4, 5, 5, 6};
  int luts = 0;
  for (int l = 1; l <= depth; ++l) {
    level.emplace_back();
    for (int i = 0; i < width; ++i) {
      const int k = s_input_counts[rng.below(10)];
      std::vector<CDB_ATOM_OTERM*> ins{near(level[static_cast<size_t>(l - 1)], i, width)};
      for (int tries = 0; static_cast<int>(ins.size()) < k && tries < 4 * k; ++tries) {
        CDB_ATOM_OTERM* s = nullptr;
        // A hub is a LUT already made, possibly in the present level.
        if (!hubs.empty() && rng.below(100) == 0) {
          s = hubs[static_cast<size_t>(rng.below(static_cast<int>(hubs.size())))];
        } else {
          // The span is at most l - 1, so the gap reaches back to level 0 at the furthest.
          const int gap = rng.below(3) ? 1 : 1 + span(l);
          s = near(level[static_cast<size_t>(std::max(0, l - gap))], i, width);
        }
        if (std::find(ins.begin(), ins.end(), s) == ins.end()) ins.push_back(s);
      }
      const int n = static_cast<int>(ins.size());
      CDB_ATOM_OTERM* o = CDB_TEST_BUILDER::out(b.lut("lut" + std::to_string(luts++), ins, gen_lut_mask(rng, n)));
      level.back().push_back(o);
      // Spreads the hubs over the first half of the levels: 4380 LUTs there and 17 hubs give each
      // LUT a chance of 1 in 257.
      if (static_cast<int>(hubs.size()) < hub_count && l <= depth / 2 && rng.below(std::max(1, width * depth / 2 / hub_count)) == 0)
        hubs.push_back(o);
    }
  }
  // The last quarter of the levels feeds the bank (closing the register-to-register paths); the last
  // level feeds the outputs.
  CDB_ATOM_NETLIST* nl = b.netlist();
  // Depth 40 gives levels 31 to 40; depth 1 gives level 1.
  const int first_fed = std::max(1, depth - std::max(1, depth / 4) + 1);
  for (int i = 0; i < ffs; ++i) {
    const int l = first_fed + rng.below(depth - first_fed + 1);
    nl->connect(bank[static_cast<size_t>(i)]->get_input_term_by_type(DB_FF_DATA), near(level[static_cast<size_t>(l)], i, ffs));
  }
  for (int i = 0; i < pins; ++i) b.output("out" + std::to_string(i), near(level.back(), i, pins));
  return b.release();
}
