/*
 * Turns weighted pins into a pull point, a hull and a walk over the grid cells that hull covers.
 * get_centroid and get_hull read both spine sets afresh at each call, in hull units.
 * get_next_point calls them once at the start of a walk, converts the hull to grid units and then
 * steps outwards ring by ring, asking covers about each candidate cell. Its position lives in
 * m_walk, so pins added during a walk have no effect until reset_points.
 */
#include "futil_convex_hull.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

FUTIL_CONVEX_HULL::FUTIL_CONVEX_HULL(double x_scale, double y_scale) : m_x_scale(x_scale), m_y_scale(y_scale) {}

// With scales 10 and 20, going from (1,2) to (4,1) costs 3 * 10 + 1 * 20 = 50.
int FUTIL_CONVEX_HULL::routing_delay(int x1, int y1, int x2, int y2) const {
  const double d = std::fabs(static_cast<double>(x1) - x2) * m_x_scale + std::fabs(static_cast<double>(y1) - y2) * m_y_scale;
  return static_cast<int>(std::lround(d));
}

std::vector<FUTIL_CONVEX_HULL_SPINE_DATA::NODE> FUTIL_CONVEX_HULL::get_hull() const {
  using NODE = FUTIL_CONVEX_HULL_SPINE_DATA::NODE;
  std::vector<NODE> pts;
  for (const auto& s : m_spine) pts.insert(pts.end(), s.get_nodes().begin(), s.get_nodes().end());
  // The chain below needs points by x, then y; this also puts duplicates side by side for unique.
  // Dropping a duplicate's weight is harmless, because the hull uses coordinates alone.
  std::sort(pts.begin(), pts.end(), [](const NODE& a, const NODE& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  pts.erase(std::unique(pts.begin(), pts.end(), [](const NODE& a, const NODE& b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  if (pts.size() < 3) return pts;
  // Positive when o, a, b turn left, zero when they lie on one line. The loops pop on zero as
  // well, which removes collinear points.
  auto cross = [](const NODE& o, const NODE& a, const NODE& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  // Monotone chain: lower hull left to right, then upper hull right to left.
  std::vector<NODE> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // Starts at the last point but one, as the last is already on the hull. The bound t keeps this
  // pass from popping the finished lower hull.
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // The upper pass ends on the starting point again, so the repeated entry is cut off. For (0,0),
  // (1,1), (2,2) this leaves the two end points.
  hull.resize(k - 1);
  return hull;
}

void FUTIL_CONVEX_HULL::get_centroid(int* x, int* y) const {
  double wmin = 0.0;
  bool any = false;
  for (const auto& s : m_spine)
    for (const auto& n : s.get_nodes()) {
      // Checked in the first pass, before any output is written, so one bad pin leaves the
      // caller's presets intact.
      if (!std::isfinite(n.weight) || !std::isfinite(n.x) || !std::isfinite(n.y)) return;
      wmin = any ? std::min(wmin, n.weight) : n.weight;
      any = true;
    }
  if (!any) return;
  double sw = 0.0, sx = 0.0, sy = 0.0;
  for (const auto& s : m_spine)
    for (const auto& n : s.get_nodes()) {
      // Weights 3 and 5 become 1 and 3; pins at x 0 and 8 then give (0 * 1 + 8 * 3) / 4 = 6. The
      // shift also keeps the sum positive when weights are zero or negative.
      const double w = n.weight - wmin + 1.0;
      sw += w;
      sx += w * n.x;
      sy += w * n.y;
    }
  // The weighted mean is inside the hull; clamping to the hull's box only guards rounding.
  const std::vector<FUTIL_CONVEX_HULL_SPINE_DATA::NODE> hull = get_hull();
  double xlo = hull.front().x, xhi = xlo, ylo = hull.front().y, yhi = ylo;
  for (const auto& n : hull) {
    xlo = std::min(xlo, n.x), xhi = std::max(xhi, n.x);
    ylo = std::min(ylo, n.y), yhi = std::max(yhi, n.y);
  }
  const double cx = std::clamp(sx / sw, xlo, xhi);
  const double cy = std::clamp(sy / sw, ylo, yhi);
  // A zero scale leaves the coordinate undivided instead of dividing by zero.
  if (x) *x = static_cast<int>(std::lround(m_x_scale != 0.0 ? cx / m_x_scale : cx));
  if (y) *y = static_cast<int>(std::lround(m_y_scale != 0.0 ? cy / m_y_scale : cy));
}

namespace {

using HULL_NODE = FUTIL_CONVEX_HULL_SPINE_DATA::NODE;

double segment_distance(double px, double py, const HULL_NODE& a, const HULL_NODE& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // t is the projection of the point along the segment, clamped to its ends; a segment of no
  // length uses point a.
  double t = len2 > 0.0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - px, ey = a.y + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

// Cell k (0-based) of square ring r around (cx, cy): 8r cells, r > 0.
void ring_cell(int cx, int cy, long long r, long long k, long long* x, long long* y) {
  // Each side leaves its end corner to the next, so no cell comes twice. For r = 1 around (5,5), k
  // = 0 gives (4,4), k = 2 (6,4), k = 4 (6,6) and k = 6 (4,6).
  const long long side = 2 * r;
  if (k < side) {  // low row, x rising
    *x = cx - r + k, *y = cy - r;
  } else if (k < 2 * side) {  // high column, y rising
    *x = cx + r, *y = cy - r + (k - side);
  } else if (k < 3 * side) {  // high row, x falling
    *x = cx + r - (k - 2 * side), *y = cy + r;
  } else {  // low column, y falling
    *x = cx - r, *y = cy + r - (k - 3 * side);
  }
}

}  // namespace

bool FUTIL_CONVEX_HULL::covers(double x, double y) const {
  const std::vector<HULL_NODE>& h = m_walk.grid_hull;
  if (h.empty()) return false;
  if (h.size() == 1) return segment_distance(x, y, h[0], h[0]) <= 0.5;
  // Two points enclose no area, so for them nearness to the segment decides alone.
  bool inside = h.size() >= 3;
  for (size_t i = 0; i < h.size(); ++i) {
    const HULL_NODE& a = h[i];
    const HULL_NODE& b = h[(i + 1) % h.size()];
    if (segment_distance(x, y, a, b) <= 0.5) return true;
    // Counter-clockwise: inside is left of every edge.
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0.0) inside = false;
  }
  return inside;
}

bool FUTIL_CONVEX_HULL::get_next_point(int& x, int& y) {
  WALK& w = m_walk;
  if (!w.started) {
    w.started = true;
    // get_centroid writes nothing without usable pins, so a surviving (-1,-1) ends the walk below.
    w.cx = -1, w.cy = -1;
    get_centroid(&w.cx, &w.cy);
    w.grid_hull = get_hull();
    for (HULL_NODE& n : w.grid_hull) {
      if (m_x_scale != 0.0) n.x /= m_x_scale;
      if (m_y_scale != 0.0) n.y /= m_y_scale;
    }
    if (w.grid_hull.empty() || (w.cx == -1 && w.cy == -1)) {
      w.done = true;
    } else {
      double far = 0.0;
      for (const HULL_NODE& n : w.grid_hull)
        far = std::max({far, std::fabs(n.x - w.cx), std::fabs(n.y - w.cy)});
      // Covered cells lie at most half a cell outside the hull: a reach of 2 gives ceil(2.5) = 3.
      // The end test below lets one further ring pass as margin.
      w.last_ring = static_cast<long long>(std::ceil(far + 0.5));
    }
  }
  while (!w.done) {
    long long px = w.cx, py = w.cy;
    if (w.ring == 0) {
      w.ring = 1, w.pos = 0;
    } else {
      ring_cell(w.cx, w.cy, w.ring, w.pos, &px, &py);
      if (++w.pos == 8 * w.ring) ++w.ring, w.pos = 0;
    }
    // Set before the cell is tested, so the final cell can still be returned and the next call
    // stops.
    if (w.ring > w.last_ring + 1) w.done = true;
    // Rings may run past the grid's low edge or the int range; such cells are skipped and the walk
    // goes on.
    if (px < 0 || py < 0 || px > INT32_MAX || py > INT32_MAX) continue;
    if (!covers(static_cast<double>(px), static_cast<double>(py))) continue;
    x = static_cast<int>(px);
    y = static_cast<int>(py);
    return true;
  }
  return false;
}
