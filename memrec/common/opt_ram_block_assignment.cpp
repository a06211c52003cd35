/*
 * Decides which RAM candidates and user memory groups get which kind of memory block, and which
 * candidates give blocks back in exchange for registers. User memory atoms are gathered into
 * groups, which are then sized and split between a utilisation map for large blocks and a list for
 * the other kinds. Groups that miss out on a large block join that list, which the medium and
 * small assignment reads. Candidates marked for a large block are skipped when small blocks are
 * handed out. The removal steps work through an ordered set of candidates within a register
 * budget.
 */
#include "opt_ram_block_assignment.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "cdb_sgate_netlist.h"
#include "cdb_sgate_ram.h"
#include "cdb_sgate_wysiwyg.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "hdb_sgate_option.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_ram_resource_constraints.h"

namespace {

// Option that leaves a small user memory group in logic.
constexpr int OPTION_SMALL_WYSIWYG_TO_LOGIC = 491;

// The larger of a RAM gate's two ports as bits (data width x words), saturating at the int maximum.
int ram_gate_bits(const CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  // The read and write sides of a port may differ in shape, so the larger address width is
  // combined with the larger data width: 10 address bits and 8 data bits give 8 << 10 = 8192. The
  // clamp keeps the shift count between 0 and 40.
  auto port_bits = [](int read_aw, int write_aw, int read_dw, int write_dw) -> int64_t {
    const int aw = std::clamp(std::max(read_aw, write_aw), 0, 40);
    return static_cast<int64_t>(std::max(read_dw, write_dw)) << aw;
  };
  const int64_t a = port_bits(ram->get_read_address_width_a(), ram->get_write_address_width_a(),
                              ram->get_read_data_width_a(), ram->get_write_data_width_a());
  const int64_t b = port_bits(ram->get_read_address_width_b(), ram->get_write_address_width_b(),
                              ram->get_read_data_width_b(), ram->get_write_data_width_b());
  return static_cast<int>(std::min<int64_t>(std::max(a, b), INT_MAX));
}

bool some_candidate_holds(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, const CDB_SGATE_SYNCHRONOUS_RAM* ram) {
  for (const OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c != nullptr && c->has_ram_node(ram)) return true;
  return false;
}

void dump_removal_line(int consumed, int registers, int available) {
  infer_msg_debug(
      "Will not use any more registers. n_dffs_from_uninferred_candidates = %ld  n_dffs_added = %ld  n_dffs_available = "
      "%ld",
      static_cast<long>(consumed), static_cast<long>(registers), static_cast<long>(available));
}

}  // namespace

double OPT_RAM_BLOCK_CANDIDATE_MEM_UTIL_COMPARATOR_WITH_TYPES::adjust_numbers_based_on_types(
    const OPT_RAM_BLOCK_CANDIDATE* c) {
  double u = c->get_min_memory_utilization();
  // The ROM test comes first, so a ROM that is also true dual-port gets only the ROM factor. With
  // the defaults, a utilisation of 0.4 becomes 0.3 for a ROM and 0.5 for a true dual-port RAM.
  if (c->is_rom())
    u *= cfg_get_int_value("opt_ram_rom_to_ram_bias", 75) / 100.0;
  else if (c->is_true_dual_port())
    u *= cfg_get_int_value("opt_ram_tdp_to_ram_bias", 125) / 100.0;
  return u;
}

