/*
 * Digests placement requests and packs a legal placement so that it can be given back later. A
 * request's digest starts from the problem's digest and goes on with device and options, so the
 * order of the add calls is part of the key. keep() checks whether the packed form can hold the
 * result and otherwise copies it whole; get() rebuilds LAB indices and slot tables from the atoms'
 * cells, so it relies on those checks.
 */
#include "place_memo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "lblk_lab.h"

namespace {

// Each lane passes its previous state as h and its own k, so the order of the values counts and
// the lanes differ.
uint64_t mix(uint64_t h, uint64_t v, uint64_t k) {
  h ^= v + k + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0x7fb5d329728ea185ull;
  h ^= h >> 27;
  h *= 0x81dadef4bc2dd44dull;
  return h ^ (h >> 33);
}

}  // namespace

void PLACE_DIGEST::add(uint64_t v) {
  m_a = mix(m_a, v, 0x9e3779b97f4a7c15ull);
  m_b = mix(m_b, v, 0xc2b2ae3d27d4eb4full);
}

void PLACE_DIGEST::add_string(const std::string& s) {
  // The last word is zero-padded (10 bytes give one full word and one holding 2), so the length
  // tells a short string from one ending in zero bytes.
  add(s.size());
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, s.data() + i, std::min<size_t>(8, s.size() - i));
    add(w);
  }
}

void PLACE_DIGEST::add_ints(const std::vector<int>& v) {
  // The count separates neighbouring lists: {1}, {2, 3} and {1, 2}, {3} would otherwise add the
  // same values.
  add(v.size());
  for (int x : v) add(static_cast<uint64_t>(static_cast<int64_t>(x)));
}

void PLACE_DIGEST::add_floats(const std::vector<float>& v) {
  add(v.size());
  for (float x : v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    add(bits);
  }
}

PLACE_DIGEST place_request_digest(const PLACE_PROBLEM& problem, const FITCC_DEVICE& device, const PLACE_OPTIONS& options) {
  return place_request_digest(place_problem_digest(problem), device, options);
}

PLACE_DIGEST place_request_digest(const PLACE_DIGEST& problem, const FITCC_DEVICE& device, const PLACE_OPTIONS& options) {
  PLACE_DIGEST d = problem;
  d.add(static_cast<uint64_t>(device.get_family()));
  d.add(static_cast<uint64_t>(device.get_family_info().device_enum));
  d.add(static_cast<uint64_t>(device.get_nx()));
  d.add(static_cast<uint64_t>(device.get_ny()));
  d.add(options.seed);
  uint64_t effort = 0;
  std::memcpy(&effort, &options.effort, sizeof effort);
  d.add(effort);
  d.add(options.anneal);
  for (double v : {options.timing_tradeoff, options.criticality_exponent}) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    d.add(bits);
  }
  d.add(static_cast<uint64_t>(static_cast<uint32_t>(options.sweep_blocks)));
  const LBLK_OPTS& l = options.lab_opts;
  for (int v : {l.m_mode, l.m_max_lab_inputs, static_cast<int>(l.m_check_lab_lines), static_cast<int>(l.m_check_control),
                static_cast<int>(l.m_check_ale_inputs), static_cast<int>(l.m_prefer_dedicated), l.m_max_ale_inputs,
                l.m_max_clocks, l.m_max_clock_pairs, l.m_max_clears, l.m_max_sclears})
    d.add(static_cast<uint64_t>(static_cast<int64_t>(v)));
  // The describer counts by its address, so digests are comparable only within one process.
  d.add(reinterpret_cast<uintptr_t>(l.m_describer));
  return d;
}

PLACE_DIGEST place_problem_digest(const PLACE_PROBLEM& problem) {
  PLACE_DIGEST d;
  d.add(problem.atoms.size());
  for (const PLACE_ATOM& a : problem.atoms) {
    d.add(static_cast<uint64_t>(a.block));
    d.add_ints(a.nets);
    d.add(static_cast<uint64_t>(static_cast<int64_t>(a.carry_next)));
    const LBLK_ATOM_DESC& s = a.desc;
    d.add(s.id);
    d.add_string(s.name);
    d.add(static_cast<uint64_t>(s.kind));
    d.add(static_cast<uint64_t>(static_cast<int64_t>(s.num_data_inputs)));
    d.add(s.data_nets.size());
    for (LBLK_NET n : s.data_nets) d.add(static_cast<uint64_t>(n));
    d.add(s.out_nets.size());
    for (LBLK_NET n : s.out_nets) d.add(static_cast<uint64_t>(n));
    for (LBLK_NET n : {s.clock_net, s.ena_net, s.clear_net, s.sclr_net}) d.add(static_cast<uint64_t>(n));
    // Only the terminal's presence counts; its address would make equal problems differ.
    d.add(s.data_iterm != nullptr);
  }
  d.add(problem.nets.size());
  for (const PLACE_NET& n : problem.nets) {
    d.add(n.global);
    d.add_ints(n.atoms);
  }
  return d;
}

// Not an identity in float arithmetic: 1e-9 is lost against 0.5 and comes back as 0. It must not
// be simplified to v.
float place_early_round_trip(float v) { return (v - 0.5f) + 0.5f; }

