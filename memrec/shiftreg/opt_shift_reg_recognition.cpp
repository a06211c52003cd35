// Shift-register recognition: a per-register estimate of the run of single-fanout registers that
// starts at it (tap size), of the equal runs that follow (tap count) and of longer chains of runs,
// then an exact trace of the most promising chains first, each register used by one chain at most.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

namespace {

// The scratch index of a register's output is its position in the `registers` vector, and the
// estimate vectors and used flags share this numbering. The indices have to be set before the
// searches below run; -1 means no register or no output.
int position_of(const CDB_SGATE_NODE* dff) {
  const CDB_SGATE_OTERM* out = dff ? dff->get_oterm(0) : nullptr;
  return out ? out->get_scratch_index() : -1;
}

const char* name_of(const CDB_SGATE_NODE* node) { return node ? node->get_name().c_str() : ""; }

std::string path_of(const CDB_SGATE_NODE* node) {
  return node && node->get_instance_name() ? node->get_instance_name()->get_hierarchy_path() : "";
}

// The register fed by a non-inverted data-input fanout; null for any other fanout.
CDB_SGATE_NODE* register_behind(const CDB_SGATE_ITERM* fanout) {
  CDB_SGATE_NODE* node = fanout ? fanout->get_my_node() : nullptr;
  if (!sutil_is_a_dff(node) || fanout->is_inverted() || sutil_get_dff_data(node) != fanout) return nullptr;
  return node;
}

// The register driving a register's data input, or null.
CDB_SGATE_NODE* register_in_front(const CDB_SGATE_NODE* dff) {
  CDB_SGATE_NODE* source = rtl_get_iterm_source(sutil_get_dff_data(dff));
  return sutil_is_a_dff(source) ? source : nullptr;
}

// The k-th register of a run gets `count` - k (its size or count from there on) and the run's end.
void write_run(const std::vector<CDB_SGATE_NODE*>& path, int count, CDB_SGATE_OTERM* end, std::vector<int>* values,
               std::vector<CDB_SGATE_OTERM*>* ends) {
  // The values need not end at 1: three registers with `count` 5 get 5, 4, 3 when the walk has
  // joined a run of two measured earlier.
  for (size_t k = 0; k < path.size(); ++k) {
    const size_t i = static_cast<size_t>(position_of(path[k]));
    (*values)[i] = count - static_cast<int>(k);
    (*ends)[i] = end;
  }
}

}  // namespace

void OPT_SHIFT_REG_INFERENCE::set_reference_signals(CDB_SGATE_NODE* dff) {
  // The reference signals only; unlike set_reference_dff the chain's first register stays.
  m_clk_iterm = dff->get_ordered_input_term(1);
  m_aclr_iterm = dff->get_ordered_input_term(2);
  m_ena_iterm = dff->get_ordered_input_term(4);
  m_dests_checked.clear();
}

// What check_dff accepts depends on the reference signals, so the estimating searches set those of
// their start before they follow a fanout.
CDB_SGATE_NODE* OPT_SHIFT_REG_INFERENCE::follower(const CDB_SGATE_ITERM* fanout) {
  CDB_SGATE_NODE* next = register_behind(fanout);
  return next && check_dff(next) ? next : nullptr;
}

