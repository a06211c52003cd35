// Conversion of a RAM candidate into the synchronous RAM component: the component is created next
// to the RAM, its parameters say geometry, registers, read-during-write modes, block type and
// initial content, its inputs are driven by the sources of the RAM's inputs, and the RAM's (or the
// absorbed output registers') loads move to its outputs. The old logic is left orphaned for the
// host's sweep. Pass-through logic and clear emulation are built around the component where the
// design needs them. LUT-RAM candidates go to their own conversion.
#include "cdb_sgate_component.h"
#include "cdb_sgate_netlist.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "fio_file_system.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "mif_project_files.h"
#include "opt_component_helpers.h"
#include "opt_ram_candidate.h"
#include "opt_sgate_host_util.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "sfv_hint_managers.h"
#include "sutil_sgate_util.h"

namespace {

// The message argument naming a node: its instance path, else the hierarchy's path, "|" and its name.
std::string design_name(const CDB_SGATE_NODE* node, const CDB_SGATE_HIERARCHY* hierarchy) {
  if (node->get_instance_name() != nullptr) return node->get_instance_name()->get_hpath_to_root();
  // A null hierarchy contributes an empty path, so a node called ram is then reported as "|ram".
  return (hierarchy ? hierarchy->get_instance_path() : std::string()) + "|" + node->get_name();
}

// Posts the message and frees it, so the caller must not touch or queue the pointer afterwards.
// Messages meant for a list are pushed there instead and never pass through here.
void post_and_delete(MSG_POST* msg, CDB_SGATE_NODE* located_at) {
  infer_attach_location(msg, located_at);
  msg->post();
  delete msg;
}

}  // namespace

// An empty name means that no initial content was given, which does not count as missing. The name
// is resolved first, so the check is made on the resolved path and not on the text stored in the
// candidate.
bool OPT_RAM_CANDIDATE::has_missing_mif() const {
  return !m_mif_filename.empty() && !FIO_FILE_SYSTEM::exists(mif_resolve_path(m_mif_filename).c_str());
}

// The register and MIF checks come before any component is created, so that an early return leaves
// the netlist untouched. A LUT-RAM candidate branches off first: neither these checks nor the
// counters at the end are applied to it here.
void OPT_RAM_CANDIDATE::convert_to_component() {
  if (m_is_lutram) {
    do_orvdpram_conversion();
    return;
  }
  // The candidate holds plain pointers into the netlist, which can change between recognition and
  // conversion, so the registers are looked up again before anything is built on them.
  if (!are_all_registers_in_netlist()) {
    issue_msg_for_uninferred_ram();
    return;
  }
  // Initial content that cannot be found would be lost: the RAM stays as it is.
  if (has_missing_mif()) {
    infer_msg_debug("Missing MIF: %s", m_mif_filename.c_str());
    issue_msg_for_uninferred_ram();
    return;
  }
  if (m_is_true_dual_port)
    do_true_dual_port_conversion();
  else
    do_non_tdp_conversion();
  sutil_invalidate_d_iterm_vec_for_llis(m_netlist, m_read_address_a_dff_d_iterm_vec);
  sutil_invalidate_d_iterm_vec_for_llis(m_netlist, m_read_address_b_dff_d_iterm_vec);
  // Only a conversion that got past the checks is counted, with RAMs from multiplexers and RAM
  // gates kept in separate counters.
  if (is_from_muxes())
    m_inference->increment_rtl_ram_blocks_created();
  else
    m_inference->increment_vrfx_ram_blocks_created();
}

// The new component is created at the name node, except for a RAM from multiplexers that has an
// instance node, which then takes its place. The component is already part of the netlist when it
// is returned.
CDB_SGATE_COMPONENT* OPT_RAM_CANDIDATE::create_component(int type) {
  CDB_SGATE_NODE* at = m_name_node;
  bool flag = false;
  if (is_from_muxes() && m_instance_node != nullptr) {
    at = m_instance_node;
    CDB_SGATE_OTERM* out = at->get_oterm(0);
    // Two or more loads on output 0 set the flag; one load, no load or a missing output leaves it
    // false.
    flag = out != nullptr && out->get_fanout_count() > 1;
  }
  CDB_SGATE_COMPONENT* component = rtl_create_component_instance(m_elab_info, m_facade, at, type, flag);
  m_netlist->add_node(component, true);
  return component;
}