void opt_ram_process_wysiwygs_in_netlist(int& other_nodes, int& registers,
                                         const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                         std::vector<OPT_RAM_WYSIWYG_GROUP*>& groups, CDB_SGATE_NETLIST* netlist,
                                         SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info) {
  // Both counts restart at zero, while groups are appended to whatever the vector already holds. A
  // null netlist gives zero counts and leaves the groups alone.
  other_nodes = 0;
  registers = 0;
  if (netlist == nullptr) return;
  // Without family information the value -1 matches neither family tested below, so no groups are
  // formed.
  const int family = family_info != nullptr ? family_info->get_family() : -1;
  std::set<std::string> seen;
  for (CDB_SGATE_NODE* node : netlist->get_nodes()) {
    if (!node->has_fanout()) continue;
    auto* atom = dynamic_cast<CDB_SGATE_WYSIWYG*>(node);
    if (atom == nullptr) {
      if (node->get_sgate_type() == CDB_SGATE_DFF_ENUM) {
        ++registers;
      } else if (auto* ram = dynamic_cast<CDB_SGATE_SYNCHRONOUS_RAM*>(node);
                 ram != nullptr && node->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
        // A RAM gate that no candidate holds is charged as registers, one per bit. A gate that a
        // candidate holds adds to neither count.
        if (!some_candidate_holds(candidates, ram)) registers = static_cast<int>(std::min<int64_t>(
                                                         static_cast<int64_t>(registers) + ram_gate_bits(ram), INT_MAX));
      } else {
        ++other_nodes;
      }
      continue;
    }
    if (atom->is_lcell_comb()) {
      ++other_nodes;
    } else if (atom->is_ff()) {
      ++registers;
    } else if (atom->is_ram() && (family == 45 || family == 15)) {
      auto* block = dynamic_cast<CDB_SGATE_WYSIWYG_RAM_BLOCK*>(atom);
      const std::string name = block != nullptr ? block->get_port_a_logical_name() : atom->get_string_hpath();
      // Atoms with the same name count as one memory: the first one represents them, and later
      // ones neither join nor start a group.
      if (seen.count(name)) continue;
      OPT_RAM_WYSIWYG_GROUP* home = nullptr;
      for (OPT_RAM_WYSIWYG_GROUP* g : groups) {
        const bool belongs = block != nullptr ? g->belongs_to(block, family_info, device)
                                              : g->belongs_to(atom, family_info, device);
        if (belongs) {
          home = g;
          break;
        }
      }
      if (home != nullptr) {
        if (block != nullptr)
          home->insert(block);
        else
          home->insert(atom);
      } else {
        // The new group is handed on as a raw pointer in the vector; this function does not delete
        // it.
        groups.push_back(block != nullptr ? new OPT_RAM_WYSIWYG_GROUP(block) : new OPT_RAM_WYSIWYG_GROUP(atom));
      }
      seen.insert(name);
    }
  }
}

void opt_ram_estimate_rams_for_wysiwygs(const std::vector<OPT_RAM_WYSIWYG_GROUP*>& groups, OPT_RAM_BLOCK_INFO* medium,
                                        OPT_RAM_BLOCK_INFO* large, OPT_RAM_WYSIWYG_UTIL_MAP& group_map,
                                        std::vector<OPT_RAM_WYSIWYG_GROUP*>& other_groups, int& medium_blocks) {
  int logic_bits = 0;
  for (OPT_RAM_WYSIWYG_GROUP* g : groups) {
    const int d = g->get_depth(), w = g->get_width(), w2 = g->get_other_width();
    const int n = medium != nullptr ? medium->get_number_of_blocks_for_ram(d, w, w2) : 0;
    // One member speaks for the whole group: the first RAM block, else the first LUT RAM. An empty
    // group has no option and so is not sent to logic.
    const CDB_SGATE_NODE* first = !g->get_ram_blocks().empty() ? static_cast<const CDB_SGATE_NODE*>(g->get_ram_blocks()[0])
                                  : !g->get_lutrams().empty()  ? g->get_lutrams()[0]
                                                               : nullptr;
    const HDB_SGATE_OPTION* to_logic =
        first != nullptr ? get_single_option(first->get_instance_name(), OPTION_SMALL_WYSIWYG_TO_LOGIC, true) : nullptr;
    // Depth 32 by width 3 holds 96 bits and is small; width 4 makes 128 and is not. Up to depth 15
    // the width does not matter.
    const bool small = d <= 15 || (d <= 63 && static_cast<int64_t>(w) * d <= 127);
    // A group sent to logic enters neither output list and reserves no medium blocks, so the
    // assignment steps that read those lists do not see it.
    if (to_logic != nullptr && to_logic->get_bool_value() && small) {
      logic_bits += d * w;
      infer_msg_debug(3, " Number of registers needed for wysiwygs %d", logic_bits);
      continue;
    }
    if (large != nullptr && large->can_take_wysiwyg(g))
      opt_ram_util_map_insert(group_map, large->get_min_memory_utilization(g), g);
    else
      other_groups.push_back(g);
    // Added to the caller's starting value, and also for groups that a large block may take later,
    // so the total assumes that no group goes to a large block.
    medium_blocks += n;
    infer_msg_debug(3, " Number of RAM blocks reserved %d", medium_blocks);
    infer_msg_debug(3, " Port A: width %d  depth %d", w, d);
    // Both ports address the same bits, so port B's depth is derived: width 8 by depth 1024 with a
    // port B width of 16 gives 512.
    if (w2 > 0) infer_msg_debug(3, " Port B: width %d  depth %d", w2, static_cast<int>(static_cast<int64_t>(w) * d / w2));
  }
}

