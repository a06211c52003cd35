#include "gen_layered_design.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cdb_test_builder.h"
#include "place_rng.h"

std::unique_ptr<CDB_ATOM_NETLIST> gen_layered_design(const GEN_LAYERED_PARAMS& p) {
  CDB_TEST_BUILDER b;
  PLACE_RNG rng(p.seed);
  const int pins = std::clamp(p.atoms / 1000, 16, 400);
  const int ffs = std::max(1, p.atoms * p.ff_percent / 100);
  const int depth = std::max(1, p.depth);
  const int width = std::max(1, (p.atoms - ffs - 2 * pins - 1) / depth);
  CDB_ATOM_OTERM* clk = CDB_TEST_BUILDER::out(b.input("clk"));
  std::vector<CDB_ATOM_OTERM*> inputs;
  for (int i = 0; i < pins; ++i) inputs.push_back(CDB_TEST_BUILDER::out(b.input("in" + std::to_string(i))));
  // The flip-flops come first (their data inputs are connected at the end); level 0 is their outputs.
  std::vector<CDB_ATOM_NODE*> bank;
  std::vector<std::vector<CDB_ATOM_OTERM*>> level(1);
  for (int i = 0; i < ffs; ++i) {
    CDB_ATOM_NODE* ff = b.ff("ff" + std::to_string(i), inputs[static_cast<size_t>(i % pins)], clk);
    bank.push_back(ff);
    level[0].push_back(CDB_TEST_BUILDER::out(ff));
  }
  // A signal of the level near the position (scaled to the level's size), within the window.
  auto near = [&](const std::vector<CDB_ATOM_OTERM*>& from, int pos, int of) {
    const int n = static_cast<int>(from.size());
    int centre = static_cast<int>(static_cast<long long>(pos) * n / std::max(1, of));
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
      for (int tries = 0; static_cast<int>(ins.size()) < k && tries < 4 * k; ++tries) {
        const auto& from = (l >= 2 && rng.below(8) == 0) ? level[static_cast<size_t>(l - 2)] : level[static_cast<size_t>(l - 1)];
        CDB_ATOM_OTERM* s = (l == 1 && rng.below(64) == 0) ? inputs[static_cast<size_t>(rng.below(pins))] : near(from, i, width);
        if (std::find(ins.begin(), ins.end(), s) == ins.end()) ins.push_back(s);
      }
      const int n = static_cast<int>(ins.size());
      uint64_t mask = rng.next() & ((n >= 6) ? ~0ull : ((1ull << (1u << n)) - 1));
      level.back().push_back(CDB_TEST_BUILDER::out(b.lut("lut" + std::to_string(luts++), ins, mask)));
    }
  }
  // The last level feeds the bank (closing the register-to-register paths) and the outputs.
  CDB_ATOM_NETLIST* nl = b.netlist();
  for (int i = 0; i < ffs; ++i)
    nl->connect(bank[static_cast<size_t>(i)]->get_input_term_by_type(DB_FF_DATA), near(level.back(), i, ffs));
  for (int i = 0; i < pins; ++i) b.output("out" + std::to_string(i), near(level.back(), i, pins));
  return b.release();
}