void PLACE_KEPT_RESULT::keep(const PLACE_RESULT& r, const PLACE_SHARED<float>& early_x, const PLACE_SHARED<float>& early_y) {
  *this = PLACE_KEPT_RESULT();
  const size_t n = r.x.size();
  const auto fits16 = [](int v) { return v >= -1 && v <= INT16_MAX; };
  bool exact = r.routes.empty() && r.early_x.size() == n && r.early_y.size() == n && r.y.size() == n &&
               r.slot.size() == n && r.lab.size() == n;
  for (size_t a = 0; a < n && exact; ++a) {
    const int lab = r.lab[a], slot = r.slot[a];
    // m_slot holds slot + 1 in the seven bits below IN_LAB, so the largest slot is 126. Slot 5 in
    // a LAB is stored as 0x86, and slot -1 outside one as 0.
    exact = fits16(r.x[a]) && fits16(r.y[a]) && slot >= -1 && slot < IN_LAB - 1;
    if (exact && lab >= 0)
      exact = static_cast<size_t>(lab) < r.labs.size() && slot >= 0 && slot < LBLK_SLOTS_PER_LAB &&
              r.labs[static_cast<size_t>(lab)].slots[static_cast<size_t>(slot)] == static_cast<int>(a) &&
              r.labs[static_cast<size_t>(lab)].x == r.x[a] && r.labs[static_cast<size_t>(lab)].y == r.y[a];
  }
  std::vector<std::pair<std::pair<int, int>, size_t>> cells;  // LAB cells, to tell two LABs on one cell
  for (size_t l = 0; l < r.labs.size() && exact; ++l) {
    const PLACE_LAB& lab = r.labs[l];
    exact = fits16(lab.x) && fits16(lab.y);
    for (int s = 0; s < LBLK_SLOTS_PER_LAB && exact; ++s) {
      const int a = lab.slots[static_cast<size_t>(s)];
      // get() fills slots from the atoms alone, so a LAB naming an atom that belongs to another
      // LAB could not be restored.
      exact = a < 0 || (static_cast<size_t>(a) < n && r.lab[static_cast<size_t>(a)] == static_cast<int>(l));
    }
    cells.push_back({{lab.x, lab.y}, l});
  }
  // Sorting brings equal cells together. get() finds an atom's LAB by its cell, so two LABs on one
  // cell would be indistinguishable.
  std::sort(cells.begin(), cells.end());
  for (size_t i = 1; i < cells.size() && exact; ++i) exact = cells[i].first != cells[i - 1].first;
  if (!exact) {
    m_whole = true;
    m_result = r;
    return;
  }
  m_early_x = place_share(r.early_x, early_x), m_early_y = place_share(r.early_y, early_y);
  m_x.resize(n), m_y.resize(n), m_slot.resize(n);
  for (size_t a = 0; a < n; ++a) {
    m_x[a] = static_cast<int16_t>(r.x[a]), m_y[a] = static_cast<int16_t>(r.y[a]);
    m_slot[a] = static_cast<uint8_t>((r.slot[a] + 1) | (r.lab[a] >= 0 ? IN_LAB : 0));
  }
  m_labs.resize(r.labs.size());
  for (size_t l = 0; l < r.labs.size(); ++l) m_labs[l] = {static_cast<int16_t>(r.labs[l].x), static_cast<int16_t>(r.labs[l].y)};
}

// Needs an earlier keep(): until then the early coordinate pointers are null.
PLACE_RESULT PLACE_KEPT_RESULT::get() const {
  if (m_whole) return m_result;
  PLACE_RESULT r;
  const size_t n = m_x.size();
  r.early_x = *m_early_x, r.early_y = *m_early_y;
  r.x.resize(n), r.y.resize(n), r.slot.resize(n), r.lab.assign(n, -1);
  r.labs.resize(m_labs.size());
  std::vector<std::pair<std::pair<int16_t, int16_t>, int>> lab_at(m_labs.size());  // sorted by cell
  for (size_t l = 0; l < m_labs.size(); ++l) {
    r.labs[l].x = m_labs[l].first, r.labs[l].y = m_labs[l].second;
    lab_at[l] = {m_labs[l], static_cast<int>(l)};
  }
  std::sort(lab_at.begin(), lab_at.end());
  for (size_t a = 0; a < n; ++a) {
    r.x[a] = m_x[a], r.y[a] = m_y[a];
    r.slot[a] = (m_slot[a] & ~IN_LAB) - 1;
    if (!(m_slot[a] & IN_LAB)) continue;
    // Index -1 sorts before each real one, so the search for cell (4, 7) lands on its entry ((4,
    // 7), 2). keep() has checked that the LAB exists, hence no test for the end.
    const auto it = std::lower_bound(lab_at.begin(), lab_at.end(), std::make_pair(std::make_pair(m_x[a], m_y[a]), -1));
    r.lab[a] = it->second;
    r.labs[static_cast<size_t>(it->second)].slots[static_cast<size_t>(r.slot[a])] = static_cast<int>(a);
  }
  return r;
}

PLACE_MEMO& PLACE_MEMO::get() {
  static PLACE_MEMO s_memo;
  return s_memo;
}

// Assigning a fresh memo resets all the has_ flags together and destroys the watch, which then
// stops listening to its netlist.
void PLACE_MEMO::clear() { *this = PLACE_MEMO(); }
