// Breaks of a shift-register candidate for timing and speed: a width break removes whole bits, a
// depth break removes the first and last register of every bit (of every tap segment of a multi-tap
// shift register). Removed registers stay ordinary registers.
#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

namespace {

// The single-tap depth break needs a distance above this setting plus one. With the default 3,
// distance 5 qualifies and ends at 3, while distance 4 would end at 2, below the minimum.
int min_tap_distance_setting() { return cfg_get_int_value("opt_shift_reg_min_tap_distance", 3); }

}  // namespace

// The bits are sorted most critical first, and most is the length of the leading run that ties
// with the front bit. If two bits tie in front, a third is less but still timing critical and a
// fourth is not critical, most is 2 and critical is 3. An empty candidate gives zeros.
void OPT_SHIFT_REG_CANDIDATE::compute_critical_bits_number(int& most, int& critical, int& requirement) {
  most = critical = requirement = 0;
  if (m_sorted_bit_sh_regs.empty()) return;
  const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* most_critical_1bit_width_sh_reg = m_sorted_bit_sh_regs.front();
  bool leading = true;
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* another_1bit_wide_sh_reg : m_sorted_bit_sh_regs) {
    INFER_ASSERT(!another_1bit_wide_sh_reg->is_more_timing_critical_than_other( most_critical_1bit_width_sh_reg ));
    if (another_1bit_wide_sh_reg->is_timing_critical()) ++critical;
    if (another_1bit_wide_sh_reg->is_requirement_critical()) ++requirement;
    if (leading && most_critical_1bit_width_sh_reg->is_more_timing_critical_than_other(another_1bit_wide_sh_reg))
      leading = false;
    if (leading) ++most;
  }
}

// Finds the same leading run as compute_critical_bits_number, but stops at the first less critical
// bit and treats an empty candidate as an error.
int OPT_SHIFT_REG_CANDIDATE::most_critical_bits() const {
  if (m_sorted_bit_sh_regs.empty()) INFER_INTERNAL_ERROR("most_critical_bits > 0");
  int most = 0;
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : m_sorted_bit_sh_regs) {
    if (m_sorted_bit_sh_regs.front()->is_more_timing_critical_than_other(data)) break;
    ++most;
  }
  INFER_ASSERT(most > 0);
  return most;
}

// Widens a removal to the whole candidate when the width left over would be refused. With one tap,
// distance 10, width 8 and registers 20, two bits go and six stay; if width 6 is refused,
// registers becomes get_n_bits().
void OPT_SHIFT_REG_CANDIDATE::adjust_number_of_dffs_added_using_min_restrictions(int& registers) const {
  if (registers == get_n_bits()) return;
  const int per_bit = get_number_of_taps() * get_tap_distance();
  const int left = get_shift_reg_width() - (per_bit > 0 ? registers / per_bit : 0);
  if (!is_size_of_sh_reg_ok(get_number_of_taps(), get_tap_distance(), left)) registers = get_n_bits();
}

void OPT_SHIFT_REG_CANDIDATE::adjust_number_of_dffs_added_using_min_restrictions(int& registers, int& bits) const {
  const int before = registers;
  adjust_number_of_dffs_added_using_min_restrictions(registers);
  if (registers != before) bits = get_shift_reg_width();
}

