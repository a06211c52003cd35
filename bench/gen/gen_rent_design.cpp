#include "gen_rent_design.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cdb_test_builder.h"
#include "place_rng.h"

std::unique_ptr<CDB_ATOM_NETLIST> gen_rent_design(const GEN_RENT_PARAMS& p) {
  CDB_TEST_BUILDER b;
  PLACE_RNG rng(p.seed);
  const int pins = std::clamp(p.atoms / 1000, 16, 400);
  const int ffs = std::max(1, p.atoms * p.ff_percent / 100);
  const int depth = std::max(1, p.depth);
  const int width = std::max(1, (p.atoms - ffs - 2 * pins - 1) / depth);
  // Pareto-distributed wire spans: density falling as span^-(2 - rent).
  const double tail = std::clamp(1.0 - p.rent, 0.05, 0.95);
  auto span = [&](int limit) {
    double r = std::pow(1.0 - rng.unit(), -1.0 / tail);
    return static_cast<int>(std::min<double>(r, std::max(1, limit))) - 1;
  };
  CDB_ATOM_OTERM* clk = CDB_TEST_BUILDER::out(b.input("clk"));
  std::vector<CDB_ATOM_OTERM*> inputs;
  for (int i = 0; i < pins; ++i) inputs.push_back(CDB_TEST_BUILDER::out(b.input("in" + std::to_string(i))));
  // The flip-flops come first (their data inputs are connected at the end); level 0 is their
  // outputs with the input pins spread among them.
  std::vector<CDB_ATOM_NODE*> bank;
  std::vector<std::vector<CDB_ATOM_OTERM*>> level(1);
  for (int i = 0; i < ffs; ++i) {
    CDB_ATOM_NODE* ff = b.ff("ff" + std::to_string(i), inputs[static_cast<size_t>(i % pins)], clk);
    bank.push_back(ff);
    level[0].push_back(CDB_TEST_BUILDER::out(ff));
    if (i % std::max(1, ffs / pins) == 0) level[0].push_back(inputs[static_cast<size_t>(rng.below(pins))]);
  }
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
        if (!hubs.empty() && rng.below(100) == 0) {
          s = hubs[static_cast<size_t>(rng.below(static_cast<int>(hubs.size())))];
        } else {
          const int gap = rng.below(3) ? 1 : 1 + span(l);
          s = near(level[static_cast<size_t>(std::max(0, l - gap))], i, width);
        }
        if (std::find(ins.begin(), ins.end(), s) == ins.end()) ins.push_back(s);
      }
      const int n = static_cast<int>(ins.size());
      uint64_t mask = rng.next() & ((n >= 6) ? ~0ull : ((1ull << (1u << n)) - 1));
      CDB_ATOM_OTERM* o = CDB_TEST_BUILDER::out(b.lut("lut" + std::to_string(luts++), ins, mask));
      level.back().push_back(o);
      if (static_cast<int>(hubs.size()) < hub_count && l <= depth / 2 && rng.below(std::max(1, width * depth / 2 / hub_count)) == 0)
        hubs.push_back(o);
    }
  }
  // The last quarter of the levels feeds the bank (closing the register-to-register paths); the last
  // level feeds the outputs.
  CDB_ATOM_NETLIST* nl = b.netlist();
  const int first_fed = std::max(1, depth - std::max(1, depth / 4) + 1);
  for (int i = 0; i < ffs; ++i) {
    const int l = first_fed + rng.below(depth - first_fed + 1);
    nl->connect(bank[static_cast<size_t>(i)]->get_input_term_by_type(DB_FF_DATA), near(level[static_cast<size_t>(l)], i, ffs));
  }
  for (int i = 0; i < pins; ++i) b.output("out" + std::to_string(i), near(level.back(), i, pins));
  return b.release();
}
