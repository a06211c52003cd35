// The three tap tables of the shift-register pass: single-fanout run lengths, runs of equal length
// read as taps of one size, and joins of tap groups whose sizes divide each other.
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_atom_oterm_sys.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_shiftreg.h"

// Walks forward from each register not yet covered, following the single load of each output, and
// fills the tables only when the walk ends. tap_size becomes the number of registers from an entry
// to the end of its run, itself included, and tap_oterm the output at that end. With A feeding
// only B, B only C, and C two loads, the sizes are 3, 2 and 1, and all three entries point at C's
// output.
void PHOPT_SHIFTREG::find_single_taps(std::vector<CDB_ATOM_NODE*>& registers, std::vector<int>* tap_size,
                                      std::vector<CDB_ATOM_OTERM*>* tap_oterm) {
  if (!(tap_size->empty() && tap_oterm->empty())) PHOPT_INTERNAL_ERROR("tap_size_vec->empty() && tap_oterm_vec->empty()");
  const size_t n = registers.size();
  tap_size->assign(n, -1);
  tap_oterm->assign(n, nullptr);
  std::vector<bool> visited(n, false);
  for (size_t i = 0; i < n; ++i) {
    if (visited[i]) continue;
    CDB_ATOM_NODE* reg = registers[i];
    set_reference_terminals(reg);
    CDB_ATOM_OTERM* q = reg->get_output_term_by_type(DB_REGOUT);
    if (!q->has_fanout(CDB_TRAVERSE::LOCAL) || !check_dff(reg)) continue;
    std::vector<int> chain{static_cast<int>(i)};
    int length = 1;
    CDB_ATOM_OTERM* tap = nullptr;
    for (;;) {
      CDB_ATOM_NODE* last = registers[chain.back()];
      CDB_ATOM_OTERM* last_q = last->get_output_term_by_type(DB_REGOUT);
      visited[chain.back()] = true;
      tap = last_q;
      if (last_q->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1) break;
      CDB_ATOM_ITERM* load = last_q->get_first_fanout(CDB_TRAVERSE::LOCAL);
      CDB_ATOM_NODE* next = load->get_my_node();
      if (!is_next_dff_in_shift_register(next, load) || !check_dff(next)) break;
      CDB_ATOM_OTERM* next_q = next->get_output_term_by_type(DB_REGOUT);
      if (!next_q->has_fanout(CDB_TRAVERSE::LOCAL)) break;
      const int next_i = index_of(next_q);
      if (next_i < 0) break;
      if (!visited[next_i]) {
        chain.push_back(next_i);
        ++length;
        continue;
      }
      // Sizes are written after the walk, so a visited register still at -1 belongs to the run
      // being walked. Going on would never end.
      if ((*tap_size)[next_i] == -1) {
        debug("Found loop of single-fanout registers containing DFF %s %s\n", PHOPT_DESIGN::get_name(next).c_str(),
              next->get_name().c_str());
        break;
      }
      if (!((*tap_size)[next_i] > 0 && (*tap_oterm)[next_i] != nullptr))
        PHOPT_INTERNAL_ERROR("(*tap_size_vec)[next_i] > 0 && (*tap_oterm_vec)[next_i] != nullptr");
      // The run flows into one measured earlier, so its length and tap are reused. Two new
      // registers leading into an entry of size 3 give 2 + 3 = 5, stored as 5 and 4.
      length += (*tap_size)[next_i];
      tap = (*tap_oterm)[next_i];
      break;
    }
    for (size_t j = 0; j < chain.size(); ++j) {
      (*tap_size)[chain[j]] = length - static_cast<int>(j);
      (*tap_oterm)[chain[j]] = tap;
    }
  }
}