// The bits argument must equal the number of bits that type selects, or the assertion below fires;
// compute_critical_bits_number gives these counts. When registers covers the whole candidate,
// broken is false and no bit is removed here.
void OPT_SHIFT_REG_CANDIDATE::perform_width_break(bool& broken, int registers, int bits, INFER_WIDTH_BREAK_TYPE type) {
  static const char* const s_type_names[] = {"all", "most", "requirement"};
  INFER_ASSERT(type != INFER_UNDEFINED);
  const int width_before = get_shift_reg_width();
  broken = registers < get_n_bits();
  if (broken) {
    // Bits are collected first and deleted afterwards, because most points at the front bit, which
    // may itself be chosen but is still compared with the bits that follow.
    std::vector<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*> bit_sh_regs_to_delete;
    const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* most = m_sorted_bit_sh_regs.empty() ? nullptr : m_sorted_bit_sh_regs.front();
    for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
      bool take = false;
      if (type == INFER_ALL_CRITICAL) {
        take = data->is_timing_critical();
      } else if (type == INFER_MOST_CRITICAL) {
        take = most && !most->is_more_timing_critical_than_other(data) && !data->is_more_timing_critical_than_other(most);
      } else {
        INFER_ASSERT(type == INFER_REQUIREMENT_CRITICAL);
        take = data->is_requirement_critical();
      }
      if (take) bit_sh_regs_to_delete.push_back(data);
    }
    const int width_to_remove = bits;
    INFER_ASSERT(((int)bit_sh_regs_to_delete.size() == width_to_remove) || !broken);
    for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : bit_sh_regs_to_delete) {
      m_bit_sh_regs->remove(data);
      delete data;
    }
    bits_changed();
  }
  is_timing_critical_prepare_state();
  if (m_verbose) {
    if (!broken)
      infer_msg_debug("  Zero bits remaining in the shift register");
    else
      infer_msg_debug("  Bits remaining in the shift register %ld", static_cast<long>(get_n_bits()));
  }
  if (m_tds_verbose)
    infer_msg_debug("Performed width break of %s critical bits. Broke of %d bits. Kept %d non-critical bits out of %d "
                    "originally.",
                    s_type_names[type], broken ? bits : width_before, broken ? get_shift_reg_width() : 0, width_before);
}

// Each bit loses two registers whatever its distance, so width 8 gives up 16. The cost functions
// count 2 * width on that basis, and a bit that cannot adjust is therefore an error rather than
// one to skip.
void OPT_SHIFT_REG_CANDIDATE::shorten_every_bit_at_both_ends() {
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs)
    if (!data->adjust_after_loss_of_first_dff(false) || !data->adjust_after_loss_of_last_dff(false))
      INFER_INTERNAL_ERROR("Shift register could not adjust");
}

void OPT_SHIFT_REG_CANDIDATE::depth_break_for_single_tap_shift_reg() {
  shorten_every_bit_at_both_ends();
  is_timing_critical_prepare_state();
  if (m_tds_verbose) infer_msg_debug("Performed single-tap depth break for all %d bits.", get_shift_reg_width());
}

void OPT_SHIFT_REG_CANDIDATE::depth_break_for_mult_large_shift_reg() {
  infer_msg_debug("performing depth break for multi-tap shift reg candidate.");
  INFER_ASSERT(get_number_of_taps()>1);
  const int width_before = get_shift_reg_width();
  // Each tap segment becomes a one-tap bit of its own, so width 4 with 3 taps turns into 12 bits.
  auto bits = std::make_unique<BIT_LIST>();
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    const int original_tap_distance = data->get_tap_distance();
    INFER_ASSERT(original_tap_distance >= 5);
    for (CDB_SGATE_OTERM* oterm : data->get_tap_oterm_vec()) {
      INFER_ASSERT(oterm != 0);
      CDB_SGATE_OTERM* before_tap = nullptr;
      rtl_get_iterm_source(sutil_get_dff_data(oterm->get_my_node()), &before_tap);
      INFER_ASSERT(before_tap != 0);
      CDB_SGATE_NODE* first = before_tap->get_my_node();
      // Walks back to the second register of the segment. For distance 5 with registers r1 to r5
      // and the tap on r5, before_tap is the output of r4 and two steps reach r2. The new bit is
      // r2 to r4, distance 3, while r1 and r5 stay ordinary registers.
      for (int i = 0; i < original_tap_distance - 3 && first; ++i) first = rtl_get_iterm_source(sutil_get_dff_data(first));
      INFER_ASSERT(first != 0 && sutil_is_a_dff(first));
      auto record = std::make_unique<OPT_SHIFT_REG_POTENTIAL_CANDIDATE>();
      record->set_first_dff(first);
      record->set_number_of_taps(1);
      record->set_tap_distance(original_tap_distance - 2);
      record->set_tap_oterm_vec({before_tap});
      record->set_is_auto(data->is_auto());
      record->set_ramstyle(data->get_ramstyle());
      record->set_allow_merge_across_hier(m_facade);
      bits->push_back(record.release());
    }
  }
  // The old records can go only now, because the loop above reads their taps and settings.
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) delete data;
  delete m_bit_sh_regs;
  m_bit_sh_regs = bits.release();
  bits_changed();
  is_timing_critical_prepare_state();
  if (m_tds_verbose)
    infer_msg_debug("Performed multi-tap depth break for all %d bits. Result candidate has %d bits", width_before,
                    get_shift_reg_width());
}

