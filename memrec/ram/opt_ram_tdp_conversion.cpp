// Conversion of a true dual-port RAM candidate into one orvsyncram in bidirectional dual-port (or
// quad-port) mode, and the pass-through logic of one pair of writing and reading port: the block
// reads old data where a port reads the word another (or the same) port writes in that cycle.
#include "cdb_sgate_component.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "ktl_bool_vector_sys.h"
#include "opt_ram_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sfv_hint_managers.h"
#include "sutil_sgate_util.h"

namespace {

// These tags are the last argument of create_bypass_dff and name the signal that the new register
// delays: write data, read address, write address or write enable.
constexpr int BYPASS_WRITE_DATA = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_DATA;
constexpr int BYPASS_READ_ADDRESS = SYNTH::SFV::RAM_BYPASS_FF_HINT::READ_ADDRESS;
constexpr int BYPASS_WRITE_ADDRESS = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_ADDRESS;
constexpr int BYPASS_WRITE_ENABLE = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_ENABLE;

// Bounds-checked read of a terminal vector. The loops below run to the nominal address or data
// width, and a vector shorter than that yields null instead of a read past its end.
template <typename T>
T* at(const std::vector<T*>& v, size_t i) {
  return i < v.size() ? v[i] : nullptr;
}

}  // namespace

// Collects what the mixed-width slice selection needs to know about one pair of ports. Each flag
// picks a whole side on its own: port_b_reads picks the reading side, port_b_writes the writing
// side. The select path and the data path both build their description here, so they work from the
// same terminals and widths.
OPT_RAM_CANDIDATE::MIXED_WIDTH_PORTS OPT_RAM_CANDIDATE::true_dual_port_mixed_width_ports(bool registered,
                                                                                        bool port_b_writes,
                                                                                        bool port_b_reads) {
  MIXED_WIDTH_PORTS p;
  p.registered = registered;
  // In this structure port_b says that port B is the writing port, and dual_port says that port B
  // is the reading port. They are not synonyms, and exchanging them would pair the wrong address
  // with the wrong data.
  p.port_b = port_b_writes;
  p.dual_port = port_b_reads;
  // The reading side.
  p.read_address_width = static_cast<unsigned>(port_b_reads ? m_read_address_width_b : m_read_address_width);
  p.read_data_width = static_cast<unsigned>(port_b_reads ? m_read_data_width_b : m_read_data_width);
  // The address is handed over twice: here as seen at the D inputs of the address registers, and
  // in read_address as the component's own address input.
  p.read_address_d = port_b_reads ? &m_read_address_b_dff_d_iterm_vec : &m_read_address_a_dff_d_iterm_vec;
  p.read_signals = port_b_reads ? m_read_address_b_dff_signals : m_read_address_a_dff_signals;
  p.read_address = port_b_reads ? &m_comp_address_b_iterm_vec : &m_comp_address_a_iterm_vec;
  p.read_data = port_b_reads ? &m_data_out_b_oterm_vec : &m_data_out_a_oterm_vec;
  p.read_address_enable = port_b_reads ? m_comp_address_stall_b_iterm : m_comp_address_stall_a_iterm;
  // The writing side.
  p.write_address_width = static_cast<unsigned>(port_b_writes ? m_write_address_width_b : m_write_address_width);
  p.write_data_width = static_cast<unsigned>(port_b_writes ? m_write_data_width_b : m_write_data_width);
  p.write_address_d = port_b_writes ? &m_write_address_b_dff_d_iterm_vec : &m_write_address_a_dff_d_iterm_vec;
  p.write_address_signals = port_b_writes ? m_write_address_b_dff_signals : m_write_address_a_dff_signals;
  p.write_data = port_b_writes ? &m_comp_data_in_b_iterm_vec : &m_comp_data_in_a_iterm_vec;
  p.write_signals = port_b_writes ? m_write_port_b_signals : m_write_port_a_signals;
  p.write_enable = port_b_writes ? m_comp_write_enable_b_iterm : m_comp_write_enable_a_iterm;
  // Depths of the spare-top-bit rule: port B's words are counted from its own address width.
  const long port_b_depth = 1L << (port_b_reads ? m_read_address_width_b : m_write_address_width_b);
  // The side that is port B gets two to the power of its address width for both its actual and its
  // RAM depth, so an address width of 9 gives 512 words for each. The side that is port A keeps
  // the depths measured for the candidate.
  p.actual_write_depth = port_b_writes ? port_b_depth : m_actual_write_depth;
  p.ram_write_depth = port_b_writes ? port_b_depth : m_ram_write_depth;
  p.ram_read_depth = port_b_reads ? port_b_depth : m_ram_read_depth;
  p.actual_read_depth = port_b_reads ? port_b_depth : m_actual_read_depth;
  return p;
}

