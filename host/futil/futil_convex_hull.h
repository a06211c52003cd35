// Convex hull of weighted pins for early placement. The caller scales grid coordinates into the
// hull's units (x by the x scale, y by the y scale) and adds each pin with a weight to one of the two
// spine sets; the hull gives the grid location the pins pull to and an estimate of the routing delay
// between two grid points.
#pragma once

#include <vector>

// One set of weighted points in hull units.
class FUTIL_CONVEX_HULL_SPINE_DATA {
 public:
  struct NODE {
    double x, y, weight;
  };
  void add_node(double x, double y, double weight) { m_nodes.push_back(NODE{x, y, weight}); }
  const std::vector<NODE>& get_nodes() const { return m_nodes; }
  bool empty() const { return m_nodes.empty(); }

 private:
  std::vector<NODE> m_nodes;
};

class FUTIL_CONVEX_HULL {
 public:
  FUTIL_CONVEX_HULL(double x_scale, double y_scale);

  double get_x_scale() const { return m_x_scale; }
  double get_y_scale() const { return m_y_scale; }
  // Spine set 0 or 1 (any other index is set 1).
  FUTIL_CONVEX_HULL_SPINE_DATA& get_spine_data(int index) { return m_spine[index == 0 ? 0 : 1]; }
  const FUTIL_CONVEX_HULL_SPINE_DATA& get_spine_data(int index) const { return m_spine[index == 0 ? 0 : 1]; }

  // Host choice: the routing-delay estimate is the Manhattan distance between the grid points with
  // a column step costing the x scale and a row step the y scale (picoseconds), rounded.
  int routing_delay(int x1, int y1, int x2, int y2) const;

  // Host choice: both spine sets count alike. Weights are shifted so that the least weight counts 1
  // (every pin pulls, the heavier the more); the target is the weighted mean of the pins, which lies
  // in their convex hull, taken back to the grid (divided by the scales, rounded) and kept to the
  // hull's bounding box. Without pins (or with a weight that is not finite) *x and *y stay as the
  // caller preset them.
  void get_centroid(int* x, int* y) const;

  // The convex hull of all pins in hull units, counter-clockwise from the lowest-x (then lowest-y)
  // point, without collinear points; fewer than three points when the pins are degenerate.
  std::vector<FUTIL_CONVEX_HULL_SPINE_DATA::NODE> get_hull() const;

  // The grid cells the hull covers, one a call; false when none is left (x and y are then left
  // alone). Host choice: the cells are walked in square rings around the centroid (get_centroid),
  // nearest ring first; each ring starts at its lowest-x, lowest-y corner and runs along the low
  // row, up the high column, back along the high row and down the low column. A cell is covered
  // when its centre lies in the hull taken back to the grid, or within half a cell of it (so a hull
  // of one or two pins covers their cells and the cells between them). The walk takes the pins as
  // they are at its first call; reset_points starts it again.
  bool get_next_point(int& x, int& y);
  void reset_points() { m_walk = WALK(); }

 private:
  struct WALK {
    bool started = false;
    bool done = false;
    int cx = 0, cy = 0;
    long long ring = 0;  // ring number (Chebyshev distance from the centroid)
    long long pos = 0;   // next cell of the ring
    long long last_ring = 0;
    std::vector<FUTIL_CONVEX_HULL_SPINE_DATA::NODE> grid_hull;  // hull in grid units
  };
  bool covers(double x, double y) const;

  double m_x_scale;
  double m_y_scale;
  FUTIL_CONVEX_HULL_SPINE_DATA m_spine[2];
  WALK m_walk;
};
