/*
 * Builds the record from a multiplexer, an asynchronous RAM or a synchronous RAM gate, and answers
 * the questions later decisions ask about it. The constructors reset the fields, then copy
 * geometry and, for a synchronous gate, the read-during-write settings and write enables.
 * get_write_logic and then get_read_logic add terminals and register groups, with port B handled
 * only where the record is true dual-port. The remaining methods mostly test that state; several
 * of them change their answer once m_read_registers_chosen is set, because the read address groups
 * then stand for the chosen registers.
 */
#include "opt_ram_potential_candidate.h"

#include <algorithm>
#include <cstdint>

#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "ktl_bool_vector_sys.h"
#include "mif_synthesis_services.h"
#include "opt_ram_terminal_rules.h"
#include "rtl_sgate_util.h"

namespace {

// Per-instance option numbers the record reads.
constexpr int INFER_OPTION_RAM_INFERENCE = 460;
constexpr int INFER_OPTION_ROM_INFERENCE = 459;
constexpr int INFER_OPTION_IGNORE_RAM_SIZE = 500;
constexpr int INFER_OPTION_IGNORE_ROM_SIZE = 501;
constexpr int INFER_OPTION_385 = 385;
constexpr int INFER_OPTION_467 = 467;
constexpr int INFER_OPTION_MUX_INFERENCE = 386;

// A driven read clock means that the address registers sit inside the gate: the terminals go to
// the registered list and the group is filled from the gate's pins. Otherwise only the
// unregistered list is filled, and the group and the in_ram flag keep their reset values, which
// tells get_read_logic to search in front of the gate.
void read_port_read_address(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool verbose, DB_INPUT_PORT_TYPE clock_type,
                            DB_INPUT_PORT_TYPE enable_type, DB_INPUT_PORT_TYPE clear_type,
                            DB_INPUT_PORT_TYPE address_type, unsigned width, const char* suffix,
                            std::vector<CDB_SGATE_ITERM*>* unregistered, std::vector<CDB_SGATE_ITERM*>* registered,
                            RAM_SECONDARY_SIGNALS* group, bool* in_ram) {
  CDB_SGATE_ITERM* clock = ram->get_iterm_by_type(clock_type);
  if (opt_ram_is_driven(clock)) {
    opt_get_iterms_from_sync_ram_input_port(ram, address_type, width, registered);
    group->m_clock = clock;
    group->m_clock_enable = opt_ram_usable_clock_enable(ram->get_iterm_by_type(enable_type));
    group->m_clear = opt_ram_usable_clear(ram->get_iterm_by_type(clear_type));
    *in_ram = true;
    return;
  }
  if (verbose)
    infer_msg_debug("get_synchronous_ram_read_address: possible read address registers are external to SYNC RAM node%s",
                    suffix);
  opt_get_iterms_from_sync_ram_input_port(ram, address_type, width, unregistered);
}

}  // namespace

// A multiplexer has no gate to copy from, so widths and depths stay 0 here. The old-data setting
// must follow init_data, which would reset it to new data.
OPT_RAM_POTENTIAL_CANDIDATE::OPT_RAM_POTENTIAL_CANDIDATE(CDB_SGATE_OPERATOR* mux, ACF_ENUM_VALUE_ENUM ramstyle)
    : m_mux(mux), m_ramstyle(ramstyle), m_verbose(cfg_is_on("opt_ram_verbose", false)) {
  init_data();
  m_read_during_write_behavior = CDB_RAM_RDW_OLD_DATA;
  m_is_true_dual_port = false;
  m_is_split_tdp_port = false;
  m_is_quad_port = false;
  m_current_data_iterm = nullptr;
}

// The output port argument is unused. No read-during-write setting is read from an asynchronous
// gate, so the new-data default of init_data remains.
OPT_RAM_POTENTIAL_CANDIDATE::OPT_RAM_POTENTIAL_CANDIDATE(CDB_SGATE_ASYNCHRONOUS_RAM* ram, bool split,
                                                         DB_OUTPUT_PORT_TYPE)
    : m_async_ram(ram), m_verbose(cfg_is_on("opt_ram_verbose", false)) {
  init_data();
  copy_gate_geometry(ram, split);
}

// The order matters: init_data would wipe anything set earlier, and
// get_synchronous_ram_write_enable needs the true dual-port flag that copy_gate_geometry sets. The
// assertions reject a gate whose actual depth exceeds its address range.
OPT_RAM_POTENTIAL_CANDIDATE::OPT_RAM_POTENTIAL_CANDIDATE(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool split,
                                                         DB_OUTPUT_PORT_TYPE port)
    : m_sync_ram(ram), m_verbose(cfg_is_on("opt_ram_verbose", false)) {
  init_data();
  copy_gate_geometry(ram, split);
  init_read_during_write_behavior(ram, split, port);
  INFER_ASSERT(m_actual_read_depth > 0);
  INFER_ASSERT(m_actual_read_depth <= m_ram_read_depth);
  INFER_ASSERT(m_actual_write_depth > 0);
  INFER_ASSERT(m_actual_write_depth <= m_ram_write_depth);
  get_synchronous_ram_write_enable();
}

