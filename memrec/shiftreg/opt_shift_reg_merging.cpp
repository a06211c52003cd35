// Merging of one-bit chains into multi-bit shift registers, the output check that shrinks a
// single-tap group, and the conversion of a group into one orvshift_taps component.
#include <string>

#include "cdb_sgate_component.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_wysiwyg.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_utility.h"
#include "opt_component_helpers.h"
#include "opt_sgate_host_util.h"
#include "opt_shift_reg_component_wiring.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "sutil_sgate_util.h"

namespace {

// One-bit chains that agree on clock, enable, clear, tap distance and tap count can become the
// bits of one component. A pairwise test decides whether two chains may share a group, and the
// group then travels as a list of records, one per bit. The output check may shorten the chains of
// a single-tap group, so it has to run before the conversion, which reads the tap data as it
// stands. The conversion takes the shared settings and control signals from the front record
// alone, so the result is right only if the whole list agrees with that record.
constexpr ACF_ENUM_VALUE_ENUM SR_RECOGNITION_AUTO = 52;

bool same_hierarchy(const CDB_SGATE_NODE* a, const CDB_SGATE_NODE* b) {
  // Reads both instance names without a null check, so callers test the pair with named() first.
  return a->get_instance_name()->get_hierarchy(0) == b->get_instance_name()->get_hierarchy(0);
}

bool named(const CDB_SGATE_NODE* a, const CDB_SGATE_NODE* b) {
  return a && b && a->get_instance_name() && b->get_instance_name();
}

// Destinations a single tap must not feed directly: arithmetic operators, the components of kinds 0
// and 1, and (unless switched off) DSP and RAM blocks.
bool unacceptable_destination(const CDB_SGATE_NODE* dest, bool skip_additional) {
  // A missing destination node counts as acceptable.
  if (!dest) return false;
  const int type = dest->get_sgate_type();
  if (type == CDB_SGATE_OPERATOR_ENUM) {
    const int op = static_cast<const CDB_SGATE_OPERATOR*>(dest)->get_oper_type();
    return op == 0 || op == 1 || op == 13;
  }
  if (type == CDB_SGATE_COMPONENT_ENUM) {
    const int kind = static_cast<const CDB_SGATE_COMPONENT*>(dest)->get_component_type();
    return kind == 0 || kind == 1;
  }
  // With skip_additional set, DSP and RAM blocks fall through to the final return and count as
  // acceptable.
  if (!skip_additional && (type == CDB_SGATE_WYSIWYG_ENUM || type == CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM)) {
    const CDB_SGATE_WYSIWYG* w = static_cast<const CDB_SGATE_WYSIWYG*>(dest);
    return w->is_mac() || w->is_ram();
  }
  return false;
}

}  // namespace

// Refuses on the first mismatch, from the control signals to the hierarchy rules. A pair in which
// either register lacks an instance name passes both hierarchy checks, since there is nothing to
// compare.
bool OPT_SHIFT_REG_INFERENCE::can_combine_shift_registers(OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main,
                                                          OPT_SHIFT_REG_POTENTIAL_CANDIDATE* other,
                                                          bool disable_across_hier, int max_tap_distance) {
  CDB_SGATE_NODE* a = main->get_first_dff();
  CDB_SGATE_NODE* b = other->get_first_dff();
  // Input slots 1, 4 and 2 are clock, enable and clear, the same slots create_orvshift_taps wires
  // to the component. One component has a single port for each, so source and polarity must match.
  for (int slot : {1, 4, 2})
    if (!same_signal(a->get_ordered_input_term(slot), b->get_ordered_input_term(slot))) return false;
  // The component carries one TAP_DISTANCE and one NUMBER_OF_TAPS for its whole width.
  if (main->get_tap_distance() != other->get_tap_distance() ||
      main->get_number_of_taps() != other->get_number_of_taps())
    return false;
  if (main->allow_any_size() != other->allow_any_size()) return false;
  if (m_merge_based_on_user_option && main->is_auto() != other->is_auto()) return false;
  // The limit is inclusive, and -1 applies the ban at every distance. With a limit of 10, chains
  // from different hierarchies are refused at distance 10 but pass this check at distance 11.
  if (disable_across_hier && named(a, b) && (max_tap_distance == -1 || main->get_tap_distance() <= max_tap_distance) &&
      !same_hierarchy(a, b))
    return false;
  // A value of 1 on either record demands the same hierarchy, whatever the tap distance and even
  // when disable_across_hier is off.
  if (main->get_allow_merge_across_hier() == 1 || other->get_allow_merge_across_hier() == 1)
    return !named(a, b) || same_hierarchy(a, b);
  return true;
}

// One chain on automatic is enough for the whole group, and a register without the option counts
// as automatic. An empty list gives false.
bool OPT_SHIFT_REG_INFERENCE::shift_reg_has_auto_setting(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list) {
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *data_list) {
    const HDB_SGATE_OPTION* o =
        get_single_option(option_name(data->get_first_dff()), HDB_OPTION_SHIFT_REGISTER_RECOGNITION, true);
    if (!o || o->get_enum_value() == SR_RECOGNITION_AUTO) return true;
  }
  return false;
}

