// Splitting a shift-register candidate along hierarchy boundaries: bits grouped by hierarchy,
// groups joined by their merge setting and until each is wide enough for a component of its own,
// then a memory-block kind found for every group within the resources left. Only when every group
// fits is the candidate split; otherwise nothing changes.
#include <cmath>
#include <list>

#include "cdb_sgate_gates.h"
#include "cfg.h"
#include "hdb_sgate_instance_name.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_potential_split_candidates.h"
#include "infer_resource_count_info.h"
#include "mem_initializer.h"
#include "opt_ram_block_info.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_family_info.h"

namespace {

// Indexed like `resources->kind(i)` and the block type assigned to a group; REGISTERS follows as
// the value for a group that goes into no memory block.
const char* const s_kind_names[] = {"small", "medium", "large"};
constexpr int REGISTERS = 3;

int width_of(const INFER_POTENTIAL_SPLIT_CANDIDATES& g) { return static_cast<int>(g.m_bits.size()); }

}  // namespace

// Sorts ascending for the width merging; the inverse below puts the widest group first for the
// block assignment. The comparison is strict, as std::list::sort requires.
bool infer_width_cmp(const INFER_POTENTIAL_SPLIT_CANDIDATES& a, const INFER_POTENTIAL_SPLIT_CANDIDATES& b) {
  return a.m_bits.size() < b.m_bits.size();
}

bool infer_width_cmp_inv(const INFER_POTENTIAL_SPLIT_CANDIDATES& a, const INFER_POTENTIAL_SPLIT_CANDIDATES& b) {
  return a.m_bits.size() > b.m_bits.size();
}

// Leaves `b` as it is, with the same record pointers now in both groups, so the caller has to
// erase `b` at once. `a` keeps its own hierarchy and merge setting.
void infer_merge_candidates(INFER_POTENTIAL_SPLIT_CANDIDATES* a, INFER_POTENTIAL_SPLIT_CANDIDATES* b) {
  a->m_bits.insert(a->m_bits.end(), b->m_bits.begin(), b->m_bits.end());
  a->m_num_hierarchies += b->m_num_hierarchies;
}

// Works on local groups that only point to the bit records. The candidate and `resources` are
// written only after each group has found a place, which is why the steps before can simply give
// up. On success this candidate keeps the first memory-block group and `new_candidates` receives
// the other ones.
bool OPT_SHIFT_REG_CANDIDATE::try_split_hierarchies(std::vector<OPT_RAM_BLOCK_CANDIDATE*>* new_candidates,
                                                    INFER_RESOURCE_COUNT_INFO* resources) {
  INFER_ASSERT(new_candidates->empty());
  if (m_verbose)
    infer_msg_debug("Trying to split shift register headed by %s of width %d, num taps %d, tap distance %d",
                    m_name.c_str(), get_shift_reg_width(), get_number_of_taps(), get_tap_distance());
  std::list<INFER_POTENTIAL_SPLIT_CANDIDATES> groups;
  split_bits_by_hierarchy(&groups);
  merge_bits_by_setting(&groups);
  if (!merge_bits_for_size(&groups) || groups.size() <= 1) {
    if (m_verbose) infer_msg_debug("Only one candidate remains. Do nothing");
    return false;
  }
  if (!assign_block_types_and_adjust_resources(&groups, resources)) {
    if (m_verbose)
      infer_msg_debug("Wasn't able to fit %d candidates to replace one shift reg of width %d, num taps %d, tap distance %d",
                      static_cast<int>(groups.size()), get_shift_reg_width(), get_number_of_taps(), get_tap_distance());
    return false;
  }
  convert_to_candidates(&groups, new_candidates);
  return true;
}