// Takes port A's sizes from the gate and leaves port B's widths to set_port_b_attributes. Depths
// follow from the address widths, while the actual depths may be smaller. A maximum depth that is
// not positive is stored as 0.
void OPT_RAM_POTENTIAL_CANDIDATE::copy_gate_geometry(CDB_SGATE_RAM_BASE* ram, bool split) {
  m_read_address_width = static_cast<unsigned>(ram->get_read_address_width_a());
  m_write_address_width = static_cast<unsigned>(ram->get_write_address_width_a());
  m_ram_read_depth = opt_ram_depth_of_width(m_read_address_width);
  m_ram_write_depth = opt_ram_depth_of_width(m_write_address_width);
  // The gate's actual depth 0 means the whole address range.
  m_actual_read_depth =
      ram->get_actual_read_depth() > 0 ? static_cast<unsigned>(ram->get_actual_read_depth()) : m_ram_read_depth;
  m_actual_write_depth =
      ram->get_actual_write_depth() > 0 ? static_cast<unsigned>(ram->get_actual_write_depth()) : m_ram_write_depth;
  m_read_data_width = static_cast<unsigned>(ram->get_read_data_width_a());
  m_write_data_width = static_cast<unsigned>(ram->get_write_data_width_a());
  m_byte_enable_width_a = static_cast<unsigned>(ram->get_byte_enable_width_a());
  m_byte_enable_width_b = static_cast<unsigned>(ram->get_byte_enable_width_b());
  m_maximum_depth = ram->get_maximum_depth() > 0 ? static_cast<unsigned>(ram->get_maximum_depth()) : 0u;
  m_is_quad_port = false;
  m_is_split_tdp_port = split;
  m_is_true_dual_port = ram->is_true_dual_port();
  set_port_b_attributes(ram);
  const char* mif = ram->get_mif_file();
  // A null and an empty file name both count as no initial content, so m_has_mif_name is set only
  // together with a usable name.
  if (mif != nullptr && *mif != '\0') {
    m_mif_filename = mif;
    m_has_mif_name = true;
  }
}

// Resets the analysis state but not the gate pointers, the RAM style, or the split and quad-port
// flags. The constructors set those themselves, so a new constructor has to do the same.
void OPT_RAM_POTENTIAL_CANDIDATE::init_data() {
  // These defaults apply unless check_for_ram_assignments finds an option: inference is allowed
  // and the size limits are in force.
  m_ram_inference_allowed = true;
  m_rom_inference_allowed = true;
  m_ignore_ram_size_limit = false;
  m_ignore_rom_size_limit = false;
  m_option_385 = false;
  m_option_467 = false;
  m_mux_inference_allowed = true;

  m_read_address_width = m_write_address_width = 0;
  m_read_address_width_b = m_write_address_width_b = m_read_data_width_b = m_write_data_width_b = 0;
  m_ram_read_depth = m_ram_write_depth = m_actual_read_depth = m_actual_write_depth = 0;
  m_read_data_width = m_write_data_width = m_maximum_depth = 0;
  m_byte_enable_width_a = m_byte_enable_width_b = 0;

  m_read_during_write_behavior = m_read_during_write_behavior_b = CDB_RAM_RDW_NEW_DATA;
  m_rdw_read_a_write_b = m_rdw_read_b_write_a = CDB_RAM_RDW_NEW_DATA;

  m_is_true_dual_port = false;
  m_use_data_out_dffs_as_read_address_dffs = false;
  m_has_user_bypass_a = m_has_user_bypass_b = false;
  m_needs_bypass_logic = false;
  m_changed_functionality = RTL_RAM_CHANGED_NONE;
  m_is_single_port = m_is_dual_clock = false;
  m_read_address_a_in_ram = m_read_address_b_in_ram = false;
  m_emulate_read_address_clear = m_emulate_data_out_clear = false;
  m_may_use_korban_block = false;
  m_has_mif_name = false;
  m_is_rom = false;
  m_uninferred_reason = 0;
  m_found_incorrect_secondary_reg = false;
  m_first_bit_dff = nullptr;

  m_orig_write_enable_a_iterm = m_orig_write_enable_b_iterm = nullptr;
  m_write_enable_a_iterm = m_write_enable_b_iterm = nullptr;
  for (ITERM_VEC* v : {&m_data_in_a_iterm_vec, &m_data_in_b_iterm_vec, &m_data_in_a_dff_d_iterm_vec,
                       &m_data_in_b_dff_d_iterm_vec, &m_byte_enable_a_iterm_vec, &m_byte_enable_b_iterm_vec,
                       &m_byte_enable_a_dff_d_iterm_vec, &m_byte_enable_b_dff_d_iterm_vec,
                       &m_write_address_a_iterm_vec, &m_write_address_b_iterm_vec,
                       &m_write_address_a_dff_d_iterm_vec, &m_write_address_b_dff_d_iterm_vec,
                       &m_read_address_a_iterm_vec, &m_read_address_b_iterm_vec,
                       &m_read_address_a_dff_d_iterm_vec, &m_read_address_b_dff_d_iterm_vec,
                       &m_comp_data_in_a_iterm_vec, &m_comp_data_in_b_iterm_vec, &m_comp_byte_enable_a_iterm_vec,
                       &m_comp_byte_enable_b_iterm_vec, &m_comp_address_a_iterm_vec, &m_comp_address_b_iterm_vec})
    v->clear();
  for (OTERM_VEC* v : {&m_data_out_a_oterm_vec, &m_data_out_b_oterm_vec, &m_data_out_a_dff_q_oterm_vec,
                       &m_data_out_b_dff_q_oterm_vec, &m_write_decoder_a_oterm_vec, &m_write_decoder_b_oterm_vec,
                       &m_read_address_a_dff_q_oterm_vec, &m_read_address_b_dff_q_oterm_vec,
                       &m_comp_data_out_a_oterm_vec, &m_comp_data_out_b_oterm_vec})
    v->clear();
  m_read_address_a_mux_vec.clear();
  m_read_address_b_mux_vec.clear();
  m_packed_dff_vec.clear();
  m_address_stall_iterm = m_current_data_iterm = nullptr;
  m_mif_filename.clear();

  for (RAM_SECONDARY_SIGNALS* g :
       {&m_write_enable_a_dff_signals, &m_write_enable_b_dff_signals, &m_data_in_a_dff_signals,
        &m_data_in_b_dff_signals, &m_byte_enable_a_dff_signals, &m_byte_enable_b_dff_signals,
        &m_write_address_a_dff_signals, &m_write_address_b_dff_signals, &m_read_address_a_dff_signals,
        &m_read_address_b_dff_signals, &m_data_out_a_dff_signals, &m_data_out_b_dff_signals,
        &m_comp_write_a_signals, &m_comp_write_b_signals, &m_comp_read_a_signals, &m_comp_read_b_signals,
        &m_comp_signals0, &m_comp_signals1})
    *g = RAM_SECONDARY_SIGNALS{};
  m_comp_write_enable_a_iterm = m_comp_write_enable_b_iterm = nullptr;
  m_comp_read_enable_a_iterm = m_comp_read_enable_b_iterm = nullptr;
  m_comp_address_stall_a_iterm = m_comp_address_stall_b_iterm = nullptr;

  m_is_port_a_unconnected = m_is_port_b_unconnected = false;
  m_mif_in_read_layout = m_mif_in_port_b_layout = m_mif_in_write_layout = false;
  m_data_out_a_dffs_valid = m_data_out_b_dffs_valid = false;
  m_use_read_enable = false;
  m_exclusive_rw_a = m_exclusive_rw_b = false;
  // While this is false, output registers are judged by their own groups; see
  // has_clken_on_dout_regs and write_clock_matches_read.
  m_read_registers_chosen = false;
}