// A null source leaves the port unconnected, so optional signals can be passed without a check at
// the call.
void OPT_RAM_CANDIDATE::connect(CDB_SGATE_COMPONENT* component, CDB_SGATE_ITERM* source, const char* port,
                                int ignore) {
  if (source != nullptr) rtl_connect_iterm_source_to_component(m_elab_info, source, component, port, ignore, 0, 0);
}

void OPT_RAM_CANDIDATE::connect_bus(CDB_SGATE_COMPONENT* component, const ITERM_VEC& sources, const char* port) {
  // The vector index is the port bit. A null entry skips its own bit without shifting the others:
  // {x, null, z} drives bits 0 and 2.
  for (size_t i = 0; i < sources.size(); ++i)
    if (sources[i] != nullptr)
      rtl_connect_iterm_source_to_component(m_elab_info, sources[i], component, port, 0, 1, static_cast<int>(i));
}

void OPT_RAM_CANDIDATE::set_int(CDB_SGATE_COMPONENT* component, const char* name, long long value) const {
  rtl_set_component_int_parameter(component, m_elab_info, name, value);
}

void OPT_RAM_CANDIDATE::set_text(CDB_SGATE_COMPONENT* component, const char* name, const std::string& value) const {
  rtl_set_component_string_parameter(component, m_elab_info, name, value);
}

