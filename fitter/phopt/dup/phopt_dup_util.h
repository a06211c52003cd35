// Location helpers of the duplication passes: where a load terminal sits (across hierarchy
// boundaries), the centre of mass and the boxes of load sets, and the polygon of a user placement
// region. Static operations only.
#pragma once

#include <vector>

#include "ktl_bbox_2d_sys.h"
#include "phopt_bbox.h"

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;

class PHOPT_DUP_UTIL {
 public:
  // The placed location of the load's atom; for a hierarchy node the mean of the loads beyond the
  // boundary. (0, 0) and false without an atom or a location.
  static bool get_iterm_loc(const CDB_ATOM_ITERM* iterm, float* x, float* y);
  // The mean location of the leaf loads beyond the boundary terminal; (0, 0) and false when none
  // counts. A load without a location is an internal error outside customer builds.
  static bool get_hier_loc(const CDB_ATOM_ITERM* iterm, float* x, float* y);
  // The mean location of the loads; every load must have one and the list must not be empty.
  static void get_center_of_mass(const std::vector<CDB_ATOM_ITERM*>& loads, float* x, float* y);
  // A fresh box of the loads that have a location.
  static PHOPT_BBOX get_load_bbox(const std::vector<CDB_ATOM_ITERM*>& loads);
  // Adds the direct loads of the output to the box in fanout order; false at the first load
  // without a location (what was added stays).
  static bool get_fanout_bbox(const CDB_ATOM_OTERM* oterm, PHOPT_BBOX* box);
  // The box list of the atom's region when it has several boxes; null for a null atom, an atom
  // without region assignment (constraint source 16384), a floating region, a region without
  // record or one of a single box (its box is the region constraint). The list belongs to the host.
  static const std::vector<KTL::BBOX_2D<int>>* get_region_polygon(const CDB_ATOM_NODE* atom);
  // Whether the polygon holds the point (inside any of its boxes).
  static bool polygon_contains(const std::vector<KTL::BBOX_2D<int>>& polygon, int x, int y);
};