// Walks forward from each register not visited yet and stores, for those on the path, how many
// registers remain to the end of the run and the output that ends it. A walk that meets a run
// measured before adds its size and stops, so no register is walked twice. Registers that cannot
// start a run keep -1 and null.
void OPT_SHIFT_REG_INFERENCE::find_single_taps(const std::vector<CDB_SGATE_NODE*>& registers,
                                               const std::set<CDB_SGATE_OTERM*>& critical,
                                               std::vector<int>* tap_size_vec,
                                               std::vector<CDB_SGATE_OTERM*>* tap_oterm_vec) {
  INFER_ASSERT(tap_size_vec->empty() && tap_oterm_vec->empty());
  const size_t n = registers.size();
  tap_size_vec->assign(n, -1);
  tap_oterm_vec->assign(n, nullptr);
  std::vector<bool> visited(n, false);
  std::vector<CDB_SGATE_NODE*> path;
  for (size_t s = 0; s < n; ++s) {
    if (visited[s]) continue;
    CDB_SGATE_NODE* start = registers[s];
    set_reference_signals(start);
    m_is_auto = is_auto(start);
    m_ramstyle = get_ramstyle(start);
    CDB_SGATE_OTERM* start_out = start->get_oterm(0);
    if (!start_out || !start_out->has_fanout() || !check_dff(start) || critical.count(start_out)) continue;
    path.assign(1, start);
    int count = 1;
    CDB_SGATE_OTERM* end = nullptr;
    while (!end) {
      CDB_SGATE_NODE* last = path.back();
      visited[static_cast<size_t>(position_of(last))] = true;
      CDB_SGATE_OTERM* out = last->get_oterm(0);
      // Only the last register of a run may have several loads; its output ends the run, and the
      // next run can start from there.
      CDB_SGATE_NODE* next = out->has_fanout_exactly(1) ? follower(out->get_fanout(0)) : nullptr;
      CDB_SGATE_OTERM* next_out = next ? next->get_oterm(0) : nullptr;
      if (!next || !next_out->has_fanout() || critical.count(next_out) || !check_and_adjust_ramstyle(next)) {
        end = out;
        break;
      }
      const size_t next_i = static_cast<size_t>(position_of(next));
      if (visited[next_i]) {
        // Sizes are written when a walk ends, so a visited register that still holds -1 lies on
        // the current path: the run is a ring. In the ring A, B, C entered at A the walk ends at C
        // and the sizes are 3, 2, 1.
        if ((*tap_size_vec)[next_i] == -1) {
          infer_msg_debug("Found loop of single-fanout registers containing DFF %s %s", name_of(next),
                          path_of(next).c_str());
          end = out;
        } else {
          INFER_ASSERT((*tap_size_vec)[next_i] > 0 && (*tap_oterm_vec)[next_i] != nullptr);
          // For A, B, C, D visited from C first, C and D already hold 2 and 1. The walk from A
          // counts A and B, meets C and gets 2 + 2 = 4, so A and B are given 4 and 3.
          count += (*tap_size_vec)[next_i];
          end = (*tap_oterm_vec)[next_i];
        }
        break;
      }
      path.push_back(next);
      ++count;
    }
    write_run(path, count, end, tap_size_vec, tap_oterm_vec);
  }
}

// Counts how many runs of the same size follow each other. The path holds only the first register
// of each run, and write_run gives each of them the number of runs left from there and the end of
// the last one. Three runs of 4 get the counts 3, 2, 1; a start one register further into the
// first run has size 3, does not match the following 4 and counts 1.
void OPT_SHIFT_REG_INFERENCE::find_multi_taps_of_one_size(const std::vector<CDB_SGATE_NODE*>& registers,
                                                          std::vector<int>* tap_size_vec,
                                                          std::vector<CDB_SGATE_OTERM*>* tap_oterm_vec,
                                                          std::vector<int>* tap_count_vec) {
  const size_t n = registers.size();
  INFER_ASSERT(tap_size_vec->size() == n && tap_oterm_vec->size() == n && tap_count_vec->empty());
  tap_count_vec->assign(n, -1);
  std::vector<bool> visited(n, false);
  std::vector<CDB_SGATE_NODE*> path;
  for (size_t s = 0; s < n; ++s) {
    CDB_SGATE_NODE* start = registers[s];
    const int size = (*tap_size_vec)[s];
    if (visited[s] || size < get_minimum_tap_distance(start)) continue;
    set_reference_signals(start);
    m_is_auto = is_auto(start);
    path.assign(1, start);
    int count = 1;
    CDB_SGATE_OTERM* end = (*tap_oterm_vec)[s];
    for (;;) {
      CDB_SGATE_NODE* last = path.back();
      const size_t last_i = static_cast<size_t>(position_of(last));
      visited[last_i] = true;
      // The entry of a register just added still holds the end of its own run; write_run replaces
      // it with the end of the whole sequence only after the walk.
      end = (*tap_oterm_vec)[last_i];
      CDB_SGATE_NODE* next = nullptr;
      for (int f = 0; end && f < end->get_fanout_count() && !next; ++f) {
        CDB_SGATE_NODE* candidate = follower(end->get_fanout(f));
        if (candidate && check_and_adjust_ramstyle(candidate)) next = candidate;
      }
      if (!next) break;
      const size_t next_i = static_cast<size_t>(position_of(next));
      if ((*tap_size_vec)[next_i] != size) break;
      if (visited[next_i]) {
        // A count of -1 on a visited register means that it lies on the current path, so the runs
        // form a ring and the count stays as it is. Otherwise the finished sequence is joined with
        // its count and end.
        if ((*tap_count_vec)[next_i] == -1) {
          infer_msg_debug("Detected loop at DFF %s %s. Current tap size is %d, tap count is %d", name_of(next),
                          path_of(next).c_str(), size, count);
        } else {
          count += (*tap_count_vec)[next_i];
          end = (*tap_oterm_vec)[next_i];
        }
        break;
      }
      path.push_back(next);
      ++count;
    }
    write_run(path, count, end, tap_count_vec, tap_oterm_vec);
  }
}