// Creates the component, builds the surrounding logic, then sets parameters, connects inputs and
// finally moves the output loads. The inferred message comes last because it lists the component's
// parameters, which must all be set by then.
void OPT_RAM_CANDIDATE::do_non_tdp_conversion() {
  const bool single_port = m_is_single_port;
  // The content test stands last in the condition, so the initial content is examined only for
  // single-port RAMs whose output registers stay output registers. No component exists yet, hence
  // the warning names the RAM node.
  if (single_port && !m_use_data_out_dffs_as_read_address_dffs && has_non_zero_init_in_the_first_word())
    issue_powerup_warning_orvsyncram();
  // The second component type is used only when the family has the second block kind and lacks the
  // first; with both or neither it is the plain one. set_width_and_depth_parameters repeats this
  // test for BYTE_SIZE, so the two must change together.
  const int type = (m_family_info->has_sync_block_ram_2() && !m_family_info->has_sync_block_ram_1())
                       ? CDB_SGATE_COMPONENT_ORVSYNCRAM_2
                       : CDB_SGATE_COMPONENT_ORVSYNCRAM;
  // The formal-verification hint of the read multiplexer learns which component became the RAM.
  std::shared_ptr<SYNTH::SFV::MUX2RAM_FV_HINT> hint;
  if (is_from_muxes()) hint = SYNTH::SFV::MUX2RAM_FV_HINT_MANAGER::get_instance()->get_hint(m_name_node, false);
  CDB_SGATE_COMPONENT* c = create_component(type);
  // The hint stays null for a RAM gate. It is marked valid only now, when there is a component
  // name to record.
  if (hint) {
    hint->set_ram_name(c->get_instance_name());
    hint->set_valid(true);
  }
  if (CDB_SGATE_NETLIST::formal_verification_is_on()) issue_formal_verification_warning_orvsyncram(c);
  build_orvsyncram_pass_through_logic(c);
  issue_any_applicable_changed_functionality_warning_orvsyncram(c);
  if (m_emulate_read_address_clear) emulate_read_address_clear(m_name_node);
  if (m_emulate_data_out_clear) emulate_data_out_clear(m_name_node);

  // The ROM flag wins over the single-port flag, so a candidate with both set becomes a ROM.
  set_text(c, "OPERATION_MODE", m_is_rom ? "ROM" : single_port ? "SINGLE_PORT" : "DUAL_PORT");
  set_width_and_depth_parameters(c);
  const bool dout_registered = m_data_out_a_dff_signals.m_clock != nullptr;
  if (single_port || m_is_rom) {
    // This must stay ahead of set_single_port_read_during_write_mode below, which may set the same
    // parameter to a more specific mode.
    if (single_port && !m_family_info->ram_can_do_single_port_new_data())
      set_text(c, "READ_DURING_WRITE_MODE_PORT_A", "DONT_CARE");
    set_text(c, "OUTDATA_REG_A", dout_registered ? "CLOCK0" : "UNREGISTERED");
    set_text(c, "ADDRESS_ACLR_A", m_read_address_a_dff_signals.m_clear ? "CLEAR0" : "NONE");
    set_text(c, "OUTDATA_ACLR_A", m_data_out_a_dff_signals.m_clear ? "CLEAR0" : "NONE");
    set_single_port_read_during_write_mode(c);
  } else {
    // In a simple dual-port RAM port A writes and port B reads, so the read-side registers are
    // described on port B. Their clears use two separate lines, CLEAR0 for the address and CLEAR1
    // for the output, matching the aclr0 and aclr1 connections further down.
    const char* clock_b = m_is_dual_clock ? "CLOCK1" : "CLOCK0";
    set_text(c, "ADDRESS_ACLR_A", "NONE");
    set_text(c, "OUTDATA_REG_B", dout_registered ? clock_b : "UNREGISTERED");
    set_text(c, "ADDRESS_ACLR_B", m_read_address_a_dff_signals.m_clear ? "CLEAR0" : "NONE");
    set_text(c, "OUTDATA_ACLR_B", m_data_out_a_dff_signals.m_clear ? "CLEAR1" : "NONE");
    set_text(c, "ADDRESS_REG_B", clock_b);
  }
  set_text(c, "INDATA_ACLR_A", "NONE");
  set_text(c, "WRCONTROL_ACLR_A", "NONE");
  set_ram_block_type_parameter(c);
  if (!m_mif_filename.empty()) {
    set_text(c, "INIT_FILE", m_mif_filename);
    // The layout follows the wider port: reading 8 bits and writing 32 gives port_a, reading 32
    // and writing 8 gives port_b. With equal widths the parameter is left unset.
    if (m_read_data_width < m_write_data_width) set_text(c, "INIT_FILE_LAYOUT", "port_a");
    if (m_read_data_width > m_write_data_width) set_text(c, "INIT_FILE_LAYOUT", "port_b");
  }
  if (m_read_address_a_dff_signals.m_clock == nullptr)
    INFER_INTERNAL_ERROR("this->m_read_address_a_dff_signals.clock_iterm != NULL");
  if (should_set_rdw_mode_mixed_ports_to_old()) set_text(c, "READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA");
  if (m_family_info->ram_power_up_uninitialized()) set_text(c, "power_up_uninitialized", "true");
  set_force_to_zero_parameters(c);

  if (!m_is_rom) {
    connect(c, m_comp_write_enable_a_iterm, "wren_a", 0);
    connect_bus(c, m_comp_data_in_a_iterm_vec, "data_a");
  }
  if (m_comp_read_enable_a_iterm != nullptr) {
    if (m_inference->is_verbose()) infer_msg_debug("Read enable connected to port A");
    connect(c, m_comp_read_enable_a_iterm, "rden_a", 0);
  }
  if (m_comp_read_enable_b_iterm != nullptr) {
    if (m_inference->is_verbose()) infer_msg_debug("Read enable connected to port B");
    connect(c, m_comp_read_enable_b_iterm, "rden_b", 0);
    set_text(c, "RDCONTROL_REG_B", "CLOCK0");
  }
  connect_bus(c, m_comp_byteena_a_iterm_vec, "byteena_a");
  connect_bus(c, m_comp_address_a_iterm_vec, "address_a");
  connect(c, m_comp_signals0.m_clock, "clock0", 0);
  // Only a ROM may carry a clock enable on clock 0. For the other kinds a leftover enable raises
  // an internal error rather than being dropped silently.
  if (m_is_rom)
    connect(c, m_comp_signals0.m_clock_enable, "clocken0", 0);
  else if (m_comp_signals0.m_clock_enable != nullptr)
    INFER_INTERNAL_ERROR("this->m_comp_signals0.clock_enable_iterm == NULL");
  // An empty port B address means that the RAM has one address only, so the port's byte enables
  // and clock are skipped with it. A single-clock RAM gets no clock1, in line with ADDRESS_REG_B
  // being CLOCK0.
  if (!m_comp_address_b_iterm_vec.empty()) {
    connect_bus(c, m_comp_address_b_iterm_vec, "address_b");
    connect_bus(c, m_comp_byteena_b_iterm_vec, "byteena_b");
    if (m_is_dual_clock) {
      connect(c, m_comp_signals1.m_clock, "clock1", 0);
      connect(c, m_comp_signals1.m_clock_enable, "clocken1", 0);
    }
  }
  // With one address there is a single clear line for both registers. The address clear takes
  // precedence and the output clear is used only without it, so a candidate that has both relies
  // on them being the same signal.
  if (single_port || m_is_rom) {
    connect(c, m_read_address_a_dff_signals.m_clear ? m_read_address_a_dff_signals.m_clear
                                                    : m_data_out_a_dff_signals.m_clear,
            "aclr0", 1);
  } else {
    connect(c, m_read_address_a_dff_signals.m_clear, "aclr0", 1);
    connect(c, m_data_out_a_dff_signals.m_clear, "aclr1", 1);
  }
  for (auto [source, port] : {std::pair{m_comp_address_stall_a_iterm, "addressstall_a"},
                              std::pair{m_comp_address_stall_b_iterm, "addressstall_b"}}) {
    if (source == nullptr) continue;
    // The stall port needs the opposite polarity: a source at 1 must give a stall of 0. The
    // inversion is made on the terminal returned by the connection, and only if there is one.
    if (CDB_SGATE_ITERM* in = rtl_connect_iterm_source_to_component(m_elab_info, source, c, port, 0, 0, 0))
      in->invert();
  }
  deal_with_data_out_oterm_vecs(c);
  add_orvsyncram_to_infer_msg_list(c);
}

