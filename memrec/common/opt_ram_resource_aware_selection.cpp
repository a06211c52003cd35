/*
 * Decides how a design's memory candidates share the device's large, medium and small blocks and
 * its spare registers. The main routine checks the device and the options, walks the netlist, lets
 * timing have its say, then hands out blocks: large ones first, then medium and small ones for the
 * wysiwyg groups, and what is left for the candidates. A shortage of medium blocks is met first by
 * lumtabs or small blocks and then by turning candidates back into registers. Running totals of
 * blocks and registers pass from step to step, so the order of the steps matters. The dump
 * routines report the result from the marks left on the candidates.
 */
#include "opt_ram_resource_aware_selection.h"

#include <memory>
#include <string>

#include "cdb_sgate_wysiwyg.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_msgs.h"
#include "opt_ram_resource_constraints.h"
#include "opt_ram_timing_decision.h"
#include "ssc_timing.h"
#include "sutil_device.h"
#include "tag_usage.h"

namespace {

// A packed single-port candidate that its partner stands for.
bool is_represented_half(const OPT_RAM_BLOCK_CANDIDATE* c) { return c->is_single_port() && c->is_represented(); }

// Stores the kind's pointer along with its bits and width. The pointer is good only while the kind
// lives, which is why SELECTION_STATE takes it back at the end.
void give_kind(OPT_RAM_BLOCK_CANDIDATE* c, OPT_RAM_BLOCK_INFO* kind) {
  c->set_block_info(kind, kind->get_bits_with_parity(), kind->get_max_width());
}

// Passes the kind's bits and width explicitly, so a candidate can be measured against a kind it
// has not been given, and is not changed by the question.
int blocks_in(const OPT_RAM_BLOCK_CANDIDATE* c, const OPT_RAM_BLOCK_INFO* kind) {
  return c->get_n_blocks_used(kind->get_bits_with_parity(), kind->get_max_width());
}

// A group is named after its first RAM block, or its first LUTRAM when it has no RAM blocks; a
// group with neither gets an empty name.
std::string group_name(const OPT_RAM_WYSIWYG_GROUP* g) {
  if (!g->get_ram_blocks().empty()) return g->get_ram_blocks()[0]->get_string_hpath();
  if (!g->get_lutrams().empty()) return g->get_lutrams()[0]->get_string_hpath();
  return "";
}

// A shift register of 8 bits with 64 taps prints as "(8x64)"; other candidates print nothing in
// this column.
std::string shape_of(const OPT_RAM_BLOCK_CANDIDATE* c) {
  return c->is_shift_reg() ? "(" + std::to_string(c->get_n_bits()) + "x" + std::to_string(c->get_number_of_taps()) + ")"
                           : std::string();
}

// Everything one call creates, deleted however the call ends. The kinds go with the call, so no
// candidate keeps a pointer to one: a candidate given a kind keeps its block bits and width only.
struct SELECTION_STATE {
  // The vector is held by reference, so the destructor walks the candidates as they stand when the
  // call ends, not as they stood at the start.
  explicit SELECTION_STATE(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& c) : candidates(c) {}
  SELECTION_STATE(const SELECTION_STATE&) = delete;
  SELECTION_STATE& operator=(const SELECTION_STATE&) = delete;
  // The body of a destructor runs before the members are destroyed, so the three kinds are still
  // alive while the candidates let go of them.
  ~SELECTION_STATE() {
    for (OPT_RAM_BLOCK_CANDIDATE* c : candidates) {
      if (c == nullptr) continue;
      const OPT_RAM_BLOCK_INFO* kind = c->get_block_info();
      // Touches only candidates that point at one of this call's own kinds; a kind that came from
      // elsewhere stays in place. The bits and width are read back and stored again, so just the
      // pointer is lost.
      if (kind != nullptr && (kind == small.get() || kind == medium.get() || kind == large.get()))
        c->set_block_info(nullptr, c->get_block_bits(), c->get_block_width());
    }
  }
  std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates;
  // Members are destroyed in reverse order. The constraints keep a raw pointer to the device, so
  // the device must stay declared ahead of them.
  std::unique_ptr<SUTIL_DEVICE> device;
  std::unique_ptr<OPT_RAM_RESOURCE_CONSTRAINTS> constraints;
  std::unique_ptr<OPT_RAM_BLOCK_INFO> small, medium, large;
  std::vector<std::unique_ptr<OPT_RAM_WYSIWYG_GROUP>> groups;
};

}  // namespace

