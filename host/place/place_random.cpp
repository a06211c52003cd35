/*
 * Builds a legal but unoptimised placement from a seed: pins go on shuffled pads, LAB atoms are
 * packed in shuffled order, then the LABs, and after them the DSP and RAM blocks, take free cells
 * near random points of the region. One generator serves all these steps in turn, so adding or
 * moving a draw changes what later steps get for the same seed. A failed step leaves its message
 * in m_error and the result partly filled.
 */
#include <algorithm>

#include "lblk_lab.h"
#include "msg_format.h"
#include "place_engine.h"
#include "place_rng.h"

namespace {

template <typename T>
void shuffle(std::vector<T>* v, PLACE_RNG* rng) {
  for (size_t i = v->size(); i > 1; --i) std::swap((*v)[i - 1], (*v)[static_cast<size_t>(rng->below(static_cast<int>(i)))]);
}

}  // namespace

bool PLACE_ENGINE::random_legal(PLACE_RESULT* r) {
  if (!choose_region()) return false;
  init_result(r);
  PLACE_RNG rng(m_opt.seed);
  const int nx = m_dev.get_nx();
  // One flag per cell, shared by the LAB, DSP and RAM searches; pins are kept apart by next_pad
  // instead.
  std::vector<char> used(static_cast<size_t>(nx) * static_cast<size_t>(m_dev.get_ny()), 0);

  // Pins on shuffled pads.
  std::vector<std::pair<int, int>> pads;
  for (auto [x, y] : place_ring_cells(m_dev))
    for (int s = 0; s < DEV_IO_SLOTS; ++s) pads.emplace_back(static_cast<int>(static_cast<size_t>(y) * nx + x), s);
  shuffle(&pads, &rng);
  size_t next_pad = 0;
  std::vector<int> lab_atoms;
  for (size_t a = 0; a < m_p.atoms.size(); ++a) {
    if (m_p.atoms[a].block == PLACE_BLOCK_KIND::LAB_ATOM) {
      lab_atoms.push_back(static_cast<int>(a));
      continue;
    }
    if (m_p.atoms[a].block != PLACE_BLOCK_KIND::IO) continue;
    if (next_pad == pads.size()) {
      m_error = "the design has more pins than the device has pads";
      return false;
    }
    // The cell number splits back into x and y: with nx 10, cell 23 is x 3, y 2.
    r->x[a] = pads[next_pad].first % nx, r->y[a] = pads[next_pad].first / nx, r->slot[a] = pads[next_pad].second;
    ++next_pad;
  }

  // LAB atoms packed first fit in a shuffled order.
  shuffle(&lab_atoms, &rng);
  std::vector<LBLK_ATOM_DESC> descs(m_p.atoms.size());
  // Ids become atom indices, by which close_lab and the read-back below find their atoms. tx.fixed
  // points into descs, so the vector must not be resized from here on.
  for (int a : lab_atoms) descs[static_cast<size_t>(a)] = m_p.atoms[static_cast<size_t>(a)].desc, descs[static_cast<size_t>(a)].id = static_cast<unsigned>(a);
  LBLK_LAB model;
  LBLK_DESC_TX tx;
  auto close_lab = [&]() {
    if (tx.fixed.empty()) return;
    PLACE_LAB lab;
    for (auto [s, d] : tx.fixed) {
      lab.slots[static_cast<size_t>(s)] = static_cast<int>(d->id);
      r->lab[d->id] = static_cast<int>(r->labs.size()), r->slot[d->id] = s;
    }
    r->labs.push_back(lab);
    tx.fixed.clear();
  };
  for (int a : lab_atoms) {
    // The first attempt adds the atom to the open LAB; if refused, that LAB is closed and the
    // second attempt starts an empty one. Closed LABs are not tried again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      LBLK_DESC_TX t = tx;
      t.unplaced.assign(1, &descs[static_cast<size_t>(a)]);
      if (model.apply_descs(t, m_opt.lab_opts)) {
        tx.fixed.clear();
        for (int s = 0; s < LBLK_SLOTS_PER_LAB; ++s)
          if (const LBLK_ATOM_DESC* d = model.get_desc(s)) tx.fixed.emplace_back(s, &descs[d->id]);
        break;
      }
      // With an empty LAB already refused, closing and retrying would change nothing.
      if (attempt == 1 || tx.fixed.empty()) {
        m_error = msg_format("atom %s fits no LAB", descs[static_cast<size_t>(a)].name.c_str());
        return false;
      }
      close_lab();
    }
  }
  close_lab();

  // LABs, DSP and RAM blocks at random free cells of their kind near random points of the region.
  auto random_point = [&](float* x, float* y) {
    *x = static_cast<float>(m_region.x0 + rng.unit() * (m_region.x1 - m_region.x0 + 1));
    *y = static_cast<float>(m_region.y0 + rng.unit() * (m_region.y1 - m_region.y0 + 1));
  };
  for (size_t c = 0; c < r->labs.size(); ++c) {
    PLACE_LAB& lab = r->labs[c];
    bool lutram = false;
    for (int a : lab.slots) lutram |= a >= 0 && m_p.atoms[static_cast<size_t>(a)].desc.kind == LBLK_ATOM_KIND::LUTRAM;
    float tx0, ty0;
    // The span counts both end cells: x0 2 and x1 5 give points from 2 up to 6, so cell 5 is
    // covered too.
    random_point(&tx0, &ty0);
    if (!nearest_free(DEV_CELL_KIND::LAB, lutram, tx0, ty0, &used, &lab.x, &lab.y)) {
      m_error = "not enough LAB locations";
      return false;
    }
    for (int a : lab.slots)
      if (a >= 0) r->x[static_cast<size_t>(a)] = lab.x, r->y[static_cast<size_t>(a)] = lab.y;
  }
  for (size_t a = 0; a < m_p.atoms.size(); ++a) {
    const PLACE_BLOCK_KIND k = m_p.atoms[a].block;
    if (k != PLACE_BLOCK_KIND::DSP && k != PLACE_BLOCK_KIND::RAM) continue;
    float tx0, ty0;
    random_point(&tx0, &ty0);
    if (!nearest_free(k == PLACE_BLOCK_KIND::DSP ? DEV_CELL_KIND::DSP : DEV_CELL_KIND::MEM, false, tx0, ty0, &used,
                      &r->x[a], &r->y[a])) {
      m_error = "not enough DSP or memory blocks";
      return false;
    }
    r->slot[a] = 0;
  }
  // No early stage ran here, so the early coordinates are the cell centres: x 3 becomes 3.5.
  for (size_t a = 0; a < m_p.atoms.size(); ++a)
    r->early_x[a] = static_cast<float>(r->x[a]) + 0.5f, r->early_y[a] = static_cast<float>(r->y[a]) + 0.5f;
  return true;
}

bool place_random_legal(const PLACE_PROBLEM& problem, const FITCC_DEVICE& device, unsigned seed,
                        const LBLK_OPTS& lab_opts, PLACE_RESULT* result, std::string* error) {
  PLACE_OPTIONS o;
  o.seed = seed;
  o.lab_opts = lab_opts;
  PLACE_ENGINE e(problem, device, o);
  bool ok = e.random_legal(result);
  if (!ok && error) *error = e.error();
  return ok;
}