// Builds the hit signal of one port pair: an AND of the write enable and, per address bit, an
// inverted XOR of write and read address. The result is 1 when a write happens to the very word
// being read. With registered set, the write side goes through bypass registers, so a write of the
// previous cycle is compared.
CDB_SGATE_OTERM* OPT_RAM_CANDIDATE::create_true_dual_port_bypass_select(CDB_SGATE_NODE* name_node, bool registered,
                                                                        bool port_b_writes, bool port_b_reads) {
  // With two port widths the addresses of port A and port B count different words, so a plain
  // bit-by-bit comparison would be wrong and the slice selection takes over. A port paired with
  // itself has one width on both sides and does not need it.
  if (is_mixed_width_tdp() && port_b_writes != port_b_reads)
    return create_bypass_select_mixed_width(true_dual_port_mixed_width_ports(registered, port_b_writes, port_b_reads));
  RAM_SECONDARY_SIGNALS read_signals = port_b_reads ? m_read_address_b_dff_signals : m_read_address_a_dff_signals;
  // Whether the read address is delayed depends on the reading port alone, not on the registered
  // argument, which governs the write side.
  const bool read_registered = read_signals.m_clock != nullptr;
  CDB_SGATE_ITERM* write_enable = port_b_writes ? m_comp_write_enable_b_iterm : m_comp_write_enable_a_iterm;
  RAM_SECONDARY_SIGNALS write_signals = port_b_writes ? m_write_port_b_signals : m_write_port_a_signals;
  RAM_SECONDARY_SIGNALS write_address_signals =
      port_b_writes ? m_write_address_b_dff_signals : m_write_address_a_dff_signals;
  const ITERM_VEC& write_address = port_b_writes ? m_write_address_b_dff_d_iterm_vec : m_write_address_a_dff_d_iterm_vec;
  const ITERM_VEC& read_address_d = port_b_reads ? m_read_address_b_dff_d_iterm_vec : m_read_address_a_dff_d_iterm_vec;
  // An unregistered read address is the reading port's own component address.
  const ITERM_VEC& read_address = port_b_reads ? m_comp_address_b_iterm_vec : m_comp_address_a_iterm_vec;
  auto* gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, true);
  m_netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, name_node, "and");
  // The registered form delays the write enable with the writing port's own signals, in step with
  // the write address below. The other form adds an input without a driver to the gate and copies
  // the connection of the component's write enable onto it.
  if (registered)
    rtl_insert_comb_fanin(gate, create_bypass_dff(write_enable, &write_signals, port_b_reads,
                                                  BYPASS_WRITE_ENABLE)->get_oterm(0));
  else
    sutil_copy_fanin(write_enable, rtl_insert_comb_fanin(gate, nullptr));
  // One XOR per address bit. For write address 5 (101) and read address 4 (100) the lowest XOR
  // gives 1 and the other two give 0, so one inverted input of the AND is 0 and there is no hit.
  // With no address bits the write enable alone decides.
  for (int k = 0; k < m_write_address_width; ++k) {
    auto* x = new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, true);
    m_netlist->add_node(x, true);
    sutil_create_synthesized_name(x, name_node, "xor");
    if (registered)
      rtl_insert_comb_fanin(x, create_bypass_dff(at(write_address, k), &write_address_signals, port_b_reads,
                                                 BYPASS_WRITE_ADDRESS)->get_oterm(0));
    else
      sutil_copy_fanin(at(write_address, k), rtl_insert_comb_fanin(x, nullptr));
    // A registered read is compared through a delayed copy of the D-side address, which is the
    // address whose data the port is showing. Using the undelayed D input here would compare
    // against the next read.
    if (read_registered)
      rtl_insert_comb_fanin(x, create_bypass_dff(at(read_address_d, k), &read_signals, port_b_reads,
                                                 BYPASS_READ_ADDRESS)->get_oterm(0));
    else
      sutil_copy_fanin(at(read_address, k), rtl_insert_comb_fanin(x, nullptr));
    // XOR is 1 where the bits differ, so the input is inverted to mean equal. Without the
    // inversion the AND would report a hit when every address bit differs.
    rtl_insert_comb_fanin(gate, x->get_oterm(0))->invert();
  }
  return gate->get_oterm(0);
}

