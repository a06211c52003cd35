// Candidate LABs for an atom that sits in a LAB (and for a partner that moves with it into the same
// LAB): every other modifiable LAB within "phopt_cluster_gen_max_distance" (Manhattan, grid units)
// of the atom's LAB that the placement region, the region polygon, the LUT-RAM and fence rules and
// the pulse-width rule admit, nearest first; with "phopt_cluster_gen_use_convex_hull" the LABs
// under the cells of a convex hull of the atom's connections, in hull order. Built on the stack by its user; the location evaluator
// reads the candidates in the order next_loc hands them out.
#pragma once

#include <vector>

#include "futil_convex_hull.h"
#include "ktl_bbox_2d_sys.h"

class CDB_ATOM_NODE;

class PHOPT_CLUSTER_GEN {
 public:
  struct PHOPT_CLUSTER_DIST {
    int lab;
    float dist;
    float x;  // the LAB's location
    float y;
    // Nearer first; equal distances are equivalent.
    bool operator<(const PHOPT_CLUSTER_DIST& o) const { return dist < o.dist; }
  };

  PHOPT_CLUSTER_GEN(CDB_ATOM_NODE* node, CDB_ATOM_NODE* partner);

  // Fills and sorts the candidates.
  void init();
  // The next candidate LAB and its location (rounded to the nearest cell); false when all are out.
  bool next_loc(int* x, int* y, int* lab);

  // Whether the LAB may take an atom of fence region r (-1: none): no LUT-RAM in it and, for r >= 0,
  // no atom of another fence region.
  bool ok_lab(int lab, int fencel_id) const;
  // Whether a flip-flop may join the LAB's registers on a place-fixup recompile without breaking the
  // pulse-width rules of its clock and clock-enable pairs (other atoms always may).
  bool ok_pulse_width(const CDB_ATOM_NODE* atom, int lab) const;
  // The atom's placement-region box tightened by the partner's (-1: unbounded).
  void get_region_constraint(int* xlo, int* ylo, int* xhi, int* yhi) const;
  const std::vector<KTL::BBOX_2D<int>>* get_region_polygon(const CDB_ATOM_NODE* atom) const;

  const std::vector<PHOPT_CLUSTER_DIST>& get_candidates() const { return m_candidates; }

 private:
  // Whether (x, y) lies inside the region box and the polygons that apply.
  bool region_admits(int x, int y, const std::vector<KTL::BBOX_2D<int>>* p1,
                     const std::vector<KTL::BBOX_2D<int>>* p2) const;
  void scan_by_distance(int own_lab, float sx, float sy, int fencel_id, const std::vector<KTL::BBOX_2D<int>>* p1,
                        const std::vector<KTL::BBOX_2D<int>>* p2);
  // The hull's cells in order, at most (2 * max distance + 1)^2 of them; a candidate's dist is its
  // cell's ordinal.
  void scan_hull(int own_lab, float sx, float sy, int fencel_id, const std::vector<KTL::BBOX_2D<int>>* p1,
                 const std::vector<KTL::BBOX_2D<int>>* p2);

  FUTIL_CONVEX_HULL m_hull{40.0, 50.0};
  CDB_ATOM_NODE* m_node;
  CDB_ATOM_NODE* m_partner;
  std::vector<PHOPT_CLUSTER_DIST> m_candidates;
  int m_index = 0;
  int m_max_distance;
  bool m_use_hull;
  int m_xlo = -1, m_ylo = -1, m_xhi = -1, m_yhi = -1;  // region box of init
};
