/*
 * Collects the LABs an atom could move to and hands them out one at a time. The constructor runs
 * init, which finds the source LAB, takes the region limits and starts either the hull scan or the
 * distance scan. Both scans put a LAB through region_admits, ok_lab and ok_pulse_width before
 * adding it to m_candidates. After the sort, next_loc walks the list with m_index. When init gives
 * up early the list is simply empty, so the user sees no candidates instead of an error.
 */
#include "phopt_cluster_gen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "phopt_assert.h"
#include "phopt_convex_hull.h"
#include "phopt_design.h"
#include "phopt_dup_util.h"
#include "phopt_labmgr_interface.h"
#include "phopt_load_settings.h"

PHOPT_CLUSTER_GEN::PHOPT_CLUSTER_GEN(CDB_ATOM_NODE* node, CDB_ATOM_NODE* partner)
    : m_node(node), m_partner(partner), m_max_distance(s_max_distance), m_use_hull(s_use_convex_hull) {
  init();
}

void PHOPT_CLUSTER_GEN::init() {
  m_xlo = m_ylo = m_xhi = m_yhi = -1;
  if (m_use_hull && m_node && PHOPT_DESIGN::Get()) {
    m_hull = FUTIL_CONVEX_HULL(40.0, 50.0);
    phopt_convex_hull_init(m_hull, m_node, PHOPT_PACKED_ACTION_MOVE);
  }
  // Reset ahead of the early returns below, so that a repeated init that gives up leaves no old
  // candidates behind.
  m_index = 0;
  m_candidates.clear();
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const PHOPT_LABMGR_INTERFACE* mgr = design ? design->get_lab_mgr() : nullptr;
  if (!mgr || !m_node) return;
  // A negative coordinate or a missing LAB leaves no source point to measure from.
  if (m_node->get_eplace_x() < 0.0f || m_node->get_eplace_y() < 0.0f) return;
  const int own_lab = mgr->get_lab(m_node, nullptr, nullptr);
  float sx = 0.0f, sy = 0.0f;
  if (own_lab == -1 || !mgr->get_lab_location(own_lab, &sx, &sy)) return;
  const int r = design->get_fencel_id(m_node);
  if (m_partner) {
    const int rp = design->get_fencel_id(m_partner);
    // Both atoms end up in one LAB, so their fence regions must agree: 2 with 2 or -1 with -1 goes
    // on, while 2 with 3 or 2 with -1 yields no candidates.
    if ((r >= 0 || rp >= 0) && r != rp) return;
  }
  get_region_constraint(&m_xlo, &m_ylo, &m_xhi, &m_yhi);
  const std::vector<KTL::BBOX_2D<int>>* p1 = get_region_polygon(m_node);
  const std::vector<KTL::BBOX_2D<int>>* p2 = get_region_polygon(m_partner);
  // A polygon shared by both atoms needs testing only once.
  if (p2 == p1) p2 = nullptr;
  if (m_use_hull)
    scan_hull(own_lab, sx, sy, r, p1, p2);
  else
    scan_by_distance(own_lab, sx, sy, r, p1, p2);
  // Host choice: LABs at equal distance keep LAB index order.
  std::stable_sort(m_candidates.begin(), m_candidates.end());
}

bool PHOPT_CLUSTER_GEN::region_admits(int x, int y, const std::vector<KTL::BBOX_2D<int>>* p1,
                                      const std::vector<KTL::BBOX_2D<int>>* p2) const {
  // The limits are inclusive: with a range of 4 to 9, both 4 and 9 are admitted.
  if (m_xlo != -1 && x < m_xlo) return false;
  if (m_ylo != -1 && y < m_ylo) return false;
  if (m_xhi != -1 && x > m_xhi) return false;
  if (m_yhi != -1 && y > m_yhi) return false;
  if (p1 && !PHOPT_DUP_UTIL::polygon_contains(*p1, x, y)) return false;
  if (p2 && !PHOPT_DUP_UTIL::polygon_contains(*p2, x, y)) return false;
  return true;
}