// The registers argument is the cost of the competing width break, and depth is considered only if
// its 2 * width registers cost no more. m_stop_trying_to_improve is set after a depth break and
// prevents another.
bool OPT_SHIFT_REG_CANDIDATE::can_do_for_depth_breaking(int registers) const {
  return 2 * get_shift_reg_width() <= registers && get_number_of_taps() == 1 &&
         get_tap_distance() > min_tap_distance_setting() + 1 && !m_stop_trying_to_improve &&
         is_size_of_sh_reg_ok(get_number_of_taps(), get_tap_distance() - 2, get_shift_reg_width());
}

bool OPT_SHIFT_REG_CANDIDATE::should_do_for_depth_breaking(int most, int critical, int available, bool advanced) const {
  INFER_ASSERT(get_number_of_taps() == 1);
  const int width = get_shift_reg_width(), distance = get_tap_distance();
  // The simple rule picks depth when a width break would take every bit or cost more. For width 8
  // and distance 10, two bits cost 20 against 16, so depth wins; one bit costs 10, so width wins.
  // It also applies to advanced calls when the setting is off.
  if (!(advanced && cfg_is_on("opt_ram_advanced_time_breaking_old", true)))
    return most == width || 2 * width < most * distance;
  const int num_critical_bits = critical, num_most_critical_bits = most, n_dffs_cur_available = available;
  INFER_ASSERT(num_critical_bits >= num_most_critical_bits);
  INFER_ASSERT(n_dffs_cur_available != -1);
  // More than 90% of the bits must be critical: of 20 bits, 18 are too few (180 <= 180) and 19 are
  // enough.
  if (10 * critical <= 9 * width) return false;
  // Short chains whose critical bits fit the register budget are left to a width break. At
  // distance 6, 19 critical bits need 114 registers, so 150 available gives false and 100 lets the
  // depth break go ahead.
  if (distance <= 6 && critical * distance <= std::min(available, 200)) return false;
  INFER_ASSERT(is_size_of_sh_reg_ok( get_number_of_taps(), get_tap_distance()-2, get_shift_reg_width() ));
  return true;
}

bool OPT_SHIFT_REG_CANDIDATE::timing_break_is_depth_break(int* registers) const {
  int most = most_critical_bits();
  *registers = get_number_of_taps() * most * get_tap_distance();
  // This can raise most to the full width, which then meets the first condition below and favours
  // depth. On return, registers holds the width break's cost even when the answer is depth;
  // get_n_regs_of_min_break() substitutes 2 * width.
  adjust_number_of_dffs_added_using_min_restrictions(*registers, most);
  const int width = get_shift_reg_width();
  return (most == width || 2 * width < most * get_tap_distance()) && get_number_of_taps() == 1 &&
         get_tap_distance() > min_tap_distance_setting() + 1 && !m_stop_trying_to_improve &&
         is_size_of_sh_reg_ok(get_number_of_taps(), get_tap_distance() - 2, width);
}

int OPT_SHIFT_REG_CANDIDATE::get_n_regs_of_min_break() const {
  int registers = 0;
  return timing_break_is_depth_break(&registers) ? 2 * get_shift_reg_width() : registers;
}

bool OPT_SHIFT_REG_CANDIDATE::can_break_for_timing() const { return get_n_regs_of_min_break() < get_n_bits(); }