// The node must be a RAM gate, since the cast is unchecked. Port B receives its own sizes only for
// a true dual-port gate, with the feature enabled and at least one B size given; otherwise it
// repeats port A, so later comparisons see equal ports.
void OPT_RAM_POTENTIAL_CANDIDATE::set_port_b_attributes(CDB_SGATE_NODE* node) {
  const bool infer_tdp = cfg_is_on("kis_infer_true_dual_port_rams", true);
  auto* ram = static_cast<CDB_SGATE_RAM_BASE*>(node);
  const CDB_SGATE_RAM_SIZES& s = ram->get_sizes();
  // One nonzero size makes all four count as given. B sizes of 0, 0, 0, 0 beside A sizes of 10,
  // 10, 8, 8 give 10, 10, 8, 8, but a B read address width of 9 with zeros elsewhere gives 9, 0,
  // 0, 0. This is why is_mixed_width_tdp ignores zeros.
  const bool b_given = s.read_address_width_b != 0 || s.write_address_width_b != 0 || s.read_data_width_b != 0 ||
                       s.write_data_width_b != 0;
  const bool from_b = ram->is_true_dual_port() && infer_tdp && b_given;
  m_read_address_width_b = static_cast<unsigned>(from_b ? s.read_address_width_b : s.read_address_width_a);
  m_write_address_width_b = static_cast<unsigned>(from_b ? s.write_address_width_b : s.write_address_width_a);
  m_read_data_width_b = static_cast<unsigned>(from_b ? s.read_data_width_b : s.read_data_width_a);
  m_write_data_width_b = static_cast<unsigned>(from_b ? s.write_data_width_b : s.write_data_width_a);
  if (m_verbose)
    infer_msg_debug("Port B: ra: %d wa: %d do: %d di: %d", static_cast<int>(m_read_address_width_b),
                    static_cast<int>(m_write_address_width_b), static_cast<int>(m_read_data_width_b),
                    static_cast<int>(m_write_data_width_b));
}

// A split view has a single read side, held as port A, so just one setting is taken from the gate
// and the other three keep their defaults.
void OPT_RAM_POTENTIAL_CANDIDATE::init_read_during_write_behavior(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool split,
                                                                  DB_OUTPUT_PORT_TYPE port) {
  if (!split) {
    // The gate's index order is: A reading its own write, B reading its own write, A reading B's
    // write, B reading A's write.
    m_read_during_write_behavior = ram->get_rdw_behavior(0);
    m_read_during_write_behavior_b = ram->get_rdw_behavior(1);
    m_rdw_read_a_write_b = ram->get_rdw_behavior(2);
    m_rdw_read_b_write_a = ram->get_rdw_behavior(3);
    return;
  }
  // A split view of port B's read keeps what port B reads while port A writes.
  m_read_during_write_behavior = ram->get_rdw_behavior(port == DB_OUT_DATAOUT ? 0 : 3);
}

// Options are looked up under the name of the gate or multiplexer, or that of the hierarchy if the
// node has none. An option that is not found leaves its flag unchanged, so init_data's defaults
// remain.
void OPT_RAM_POTENTIAL_CANDIDATE::check_for_ram_assignments(CDB_SGATE_HIERARCHY* hierarchy) {
  CDB_SGATE_NODE* node = m_sync_ram != nullptr    ? static_cast<CDB_SGATE_NODE*>(m_sync_ram)
                         : m_async_ram != nullptr ? static_cast<CDB_SGATE_NODE*>(m_async_ram)
                                                  : static_cast<CDB_SGATE_NODE*>(m_mux);
  const HDB_INSTANCE_NAME* name = node != nullptr ? node->get_instance_name() : nullptr;
  if (name == nullptr && hierarchy != nullptr) name = hierarchy->get_instance_name();
  const struct {
    int option;
    bool* flag;
  } options[] = {{INFER_OPTION_RAM_INFERENCE, &m_ram_inference_allowed},
                 {INFER_OPTION_ROM_INFERENCE, &m_rom_inference_allowed},
                 {INFER_OPTION_IGNORE_RAM_SIZE, &m_ignore_ram_size_limit},
                 {INFER_OPTION_IGNORE_ROM_SIZE, &m_ignore_rom_size_limit},
                 {INFER_OPTION_385, &m_option_385},
                 {INFER_OPTION_467, &m_option_467},
                 {INFER_OPTION_MUX_INFERENCE, &m_mux_inference_allowed}};
  for (const auto& o : options)
    if (const HDB_SGATE_OPTION* value = get_single_option(name, o.option, true)) *o.flag = value->get_bool_value();
}