// Works out what it would take to put the marked candidates in medium blocks, and leaves them
// changed: those not in large RAM now carry the medium kind and have been through packing. Blocks
// are counted in a second pass because packing works on the whole vector and needs the kinds in
// place first. Both results are reset on entry, so earlier values do not add up. The kind must not
// be null once a marked candidate exists.
void opt_ram_get_regs_in_cand_and_ram_blocks_required(int& registers, int& blocks,
                                                      const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                      const OPT_RAM_BLOCK_INFO* medium) {
  registers = 0;
  blocks = 0;
  auto* kind = const_cast<OPT_RAM_BLOCK_INFO*>(medium);
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates) {
    if (c == nullptr || !c->get_implement_in_block_ram()) continue;
    // Registers are summed before the large RAM test, so candidates in large RAM count here too,
    // while their blocks stay out of the medium total.
    registers += c->get_n_regs_in_netlist();
    if (!c->is_assigned_to_large_ram()) give_kind(c, kind);
  }
  opt_ram_do_sp_ram_packing(candidates, kind);
  for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c != nullptr && c->get_implement_in_block_ram() && !c->is_assigned_to_large_ram()) blocks += blocks_in(c, medium);
}

// Continues while a is below b and, unless the flag is set, while 30 times a is also below d. With
// b = 10 and d = 120, a = 3 goes on (90 < 120) and a = 4 stops (120 is not below 120). The product
// is formed in long long so that a large a cannot overflow int. The third argument plays no part.
bool opt_ram_keep_iterating(int a, int b, int, int d, int flag) {
  if (flag) return a < b;
  return a < b && static_cast<long long>(30) * a < d;
}

// The two "left" figures must already have the wysiwyg blocks taken off; nothing is subtracted
// here.
void infer_ram_block_cand_print_debug_info(const OPT_RAM_RESOURCE_CONSTRAINTS* c, int group_medium, int medium_left,
                                           int group_small, int small_left, int other_nodes, int registers) {
  infer_msg_debug("Device: The number of LEs in the device is %d.", c->get_device_les());
  infer_msg_debug("Device: The number of LE Combs in the device is %d.", c->get_device_le_combs());
  infer_msg_debug("Device: The number of FFs in the device is %d.", c->get_device_regs());
  infer_msg_debug("Device: The number of medium RAMs in the device is %d.", c->get_device_medium_rams());
  infer_msg_debug("Device: The number of large RAMs in the device is %d.", c->get_device_large_rams());
  infer_msg_debug("Device: The number of small RAMs in the device is %d.", c->get_device_small_rams());
  infer_msg_debug("Device: The number of LUMTABs in the device is %d.", c->get_device_lumtabs_stable());
  // Medium and small blocks are merged into one figure here, while the next two lines report the
  // remainders separately.
  infer_msg_debug("* BUT: %d are already taken for wysiwigs", group_medium + group_small);
  infer_msg_debug("* So the number of available LUMTABs/small RAMs is %d", small_left);
  infer_msg_debug("* So the number of available RAMs is %d", medium_left);
  infer_msg_debug("Design: The number of non-dff nodes is %d.", other_nodes);
  infer_msg_debug("Design: The number of dffs is %d.", registers);
}

