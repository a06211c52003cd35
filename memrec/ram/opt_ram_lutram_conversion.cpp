// Conversion of a LUT-RAM candidate into the LUT-RAM component orvdpram: one width for both ports,
// the write side on inclock, the read address and the read word registered on outclock when the
// RAM has such registers, the RAM's (or its absorbed output registers') loads moved to "q".
#include "cdb_sgate_component.h"
#include "cdb_sgate_netlist.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_component_helpers.h"
#include "opt_ram_candidate.h"
#include "opt_sgate_host_util.h"
#include "rtl_component_builder.h"

namespace {

// Without an instance name the path is put together from the hierarchy path, a bar and the node
// name. A null hierarchy gives an empty path, so a node named ram0 becomes "|ram0".
std::string lutram_design_name(const CDB_SGATE_NODE* node, const CDB_SGATE_HIERARCHY* hierarchy) {
  if (node->get_instance_name() != nullptr) return node->get_instance_name()->get_hpath_to_root();
  return (hierarchy ? hierarchy->get_instance_path() : std::string()) + "|" + node->get_name();
}

// Takes over `msg` and deletes it after posting, so the caller must not use it again.
void post_warning(MSG_W* msg, CDB_SGATE_NODE* at) {
  infer_attach_location(msg, at);
  msg->post();
  delete msg;
}

// The clock pointer alone decides: a group without one counts as unregistered even if it has an
// enable or a clear.
const char* registered(const RAM_SECONDARY_SIGNALS& group, const char* clock) {
  return group.m_clock != nullptr ? clock : "UNREGISTERED";
}

}  // namespace

