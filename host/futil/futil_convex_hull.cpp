#include "futil_convex_hull.h"

#include <algorithm>
#include <cmath>

FUTIL_CONVEX_HULL::FUTIL_CONVEX_HULL(double x_scale, double y_scale) : m_x_scale(x_scale), m_y_scale(y_scale) {}

int FUTIL_CONVEX_HULL::routing_delay(int x1, int y1, int x2, int y2) const {
  const double d = std::fabs(static_cast<double>(x1) - x2) * m_x_scale + std::fabs(static_cast<double>(y1) - y2) * m_y_scale;
  return static_cast<int>(std::lround(d));
}

std::vector<FUTIL_CONVEX_HULL_SPINE_DATA::NODE> FUTIL_CONVEX_HULL::get_hull() const {
  using NODE = FUTIL_CONVEX_HULL_SPINE_DATA::NODE;
  std::vector<NODE> pts;
  for (const auto& s : m_spine) pts.insert(pts.end(), s.get_nodes().begin(), s.get_nodes().end());
  std::sort(pts.begin(), pts.end(), [](const NODE& a, const NODE& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  pts.erase(std::unique(pts.begin(), pts.end(), [](const NODE& a, const NODE& b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  if (pts.size() < 3) return pts;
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
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k - 1);
  return hull;
}

void FUTIL_CONVEX_HULL::get_centroid(int* x, int* y) const {
  double wmin = 0.0;
  bool any = false;
  for (const auto& s : m_spine)
    for (const auto& n : s.get_nodes()) {
      if (!std::isfinite(n.weight) || !std::isfinite(n.x) || !std::isfinite(n.y)) return;
      wmin = any ? std::min(wmin, n.weight) : n.weight;
      any = true;
    }
  if (!any) return;
  double sw = 0.0, sx = 0.0, sy = 0.0;
  for (const auto& s : m_spine)
    for (const auto& n : s.get_nodes()) {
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
  if (x) *x = static_cast<int>(std::lround(m_x_scale != 0.0 ? cx / m_x_scale : cx));
  if (y) *y = static_cast<int>(std::lround(m_y_scale != 0.0 ? cy / m_y_scale : cy));
}
