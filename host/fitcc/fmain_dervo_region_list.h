// Placement regions by id: each is floating or fixed and covers a list of inclusive grid rectangles
// (one rectangle: a plain box; several: a polygon; none: no point). Origin and second corner are
// the corners of the rectangles' bounding box.
#pragma once

#include <algorithm>
#include <vector>

#include "ktl_bbox_2d_sys.h"

// A rectangle of a region is the host's integer grid box (inclusive corners).
using FMAIN_REGION_BOX = KTL::BBOX_2D<int>;

struct FMAIN_REGION_XR {
  std::vector<FMAIN_REGION_BOX> boxes;
  bool contains(int x, int y) const {
    for (const FMAIN_REGION_BOX& b : boxes)
      if (b.contains(x, y)) return true;
    return false;
  }
};

class FMAIN_DERVO_REGION_LIST {
 public:
  // Adds a region; ids count from 0 in creation order.
  int add_region(bool floating, std::vector<FMAIN_REGION_BOX> boxes) {
    m_regions.push_back(REGION{floating, FMAIN_REGION_XR{std::move(boxes)}});
    return static_cast<int>(m_regions.size()) - 1;
  }
  bool has_region(int id) const { return id >= 0 && id < static_cast<int>(m_regions.size()); }
  bool is_floating(int id) const { return has_region(id) && m_regions[static_cast<size_t>(id)].floating; }
  // Null for an unknown id.
  const FMAIN_REGION_XR* get_xr(int id) const { return has_region(id) ? &m_regions[static_cast<size_t>(id)].xr : nullptr; }
  // False for an unknown id or a region without rectangles.
  bool get_origin(int id, int* x, int* y) const { return corner(id, true, x, y); }
  bool get_second_corner(int id, int* x, int* y) const { return corner(id, false, x, y); }
  size_t size() const { return m_regions.size(); }

 private:
  struct REGION {
    bool floating;
    FMAIN_REGION_XR xr;
  };
  bool corner(int id, bool low, int* x, int* y) const {
    const FMAIN_REGION_XR* xr = get_xr(id);
    if (!xr || xr->boxes.empty()) return false;
    int cx = low ? xr->boxes[0].xlo : xr->boxes[0].xhi, cy = low ? xr->boxes[0].ylo : xr->boxes[0].yhi;
    for (const FMAIN_REGION_BOX& b : xr->boxes) {
      cx = low ? std::min(cx, b.xlo) : std::max(cx, b.xhi);
      cy = low ? std::min(cy, b.ylo) : std::max(cy, b.yhi);
    }
    if (x) *x = cx;
    if (y) *y = cy;
    return true;
  }
  std::vector<REGION> m_regions;
};
