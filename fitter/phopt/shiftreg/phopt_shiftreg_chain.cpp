// Chain timing of a shift-register group: chains from candidates, the memory's location, the
// delays seen at the chain ends while retiming-aware clock skews were applied, and the number of
// registers kept in front of and behind the memory.
#include <climits>
#include <cmath>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_delay_hint.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_racad_mgr.h"
#include "phopt_shiftreg.h"
#include "phopt_tdb_4_delay.h"
#include "phopt_tdb_api.h"

namespace {

// The pair -1, -1 marks a missing or unplaced atom; ic_delay recognises the negative values and
// returns 0 for them.
void location_or_none(const CDB_ATOM_NODE* atom, int* x, int* y) {
  if (!atom || !atom->get_eplace_location(x, y)) *x = *y = -1;
}

// Estimated interconnect delay from (x1, y1) into the data input of reg at (x2, y2); 0 without a
// delay annotation or a location.
int ic_delay(int x1, int y1, int x2, int y2, CDB_ATOM_NODE* reg) {
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  PHOPT_ANNO* anno = tdb ? tdb->get_anno() : nullptr;
  CDB_ATOM_ITERM* d = reg ? reg->get_input_term_by_type(DB_FF_DATA) : nullptr;
  // An unplaced end has no estimate.
  if (!anno || !d || x1 < 0 || y1 < 0 || x2 < 0 || y2 < 0) return 0;
  PHOPT_DELAY_HINT hint;
  hint.x1 = x1, hint.y1 = y1, hint.x2 = x2, hint.y2 = y2;
  hint.iterm = d;
  PHOPT_TDB_4_DELAY out;
  return anno->get_ic_delay(hint, out);
}

// Over all chains: the largest wire and the smallest margin, starting at 0 and INT_MAX; the first
// chain without an answer ends it with false and the values reached so far.
template <typename ONE>
bool fold_chains(const std::vector<PHOPT_DFF_CHAIN>& chains, int& wire, int& margin, ONE one) {
  // An empty list therefore succeeds with wire 0 and margin INT_MAX, which reads as no limit.
  wire = 0;
  margin = INT_MAX;
  for (const PHOPT_DFF_CHAIN& c : chains) {
    int w = 0, m = 0;
    if (!one(c, w, m)) return false;
    wire = std::max(wire, w);
    margin = std::min(margin, m);
  }
  return true;
}

}  // namespace