void PHOPT_CLUSTER_GEN::scan_by_distance(int own_lab, float sx, float sy, int fencel_id,
                                         const std::vector<KTL::BBOX_2D<int>>* p1,
                                         const std::vector<KTL::BBOX_2D<int>>* p2) {
  const PHOPT_LABMGR_INTERFACE* mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  const float max_distance = static_cast<float>(m_max_distance);
  for (int lab = 0; lab < mgr->num_labs(); ++lab) {
    if (lab == own_lab || !mgr->is_lab_modifiable(lab)) continue;
    float lx = 0.0f, ly = 0.0f;
    if (!mgr->get_lab_location(lab, &lx, &ly)) continue;
    if (!region_admits(static_cast<int>(lx), static_cast<int>(ly), p1, p2)) continue;
    const float d = std::fabs(lx - sx) + std::fabs(ly - sy);
    // From (10, 5) to (13, 1) the distance is 3 + 4 = 7, so a maximum of 6 drops the LAB. Testing
    // this first spares distant LABs the slot walks in the checks below.
    if (d > max_distance) continue;
    if (!ok_lab(lab, fencel_id) || !ok_pulse_width(m_node, lab) || !ok_pulse_width(m_partner, lab)) continue;
    m_candidates.push_back({lab, d, lx, ly});
  }
}

void PHOPT_CLUSTER_GEN::scan_hull(int own_lab, float sx, float sy, int fencel_id,
                                  const std::vector<KTL::BBOX_2D<int>>* p1, const std::vector<KTL::BBOX_2D<int>>* p2) {
  const PHOPT_LABMGR_INTERFACE* mgr = PHOPT_DESIGN::Get()->get_lab_mgr();
  // This scan finds LABs by coordinates, so the source location must map back to own_lab;
  // otherwise the test that skips the atom's own LAB would compare ids from two lookups that
  // disagree.
  if (own_lab != mgr->fetch_lab_id_at_location(sx, sy, 0.0f))
    PHOPT_INTERNAL_ERROR("cluster_id == lab_mgr->fetch_lab_id_at_location(src_x, src_y)");
  // In 64 bits: a large distance setting must not wrap the point budget.
  const long long side = 2LL * m_max_distance + 1;
  // A distance of 3 gives a side of 7 and at most 49 cells. A negative distance needs its own
  // case, since squaring would make it positive: -3 gives a side of -5 and 25 cells.
  const long long points = m_max_distance < 0 ? 0 : side * side;
  for (long long i = 0; i < points; ++i) {
    int hx = 0, hy = 0;
    // The hull may run out of cells before the budget is used up.
    if (!m_hull.get_next_point(hx, hy)) break;
    const int lab = mgr->fetch_lab_id_at_location(static_cast<float>(hx), static_cast<float>(hy), 0.0f);
    if (lab == -1 || lab == own_lab) continue;
    if (!region_admits(hx, hy, p1, p2)) continue;
    if (!ok_lab(lab, fencel_id) || !mgr->is_lab_modifiable(lab) || !ok_pulse_width(m_node, lab) ||
        !ok_pulse_width(m_partner, lab))
      continue;
    // With the ordinal as distance, the sort in init keeps the hull order; rejected cells merely
    // leave gaps in the numbers.
    m_candidates.push_back({lab, static_cast<float>(i), static_cast<float>(hx), static_cast<float>(hy)});
  }
}

bool PHOPT_CLUSTER_GEN::next_loc(int* x, int* y, int* lab) {
  if (m_index >= static_cast<int>(m_candidates.size())) return false;
  // Adding a half and truncating rounds the location: 12.4 becomes 12 and 12.6 becomes 13.
  const PHOPT_CLUSTER_DIST& c = m_candidates[static_cast<size_t>(m_index++)];
  *x = static_cast<int>(c.x + 0.5f);
  *y = static_cast<int>(c.y + 0.5f);
  *lab = c.lab;
  return true;
}

bool PHOPT_CLUSTER_GEN::ok_lab(int lab, int fencel_id) const {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const PHOPT_LABMGR_INTERFACE* mgr = design ? design->get_lab_mgr() : nullptr;
  if (!mgr) return true;
  std::vector<CDB_ATOM_NODE*> slots;
  mgr->get_lab_slots(lab, &slots);
  for (const CDB_ATOM_NODE* atom : slots) {
    if (!atom) continue;
    if (atom->is_lutram()) return false;
    if (fencel_id >= 0) {
      const int own = design->get_fencel_id(atom);
      // Atoms without a fence region do not block: for region 2, a LAB holding regions -1 and 2
      // passes, one holding 3 does not.
      if (own >= 0 && own != fencel_id) return false;
    }
  }
  return true;
}

