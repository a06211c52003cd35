// The steps of the resource-aware choice, run in order by opt_decide_candidates_to_infer_resource_aware:
// count what the user's own memory atoms and registers occupy, give large blocks to the best-filled
// candidates and groups, give the other groups small or medium blocks, move candidates into the small
// kind, pack pairs of single-port candidates, and take the least-utilised candidates out of block RAM
// (or break them) while the medium blocks do not suffice. The choices are the candidates' marks and
// flags, and records in the assignment lists.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "infer_ram_block_candidate.h"
#include "opt_ram_block_info.h"
#include "opt_ram_wysiwyg_group.h"

class CDB_SGATE_NETLIST;
class CMP_FACADE;
class CDB_SGATE_HIERARCHY;
class OPT_RAM_RESOURCE_CONSTRAINTS;
class RTL_FAMILY_INFO;
class SUTIL_DEVICE;

// Marked for block RAM and assigned neither a large block nor LUT memory: the candidates the
// medium-block steps count.
inline bool opt_ram_free_for_medium(const OPT_RAM_BLOCK_CANDIDATE* c) {
  return c != nullptr && c->get_implement_in_block_ram() && !c->is_assigned_to_large_ram() &&
         !c->is_assigned_to_lumtab();
}

// One choice of a block kind for a candidate or a user group, for the debug dumps.
struct OPT_CANDIDATE_ASSIGNMENT {
  OPT_RAM_BLOCK_CANDIDATE* candidate;
  std::string kind;  // "Large", "Medium", "vask" or "lumtab"
  int blocks;
};
struct OPT_WYSIWYG_ASSIGNMENT {
  OPT_RAM_WYSIWYG_GROUP* group;
  std::string kind;
  int blocks;
};

// Highest utilisation first.
struct OPT_INVERSE_DOUBLE_COMPARISON {
  bool operator()(double a, double b) const { return a > b; }
};
using OPT_RAM_WYSIWYG_UTIL_MAP = std::multimap<double, OPT_RAM_WYSIWYG_GROUP*, OPT_INVERSE_DOUBLE_COMPARISON>;
using OPT_RAM_CANDIDATE_UTIL_MAP = std::multimap<double, OPT_RAM_BLOCK_CANDIDATE*, OPT_INVERSE_DOUBLE_COMPARISON>;
// Inserts so that, among equal keys, the element inserted last comes first.
template <typename MAP>
void opt_ram_util_map_insert(MAP& map, double key, typename MAP::mapped_type value) {
  map.emplace_hint(map.lower_bound(key), key, value);
}

// Least utilised first, ROMs and true dual-port memories weighted by their biases (read at every
// comparison); equal ones in insertion order.
struct OPT_RAM_BLOCK_CANDIDATE_MEM_UTIL_COMPARATOR_WITH_TYPES {
  static double adjust_numbers_based_on_types(const OPT_RAM_BLOCK_CANDIDATE* c);
  bool operator()(const OPT_RAM_BLOCK_CANDIDATE* a, const OPT_RAM_BLOCK_CANDIDATE* b) const {
    return adjust_numbers_based_on_types(a) < adjust_numbers_based_on_types(b);
  }
};
// Fewest registers added by a break for speed first.
struct OPT_RAM_BLOCK_CANDIDATE_REG_ADDITION {
  bool operator()(const OPT_RAM_BLOCK_CANDIDATE* a, const OPT_RAM_BLOCK_CANDIDATE* b) const {
    return a->get_n_regs_of_min_break_for_speed() < b->get_n_regs_of_min_break_for_speed();
  }
};
using OPT_RAM_CANDIDATE_SET = std::multiset<OPT_RAM_BLOCK_CANDIDATE*, OPT_RAM_BLOCK_CANDIDATE_MEM_UTIL_COMPARATOR_WITH_TYPES>;
using OPT_RAM_CANDIDATE_SPEED_SET = std::multiset<OPT_RAM_BLOCK_CANDIDATE*, OPT_RAM_BLOCK_CANDIDATE_REG_ADDITION>;

void opt_ram_process_wysiwygs_in_netlist(int& other_nodes, int& registers,
                                         const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                         std::vector<OPT_RAM_WYSIWYG_GROUP*>& groups, CDB_SGATE_NETLIST* netlist,
                                         SUTIL_DEVICE* device, RTL_FAMILY_INFO* family_info);
void opt_ram_estimate_rams_for_wysiwygs(const std::vector<OPT_RAM_WYSIWYG_GROUP*>& groups, OPT_RAM_BLOCK_INFO* medium,
                                        OPT_RAM_BLOCK_INFO* large, OPT_RAM_WYSIWYG_UTIL_MAP& group_map,
                                        std::vector<OPT_RAM_WYSIWYG_GROUP*>& other_groups, int& medium_blocks);
void opt_ram_assign_large_rams_to_candidates_wysiwygs(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                      OPT_RAM_BLOCK_INFO* large, int large_count,
                                                      OPT_RAM_WYSIWYG_UTIL_MAP& group_map,
                                                      std::vector<OPT_RAM_WYSIWYG_GROUP*>& other_groups,
                                                      std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments,
                                                      std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments);
void opt_ram_assign_medium_and_small_rams_to_wysiwygs(OPT_RAM_BLOCK_INFO* small, OPT_RAM_BLOCK_INFO* medium,
                                                      int small_count,
                                                      const std::vector<OPT_RAM_WYSIWYG_GROUP*>& other_groups,
                                                      std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments,
                                                      bool small_is_block_ram, int& medium_used, int& small_used);
int opt_ram_assign_vasks_or_lumtabs_to_candidates(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int blocks_to_reduce,
                                                  int small_count, int available_registers, OPT_RAM_BLOCK_INFO* small,
                                                  bool small_is_block_ram,
                                                  std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments);
void opt_ram_do_sp_ram_packing(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, OPT_RAM_BLOCK_INFO* kind);
// True on failure (the registers the removal adds exceed the available ones).
bool opt_ram_remove_first_choice(OPT_RAM_CANDIDATE_SET& set, int& consumed, int available, int& required);
bool opt_ram_remove_first_choice_for_speed(OPT_RAM_CANDIDATE_SPEED_SET& set, int& added, int unused);
void opt_ram_try_other_heuristics(OPT_RAM_CANDIDATE_SET& set, int consumed, int design_registers, int available,
                                  int& required, const OPT_RAM_RESOURCE_CONSTRAINTS* constraints, CMP_FACADE* facade,
                                  int registers_in_candidates, CDB_SGATE_HIERARCHY* hierarchy);
bool opt_ram_can_be_assigned_to_vask_or_lumtab(OPT_RAM_BLOCK_INFO* kind, OPT_RAM_WYSIWYG_GROUP* group, int used,
                                               int limit);
