/*
 * Pulls atoms that have a locked rectangle into it, in atom order. Before clustering it only
 * clamps early coordinates; afterwards it takes a misplaced atom out of its LAB and appends a new
 * LAB for it inside the rectangle. A map of taken cells, shared by the moves, keeps two atoms from
 * getting the same cell. Emptied LABs are removed only at the end, because atoms refer to LABs by
 * index.
 */
#include "place_locked_regions.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "fitcc_design.h"
#include "fitcc_env.h"
#include "lblk_lab.h"

namespace {

const FMAIN_LOCKED_CONSTRAINT* locked_region(const CDB_ATOM_NODE* atom) {
  const FITCC_DESIGN* design = FITCC_ENV::get()->get_design();
  const FMAIN_LOCATION_CONSTRAINT* c = design ? design->get_atom_location_constraint(atom) : nullptr;
  return c && c->get_locked_constraint().has_constraint() ? &c->get_locked_constraint() : nullptr;
}

}  // namespace

size_t place_honour_locked_regions(const PLACE_NETLIST_PROBLEM& np, const FITCC_DEVICE& grid, const LBLK_OPTS& opts,
                                   bool early, PLACE_RESULT* r) {
  const size_t n = np.atoms.size();
  std::vector<char> used;  // LAB cells taken, row by row
  size_t moved = 0;
  for (size_t a = 0; a < n; ++a) {
    const CDB_ATOM_NODE* atom = np.atoms[a];
    if (!(atom->is_ff() || atom->is_lcell_comb()) || atom->is_lutram()) continue;
    const FMAIN_LOCKED_CONSTRAINT* region = locked_region(atom);
    if (!region) continue;
    // Clipping to the grid keeps the cell loops and the index into used in range; a rectangle
    // wholly outside ends with low above high and is skipped.
    const int xl = std::max(0, region->get_xmin()), yl = std::max(0, region->get_ymin());
    const int xh = std::min(grid.get_nx() - 1, region->get_xmax()), yh = std::min(grid.get_ny() - 1, region->get_ymax());
    if (xl > xh || yl > yh) continue;
    if (early) {
      // The 0.99 keeps the coordinate inside the last cell: for columns 10 to 12, 15.3 becomes
      // 12.99 and 9.5 becomes 10.
      const float ex = std::clamp(r->early_x[a], static_cast<float>(xl), static_cast<float>(xh) + 0.99f);
      const float ey = std::clamp(r->early_y[a], static_cast<float>(yl), static_cast<float>(yh) + 0.99f);
      moved += ex != r->early_x[a] || ey != r->early_y[a];
      r->early_x[a] = ex, r->early_y[a] = ey;
      continue;
    }
    // Moving needs the atom's descriptor for the LAB checker (a problem of nets only has none).
    if (a >= np.problem.atoms.size() || r->lab[a] < 0 || region->contains(r->x[a], r->y[a])) continue;
    // Built at the first atom that has to move. A cell stays marked even when a move empties its
    // LAB.
    if (used.empty()) {
      used.assign(static_cast<size_t>(grid.get_nx()) * static_cast<size_t>(grid.get_ny()), 0);
      for (const PLACE_LAB& lab : r->labs) used[static_cast<size_t>(lab.y) * grid.get_nx() + lab.x] = 1;
    }
    // The free LAB cell nearest the rectangle's centre.
    const int cx = (xl + xh) / 2, cy = (yl + yh) / 2;
    int bx = -1, by = -1, best = INT_MAX;
    for (int y = yl; y <= yh; ++y)
      for (int x = xl; x <= xh; ++x) {
        if (used[static_cast<size_t>(y) * grid.get_nx() + x] || grid.get_cell_kind(x, y) != DEV_CELL_KIND::LAB) continue;
        const int d = std::abs(x - cx) + std::abs(y - cy);
        if (d < best) best = d, bx = x, by = y;
      }
    if (bx < 0) continue;
    int slot = -1;
    for (int s = 0; s < LBLK_SLOTS_PER_LAB && slot < 0; ++s) {
      // A fresh model for each try, since the atom will be alone in its LAB.
      LBLK_LAB model;
      LBLK_DESC_TX tx;
      tx.fixed.emplace_back(s, &np.problem.atoms[a].desc);
      if (model.apply_descs(tx, opts)) slot = s;
    }
    if (slot < 0) continue;
    r->labs[static_cast<size_t>(r->lab[a])].slots[static_cast<size_t>(r->slot[a])] = -1;
    PLACE_LAB own;
    own.x = bx, own.y = by;
    own.slots[static_cast<size_t>(slot)] = static_cast<int>(a);
    used[static_cast<size_t>(by) * grid.get_nx() + bx] = 1;
    // The new LAB's index is the size before push_back, so this must come first.
    r->lab[a] = static_cast<int>(r->labs.size()), r->slot[a] = slot, r->x[a] = bx, r->y[a] = by;
    r->labs.push_back(own);
    ++moved;
  }
  if (moved == 0 || early) return moved;
  // LABs the moves left empty are dropped; the others keep their order.
  std::vector<PLACE_LAB> kept;
  // Dropping a LAB shifts the later ones: if LAB 1 of 0 to 2 is empty, the atoms of LAB 2 now
  // refer to 1.
  for (const PLACE_LAB& lab : r->labs) {
    if (std::none_of(lab.slots.begin(), lab.slots.end(), [](int a) { return a >= 0; })) continue;
    for (int a : lab.slots)
      if (a >= 0) r->lab[static_cast<size_t>(a)] = static_cast<int>(kept.size());
    kept.push_back(lab);
  }
  r->labs = std::move(kept);
  return moved;
}
