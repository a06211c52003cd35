#include <gtest/gtest.h>

#include <vector>

#include "place_timing.h"

namespace {

// pin -> LUT a -> LUT b -> register f -> output pin o, and pin -> LUT c -> output pin o2; a, b
// and f share LAB 0 at cell (3, 5), c sits alone at (10, 5).
struct CHAIN {
  PLACE_PROBLEM p;
  std::vector<int> x{0, 3, 3, 3, 3, 10, 10}, y{5, 5, 5, 5, 0, 5, 0}, lab{-1, 0, 0, 0, -1, 1, -1};
  CHAIN() {
    auto atom = [&](PLACE_BLOCK_KIND b, LBLK_ATOM_KIND k) {
      PLACE_ATOM a;
      a.block = b;
      a.desc.kind = k;
      p.atoms.push_back(a);
    };
    atom(PLACE_BLOCK_KIND::IO, LBLK_ATOM_KIND::OTHER);        // 0 pin
    atom(PLACE_BLOCK_KIND::LAB_ATOM, LBLK_ATOM_KIND::LUT);    // 1 a
    atom(PLACE_BLOCK_KIND::LAB_ATOM, LBLK_ATOM_KIND::LUT);    // 2 b
    atom(PLACE_BLOCK_KIND::LAB_ATOM, LBLK_ATOM_KIND::FF);     // 3 f
    atom(PLACE_BLOCK_KIND::IO, LBLK_ATOM_KIND::OTHER);        // 4 o
    atom(PLACE_BLOCK_KIND::LAB_ATOM, LBLK_ATOM_KIND::LUT);    // 5 c
    atom(PLACE_BLOCK_KIND::IO, LBLK_ATOM_KIND::OTHER);        // 6 o2
    const std::vector<std::vector<int>> nets = {{0, 1, 5}, {1, 2}, {2, 3}, {3, 4}, {5, 6}};
    for (size_t k = 0; k < nets.size(); ++k) {
      PLACE_NET n;
      n.atoms = nets[k];
      p.nets.push_back(n);
      for (int a : n.atoms) p.atoms[static_cast<size_t>(a)].nets.push_back(static_cast<int>(k));
    }
    for (auto [a, k] : {std::pair{1, 0}, {2, 1}, {3, 2}, {5, 0}}) {
      p.atoms[static_cast<size_t>(a)].desc.data_nets = {k};
      p.atoms[static_cast<size_t>(a)].desc.num_data_inputs = p.atoms[static_cast<size_t>(a)].desc.kind == LBLK_ATOM_KIND::LUT;
    }
  }
};

}  // namespace

// Worst delay and criticalities by hand: pin -> a 287 + 42 (pad), a from pin A 398 + 70; a -> b
// in the LAB 100, b from pin A 468; b -> f dedicated 0, setup 66: 1431 ps. f -> o: 144 + 350 + 14
// = 508 (slack 923). pin -> c 507 + 42, c 468, c -> o2 350 + 14: 1381 (slack 50).
TEST(PlaceTiming, WorstDelayAndCriticalitiesOfAPlacedChain) {
  CHAIN c;
  PLACE_TIMING t(c.p);
  ASSERT_EQ(t.connections(), 6u);
  t.analyse(c.x, c.y, c.lab);
  EXPECT_DOUBLE_EQ(t.worst_delay_ps(), 1431.0);
  const struct {
    int net, load;
    double crit;
  } cases[] = {{0, 1, 1.0}, {1, 1, 1.0}, {2, 1, 1.0}, {3, 1, 1.0 - 923.0 / 1431.0},
               {0, 2, 1.0 - 50.0 / 1431.0}, {4, 1, 1.0 - 50.0 / 1431.0}};
  for (const auto& k : cases)
    EXPECT_NEAR(t.criticality(static_cast<size_t>(t.connection_start(static_cast<size_t>(k.net)) + k.load - 1)), k.crit,
                1e-5)
        << "net " << k.net << " load " << k.load;
}

// Moving c next to the pin and its output pad makes its path the shorter one by more; taking b out
// of the LAB (one cell away) adds the inter-cell hop and loses the dedicated register input.
TEST(PlaceTiming, DelaysFollowThePlacement) {
  CHAIN c;
  PLACE_TIMING t(c.p);
  c.lab[2] = 2, c.x[2] = 4;  // b one cell right, in its own LAB: 468 + 224 + 468 + 224 + 66
  t.analyse(c.x, c.y, c.lab);
  EXPECT_DOUBLE_EQ(t.worst_delay_ps(), 329.0 + 468 + 224 + 468 + 224 + 66);
  c.x[5] = 1, c.y[5] = 1, c.x[6] = 1, c.y[6] = 0;  // c: 1 + 4 cells from the pin, 1 from o2
  t.analyse(c.x, c.y, c.lab);
  const double c_path = (192 + 158 + 42) + 468 + (192 + 32 + 14);
  EXPECT_NEAR(t.criticality(static_cast<size_t>(t.connection_start(4))), 1.0 - (t.worst_delay_ps() - c_path) / t.worst_delay_ps(),
              1e-5);
}