// Joins sequences of runs whose sizes differ but divide each other, and stores the common tap size
// and the tap count for each start. One step leads from the end of a whole sequence of equal runs
// to the first register of the next.
void OPT_SHIFT_REG_INFERENCE::find_multi_taps(const std::vector<CDB_SGATE_NODE*>& registers,
                                              std::vector<int>* tap_size_vec,
                                              std::vector<CDB_SGATE_OTERM*>* tap_oterm_vec,
                                              std::vector<int>* tap_count_vec) {
  const size_t n = registers.size();
  INFER_ASSERT(tap_size_vec->size() == n && tap_oterm_vec->size() == n && tap_count_vec->size() == n);
  // The walks read these copies, since an earlier start may already have overwritten its own size
  // and count in the vectors.
  const std::vector<int> sizes = *tap_size_vec, counts = *tap_count_vec;
  const std::vector<CDB_SGATE_OTERM*> outs = *tap_oterm_vec;
  // Walks mark registers with the position of their start, 0 to n - 1, so n means not visited, and
  // no clearing is needed between starts.
  for (CDB_SGATE_NODE* r : registers) r->get_oterm(0)->set_scratch_mark(static_cast<int>(n));
  for (size_t s = 0; s < n; ++s) {
    CDB_SGATE_NODE* start = registers[s];
    if (sizes[s] < get_minimum_tap_distance(start)) continue;
    const int mark = static_cast<int>(s);
    start->get_oterm(0)->set_scratch_mark(mark);
    set_reference_signals(start);
    m_is_auto = is_auto(start);
    int size = sizes[s], prev_size = size, count = counts[s];
    size_t current = s;
    bool walking = true;
    while (walking) {
      CDB_SGATE_OTERM* out = outs[current];
      CDB_SGATE_NODE* next = nullptr;
      for (int f = 0; out && f < out->get_fanout_count() && !next; ++f) {
        CDB_SGATE_NODE* candidate = follower(out->get_fanout(f));
        if (!candidate || !check_and_adjust_ramstyle(candidate)) continue;
        if (candidate->get_oterm(0)->get_scratch_mark() == mark) {
          infer_msg_debug("Found loop at %s %s", name_of(candidate), path_of(candidate).c_str());
          continue;
        }
        next = candidate;
      }
      if (!next) break;
      next->get_oterm(0)->set_scratch_mark(mark);
      const size_t next_i = static_cast<size_t>(position_of(next));
      const int next_size = sizes[next_i], next_count = counts[next_i];
      // A run of the previous size again can only be the way back into a ring of equal runs
      // entered from its middle: the walk has come round, so it ends here.
      if (next_size == prev_size) {
        infer_msg_debug("Found loop at %s %s", name_of(next), path_of(next).c_str());
        break;
      }
      if (next_size <= get_minimum_tap_distance(next)) break;
      if (next_size % size == 0) {
        // Two runs of 4 followed by three runs of 8 count as 2 + (8 / 4) * 3 = 8 taps at distance
        // 4.
        count += (next_size / size) * next_count;
      } else if (size % next_size == 0) {
        // Here the longer runs so far are cut: two runs of 8 followed by three of 4 give (8 / 4) *
        // 2 + 3 = 7 taps at distance 4. The count has to be computed before `size` changes.
        count = (size / next_size) * count + next_count;
        size = next_size;
      } else {
        // Sizes that do not divide each other end the walk. After runs of 4 a run of 6 still
        // supplies one more tap from its first four registers; after runs of 6 a run of 4 supplies
        // none.
        if (size < next_size) ++count;
        walking = false;
      }
      prev_size = next_size;
      current = next_i;
    }
    (*tap_size_vec)[s] = size;
    (*tap_count_vec)[s] = count;
  }
}

