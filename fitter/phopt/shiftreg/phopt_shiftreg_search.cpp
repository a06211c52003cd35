// Search of the exact shift-register structure from one register, the selection in score order,
// the marking of used registers and the grouping of one-bit candidates into multi-bit groups.
#include <algorithm>
#include <cstdlib>
#include <list>
#include <utility>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_atom_oterm_sys.h"
#include "cfg.h"
#include "hdb_derived_option.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_shiftreg.h"

namespace {

// The register on the single fanout of a register's output, reached on its data input; null when
// the output has another number of loads or the load is not a flip-flop's data input.
CDB_ATOM_NODE* single_data_load(const CDB_ATOM_NODE* reg) {
  const CDB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_REGOUT);
  if (!q || q->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1) return nullptr;
  CDB_ATOM_ITERM* load = q->get_first_fanout(CDB_TRAVERSE::LOCAL);
  CDB_ATOM_NODE* next = load->get_my_node();
  return PHOPT_SHIFTREG::is_next_dff_in_shift_register(next, load) ? next : nullptr;
}

// The atom driving a register's data input, null without one.
CDB_ATOM_NODE* data_driver(const CDB_ATOM_NODE* reg) {
  const CDB_ATOM_ITERM* d = reg->get_input_term_by_type(DB_FF_DATA);
  const CDB_ATOM_OTERM* src = d && d->is_connected() ? d->get_source(CDB_TRAVERSE::LOCAL) : nullptr;
  return src ? src->get_my_node() : nullptr;
}

void location_of(const CDB_ATOM_NODE* atom, int* x, int* y) {
  if (!atom || !atom->get_eplace_location(x, y)) *x = *y = -1;
}

}  // namespace

// Sorts both pairs first, so the direction of a chain does not matter, then lets each end differ
// by up to 4. 10..3 against 5..12 becomes 3..10 against 5..12 and passes with differences of 2;
// 0..10 against 5..10 fails on the lower end.
bool check_segments(int a1, int a2, int b1, int b2) {
  if (a1 > a2) std::swap(a1, a2);
  if (b1 > b2) std::swap(b1, b2);
  return std::abs(a1 - b1) <= 4 && std::abs(a2 - b2) <= 4;
}

// x and y are sorted independently, so bounding boxes are compared and not diagonals: a chain from
// (1,1) to (8,8) matches one from (1,8) to (8,1).
bool check_rectangles(int ax1, int ax2, int ay1, int ay2, int bx1, int bx2, int by1, int by2) {
  return check_segments(ax1, ax2, bx1, bx2) && check_segments(ay1, ay2, by1, by2);
}

void PHOPT_SHIFTREG::clear_data() {
  m_ref_clk = m_ref_ena = m_ref_clr = nullptr;
  m_first_dff = nullptr;
  m_first_tap_length = 0;
  m_last_tap_oterm = nullptr;
  m_tap_distance = 0;
  m_number_of_taps = 0;
  m_tap_oterm_vec.clear();
}

// Selects greedily from the front of the scores, searching again from each unused register because
// its stored metric may be out of date. Positions in used, in registers and from index_of have to
// agree, as mark_used_registers sets the flags this loop reads.
void PHOPT_SHIFTREG::find_best_shift_registers(std::vector<CDB_ATOM_NODE*>& registers, PHOPT_SHIFTREG_SCORES& scores) {
  std::vector<bool> used(registers.size(), false);
  while (!scores.empty()) {
    auto entry = scores.begin();
    const int stored = entry->first;
    const int i = entry->second;
    CDB_ATOM_NODE* reg = registers[i];
    if (used[i]) {
      debug("Register %s is already used\n", PHOPT_DESIGN::get_name(reg).c_str());
    } else {
      clear_data();
      debug("Processing register: %s. Stored best solution metric %d\n", PHOPT_DESIGN::get_name(reg).c_str(), stored);
      if (!find_shift_register(reg, true, false)) {
        debug(" Register will not be processed: - structure rejected\n");
      } else {
        const int metric = compute_metric(m_tap_distance, m_number_of_taps);
        // A metric below the stored one sends the register back to wait for its proper turn:
        // stored 200 but found 120 means a new entry under 120 and no candidate now. The key falls
        // with each return, so a register cannot circle at one score.
        if (stored > metric) {
          scores.emplace(metric, i);
          debug("  Found shift register with metric %d < stored %d (tap distance %d, count %d). Reinsert in map\n",
                metric, stored, m_tap_distance, m_number_of_taps);
        } else {
          if (stored == metric)
            debug("  Found shift register with metric %d same as stored (tap distance %d, count %d). Take it\n", metric,
                  m_tap_distance, m_number_of_taps);
          else
            debug("  Found shift register with metric %d > stored %d (tap distance %d, count %d). Take it\n", metric,
                  stored, m_tap_distance, m_number_of_taps);
          m_candidates.emplace_back();
          PHOPT_SHIFTREG_CANDIDATE& cand = m_candidates.back();
          cand.set_first_dff(m_first_dff);
          cand.m_tap_distance = m_tap_distance;
          cand.m_number_of_taps = m_number_of_taps;
          cand.m_tap_oterm_vec = m_tap_oterm_vec;
          cand.set_oterm_driving_last_dff();
          mark_used_registers(&used);
          debug(" 1bit wide shift register found. First dff %s - tap distance: %d - number of taps: %d\n",
                PHOPT_DESIGN::get_name(m_first_dff).c_str(), m_tap_distance, m_number_of_taps);
          const HDB_DERIVED_OPTION* same = HDB_DERIVED_OPTION::get_single_option(reg->get_instance_name(), 502, true);
          cand.m_same_setting = same && same->get_bool_value();
        }
      }
    }
    scores.erase(entry);
  }
  // Grouping waits until the scores are used up, since it takes addresses of the elements of
  // m_candidates.
  create_shift_registers();
}