// Translates the wanted behaviour into port A's mode. Where a case returns without setting
// anything, whatever the caller set before remains in force.
void OPT_RAM_CANDIDATE::set_single_port_read_during_write_mode(CDB_SGATE_COMPONENT* c) const {
  const bool be = has_byte_enable();
  const bool can_old = m_family_info->ram_can_do_single_port_old_data();
  const bool can_new = m_family_info->ram_can_do_single_port_new_data();
  auto old_data = [&] {
    if (!can_old) INFER_INTERNAL_ERROR("this->m_family_info->ram_can_do_single_port_old_data()");
    set_text(c, "READ_DURING_WRITE_MODE_PORT_A", "OLD_DATA");
  };
  switch (m_read_during_write_behavior) {
    case CDB_RAM_RDW_OLD_DATA:
      // With the user bypass flag set, the mode is left alone and the family need not support old
      // data.
      if (!m_use_user_bypass_a) old_data();
      return;
    case CDB_RAM_RDW_NEW_DATA:
      // Only a single-port RAM with byte enables needs the explicit mode here; without byte
      // enables nothing is set.
      if (!m_is_single_port || !be) return;
      if (!can_new) INFER_INTERNAL_ERROR("this->m_family_info->ram_can_do_single_port_new_data()");
      set_text(c, "READ_DURING_WRITE_MODE_PORT_A", "NEW_DATA_WITH_NBE_READ");
      return;
    // New data is possible only if the output registers do not serve as address registers and the
    // family supports it; otherwise the block returns old data. When it is possible, byte enables
    // call for the explicit mode, while without them nothing is set.
    case CDB_RAM_RDW_DELAYED_NEW_DATA:
      if (!m_is_single_port) return;
      if (be) {
        if (!m_use_data_out_dffs_as_read_address_dffs && can_new)
          set_text(c, "READ_DURING_WRITE_MODE_PORT_A", "NEW_DATA_WITH_NBE_READ");
        else
          old_data();
      } else if (m_use_data_out_dffs_as_read_address_dffs || !can_new) {
        old_data();
      }
      return;
    default:
      return;
  }
}

void OPT_RAM_CANDIDATE::set_force_to_zero_parameters(CDB_SGATE_COMPONENT* c) const {
  // The test for multiplexers must precede the cast on the next line, since only a RAM gate is a
  // CDB_SGATE_RAM_BASE.
  if (is_from_muxes() || !m_family_info->ram_force_to_zero()) return;
  if (!static_cast<const CDB_SGATE_RAM_BASE*>(m_name_node)->get_force_to_zero()) return;
  // A block type the RAM gate asks for is kept; only AUTO is narrowed to HOLMET.
  if (get_ram_block_type() == 0) set_text(c, "RAM_BLOCK_TYPE", "HOLMET");
  set_text(c, "ENABLE_FORCE_TO_ZERO", "TRUE");
}