// At equal length the larger distance scores higher: 12 registers give (1 + 2) * 12 = 36 with one
// tap, but (3 + 2) * 4 = 20 with three taps at distance 4.
int OPT_SHIFT_REG_INFERENCE::compute_metric(int size, int count) const { return (count + 2) * size; }

// Takes the map entries in order and traces each start with find_shift_register. A result below
// the stored metric goes back into the map under its real value, so that better chains are taken
// before it; an equal or higher one becomes a record and its registers are marked used. A start
// that is already used or is rejected is dropped for good.
void OPT_SHIFT_REG_INFERENCE::find_best_shift_registers(const std::vector<CDB_SGATE_NODE*>& registers,
                                                        METRIC_MAP* metric_map) {
  std::vector<bool> used(registers.size(), false);
  m_already_used_ptr = &used;
  while (!metric_map->empty()) {
    auto first = metric_map->begin();
    const int metric = first->first;
    CDB_SGATE_NODE* start = registers[static_cast<size_t>(first->second)];
    const int position = first->second;
    // Metric and position are copied out first, because erasing invalidates `first`.
    metric_map->erase(first);
    if (used[static_cast<size_t>(position)]) {
      if (m_verbose) infer_msg_debug("Register %s is already used", name_of(start));
      continue;
    }
    clear_data();
    if (m_verbose) infer_msg_debug("Processing register: %s. Stored best solution metric %d", name_of(start), metric);
    // The start may lie in the middle of a longer chain (true), but the first register may not be
    // moved (false), so the result belongs to this map position.
    if (!find_shift_register(start, true, false)) {
      if (m_verbose) infer_msg_debug(" Register will not be processed: - structure rejected");
      continue;
    }
    const int found = compute_metric(m_tap_distance, m_number_of_taps);
    if (found < metric) {
      if (m_verbose)
        infer_msg_debug("  Found shift register with metric %d < stored %d (tap distance %d, count %d). Reinsert in map",
                        found, metric, m_tap_distance, m_number_of_taps);
      // The new metric is strictly smaller than the erased one, so the repeated insertions of a
      // start come to an end.
      metric_map->emplace(found, position);
      continue;
    }
    if (m_verbose) {
      if (found > metric)
        infer_msg_debug("  Found shift register with metric %d > stored %d (tap distance %d, count %d). Take it", found,
                        metric, m_tap_distance, m_number_of_taps);
      else
        infer_msg_debug("  Found shift register with metric %d same as stored (tap distance %d, count %d). Take it",
                        found, m_tap_distance, m_number_of_taps);
    }
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE* record = make_record();
    record->set_ramstyle(m_ramstyle);
    m_shift_reg_list.push_back(record);
    mark_used_registers(&used);
    if (m_verbose)
      infer_msg_debug(" 1bit wide shift register found. First dff %s - tap distance: %d - number of taps: %d",
                      name_of(m_first_dff), m_tap_distance, m_number_of_taps);
    const HDB_SGATE_OPTION* any_size = get_single_option(option_name(start), HDB_OPTION_ALLOW_ANY_SIZE, true);
    record->set_allow_any_size(any_size && any_size->get_bool_value());
  }
  create_shift_registers();
  // The member points at the local vector `used` and must not outlive it.
  m_already_used_ptr = nullptr;
}