// Puts a two-input multiplexer behind each output bit of the reading port. Data input 0 is the RAM
// output, data input 1 the write data, and the select is the address hit of the port pair, refined
// per bit. Called once per pair, so a reading port can collect a chain of these multiplexers.
void OPT_RAM_CANDIDATE::create_true_dual_port_bypass_logic(CDB_SGATE_NODE* name_node, bool registered,
                                                           bool port_b_writes, bool port_b_reads) {
  auto hints = SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance();
  // Hints are gathered only when a manager exists, wants them, and synthesis is not running in
  // parallel. The flag is set before the mixed-width branch, so both ways of building the logic
  // run with a value that belongs to this call.
  m_pass_through_report = hints && hints->collects_hints() && !cdb_sgate_synthesis_is_running_in_parallel();
  if (is_mixed_width_tdp()) {
    // Ports of two widths: one port writes, the other reads, through the mixed-width slice selection.
    if (port_b_writes == port_b_reads)
      INFER_INTERNAL_ERROR("(!use_port_b_write && use_port_b_read) || (use_port_b_write && !use_port_b_read)");
    // The slice selection builds the complete pass-through for this pair, so nothing of the
    // equal-width code below may run after it.
    create_bypass_logic_mixed_width(true_dual_port_mixed_width_ports(registered, port_b_writes, port_b_reads));
    return;
  }
  // One address comparison serves the whole word. It is built ahead of the loop so that the data
  // bits share it instead of repeating the comparator.
  CDB_SGATE_OTERM* select = create_true_dual_port_bypass_select(name_node, registered, port_b_writes, port_b_reads);
  KTL_BOOL_VECTOR content;
  bool read_layout = true;
  // Initial content matters only for the registered form, whose registers hold a value before the
  // first write, and only if the output registers are not used as read address registers.
  // check_for_init_state may still turn the flag off. The data registers and the select below both
  // follow the final value, so they agree on whether content is in play.
  bool use_initial_content = registered && !m_use_data_out_dffs_as_read_address_dffs;
  if (use_initial_content) use_initial_content = check_for_init_state(&content, read_layout);
  const OTERM_VEC& read_data = port_b_reads ? m_data_out_b_oterm_vec : m_data_out_a_oterm_vec;
  const ITERM_VEC& write_data = port_b_writes ? m_comp_data_in_b_iterm_vec : m_comp_data_in_a_iterm_vec;
  RAM_SECONDARY_SIGNALS write_signals = port_b_writes ? m_write_port_b_signals : m_write_port_a_signals;
  ITERM_VEC* byte_enables = port_b_writes ? &m_comp_byteena_b_iterm_vec : &m_comp_byteena_a_iterm_vec;
  const char letter = port_b_writes ? 'b' : 'a';
  for (int i = 0; i < m_write_data_width; ++i) {
    auto* mux = new CDB_SGATE_MUX(nullptr);
    m_netlist->add_node(mux, true);
    sutil_create_synthesized_name(mux, name_node, "mux");
    static const DB_INPUT_PORT_TYPE types[3] = {DB_IN_MUX_DATA0, DB_IN_MUX_DATA1, DB_IN_MUX_SEL};
    // The slot numbers are the contract for the rest of the loop: 0 takes the RAM data, 1 the
    // write data and 2 the select. The terms have to exist before get_ordered_input_term can hand
    // them out.
    for (int slot = 0; slot < 3; ++slot) mux->set_ordered_input_term(slot, mux->create_input_term(types[slot], 0));
    if (CDB_SGATE_OTERM* out = at(read_data, i)) {
      // The order matters. The multiplexer first takes over the loads of the RAM output, and only
      // then becomes its load. The other way round it would adopt its own data input and drive
      // itself.
      mux->get_oterm(0)->adopt_fanouts(out);
      out->insert_fanout(mux->get_ordered_input_term(0));
    }
    if (registered) {
      // Write data is delayed with the same writing-port signals as the write enable in the
      // select, so data and hit describe the same write. An undelayed word here would show the
      // data of a later write.
      CDB_SGATE_NODE* dff = create_bypass_dff(at(write_data, i), &write_signals, port_b_reads, BYPASS_WRITE_DATA);
      if (use_initial_content) add_init_state(&content, dff, i, true);
      dff->get_oterm(0)->insert_fanout(mux->get_ordered_input_term(1));
    } else {
      sutil_copy_fanin(at(write_data, i), mux->get_ordered_input_term(1));
    }
    // The shared hit is passed on together with the bit number and the writing port's byte
    // enables, so that a bit whose byte is not written can keep showing the RAM data. The letter
    // names the writing port, not the reading one.
    CDB_SGATE_OTERM* enable =
        get_enable_for_bit(select, static_cast<unsigned>(i), byte_enables, name_node, registered, port_b_reads, letter);
    CDB_SGATE_OTERM* shown = get_init_for_select(enable, name_node, registered, use_initial_content, port_b_reads, letter);
    if (shown != nullptr) shown->insert_fanout(mux->get_ordered_input_term(2));
  }
}