// Takes the tables of find_single_taps and hops from tap to tap while the register after a tap has
// the same run size. An entry then holds the number of such runs from it onward and the output of
// the last one: three runs of 4 in a row give their heads counts 3, 2 and 1 and one common tap.
// Entries below m_minimum_tap_distance keep their tap and get count -1.
void PHOPT_SHIFTREG::find_multi_taps_of_one_size(std::vector<CDB_ATOM_NODE*>& registers, std::vector<int>* tap_size,
                                                 std::vector<CDB_ATOM_OTERM*>* tap_oterm,
                                                 std::vector<int>* tap_count) {
  debug("Finding multiple taps of the same size\n");
  const size_t n = registers.size();
  if (!(tap_size->size() == n && tap_oterm->size() == n && tap_count->empty()))
    PHOPT_INTERNAL_ERROR("tap_size_vec->size() == n && tap_oterm_vec->size() == n && tap_count_vec->empty()");
  tap_count->assign(n, -1);
  std::vector<bool> visited(n, false);
  for (size_t i = 0; i < n; ++i) {
    if (visited[i] || (*tap_size)[i] < m_minimum_tap_distance) continue;
    set_reference_terminals(registers[i]);
    std::vector<int> group{static_cast<int>(i)};
    int count = 1;
    const int size = (*tap_size)[i];
    CDB_ATOM_OTERM* group_tap = (*tap_oterm)[i];
    for (;;) {
      const int last = group.back();
      visited[last] = true;
      // Entries are rewritten only when their walk is over, so an unvisited register still gives
      // the end of its own run here.
      CDB_ATOM_OTERM* tap = (*tap_oterm)[last];
      if (!tap) break;
      CDB_ATOM_NODE* next = first_chain_load(tap);
      if (!next) break;
      const int next_i = index_of(next->get_output_term_by_type(DB_REGOUT));
      if (next_i < 0 || (*tap_size)[next_i] != size) break;
      if (visited[next_i]) {
        if ((*tap_count)[next_i] == -1) {
          debug("Detected loop at DFF %s %s. Current tap size is %d, tap count is %d\n",
                PHOPT_DESIGN::get_name(next).c_str(), next->get_name().c_str(), size, count);
        } else {
          count += (*tap_count)[next_i];
          group_tap = (*tap_oterm)[next_i];
        }
        break;
      }
      group.push_back(next_i);
      group_tap = (*tap_oterm)[next_i];
      ++count;
    }
    for (size_t j = 0; j < group.size(); ++j) {
      (*tap_oterm)[group[j]] = group_tap;
      (*tap_count)[group[j]] = count - static_cast<int>(j);
    }
  }
}

// Joins groups of different sizes, starting afresh from each register. It reads copies of the
// tables, because the originals are overwritten in place and a later register must not join
// results already converted to another size.
void PHOPT_SHIFTREG::find_multi_taps(std::vector<CDB_ATOM_NODE*>& registers, std::vector<int>* tap_size,
                                     std::vector<CDB_ATOM_OTERM*>* tap_oterm, std::vector<int>* tap_count) {
  debug("Finding multiple taps\n");
  const size_t n = registers.size();
  if (!(tap_size->size() == n && tap_oterm->size() == n && tap_count->size() == n))
    PHOPT_INTERNAL_ERROR("tap_size_vec->size() == n && tap_oterm_vec->size() == n && tap_count_vec->size() == n");
  const std::vector<int> sizes = *tap_size;
  const std::vector<CDB_ATOM_OTERM*> oterms = *tap_oterm;
  const std::vector<int> counts = *tap_count;
  // The stamp is the index of the starting register, so no clearing is needed between starts; n is
  // no valid index and means not visited.
  std::vector<int> visit(n, static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) {
    if (sizes[i] < m_minimum_tap_distance) continue;
    const int me = static_cast<int>(i);
    visit[i] = me;
    set_reference_terminals(registers[i]);
    int size = sizes[i], count = counts[i], prev_size = size;
    int current = me;
    for (;;) {
      CDB_ATOM_NODE* found = nullptr;
      int found_i = -1;
      if (oterms[current]) {
        for (CDB_ATOM_ITERM* load : oterms[current]->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
          CDB_ATOM_NODE* atom = load->get_my_node();
          if (!is_next_dff_in_shift_register(atom, load) || !check_dff(atom)) continue;
          const int k = index_of(atom->get_output_term_by_type(DB_REGOUT));
          if (k < 0) continue;
          if (visit[k] == me) {
            debug("Found loop at %s %s\n", PHOPT_DESIGN::get_name(atom).c_str(), atom->get_name().c_str());
            continue;
          }
          found = atom;
          found_i = k;
          break;
        }
      }
      if (!found) break;
      const int s = sizes[found_i], c = counts[found_i];
      visit[found_i] = me;
      if (s == prev_size) PHOPT_INTERNAL_ERROR("next_tap_size != prev_tap_size");
      if (s <= m_minimum_tap_distance) break;
      prev_size = s;
      // The smaller size is kept and the larger group is counted in units of it. Size 4 count 2
      // followed by size 8 count 3 gives 2 + 2 * 3 = 8 taps of 4; size 8 count 2 followed by size
      // 4 count 3 gives 2 * 2 + 3 = 7 taps of 4.
      if (s % size == 0) {
        count += (s / size) * c;
        current = found_i;
      } else if (size % s == 0) {
        count = (size / s) * count + c;
        size = s;
        current = found_i;
      } else {
        // Neither size divides the other. A longer following run still holds one more tap of the
        // current size, as 6 holds one 4, but the even spacing ends there.
        if (size < s) ++count;
        break;
      }
    }
    (*tap_size)[i] = size;
    (*tap_count)[i] = count;
  }
}
