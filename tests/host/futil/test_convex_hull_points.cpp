// The host convex hull's walk over the grid cells it covers: rings around the centroid, nearest
// first, in a fixed order within a ring; only covered cells; a fresh walk after reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "futil_convex_hull.h"

namespace {

using CELLS = std::vector<std::pair<int, int>>;

std::vector<std::pair<int, int>> walk(FUTIL_CONVEX_HULL& hull, int limit = 100000) {
  std::vector<std::pair<int, int>> out;
  int x = 0, y = 0;
  while (static_cast<int>(out.size()) < limit && hull.get_next_point(x, y)) out.emplace_back(x, y);
  return out;
}

// Pins at grid points, in the hull's units.
FUTIL_CONVEX_HULL hull_of(const std::vector<std::pair<int, int>>& pins) {
  FUTIL_CONVEX_HULL h(40.0, 50.0);
  for (const auto& [x, y] : pins) h.get_spine_data(0).add_node(x * 40.0, y * 50.0, 0.0);
  return h;
}

}  // namespace

TEST(ConvexHullPoints, SquareIsWalkedRingByRingFromItsCentroid) {
  FUTIL_CONVEX_HULL h = hull_of({{10, 10}, {14, 10}, {14, 14}, {10, 14}});
  const auto cells = walk(h);
  // Every cell of the 5 x 5 square once, nothing else.
  ASSERT_EQ(cells.size(), 25u);
  const std::set<std::pair<int, int>> distinct(cells.begin(), cells.end());
  EXPECT_EQ(distinct.size(), 25u);
  for (const auto& [x, y] : cells) EXPECT_TRUE(x >= 10 && x <= 14 && y >= 10 && y <= 14) << x << "," << y;
  // The centroid first, then its ring starting at the low corner: along the low row, up the high
  // column, back along the high row, down the low column.
  const std::vector<std::pair<int, int>> first{{12, 12}, {11, 11}, {12, 11}, {13, 11}, {13, 12},
                                               {13, 13}, {12, 13}, {11, 13}, {11, 12}, {10, 10}};
  EXPECT_EQ(CELLS(cells.begin(), cells.begin() + 10), first);
  // Rings never come back nearer.
  int ring = 0;
  for (const auto& [x, y] : cells) {
    const int r = std::max(std::abs(x - 12), std::abs(y - 12));
    EXPECT_GE(r, ring);
    ring = r;
  }
  // The same pins walk the same way; reset starts again.
  FUTIL_CONVEX_HULL again = hull_of({{10, 14}, {14, 14}, {10, 10}, {14, 10}});
  EXPECT_EQ(walk(again), cells);
  h.reset_points();
  EXPECT_EQ(walk(h, 3), CELLS(cells.begin(), cells.begin() + 3));
}

TEST(ConvexHullPoints, DegenerateHullsAndTriangles) {
  struct CASE {
    std::vector<std::pair<int, int>> pins;
    size_t cells;
  } cases[] = {
      {{}, 0},                            // no pins: no cells
      {{{5, 7}}, 1},                      // one pin: its cell
      {{{5, 7}, {5, 7}}, 1},              // the same point twice
      {{{2, 3}, {6, 3}}, 5},              // a row segment: its five cells
      {{{0, 0}, {4, 0}, {0, 4}}, 15},     // a right triangle with its diagonal cells
  };
  for (const CASE& c : cases) {
    FUTIL_CONVEX_HULL h = hull_of(c.pins);
    const auto cells = walk(h);
    EXPECT_EQ(cells.size(), c.cells) << c.pins.size() << " pins";
    for (const auto& [x, y] : cells) EXPECT_TRUE(x >= 0 && y >= 0);
  }
  // A triangle's cells lie on or under its diagonal.
  FUTIL_CONVEX_HULL t = hull_of({{0, 0}, {4, 0}, {0, 4}});
  for (const auto& [x, y] : walk(t)) EXPECT_LE(x + y, 4) << x << "," << y;
  int x = -7, y = -7;
  EXPECT_FALSE(t.get_next_point(x, y));
  EXPECT_EQ(x, -7);
}