// Creates the component, adds pass-through logic where the block's own behaviour differs from the
// wanted one, sets the parameters and connects the pins. The internal errors state what earlier
// steps must have settled, such as absent clears and clocked addresses. Port A runs on clock 0,
// port B on clock 0 or clock 1.
void OPT_RAM_CANDIDATE::do_true_dual_port_conversion() {
  // The second component type is taken only when the family has the second kind of block and lacks
  // the first. A family with both gets the ordinary type.
  const int type = (m_family_info->has_sync_block_ram_2() && !m_family_info->has_sync_block_ram_1())
                       ? CDB_SGATE_COMPONENT_ORVSYNCRAM_2
                       : CDB_SGATE_COMPONENT_ORVSYNCRAM;
  CDB_SGATE_COMPONENT* c = create_component(type);
  if (m_name_node->get_sgate_type() != CDB_SGATE_SYNCHRONOUS_RAM_ENUM)
    INFER_INTERNAL_ERROR("get_name_node()->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM");
  if (cdb_sgate_synthesis_is_running_in_parallel() && CDB_SGATE_NETLIST::formal_verification_is_on())
    INFER_INTERNAL_ERROR("!CDB_SGATE_NETLIST::formal_verification_is_on()");
  if (CDB_SGATE_NETLIST::formal_verification_is_on()) issue_formal_verification_warning_orvsyncram(c);
  const bool u = m_use_data_out_dffs_as_read_address_dffs;
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR a0 = m_read_during_write_behavior, b0 = m_rdw_port_b;
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR ma = m_rdw_mixed_ports_a, mb = m_rdw_mixed_ports_b;
  // Port B counts as writing unless its write enable is tied to 0. An absent write enable is not
  // tied to 0 and therefore leaves this true.
  const bool b_writes = !opt_ram_is_tied_to_gnd(m_write_enable_b_ram_iterm);
  if (m_needs_pass_through) {
    // When multiplexers are needed but not allowed, the conversion still goes on. It reports the
    // fact, and the block's own read-during-write behaviour stays visible.
    if (!m_pass_through_allowed) {
      issue_no_bypass_mux_message(c);
    } else {
      auto newish = [](CDB_RAM_READ_DURING_WRITE_BEHAVIOR m) {
        return m == CDB_RAM_RDW_NEW_DATA || m == CDB_RAM_RDW_DELAYED_NEW_DATA;
      };
      // {condition, registered, port B writes, port B reads}, in this order.
      const struct {
        // Example: with u false, port B writing and every mode set to old data, the unregistered
        // rows fail, while the registered rows for B writes, A reads and for A writes, B reads
        // both hold, so two pairs are built. With u true, a registered row needs new or delayed
        // new data as its mixed-port mode, and the unregistered rows drop out.
        bool condition, registered, b_write, b_read;
      } rows[] = {
          {!u && a0 == CDB_RAM_RDW_NEW_DATA, false, false, false},
          {!u && b_writes && b0 == CDB_RAM_RDW_NEW_DATA, false, true, true},
          {!u && b_writes && ma == CDB_RAM_RDW_NEW_DATA, false, true, false},
          {b_writes && (!u || newish(ma)), true, true, false},
          {!u && mb == CDB_RAM_RDW_NEW_DATA, false, false, true},
          {!u || newish(mb), true, false, true},
      };
      bool built = false;
      // Row order sets priority. A later call takes over the RAM output's present load, which is
      // the earlier multiplexer's data input 0, and so lands between the RAM and that multiplexer.
      // The earlier row stays nearest to the loads and wins when both hit. For port A, its own
      // unregistered write therefore outranks a write from port B.
      for (const auto& row : rows) {
        if (!row.condition) continue;
        create_true_dual_port_bypass_logic(m_name_node, row.registered, row.b_write, row.b_read);
        built = true;
      }
      if (built) issue_bypass_mux_warning_orvsyncram(c);
    }
  }
  issue_any_applicable_changed_functionality_warning_orvsyncram(c);
  // Nothing in this conversion emulates a clear, so a candidate that still asks for it must not
  // get this far.
  if (m_emulate_read_address_clear) INFER_INTERNAL_ERROR("!this->m_emulate_read_address_clear");
  if (m_emulate_data_out_clear) INFER_INTERNAL_ERROR("!this->m_emulate_data_out_clear");
  set_text(c, "OPERATION_MODE", m_is_quad_port ? "QUAD_PORT" : "BIDIR_DUAL_PORT");
  set_width_and_depth_parameters(c);
  // Port B's registers share one clock choice: the second clock in a dual-clock RAM, otherwise the
  // clock of port A. The parameters for output, address, data, write control, byte enable and read
  // enable must name the same one.
  const char* clock_b = m_is_dual_clock ? "CLOCK1" : "CLOCK0";
  set_text(c, "OUTDATA_REG_A", m_data_out_a_dff_signals.m_clock != nullptr ? "CLOCK0" : "UNREGISTERED");
  // Without a read enable the pin is left unconnected. For port B the clock of the read control
  // register is likewise set only when there is an enable to register.
  if (m_comp_read_enable_a_iterm != nullptr) {
    if (m_inference->is_verbose()) infer_msg_debug("Read enable connected to port A");
    connect(c, m_comp_read_enable_a_iterm, "rden_a", 0);
  }
  set_text(c, "OUTDATA_REG_B", m_data_out_b_dff_signals.m_clock != nullptr ? clock_b : "UNREGISTERED");
  set_text(c, "ADDRESS_REG_B", clock_b);
  set_text(c, "INDATA_REG_B", clock_b);
  set_text(c, "WRCONTROL_WRADDRESS_REG_B", clock_b);
  if (has_port_byte_enable('b')) set_text(c, "BYTEENA_REG_B", clock_b);
  if (m_comp_read_enable_b_iterm != nullptr) {
    if (m_inference->is_verbose()) infer_msg_debug("Read enable connected to port B");
    connect(c, m_comp_read_enable_b_iterm, "rden_b", 0);
    set_text(c, "RDCONTROL_REG_B", clock_b);
  }
  // Address and output registers must have no clear in this mode. Once these four checks hold, the
  // aclr0 and aclr1 connections near the end receive null terminals, in agreement with the NONE
  // parameters set next.
  if (m_read_address_a_dff_signals.m_clear != nullptr)
    INFER_INTERNAL_ERROR("this->m_read_address_a_dff_signals.clear_iterm == NULL");
  if (m_read_address_b_dff_signals.m_clear != nullptr)
    INFER_INTERNAL_ERROR("this->m_read_address_b_dff_signals.clear_iterm == NULL");
  if (m_data_out_a_dff_signals.m_clear != nullptr)
    INFER_INTERNAL_ERROR("this->m_data_out_a_dff_signals.clear_iterm == NULL");
  if (m_data_out_b_dff_signals.m_clear != nullptr)
    INFER_INTERNAL_ERROR("this->m_data_out_b_dff_signals.clear_iterm == NULL");
  for (const char* p : {"INDATA_ACLR_A", "WRCONTROL_ACLR_A", "ADDRESS_ACLR_A", "ADDRESS_ACLR_B", "OUTDATA_ACLR_B"})
    set_text(c, p, "NONE");
  // These values are set ahead of the same-port choice, so a mode chosen there is applied after
  // them.
  if (m_is_quad_port) {
    set_text(c, "READ_DURING_WRITE_MODE_PORT_A", "DONT_CARE");
    set_text(c, "READ_DURING_WRITE_MODE_PORT_B", "DONT_CARE");
  }
  // Old data without a user bypass needs a family that supports it, and u then decides which of
  // two mode names is used. Without support the port must pass is_exclusive_rdw. New data needs an
  // explicit mode only with byte enables. In the remaining cases, such as old data with a user
  // bypass, the parameter is not touched.
  auto same_port_mode = [&](CDB_RAM_READ_DURING_WRITE_BEHAVIOR mode, bool user_bypass, char port, const char* parameter,
                            const char* error) {
    if (mode == CDB_RAM_RDW_OLD_DATA && !user_bypass) {
      if (m_family_info->ram_can_do_tdp_same_port_old_data()) {
        set_text(c, parameter, u ? "OLD_DATA" : "NEW_DATA_WITH_NBE_READ");
      } else {
        if (!is_exclusive_rdw(port)) INFER_INTERNAL_ERROR(error);
        set_text(c, parameter, "NEW_DATA_NO_NBE_READ");
      }
    } else if (mode == CDB_RAM_RDW_NEW_DATA && has_port_byte_enable(port)) {
      set_text(c, parameter, "NEW_DATA_WITH_NBE_READ");
    }
  };
  same_port_mode(a0, m_use_user_bypass_a, 'a', "READ_DURING_WRITE_MODE_PORT_A",
                 "this->m_family_info->ram_can_do_tdp_same_port_old_data() || is_exclusive_rdw(PORT_A)");
  same_port_mode(b0, m_use_user_bypass_b, 'b', "READ_DURING_WRITE_MODE_PORT_B",
                 "this->m_family_info->ram_can_do_tdp_same_port_old_data() || is_exclusive_rdw(PORT_B)");
  set_ram_block_type_parameter(c);
  if (!m_mif_filename.empty()) {
    if (has_missing_mif()) INFER_INTERNAL_ERROR((std::string("Missing MIF: ") + m_mif_filename).c_str());
    set_text(c, "INIT_FILE", m_mif_filename);
    // The file follows port B's words when port B is the wider one: with 8 bits on A and 32 on B
    // the layout is port_b. With the widths exchanged the parameter is not set.
    if (is_mixed_width_tdp() && m_read_data_width < m_read_data_width_b) set_text(c, "INIT_FILE_LAYOUT", "port_b");
  }
  // A port may lack a read address clock only if its output is unused while the other port's
  // output is used. With both outputs unused the exception does not apply. The check for port B
  // mirrors this one.
  if (m_read_address_a_dff_signals.m_clock == nullptr && !(m_is_outport_a_unconnected && !m_is_outport_b_unconnected))
    INFER_INTERNAL_ERROR(
        "this->m_read_address_a_dff_signals.clock_iterm != NULL || ( is_outport_a_unconnected() && "
        "!is_outport_b_unconnected() )");
  if (m_read_address_b_dff_signals.m_clock == nullptr && !(m_is_outport_b_unconnected && !m_is_outport_a_unconnected))
    INFER_INTERNAL_ERROR(
        "this->m_read_address_b_dff_signals.clock_iterm != NULL || ( is_outport_b_unconnected() && "
        "!is_outport_a_unconnected() )");
  // One parameter covers both directions between the ports, so old data in either direction sets
  // it. It is left out for two clocks, and for large blocks in a family that cannot give old data
  // there. Past those exceptions the family must support the mode.
  if ((ma == CDB_RAM_RDW_OLD_DATA || mb == CDB_RAM_RDW_OLD_DATA) && !m_is_dual_clock &&
      !(m_uses_large_block && !m_family_info->ram_can_do_large_block_old_data())) {
    if (!m_family_info->ram_can_do_tdp_mixed_ports_old_data())
      INFER_INTERNAL_ERROR("m_family_info->ram_can_do_tdp_mixed_ports_old_data()");
    set_text(c, "READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA");
  }
  if (m_family_info->ram_power_up_uninitialized()) set_text(c, "power_up_uninitialized", "true");
  set_force_to_zero_parameters(c);
  // A ROM leaves its write enables and data inputs unconnected.
  if (!m_is_rom) {
    connect(c, m_comp_write_enable_a_iterm, "wren_a", 0);
    connect(c, m_comp_write_enable_b_iterm, "wren_b", 0);
    connect_bus(c, m_comp_data_in_a_iterm_vec, "data_a");
    connect_bus(c, m_comp_data_in_b_iterm_vec, "data_b");
  }
  connect_bus(c, m_comp_byteena_a_iterm_vec, "byteena_a");
  connect_bus(c, m_comp_byteena_b_iterm_vec, "byteena_b");
  // In quad-port mode each port has separate write and read addresses: the write addresses take
  // the usual pins and the read addresses the address2 pins. Otherwise a port has a single address
  // for both.
  if (m_is_quad_port) {
    connect_bus(c, m_write_address_a_dff_d_iterm_vec, "address_a");
    connect_bus(c, m_write_address_b_dff_d_iterm_vec, "address_b");
    connect_bus(c, m_read_address_a_dff_d_iterm_vec, "address2_a");
    connect_bus(c, m_read_address_b_dff_d_iterm_vec, "address2_b");
  } else {
    connect_bus(c, m_comp_address_a_iterm_vec, "address_a");
    connect_bus(c, m_comp_address_b_iterm_vec, "address_b");
  }
  connect(c, m_comp_signals0.m_clock, "clock0", 0);
  if (m_comp_signals1.m_clock != nullptr) {
    connect(c, m_comp_signals1.m_clock, "clock1", 0);
    connect(c, m_comp_signals1.m_clock_enable, "clocken1", 0);
  }
  connect(c, m_read_address_a_dff_signals.m_clear, "aclr0", 1);
  connect(c, m_data_out_a_dff_signals.m_clear, "aclr1", 1);
  // At this point a RAM output with a pass-through drives data input 0 of a multiplexer in place
  // of its former loads, and the call works on the outputs in that state.
  deal_with_data_out_oterm_vecs(c);
  add_orvsyncram_to_infer_msg_list(c);
}