// Relies on the vectors and signal groups that can_lutram_be_used chose. The bypass is built while
// the read loads still hang on the RAM's own outputs; the loop near the end then moves whatever
// those outputs drive by that time to "q".
void OPT_RAM_CANDIDATE::do_orvdpram_conversion() {
  const bool formal_verification = CDB_SGATE_NETLIST::formal_verification_is_on();
  CDB_SGATE_COMPONENT* c = create_component(CDB_SGATE_COMPONENT_ORVDPRAM);
  const std::string name = lutram_design_name(c, m_hierarchy);
  if (formal_verification) post_warning(MSG_INFER::W::ORVDPRAM_INFERRED_IN_FV_MODE(name), c);
  if (m_needs_pass_through) {
    // A refused pass-through does not stop the conversion: a message is issued and the component
    // is built without the bypass.
    if (!m_pass_through_allowed) {
      issue_no_bypass_mux_message(c);
    } else {
      // One stage: registered unless the design reads the new word in the cycle it is written.
      create_bypass_logic(m_read_during_write_behavior != CDB_RAM_RDW_NEW_DATA, !m_is_single_port);
      issue_bypass_mux_warning_orvdpram(c);
    }
  }
  switch (m_changed_functionality) {
    case RTL_RAM_CHANGED_NONE: break;
    case RTL_RAM_CHANGED_DUAL_CLOCK: post_warning(MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVDPRAM_DUAL_CLOCK(name), c); break;
    case RTL_RAM_CHANGED_GENERAL: post_warning(MSG_INFER::W::RAM_FUNCTIONALITY_CHANGED_IN_LUMTAB(name), c); break;
    default: INFER_INTERNAL_ERROR("unrecognized changed functionality type");
  }
  // WIDTH, WIDTHAD and NUMWORDS are set once, from the read side, and stand for both ports. A
  // 16-bit read of 8-bit writes could not be described that way, so it stops here.
  if (m_read_data_width != m_write_data_width || m_read_address_width != m_write_address_width ||
      m_actual_read_depth != m_actual_write_depth)
    INFER_INTERNAL_ERROR("orvdpram doesn't support mixed-width RAM");
  set_int(c, "WIDTH", m_read_data_width);
  set_int(c, "WIDTHAD", m_read_address_width);
  set_int(c, "NUMWORDS", m_actual_read_depth);
  if (m_maximum_depth != 0) set_int(c, "MAXIMUM_DEPTH", m_maximum_depth);
  set_text(c, "WRADDRESS_REG", registered(m_write_address_a_dff_signals, "INCLOCK"));
  set_text(c, "WRADDRESS_ACLR", "OFF");
  set_text(c, "WRCONTROL_REG", "INCLOCK");
  set_text(c, "WRCONTROL_ACLR", "OFF");
  set_text(c, "RDADDRESS_REG", registered(m_read_address_a_dff_signals, "OUTCLOCK"));
  set_text(c, "RDADDRESS_ACLR", m_read_address_a_dff_signals.m_clear != nullptr ? "ON" : "OFF");
  set_text(c, "RDCONTROL_REG", "UNREGISTERED");
  set_text(c, "RDCONTROL_ACLR", "OFF");
  set_text(c, "INDATA_REG", registered(m_data_in_a_dff_signals, "INCLOCK"));
  set_text(c, "INDATA_ACLR", "OFF");
  set_text(c, "OUTDATA_REG", registered(m_data_out_a_dff_signals, "OUTCLOCK"));
  set_text(c, "OUTDATA_ACLR", m_data_out_a_dff_signals.m_clear != nullptr ? "ON" : "OFF");
  set_text(c, "LPM_FILE", m_mif_filename.empty() ? "UNUSED" : m_mif_filename);
  if (get_ram_block_type() == 5) set_text(c, "RAM_BLOCK_TYPE", "LUTRAM");
  set_force_to_zero_parameters(c);

  if (m_comp_data_in_a_iterm_vec.size() != static_cast<unsigned>(m_write_data_width))
    INFER_INTERNAL_ERROR("this->m_comp_data_in_a_iterm_vec.size() == static_cast<unsigned>(this->m_write_data_width)");
  connect_bus(c, m_comp_data_in_a_iterm_vec, "data");
  if (m_comp_address_b_iterm_vec.size() != static_cast<unsigned>(m_read_address_width))
    INFER_INTERNAL_ERROR("this->m_comp_address_b_iterm_vec.size() == static_cast<unsigned>(this->m_read_address_width)");
  // The b vector carries the read address and the a vector the write address, as
  // can_lutram_be_used fills them.
  connect_bus(c, m_comp_address_b_iterm_vec, "rdaddress");
  if (m_comp_address_a_iterm_vec.size() != static_cast<unsigned>(m_write_address_width))
    INFER_INTERNAL_ERROR(
        "this->m_comp_address_a_iterm_vec.size() == static_cast<unsigned>(this->m_write_address_width)");
  connect_bus(c, m_comp_address_a_iterm_vec, "wraddress");
  connect(c, m_comp_write_enable_a_iterm, "wren", 0);
  connect(c, m_comp_signals0.m_clock, "inclock", 0);
  connect(c, m_comp_signals0.m_clock_enable, "inclocken", 0);
  // One outclock serves both read-address and output registers, because can_lutram_be_used drops
  // the output registers when their signals differ from those of the read address.
  connect(c, m_comp_signals1.m_clock, "outclock", 0);
  connect(c, m_comp_signals1.m_clock_enable, "outclocken", 0);
  connect(c, m_read_control_signals.m_clear, "aclr", 1);

  for (size_t i = 0; i < m_data_out_a_oterm_vec.size(); ++i) {
    CDB_SGATE_OTERM* out = m_data_out_a_oterm_vec[i];
    // A null entry is skipped but keeps its place, so bit i still lands on bit i of "q".
    if (out == nullptr) continue;
    rtl_component_output_adopt_fanouts(m_elab_info, out, c, "q", 1, static_cast<int>(i));
    // Runs after the loads have moved, since the old driver is orphaned only once it has none
    // left. The registers gathered here are reported before they are marked as orphaned.
    opt_isolate_orphaned_gates_and_record_dffs(out, &m_packed_dff_vec);
  }
  opt_update_packed_registers_report(c, m_packed_dff_vec, "RAM", m_facade);
  opt_mark_orphaned_dffs(m_packed_dff_vec);
  add_orvdpram_to_infer_msg_list(c);
}

void OPT_RAM_CANDIDATE::add_orvdpram_to_infer_msg_list(CDB_SGATE_COMPONENT* c) {
  MSG_I* msg = MSG_INFER::I::ORVDPRAM_INFERRED(lutram_design_name(c, m_hierarchy));
  infer_attach_location(msg, c);
  opt_add_parameter_messages(msg, c);
  // With a list present the message is handed over unposted and must stay alive; otherwise it is
  // posted and freed here.
  if (m_messages != nullptr) {
    m_messages->push_back(msg);
    return;
  }
  msg->post();
  delete msg;
}
