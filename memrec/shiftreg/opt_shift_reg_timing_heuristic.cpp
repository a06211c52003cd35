// The timing heuristic of a timing-critical shift-register candidate: within the registers the design
// can still take, one change among a width break of the requirement-critical bits, a move of the
// critical bits into a candidate of their own for depth breaking, a depth break of the whole
// candidate, and a width break of the critical or of the most critical bits.
#include <algorithm>
#include <memory>

#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "mem_initializer.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_potential_candidate.h"

namespace {

// Makes at most one change to a candidate per call of try_heuristic_config_and_update_ndffs. That
// method counts the critical bits, then goes through the options in a fixed order and takes the
// first that fits. For depth breaks, the can_do methods check tap distance, register budget and
// family sizes, and the should_do methods weigh whether the change pays. Width and depth breaks
// deduct their registers from the caller's budget; splitting off the critical bits does not.
int min_tap_distance_setting() { return cfg_get_int_value("opt_shift_reg_min_tap_distance", 3); }
const char* yes_no(bool on) { return on ? "yes" : "no"; }

}  // namespace

// The break costs two registers per tap and bit and shortens the tap distance by 2. With the
// default minimum of 3 the distance must be at least 5, which leaves 3. For width 8, 2 taps and
// distance 10 it needs 32 registers, and the family must accept 1 tap at distance 8 and width 16.
bool OPT_SHIFT_REG_CANDIDATE::can_do_for_depth_breaking_incl_multi_tap(int available) const {
  const int taps = get_number_of_taps(), width = get_shift_reg_width();
  const bool structure = get_tap_distance() > min_tap_distance_setting() + 1 && !m_stop_trying_to_improve &&
                         (cfg_is_on("infer_allow_perform_depth_break_for_multi_tap", true) || taps == 1);
  const bool regs = 2 * taps * width <= available;
  const bool family = is_size_of_sh_reg_ok(1, get_tap_distance() - 2, width * taps);
  const bool answer = structure && regs && family;
  if (m_tds_verbose)
    infer_msg_debug("Depth (%s-tap): can do = %s. structure %s, regs %s, not-all %s", taps > 1 ? "multi" : "single",
                    yes_no(answer), yes_no(structure), yes_no(regs), yes_no(family));
  return answer;
}

bool OPT_SHIFT_REG_CANDIDATE::should_do_for_depth_breaking_incl_multi_tap(int most, int critical, int available) const {
  const int taps = get_number_of_taps(), width = get_shift_reg_width(), distance = get_tap_distance();
  bool answer = false;
  if (!cfg_is_on("opt_ram_advanced_time_breaking", false)) {
    // Weighs the registers of a depth break against those of moving the critical bits out
    // completely. At width 16, 1 tap and distance 10, 4 critical bits give 32 against 40 and a
    // depth break; 3 give 32 against 30 and none.
    answer = 2 * width * taps < critical * distance * taps;
  } else {
    const int num_critical_bits = critical, num_most_critical_bits = most, n_dffs_cur_available = available;
    INFER_ASSERT(num_critical_bits >= num_most_critical_bits);
    INFER_ASSERT(n_dffs_cur_available != -1);
    // More than 90% of the bits must be critical: at width 10, 9 are too few. Tap distances up to
    // 6 are also refused when moving the critical bits out fits both the budget and 200 registers,
    // as with 1 tap, distance 5 and 10 bits, which take 50.
    answer = !(10 * critical <= 9 * width) && !(distance <= 6 && taps * distance * critical <= std::min(available, 200)) &&
             is_size_of_sh_reg_ok(taps, distance - 2, width * taps);
  }
  if (m_tds_verbose) infer_msg_debug("Depth (%s-tap): should do = %s.", taps > 1 ? "multi" : "single", yes_no(answer));
  return answer;
}