void opt_ram_assign_large_rams_to_candidates_wysiwygs(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                      OPT_RAM_BLOCK_INFO* large, int large_count,
                                                      OPT_RAM_WYSIWYG_UTIL_MAP& group_map,
                                                      std::vector<OPT_RAM_WYSIWYG_GROUP*>& other_groups,
                                                      std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments,
                                                      std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments) {
  infer_msg_debug("Loop for choosing candidates for large RAMs");
  OPT_RAM_CANDIDATE_UTIL_MAP candidate_map;
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c != nullptr && c->get_implement_in_block_ram() && large->can_take_candidate(c))
      opt_ram_util_map_insert(candidate_map, large->get_min_memory_utilization(c), c);
  int used = 0;
  // Each pass removes one entry from a map, so the loop ends even when nothing fits.
  while (used < large_count && (!candidate_map.empty() || !group_map.empty())) {
    // The first entries of both maps compete. The candidate wins only with a strictly higher
    // utilisation, so a tie goes to the user group.
    const bool take_candidate =
        !candidate_map.empty() && (group_map.empty() || group_map.begin()->first < candidate_map.begin()->first);
    if (take_candidate) {
      OPT_RAM_BLOCK_CANDIDATE* c = candidate_map.begin()->second;
      candidate_map.erase(candidate_map.begin());
      const int n = large->get_number_of_blocks_for_ram(c);
      // A candidate that does not fit is dropped without a mark and stays open to the other kinds.
      // The loop goes on because a later entry may need less: with 2 blocks left, one needing 3 is
      // passed over and one needing 2 still fits.
      if (n <= large_count - used) {
        c->set_assigned_to_large_ram();
        used += n;
        infer_msg_debug(3, " Candidate chosen for korban - Number of korbans remaining %d", large_count - used);
        candidate_assignments.push_back({c, "Large", n});
      }
    } else {
      OPT_RAM_WYSIWYG_GROUP* g = group_map.begin()->second;
      group_map.erase(group_map.begin());
      const int n = large->get_number_of_blocks_for_ram(g);
      if (n > large_count - used) {
        other_groups.push_back(g);
      } else {
        used += n;
        infer_msg_debug(3, " Wysiwyg chosen for korban - Number of korbans remaining %d", large_count - used);
        wysiwyg_assignments.push_back({g, "Large", n});
      }
    }
  }
  // Groups still waiting when the blocks run out join the list too, so each group in the map ends
  // up either assigned or in other_groups.
  for (auto it = group_map.begin(); it != group_map.end(); it = group_map.erase(it)) other_groups.push_back(it->second);
}