OPT_SHIFT_REG_POTENTIAL_CANDIDATE* OPT_SHIFT_REG_INFERENCE::make_record() {
  // Scoped until the record is in the list, so that an internal error cannot leak it.
  auto record = std::make_unique<OPT_SHIFT_REG_POTENTIAL_CANDIDATE>();
  record->set_first_dff(m_first_dff);
  record->set_tap_distance(m_tap_distance);
  record->set_number_of_taps(m_number_of_taps);
  record->set_tap_oterm_vec(m_tap_oterm_vec);
  record->set_is_auto(m_is_auto);
  // Has to follow the setters above, because it reads the distance, tap count and tap vector.
  record->set_allow_merge_across_hier(m_facade, &m_run);
  return record.release();
}

bool OPT_SHIFT_REG_INFERENCE::find_shift_register(CDB_SGATE_NODE* start, bool allow_middle, bool allow_adjust) {
  const bool no_clears = cfg_is_on("rtl_dont_allow_clear_for_shift_register", false);
  set_reference_dff(start);
  m_is_auto = is_auto(start);
  if (!check_dff(start)) {
    if (m_verbose) infer_msg_debug("  Secondary signals or other settings not acceptable");
    return false;
  }
  if (!allow_middle && middle_of_shift_register(start)) {
    if (m_verbose) infer_msg_debug("  Middle of shift register");
    return false;
  }
  m_first_dff = start;
  if (!find_first_tap()) return false;
  m_number_of_taps = 1;
  m_tap_distance = m_first_tap_distance;
  // The result is ignored: a chain with the first tap alone is a valid shift register.
  find_other_taps(allow_adjust);

  const HDB_SGATE_OPTION* clears = get_single_option(option_name(start), HDB_OPTION_ALLOW_CLEARS, true);
  const bool refused = no_clears || (m_family_info && !m_family_info->allows_clears_on_shift_registers()) ||
                       (clears && !clears->get_bool_value());
  // A clear input tied to ground without a source never clears, so it is accepted even where
  // clears are refused; any other connected clear rejects the whole chain.
  if (refused && !(m_aclr_iterm && !m_aclr_iterm->has_source() && m_aclr_iterm->is_gnd()) &&
      cdb_iterm_is_connected(m_aclr_iterm)) {
    if (m_verbose) infer_msg_debug("  Aclear issues");
    return false;
  }
  return true;
}

bool OPT_SHIFT_REG_INFERENCE::find_other_taps(bool allow_adjust) {
  CDB_SGATE_OTERM* tap = m_first_tap_oterm;
  CDB_SGATE_OTERM* next = nullptr;
  bool found = false;
  // Only the first search may move the chain's start. At that point there is a single tap, so
  // dropping registers at the front shortens the only run; later it would make the first run
  // shorter than the others.
  for (bool adjust = allow_adjust; find_next_tap(tap, &next, adjust); adjust = false) {
    tap = next;
    found = true;
  }
  return found;
}

bool OPT_SHIFT_REG_INFERENCE::find_first_tap() {
  m_ramstyle = get_ramstyle(m_first_dff);
  int count = 1;
  CDB_SGATE_NODE* current = m_first_dff;
  for (;;) {
    CDB_SGATE_OTERM* out = current->get_oterm(0);
    if (!out || !out->has_fanout_exactly(1)) break;
    CDB_SGATE_NODE* next = register_behind(out->get_fanout(0));
    // Stopping before m_first_dff keeps a ring of registers from being counted endlessly.
    if (!next || next == m_first_dff || !check_dff(next) || !check_and_adjust_ramstyle(next)) break;
    current = next;
    ++count;
  }
  if (count < get_minimum_tap_distance(current)) return false;
  m_first_tap_distance = count;
  m_first_tap_oterm = current->get_oterm(0);
  m_tap_oterm_vec.push_back(m_first_tap_oterm);
  return true;
}

