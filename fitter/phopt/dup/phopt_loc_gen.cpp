/*
 * Hands out candidate grid locations for an atom one at a time. Construction builds a box around
 * the critical terminal and the sources of the atom's inputs, widens it by one where the grid
 * allows, and fits it to the atom's region. next_loc then walks this box, in full if it is small
 * or else by sampling, and passes on the places the design accepts.
 */
#include "phopt_loc_gen.h"

#include <algorithm>
#include <cmath>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_design.h"

PHOPT_LOC_GEN::PHOPT_LOC_GEN(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical)
    : m_node(oterm->get_my_node()), m_oterm(oterm), m_critical(critical) {
  init();
}

void PHOPT_LOC_GEN::init() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  m_x0 = m_y0 = -1;
  if (design && m_critical) design->get_iterm_location(m_critical, &m_x0, &m_y0);
  m_xmin = m_xmax = m_x0;
  m_ymin = m_ymax = m_y0;
  m_count = 0;
  m_budget = 100;
  get_fanin_iterms();
  get_search_limits();
  apply_region_constraints();
  const long long area = static_cast<long long>(m_xmax - m_xmin + 1) * (m_ymax - m_ymin + 1);
  // Boxes above 100 cells are sampled. An area of 250 with three fanin points gives m_start 4,
  // m_end 104 and step 2.5: index 0 is the critical location, 1 to 3 are the fanin points, then
  // samples fall on cells 0, 2, 5 and so on up to 247.
  if (area > m_budget) {
    m_start = static_cast<int>(m_fanin_points.size()) + 1;
    m_end = m_start + m_budget;
    m_step = static_cast<float>(static_cast<double>(area) / m_budget);
  } else {
    m_start = 0;
    m_end = static_cast<int>(std::max(0LL, area));
    m_step = 1.0f;
  }
}

void PHOPT_LOC_GEN::get_fanin_iterms() {
  m_fanin_points.clear();
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || !m_node) return;
  for (CDB_ATOM_ITERM* in : m_node->iterms()) {
    if (in->get_usages().empty()) continue;
    if (!PHOPT_DESIGN::oterm_depends_on_iterm(m_node, m_oterm, in)) continue;
    if (PHOPT_DESIGN::is_global_signal(in)) continue;
    const CDB_ATOM_OTERM* src = in->get_source(CDB_TRAVERSE::HIERARCHICAL);
    int x = -1, y = -1;
    if (!src || !design->get_oterm_location(src, &x, &y)) continue;
    m_fanin_points.push_back({in, x, y});
  }
}

void PHOPT_LOC_GEN::get_search_limits() {
  for (const FANIN_POINT& p : m_fanin_points) {
    if (p.x < 0 || p.y < 0) continue;
    m_xmin = std::min(m_xmin, p.x);
    m_xmax = std::max(m_xmax, p.x);
    m_ymin = std::min(m_ymin, p.y);
    m_ymax = std::max(m_ymax, p.y);
  }
  int nx = 0, ny = 0;
  if (PHOPT_DESIGN* design = PHOPT_DESIGN::Get()) design->get_nx_and_ny(&nx, &ny);
  if (m_xmin > 0) --m_xmin;
  if (m_xmax < nx - 1) ++m_xmax;
  if (m_ymin >= 1) --m_ymin;
  if (m_ymax < ny - 1) ++m_ymax;
}

void PHOPT_LOC_GEN::apply_region_constraints() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || !m_node) return;
  int xlo = -1, ylo = -1, xhi = -1, yhi = -1;
  design->get_atom_location_constraint(m_node, &xlo, &ylo, &xhi, &yhi);
  // Each set bound clamps both corners, so a box outside the region lands on its edge.
  auto raise_to = [](int bound, int* lo, int* hi) {
    if (bound == -1) return;
    *lo = std::max(*lo, bound);
    *hi = std::max(*hi, bound);
  };
  auto lower_to = [](int bound, int* lo, int* hi) {
    if (bound == -1) return;
    *hi = std::min(*hi, bound);
    *lo = std::min(*lo, bound);
  };
  raise_to(xlo, &m_xmin, &m_xmax);
  raise_to(ylo, &m_ymin, &m_ymax);
  lower_to(xhi, &m_xmin, &m_xmax);
  lower_to(yhi, &m_ymin, &m_ymax);
}

void PHOPT_LOC_GEN::box_cell(long long k, int* x, int* y) const {
  // Cells are numbered column by column. With m_xmin 10 and rows 2 to 5, cell 6 is x 11, y 4. The
  // box must hold at least one row, as h is the divisor.
  const long long h = m_ymax - m_ymin + 1;
  *x = static_cast<int>(m_xmin + k / h);
  *y = static_cast<int>(m_ymin + k % h);
}

bool PHOPT_LOC_GEN::next_loc(int* x, int* y) {
  // A box still at -1, as when no critical location was set and no region bound raised it, yields
  // no candidates.
  if (m_xmin < 0 || m_ymin < 0) return false;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design) return false;
  while (m_count < m_end) {
    // The counter advances before the tests, so a rejected index is not tried again and the next
    // call resumes behind it.
    const int i = m_count++;
    int px = -1, py = -1;
    if (m_step > 1.0f) {
      if (i == 0) {
        px = m_x0;
        py = m_y0;
      } else if (i < m_start) {
        px = m_fanin_points[static_cast<size_t>(i - 1)].x;
        py = m_fanin_points[static_cast<size_t>(i - 1)].y;
      } else {
        box_cell(static_cast<long long>(std::floor(static_cast<float>(i - m_start) * m_step)), &px, &py);
      }
    } else {
      box_cell(i, &px, &py);
    }
    if (px < 0 || py < 0) continue;
    if (!design->can_lcell_go_to_location(px, py)) continue;
    *x = px;
    *y = py;
    return true;
  }
  return false;
}