// Reads the enable, clock and clear of each write port. No clock enable is recorded in these
// groups, and port B stays empty unless the record is true dual-port, which makes
// is_write_port_unconnected report it as idle.
void OPT_RAM_POTENTIAL_CANDIDATE::get_synchronous_ram_write_enable() {
  CDB_SGATE_SYNCHRONOUS_RAM* ram = m_sync_ram;
  m_write_enable_a_iterm = ram->get_iterm_by_type(DB_IN_WE_A);
  m_write_enable_a_dff_signals.m_clock = ram->get_iterm_by_type(DB_IN_WCLK_A);
  m_write_enable_a_dff_signals.m_clear = opt_ram_usable_clear(ram->get_iterm_by_type(DB_IN_WCLR_A));
  if (!m_is_true_dual_port) return;
  m_write_enable_b_iterm = ram->get_iterm_by_type(DB_IN_WE_B);
  m_write_enable_b_dff_signals.m_clock = ram->get_iterm_by_type(DB_IN_WCLK_B);
  m_write_enable_b_dff_signals.m_clear = opt_ram_usable_clear(ram->get_iterm_by_type(DB_IN_WCLR_B));
}

void OPT_RAM_POTENTIAL_CANDIDATE::get_synchronous_ram_read_address() {
  read_port_read_address(m_sync_ram, m_verbose, DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_IN_RADDR_A,
                         m_read_address_width, "", &m_read_address_a_iterm_vec, &m_read_address_a_dff_d_iterm_vec,
                         &m_read_address_a_dff_signals, &m_read_address_a_in_ram);
  if (!m_is_true_dual_port) return;
  read_port_read_address(m_sync_ram, m_verbose, DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_IN_RADDR_B,
                         m_read_address_width_b, " -- port B", &m_read_address_b_iterm_vec,
                         &m_read_address_b_dff_d_iterm_vec, &m_read_address_b_dff_signals, &m_read_address_b_in_ram);
}

// The gate registers its write inputs internally, so its terminals go straight to the lists of
// register D inputs. Only a synchronous gate is accepted.
void OPT_RAM_POTENTIAL_CANDIDATE::get_write_logic() {
  if (m_sync_ram == nullptr) INFER_INTERNAL_ERROR("comes_from_vrfx_ram_node()");
  CDB_SGATE_SYNCHRONOUS_RAM* ram = m_sync_ram;
  opt_get_iterms_from_sync_ram_input_port(ram, DB_IN_DATAIN, m_write_data_width, &m_data_in_a_dff_d_iterm_vec);
  opt_get_iterms_from_sync_ram_input_port(ram, DB_IN_BYTEENA_A, static_cast<unsigned>(ram->get_byte_enable_width_a()),
                                          &m_byte_enable_a_dff_d_iterm_vec);
  opt_get_iterms_from_sync_ram_input_port(ram, DB_IN_WADDR_A, static_cast<unsigned>(ram->get_write_address_width_a()),
                                          &m_write_address_a_dff_d_iterm_vec);
  // Data and address registers share the clock and clear of the write enable, so the groups are
  // copied. This relies on get_synchronous_ram_write_enable having run, which the constructor
  // takes care of.
  m_data_in_a_dff_signals = m_write_enable_a_dff_signals;
  m_write_address_a_dff_signals = m_write_enable_a_dff_signals;
  if (!m_is_true_dual_port) return;
  opt_get_iterms_from_sync_ram_input_port(ram, DB_IN_DATAIN_B, m_write_data_width_b, &m_data_in_b_dff_d_iterm_vec);
  opt_get_iterms_from_sync_ram_input_port(ram, DB_IN_BYTEENA_B, static_cast<unsigned>(ram->get_byte_enable_width_b()),
                                          &m_byte_enable_b_dff_d_iterm_vec);
  opt_get_iterms_from_sync_ram_input_port(ram, DB_IN_WADDR_B, m_write_address_width_b,
                                          &m_write_address_b_dff_d_iterm_vec);
  m_data_in_b_dff_signals = m_write_enable_b_dff_signals;
  m_write_address_b_dff_signals = m_write_enable_b_dff_signals;
}

// Decides whether registers found in front of a read address may be absorbed into a true dual-port
// RAM. A clear or clock enable on them rules this out. A port that never writes needs no further
// agreement; otherwise the clocks must match and, outside the mixed-width case, the port must read
// and write at one address.
bool OPT_RAM_POTENTIAL_CANDIDATE::tdp_keeps_read_address_dffs(char port) const {
  const bool b = port == PORT_B;
  const RAM_SECONDARY_SIGNALS& ra = b ? m_read_address_b_dff_signals : m_read_address_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& w = b ? m_write_enable_b_dff_signals : m_write_enable_a_dff_signals;
  if (ra.m_clear != nullptr || ra.m_clock_enable != nullptr) return false;
  // This test precedes the clock comparison, so a port used only for reading keeps its address
  // registers whatever its write clock is.
  if (opt_ram_is_tied_to_gnd(b ? m_write_enable_b_iterm : m_write_enable_a_iterm)) return true;
  if (!rtl_iterms_have_same_source(w.m_clock, ra.m_clock) ||
      !rtl_iterms_have_same_source(w.m_clock_enable, ra.m_clock_enable))
    return false;
  // Port A may also read in another geometry while one port does not write.
  if (!b && is_mixed_width_tdp() && is_one_of_the_write_ports_unconnected()) return true;
  return port_reads_and_writes_one_address(port);
}