// Turns a group of one-bit candidates into equally treated chains, one per tap, drops those
// already converted and gives up when too little is left. It then places the memory, derives the
// end delays and the number of registers to keep, and hands the chains over for trimming and
// replacement.
void PHOPT_SHIFTREG::create_shift_reg_candidate(std::list<PHOPT_SHIFTREG_CANDIDATE*>& group) {
  if (group.empty()) return;
  debug("MULTI-BIT SHIFTREG: WIDTH=%d\n", static_cast<int>(group.size()));
  std::vector<PHOPT_DFF_CHAIN> chains;
  for (PHOPT_SHIFTREG_CANDIDATE* cand : group) {
    if (!cand->m_first_dff) {
      debug("First sr-register null\n");
      continue;
    }
    debug("First sr-register %s\n", PHOPT_DESIGN::get_name(cand->m_first_dff).c_str());
    debug("SHIFTREG FOUND: tap-distance=%d number-of-taps=%d\n", cand->m_tap_distance, cand->m_number_of_taps);
    // A distance of 0 would give a chain without registers.
    if (cand->m_tap_distance == 0) continue;
    const int taps = static_cast<int>(cand->m_tap_oterm_vec.size());
    if (taps == 1) {
      CDB_ATOM_OTERM* tap = cand->m_tap_oterm_vec.front();
      // The tap is looked up by address before its atom is fetched, because the register behind it
      // may have been deleted by an earlier conversion.
      if (m_removed.count(tap) || !is_live_chain_end(cand->m_first_dff)) {
        debug("We already removed this chain. Skip it\n");
        continue;
      }
      chains.push_back({cand->m_tap_distance, cand->m_first_dff, tap->get_my_node()});
      continue;
    }
    for (int j = 0; j < taps; ++j) {
      debug("Multi-tap chain %d out of %d\n", j, taps);
      CDB_ATOM_OTERM* tap = cand->m_tap_oterm_vec[j];
      CDB_ATOM_NODE* first = nullptr;
      CDB_ATOM_NODE* last = nullptr;
      if (!m_removed.count(tap)) {
        last = tap->get_my_node();
        first = last;
        // The tap's register is the last of its chain, so distance 8 takes 7 steps back to reach
        // the first of 8 registers. If the run breaks earlier, first becomes null and the chain is
        // skipped by the test below.
        for (int s = 0; first && s < cand->m_tap_distance - 1; ++s) first = get_previous_dff(first);
      }
      if (!is_live_chain_end(first)) {
        debug("We already removed this chain. Skip it\n");
        continue;
      }
      chains.push_back({cand->m_tap_distance, first, last});
    }
  }
  const int width = static_cast<int>(chains.size());
  if (width == 0) return;
  const int depth = chains.front().length - 1;
  // The first chain's length stands for the whole group. With limits of 32 registers and distance
  // 8, four chains of length 9 give depth 8 and 8 * 4 = 32 and go on, three give 24 and are left
  // alone, and length 8 fails at any width because depth is 7.
  if (depth * width < m_min_register_num || depth < m_minimum_tap_distance) return;

  int x = 0, y = 0, min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  find_best_location(chains, x, y, min_x, max_x, min_y, max_y);
  int i_wire = 0, i_margin = 0;
  // The result is not tested: if the first chain has no answer, i_margin stays INT_MAX, which is
  // not negative and so does not force the extra counts to 0.
  find_input_margin(x, y, chains, i_wire, i_margin);
  const int wcdar = get_worst_case_delay_after_racad(chains);
  debug("width=%d depth=%d center=[%d,%d] box=[%d,%d]\n", width, depth, x, y, max_x - min_x, max_y - min_y);
  int ti = 0, to = 0;
  get_skewed_delays(x, y, chains, ti, to);
  // Only ti is raised to 0. The sign of to must survive, since it decides whether registers are
  // kept behind the memory.
  if (ti < 0) ti = 0;
  int nri = 0, nro = 0;
  extra_register_counts(ti, to, wcdar, i_margin, chains.front().length, &nri, &nro);
  debug(" NRI=%d NRO=%d Ti=%d To=%d WCDAR=%d i_wire=%d i_margin=%d\n", nri, nro, ti, to, wcdar, i_wire, i_margin);
  replace_dff_chains(chains, nri, nro, x, y);
}

// Estimates how many registers each end needs from its delay plus 500, scaled by 1.5 and divided
// by the worst-case delay. With ti 300, to -200 and wcdar 1000, the front gives 1.2, rounded up to
// 2 and reduced to 1, and the back gives 1.05, rounded up to 2. A positive to needs none behind,
// and a negative input margin keeps none at either end.
void PHOPT_SHIFTREG::extra_register_counts(int ti, int to, int wcdar, int i_margin, int length, int* nri,
                                           int* nro) const {
  int front = m_forward_extra_regs, back = m_back_extra_regs;
  if (m_placement_aware_extra_regs) {
    if (i_margin < 0) {
      front = back = 0;
    } else if (wcdar > 0) {
      const float in = std::ceil(static_cast<float>(ti + 500) * 1.5f / static_cast<float>(wcdar));
      front = in > static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(in);
      if (front > 0) --front;
      if (to <= 0) {
        const float out = std::ceil(static_cast<float>(500 - to) * 1.5f / static_cast<float>(wcdar));
        back = out > static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(out);
      } else {
        back = 0;
      }
    }
    // A worst-case delay of 0 or below gives no meaningful quotient: the fixed counts serve.
  }
  // Also applies to the fixed settings, so a negative one becomes 0 and one above the chain length
  // becomes that length.
  auto clamp = [length](int v) { return v < 0 ? 0 : (v > length ? length : v); };
  *nri = clamp(front);
  *nro = clamp(back);
}

