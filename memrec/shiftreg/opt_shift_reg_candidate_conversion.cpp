// Conversion of a shift-register candidate into one orvshift_taps component: the check that its
// registers are still in the netlist as recognised, the repair where only first or last registers
// were lost, and the building and wiring of the component.
#include <memory>

#include "cdb_sgate_component.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_utility.h"
#include "mem_initializer.h"
#include "opt_component_helpers.h"
#include "opt_sgate_host_util.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_component_wiring.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sfv_hint_managers.h"
#include "sutil_sgate_util.h"

namespace {

std::string path_of(const CDB_SGATE_NODE* node) { return node ? node->get_string_hpath() : std::string(); }

// The register driving a register's data input, or null.
CDB_SGATE_NODE* driver_of(const CDB_SGATE_NODE* node) {
  return node ? rtl_get_iterm_source(node->get_ordered_input_term(0)) : nullptr;
}

}  // namespace

// The order of the tests matters, as the earlier ones guard the later against a null or a node
// that is no longer a register. A register whose output has lost its loads, or whose data input
// has lost its source, counts as gone.
bool OPT_SHIFT_REG_CANDIDATE::is_dff_still_valid(const CDB_SGATE_NODE* dff) const {
  return dff && sutil_is_a_dff(dff) && dff->get_oterm(0) && dff->get_oterm(0)->has_fanout() && driver_of(dff);
}

bool OPT_SHIFT_REG_CANDIDATE::is_output_still_valid(const CDB_SGATE_OTERM* oterm) const {
  return oterm && oterm->has_fanout() && is_dff_still_valid(oterm->get_my_node());
}

// True while the tap's register is fed by another register that has exactly one load, so absorbing
// that driver takes its signal from nothing else. A missing tap or node also gives true, so
// callers have to test for that themselves.
bool OPT_SHIFT_REG_CANDIDATE::has_driver_dff_been_packed(const CDB_SGATE_OTERM* oterm) const {
  if (!oterm || !oterm->get_my_node()) return true;
  CDB_SGATE_OTERM* source = nullptr;
  const CDB_SGATE_NODE* driver = rtl_get_iterm_source(oterm->get_my_node()->get_ordered_input_term(0), &source);
  return sutil_is_a_dff(driver) && source && source->has_fanout_exactly(1);
}

// First and last registers are counted once per bit, the middle ones once per tap, and one bit may
// add to all three. The last tap needs both tests, as has_driver_dff_been_packed alone accepts a
// null. The totals are added to the caller's values, which therefore have to start at zero.
bool OPT_SHIFT_REG_CANDIDATE::are_stored_dffs_in_netlist(int& first_bad, int& last_bad, int& middle_bad) const {
  int first = 0, last = 0, middle = 0;
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    if (!is_dff_still_valid(data->get_first_dff())) {
      ++first;
      if (m_verbose) {
        infer_msg_debug("First dff invalid %s", path_of(data->get_first_dff()).c_str());
        infer_msg_debug(" Number of taps: %d Taps distance: %d Sh-reg width: %d", data->get_number_of_taps(),
                        data->get_tap_distance(), get_shift_reg_width());
      }
    }
    const std::vector<CDB_SGATE_OTERM*>& taps = data->get_tap_oterm_vec();
    const CDB_SGATE_OTERM* last_tap = taps.empty() ? nullptr : taps.back();
    if (!is_output_still_valid(last_tap) || !has_driver_dff_been_packed(last_tap)) {
      ++last;
      if (m_verbose && last_tap) infer_msg_debug("Last oterm invalid %s", path_of(last_tap->get_my_node()).c_str());
    }
    // Writing k + 1 < size keeps an empty list from wrapping around below zero, and leaves a
    // single tap to the last-tap test above.
    for (size_t k = 0; k + 1 < taps.size(); ++k) {
      if (!taps[k] || !taps[k]->get_my_node() || has_driver_dff_been_packed(taps[k])) continue;
      ++middle;
      if (m_verbose) infer_msg_debug("Middle oterm invalid %s", path_of(taps[k]->get_my_node()).c_str());
    }
  }
  first_bad += first;
  last_bad += last;
  middle_bad += middle;
  return first == 0 && last == 0 && middle == 0;
}