// Finds the read address and output registers of each port. get_write_logic has to run first: the
// address comparison passes on an empty write address, so unmatched read registers would otherwise
// be kept. For a split view the chosen gate port is recorded as port A throughout.
void OPT_RAM_POTENTIAL_CANDIDATE::get_read_logic(bool split, DB_OUTPUT_PORT_TYPE port) {
  const bool dont_check = cfg_is_on("rtl_dont_check_raddr_reg_in_tdp_mode", false);
  get_synchronous_ram_read_address();
  // Read-address registers in front of the gate; a group clocked by a constant is none.
  auto search_read_address_dffs = [this](ITERM_VEC* in, ITERM_VEC* out, RAM_SECONDARY_SIGNALS* group) {
    find_valid_dffs_on_iterms(in, out, group);
    // Registers on a constant clock never load an address, so both the group and the list are
    // emptied. Later tests look at either one and must get the same answer.
    if (group->m_clock != nullptr && group->m_clock->is_vcc_or_gnd()) {
      *group = RAM_SECONDARY_SIGNALS{};
      out->clear();
    }
  };
  if (split) {
    // A split view looks for address registers outside the gate, so registers already found inside
    // it would conflict with that search.
    if (m_read_address_a_dff_signals.m_clock != nullptr) INFER_INTERNAL_ERROR("!port_a_has_rd_addr_dffs()");
    if (m_read_address_b_dff_signals.m_clock != nullptr) INFER_INTERNAL_ERROR("!port_b_has_rd_addr_dffs()");
    // Moves port B's address into port A's place, so the search below and the later tests need no
    // special case for the split.
    if (port == DB_OUT_DATAOUT_B) m_read_address_a_iterm_vec = m_read_address_b_iterm_vec;
  }
  const bool intact_tdp = is_intact_true_dual_port();
  if (split || !m_read_address_a_in_ram) {
    search_read_address_dffs(&m_read_address_a_iterm_vec, &m_read_address_a_dff_d_iterm_vec,
                             &m_read_address_a_dff_signals);
    // The agreement with the write side is required only of an intact true dual-port record, and
    // the configuration switch can turn the check off.
    if (!dont_check && intact_tdp && m_read_address_a_dff_signals.m_clock != nullptr) {
      if (is_mixed_width()) INFER_INTERNAL_ERROR("!is_mixed_width()");
      if (!tdp_keeps_read_address_dffs(PORT_A)) {
        // Dropping the registers clears the group and the D-input list together, leaving the port
        // without a recorded read address register.
        m_read_address_a_dff_signals = RAM_SECONDARY_SIGNALS{};
        m_read_address_a_dff_d_iterm_vec.clear();
      }
    }
  }
  DB_OUTPUT_PORT_TYPE type = DB_OUT_DATAOUT;
  unsigned width = m_read_data_width;
  if (split) {
    type = port;
    // The split view of port B uses port B's data width, even though its outputs are stored in
    // port A's lists.
    width = port == DB_OUT_DATAOUT ? m_read_data_width : m_read_data_width_b;
  }
  m_is_port_a_unconnected = false;
  // This call also determines whether port A's outputs are unused, through the last argument. The
  // valid flag is only ever raised here, so it relies on the reset in init_data.
  if (find_valid_dffs_on_output_port(m_sync_ram, type, width, &m_data_out_a_oterm_vec, &m_data_out_a_dff_q_oterm_vec,
                                     &m_data_out_a_dff_signals, m_is_port_a_unconnected))
    m_data_out_a_dffs_valid = true;
  if (intact_tdp) {
    if (!m_read_address_b_in_ram) {
      search_read_address_dffs(&m_read_address_b_iterm_vec, &m_read_address_b_dff_d_iterm_vec,
                               &m_read_address_b_dff_signals);
      if (!dont_check && m_read_address_b_dff_signals.m_clock != nullptr) {
        // Read registers of another width than the write address cannot read the written word:
        // they are dropped (the port reads through its output registers instead).
        const bool same_size =
            m_write_address_b_dff_d_iterm_vec.size() == m_read_address_b_dff_d_iterm_vec.size() ||
            is_write_port_unconnected(PORT_B);
        if (!same_size || !tdp_keeps_read_address_dffs(PORT_B)) {
          m_read_address_b_dff_signals = RAM_SECONDARY_SIGNALS{};
          m_read_address_b_dff_d_iterm_vec.clear();
        }
      }
    }
    m_is_port_b_unconnected = false;
    if (find_valid_dffs_on_output_port(m_sync_ram, DB_OUT_DATAOUT_B, m_read_data_width_b, &m_data_out_b_oterm_vec,
                                       &m_data_out_b_dff_q_oterm_vec, &m_data_out_b_dff_signals,
                                       m_is_port_b_unconnected))
      m_data_out_b_dffs_valid = true;
  }
  if (m_verbose) {
    infer_msg_debug(m_has_user_bypass_a ? "User bypass logic on port A exists"
                                        : "User bypass logic on port A does not exist");
    infer_msg_debug(m_has_user_bypass_b ? "User bypass logic on port B exists"
                                        : "User bypass logic on port B does not exist");
  }
}