void OPT_RAM_CANDIDATE::set_width_and_depth_parameters(CDB_SGATE_COMPONENT* c) const {
  // Port B of a true dual-port RAM in its own geometry.
  const int width_b = m_write_data_width_b != 0 ? m_write_data_width_b : m_read_data_width_b;
  // A zero write-side value falls back to the read side: write 0 and read 10 give 10 address bits.
  const int address_b = m_write_address_width_b != 0 ? m_write_address_width_b : m_read_address_width_b;
  set_int(c, "WIDTH_A", m_write_data_width);
  if (m_is_true_dual_port) set_int(c, "WIDTH_B", width_b);
  set_int(c, "WIDTHAD_A", m_write_address_width);
  if (m_is_true_dual_port) set_int(c, "WIDTHAD_B", address_b);
  set_int(c, "NUMWORDS_A", m_actual_write_depth);
  if (m_is_true_dual_port) {
    const bool same_geometry = (m_read_data_width_b == 0 || m_read_data_width_b == m_read_data_width) &&
                               (m_write_address_width_b == 0 || m_write_address_width_b == m_write_address_width);
    // With port A's geometry, or with port B's values left at zero, port B has the actual read
    // depth. Otherwise it spans its whole address range, so 9 address bits give 512 words.
    set_int(c, "NUMWORDS_B", same_geometry ? m_actual_read_depth : (1LL << address_b));
  }
  if (m_is_quad_port) {
    set_int(c, "WIDTHAD2_A", m_write_address_width);
    set_int(c, "WIDTHAD2_B", address_b);
  }
  if (m_maximum_depth != 0) set_int(c, "MAXIMUM_DEPTH", m_maximum_depth);
  // Here port B is the read side and takes the read geometry. Single-port RAMs and ROMs get no
  // port B sizes.
  if (!m_is_single_port && !m_is_rom && !m_is_true_dual_port) {
    set_int(c, "WIDTH_B", m_read_data_width);
    set_int(c, "WIDTHAD_B", m_read_address_width);
    set_int(c, "NUMWORDS_B", m_actual_read_depth);
  }
  // Everything below depends on this setting, so a parameter unrelated to byte enables has to be
  // set above this line.
  if (!cfg_is_on("kis_infer_mixed_width_and_byte_enabled_rams", true)) return;
  const int be_a = static_cast<int>(m_comp_byteena_a_iterm_vec.size());
  const int be_b = static_cast<int>(m_comp_byteena_b_iterm_vec.size());
  if (be_a > 0) set_int(c, "WIDTH_BYTEENA_A", be_a);
  if (be_b > 0) set_int(c, "WIDTH_BYTEENA_B", be_b);
  // The byte size is the data width divided by the number of enables, for example 36 bits with 4
  // enables give 9. Port A decides when it has enables, and port B only when port A has none.
  if (m_family_info->has_sync_block_ram_2() && !m_family_info->has_sync_block_ram_1()) {
    if (be_a > 0)
      set_int(c, "BYTE_SIZE", m_write_data_width / be_a);
    else if (be_b > 0)
      set_int(c, "BYTE_SIZE", m_read_data_width / be_b);
  }
}

// Code 0 leaves the parameter unset, and a code without a case, such as 4, is an internal error.
void OPT_RAM_CANDIDATE::set_ram_block_type_parameter(CDB_SGATE_COMPONENT* c) const {
  switch (get_ram_block_type()) {
    case 0: return;
    case 1: set_text(c, "RAM_BLOCK_TYPE", "VASK"); return;
    case 2: set_text(c, "RAM_BLOCK_TYPE", "DROBE"); return;
    case 3: set_text(c, "RAM_BLOCK_TYPE", "KORBAN"); return;
    // The warning helper decides between the two: when it returns true, the LUT-RAM request is
    // given up for AUTO.
    case 5: set_text(c, "RAM_BLOCK_TYPE", warn_lutram_tdp(is_true_dual_port(), m_name_node) ? "AUTO" : "LUMTAB"); return;
    case 6: set_text(c, "RAM_BLOCK_TYPE", "FENNIK"); return;
    case 7: set_text(c, "RAM_BLOCK_TYPE", "JASPEK"); return;
    case 8: set_text(c, "RAM_BLOCK_TYPE", "HOLMET"); return;
    case 9: set_text(c, "RAM_BLOCK_TYPE", "GARLO"); return;
    default: INFER_INTERNAL_ERROR("improper orvsyncram ram block type");
  }
}

