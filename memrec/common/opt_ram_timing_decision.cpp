/*
 * Decides which memory candidates give up a memory block for registers so that critical paths get
 * faster. opt_ram_try_to_satisfy_timing computes a register budget, spends it in the decision loop
 * on the most critical candidates first, and may pass what is left to a further pass over shift
 * registers. The hierarchy split at the end is a separate entry that the others do not call. All
 * of them work on one shared candidate vector that can grow during a pass, so each pass fixes its
 * element count first and reads entries by index.
 */
#include "opt_ram_timing_decision.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "cfg.h"
#include "gen_profile_bins.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_ram_block_info.h"
#include "opt_ram_resource_constraints.h"

// The order matters: the budget comes from the candidates still marked for block RAM, and the loop
// clears that mark on some of them, so the budget must be computed first.
void opt_ram_try_to_satisfy_timing(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int design_registers,
                                   const OPT_RAM_RESOURCE_CONSTRAINTS* constraints, bool timing_possible,
                                   OPT_RAM_BLOCK_INFO* small) {
  const bool beyond = cfg_is_on("opt_ram_look_beyond_first_level", false);
  const int budget = opt_ram_get_n_dffs_available_for_timing(candidates, design_registers, constraints, timing_possible);
  const int left = opt_ram_timing_decision_loop_refactored(candidates, budget, small);
  if (beyond) opt_ram_look_beyond_first_level(candidates, left);
}

// Registers already inside candidates count as free, because they leave the design if the
// candidate goes into a memory block. With 100000 on the device, 60000 in the design and 20000 of
// those in candidates, free is 100000 - 40000 = 60000. The settings then narrow or replace the
// share of it that may be spent.
int opt_ram_get_n_dffs_available_for_timing(const std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                            int design_registers, const OPT_RAM_RESOURCE_CONSTRAINTS* constraints,
                                            bool timing_possible) {
  int64_t in_candidates = 0;
  for (const OPT_RAM_BLOCK_CANDIDATE* c : candidates)
    if (c != nullptr && c->get_implement_in_block_ram()) in_candidates += c->get_n_regs_in_netlist();
  const int64_t device = constraints->get_device_regs();
  const int64_t free = device - (design_registers - in_candidates);
  // This can hold only when the candidates claim more registers than the whole design has.
  if (free > device) INFER_INTERNAL_ERROR("Number of registers overestimated.");
  // A negative result is logged, not rejected. It gives a budget of zero or less unless the device
  // size is ignored below, and the decision loop then spends nothing.
  if (free < 0) {
    infer_msg_debug(" Number of dffs in design %ld", static_cast<long>(design_registers));
    infer_msg_debug(" Number of dffs in candidates %ld", static_cast<long>(in_candidates));
    infer_msg_debug(" Number of dffs in device %ld", static_cast<long>(device));
  }
  const double too_full = cfg_get_int_value("opt_ram_ratio_for_too_full_design", 25) / 100.0;
  // With the default settings, 60000 free of 100000 is 60 percent, so 70 percent of it may be
  // spent: 42000. With 20000 free the ratio falls below 25 percent and the share becomes 88
  // percent: 17600. The zero test avoids dividing by an empty device count.
  const bool nearly_full = device != 0 && static_cast<double>(free) / static_cast<double>(device) < too_full;
  const int percent = nearly_full ? cfg_get_int_value("opt_ram_ratio_of_available_regs_for_td_shreg_rec_too_full", 88)
                                  : cfg_get_int_value("opt_ram_ratio_of_available_regs_for_td_shreg_rec", 70);
  // The product is formed in 64 bits and clamped before it is narrowed to int.
  int budget = static_cast<int>(std::clamp<int64_t>(free * percent / 100, INT32_MIN, INT32_MAX));
  if (cfg_is_on("opt_ram_limit_dff_increase", false)) {
    // The cap is relative to the design, not the device: 60000 registers at the default 25 percent
    // allow 15000.
    const int cap = static_cast<int>(static_cast<int64_t>(design_registers) *
                                     cfg_get_int_value("opt_ram_dff_increase_limit_percentage", 25) / 100);
    if (cap < budget) {
      infer_msg_debug("Limiting n_dffs_available_for_tim from %d to %d", budget, cap);
      budget = cap;
    }
  }
  if (timing_possible || cfg_is_on("opt_ram_limit_dff_increase_absolute", false)) {
    // An all-or-nothing test: the budget is either left alone or set to 0. For 60000 design
    // registers the default threshold is 6000, so candidates holding 20000 registers end
    // timing-driven spending altogether.
    const int64_t tenth = static_cast<int64_t>(design_registers) *
                          cfg_get_int_value("opt_ram_dff_increase_limit_percentage_absolute", 10) / 100;
    if (tenth < in_candidates) {
      infer_msg_debug("Limiting n_dffs_available_for_tim from %d to %d", budget, 0);
      budget = 0;
    }
  }
  // This comes last because it replaces the result of every limit above, including a budget
  // already set to 0.
  if (cfg_is_on("opt_ram_tds_ignore_device_size", false)) {
    budget = static_cast<int>(std::min<int64_t>(2 * in_candidates, INT32_MAX));
    infer_msg_debug(
        "Ignoring device size for timing-driven shift-register inferencing. Allowing %d registers to not be inferred.",
        budget);
  }
  return budget;
}