// True can also mean repaired: the list may then be shorter than before, and a second candidate
// made from the removed bits may already have been converted.
bool OPT_SHIFT_REG_CANDIDATE::are_all_registers_in_netlist() {
  int first_bad = 0, last_bad = 0, middle_bad = 0;
  if (are_stored_dffs_in_netlist(first_bad, last_bad, middle_bad)) return true;
  return recover_shift_register(first_bad, last_bad, middle_bad);
}

void OPT_SHIFT_REG_CANDIDATE::convert_to_component() {
  // Has to come first, because do_coversion follows the stored pointers and expects registers
  // there. When both the check and the repair fail, no component is built for this candidate and
  // it is not counted.
  if (!are_all_registers_in_netlist()) return;
  do_coversion();
  if (m_shift_reg_inference)
    m_shift_reg_inference->reset_number_of_created_sh_regs(m_shift_reg_inference->get_shift_registers_created() + 1);
}

bool OPT_SHIFT_REG_CANDIDATE::recover_shift_register(int first_bad, int last_bad, int middle_bad) {
  // Each repair looks at one end and removes the bits that are bad there, so with losses at both
  // ends bad bits could remain afterwards. A lost middle register has no repair.
  if (middle_bad > 0 || (first_bad > 0 && last_bad > 0)) return false;
  const int taps = get_number_of_taps();
  if (first_bad > 0) return taps > 0 && recover_after_first_dff_issue(taps == 1);
  if (last_bad > 0) return taps > 0 && recover_after_last_dff_issue(taps == 1);
  return false;
}

bool OPT_SHIFT_REG_CANDIDATE::recover_after_first_dff_issue(bool single_tap) {
  // Damaged bits are shortened and reused just for a single tap above the minimum tap distance;
  // with the default of 3, a distance of 4 qualifies and 3 does not. Otherwise they are deleted.
  const bool salvage = single_tap && cfg_get_int_value("opt_shift_reg_min_tap_distance", 3) < get_tap_distance();
  std::unique_ptr<BIT_LIST> salvaged = salvage ? std::make_unique<BIT_LIST>() : nullptr;
  int kept = 0, saved = 0;
  for (auto it = m_bit_sh_regs->begin(); it != m_bit_sh_regs->end();) {
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data = *it;
    if (is_dff_still_valid(data->get_first_dff())) {
      ++kept;
      ++it;
      continue;
    }
    if (m_verbose) infer_msg_debug("Removing invalid dff %s", path_of(data->get_first_dff()).c_str());
    // Erasing yields the next iterator and leaves data in this function's hands: it then either
    // moves to the salvaged list or is deleted.
    it = m_bit_sh_regs->erase(it);
    if (salvage && data->adjust_after_loss_of_first_dff(true)) {
      salvaged->push_back(data);
      ++saved;
    } else {
      delete data;
    }
  }
  bits_changed();
  // For a full design at most one of the two groups is converted, the larger, and a tie goes to
  // this candidate: 5 saved against 3 kept offers the salvaged bits for conversion and returns
  // false, while 3 against 3 keeps this one. Otherwise both may be converted.
  const bool ok = !is_for_full_design() || saved <= kept;
  if (salvage) create_and_deal_with_new_candidate(salvaged.release(), !is_for_full_design() || saved > kept);
  return is_size_of_sh_reg_ok() && ok;
}

bool OPT_SHIFT_REG_CANDIDATE::recover_after_last_dff_issue(bool single_tap) {
  const bool salvage = single_tap && cfg_get_int_value("opt_shift_reg_min_tap_distance", 3) < get_tap_distance();
  std::unique_ptr<BIT_LIST> salvaged = salvage ? std::make_unique<BIT_LIST>() : nullptr;
  int kept = 0, saved = 0;
  for (auto it = m_bit_sh_regs->begin(); it != m_bit_sh_regs->end();) {
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data = *it;
    const CDB_SGATE_OTERM* last_tap = data->get_tap_oterm_vec().empty() ? nullptr : data->get_tap_oterm_vec().back();
    // The same pair of tests that counted a bit as bad in are_stored_dffs_in_netlist; the two
    // places have to stay in step.
    if (is_output_still_valid(last_tap) && has_driver_dff_been_packed(last_tap)) {
      ++kept;
      ++it;
      continue;
    }
    if (m_verbose) infer_msg_debug("Removing invalid dff %s", path_of(last_tap ? last_tap->get_my_node() : nullptr).c_str());
    it = m_bit_sh_regs->erase(it);
    if (salvage && data->adjust_after_loss_of_last_dff(true)) {
      salvaged->push_back(data);
      ++saved;
    } else {
      delete data;
    }
  }
  bits_changed();
  if (salvage) create_and_deal_with_new_candidate(salvaged.release(), !is_for_full_design() || saved > kept);
  return is_size_of_sh_reg_ok();
}