// Follows the loads of the last tap for up to m_tap_distance registers and accepts the first run
// that fits. A run that stops earlier, after d registers, fits when the existing taps can be
// spaced d apart: with distance 8 and d = 4 each old run becomes two. `*next` is written only on
// success.
bool OPT_SHIFT_REG_INFERENCE::find_next_tap(CDB_SGATE_OTERM* tap, CDB_SGATE_OTERM** next, bool allow_adjust) {
  for (int f = 0; tap && f < tap->get_fanout_count(); ++f) {
    CDB_SGATE_NODE* current = register_behind(tap->get_fanout(f));
    if (!current || current == m_first_dff || !check_dff(current)) continue;
    if (!check_and_adjust_ramstyle(current)) continue;
    m_ramstyle = get_ramstyle(current);
    int d = 1;
    while (d < m_tap_distance && current != m_first_dff) {
      CDB_SGATE_OTERM* out = current->get_oterm(0);
      if (!out || !out->has_fanout_exactly(1)) break;
      CDB_SGATE_NODE* after = register_behind(out->get_fanout(0));
      if (!after || !check_dff(after) || !check_and_adjust_ramstyle(after)) break;
      current = after;
      ++d;
    }
    INFER_ASSERT(this->m_tap_distance > 0);
    INFER_ASSERT(d > 0);
    if (d < get_minimum_tap_distance(current) || current == m_first_dff) continue;
    if (d < m_tap_distance) {
      if (m_tap_distance % d == 0) {
        add_missing_tap_oterms(static_cast<unsigned>(d));
      } else if (allow_adjust) {
        // With distance 10 and d = 4 the first 10 % 4 = 2 registers are dropped, the distance
        // becomes 8 and is then split into runs of 4. With 6 and 4 the distance becomes 4 and
        // nothing is left to split. The registers must be dropped before the distance changes,
        // since both steps use the same remainder.
        adjust_first_dff(m_tap_distance % d);
        m_tap_distance -= m_tap_distance % d;
        if (m_tap_distance > d) add_missing_tap_oterms(static_cast<unsigned>(d));
      } else {
        continue;
      }
    }
    ++m_number_of_taps;
    *next = current->get_oterm(0);
    m_tap_oterm_vec.push_back(*next);
    return true;
  }
  return false;
}

// Reduces the tap distance to `d`, a proper divisor of it, by adding taps inside the existing
// runs. Each old tap is traced back to the first register of its run and then forward again,
// adding each d-th output, so the vector stays in chain order. One tap at distance 8 with d = 4
// becomes the outputs of registers 4 and 8.
void OPT_SHIFT_REG_INFERENCE::add_missing_tap_oterms(unsigned d) {
  const int tap_multiple = m_tap_distance / static_cast<int>(d);
  INFER_ASSERT(tap_multiple > 1);
  // find_next_tap calls this before it counts its new tap, so count and vector still agree.
  INFER_ASSERT(this->m_number_of_taps == static_cast<int>(this->m_tap_oterm_vec.size()));
  m_saved_tap_oterm_vec = m_tap_oterm_vec;
  m_tap_oterm_vec.clear();
  for (CDB_SGATE_OTERM* tap : m_saved_tap_oterm_vec) {
    CDB_SGATE_NODE* first = tap->get_my_node();
    for (int i = 1; i < m_tap_distance; ++i) {
      first = register_in_front(first);
      INFER_ASSERT(first != NULL);
    }
    CDB_SGATE_NODE* test_node = first;
    for (int i = 1; i < m_tap_distance; ++i) {
      CDB_SGATE_OTERM* new_oterm = test_node->get_oterm(0);
      if (i % static_cast<int>(d) == 0) m_tap_oterm_vec.push_back(new_oterm);
      INFER_ASSERT(new_oterm->has_fanout_exactly(1));
      CDB_SGATE_ITERM* test_iterm = new_oterm->get_fanout(0);
      test_node = test_iterm->get_my_node();
      INFER_ASSERT(this->is_next_dff_in_shift_register(test_node, test_iterm));
    }
    m_tap_oterm_vec.push_back(tap);
  }
  m_number_of_taps *= tap_multiple;
  INFER_ASSERT(this->m_number_of_taps == static_cast<int>(this->m_tap_oterm_vec.size()));
  // The loops above need the old distance, so it is replaced last.
  m_tap_distance = static_cast<int>(d);
}