void OPT_SHIFT_REG_CANDIDATE::split_bits_by_hierarchy(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups) {
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    const CDB_SGATE_NODE* dff = data->get_first_dff();
    INFER_ASSERT(dff->get_instance_name() != 0);
    const HDB_SGATE_INSTANCE_NAME* hierarchy = dff->get_instance_name()->get_hierarchy(0);
    const int setting = data->get_allow_merge_across_hier();
    // The linear search keeps the groups in the order in which their hierarchies first appear.
    auto it = groups->begin();
    while (it != groups->end() && it->m_hierarchy != hierarchy) ++it;
    if (it == groups->end()) {
      INFER_POTENTIAL_SPLIT_CANDIDATES g;
      g.m_merge_allowed = setting;
      g.m_hierarchy = hierarchy;
      g.m_bits.push_back(data);
      groups->push_back(std::move(g));
      continue;
    }
    it->m_bits.push_back(data);
    // The strictest setting of the bits wins: 0 and 2 together give 2, and a single bit that may
    // not merge turns the whole group off, which no later bit undoes.
    if (setting == INFER_OFF)
      it->m_merge_allowed = INFER_OFF;
    else if (setting == 2 && it->m_merge_allowed == 0)
      it->m_merge_allowed = 2;
  }
  if (m_verbose) infer_msg_debug("-> Split candidate into %d hierarchies", static_cast<int>(groups->size()));
}

// Joins the groups in which every bit asked for merging (0) into the first of them, whatever their
// widths; automatic groups wait for the width merging.
void OPT_SHIFT_REG_CANDIDATE::merge_bits_by_setting(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups) {
  auto first = groups->begin();
  while (first != groups->end() && first->m_merge_allowed != 0) ++first;
  int merged = first == groups->end() ? 0 : 1;
  if (first != groups->end())
    for (auto it = std::next(first); it != groups->end();) {
      if (it->m_merge_allowed != 0) {
        ++it;
        continue;
      }
      infer_merge_candidates(&*first, &*it);
      it = groups->erase(it);
      ++merged;
    }
  if (m_verbose)
    infer_msg_debug("-> Merged %d on-candidates to one, remaining %d candidates", merged,
                    static_cast<int>(groups->size()));
}

bool OPT_SHIFT_REG_CANDIDATE::merge_bits_for_size(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups) {
  const int ini = cfg_get_int_value("infer_sr_split_min_width", 16);
  // At least 1, since the count is a divisor below: a setting of 16 with 3 taps gives (16 + 2) / 3
  // = 6 bits as the first width tried.
  const int taps = std::max(get_number_of_taps(), 1);
  // The narrowest width the family takes, from the setting's share per tap up to the whole
  // candidate: no group can be wider, so a family that takes none of these gives no split.
  int min_width = std::max((ini + taps - 1) / taps, 1);
  while (min_width <= get_shift_reg_width() && !is_size_of_sh_reg_ok(taps, get_tap_distance(), min_width)) ++min_width;
  if (min_width > get_shift_reg_width()) {
    if (m_verbose) infer_msg_debug("-> no width up to %d fits a shift register with tap distance %d, num taps %d",
                                   get_shift_reg_width(), get_tap_distance(), taps);
    return false;
  }
  INFER_ASSERT(min_width > 0);
  if (m_verbose)
    infer_msg_debug("-> min width is %d for shift register with tap distance %d, num taps %d (ini is %d)", min_width,
                    get_tap_distance(), taps, ini);
  auto too_small = [&] {
    int n = 0;
    for (const auto& g : *groups)
      if (width_of(g) < min_width) ++n;
    return n;
  };
  // A single narrow group can go to registers, so nothing needs merging.
  if (too_small() <= 1) return true;
  int num_too_small = 0;
  // The first pass joins only groups of equal width, the second any that are still too narrow.
  // With a minimum of 8 and mergeable widths 4, 4, 4, 6 the first pass leaves 8, 4, 6; two are too
  // narrow, so the second sorts them to 4, 6, 8 and joins 4 and 6 to 10.
  for (int pass = 1; pass <= 2; ++pass) {
    if (pass == 2 && num_too_small < 2) break;
    groups->sort(infer_width_cmp);
    num_too_small = 0;
    for (auto a = groups->begin(); a != groups->end(); ++a) {
      // A group whose bits may not join other hierarchies neither absorbs nor is absorbed.
      if (a->m_merge_allowed == INFER_OFF) {
        if (width_of(*a) < min_width) ++num_too_small;
        continue;
      }
      // Taken before the merging, because `a` grows while further partners are still compared with
      // its first width.
      const int start_width = width_of(*a);
      for (auto b = std::next(a); width_of(*a) < min_width && b != groups->end();) {
        const bool qualifies =
            b->m_merge_allowed != INFER_OFF && (pass == 1 ? width_of(*b) == start_width : width_of(*b) < min_width);
        if (!qualifies) break;
        infer_merge_candidates(&*a, &*b);
        b = groups->erase(b);
      }
      if (width_of(*a) < min_width) ++num_too_small;
    }
    if (m_verbose)
      infer_msg_debug("-> After round %d merging: %d candidates remaining", pass, static_cast<int>(groups->size()));
  }
  // Groups that stay too narrow become registers, and only one group may.
  return num_too_small <= 1;
}