// Searches one structure from start and leaves the result in the member fields. On false these may
// be partly filled, so callers have to go by the return value. The fields must be cleared
// beforehand, because taps are appended to m_tap_oterm_vec.
bool PHOPT_SHIFTREG::find_shift_register(CDB_ATOM_NODE* start, bool skip_middle_check, bool allow_adjust) {
  set_reference_terminals(start);
  if (!check_dff(start)) {
    debug("  Secondary signals or other settings not acceptable\n");
    return false;
  }
  if (!skip_middle_check && middle_of_shift_register(start)) {
    debug("  Middle of shift register\n");
    return false;
  }
  m_first_dff = start;
  if (!find_first_tap()) return false;
  m_number_of_taps = 1;
  m_tap_distance = m_first_tap_length;
  find_other_taps(allow_adjust);
  if (!is_clear_inactive(start->get_input_term_by_type(DB_CLR))) {
    debug("  Aclear issues\n");
    return false;
  }
  return true;
}

void PHOPT_SHIFTREG::find_other_taps(bool allow_adjust) {
  CDB_ATOM_OTERM* tap = m_last_tap_oterm;
  bool adjust = allow_adjust;
  CDB_ATOM_OTERM* next = nullptr;
  while (find_next_tap(tap, &next, adjust)) {
    tap = next;
    m_last_tap_oterm = next;
    // Moving the first register shortens just the first stretch, so it is permitted while there is
    // a single tap and switched off as soon as a second one is found.
    adjust = false;
  }
}

// Follows single loads until the chain branches, leaves the registers or meets one that check_dff
// rejects; the output of the last accepted register is the first tap. A to B to C to D with two
// loads on D gives length 4. The comparison with m_first_dff ends the walk on a ring.
bool PHOPT_SHIFTREG::find_first_tap() {
  int length = 1;
  CDB_ATOM_NODE* cur = m_first_dff;
  for (;;) {
    CDB_ATOM_NODE* next = single_data_load(cur);
    if (!next || next == m_first_dff || !check_dff(next)) break;
    ++length;
    cur = next;
  }
  m_first_tap_length = length;
  if (length < m_minimum_tap_distance) return false;
  m_last_tap_oterm = cur->get_output_term_by_type(DB_REGOUT);
  m_tap_oterm_vec.push_back(m_last_tap_oterm);
  return true;
}