// The new candidate owns the list from its constructor on and lives until the end of this call, so
// without conversion the records are deleted and no component is made. With it,
// convert_to_component checks the shortened bits again from the start.
void OPT_SHIFT_REG_CANDIDATE::create_and_deal_with_new_candidate(BIT_LIST* bits, bool convert) {
  if (!bits) return;
  if (m_verbose) infer_msg_debug("Creating shift reg candidate from previous candidate");
  std::unique_ptr<OPT_SHIFT_REG_CANDIDATE> candidate(new (MEM_ALLOC_ZERO_TAG()) OPT_SHIFT_REG_CANDIDATE(
      bits, m_elab_info, m_facade, m_netlist, m_family_info, m_hierarchy, m_shift_reg_inference));
  candidate->set_infer_msg_list(m_infer_msg_list);
  if (candidate->get_shift_reg_width() > 0 && convert && candidate->is_size_of_sh_reg_ok())
    candidate->convert_to_component();
}

void OPT_SHIFT_REG_CANDIDATE::infer_set_ram_block_type(ACF_ENUM_VALUE_ENUM ramstyle, CDB_SGATE_COMPONENT* component,
                                                       BASEX_ELABORATE_INFO* elab_info) {
  static const char* const s_types[] = {"LOGIC", "VASK",    "DROBE",  "FENNIK", "GARLO",
                                        "HOLMET", "JASPEK", "LUMTAB", "KORBAN"};
  if (ramstyle == 0) INFER_INTERNAL_ERROR("ramstyle");
  // The values 110 to 118 index the table directly, so its order must follow theirs: 112 gives
  // entry 2, DROBE. Zero is an internal error, and other values leave the parameter unset.
  if (ramstyle >= 110 && ramstyle <= 118) {
    rtl_set_component_string_parameter(component, elab_info, "RAM_BLOCK_TYPE", s_types[ramstyle - 110]);
    return;
  }
  infer_msg_debug("ACF_ENUM_VALUE_ENUM not recognized. No ram_block_type assignment made.");
}

