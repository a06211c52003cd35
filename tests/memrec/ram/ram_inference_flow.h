// RAM inference run in the host's order on a gate netlist, for the tests of this folder: find the
// synchronous RAMs, infer, convert the candidates marked for memory blocks, sweep what they left
// without loads, report the uninferred RAMs; then the RAM gates left become logic.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "basex_elaborate_info.h"
#include "cmp_facade.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "msg_post.h"
#include "rtl_family_info.h"

struct RAM_INFERENCE_FLOW {
  explicit RAM_INFERENCE_FLOW(int family_number = 45) : family(family_number), facade(family_number) {}

  // Returns the number of candidates; with `to_blocks` every candidate goes into memory blocks.
  int infer(CDB_SGATE_NETLIST* netlist, bool to_blocks) {
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
    std::list<MSG_POST*> messages;
    ram->set_vec_of_block_ram_candidates(&candidates);
    ram->find_sync_ram(&elab, netlist, &facade, netlist->get_hierarchy(), &family);
    ram->infer_ram_blocks(&elab, netlist, &facade, netlist->get_hierarchy(), &family, &messages, false);
    const int found = static_cast<int>(candidates.size());
    if (to_blocks) opt_mark_all_candidates_for_ram(candidates);
    opt_convert_candidates(candidates);
    // What the conversion left without loads goes before the RAM gates left become logic.
    netlist->sweep();
    opt_report_uninferred_rams(*ram->get_uninferred_ram_msg_list());
    msg_post_and_delete_list(messages);
    return found;
  }
  bool convert(CDB_SGATE_NETLIST* netlist, bool ignore_device_limit = false) {
    return ram->convert_ram_nodes(&elab, netlist, &facade, netlist->get_hierarchy(), &family, ignore_device_limit);
  }

  RTL_FAMILY_INFO family;
  CMP_FACADE facade;
  BASEX_ELABORATE_INFO elab;
  std::unique_ptr<OPT_RAM_AI> ram{infer_create_ram_inferencer()};
};