// Takes the first load of tap that starts a usable stretch. The stretch is measured up to
// m_tap_distance registers and not beyond, so a longer run is split over several calls.
bool PHOPT_SHIFTREG::find_next_tap(CDB_ATOM_OTERM* tap, CDB_ATOM_OTERM** next_tap, bool allow_adjust) {
  for (CDB_ATOM_ITERM* load : tap->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    CDB_ATOM_NODE* atom = load->get_my_node();
    if (!is_next_dff_in_shift_register(atom, load) || atom == m_first_dff || !check_dff(atom)) continue;
    if (m_tap_distance <= 0) PHOPT_INTERNAL_ERROR("this->m_tap_distance > 0");
    int count = 1;
    CDB_ATOM_NODE* cur = atom;
    while (count < m_tap_distance) {
      CDB_ATOM_NODE* next = single_data_load(cur);
      if (!next || next == m_first_dff || !check_dff(next)) break;
      ++count;
      cur = next;
    }
    if (count <= 0) PHOPT_INTERNAL_ERROR("distance > 0");
    if (count < m_minimum_tap_distance || cur == m_first_dff) continue;
    if (count == m_tap_distance) {
    } else if (m_tap_distance % count == 0) {
      // A stretch of 4 under a distance of 12 is accepted by lowering the distance to 4 and adding
      // taps at registers 4 and 8 of each earlier stretch.
      add_missing_tap_oterms(static_cast<unsigned>(count));
    } else if (allow_adjust && m_tap_distance > count) {
      // A distance of 14 and a stretch of 4 leave r = 2, so the first register moves on by two and
      // the distance becomes 12, which is then split in three. With 7 and 4 the distance is
      // already 4 after the move, and the split is skipped because add_missing_tap_oterms insists
      // on a multiple above 1.
      const int r = m_tap_distance % count;
      adjust_first_dff(r);
      m_tap_distance -= r;
      if (m_tap_distance / count >= 2) add_missing_tap_oterms(static_cast<unsigned>(count));
    } else {
      continue;
    }
    // Counted and pushed after any splitting, since add_missing_tap_oterms checks the count
    // against the vector and should rework the earlier taps alone.
    ++m_number_of_taps;
    *next_tap = cur->get_output_term_by_type(DB_REGOUT);
    m_tap_oterm_vec.push_back(*next_tap);
    return true;
  }
  return false;
}

// Splits each stretch into pieces of distance registers, walking back from its tap to its first
// register and then forward again. For 12 and 4, an old tap at register 12 leads back to 1, then
// taps are taken at 4 and 8 before 12 itself, which keeps the vector in order from the head.
void PHOPT_SHIFTREG::add_missing_tap_oterms(unsigned distance) {
  const int d = static_cast<int>(distance);
  const int multiple = d > 0 ? m_tap_distance / d : 0;
  if (m_number_of_taps != static_cast<int>(m_tap_oterm_vec.size()))
    PHOPT_INTERNAL_ERROR("this->m_number_of_taps == this->m_tap_oterm_vec.size()");
  if (multiple <= 1) PHOPT_INTERNAL_ERROR("tap_multiple > 1");
  m_scratch_taps.clear();
  for (CDB_ATOM_OTERM* old_tap : m_tap_oterm_vec) {
    CDB_ATOM_NODE* cur = old_tap->get_my_node();
    for (int s = 0; s < m_tap_distance - 1; ++s) {
      CDB_ATOM_NODE* prev = data_driver(cur);
      if (!prev) PHOPT_INTERNAL_ERROR("cur_dff != NULL");
      cur = prev;
    }
    auto step = [this](CDB_ATOM_NODE* reg) {
      CDB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_REGOUT);
      if (!q || q->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1) PHOPT_INTERNAL_ERROR("new_oterm->has_fanout_exactly(1)");
      CDB_ATOM_ITERM* load = q->get_first_fanout(CDB_TRAVERSE::LOCAL);
      CDB_ATOM_NODE* next = load->get_my_node();
      if (!is_next_dff_in_shift_register(next, load))
        PHOPT_INTERNAL_ERROR("this->is_next_dff_in_shift_register(test_node, test_iterm)");
      return next;
    };
    for (int k = 0; k < multiple - 1; ++k) {
      for (int s = 0; s < d - 1; ++s) cur = step(cur);
      m_scratch_taps.push_back(cur->get_output_term_by_type(DB_REGOUT));
      cur = step(cur);
    }
    m_scratch_taps.push_back(old_tap);
  }
  m_tap_oterm_vec = m_scratch_taps;
  m_number_of_taps *= multiple;
  if (m_number_of_taps != static_cast<int>(m_tap_oterm_vec.size()))
    PHOPT_INTERNAL_ERROR("this->m_number_of_taps == this->m_tap_oterm_vec.size()");
  // Set last, because the walk back above still needs the old distance.
  m_tap_distance = d;
}