void opt_ram_assign_medium_and_small_rams_to_wysiwygs(OPT_RAM_BLOCK_INFO* small, OPT_RAM_BLOCK_INFO* medium,
                                                      int small_count,
                                                      const std::vector<OPT_RAM_WYSIWYG_GROUP*>& other_groups,
                                                      std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments,
                                                      bool small_is_block_ram, int& medium_used, int& small_used) {
  medium_used = 0;
  small_used = 0;
  for (OPT_RAM_WYSIWYG_GROUP* g : other_groups) {
    if (small != nullptr && small->can_take_wysiwyg(g)) {
      const int n = small->get_number_of_blocks_for_ram(g);
      // The small kind must have room and a strictly higher utilisation. With 8 of 10 blocks used,
      // a group needing 3 goes to medium whatever its utilisation.
      if (small_used + n <= small_count && small->get_min_memory_utilization(g) > medium->get_min_memory_utilization(g)) {
        small_used += n;
        wysiwyg_assignments.push_back({g, small_is_block_ram ? "vask" : "lumtab", n});
        continue;
      }
    }
    // Medium is the fallback and no limit is applied here, so the caller has to compare
    // medium_used with what the device offers.
    const int n = medium->get_number_of_blocks_for_ram(g);
    medium_used += n;
    wysiwyg_assignments.push_back({g, "Medium", n});
  }
}

int opt_ram_assign_vasks_or_lumtabs_to_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int,
                                                  int small_count, int available_registers, OPT_RAM_BLOCK_INFO* small,
                                                  bool small_is_block_ram,
                                                  std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments) {
  // Earlier pairings are dissolved before the small kind measures the candidates for the map
  // below.
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c != nullptr && c->get_implement_in_block_ram() && !c->is_assigned_to_large_ram() && c->is_single_port())
      c->reset_packing();
  OPT_RAM_CANDIDATE_UTIL_MAP map;
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c != nullptr && c->get_implement_in_block_ram() && !c->is_assigned_to_large_ram() && small->can_take_candidate(c))
      opt_ram_util_map_insert(map, small->get_min_memory_utilization(c), c);
  int taken = 0;
  for (const auto& [util, c] : map) {
    (void)util;
    // For a kind that is not block RAM, the walk also stops once 30 times the blocks taken reaches
    // the available registers: 300 registers stop it at 10 blocks. The test runs before the next
    // candidate is sized, so 9 taken plus a candidate of 4 ends at 13.
    if ((!small_is_block_ram && static_cast<int64_t>(30) * taken >= available_registers) || taken >= small_count) break;
    const int n = small->get_number_of_blocks_for_ram(c);
    if (n > small_count - taken) continue;
    // Both small kinds share this mark; only the label in the assignment tells them apart.
    c->set_assigned_to_lumtab();
    taken += n;
    if (small_is_block_ram)
      infer_msg_debug(" Candidate chosen for vask - Number of vasks remaining %d", small_count - taken);
    else
      infer_msg_debug(" Candidate chosen for lumtab - Number of lumtabs remaining %d", small_count - taken);
    candidate_assignments.push_back({c, small_is_block_ram ? "vask" : "lumtab", n});
  }
  return taken;
}

void opt_ram_do_sp_ram_packing(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, OPT_RAM_BLOCK_INFO* kind) {
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> sps;
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c != nullptr && opt_ram_free_for_medium(c) && c->is_single_port()) {
      // Old pairs are dissolved first, so pairing starts afresh on every call.
      c->reset_packing();
      sps.push_back(c);
    }
  // Pairing is greedy: each unpaired candidate takes the first later one that the kind accepts. If
  // the first cannot go with the second but can with the third, those two pair up and the second
  // is left for a later partner.
  for (size_t i = 0; i < sps.size(); ++i) {
    if (sps[i]->is_packed_with_other_sp()) continue;
    for (size_t j = i + 1; j < sps.size(); ++j) {
      if (sps[j]->is_packed_with_other_sp()) continue;
      if (kind->can_pack_sps(sps[i], sps[j])) {
        // Making the first the representative packs the second with it as well.
        sps[i]->pack_with_and_make_representative(sps[j]);
        break;
      }
    }
  }
}