void OPT_RAM_CANDIDATE::deal_with_data_out_oterm_vecs(CDB_SGATE_COMPONENT* c) {
  // A simple dual-port RAM reads through port B; for the other kinds this vector belongs to port
  // A.
  const char* port = (m_is_single_port || m_is_rom || m_is_true_dual_port) ? "q_a" : "q_b";
  for (size_t i = 0; i < m_data_out_a_oterm_vec.size(); ++i) {
    CDB_SGATE_OTERM* out = m_data_out_a_oterm_vec[i];
    if (out == nullptr) continue;
    // The loads must move first, because only then is the old output without fanout and the logic
    // behind it orphaned. Registers found on the way are collected in m_packed_dff_vec.
    rtl_component_output_adopt_fanouts(m_elab_info, out, c, port, 1, static_cast<int>(i));
    opt_isolate_orphaned_gates_and_record_dffs(out, &m_packed_dff_vec);
  }
  if (m_is_true_dual_port) {
    for (size_t i = 0; i < m_data_out_b_oterm_vec.size(); ++i) {
      CDB_SGATE_OTERM* out = m_data_out_b_oterm_vec[i];
      if (out == nullptr) continue;
      rtl_component_output_adopt_fanouts(m_elab_info, out, c, "q_b", 1, static_cast<int>(i));
      opt_isolate_orphaned_gates_and_record_dffs(out, &m_packed_dff_vec);
    }
  }
  // The report and the marking wait until the outputs of both ports are done, so that each works
  // on the complete register list.
  opt_update_packed_registers_report(c, m_packed_dff_vec, "RAM", m_facade);
  opt_mark_orphaned_dffs(m_packed_dff_vec);
}

void OPT_RAM_CANDIDATE::add_orvsyncram_to_infer_msg_list(CDB_SGATE_COMPONENT* c) {
  MSG_I* msg = MSG_INFER::I::ORVSYNCRAM_INFERRED(design_name(c, m_hierarchy));
  infer_attach_location(msg, c);
  opt_add_parameter_messages(msg, c);
  // With a message list the pointer is handed over and must stay alive; without one it is posted
  // and freed at once. The location is already attached, hence the null node.
  if (m_messages != nullptr)
    m_messages->push_back(msg);
  else
    post_and_delete(msg, nullptr);
}

void OPT_RAM_CANDIDATE::issue_msg_for_uninferred_ram() {
  // A RAM from multiplexers stays ordinary logic and is not reported, and without a list there is
  // nowhere to put the message.
  if (is_from_muxes() || m_uninferred_msg_list == nullptr) return;
  MSG_I* msg = MSG_INFER::I::READ_LOGIC_IS_ASYNCHRONOUS(design_name(m_name_node, m_hierarchy));
  infer_attach_location(msg, m_name_node);
  m_uninferred_msg_list->push_back(msg);
}

void OPT_RAM_CANDIDATE::issue_powerup_warning_orvsyncram() {
  post_and_delete(MSG_INFER::W::RAM_SINGLE_PORT_WMIF_POWER_UP(design_name(m_name_node, m_hierarchy)), m_name_node);
}

void OPT_RAM_CANDIDATE::issue_any_applicable_changed_functionality_warning_orvsyncram(CDB_SGATE_COMPONENT* c) {
  const std::string name = design_name(c, m_hierarchy);
  switch (m_changed_functionality) {
    case RTL_RAM_CHANGED_NONE: break;
    case RTL_RAM_CHANGED_DUAL_CLOCK: post_and_delete(MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_DUAL_CLOCK(name), c); break;
    case RTL_RAM_CHANGED_LARGE_BLOCK: post_and_delete(MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM_KORBAN(name), c); break;
    case RTL_RAM_CHANGED_GENERAL: post_and_delete(MSG_INFER::W::RAM_FUNCTIONALITY_CHANGE_ORVSYNCRAM(name), c); break;
    default: INFER_INTERNAL_ERROR("unrecognized changed functionality type");
  }
  // The remaining warnings concern only RAMs whose output registers were not turned into
  // read-address registers.
  if (m_use_data_out_dffs_as_read_address_dffs) return;
  if (m_is_rom) post_and_delete(MSG_INFER::W::ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM(name), c);
  if (get_ram_block_type() == 5) return;
  // Only the first such register is reported, so a wide address gives one warning per RAM and not
  // one per bit.
  if (CDB_SGATE_NODE* reg = get_first_uninitializable_addr_reg())
    issue_warning_address_reg_init(m_name_node, static_cast<CDB_SGATE_DFF*>(reg));
}

void OPT_RAM_CANDIDATE::issue_warning_address_reg_init(CDB_SGATE_NODE* ram, CDB_SGATE_DFF* reg) {
  const std::string ram_name =
      ram->get_instance_name() != nullptr ? ram->get_instance_name()->get_hpath_to_root() : ram->get_string_hpath();
  // The last argument is the register's power-up level, VCC for one and GND otherwise.
  post_and_delete(
      MSG_INFER::W::UNINITIALIZABLE_RAM_ADDR_REG(reg->get_name(), ram_name, infer_is_power_up_one(reg) ? "VCC" : "GND"),
      ram);
}