bool OPT_SHIFT_REG_CANDIDATE::can_do_for_depth_plus_width_breaking(int available, int critical) const {
  const int taps = get_number_of_taps(), width = get_shift_reg_width();
  INFER_ASSERT(get_shift_reg_width() >= critical);
  // With all bits critical there would be nothing to leave behind.
  if (critical == width) return false;
  const bool structure = get_tap_distance() > min_tap_distance_setting() + 1 && !m_stop_trying_to_improve;
  const bool regs = 2 * taps * critical <= available;
  // Both halves must suit the family: the critical bits after their depth break, and the remaining
  // bits at the old tap distance.
  const bool family = is_size_of_sh_reg_ok(1, get_tap_distance() - 2, taps * critical) &&
                      is_size_of_sh_reg_ok(taps, get_tap_distance(), width - critical);
  const bool answer = structure && regs && family;
  if (m_tds_verbose)
    infer_msg_debug("Depth+width: can do = %s. structure %s, regs %s, not-all %s", yes_no(answer), yes_no(structure),
                    yes_no(regs), yes_no(family));
  return answer;
}

bool OPT_SHIFT_REG_CANDIDATE::should_do_for_depth_plus_width_breaking(int critical, int max_width) const {
  infer_msg_debug("max_width_in_ram=%d", max_width);
  if (max_width == 0) return false;
  const int taps = get_number_of_taps(), width = get_shift_reg_width();
  // Each half has to fill more than 80% of max_width, taps included. For max_width 20 and 1 tap,
  // 18 critical bits of 36 pass with 180 against 160 on both sides; 16 fail, since 160 is not
  // above 160.
  const bool answer = 10 * taps * critical > 8 * max_width && 10 * taps * (width - critical) > 8 * max_width &&
                      get_tap_distance() > 6;
  if (m_tds_verbose) infer_msg_debug("Depth+width: should do = %s.", yes_no(answer));
  return answer;
}

// Moves the timing-critical bits into a new candidate and keeps the rest here; the depth break
// itself is not done in this stage. The push_back can reallocate the vector, so a caller must not
// hold iterators into candidates across this call.
void OPT_SHIFT_REG_CANDIDATE::perform_depth_after_width_break_first_stage(
    OPT_RAM_BLOCK_CANDIDATE** new_candidate, std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates) {
  const int width_before = get_shift_reg_width();
  auto moved = std::make_unique<BIT_LIST>();
  for (auto it = m_bit_sh_regs->begin(); it != m_bit_sh_regs->end();) {
    if (!(*it)->is_timing_critical()) {
      ++it;
      continue;
    }
    moved->push_back(*it);
    it = m_bit_sh_regs->erase(it);
  }
  bits_changed();
  is_timing_critical_prepare_state();
  INFER_ASSERT(!moved->empty());
  // Read before release() below, after which moved is null.
  const int count = static_cast<int>(moved->size());
  auto* candidate = new (MEM_ALLOC_ZERO_TAG()) OPT_SHIFT_REG_CANDIDATE(
      moved.release(), m_elab_info, m_facade, m_netlist, m_family_info, m_hierarchy, m_shift_reg_inference);
  candidate->set_infer_msg_list(m_infer_msg_list);
  candidates.push_back(candidate);
  *new_candidate = candidate;
  candidate->is_timing_critical_prepare_state();
  if (m_tds_verbose)
    infer_msg_debug("Performed depth+width break. Broke of %d bits into new candidate for depth-breaking. Kept %d "
                    "non-critical bits out of %d originally.",
                    count, get_shift_reg_width(), width_before);
}

// Returns true whatever perform_width_break does with broken. This method takes bits, then
// registers, while perform_width_break takes registers first; both are int, so a swap would
// compile unnoticed.
bool OPT_SHIFT_REG_CANDIDATE::end_with_width_break(int& registers_left, bool& broken, INFER_WIDTH_BREAK_TYPE type,
                                                   int bits, int registers) {
  broken = false;
  registers_left -= registers;
  const int width_to_remove = bits, n_bits_to_remove = registers;
  INFER_ASSERT(width_to_remove > 0 && width_to_remove <= get_shift_reg_width());
  INFER_ASSERT(n_bits_to_remove > 0 && n_bits_to_remove <= get_n_bits());
  perform_width_break(broken, registers, bits, type);
  return true;
}