bool opt_ram_remove_first_choice(OPT_RAM_CANDIDATE_SET& set, int& consumed, int available, int& required) {
  // The set must not be empty. A result of true means that the budget stopped the removal and
  // nothing was changed; false means that the candidate was removed or shrunk and both totals were
  // updated.
  OPT_RAM_BLOCK_CANDIDATE* c = *set.begin();
  int blocks_removed = 0, registers_added = 0;
  c->get_min_memory_utilization(blocks_removed, registers_added);
  infer_msg_debug("REMOVING: Blocks to be removed %d  and dffs to be added %ld", blocks_removed,
                  static_cast<long>(registers_added));
  // Using up the budget exactly is allowed: with 80 consumed and 100 available, 20 more registers
  // go ahead and 21 do not.
  if (static_cast<int64_t>(consumed) + registers_added > available) return true;
  if (!c->can_break(blocks_removed)) {
    if (blocks_removed > 1) infer_msg_debug("REMOVING: More than one block");
    c->set_implement_in_block_ram(false, "MIN MEM UTIL");
    set.erase(set.begin());
    if (blocks_removed <= 1) infer_msg_debug("Removing candidate completely");
  } else {
    infer_msg_debug(" Breaking and reinserting candidate");
    // A candidate with several taps may give up only one block per break; any other count is an
    // internal error.
    if (blocks_removed != 1 && c->get_number_of_taps() > 1)
      INFER_INTERNAL_ERROR("n_blocks_removed != 1 && candidate_with_least_mem_util->get_number_of_taps() > 1");
    // Out of the set before its utilisation changes, back in by the new one.
    set.erase(set.begin());
    c->break_least_util();
    set.insert(c);
    infer_msg_debug(" And its new mem utilization is :");
  }
  // One removal can free more blocks than were asked for, so this may drop below zero; the
  // function itself does not stop on it.
  required -= blocks_removed;
  consumed += registers_added;
  return false;
}

// Applies no budget and always returns false, so the caller must compare the cost with its limit
// beforehand. The set must not be empty.
bool opt_ram_remove_first_choice_for_speed(OPT_RAM_CANDIDATE_SPEED_SET& set, int& added, int) {
  OPT_RAM_BLOCK_CANDIDATE* c = *set.begin();
  int registers = 0;
  bool part_stays = false;
  set.erase(set.begin());
  c->try_min_breaking(registers, part_stays);
  infer_msg_debug(" Will add %ld dffs to design", static_cast<long>(registers));
  if (!part_stays) {
    c->set_implement_in_block_ram(false, "MIN MEM UTIL - FOR SPEED");
    infer_msg_debug("Removing candidate completely");
  } else {
    infer_msg_debug(" Breaking and reinserting candidate");
    // What stays in block RAM competes again, unless the candidate asks to stop; then it keeps its
    // blocks but leaves the set.
    if (!c->stop_trying_to_improve_candidate()) set.insert(c);
  }
  added += registers;
  return false;
}