void opt_ram_dump_assignments(const std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments,
                              const std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments) {
  infer_msg_debug(3, "Wysiwyg assignments");
  int i = 0;
  for (const OPT_WYSIWYG_ASSIGNMENT& a : wysiwyg_assignments) {
    const OPT_RAM_WYSIWYG_GROUP* g = a.group;
    infer_msg_debug(3, "%d\t\t%s\t\tNB = %d\t\tD = %ld\t\tW = %d\t\t%s", i++, a.kind.c_str(), a.blocks,
                    static_cast<long>(g->get_depth()), g->get_width(), group_name(g).c_str());
    // Both ports see the same bits, so the address count of B is total bits over B's width: 8 wide
    // by 1024 deep with a B width of 32 gives 256. The product is taken in long long before
    // dividing, and a group without a second width reports 0.
    const int b = g->get_other_width() > 0
                      ? static_cast<int>(static_cast<long long>(g->get_width()) * g->get_depth() / g->get_other_width())
                      : 0;
    infer_msg_debug(3, "Number of addresses on A: %d, on B: %d ", g->get_depth(), b);
  }
  infer_msg_debug("Candidate assignments");
  i = 0;
  for (const OPT_CANDIDATE_ASSIGNMENT& a : candidate_assignments)
    infer_msg_debug("%d\t\t%s\t\tNB = %d\t\tD = %ld\t\tW = %d\t\t%s", i++, a.kind.c_str(), a.blocks,
                    static_cast<long>(a.candidate->get_ram_read_depth()), a.candidate->get_read_data_width(),
                    a.candidate->get_string_name());
}

// Prints the outcome in one of two styles. The old style lists the recorded assignments; the
// default one works from the candidates' marks. The default style empties the caller's assignment
// list, so nothing may rely on that list afterwards.
void opt_ram_dump_decisions(const std::vector<OPT_WYSIWYG_ASSIGNMENT>& wysiwyg_assignments,
                            std::vector<OPT_CANDIDATE_ASSIGNMENT>& candidate_assignments,
                            const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, OPT_RAM_BLOCK_INFO* small,
                            OPT_RAM_BLOCK_INFO* medium, OPT_RAM_BLOCK_INFO* large) {
  if (cfg_is_on("opt_shift_reg_old_dump", false)) {
    opt_ram_dump_assignments(wysiwyg_assignments, candidate_assignments);
  } else {
    // With the list empty, the call below prints the wysiwyg rows and just the heading for
    // candidates; the loop then supplies the candidate rows itself.
    candidate_assignments.clear();
    opt_ram_dump_assignments(wysiwyg_assignments, candidate_assignments);
    int i = 0;
    for (const OPT_RAM_BLOCK_CANDIDATE* c : candidates) {
      if (c == nullptr || !c->get_implement_in_block_ram()) continue;
      // Large is tested before lumtab, and medium is what remains, so a marked candidate with
      // neither flag is reported as medium even if no block was ever counted for it.
      const char* kind = c->is_assigned_to_large_ram() ? "Large" : c->is_assigned_to_lumtab() ? "Small" : "Medium";
      const OPT_RAM_BLOCK_INFO* k = c->is_assigned_to_large_ram() ? large : c->is_assigned_to_lumtab() ? small : medium;
      // A missing kind gives a count of 0 rather than a null dereference.
      const int nb = k != nullptr ? blocks_in(c, k) : 0;
      infer_msg_debug("%3d\t\t%6s\t\tNB = %2d\t\tD = %2d\t\tW = %3d %7s\t\t%s", i++, kind, nb, c->get_ram_read_depth(),
                      c->get_read_data_width(), shape_of(c).c_str(), c->get_hier_name().c_str());
    }
  }
  infer_msg_debug("Candidates rejected");
  int i = 0;
  for (const OPT_RAM_BLOCK_CANDIDATE* c : candidates) {
    if (c == nullptr || c->get_implement_in_block_ram()) continue;
    // A candidate that was broken down is listed with zero depth and width and no shape, so its
    // size is not shown beside the sizes of the other rejected ones.
    const bool broken_down = c->get_reason() == "Break Down";
    infer_msg_debug("%d\t\t%s\t\tD = %ld\t\tW = %3d %7s\t\t%s", i++, c->get_reason().c_str(),
                    broken_down ? 0L : static_cast<long>(c->get_ram_read_depth()),
                    broken_down ? 0 : c->get_read_data_width(), broken_down ? "" : shape_of(c).c_str(),
                    c->get_hier_name().c_str());
  }
}