// Drops count registers from the head of the chain. The tap vector is untouched, and the caller
// has to lower m_tap_distance by the same amount.
void PHOPT_SHIFTREG::adjust_first_dff(int count) {
  for (int s = 0; s < count; ++s) {
    CDB_ATOM_OTERM* q = m_first_dff->get_output_term_by_type(DB_REGOUT);
    if (!q || q->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1) PHOPT_INTERNAL_ERROR("q_oterm->has_fanout_exactly(1)");
    CDB_ATOM_ITERM* dest = q->get_first_fanout(CDB_TRAVERSE::LOCAL);
    if (dest->is_inverted()) PHOPT_INTERNAL_ERROR("!dest_iterm->is_inverted()");
    CDB_ATOM_NODE* node = dest->get_my_node();
    if (!node->is_ff()) PHOPT_INTERNAL_ERROR("dest_node->is_ff()");
    if (!check_dff(node)) PHOPT_INTERNAL_ERROR("this->check_dff(dest_node)");
    m_first_dff = node;
  }
}

// Tells whether reg merely continues a chain. A previous register with reg as its sole load
// settles it; one with several loads counts if it could be a tap, that is, if it ends a run of
// m_minimum_tap_distance registers.
bool PHOPT_SHIFTREG::middle_of_shift_register(CDB_ATOM_NODE* reg) {
  CDB_ATOM_NODE* p = data_driver(reg);
  if (!p) return false;
  const bool check_inversion = cfg_is_on("opt_check_inversion_for_middle_dff", false);
  if (!p->is_ff() || !check_dff(p)) return false;
  const CDB_ATOM_ITERM* d = reg->get_input_term_by_type(DB_FF_DATA);
  const bool inversion_counts = check_inversion && d->is_inverted();
  if (inversion_counts) return false;
  if (p->get_output_term_by_type(DB_REGOUT)->get_fanout_count(CDB_TRAVERSE::LOCAL) == 1) return true;
  // p is the first of the run and may have several loads, those before it just one. With a minimum
  // of 3, two more registers have to be found behind p.
  int count = 1;
  CDB_ATOM_NODE* cur = p;
  while (count < m_minimum_tap_distance) {
    CDB_ATOM_NODE* prev = data_driver(cur);
    if (!prev || !prev->is_ff() || !check_dff(prev) ||
        prev->get_output_term_by_type(DB_REGOUT)->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1)
      return false;
    ++count;
    cur = prev;
  }
  return true;
}

// Flags the chain's registers and its indexed register neighbours on both sides, so that the
// selection loop starts no further search from them.
void PHOPT_SHIFTREG::mark_used_registers(std::vector<bool>* used) {
  CDB_ATOM_OTERM* last = m_tap_oterm_vec.empty() ? nullptr : m_tap_oterm_vec.back();
  if (!last) PHOPT_INTERNAL_ERROR("q_oterm != 0");
  auto mark = [&](const CDB_ATOM_NODE* reg) {
    const int index = index_of(reg->get_output_term_by_type(DB_REGOUT));
    if (!(index >= 0 && static_cast<unsigned>(index) < used->size()))
      PHOPT_INTERNAL_ERROR("index >= 0 && static_cast<unsigned>(index) < already_used->size()");
    (*used)[index] = true;
  };
  // Walking backwards is unambiguous, as a register has one data driver while a tap may have
  // several loads. Distance 4 with 3 taps marks 12 registers, k running from 12 to 1.
  const int total = m_tap_distance * m_number_of_taps;
  CDB_ATOM_NODE* cur = last->get_my_node();
  for (int k = total; k >= 1; --k) {
    if (!cur) PHOPT_INTERNAL_ERROR("cur_dff != NULL");
    mark(cur);
    debug("   * marked register %s (%d in sr)\n", PHOPT_DESIGN::get_name(cur).c_str(), k);
    cur = k > 1 ? data_driver(cur) : nullptr;
  }
  CDB_ATOM_NODE* fanin = data_driver(m_first_dff);
  // mark treats an unknown index as an internal error, so a neighbour outside the indexed
  // registers is filtered out first.
  if (fanin && fanin->is_ff() && index_of(fanin->get_output_term_by_type(DB_REGOUT)) >= 0) {
    mark(fanin);
    debug("   * marked register %s fanin to first dff\n", PHOPT_DESIGN::get_name(fanin).c_str());
  }
  for (CDB_ATOM_ITERM* load : last->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    CDB_ATOM_NODE* atom = load->get_my_node();
    if (!atom->is_ff() || index_of(atom->get_output_term_by_type(DB_REGOUT)) < 0) continue;
    mark(atom);
    debug("   * marked register %s fanout of last dff\n", PHOPT_DESIGN::get_name(atom).c_str());
  }
}