// Places the memory at the mean of all chain ends and reports their bounding box. A single chain
// from (10, 4) to (13, 8) gives 11.5 and 6, so the location is (12, 6) and the box spans 3 by 4.
// An empty list leaves the results untouched.
void PHOPT_SHIFTREG::find_best_location(std::vector<PHOPT_DFF_CHAIN>& chains, int& x, int& y, int& min_x, int& max_x,
                                        int& min_y, int& max_y) {
  if (chains.empty()) return;
  int fx, fy;
  location_or_none(chains.front().first, &fx, &fy);
  // Seeding the box from a real end keeps the origin out of it.
  min_x = max_x = fx;
  min_y = max_y = fy;
  double sx = 0, sy = 0;
  auto add = [&](int px, int py) {
    min_x = std::min(min_x, px), max_x = std::max(max_x, px);
    min_y = std::min(min_y, py), max_y = std::max(max_y, py);
    sx += px, sy += py;
  };
  for (const PHOPT_DFF_CHAIN& c : chains) {
    int ax, ay, bx, by;
    location_or_none(c.first, &ax, &ay);
    // An unplaced last register takes the place of the first, so each chain still adds two points
    // and the divisor below holds.
    if (!c.last || !c.last->get_eplace_location(&bx, &by)) bx = ax, by = ay;
    add(ax, ay);
    add(bx, by);
  }
  const double n = 2.0 * static_cast<double>(chains.size());
  x = static_cast<int>(std::round(sx / n));
  y = static_cast<int>(std::round(sy / n));
}

// Tells what the link from the first register could spend on wire. The margin at the second
// register's data input gets back the delay of the present wire: margin 100 and wire delay 250
// give 350. The wire result is the estimate from the first register to (x, y), using the second
// register's data input as the sink. On false neither result is written.
bool PHOPT_SHIFTREG::find_input_margin(int x, int y, const PHOPT_DFF_CHAIN& chain, int& wire, int& margin) {
  if (chain.length < m_minimum_tap_distance || !chain.first) return false;
  CDB_ATOM_NODE* second = get_next_dff(chain.first);
  if (!second) return false;
  // Read from the timing graph at the time of the call, unlike the margins recorded by Run.
  const int m = get_tdb_margin(second);
  int fx, fy, sx, sy;
  location_or_none(chain.first, &fx, &fy);
  location_or_none(second, &sx, &sy);
  const int ic1 = ic_delay(fx, fy, sx, sy, second);
  const int ic2 = ic_delay(fx, fy, x, y, second);
  wire = ic2;
  // INT_MAX means that no timing is known; adding a delay to it would overflow.
  margin = m == INT_MAX ? INT_MAX : ic1 + m;
  return true;
}

bool PHOPT_SHIFTREG::find_input_margin(int x, int y, std::vector<PHOPT_DFF_CHAIN>& chains, int& wire, int& margin) {
  return fold_chains(chains, wire, margin, [&](const PHOPT_DFF_CHAIN& c, int& w, int& m) {
    return find_input_margin(x, y, c, w, m);
  });
}

// Same reasoning at the other end: the wire into the last register is given back to its margin,
// and the new wire runs from (x, y) to that register.
bool PHOPT_SHIFTREG::find_output_margin(int x, int y, const PHOPT_DFF_CHAIN& chain, int& wire, int& margin) {
  if (chain.length < m_minimum_tap_distance || !chain.last) return false;
  CDB_ATOM_NODE* prev = get_previous_dff(chain.last);
  if (!prev) return false;
  const int m = get_tdb_margin(chain.last);
  int px, py, lx, ly;
  location_or_none(prev, &px, &py);
  location_or_none(chain.last, &lx, &ly);
  const int ic1 = ic_delay(px, py, lx, ly, chain.last);
  const int ic2 = ic_delay(x, y, lx, ly, chain.last);
  wire = ic2;
  margin = m == INT_MAX ? INT_MAX : ic1 + m;
  return true;
}