bool OPT_SHIFT_REG_CANDIDATE::try_heuristic_config_and_update_ndffs(int& registers_left, bool& broken,
                                                                    std::vector<OPT_RAM_BLOCK_CANDIDATE*>& candidates,
                                                                    OPT_RAM_BLOCK_CANDIDATE** new_candidate,
                                                                    int max_width) {
  const bool depth_plus_width = cfg_is_on("infer_check_depth_plus_width_break", true);
  const bool depth_for_requirement = cfg_is_on("infer_check_depth_for_req_critical", true);
  int most = 0, critical = 0, requirement = 0;
  compute_critical_bits_number(most, critical, requirement);
  const int most_critical_bits = most, num_critical_bits = critical, num_requirement_critical_bits = requirement;
  INFER_ASSERT((most_critical_bits > 0 && num_critical_bits >= most_critical_bits) || (num_requirement_critical_bits >= 0));
  const int taps = get_number_of_taps(), distance = get_tap_distance(), width = get_shift_reg_width();
  if (m_tds_verbose) {
    infer_msg_debug("----------------------------------------------------------------");
    infer_msg_debug("  Shift reg width %d, num taps %d, depth %d, most critical bits %d, total critical bits %d, "
                    "requirement critical bits %d:",
                    width, taps, distance, most, critical, requirement);
    dump_timing_info();
  }
  // Comes before the critical == 0 exit, so bits with a tight requirement are handled even without
  // timing-critical ones. Three such bits with 2 taps at distance 8 cost 48 registers before
  // adjustment. By default, distances above 11 skip this break and leave the choice to the options
  // below.
  if (requirement > 0) {
    int n = taps * requirement * distance, r = requirement;
    adjust_number_of_dffs_added_using_min_restrictions(n, r);
    if (n <= registers_left && !(depth_for_requirement && distance > 11)) {
      if (m_tds_verbose)
        infer_msg_debug("  Will do width breaking for all %d requirement critical bits out of %d total (width %d out of "
                        "%d, tap distance %d, num taps %d)",
                        n, get_n_bits(), r, width, distance, taps);
      return end_with_width_break(registers_left, broken, INFER_REQUIREMENT_CRITICAL, r, n);
    }
  }
  auto no_break = [&] {
    broken = false;
    if (m_tds_verbose) infer_msg_debug("   Didn't break candidate at all");
    return false;
  };
  if (critical == 0) return no_break();
  if (depth_plus_width && can_do_for_depth_plus_width_breaking(registers_left, critical) &&
      should_do_for_depth_plus_width_breaking(critical, max_width)) {
    infer_msg_debug("  Will do depth breaking after width breaking");
    // registers_left stays untouched here: the cost was checked, but this method deducts it only
    // if it later depth-breaks the new candidate.
    broken = true;
    perform_depth_after_width_break_first_stage(new_candidate, candidates);
    return true;
  }
  if (can_do_for_depth_breaking_incl_multi_tap(registers_left) &&
      should_do_for_depth_breaking_incl_multi_tap(most, critical, registers_left)) {
    const int n = 2 * width * taps;
    infer_msg_debug("  Will do depth breaking");
    registers_left -= n;
    broken = true;
    if (taps > 1)
      depth_break_for_mult_large_shift_reg();
    else
      depth_break_for_single_tap_shift_reg();
    // Both depth tests now refuse this candidate, while a later call can still break its width.
    m_stop_trying_to_improve = true;
    if (m_tds_verbose) infer_msg_debug("  Bits remaining in the shift register %ld", static_cast<long>(get_n_bits()));
    return true;
  }
  // All critical bits together may take at most 200 registers, however many are left: 12 bits at
  // distance 20 with 1 tap come to 240 before adjustment, too many, and the most critical ones are
  // tried instead. That last attempt is bound by the budget alone.
  if (critical > most) {
    int n = taps * critical * distance, k = critical;
    adjust_number_of_dffs_added_using_min_restrictions(n, k);
    if (n <= std::min(registers_left, 200)) {
      if (m_tds_verbose) {
        infer_msg_debug("Width: breaking off all %d critical bits out of %d total", k, width);
        infer_msg_debug("  Will do width breaking for all %d critical bits out of %d total (width %d out of %d)", n,
                        get_n_bits(), k, width);
      }
      return end_with_width_break(registers_left, broken, INFER_ALL_CRITICAL, k, n);
    }
  }
  int n = taps * most * distance, m = most;
  adjust_number_of_dffs_added_using_min_restrictions(n, m);
  if (n <= registers_left) {
    infer_msg_debug("Width: breaking off %d most critical bits out of %d total", m, width);
    return end_with_width_break(registers_left, broken, INFER_MOST_CRITICAL, m, n);
  }
  infer_msg_debug("Width: not enough registers available");
  return no_break();
}