namespace {
const CDB_ATOM_OTERM* async_clear_source(const CDB_ATOM_NODE* ff) {
  const CDB_ATOM_ITERM* clr = ff->get_input_term_by_type(DB_CLR);
  return clr ? clr->get_source() : nullptr;
}
}  // namespace

// Gathers the distinct pairs the LAB would hold with this flip-flop added, and stops as soon as a
// limit breaks. At most one pair of kind 3 and two pairs of kind 2 may be present; the last two
// lines restrict the combinations further.
bool PHOPT_CLUSTER_GEN::ok_pulse_width(const CDB_ATOM_NODE* atom, int lab) const {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!atom || !atom->is_ff() || !design || !design->is_recompile_place_fixup()) return true;
  using PAIR = std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*>;
  PAIR own;
  if (!PHOPT_DESIGN::get_clken(atom, own)) return true;
  const PHOPT_LABMGR_INTERFACE* mgr = design->get_lab_mgr();
  if (!mgr) return true;
  // (clock source, clock-enable source) -> pulse-width kind; a LAB holds few pairs, so a list.
  std::vector<std::pair<PAIR, int>> kinds;
  const int k0 = PHOPT_DESIGN::get_pulse_width(atom);
  kinds.push_back({own, k0});
  bool flag3 = k0 == 3;
  int count2 = k0 == 2 ? 1 : 0;
  // A flip-flop without a clear terminal gives null, so two such flip-flops count as having the
  // same clear.
  const CDB_ATOM_OTERM* s6 = async_clear_source(atom);
  bool mixed = false;
  std::vector<CDB_ATOM_NODE*> slots;
  mgr->get_lab_slots(lab, &slots);
  for (const CDB_ATOM_NODE* a : slots) {
    PAIR pair;
    if (!a || !a->is_ff() || !PHOPT_DESIGN::get_clken(a, pair)) continue;
    // Noted before the pair lookup, because a differing clear matters even when the pair is
    // already known.
    if (async_clear_source(a) != s6) mixed = true;
    const int k = PHOPT_DESIGN::get_pulse_width(a);
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const std::pair<PAIR, int>& e) { return e.first == pair; });
    if (it != kinds.end()) {
      // One pair must keep one kind. A repeated pair is not counted again, so three flip-flops on
      // the same pair of kind 2 add one to count2.
      if (it->second != k) return false;
      continue;
    }
    kinds.push_back({pair, k});
    if (k == 3) {
      if (flag3) return false;
      flag3 = true;
    } else if (k == 2) {
      if (++count2 == 3) return false;
    }
  }
  // With differing clears, one pair of kind 2 is the most and kind 3 is ruled out. With a common
  // clear, two pairs of kind 2 pass alone, and one of each kind passes, but two of kind 2 beside a
  // kind 3 do not.
  if (mixed) return count2 < 2 && !flag3;
  return !(count2 >= 2 && flag3);
}

void PHOPT_CLUSTER_GEN::get_region_constraint(int* xlo, int* ylo, int* xhi, int* yhi) const {
  *xlo = *ylo = *xhi = *yhi = -1;
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || !m_node) return;
  design->get_atom_location_constraint(m_node, xlo, ylo, xhi, yhi);
  if (!m_partner) return;
  int pxlo = -1, pylo = -1, pxhi = -1, pyhi = -1;
  design->get_atom_location_constraint(m_partner, &pxlo, &pylo, &pxhi, &pyhi);
  // The tighter limit wins and -1 gives way to any real one: lower limits 4 and 7 give 7, upper
  // limits 20 and 15 give 15. If the boxes do not overlap, lower exceeds upper and region_admits
  // turns down every point.
  auto lower = [](int* mine, int theirs) {
    if (theirs != -1 && (*mine == -1 || *mine < theirs)) *mine = theirs;
  };
  auto upper = [](int* mine, int theirs) {
    if (theirs != -1 && (*mine == -1 || *mine > theirs)) *mine = theirs;
  };
  lower(xlo, pxlo);
  lower(ylo, pylo);
  upper(xhi, pxhi);
  upper(yhi, pyhi);
}

const std::vector<KTL::BBOX_2D<int>>* PHOPT_CLUSTER_GEN::get_region_polygon(const CDB_ATOM_NODE* atom) const {
  return PHOPT_DUP_UTIL::get_region_polygon(atom);
}