// Takes the most critical candidate, tries to fit a configuration into the registers left, and
// repeats until the budget or the set is used up. Returns the registers not spent.
int opt_ram_timing_decision_loop_refactored(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int budget,
                                            OPT_RAM_BLOCK_INFO* small) {
  // A multiset keeps candidates that compare as equally critical; a set would drop all but one of
  // them.
  std::multiset<OPT_RAM_BLOCK_CANDIDATE*, OPT_COMPARE_SLACKS_FOR_BLOCK_CANDIDATES> critical;
  // The vector grows while the loop runs; only the candidates present now are offered.
  const size_t count = candidates.size();
  for (size_t i = 0; i < count; ++i) {
    OPT_RAM_BLOCK_CANDIDATE* c = candidates[i];
    if (c != nullptr && c->get_implement_in_block_ram() && c->is_timing_critical_prepare_state() &&
        !c->has_to_go_to_block_ram())
      critical.insert(c);
  }
  infer_msg_debug(" Timing: Number of critical candidates %d", static_cast<int>(critical.size()));
  infer_msg_debug(" Timing: Number of available registers %ld", static_cast<long>(budget));
  if (critical.empty()) infer_msg_debug(3, "it's empty!");
  infer_msg_debug(3, "Starting timing aware loop");
  const int width = small != nullptr ? small->get_max_width() : 0;
  infer_msg_debug("RAM width used for depth/width breaking is %d", width);
  int left = budget;
  const bool keep_going = cfg_is_on("opt_ram_keep_going_when_no_solution", false);
  while (left > 0 && !critical.empty()) {
    infer_msg_debug(3, " Available dffs: %ld Number of timing critical candidates: %d", static_cast<long>(left),
                    static_cast<int>(critical.size()));
    OPT_RAM_BLOCK_CANDIDATE* c = *critical.begin();
    infer_msg_debug(3, " Most critical candidate %s", c->get_string_name());
    bool broken = false;
    OPT_RAM_BLOCK_CANDIDATE* made = nullptr;
    // Out of the set before the candidate changes, so the order is never read from a changed one.
    critical.erase(critical.begin());
    // The loop itself does not assign left, so only this call can lower it. The outcome is read
    // from broken and made together.
    if (c->try_heuristic_config_and_update_ndffs(left, broken, candidates, &made, width)) {
      infer_msg_debug(3, " Reg constraint satisfied");
      if (!broken) {
        infer_msg_debug(" No breaking");
        // Satisfied without breaking: the whole candidate stays in registers and is not queued
        // again.
        c->set_implement_in_block_ram(false, "Timing");
      } else if (made == nullptr) {
        infer_msg_debug(" Is broken");
        // The same candidate was broken in place. It competes again under its new slack only while
        // it is still critical and has not asked to stop, which keeps the loop from retrying it
        // forever.
        if (!c->stop_trying_to_improve_candidate() && c->is_timing_critical()) critical.insert(c);
      } else {
        // The newly made candidate takes the place of the old one in the queue.
        critical.insert(made);
      }
    } else {
      infer_msg_debug(3, " No solution");
      // By default one candidate without a solution ends the loop, even if less critical ones
      // would fit. With the setting on, the failed candidate stays out of the set and the next is
      // tried.
      if (!keep_going) break;
      infer_msg_debug(3, "No solution for current candidate. Keep going to see if others fit (%d candidates left, %d "
                      "registers left)",
                      static_cast<int>(critical.size()), left);
    }
  }
  return left;
}

// Repeats full passes until one updates nothing. The count is read anew for each pass, so
// candidates appended during one pass are visited in the next.
void opt_ram_look_beyond_first_level(std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates, int registers_left) {
  bool again = true;
  while (again) {
    again = false;
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i) {
      OPT_RAM_BLOCK_CANDIDATE* c = candidates[i];
      // Only single-tap shift registers of depth 8 or more that are free to leave block RAM
      // qualify.
      if (c == nullptr || !c->get_implement_in_block_ram() || !c->is_shift_reg() || c->has_to_go_to_block_ram() ||
          c->get_ram_depth() <= 7 || c->get_number_of_taps() != 1)
        continue;
      bool changed = false;
      if (c->update_for_critical_components(candidates, registers_left, changed)) {
        again = true;
        if (changed) c->set_implement_in_block_ram(false, "Break Down");
      }
    }
  }
}

void infer_split_shift_regs_by_hier_heuristic(CMP_FACADE*, CDB_SGATE_HIERARCHY*,
                                              std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                              INFER_RESOURCE_COUNT_INFO* info) {
  // The profiler scope closes however the split ends.
  struct SCOPE {
    SCOPE() { GEN_PROFILE_BINS::open("INFER", "infer_split_shift_regs_by_hier_heuristic", 1); }
    ~SCOPE() { GEN_PROFILE_BINS::close("infer_split_shift_regs_by_hier_heuristic"); }
  } scope;
  infer_msg_debug("Try to split shift registers per hierarchy");
  const size_t count = candidates.size();
  // New pieces are collected apart and appended after each split, so they are not themselves split
  // in this run.
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> made;
  for (size_t i = 0; i < count; ++i) {
    OPT_RAM_BLOCK_CANDIDATE* c = candidates[i];
    if (c == nullptr || !c->get_implement_in_block_ram() || !c->is_shift_reg()) continue;
    made.clear();
    c->try_split_hierarchies(&made, info);
    candidates.insert(candidates.end(), made.begin(), made.end());
  }
}
