// Re-placement of an edited design from its earlier placement: what still holds stays, the rest is
// clustered and legalised around it.
#include <cmath>

#include "lblk_lab.h"
#include "msg_format.h"
#include "place_engine.h"

bool place_kept_neighbour_mean(const PLACE_PROBLEM& p, size_t a, const std::vector<char>& kept,
                               const std::function<std::pair<double, double>(int b)>& place, double* x, double* y) {
  constexpr size_t MAX_PULL_NET = 500;
  double sx = 0, sy = 0;
  int m = 0;
  for (int k : p.atoms[a].nets) {
    const PLACE_NET& net = p.nets[static_cast<size_t>(k)];
    if (net.global || net.atoms.size() > MAX_PULL_NET) continue;
    for (int b : net.atoms)
      if (kept[static_cast<size_t>(b)]) {
        const auto [bx, by] = place(b);
        sx += bx, sy += by, ++m;
      }
  }
  if (m == 0) return false;
  *x = sx / m, *y = sy / m;
  return true;
}

bool PLACE_ENGINE::place_incremental(const PLACE_RESULT& prev, const std::vector<int>& prev_of, PLACE_RESULT* r,
                                     size_t* kept_count) {
  if (!choose_region()) return false;
  const size_t n = m_p.atoms.size();
  const int nx = m_dev.get_nx(), ny = m_dev.get_ny();
  r->early_x.resize(n, -1.0f), r->early_y.resize(n, -1.0f);
  r->x.assign(n, -1), r->y.assign(n, -1), r->slot.assign(n, -1), r->lab.assign(n, -1);
  r->labs.clear();
  r->routes.clear();

  // An atom may stay where it was when it is of the same kind as the cell and its early coordinates
  // still name that cell (the optimiser moves an atom by giving it new ones).
  std::vector<char> kept(n, 0);
  std::vector<int> now_of(prev.x.size(), -1);  // previous index -> atom
  for (size_t a = 0; a < n; ++a) {
    const int p = prev_of[a];
    if (p < 0 || static_cast<size_t>(p) >= prev.x.size() || prev.x[static_cast<size_t>(p)] < 0) continue;
    const size_t pp = static_cast<size_t>(p);
    const bool lab_atom = m_p.atoms[a].block == PLACE_BLOCK_KIND::LAB_ATOM;
    if (lab_atom != (prev.lab[pp] >= 0) || m_dev.get_cell_kind(prev.x[pp], prev.y[pp]) != place_cell_kind(m_p.atoms[a].block))
      continue;
    if (static_cast<int>(std::floor(r->early_x[a])) != prev.x[pp] || static_cast<int>(std::floor(r->early_y[a])) != prev.y[pp])
      continue;
    kept[a] = 1;
    now_of[pp] = static_cast<int>(a);
  }

  // LABs with their kept atoms in their slots, each checked again with the atoms' present
  // descriptors; a LAB the checker refuses gives all its atoms up.
  std::vector<char> used(static_cast<size_t>(nx) * static_cast<size_t>(ny), 0);
  LBLK_LAB model;
  for (const PLACE_LAB& old : prev.labs) {
    LBLK_DESC_TX tx;
    PLACE_LAB lab;
    lab.x = old.x, lab.y = old.y;
    for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s) {
      const int p = old.slots[static_cast<size_t>(s)];
      const int a = p >= 0 ? now_of[static_cast<size_t>(p)] : -1;
      if (a < 0 || !kept[static_cast<size_t>(a)]) continue;
      lab.slots[static_cast<size_t>(s)] = a;
      tx.fixed.emplace_back(s, &m_p.atoms[static_cast<size_t>(a)].desc);
    }
    if (tx.fixed.empty()) continue;
    if (!model.apply_descs(tx, m_opt.lab_opts)) {
      for (int a : lab.slots)
        if (a >= 0) kept[static_cast<size_t>(a)] = 0;
      continue;
    }
    used[static_cast<size_t>(lab.y) * static_cast<size_t>(nx) + static_cast<size_t>(lab.x)] = 1;
    for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
      if (const int a = lab.slots[static_cast<size_t>(s)]; a >= 0) {
        r->lab[static_cast<size_t>(a)] = static_cast<int>(r->labs.size()), r->slot[static_cast<size_t>(a)] = s;
        r->x[static_cast<size_t>(a)] = lab.x, r->y[static_cast<size_t>(a)] = lab.y;
      }
    r->labs.push_back(lab);
  }
  // Pins, DSP and RAM blocks keep their pad or cell unless another kept atom holds it.
  std::vector<char> pad_used(static_cast<size_t>(nx) * static_cast<size_t>(ny) * DEV_IO_SLOTS, 0);
  for (size_t a = 0; a < n; ++a) {
    if (!kept[a] || m_p.atoms[a].block == PLACE_BLOCK_KIND::LAB_ATOM) continue;
    const size_t p = static_cast<size_t>(prev_of[a]);
    const size_t cell = static_cast<size_t>(prev.y[p]) * static_cast<size_t>(nx) + static_cast<size_t>(prev.x[p]);
    const bool pin = m_p.atoms[a].block == PLACE_BLOCK_KIND::IO;
    char& taken = pin ? pad_used[cell * DEV_IO_SLOTS + static_cast<size_t>(prev.slot[p])] : used[cell];
    if (taken) {
      kept[a] = 0;
      continue;
    }
    taken = 1;
    r->x[a] = prev.x[p], r->y[a] = prev.y[p], r->slot[a] = pin ? prev.slot[p] : 0;
  }
  size_t count = 0;
  for (char k : kept) count += k != 0;
  *kept_count = count;

  // The others start at the mean cell of the kept atoms they share nets with (else where their
  // early coordinates are, else the centre of the region), so they go next to their neighbours.
  const float cx = (m_region.x0 + m_region.x1 + 1) / 2.0f, cy = (m_region.y0 + m_region.y1 + 1) / 2.0f;
  for (size_t a = 0; a < n; ++a) {
    if (kept[a]) {
      r->early_x[a] = static_cast<float>(r->x[a]) + 0.5f, r->early_y[a] = static_cast<float>(r->y[a]) + 0.5f;
      continue;
    }
    double mx, my;
    auto cell_centre = [r](int b) {
      return std::pair<double, double>(r->x[static_cast<size_t>(b)] + 0.5, r->y[static_cast<size_t>(b)] + 0.5);
    };
    if (place_kept_neighbour_mean(m_p, a, kept, cell_centre, &mx, &my))
      r->early_x[a] = static_cast<float>(mx), r->early_y[a] = static_cast<float>(my);
    else if (r->early_x[a] < 0 || r->early_y[a] < 0)
      r->early_x[a] = cx, r->early_y[a] = cy;
  }
  const std::vector<std::pair<int, int>> ring = place_ring_cells(m_dev);
  for (size_t a = 0; a < n; ++a) {
    if (kept[a] || m_p.atoms[a].block != PLACE_BLOCK_KIND::IO) continue;
    if (!take_pad(ring, &pad_used, static_cast<int>(std::floor(r->early_x[a])), static_cast<int>(std::floor(r->early_y[a])),
                  static_cast<int>(a), r)) {
      m_error = "the design has more pins than the device has pads";
      return false;
    }
  }
  const size_t first_new = r->labs.size();
  if (!cluster_rest(r, &kept) || !legalise_rest(r, first_new, &used, &kept)) return false;
  if (m_opt.anneal) anneal(r, &kept, first_new);
  return true;
}