void OPT_SHIFT_REG_CANDIDATE::do_coversion() {
  const bool report = cfg_is_on("rtl_report_shift_registers_found", false);
  INFER_ASSERT(get_shift_reg_width() > 0);
  // The front bit speaks for the whole candidate: it supplies the RAM style, and its first
  // register the clock, enable and clear. Bits that differ in these must not share a candidate, as
  // nothing here compares them.
  const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main = m_bit_sh_regs->front();
  CDB_SGATE_NODE* first = main->get_first_dff();
  const int width = get_shift_reg_width();
  CDB_SGATE_COMPONENT* component = rtl_create_component_instance(m_elab_info, m_facade, first, 5, false);
  m_netlist->add_node(component, true);
  rtl_set_component_int_parameter(component, m_elab_info, "NUMBER_OF_TAPS", get_number_of_taps());
  rtl_set_component_int_parameter(component, m_elab_info, "TAP_DISTANCE", get_tap_distance());
  rtl_set_component_int_parameter(component, m_elab_info, "WIDTH", width);
  if (m_family_info && m_family_info->has_dont_care_power_up())
    rtl_set_component_string_parameter(component, m_elab_info, "POWER_UP_STATE", "DONT_CARE");
  if (main->get_ramstyle() != ACF_RAMSTYLE_AUTO) infer_set_ram_block_type(main->get_ramstyle(), component, m_elab_info);
  if (m_family_info && m_family_info->has_uninitialized_power_up())
    rtl_set_component_string_parameter(component, m_elab_info, "power_up_uninitialized", "true");
  // Terms are picked by position: 0 is data, 1 the clock, 2 the asynchronous clear and 4 the clock
  // enable.
  rtl_connect_iterm_source_to_component(m_elab_info, first->get_ordered_input_term(1), component, "clock", 0, 0, 0);
  rtl_connect_iterm_source_to_component(m_elab_info, first->get_ordered_input_term(4), component, "clken", 2, 0, 0);
  CDB_SGATE_ITERM* aclr = first->get_ordered_input_term(2);
  if (report && m_verbose && cdb_iterm_is_connected(aclr)) {
    if (aclr->has_source())
      infer_msg_debug("****** Connecting ACLR port = %s", path_of(aclr->get_source()->get_my_node()).c_str());
    else
      infer_msg_debug(aclr->is_vcc() ? "****** Connecting ACLR port = VCC" : "****** Connecting ACLR port = GND");
  }

  // The registers the component absorbs: per bit from the last tap back to the first register, at
  // most the bit's taps x tap distance of them, so that a netlist changed since recognition cannot
  // lead the walk round a loop.
  std::vector<CDB_SGATE_NODE*> absorbed;
  for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    const std::vector<CDB_SGATE_OTERM*>& taps = data->get_tap_oterm_vec();
    CDB_SGATE_OTERM* last = nullptr;
    for (CDB_SGATE_OTERM* t : taps)
      if (t) last = t;
    // Starts at the last tap that is not null and follows the data inputs backwards. With 3 taps
    // at distance 4 the walk takes at most 12 registers, and it ends sooner on reaching the first
    // register, which is included. The result serves the packed-register report further down.
    CDB_SGATE_NODE* dff = last ? last->get_my_node() : nullptr;
    const long limit = static_cast<long>(data->get_number_of_taps()) * data->get_tap_distance();
    for (long n = 0; dff && n < limit; ++n) {
      INFER_ASSERT(sutil_is_a_dff(dff));
      absorbed.push_back(dff);
      if (dff == data->get_first_dff()) break;
      dff = rtl_get_iterm_source(sutil_get_dff_data(dff));
    }
  }
  rtl_connect_iterm_source_to_component(m_elab_info, aclr, component, "aclr", 1, 0, 0);

  using SYNTH::SFV::SHIFT_REGISTER_FV_HINT;
  using SYNTH::SFV::SHIFT_REGISTER_FV_HINT_MANAGER;
  if (cdb_sgate_synthesis_is_running_in_parallel()) {
    infer_msg_debug(
        "Not collecting Formal Verification hints for Shift Register because running in paraellel process");
  } else if (SHIFT_REGISTER_FV_HINT_MANAGER::get_instance()->is_active()) {
    auto hint = std::make_shared<SHIFT_REGISTER_FV_HINT>(
        component->get_instance_name() ? component->get_instance_name()->get_short_hpath() : component->get_name());
    for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs)
      for (const CDB_SGATE_OTERM* tap : data->get_tap_oterm_vec())
        for (int f = 0; tap && f < tap->get_fanout_count(); ++f) {
          const CDB_SGATE_NODE* load = tap->get_fanout(f)->get_my_node();
          if (!sutil_is_a_dff(load)) continue;
          hint->add_register(load->get_instance_name() ? load->get_instance_name()->get_short_hpath() : load->get_name());
          break;
        }
    SHIFT_REGISTER_FV_HINT_MANAGER::get_instance()->add_hint(hint);
  }

  int bit = 0;
  // The position in the list is the bit index for both shiftin and the taps, so an input lines up
  // with its own outputs. shiftin takes the source of the first register's data input, so the
  // component stands in for that register too.
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *m_bit_sh_regs) {
    rtl_connect_iterm_source_to_component(m_elab_info, sutil_get_dff_data(data->get_first_dff()), component,
                                          "shiftin", 0, 1, bit);
    connect_taps(bit, data, width, component);
    ++bit;
  }
  opt_update_packed_registers_report(component, absorbed, "SHIFT_TAPS", m_facade);
  add_orvshift_taps_to_infer_msg_list(component);
  // m_name dates from construction, so after a repair it may name a register whose bit has been
  // removed.
  if (report)
    infer_msg_debug("shift register inferred with WIDTH %d NUMBER_OF_TAPS %d TAP_DISTANCE %d. Original first register name %s",
                    width, get_number_of_taps(), get_tap_distance(), m_name.c_str());
}

void OPT_SHIFT_REG_CANDIDATE::connect_taps(int bit, OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data, int width,
                          CDB_SGATE_COMPONENT* component) {
  opt_shift_reg_connect_taps(m_elab_info, bit, data, width, component);
}

// The list is the one given through set_infer_msg_list and is null until then, so that setter
// belongs before the conversion, as in create_and_deal_with_new_candidate.
void OPT_SHIFT_REG_CANDIDATE::add_orvshift_taps_to_infer_msg_list(CDB_SGATE_COMPONENT* component) {
  opt_shift_reg_append_inferred_message(component, m_hierarchy, m_facade, m_infer_msg_list);
}