// A synchronous gate is answered from the recorded output lists, with null for an idle port or an
// index past the end. The idle flags come from the caller rather than the record. An asynchronous
// gate is asked directly and the flags are ignored; a multiplexer record ends in an internal
// error.
CDB_SGATE_OTERM* OPT_RAM_POTENTIAL_CANDIDATE::get_ram_oterm_by_type(DB_OUTPUT_PORT_TYPE type, bool a_idle, bool b_idle,
                                                                    unsigned index) const {
  if (m_sync_ram != nullptr) {
    const bool port_b = type == DB_OUT_DATAOUT_B;
    if (port_b ? b_idle : a_idle) return nullptr;
    const OTERM_VEC& outputs = port_b ? m_data_out_b_oterm_vec : m_data_out_a_oterm_vec;
    return index < outputs.size() ? outputs[index] : nullptr;
  }
  if (m_async_ram != nullptr) return m_async_ram->get_oterm_by_type(type, static_cast<int>(index));
  INFER_INTERNAL_ERROR("unrecognized ram node");
}

// A synchronous gate states its block type itself. Other records derive it from the RAM style, and
// any style not listed gives 0.
int OPT_RAM_POTENTIAL_CANDIDATE::get_ram_block_type() const {
  if (m_sync_ram != nullptr) return m_sync_ram->get_ram_block_type();
  switch (m_ramstyle) {
    case ACF_RAMSTYLE_LOGIC:
      return 4;
    case ACF_RAMSTYLE_LUMTAB:
      return 5;
    case ACF_RAMSTYLE_HOLMET:
      return 8;
    default:
      return 0;
  }
}

// Asks the gate itself and not m_has_mif_name. A record built from a multiplexer has neither gate,
// so the pointer is null and the answer is false.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_mif() const {
  const CDB_SGATE_RAM_BASE* ram = m_sync_ram != nullptr ? static_cast<const CDB_SGATE_RAM_BASE*>(m_sync_ram)
                                                        : static_cast<const CDB_SGATE_RAM_BASE*>(m_async_ram);
  if (ram == nullptr) return false;
  const char* mif = ram->get_mif_file();
  return mif != nullptr && *mif != '\0';
}

// Loads the initial content and looks for a set bit. False also covers the cases without a file,
// with an unusable size or with content that could not be loaded, so it does not prove that the
// memory starts as zero.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_nonzero_power_up(CMP_FACADE* facade) const {
  if (m_sync_ram == nullptr) return false;
  const char* mif = m_sync_ram->get_mif_file();
  if (mif == nullptr || *mif == '\0') return false;
  // The product is formed in 64 bits because it can exceed 32: 36 bits by 134217728 words is
  // 4831838208, which the range check below rejects since the bit vector is indexed with 32 bits.
  const uint64_t read_bits = static_cast<uint64_t>(m_read_data_width) * m_ram_read_depth;
  uint64_t bits = read_bits;
  if (is_mixed_width_tdp() && m_is_port_a_unconnected)
    bits = static_cast<uint64_t>(m_read_data_width) * m_ram_write_depth;
  if (bits == 0 || bits > UINT32_MAX) return false;
  KTL_BOOL_VECTOR content;
  content.resize(static_cast<uint32_t>(bits), false);
  HDB_NAMESPACE* name_space = facade != nullptr ? facade->get_namespace() : nullptr;
  // The depth test protects the last word number, as depth - 1 would wrap around for an unsigned
  // 0. If reading in the read geometry fails, the write geometry is tried.
  const bool read = m_ram_read_depth > 0 &&
                    cdb_set_ram_content(&content, m_mif_filename.c_str(), 0, m_ram_read_depth - 1, m_ram_read_depth,
                                        m_read_data_width, name_space, nullptr);
  // The retry reads the whole write geometry: words 0 to the write depth - 1.
  if (!read && !(m_ram_write_depth > 0 &&
                 cdb_set_ram_content(&content, m_mif_filename.c_str(), 0, m_ram_write_depth - 1, m_ram_write_depth,
                                     m_write_data_width, name_space, nullptr)))
    return false;
  // The buffer may be sized from the write depth and so differ from the read size. With 8-bit
  // words, a read depth of 1024 and a write depth of 512, the buffer starts at 4096 bits; unless
  // loading resizes it, only those are scanned and not 8192.
  const uint64_t scan = std::min<uint64_t>(read_bits, content.size());
  for (uint64_t i = 0; i < scan; ++i)
    if (content[static_cast<uint32_t>(i)]) return true;
  return false;
}

// Applies to simple RAMs only; true dual-port records have is_mixed_width_tdp instead. Once both
// registered addresses are known, their lengths decide, and the recorded geometry must agree or an
// internal error is raised. A write of 1024 words by 8 bits read as 512 by 16 has 10 and 9 address
// bits, so it is mixed.
bool OPT_RAM_POTENTIAL_CANDIDATE::is_mixed_width() const {
  if (m_is_rom || m_is_true_dual_port) return false;
  const bool widths_differ = m_read_data_width != m_write_data_width;
  const bool depths_differ = m_ram_read_depth != m_ram_write_depth;
  if (!m_write_address_a_dff_d_iterm_vec.empty() && !m_read_address_a_dff_d_iterm_vec.empty()) {
    if (m_write_address_a_dff_d_iterm_vec.size() == m_read_address_a_dff_d_iterm_vec.size()) {
      if (widths_differ || depths_differ)
        INFER_INTERNAL_ERROR(
            "(m_read_data_width == m_write_data_width) && (m_ram_read_depth == m_ram_write_depth) || m_is_rom || "
            "m_is_true_dual_port");
      return false;
    }
    if (widths_differ) return true;
    INFER_ASSERT((m_read_data_width != m_write_data_width) || (m_ram_read_depth != m_ram_write_depth));
    return true;
  }
  // Before both registered addresses are known, the recorded widths and depths have to decide.
  return widths_differ || depths_differ;
}