bool OPT_SHIFT_REG_CANDIDATE::assign_block_types_and_adjust_resources(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups,
                                                                      INFER_RESOURCE_COUNT_INFO* resources) {
  int used[3] = {0, 0, 0};
  const int own = is_assigned_to_large_ram() ? 2 : is_assigned_to_lumtab() ? 0 : 1;
  // The blocks this candidate occupies become free with the split, so they enter as a negative
  // use: 3 blocks held and 2 needed by the groups leave -1, and one block goes back to `resources`
  // at the end.
  if (const OPT_RAM_BLOCK_INFO* kind = resources->kind(own)) used[own] = -kind->get_number_of_blocks_for_ram(this);
  // Widest first, so that the narrow groups take what the wide ones leave.
  groups->sort(infer_width_cmp_inv);
  const int taps = get_number_of_taps(), distance = get_tap_distance();
  long registers = 0;
  int register_groups = 0;
  auto no_fit = [&](int w, bool too_small) {
    if (m_verbose) {
      if (too_small)
        infer_msg_debug("Couldn't find fit for shift register of width %d, num taps %d, tap dist %d that is too small for ram",
                        w, taps, distance);
      else
        infer_msg_debug("Couldn't find fit for shift register of width %d, num taps %d, tap dist %d", w, taps, distance);
      infer_msg_debug("-> No fit. Discard split into %d candidates", static_cast<int>(groups->size()));
    }
    return false;
  };
  for (INFER_POTENTIAL_SPLIT_CANDIDATES& g : *groups) {
    const int w = width_of(g);
    if (!is_size_of_sh_reg_ok(taps, distance, w)) {
      // Each bit needs taps times distance registers: 3 bits with 2 taps at distance 8 take 48. A
      // second group of this kind rejects the split.
      registers += static_cast<long>(taps) * distance * w;
      if (registers > resources->m_dffs_available || ++register_groups > 1) return no_fit(w, true);
      g.m_assigned_block_type = REGISTERS;
      if (m_verbose)
        infer_msg_debug("Best fit for shift register of width %d, num taps %d, tap dist %d is %d dffs", w, taps, distance,
                        taps * distance * w);
      continue;
    }
    int best = -1, best_blocks = 0;
    double best_util = 0.0;
    for (int i = 0; i < 3; ++i) {
      OPT_RAM_BLOCK_INFO* kind = resources->kind(i);
      if (!kind || !kind->can_take_candidate(this)) continue;
      // The memory is as deep as the tap distance, and its word holds the taps side by side: 2
      // taps of 9 bits make a word of 18 bits.
      const int b = kind->get_number_of_blocks_for_ram(distance, taps * w, taps * w);
      if (b <= 0 || used[i] + b > resources->m_ram_available[i]) continue;
      // Utilisation is the stored bits over the capacity of the blocks used: 1152 bits reach 56%
      // in two blocks of 1024 bits and 75% in one of 1536, so the latter wins. On a tie the kind
      // with the lower index stays, as the comparison is strict.
      const double util = static_cast<double>(taps) * w * distance / (static_cast<double>(b) * kind->get_bits_with_parity());
      if (util > best_util) {
        best = i;
        best_blocks = b;
        best_util = util;
      }
    }
    if (best < 0) {
      g.m_assigned_block_type = REGISTERS;
      return no_fit(w, false);
    }
    g.m_assigned_block_type = best;
    used[best] += best_blocks;
    if (m_verbose)
      infer_msg_debug("Best fit for shift register of width %d, num taps %d, tap dist %d is %s with %d blocks and %d%% util",
                      w, taps, distance, s_kind_names[best], best_blocks, static_cast<int>(best_util * 100));
  }
  // Up to here only local counters have changed, so a group that found no place has left the
  // resource counts untouched.
  INFER_ASSERT(registers <= resources->m_dffs_available);
  resources->m_dffs_available -= static_cast<int>(registers);
  for (int i = 0; i < 3; ++i) {
    if (!resources->kind(i)) {
      INFER_ASSERT(used[i] == 0);
      continue;
    }
    INFER_ASSERT(used[i] <= resources->m_ram_available[i]);
    resources->m_ram_available[i] -= used[i];
  }
  if (m_verbose) infer_msg_debug("-> Found fit for all %d candidates", static_cast<int>(groups->size()));
  return true;
}

