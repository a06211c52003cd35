// The timing-driven decision before the memory-block choice: a budget of registers is spent on the
// most timing-critical candidates, most critical first, each broken (a shift register then stays
// partly in registers) or left wholly in registers until the budget is used; and, when a setting
// asks for it, shift registers are split along the design hierarchy against the blocks left.
#pragma once

#include <vector>

#include "infer_ram_block_candidate.h"
#include "infer_resource_count_info.h"

class CDB_SGATE_HIERARCHY;
class CMP_FACADE;
class OPT_RAM_BLOCK_INFO;
class OPT_RAM_RESOURCE_CONSTRAINTS;

// Most critical first.
struct OPT_COMPARE_SLACKS_FOR_BLOCK_CANDIDATES {
  bool operator()(const OPT_RAM_BLOCK_CANDIDATE* a, const OPT_RAM_BLOCK_CANDIDATE* b) const {
    return a->is_more_timing_critical_than_other(b);
  }
};

void opt_ram_try_to_satisfy_timing(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int design_registers,
                                   const OPT_RAM_RESOURCE_CONSTRAINTS* constraints, bool timing_possible,
                                   OPT_RAM_BLOCK_INFO* small);
int opt_ram_get_n_dffs_available_for_timing(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                            int design_registers, const OPT_RAM_RESOURCE_CONSTRAINTS* constraints,
                                            bool timing_possible);
int opt_ram_timing_decision_loop_refactored(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int budget,
                                            OPT_RAM_BLOCK_INFO* small);
void opt_ram_look_beyond_first_level(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int registers_left);
void infer_split_shift_regs_by_hier_heuristic(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                              std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                              INFER_RESOURCE_COUNT_INFO* info);