bool PHOPT_SHIFTREG::find_output_margin(int x, int y, std::vector<PHOPT_DFF_CHAIN>& chains, int& wire, int& margin) {
  return fold_chains(chains, wire, margin, [&](const PHOPT_DFF_CHAIN& c, int& w, int& m) {
    return find_output_margin(x, y, c, w, m);
  });
}

// Fails only without a last register. An unplaced one succeeds with delay 0.
bool PHOPT_SHIFTREG::find_output_wire_delay(int x, int y, const PHOPT_DFF_CHAIN& chain, int& delay) {
  if (!chain.last) {
    debug("last_dff is NULL\n");
    return false;
  }
  int lx, ly;
  location_or_none(chain.last, &lx, &ly);
  delay = ic_delay(x, y, lx, ly, chain.last);
  return true;
}

// Walks each run once from its head. A closed ring of linked registers has no head, since each
// member has a previous one, and is never entered. New chains are appended to whatever the list
// holds.
void PHOPT_SHIFTREG::find_dff_chains(std::vector<CDB_ATOM_NODE*>& registers, std::vector<PHOPT_DFF_CHAIN>& chains) {
  for (CDB_ATOM_NODE* reg : registers) {
    if (!is_valid_dff(reg) || get_previous_dff(reg)) continue;
    int length = 1;
    CDB_ATOM_NODE* last = reg;
    for (CDB_ATOM_NODE* next = get_next_dff(reg); next; next = get_next_dff(next)) {
      // A head has no previous register, so coming back to it means that the forward and backward
      // link tests disagree; without the check the loop would not end.
      if (next == reg) PHOPT_INTERNAL_ERROR("next_atom != atom");
      last = next;
      ++length;
    }
    if (length >= m_minimum_tap_distance) chains.push_back({length, reg, last});
  }
}

int PHOPT_SHIFTREG::get_tdb_out_margin(CDB_ATOM_NODE* reg) {
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  const CDB_ATOM_OTERM* q = reg ? reg->get_output_term_by_type(DB_REGOUT) : nullptr;
  if (!tdb || !q) return INT_MAX;
  // Brings the graph up to date first, so the margin reflects edits made since the last query.
  tdb->update_timing_graph();
  return tdb->get_min_margin(q, tdb->get_wns_map());
}

int PHOPT_SHIFTREG::get_tdb_margin(CDB_ATOM_NODE* reg) {
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  if (!tdb || !reg) return INT_MAX;
  tdb->update_timing_graph();
  const CDB_ATOM_ITERM* d = reg->get_input_term_by_type(DB_FF_DATA);
  // A data input without a node in the timing graph is treated like missing timing, not as margin
  // 0.
  if (!d || !tdb->get_tdb_node_from_iterm(d)) return INT_MAX;
  return tdb->get_min_margin(d, tdb->get_wns_map());
}

// The register's clock arrival under the applied skews: the skew the skew manager holds for it.
int PHOPT_SHIFTREG::get_retiming_skew_from_racad(CDB_ATOM_NODE* reg) {
  return reg ? PHOPT_RACAD_MGR::get_flop_racad_skew(reg) : 0;
}

// A register without a recorded skew counts as 0, and the lookup adds no entry.
int PHOPT_SHIFTREG::get_retiming_skew(CDB_ATOM_NODE* reg) const {
  auto it = m_skew.find(reg);
  return it == m_skew.end() ? 0 : it->second;
}