void OPT_SHIFT_REG_CANDIDATE::convert_to_candidates(std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>* groups,
                                                    std::vector<OPT_RAM_BLOCK_CANDIDATE*>* new_candidates) {
  // The groups still hold the record pointers, so clearing the list loses none of them.
  m_bit_sh_regs->clear();
  bits_changed();
  int to_registers = 0;
  bool first = true;
  for (INFER_POTENTIAL_SPLIT_CANDIDATES& g : *groups) {
    if (g.m_assigned_block_type == REGISTERS) {
      INFER_ASSERT(!this->is_size_of_sh_reg_ok(this->get_number_of_taps(), this->get_tap_distance(), (int)g.m_bits.size()));
      // These bits join no candidate: their records go, their registers stay.
      for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : g.m_bits) delete data;
      ++to_registers;
      continue;
    }
    // The first memory group stays in this object, so only the later ones need a new candidate.
    // With both flags false the group goes to the medium kind.
    if (first) {
      first = false;
      m_bit_sh_regs->assign(g.m_bits.begin(), g.m_bits.end());
      m_assigned_to_large_ram = g.m_assigned_block_type == 2;
      m_assigned_to_lumtab = g.m_assigned_block_type == 0;
      continue;
    }
    auto* candidate = new (MEM_ALLOC_ZERO_TAG()) OPT_SHIFT_REG_CANDIDATE(
        new BIT_LIST(g.m_bits.begin(), g.m_bits.end()), m_elab_info, m_facade, m_netlist, m_family_info, m_hierarchy,
        m_shift_reg_inference);
    candidate->set_implement_in_block_ram(true, nullptr);
    candidate->set_infer_msg_list(m_infer_msg_list);
    if (g.m_assigned_block_type == 0)
      candidate->set_assigned_to_lumtab();
    else if (g.m_assigned_block_type == 2)
      candidate->set_assigned_to_large_ram();
    else
      INFER_ASSERT(g.m_assigned_block_type == 1);
    new_candidates->push_back(candidate);
    INFER_ASSERT(candidate->is_size_of_sh_reg_ok());
  }
  // There are at least two groups and at most one goes to registers, so this candidate has kept a
  // group of its own; it is the + 1 in the message.
  INFER_ASSERT(to_registers <= 1);
  if (m_verbose)
    infer_msg_debug("Original candidate is converted to %d smaller candidates. %d candidates are converted to registers",
                    static_cast<int>(new_candidates->size()) + 1, to_registers);
}