// Moves the chain's start `n` registers forward and leaves distance and taps to the caller. The
// assertions repeat conditions that find_first_tap met when it followed these registers.
void OPT_SHIFT_REG_INFERENCE::adjust_first_dff(int n) {
  for (int i = 0; i < n; ++i) {
    CDB_SGATE_OTERM* q_oterm = m_first_dff->get_oterm(0);
    INFER_ASSERT(q_oterm->has_fanout_exactly(1));
    CDB_SGATE_ITERM* dest_iterm = q_oterm->get_fanout(0);
    INFER_ASSERT(!dest_iterm->is_inverted());
    CDB_SGATE_NODE* dest_node = dest_iterm->get_my_node();
    INFER_ASSERT(dest_node->get_sgate_type() == CDB_SGATE_DFF_ENUM);
    INFER_ASSERT(this->check_dff(dest_node));
    m_first_dff = dest_node;
  }
}

// Tells whether a chain traced from further up would already contain `dff`. A register in front
// with a single load settles it. If that register has several loads it can only be a tap, so `dff`
// is in the middle when a long enough run ends there: with a minimum of 3, the register in front
// and two single-load registers before it.
bool OPT_SHIFT_REG_INFERENCE::middle_of_shift_register(CDB_SGATE_NODE* dff) {
  m_ramstyle = get_ramstyle(dff);
  if (cfg_is_on("opt_check_inversion_for_middle_dff", false) && sutil_get_dff_data(dff)->is_inverted()) return false;
  CDB_SGATE_NODE* front = rtl_get_iterm_source(sutil_get_dff_data(dff));
  if (!sutil_is_a_dff(front) || !check_dff(front)) return false;
  if (front->get_oterm(0)->has_fanout_exactly(1)) return true;
  const int needed = get_minimum_tap_distance(dff);
  CDB_SGATE_NODE* current = front;
  for (int k = 1; k < needed;) {
    CDB_SGATE_NODE* before = register_in_front(current);
    if (!before || !check_dff(before) || !before->get_oterm(0)->has_fanout_exactly(1) ||
        !check_and_adjust_ramstyle(before))
      return false;
    current = before;
    ++k;
  }
  return true;
}

void OPT_SHIFT_REG_INFERENCE::mark_used_registers(std::vector<bool>* already_used) {
  CDB_SGATE_OTERM* q_oterm = m_tap_oterm_vec.empty() ? nullptr : m_tap_oterm_vec.back();
  INFER_ASSERT(q_oterm != 0);
  auto mark = [&](const CDB_SGATE_NODE* dff) {
    const int index = position_of(dff);
    INFER_ASSERT(index >= 0 && static_cast<unsigned>(index) < already_used->size());
    (*already_used)[static_cast<size_t>(index)] = true;
  };
  CDB_SGATE_NODE* cur_dff = q_oterm->get_my_node();
  // Steps back from the last tap, so three taps at distance 4 mark 12 registers.
  for (int i = 0; i < m_tap_distance * m_number_of_taps; ++i) {
    INFER_ASSERT(cur_dff != NULL);
    if (m_verbose) infer_msg_debug("   * marked register %s (%d in sr)", name_of(cur_dff), i);
    mark(cur_dff);
    cur_dff = i + 1 < m_tap_distance * m_number_of_taps ? register_in_front(cur_dff) : nullptr;
  }
  // The neighbours at both ends are marked as well, so that no later map entry starts a chain at
  // them.
  if (CDB_SGATE_NODE* fanin = register_in_front(m_first_dff)) {
    if (m_verbose) infer_msg_debug("   * marked register %s fanin to first dff", name_of(fanin));
    mark(fanin);
  }
  for (int f = 0; f < q_oterm->get_fanout_count(); ++f) {
    CDB_SGATE_NODE* dest = q_oterm->get_fanout(f)->get_my_node();
    if (!sutil_is_a_dff(dest)) continue;
    if (m_verbose) infer_msg_debug("   * marked register %s fanout of last dff", name_of(dest));
    mark(dest);
  }
}
