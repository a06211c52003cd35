/*
 * Flattens the nets into driver-to-load connections once, then times any placement over them. The
 * constructor settles what positions cannot change: atom kinds, flags, load delays, per-atom
 * connection lists and a LUT order. analyse computes connection delays from cells and LABs, sweeps
 * the LUTs forward for arrivals and backward for required times, and turns slack into criticality.
 * Results stay until the next analyse; before the first one they are zero.
 */
#include "place_timing.h"

#include <algorithm>
#include <cstdlib>

#include "csu_table_timing_model.h"

namespace {

constexpr int REG_SETUP_PS = 66;

}  // namespace

PLACE_TIMING::PLACE_TIMING(const PLACE_PROBLEM& p) {
  const size_t n = p.atoms.size();
  // REG is the default, which is how blocks other than LUTs and IO come to be timed as registers.
  // An IO atom that drives a net is IN_PIN even if it is also a load.
  m_kind.assign(n, REG);
  std::vector<char> drives(n, 0);
  for (const PLACE_NET& net : p.nets)
    if (!net.atoms.empty()) drives[static_cast<size_t>(net.atoms[0])] = 1;
  for (size_t a = 0; a < n; ++a) {
    const PLACE_ATOM& at = p.atoms[a];
    if (at.block == PLACE_BLOCK_KIND::IO)
      m_kind[a] = drives[a] ? IN_PIN : OUT_PIN;
    else if (at.block == PLACE_BLOCK_KIND::LAB_ATOM && at.desc.kind == LBLK_ATOM_KIND::LUT)
      m_kind[a] = COMB;
  }
  m_conn_start.reserve(p.nets.size() + 1);
  for (size_t k = 0; k < p.nets.size(); ++k) {
    const PLACE_NET& net = p.nets[k];
    // Pushed for nets without loads too, so the index stays aligned with the net number: nets of
    // 3, 1 and 2 atoms give starts 0, 2, 2 and the closing 3.
    m_conn_start.push_back(static_cast<int>(m_from.size()));
    for (size_t i = 1; i < net.atoms.size(); ++i) {
      const int d = net.atoms[0], l = net.atoms[i];
      m_from.push_back(d), m_to.push_back(l);
      unsigned char f = 0;
      const PLACE_ATOM& la = p.atoms[static_cast<size_t>(l)];
      // Only a register's data input 0 qualifies; edge_delay still has to find both atoms in one
      // LAB.
      if (m_kind[static_cast<size_t>(d)] == COMB && la.block == PLACE_BLOCK_KIND::LAB_ATOM &&
          la.desc.kind == LBLK_ATOM_KIND::FF && !la.desc.data_nets.empty() && la.desc.data_nets[0] == static_cast<int>(k))
        f |= 1;
      if (m_kind[static_cast<size_t>(d)] == IN_PIN) f |= 2;
      if (m_kind[static_cast<size_t>(l)] == OUT_PIN) f |= 4;
      // Global nets (clocks) are not timed: their connections keep criticality 0.
      if (net.global) f |= 8;
      m_flags.push_back(f);
      // What the load adds: a LUT its cell delay from the pin the net enters on (the data inputs in
      // order, as long as no rotation moved them) with that pin's offset, a register its setup.
      int pin_ps = 0;
      if (m_kind[static_cast<size_t>(l)] == COMB) {
        pin_ps = CSU::LUT_OTHER_INPUT_DELAY_PS;
        const std::vector<LBLK_NET>& data = la.desc.data_nets;
        // A net on several inputs is charged for the first match only.
        for (int j = 0; j < la.desc.num_data_inputs && j < static_cast<int>(data.size()); ++j)
          if (data[static_cast<size_t>(j)] == static_cast<LBLK_NET>(k)) {
            pin_ps = CSU::lut_cell_delay_ps(j) + CSU::load_pin_offset_ps(12 + j);
            break;
          }
      } else if (m_kind[static_cast<size_t>(l)] == REG) {
        pin_ps = REG_SETUP_PS;
      }
      m_pin.push_back(pin_ps);
    }
  }
  m_conn_start.push_back(static_cast<int>(m_from.size()));
  // Per atom its connections in and out (counting sort, connection order kept).
  const size_t m = m_from.size();
  // Atom a's connections end up in list from start[a] up to, not including, start[a + 1]. With
  // load atoms 2, 0, 2 among three atoms, the counts 0, 1, 0, 2 sum to starts 0, 1, 1, 3 and the
  // list is 1, 0, 2.
  auto index = [&](const std::vector<int>& end, std::vector<int>* start, std::vector<int>* list) {
    start->assign(n + 1, 0);
    for (size_t e = 0; e < m; ++e)
      if (!(m_flags[e] & 8)) ++(*start)[static_cast<size_t>(end[e]) + 1];
    for (size_t a = 0; a < n; ++a) (*start)[a + 1] += (*start)[a];
    list->assign(static_cast<size_t>((*start)[n]), 0);
    std::vector<int> fill(start->begin(), start->end() - 1);
    for (size_t e = 0; e < m; ++e)
      if (!(m_flags[e] & 8)) (*list)[static_cast<size_t>(fill[static_cast<size_t>(end[e])]++)] = static_cast<int>(e);
  };
  index(m_to, &m_in_start, &m_in);
  index(m_from, &m_out_start, &m_out);
  // LUTs in topological order over LUT-to-LUT connections; those left on a loop follow in atom order.
  std::vector<int> pending(n, 0);
  for (size_t e = 0; e < m; ++e)
    if (!(m_flags[e] & 8) && m_kind[static_cast<size_t>(m_from[e])] == COMB && m_kind[static_cast<size_t>(m_to[e])] == COMB)
      ++pending[static_cast<size_t>(m_to[e])];
  for (size_t a = 0; a < n; ++a)
    if (m_kind[a] == COMB && pending[a] == 0) m_order.push_back(static_cast<int>(a));
  std::vector<char> placed(n, 0);
  for (int a : m_order) placed[static_cast<size_t>(a)] = 1;
  // m_order doubles as the work queue. When it runs dry with LUTs left, the lowest-numbered one is
  // forced in and the sweep resumes there. Testing placed before lowering pending keeps a forced
  // LUT from being queued twice.
  for (size_t head = 0;; ) {
    for (; head < m_order.size(); ++head) {
      const size_t a = static_cast<size_t>(m_order[head]);
      for (int i = m_out_start[a]; i < m_out_start[a + 1]; ++i) {
        const size_t l = static_cast<size_t>(m_to[static_cast<size_t>(m_out[static_cast<size_t>(i)])]);
        if (m_kind[l] == COMB && !placed[l] && --pending[l] == 0) placed[l] = 1, m_order.push_back(static_cast<int>(l));
      }
    }
    size_t a = 0;
    while (a < n && (m_kind[a] != COMB || placed[a])) ++a;
    if (a == n) break;
    placed[a] = 1, m_order.push_back(static_cast<int>(a));
  }
  m_arr.assign(n, 0.0f), m_req.assign(n, 0.0f), m_crit.assign(m, 0.0f);
}