// Compares port B with port A by read data width and write address width only. It does not test
// for true dual-port itself, and a port B value of 0 counts as not given.
bool OPT_RAM_POTENTIAL_CANDIDATE::is_mixed_width_tdp() const {
  return (m_read_data_width_b != 0 && m_read_data_width_b != m_read_data_width) ||
         (m_write_address_width_b != 0 && m_write_address_width_b != m_write_address_width);
}

// A port cannot write if its enable or its clock is missing or tied to ground. Port B of a record
// that is not true dual-port qualifies, since its enable is never filled in from the gate.
bool OPT_RAM_POTENTIAL_CANDIDATE::is_write_port_unconnected(char port) const {
  const bool b = port == PORT_B;
  const CDB_SGATE_ITERM* we = b ? m_write_enable_b_iterm : m_write_enable_a_iterm;
  const CDB_SGATE_ITERM* clock = b ? m_write_enable_b_dff_signals.m_clock : m_write_enable_a_dff_signals.m_clock;
  return we == nullptr || we->is_gnd() || clock == nullptr || clock->is_gnd();
}

bool OPT_RAM_POTENTIAL_CANDIDATE::is_one_of_the_write_ports_unconnected() const {
  return is_write_port_unconnected(PORT_A) || is_write_port_unconnected(PORT_B);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::are_both_write_ports_unconnected() const {
  return is_write_port_unconnected(PORT_A) && is_write_port_unconnected(PORT_B);
}

// These flags are set by get_read_logic; before it runs both are false, and the read ports appear
// connected.
bool OPT_RAM_POTENTIAL_CANDIDATE::is_one_of_the_read_ports_unconnected() const {
  return m_is_port_a_unconnected || m_is_port_b_unconnected;
}

// Narrower than is_write_port_unconnected: a write clock tied to ground does not count as idle
// here, only a missing one.
bool OPT_RAM_POTENTIAL_CANDIDATE::is_tdp_and_port_a_read_and_write_unconnected() const {
  INFER_ASSERT(m_is_true_dual_port);
  const bool write_a_idle =
      opt_ram_is_tied_to_gnd(m_write_enable_a_iterm) || m_write_enable_a_dff_signals.m_clock == nullptr;
  return write_a_idle && m_is_port_a_unconnected;
}

bool OPT_RAM_POTENTIAL_CANDIDATE::is_tdp_and_port_b_read_and_a_write_unconnected() const {
  INFER_ASSERT(m_is_true_dual_port);
  return is_write_port_unconnected(PORT_A) && m_is_port_b_unconnected;
}

// Either list is enough, so byte enables count whether or not they are registered. An unknown port
// value raises an internal error here instead of being taken as port A.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_port_byte_enable(char port) const {
  if (port == PORT_A) return !m_byte_enable_a_dff_d_iterm_vec.empty() || !m_byte_enable_a_iterm_vec.empty();
  if (port == PORT_B) return !m_byte_enable_b_dff_d_iterm_vec.empty() || !m_byte_enable_b_iterm_vec.empty();
  INFER_INTERNAL_ERROR("Unknown port");
}

bool OPT_RAM_POTENTIAL_CANDIDATE::has_byte_enable() const {
  return has_port_byte_enable(PORT_A) || has_port_byte_enable(PORT_B);
}