// Looks only at the direct fanouts of each chain's single tap. One unacceptable destination on one
// bit shortens every chain in the group, which keeps the bits equally long for the shared tap
// distance.
void OPT_SHIFT_REG_INFERENCE::check_output_destination_and_shrink(
    std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list) {
  const bool skip_additional = cfg_is_on("opt_shift_reg_disable_addtional_check", false);
  INFER_ASSERT(!data_list->empty());
  bool acceptable = true;
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *data_list) {
    INFER_ASSERT(data->get_number_of_taps() == 1);
    INFER_ASSERT(data->get_tap_oterm_vec().size() == 1);
    const CDB_SGATE_OTERM* q_oterm = data->get_tap_oterm(0);
    INFER_ASSERT(q_oterm != 0);
    // The flag in the loop condition ends the scan at the first unacceptable fanout, and the break
    // below then skips the remaining chains.
    for (int f = 0; acceptable && f < q_oterm->get_fanout_count(); ++f)
      acceptable = !unacceptable_destination(q_oterm->get_fanout(f)->get_my_node(), skip_additional);
    if (!acceptable) break;
  }
  if (acceptable) return;
  const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main = data_list->front();
  infer_msg_debug("Dropping last register of sr width %d, tap distance %d, number of taps %d",
                  static_cast<int>(data_list->size()), main->get_tap_distance(), main->get_number_of_taps());
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *data_list) data->adjust_after_loss_of_last_dff(false);
}

// Each record supplies one bit, so 8 chains with 4 taps at distance 16 give WIDTH 8,
// NUMBER_OF_TAPS 4 and TAP_DISTANCE 16. The records are neither deleted nor removed from the list
// here.
void OPT_SHIFT_REG_INFERENCE::create_orvshift_taps(std::list<OPT_SHIFT_REG_POTENTIAL_CANDIDATE*>* data_list) {
  const bool report = cfg_is_on("rtl_report_shift_registers_found", false);
  INFER_ASSERT(data_list->size() > 0);
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE* main = data_list->front();
  CDB_SGATE_NODE* first = main->get_first_dff();
  const int width = static_cast<int>(data_list->size());
  CDB_SGATE_COMPONENT* component = rtl_create_component_instance(m_elab_info, m_facade, first, 5, false);
  m_netlist->add_node(component, true);
  rtl_set_component_int_parameter(component, m_elab_info, "NUMBER_OF_TAPS", main->get_number_of_taps());
  rtl_set_component_int_parameter(component, m_elab_info, "TAP_DISTANCE", main->get_tap_distance());
  rtl_set_component_int_parameter(component, m_elab_info, "WIDTH", width);
  // Without family info neither power-up parameter is set; with it, the two are decided
  // independently and both may be written.
  if (m_family_info && m_family_info->has_dont_care_power_up())
    rtl_set_component_string_parameter(component, m_elab_info, "POWER_UP_STATE", "DONT_CARE");
  if (m_family_info && m_family_info->has_uninitialized_power_up())
    rtl_set_component_string_parameter(component, m_elab_info, "power_up_uninitialized", "true");

  rtl_connect_iterm_source_to_component(m_elab_info, first->get_ordered_input_term(1), component, "clock", 0, 0, 0);
  rtl_connect_iterm_source_to_component(m_elab_info, first->get_ordered_input_term(4), component, "clken", 2, 0, 0);
  CDB_SGATE_ITERM* aclr = first->get_ordered_input_term(2);
  // This block only reports. The clear is wired below whether or not reporting is on, and a
  // connected clear without a source is logged as a constant, VCC or GND.
  if (report && cdb_iterm_is_connected(aclr)) {
    if (aclr->has_source())
      infer_msg_debug("****** Connecting ACLR port = %s",
                      aclr->get_source()->get_my_node()->get_instance_name()
                          ? aclr->get_source()->get_my_node()->get_instance_name()->get_hierarchy_path().c_str()
                          : aclr->get_source()->get_my_node()->get_name().c_str());
    else
      infer_msg_debug(aclr->is_vcc() ? "****** Connecting ACLR port = VCC" : "****** Connecting ACLR port = GND");
  }
  rtl_connect_iterm_source_to_component(m_elab_info, aclr, component, "aclr", 1, 0, 0);
  int bit = 0;
  // List order fixes the bit order: the same index selects the shiftin bit and the tap outputs of
  // a chain, so the two must advance together.
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data : *data_list) {
    // The component is fed from the signal in front of the first register, so that register's own
    // delay becomes part of the component.
    rtl_connect_iterm_source_to_component(m_elab_info, sutil_get_dff_data(data->get_first_dff()), component,
                                          "shiftin", 0, 1, bit);
    connect_taps(bit, data, width, component);
    ++bit;
  }
  add_orvshift_taps_to_infer_msg_list(component);
}

void OPT_SHIFT_REG_INFERENCE::connect_taps(int bit, OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data, int width,
                          CDB_SGATE_COMPONENT* component) {
  opt_shift_reg_connect_taps(m_elab_info, bit, data, width, component);
}

void OPT_SHIFT_REG_INFERENCE::add_orvshift_taps_to_infer_msg_list(CDB_SGATE_COMPONENT* component) {
  opt_shift_reg_append_inferred_message(component, m_hierarchy, m_facade, m_msg_list);
}