// Covers the wire and pads only; the load's own delay is in m_pin. By the header's figures, cells
// (3,4) and (5,2) are 4 apart: 192 + 126 = 318, or 360 from an input pad.
int PLACE_TIMING::edge_delay(size_t e, std::span<const int> x, std::span<const int> y, std::span<const int> lab) const {
  const size_t d = static_cast<size_t>(m_from[e]), l = static_cast<size_t>(m_to[e]);
  const unsigned char f = m_flags[e];
  int ps;
  // Atoms outside a LAB carry -1, so the sign test keeps two of them from passing as LAB mates.
  if (lab[d] >= 0 && lab[d] == lab[l])
    ps = (f & 1) ? CSU::DEDICATED_DELAY_PS : CSU::INTRA_LAB_DELAY_PS;
  else
    ps = CSU::ic_distance_delay_ps(std::max(1, std::abs(x[d] - x[l]) + std::abs(y[d] - y[l])));
  if (f & 2) ps += CSU::INPUT_PAD_DELAY_PS;
  if (f & 4) ps += CSU::OUTPUT_PAD_DELAY_PS;
  return ps;
}

void PLACE_TIMING::analyse(std::span<const int> x, std::span<const int> y, std::span<const int> lab) {
  const size_t n = m_kind.size(), m = m_from.size();
  std::vector<int> delay(m, 0);
  for (size_t e = 0; e < m; ++e)
    if (!(m_flags[e] & 8)) delay[e] = edge_delay(e, x, y, lab);
  // Arrival at each atom's output.
  for (size_t a = 0; a < n; ++a) m_arr[a] = m_kind[a] == REG ? static_cast<float>(CSU::REG_CLOCK_TO_OUTPUT_PS) : 0.0f;
  // A LUT's drivers are final before it is read, except across a broken loop, where the driver
  // still holds the 0 set above.
  for (int ai : m_order) {
    const size_t a = static_cast<size_t>(ai);
    float t = 0;
    for (int i = m_in_start[a]; i < m_in_start[a + 1]; ++i) {
      const size_t e = static_cast<size_t>(m_in[static_cast<size_t>(i)]);
      t = std::max(t, m_arr[static_cast<size_t>(m_from[e])] + static_cast<float>(delay[e] + m_pin[e]));
    }
    m_arr[a] = t;
  }
  double worst = 0;
  for (size_t e = 0; e < m; ++e) {
    const size_t l = static_cast<size_t>(m_to[e]);
    if (!(m_flags[e] & 8) && m_kind[l] != COMB)
      worst = std::max(worst, static_cast<double>(m_arr[static_cast<size_t>(m_from[e])] + static_cast<float>(delay[e] + m_pin[e])));
  }
  for (size_t a = 0; a < n; ++a)
    worst = std::max(worst, static_cast<double>(m_arr[a]));  // a LUT driving nothing timed ends a path too
  m_worst = worst;
  const float w = static_cast<float>(worst);
  // Required time at a connection's load end.
  auto load_required = [&](size_t e) {
    // m_req is held at a LUT's output, so the load's own delay comes off to reach its input. Other
    // loads end the path and are due at the worst delay.
    const size_t l = static_cast<size_t>(m_to[e]);
    return (m_kind[l] == COMB ? m_req[l] : w) - static_cast<float>(m_pin[e]);
  };
  for (size_t a = 0; a < n; ++a) m_req[a] = w;
  // Walking backward settles the LUTs an atom feeds before the atom itself; a loop's back edge
  // reads the initial w.
  for (size_t k = m_order.size(); k-- > 0;) {
    const size_t a = static_cast<size_t>(m_order[k]);
    float r = w;
    for (int i = m_out_start[a]; i < m_out_start[a + 1]; ++i) {
      const size_t e = static_cast<size_t>(m_out[static_cast<size_t>(i)]);
      r = std::min(r, load_required(e) - static_cast<float>(delay[e]));
    }
    m_req[a] = r;
  }
  for (size_t e = 0; e < m; ++e) {
    if ((m_flags[e] & 8) || worst <= 0) {
      m_crit[e] = 0.0f;
      continue;
    }
    // Arrival 100, wire 200, load delay 66 and worst 1000 give required 934, slack 634 and
    // criticality 0.366. The clamp matters on a loop's back edge, where slack can be negative.
    const float slack = load_required(e) - static_cast<float>(delay[e]) - m_arr[static_cast<size_t>(m_from[e])];
    m_crit[e] = std::clamp(1.0f - slack / w, 0.0f, 1.0f);
  }
}