// The terminals are compared position by position, so the same signals in another bit order do not
// match. Two empty lists do not match either, which keeps ports without an address from being
// paired.
bool OPT_RAM_POTENTIAL_CANDIDATE::check_for_same_source(const ITERM_VEC* a, const ITERM_VEC* b) const {
  if (a->empty() || a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if (!rtl_iterms_have_same_source((*a)[i], (*b)[i])) return false;
  return true;
}

// For an intact true dual-port record both ports need data registers; otherwise port A alone
// decides.
bool OPT_RAM_POTENTIAL_CANDIDATE::are_data_inputs_registered() const {
  return m_data_in_a_dff_signals.m_clock != nullptr &&
         (!is_intact_true_dual_port() || m_data_in_b_dff_signals.m_clock != nullptr);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::are_write_addresses_registered() const {
  return m_write_address_a_dff_signals.m_clock != nullptr &&
         (!is_intact_true_dual_port() || m_write_address_b_dff_signals.m_clock != nullptr);
}

namespace {

// Port A's write-enable group equals its other write group; for an intact true dual-port record
// also port B's, where a port-B group clocked by 0 counts as equal and one without clock adds
// nothing.
bool write_groups_equal(bool intact_tdp, const RAM_SECONDARY_SIGNALS& we_a, const RAM_SECONDARY_SIGNALS& other_a,
                        const RAM_SECONDARY_SIGNALS& we_b, const RAM_SECONDARY_SIGNALS& other_b) {
  bool same = we_a == other_a;
  // A port B group without a working clock registers nothing, so port A's result stands alone.
  if (!intact_tdp || other_b.m_clock == nullptr || other_b.m_clock->is_gnd()) return same;
  return same && we_b == other_b;
}

}  // namespace

bool OPT_RAM_POTENTIAL_CANDIDATE::do_din_and_we_dffs_have_the_same_signals() const {
  return write_groups_equal(is_intact_true_dual_port(), m_write_enable_a_dff_signals, m_data_in_a_dff_signals,
                            m_write_enable_b_dff_signals, m_data_in_b_dff_signals);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::do_wr_addr_and_we_dffs_have_the_same_signals() const {
  return write_groups_equal(is_intact_true_dual_port(), m_write_enable_a_dff_signals, m_write_address_a_dff_signals,
                            m_write_enable_b_dff_signals, m_write_address_b_dff_signals);
}

// One clear on an enable, data or address register is enough. Port B's registers count only for an
// intact true dual-port record.
bool OPT_RAM_POTENTIAL_CANDIDATE::does_write_logic_have_aclear() const {
  if (m_write_enable_a_dff_signals.m_clear || m_data_in_a_dff_signals.m_clear || m_write_address_a_dff_signals.m_clear)
    return true;
  return is_intact_true_dual_port() && (m_write_enable_b_dff_signals.m_clear || m_data_in_b_dff_signals.m_clear ||
                                        m_write_address_b_dff_signals.m_clear);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::has_read_address_clock_enable() const {
  return m_read_address_a_dff_signals.m_clock_enable != nullptr ||
         (is_intact_true_dual_port() && m_read_address_b_dff_signals.m_clock_enable != nullptr);
}

// Each port needs both register stages itself; address registers on one port and output registers
// on the other do not add up.
bool OPT_RAM_POTENTIAL_CANDIDATE::are_both_dout_and_rdaddr_registered() const {
  const bool a = m_read_address_a_dff_signals.m_clock != nullptr && m_data_out_a_dff_signals.m_clock != nullptr;
  if (!a || !is_intact_true_dual_port()) return a;
  return m_read_address_b_dff_signals.m_clock != nullptr && m_data_out_b_dff_signals.m_clock != nullptr;
}

// Before the choice of read registers, the output register groups are inspected. Afterwards the
// read address groups describe the chosen registers, and these are output registers only if
// m_use_data_out_dffs_as_read_address_dffs is set; with true address registers the answer is
// therefore false.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_clken_on_dout_regs() const {
  const bool tdp = is_intact_true_dual_port();
  if (!m_read_registers_chosen)
    return m_data_out_a_dff_signals.m_clock_enable != nullptr ||
           (tdp && m_data_out_b_dff_signals.m_clock_enable != nullptr);
  if (!m_use_data_out_dffs_as_read_address_dffs) return false;
  return m_read_address_a_dff_signals.m_clock_enable != nullptr ||
         (tdp && m_read_address_b_dff_signals.m_clock_enable != nullptr);
}

// Follows the same two stages as has_clken_on_dout_regs, for the clear. Both must be changed
// together if the meaning of the read address groups after the choice changes.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_aclear_on_dout_regs() const {
  const bool tdp = is_intact_true_dual_port();
  if (!m_read_registers_chosen)
    return m_data_out_a_dff_signals.m_clear != nullptr || (tdp && m_data_out_b_dff_signals.m_clear != nullptr);
  if (!m_use_data_out_dffs_as_read_address_dffs) return false;
  return m_read_address_a_dff_signals.m_clear != nullptr || (tdp && m_read_address_b_dff_signals.m_clear != nullptr);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::has_to_use_aclear_emulation() const {
  return m_emulate_read_address_clear || m_emulate_data_out_clear;
}

// Each port is compared with itself only, so ports A and B may run on different clocks and still
// pass.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_same_read_write_clocks() const {
  if (!write_clock_matches_read(PORT_A)) return false;
  return !is_intact_true_dual_port() || write_clock_matches_read(PORT_B);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::write_clock_matches_read(char port) const {
  const bool b = port == PORT_B;
  const CDB_SGATE_ITERM* clock = (b ? m_write_enable_b_dff_signals : m_write_enable_a_dff_signals).m_clock;
  if (rtl_iterms_have_same_source(clock, (b ? m_read_address_b_dff_signals : m_read_address_a_dff_signals).m_clock))
    return true;
  // A write clock tied to a constant never triggers a write, so it cannot conflict with the read
  // clock.
  if (clock != nullptr && clock->is_vcc_or_gnd()) return true;
  // Until the read registers are chosen, output registers are still candidates, so sharing their
  // clock counts as well.
  return !m_read_registers_chosen &&
         rtl_iterms_have_same_source(clock, (b ? m_data_out_b_dff_signals : m_data_out_a_dff_signals).m_clock);
}

// A true dual-port record must have two active writers and at least one idle read side. The output
// registers of the remaining read side are then looked for on whichever port still reads.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_one_reg_read_dout_and_two_write_ports() const {
  if (m_is_true_dual_port) {
    if (!m_is_port_a_unconnected && !m_is_port_b_unconnected) return false;
    if (is_write_port_unconnected(PORT_A) || is_write_port_unconnected(PORT_B)) return false;
  }
  if (m_is_port_b_unconnected && m_data_out_a_dff_signals.m_clock != nullptr) return true;
  if (m_is_port_a_unconnected) return m_data_out_b_dff_signals.m_clock != nullptr;
  return false;
}

// Asks a similar question through the flag that output registers serve as read address registers,
// and not through the output groups. Exactly one read side must be idle; with both idle or both
// used the answer is false.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_one_reg_read_dout_and_two_write_ports_meta() const {
  return m_is_true_dual_port && !is_write_port_unconnected(PORT_A) && !is_write_port_unconnected(PORT_B) &&
         m_use_data_out_dffs_as_read_address_dffs && (m_is_port_a_unconnected != m_is_port_b_unconnected);
}

// Splitting is tried only if port A is the sole writer and at least one read side is idle.
bool OPT_RAM_POTENTIAL_CANDIDATE::should_try_splitting() const {
  if (!m_is_true_dual_port || !is_one_of_the_read_ports_unconnected() || is_write_port_unconnected(PORT_A))
    return false;
  return is_write_port_unconnected(PORT_B);
}