// Keeps the worst case at each end: the largest first-register skew plus input wire, and the
// smallest last-register skew minus output wire. Chains with 100 + 300 and 50 + 200 give ti 400;
// ends with 150 - 400 and 100 - 50 give to -250.
void PHOPT_SHIFTREG::get_skewed_delays(int x, int y, std::vector<PHOPT_DFF_CHAIN>& chains, int& ti, int& to) {
  bool first_chain = true;
  for (const PHOPT_DFF_CHAIN& c : chains) {
    const int sf = c.first ? get_retiming_skew(c.first) : 0;
    const int sl = c.last ? get_retiming_skew(c.last) : 0;
    debug("BITSKEW: %d %d\n", sf, sl);
    int wire = 0, margin = 0;
    // Without an input estimate the wire counts as 0, but the chain's skew still takes part.
    if (!find_input_margin(x, y, c, wire, margin)) wire = 0;
    int ow = 0;
    if (c.last) {
      int lx, ly;
      location_or_none(c.last, &lx, &ly);
      ow = ic_delay(x, y, lx, ly, c.last);
    } else {
      debug("last_dff is NULL\n");
    }
    const int in = sf + wire, out = sl - ow;
    // The first chain sets the start values, because starting to at 0 would hide that all ends are
    // positive.
    if (first_chain) {
      ti = in, to = out;
      first_chain = false;
    } else {
      ti = std::max(ti, in), to = std::min(to, out);
    }
  }
}

// Reconstructs the delay available between the first two registers with the applied skews taken
// out again. Margin 200, second skew 150, first skew 50 and wire 400 give 200 - 150 + 50 + 400 =
// 500. The value comes from the first chain that has a second register; if none has one, 0 makes
// extra_register_counts use the fixed settings.
int PHOPT_SHIFTREG::get_worst_case_delay_after_racad(std::vector<PHOPT_DFF_CHAIN>& chains) {
  int result = 0;
  bool found = false;
  for (size_t k = 0; k < chains.size(); ++k) {
    CDB_ATOM_NODE* f = chains[k].first;
    CDB_ATOM_NODE* s = f ? get_next_dff(f) : nullptr;
    if (!s) continue;
    // With debug on, the remaining chains are computed for the log alone, so the result is the
    // same either way.
    if (found && !m_debug) break;
    // A register without a recorded margin counts as 0.
    auto margin = m_margin.emplace(s, 0).first->second;
    int fx, fy, sx, sy;
    location_or_none(f, &fx, &fy);
    location_or_none(s, &sx, &sy);
    // Summed in 64 bits because a recorded margin may be INT_MAX, then limited to the int range.
    // Such a huge value makes the quotients tiny, so they round up to 1: none is kept in front and
    // at most one behind.
    const long long value = static_cast<long long>(margin) - get_retiming_skew(s) + get_retiming_skew(f) +
                            ic_delay(fx, fy, sx, sy, s);
    const int v = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : static_cast<int>(value));
    debug("worst-case-delay[%d]=%d\n", static_cast<int>(k), v);
    if (!found) result = v, found = true;
  }
  return result;
}

// Cuts the registers to be kept off both ends. Length 20 with 2 in front and 2 behind leaves n =
// 16: a is the third register, b lies 15 steps further at the eighteenth, and the last two stay.
void PHOPT_SHIFTREG::replace_dff_chains(std::vector<PHOPT_DFF_CHAIN>& chains, int front, int back, int x, int y) {
  if (chains.empty()) return;
  const int n = chains.front().length - front - back;
  std::vector<PHOPT_DFF_CHAIN> trimmed;
  for (const PHOPT_DFF_CHAIN& c : chains) {
    CDB_ATOM_NODE* a = walk_forward(c.first, front);
    CDB_ATOM_NODE* b = walk_forward(a, n - 1);
    // Also catches a walk that ran out of registers and returned null. Only that chain is dropped;
    // the others are still passed on.
    if (!is_live_chain_end(b)) {
      debug("replace_dff_chains3: We already removed this chain. Skip it. \n");
      continue;
    }
    trimmed.push_back({n, a, b});
  }
  replace_dff_chains(trimmed, x, y);
}