// Groups greedily in candidate order: the first pending one becomes main, and the others are
// compared with main alone, not among each other. Each candidate lands in exactly one group,
// possibly by itself.
void PHOPT_SHIFTREG::create_shift_registers() {
  const bool report_merge = cfg_is_on("rtl_report_shift_registers_found", false);
  // These two settings are read on the first call and kept for the life of the process, unlike
  // report_merge.
  static const bool s_disable_across = cfg_is_on("opt_disable_shift_reg_across_hierarchies", false);
  static const int s_max_distance = cfg_get_int_value("opt_max_shift_reg_tap_distance_to_combine", -1);
  std::vector<std::list<PHOPT_SHIFTREG_CANDIDATE*>> groups;
  std::list<PHOPT_SHIFTREG_CANDIDATE*> pending;
  for (PHOPT_SHIFTREG_CANDIDATE& c : m_candidates) pending.push_back(&c);
  while (!pending.empty()) {
    PHOPT_SHIFTREG_CANDIDATE* main = pending.front();
    pending.pop_front();
    if (main->get_tap_distance() < m_minimum_tap_distance)
      PHOPT_INTERNAL_ERROR("main_data_ptr->get_tap_distance() >= m_minimum_tap_distance");
    std::list<PHOPT_SHIFTREG_CANDIDATE*> group{main};
    for (auto it = pending.begin(); it != pending.end();) {
      if (can_combine_shift_registers(*main, **it, s_disable_across, s_max_distance)) {
        if (report_merge)
          phopt_msg_debug("shift register merging: current bit = %s, merged with = %s\n",
                          PHOPT_DESIGN::get_name(main->m_first_dff).c_str(),
                          PHOPT_DESIGN::get_name((*it)->m_first_dff).c_str());
        group.push_back(*it);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    groups.push_back(std::move(group));
  }
  for (auto& group : groups) {
    if (group.empty()) PHOPT_INTERNAL_ERROR("!data_list->empty()");
    create_shift_reg_candidate(group);
  }
  if (!groups.empty()) {
    const int n = static_cast<int>(groups.size());
    phopt_msg_debug(
        "Created %d out of %d candidate shift registers. Rejected %d for size, %d for family constraints, %d for "
        "timing, %d for fv, %d for failure to run timing analysis\n",
        n, n, 0, 0, 0, 0, 0);
  }
}

bool PHOPT_SHIFTREG::can_combine_shift_registers(const PHOPT_SHIFTREG_CANDIDATE& main,
                                                 const PHOPT_SHIFTREG_CANDIDATE& other, bool disable_across_hierarchies,
                                                 int max_tap_distance) const {
  const CDB_ATOM_NODE* a = main.m_first_dff;
  const CDB_ATOM_NODE* b = other.m_first_dff;
  for (DB_INPUT_PORT_TYPE port : {DB_CLOCK, DB_ENA, DB_CLR})
    if (!same_source(a->get_input_term_by_type(port), b->get_input_term_by_type(port))) return false;
  if (main.m_tap_distance != other.m_tap_distance || main.m_number_of_taps != other.m_number_of_taps) return false;
  if (main.m_same_setting != other.m_same_setting) return false;
  // Parents are compared when both registers have names; an unnamed one gives same_parent false
  // but is not held back by the tests that use it.
  const bool named = !a->get_name().empty() && !b->get_name().empty();
  const bool same_parent =
      named && a->get_instance_name().get_parent_hpath() == b->get_instance_name().get_parent_hpath();
  // -1 means no distance limit. With a limit of 8, chains of distance 6 may not cross parents
  // while those of distance 10 pass on. This makes a difference for placement-aware merging alone,
  // as the final return turns away named chains with different parents anyway.
  if (disable_across_hierarchies && named && (max_tap_distance == -1 || max_tap_distance >= main.m_tap_distance) &&
      !same_parent)
    return false;
  if (m_placement_aware_merge) {
    int ax1, ay1, ax2, ay2, bx1, by1, bx2, by2;
    location_of(a, &ax1, &ay1);
    location_of(main.m_tap_oterm_vec.empty() ? nullptr : main.m_tap_oterm_vec.back()->get_my_node(), &ax2, &ay2);
    location_of(b, &bx1, &by1);
    location_of(other.m_tap_oterm_vec.empty() ? nullptr : other.m_tap_oterm_vec.back()->get_my_node(), &bx2, &by2);
    return check_rectangles(ax1, ax2, ay1, ay2, bx1, bx2, by1, by2);
  }
  return !named || same_parent;
}