// Two switches steer the run. "selecting" allows the resource-aware choice and can only go from
// true to false; "timing" allows the timing step and is decided separately, so timing may still
// act on candidates when the choice is off.
void opt_decide_candidates_to_infer_resource_aware(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                   CDB_SGATE_NETLIST* netlist, RTL_FAMILY_INFO* family_info,
                                                   CMP_FACADE* facade, std::list<CDB_SGATE_HIERARCHY*>*, bool,
                                                   HDB_SGATE_INSTANCE_NAME*, CDB_SGATE_HIERARCHY* hierarchy) {
  tag_it(36);
  // Comes before the device and option checks, so it takes effect even when those turn the choice
  // off.
  opt_mark_all_candidates_for_ram(candidates);
  bool selecting = true;
  SELECTION_STATE st(candidates);
  st.device = std::make_unique<SUTIL_DEVICE>(facade);
  // A failed check clears "selecting" through the reference and leaves the constraints null. It
  // may also replace an automatic device with a real one, so the constraints must be built after
  // it.
  if (opt_ram_legal_device_with_ram(facade, st.device.get(), family_info, selecting))
    st.constraints = std::make_unique<OPT_RAM_RESOURCE_CONSTRAINTS>(st.device.get(), family_info, facade, hierarchy);
  if (selecting && opt_ram_is_resource_aware_acf_var_off(facade)) {
    infer_msg_debug("Will not choose candidates; assignment is off");
    selecting = false;
  }
  bool timing;
  if (infer_timing_driven_synthesis_off(facade)) {
    infer_msg_debug("Will not timing driven synthesis; assignment is off");
    timing = false;
  } else {
    // The timing-only option forces the timing step on even if the first option is off, and
    // further down it also turns the resource-aware choice off.
    timing = cfg_is_on("opt_ram_make_timing_driven_decision", true) ||
             cfg_is_on("opt_ram_resource_aware_for_timing_only", false);
  }
  if (selecting) {
    // A medium count of zero or below ends the choice; that includes -1, which stands for a count
    // the device could not give.
    if (st.constraints == nullptr || st.constraints->get_device_medium_rams() <= 0 ||
        cfg_is_on("opt_ram_resource_aware_for_timing_only", false))
      selecting = false;
    else
      st.constraints->dump_constraints();
  }
  OPT_RAM_BLOCK_INFO *small = nullptr, *medium = nullptr, *large = nullptr;
  opt_ram_get_ram_block_info_for_family(small, medium, large, family_info);
  // The kinds get their owner straight after they are obtained; the raw pointers stay in use below
  // as plain views.
  st.small.reset(small);
  st.medium.reset(medium);
  st.large.reset(large);
  if (small == nullptr && medium == nullptr && large == nullptr)
    selecting = false;
  else if (selecting)
    tag_it(37);
  // Without a medium kind there is nothing to count blocks in.
  if (medium == nullptr) selecting = false;

  int other_nodes = 0, design_registers = 0;
  std::vector<OPT_RAM_WYSIWYG_GROUP*> groups;
  // Both the choice and the timing step need the register total from this walk. If neither is on,
  // the total stays 0, which also keeps the timing step from running.
  if (selecting || timing) {
    opt_ram_process_wysiwygs_in_netlist(other_nodes, design_registers, candidates, groups, netlist, st.device.get(),
                                        family_info);
    // Takes ownership of the groups, while the raw list, the map and the other lists go on
    // pointing at them until the call ends.
    for (OPT_RAM_WYSIWYG_GROUP* g : groups) st.groups.emplace_back(g);
  }
  OPT_RAM_WYSIWYG_UTIL_MAP group_map;
  std::vector<OPT_RAM_WYSIWYG_GROUP*> other_groups;
  int group_medium_estimate = 0;
  if (selecting) opt_ram_estimate_rams_for_wysiwygs(groups, medium, large, group_map, other_groups, group_medium_estimate);

  bool timing_possible = false;
  sutil_ssc_can_run_timing_analysis_in_sr_inference(facade, hierarchy, &timing_possible);
  // Placed ahead of the block and register counts, so that these are taken from the candidates as
  // timing left them.
  if (design_registers > 0 && st.constraints != nullptr && timing)
    opt_ram_try_to_satisfy_timing(candidates, design_registers, st.constraints.get(), timing_possible, small);

  int large_count = 0, medium_count = 0, small_count = 0;
  bool small_is_block = false;
  if (selecting) opt_ram_set_device_info_based_on_constraints(large_count, medium_count, small_count, small_is_block,
                                                              st.constraints.get());
  tag_it(38, std::string("large rams"), std::string(large_count > 0 ? "available" : "not available"));
  tag_it(38, std::string("medium rams"), std::string(medium_count > 0 ? "available" : "not available"));
  tag_it(38, std::string("small rams"), std::string(small_count > 0 ? "available" : "not available"));

  std::vector<OPT_CANDIDATE_ASSIGNMENT> candidate_assignments;
  std::vector<OPT_WYSIWYG_ASSIGNMENT> wysiwyg_assignments;
  // Without a large kind, the mapped groups join the others, so that the medium and small step
  // still provides for them.
  if (selecting && large != nullptr)
    opt_ram_assign_large_rams_to_candidates_wysiwygs(candidates, large, large_count, group_map, other_groups,
                                                     candidate_assignments, wysiwyg_assignments);
  else
    for (const auto& [util, g] : group_map) other_groups.push_back(g);
  int available = 0;
  if (selecting) {
    int group_medium = 0, group_small = 0;
    // Wysiwyg groups are served before candidates, which have to make do with the rest.
    opt_ram_assign_medium_and_small_rams_to_wysiwygs(small, medium, small_count, other_groups, wysiwyg_assignments,
                                                     small_is_block, group_medium, group_small);
    medium_count -= group_medium;
    small_count -= group_small;
    infer_ram_block_cand_print_debug_info(st.constraints.get(), group_medium, medium_count, group_small, small_count,
                                          other_nodes, design_registers);

    int in_candidates = 0, required = 0;
    opt_ram_get_regs_in_cand_and_ram_blocks_required(in_candidates, required, candidates, medium);
    infer_msg_debug("Design: The number of dffs not in candidates is %d.", design_registers - in_candidates);
    // Candidates start out in blocks, so their registers are counted as free and are charged again
    // when one goes back to registers. With 10000 on the device, 9000 in the design and 2500 of
    // those in candidates, 6500 are fixed and 3500 are available.
    available = st.constraints->get_device_regs() - design_registers + in_candidates;
    infer_msg_debug("Design+Device: The number of dffs available for candidates is %d.", available);
    infer_msg_debug("Design: The number of ram blocks required for all candidates is %d.", required);
    bool choose = true;
    if (medium_count < required) {
      infer_msg_debug("Design+Device: Need to reduce the number of ram blocks required by the candidates by %d.",
                      required - medium_count);
    } else {
      infer_msg_debug("Design+Device: Device has enough RAM blocks to fit design.");
      // When the blocks suffice, the candidates stay as they are unless this option asks to spend
      // spare registers for speed.
      choose = cfg_is_on("opt_ram_ra_increase_dffs_for_speed", false);
    }
    if (choose) {
      if (medium_count < required && small != nullptr) {
        infer_msg_debug("Loop for choosing candidates for lumtabs");
        // The shortage is passed as the goal: 120 required against 100 present asks for 20 blocks
        // to be relieved.
        const int n = opt_ram_assign_vasks_or_lumtabs_to_candidates(candidates, required - medium_count, small_count,
                                                                    available, small, small_is_block,
                                                                    candidate_assignments);
        // Some candidates have now left the medium pool, so the earlier pairing and total no
        // longer hold. The kind is given again, packing is repeated, and the requirement is
        // rebuilt from those still free for medium.
        if (n > 0) {
          for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
            if (opt_ram_free_for_medium(c)) give_kind(c, medium);
          opt_ram_do_sp_ram_packing(candidates, medium);
          required = 0;
          for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
            if (opt_ram_free_for_medium(c)) required += blocks_in(c, medium);
          if (small_is_block) {
            infer_msg_debug("Number of vasks assigned %d", n);
          } else {
            // Lumtabs are charged 30 registers apiece, so 4 of them take 120 from the budget;
            // small RAM blocks are not charged.
            available -= 30 * n;
            infer_msg_debug("Number of lumtabs assigned %d", n);
            infer_msg_debug("Number of available registers removed because of lumtabs %d", 30 * n);
            infer_msg_debug("Number of available registers now %ld", static_cast<long>(available));
          }
        } else {
          opt_ram_do_sp_ram_packing(candidates, medium);
        }
      } else if (medium_count >= required && small != nullptr) {
        opt_ram_do_sp_ram_packing(candidates, medium);
      }

      OPT_RAM_CANDIDATE_SET set;
      for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
        if (opt_ram_free_for_medium(c) && !c->has_to_go_to_block_ram() && !is_represented_half(c)) set.insert(c);
      infer_msg_debug("Loop for choosing candidates for medium RAMs");
      int consumed = 0;
      bool failed = false;
      // Progress comes solely from what the removal call does to the set, the consumed registers
      // and the requirement. The loop ends when the blocks suffice, when a removal fails, or when
      // no candidate is left.
      while (medium_count < required) {
        if (failed) {
          infer_msg_debug("COULD NOT FIND A SOLUTION!");
          break;
        }
        if (set.empty()) {
          infer_msg_debug("Set of Candidates Empty!");
          break;
        }
        infer_msg_debug("Difference in ram blocks %d", required - medium_count);
        infer_msg_debug("Dffs still available %ld", static_cast<long>(available - consumed));
        infer_msg_debug(" Candidates have already consumed %ld dffs", static_cast<long>(consumed));
        failed = opt_ram_remove_first_choice(set, consumed, available, required);
      }
      // A removal can fail on the very pass that closes the gap. The loop then ends without its
      // message, so the flag has to be tested again here.
      if (medium_count >= required && !failed) {
        if (medium_count > required) infer_msg_debug("Design seems to fit!");
        opt_ram_try_other_heuristics(set, consumed, design_registers, available, required, st.constraints.get(),
                                     facade, in_candidates, hierarchy);
      }
      // Settles the budget for the steps below. If no solution was found, the medium count goes
      // negative, for example 100 - 108 = -8, and this keeps the splitting step from running.
      available -= consumed;
      medium_count -= required;
    }
  }

  if (selecting && cfg_is_on("infer_split_shift_registers_by_hierarchy", false)) {
    // A kind the family lacks does not count as a shortage; an exact fit of zero left is also
    // accepted.
    const bool enough = (small == nullptr || small_count >= 0) && (medium == nullptr || medium_count >= 0) &&
                        (large == nullptr || large_count >= 0) && available >= 0;
    if (enough) {
      INFER_RESOURCE_COUNT_INFO info;
      // Slots 0, 1 and 2 are small, medium and large; the read-back below must keep the same
      // order.
      info.m_ram_available[0] = small_count;
      info.m_ram_available[1] = medium_count;
      info.m_ram_available[2] = large_count;
      info.m_dffs_available = available;
      info.m_small_kind = small;
      info.m_medium_kind = medium;
      info.m_large_kind = large;
      infer_split_shift_regs_by_hier_heuristic(facade, hierarchy, candidates, &info);
      small_count = info.m_ram_available[0];
      medium_count = info.m_ram_available[1];
      large_count = info.m_ram_available[2];
    } else {
      infer_msg_debug(
          "Skipping shift reg splitting by hierarchy. Out of some RAM or dffs: dffs %d, small %d, medium %d, large %d",
          available, small_count, medium_count, large_count);
    }
  }

  if (selecting) {
    // Applies when no medium block is left and there is no small kind to fall back on.
    if (medium_count <= 0 && small == nullptr) opt_set_candidates_for_full_design(candidates);
    // Medium rows are added last, because until here a candidate could still lose its place. The
    // represented half of a pair is skipped so that the pair gets one row.
    for (OPT_RAM_BLOCK_CANDIDATE* c : candidates)
      if (opt_ram_free_for_medium(c) && !is_represented_half(c))
        candidate_assignments.push_back({c, "Medium", blocks_in(c, medium)});
    opt_ram_dump_decisions(wysiwyg_assignments, candidate_assignments, candidates, small, medium, large);
  }
}