// Ask can_break_for_timing() first. If the width left over would be refused, the count covers the
// whole candidate, whereas the width branch here removes only the bits that tie for most critical.
void OPT_SHIFT_REG_CANDIDATE::break_for_timing() {
  if (m_verbose) {
    infer_msg_debug("  Number of bits in shift register %ld: width %d, tap distance %d, num taps %d",
                    static_cast<long>(get_n_bits()), get_shift_reg_width(), get_tap_distance(), get_number_of_taps());
    infer_msg_debug("  Number of bits that will be removed %ld", static_cast<long>(get_n_regs_of_min_break()));
  }
  // The depth break only for a shape the family takes, so that the break made is the one counted.
  int registers = 0;
  if (timing_break_is_depth_break(&registers)) {
    if (m_verbose) infer_msg_debug("  Will do depth breaking");
    shorten_every_bit_at_both_ends();
    m_stop_trying_to_improve = true;
  } else {
    if (m_verbose) infer_msg_debug("  Will do width breaking");
    // This bit is compared with the others throughout the loop, so it is erased from the list
    // there but deleted only afterwards.
    const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* first = m_sorted_bit_sh_regs.front();
    for (auto it = m_bit_sh_regs->begin(); it != m_bit_sh_regs->end();) {
      if (first != *it && first->is_more_timing_critical_than_other(*it)) {
        ++it;
        continue;
      }
      if (*it != first) delete *it;
      it = m_bit_sh_regs->erase(it);
    }
    delete first;
  }
  bits_changed();
  is_timing_critical_prepare_state();
  if (m_verbose) infer_msg_debug("  Bits remaining in the shift register %ld", static_cast<long>(get_n_bits()));
}

int OPT_SHIFT_REG_CANDIDATE::registers_of_speed_break() const {
  if (m_verbose)
    infer_msg_debug("  Number of bits in shift register %ld: width %d, tap distance %d, num taps %d",
                    static_cast<long>(get_n_bits()), get_shift_reg_width(), get_tap_distance(), get_number_of_taps());
  int blocks = 0, registers = 0;
  OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization(blocks, registers);
  adjust_number_of_dffs_added_using_min_restrictions(registers);
  return registers;
}

int OPT_SHIFT_REG_CANDIDATE::get_n_regs_of_min_break_for_speed() const {
  const int registers = registers_of_speed_break();
  // Converts the register count to whole bits; std::max avoids a division by zero. The simple rule
  // ignores the available count, so -1 is passed. With registers 40, one tap, distance 10 and
  // width 8, q is 4 and, if the shape allows a depth break, the result is 16.
  const int q = registers / std::max(get_number_of_taps() * get_tap_distance(), 1);
  if (can_do_for_depth_breaking(registers) && should_do_for_depth_breaking(q, q, -1, false)) {
    if (m_verbose) infer_msg_debug("  Will do depth breaking");
    return 2 * get_shift_reg_width();
  }
  if (m_verbose) infer_msg_debug("  Will do width breaking");
  return registers;
}

// Carries out the break that get_n_regs_of_min_break_for_speed() only counts, so both must keep
// the same tests. If part_stays comes back false, the whole candidate is to become registers and
// its bit list is left untouched.
void OPT_SHIFT_REG_CANDIDATE::try_min_breaking(int& registers_added, bool& part_stays) {
  const int registers = registers_of_speed_break();
  const int q = registers / std::max(get_number_of_taps() * get_tap_distance(), 1);
  if (can_do_for_depth_breaking(registers) && should_do_for_depth_breaking(q, q, -1, false)) {
    registers_added = 2 * get_shift_reg_width();
    part_stays = true;
    if (m_verbose) infer_msg_debug("  Will do depth breaking");
    shorten_every_bit_at_both_ends();
    bits_changed();
    m_stop_trying_to_improve = true;
  } else {
    if (m_verbose) infer_msg_debug("  Will do width breaking");
    registers_added = registers;
    part_stays = registers < get_n_bits();
    // When nothing stays, break_least_util() is skipped and this starting value is what the
    // self-check compares with registers_added.
    int n_bits_to_remove = get_n_bits(), blocks = 0;
    if (part_stays) break_least_util(blocks, n_bits_to_remove);
    const int n_dffs_added_to_design = registers_added;
    if (cfg_is_on("opt_ram_self_check", true)) INFER_ASSERT(n_bits_to_remove == n_dffs_added_to_design);
  }
  if (m_verbose) infer_msg_debug("  Bits remaining in the shift register %ld", static_cast<long>(get_n_bits()));
}