void opt_ram_try_other_heuristics(OPT_RAM_CANDIDATE_SET& set, int consumed, int design_registers, int available,
                                  int& required, const OPT_RAM_RESOURCE_CONSTRAINTS* constraints, CMP_FACADE* facade,
                                  int registers_in_candidates, CDB_SGATE_HIERARCHY* hierarchy) {
  // The two modes exclude each other: this one returns before the speed mode is considered. Both
  // are off by default.
  if (cfg_is_on("opt_ram_try_better_ram_utilization", false)) {
    const double min_allowed = cfg_get_int_value("opt_ram_min_allowed_ram_utilization", 2) / 1000.0;
    while (!set.empty()) {
      int blocks = 0, registers = 0;
      const double util = (*set.begin())->get_min_memory_utilization(blocks, registers);
      // Stricter than the test in opt_ram_remove_first_choice: a removal that would use up the
      // budget exactly already stops this loop.
      const bool full = static_cast<int64_t>(consumed) + registers >= available;
      if (util >= min_allowed) {
        if (full) dump_removal_line(consumed, registers, available);
        infer_msg_debug("Will not remove anymore candidates. min_util = %g  min_allowed_utilization = %g", util,
                        min_allowed);
        break;
      }
      if (full) {
        dump_removal_line(consumed, registers, available);
        break;
      }
      if (opt_ram_remove_first_choice(set, consumed, available, required)) break;
      if (static_cast<int64_t>(consumed) + registers >= available) break;
    }
    return;
  }
  if (!cfg_is_on("opt_ram_ra_increase_dffs_for_speed", false)) return;
  infer_msg_debug("*** Improving dffs for speed");
  const double ratio_available = cfg_get_int_value("opt_ram_ratio_of_available_regs_for_speed", 30) / 100.0;
  const double ratio_increase = cfg_get_int_value("opt_ram_ratio_of_ndff_increase", 5) / 100.0;
  // With the default 5 percent, 10000 design registers, 2000 in candidates and 400 consumed give
  // (10000 - 2000 + 400) * 0.05 = 420.
  const int limit = static_cast<int>((design_registers - registers_in_candidates + consumed) * ratio_increase);
  infer_msg_debug(" n_dffs %ld  n_regs_in_candidates %ld n_dffs_from_uninferred_candidates %ld",
                  static_cast<long>(design_registers), static_cast<long>(registers_in_candidates),
                  static_cast<long>(consumed));
  infer_msg_debug("  ndffs_increase %g", ratio_increase);
  infer_msg_debug("   Dffs available for improvement %ld", static_cast<long>(limit));
  const HDB_INSTANCE_NAME* instance = hierarchy != nullptr ? hierarchy->get_instance_name() : nullptr;
  // The constraints are read before the facade is tested, so this mode needs them even without a
  // facade.
  const bool allowed = available >= constraints->get_device_regs() * ratio_available && available >= limit &&
                       facade != nullptr &&
                       facade->get_optimization_goal(instance) == CMP_FACADE::OPTIMIZATION_GOAL_SPEED;
  // Registers already consumed count against the limit: with a limit of 420 and 400 consumed, only
  // 20 more can be added.
  int used = consumed;
  if (cfg_is_on("opt_ram_ra_increase_dffs_for_speed_simple_loop", true)) {
    infer_msg_debug(" Performing simple loop");
    if (allowed)
      while (!set.empty() && used < limit)
        if (opt_ram_remove_first_choice(set, used, limit, required)) break;
    dump_removal_line(used, 0, limit);
    return;
  }
  infer_msg_debug(" Performing complicated loop");
  // This is a copy in its own order. The caller's set keeps its entries, and required is not
  // lowered by this loop.
  OPT_RAM_CANDIDATE_SPEED_SET speed(set.begin(), set.end());
  if (!allowed) return;
  while (!speed.empty()) {
    const int r = (*speed.begin())->get_n_regs_of_min_break_for_speed();
    // The limit has to be tested here because opt_ram_remove_first_choice_for_speed does not look
    // at it.
    if (static_cast<int64_t>(used) + r > limit) {
      dump_removal_line(used, r, limit);
      break;
    }
    opt_ram_remove_first_choice_for_speed(speed, used, limit);
    infer_msg_debug("  First_choice removed. Dffs from uninferred candidates %ld, dffs already added %ld and available "
                    "for improvement %ld",
                    static_cast<long>(consumed), static_cast<long>(used - consumed), static_cast<long>(limit));
  }
}

bool opt_ram_can_be_assigned_to_vask_or_lumtab(OPT_RAM_BLOCK_INFO* kind, OPT_RAM_WYSIWYG_GROUP* group, int used,
                                               int limit) {
  // The limit is inclusive: 6 used plus 2 fits a limit of 8, plus 3 does not. Nothing is reserved,
  // so the caller must add the blocks to its own count.
  if (kind == nullptr || !kind->can_take_wysiwyg(group)) return false;
  return used + kind->get_number_of_blocks_for_ram(group) <= limit;
}
