// The resource-aware choice the host calls once after every recogniser filled the candidate vector:
// under the device's memory blocks and registers it decides which candidates keep their mark for
// memory blocks, which block kind each gets, which are broken and which stay registers, after a
// timing-driven decision on the critical ones when timing-driven synthesis is on. It edits nothing;
// the decisions are the candidates' marks, reasons, kinds and flags. The kinds live only for the
// call: afterwards a candidate keeps the block bits and width of its kind, not the kind itself.
#pragma once

#include <list>
#include <vector>

#include "infer_ram_block_candidate.h"
#include "opt_ram_block_assignment.h"

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CMP_FACADE;
class HDB_SGATE_INSTANCE_NAME;
class OPT_RAM_RESOURCE_CONSTRAINTS;
class RTL_FAMILY_INFO;

// The hierarchy list, the flag and the instance name are accepted for the host's signature.
void opt_decide_candidates_to_infer_resource_aware(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                   CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info,
                                                   CMP_FACADE* facade, std::list<CDB_SGATE_HIERARCHY*>* hierarchies,
                                                   bool flag, HDB_SGATE_INSTANCE_NAME* instance,
                                                   CDB_SGATE_HIERARCHY* hierarchy);
void opt_ram_get_regs_in_cand_and_ram_blocks_required(int& registers, int& blocks,
                                                      const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                      const OPT_RAM_BLOCK_INFO* medium);
bool opt_ram_keep_iterating(int a, int b, int c, int d, int flag);
void infer_ram_block_cand_print_debug_info(const OPT_RAM_RESOURCE_CONSTRAINTS* constraints, int group_medium,
                                           int medium_left, int group_small, int small_left, int other_nodes,
                                           int registers);
void opt_ram_dump_assignments(const std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments,
                              const std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments);
void opt_ram_dump_decisions(const std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments,
                            std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments,
                            const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, OPT_RAM_BLOCK_INFO* small,
                            OPT_RAM_BLOCK_INFO* medium, OPT_RAM_BLOCK_INFO* large);
