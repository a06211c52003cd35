// Pass-through logic of a RAM candidate whose read and write ports have the same width: the memory
// block returns old data (or don't care) when an address is read in the cycle it is written, so a
// multiplexer per read bit shows the data being written instead while the write is enabled for that
// bit and the addresses agree. Built in the gate netlist next to the new component, from host
// multiplexers, and/xor/or gates and bypass registers, all named after the RAM's name node.
#include "cdb_sgate_component.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_netlist.h"
#include "cfg.h"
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

// The kind passed to create_bypass_dff is stored beside the register only while
// m_pass_through_report is set. It has no effect on the gates that are built.
constexpr int BYPASS_WRITE_DATA = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_DATA;
constexpr int BYPASS_READ_ADDRESS = SYNTH::SFV::RAM_BYPASS_FF_HINT::READ_ADDRESS;
constexpr int BYPASS_WRITE_ADDRESS = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_ADDRESS;
constexpr int BYPASS_WRITE_ENABLE = SYNTH::SFV::RAM_BYPASS_FF_HINT::WRITE_ENABLE;

// A new input of `node` of the port type in the ordered slot.
CDB_SGATE_ITERM* slot_input(CDB_SGATE_NODE* node, DB_INPUT_PORT_TYPE type, int slot) {
  // The port type and the ordered slot are recorded separately, so a caller must pass a matching
  // pair, such as the clock with slot 1 or the enable with slot 4.
  CDB_SGATE_ITERM* in = node->create_input_term(type, 0);
  node->set_ordered_input_term(slot, in);
  return in;
}

// A new input of `gate` that copies the source (and inversion) of `from`.
CDB_SGATE_ITERM* copy_input(CDB_SGATE_COMB* gate, const CDB_SGATE_ITERM* from) {
  CDB_SGATE_ITERM* in = rtl_insert_comb_fanin(gate, nullptr);
  sutil_copy_fanin(from, in);
  return in;
}

}  // namespace

// Builds one bypass register and wires all its inputs. Clock, clock enable and clear come from
// `signals`, which must be non-null and have a clock, and the enable also takes the read enable of
// the port chosen by `dual_port` into account. The register is added to
// m_pass_through_logic_dff_vec whatever its kind.
CDB_SGATE_NODE* OPT_RAM_CANDIDATE::create_bypass_dff(CDB_SGATE_ITERM* data, RAM_SECONDARY_SIGNALS* signals,
                                                     bool dual_port, int kind) {
  auto* dff = new CDB_SGATE_DFF(nullptr, true);
  m_netlist->add_node(dff, true);
  m_pass_through_logic_dff_vec.push_back(dff);
  if (m_pass_through_report) m_pass_through_registers.emplace_back(kind, dff);
  if (signals == nullptr || signals->m_clock == nullptr) INFER_INTERNAL_ERROR("signals->clock_iterm != NULL");
  CDB_SGATE_ITERM* d = slot_input(dff, DB_IN_DATAIN, 0);
  // With null data the D input is left without a source, and the caller has to supply one, as
  // get_init_for_select does.
  if (data != nullptr) sutil_copy_fanin(data, d);
  sutil_copy_fanin(signals->m_clock, slot_input(dff, DB_IN_CLK, 1));
  connect_bypass_dff_clock_enable_iterm(slot_input(dff, DB_IN_ENA, 4), signals, dual_port);
  CDB_SGATE_ITERM* clear = slot_input(dff, DB_IN_ACLR, 2);
  if (signals->m_clear != nullptr)
    sutil_copy_fanin(signals->m_clear, clear);
  else
    clear->set_gnd();
  // The remaining controls are tied to constants, so that after power-up only the data, clock,
  // enable and clear wired above can change the register.
  slot_input(dff, DB_IN_APRESET, 3)->set_gnd();
  slot_input(dff, DB_IN_SCLR, 6)->set_gnd();
  slot_input(dff, DB_IN_SYNC_CTRL_GATE, 5)->set_vcc();
  slot_input(dff, DB_IN_RESERVED_33, 8)->set_gnd();
  slot_input(dff, DB_IN_SSET, 7)->set_gnd();
  // Low is the starting value; add_init_state and get_init_for_select override it afterwards, so
  // they must run after this method.
  dff->set_power_up_low();
  return dff;
}

// There are four cases: with neither enable the input is tied to 1, with just one of them that one
// is copied, and with both a new AND gate lets the register load only when both are active.
void OPT_RAM_CANDIDATE::connect_bypass_dff_clock_enable_iterm(CDB_SGATE_ITERM* clock_enable,
                                                              RAM_SECONDARY_SIGNALS* signals, bool dual_port) {
  // The bypass registers hold while the memory's read does: they load only when the read is enabled.
  CDB_SGATE_ITERM* read_enable = get_read_enable(dual_port);
  if (signals->m_clock_enable == nullptr) {
    if (read_enable != nullptr)
      sutil_copy_fanin(read_enable, clock_enable);
    else
      clock_enable->set_vcc();
    return;
  }
  if (read_enable == nullptr) {
    sutil_copy_fanin(signals->m_clock_enable, clock_enable);
    return;
  }
  auto* gate = new CDB_SGATE_COMB(m_name_node->get_instance_name(), CDB_COMB_AND, true);
  m_netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, m_name_node, "and");
  copy_input(gate, read_enable);
  copy_input(gate, signals->m_clock_enable);
  gate->get_oterm(0)->insert_fanout(clock_enable);
}

// Narrows the select of the whole word to the data bit's byte lane by ANDing it with the matching
// byte enable. Without byte enables, or with the setting off, the select comes back unchanged and
// is shared by the bits. Otherwise each call adds a gate of its own, and in registered mode a
// register too.
CDB_SGATE_OTERM* OPT_RAM_CANDIDATE::get_enable_for_bit(CDB_SGATE_OTERM* select, unsigned bit, ITERM_VEC* byte_enables,
                                                       CDB_SGATE_NODE* name_node, bool registered, bool dual_port,
                                                       char port) {
  const bool use_byte_enables = cfg_is_on("kis_infer_mixed_width_and_byte_enabled_rams", true);
  if (byte_enables == nullptr || byte_enables->empty() || !use_byte_enables) return select;
  const unsigned n = static_cast<unsigned>(byte_enables->size());
  if (n < 2 && select != nullptr) INFER_INTERNAL_ERROR("enable_oterm != NULL || first_enable_oterm == NULL");
  const unsigned width = static_cast<unsigned>(port == 'b' ? m_write_data_width_b : m_write_data_width);
  // For 16 bits and 2 byte enables a lane is 8 bits wide, so bit 11 uses enable 1. The division
  // can leave a remainder: for 18 bits and 4 enables a lane is 4 bits, and bit 17 would give 4,
  // which is clamped to the last enable, 3. With more enables than bits the lane width is 0, and
  // index 0 is taken to avoid dividing by zero.
  const unsigned per_byte = width / n;
  const unsigned index = per_byte == 0 ? 0 : std::min(bit / per_byte, n - 1);
  auto* gate = new CDB_SGATE_COMB(name_node->get_instance_name(), CDB_COMB_AND, true);
  m_netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, name_node, "and");
  rtl_insert_comb_fanin(gate, select);
  CDB_SGATE_ITERM* byte_enable = (*byte_enables)[index];
  // A registered select describes the write of the preceding clock edge, so the byte enable is
  // delayed by a register as well; an undelayed one would belong to a different write.
  if (registered) {
    CDB_SGATE_NODE* dff = create_bypass_dff(byte_enable, &m_write_port_a_signals, dual_port, BYPASS_WRITE_ENABLE);
    rtl_insert_comb_fanin(gate, dff->get_oterm(0));
  } else {
    copy_input(gate, byte_enable);
  }
  return gate->get_oterm(0);
}

// Forces the select to 1 until the first loading edge when the memory has initial content to show.
// Without such content the enable is returned as it came and no gate is added.
CDB_SGATE_OTERM* OPT_RAM_CANDIDATE::get_init_for_select(CDB_SGATE_OTERM* enable, CDB_SGATE_NODE* name_node, bool,
                                                        bool use_initial_content, bool dual_port, char port) {
  if (!use_initial_content) return enable;
  // Until the first edge after power-up the select is 1, so the bypass data registers (which power
  // up with the initial content) show instead of the memory's still unread output.
  auto* gate = new CDB_SGATE_COMB(name_node->get_instance_name(), CDB_COMB_OR, true);
  m_netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, name_node, "or");
  rtl_insert_comb_fanin(gate, enable);
  // Only the clock is filled in, so the write port's clock enable and clear do not act on this
  // register. A read enable, if there is one, still gates it through
  // connect_bypass_dff_clock_enable_iterm.
  RAM_SECONDARY_SIGNALS first_cycle;
  first_cycle.m_clock = port == 'b' ? m_write_port_b_signals.m_clock : m_write_port_a_signals.m_clock;
  auto* dff = static_cast<CDB_SGATE_DFF*>(create_bypass_dff(nullptr, &first_cycle, dual_port, BYPASS_WRITE_ENABLE));
  // The register starts at 1 and its data is constant 0. The OR therefore gives 1 at first, and
  // after the first enabled edge it passes the plain enable on.
  dff->set_power_up_high();
  slot_input(dff, DB_IN_DATAIN, 0)->set_gnd();
  rtl_insert_comb_fanin(gate, dff->get_oterm(0));
  return gate->get_oterm(0);
}

// An address stall on port b makes the answer false even when the register signals match, because
// it can hold the read address under a condition the write port does not have.
bool OPT_RAM_CANDIDATE::are_secondary_signals_same() const {
  return m_read_address_a_dff_signals == m_write_port_a_signals && m_comp_address_stall_b_iterm == nullptr;
}

// Sets the power-up value of a bypass data register from the initial content. Bit 0 of the
// power-up value is the level; 0x4 is set and 0x2 cleared in every case. Both a file name and the
// content are required, otherwise an internal error is raised.
void OPT_RAM_CANDIDATE::add_init_state(KTL_BOOL_VECTOR* content, CDB_SGATE_NODE* reg, int data_bit, bool read_layout) {
  if (m_mif_filename.empty() || content == nullptr)
    INFER_INTERNAL_ERROR("this->m_mif_filename.length() > 0 && mif_content!= 0");
  auto* dff = static_cast<CDB_SGATE_DFF*>(reg);
  uint8_t power_up = static_cast<uint8_t>(dff->get_power_up() | 0x4);
  if (power_up & 0x2) {
    power_up = static_cast<uint8_t>(power_up & ~0x2);
    dff->set_power_up_changed(true);
  }
  // Each data bit has its own run of entries in the content, and the first entry of the run is
  // used. With a read depth of 256, data bit 3 starts at index 768. The write layout can use a
  // different run length, so the caller must say which layout applies.
  long index = static_cast<long>(data_bit) * m_ram_read_depth;
  if (!read_layout) {
    if (is_true_dual_port() && is_mixed_width_tdp())
      index = static_cast<long>(data_bit) << m_read_address_width_b;
    else if (is_mixed_width())
      index = static_cast<long>(data_bit) * m_ram_write_depth;
  }
  // An index outside the content counts as level 0 instead of being read.
  const bool level = index >= 0 && index < static_cast<long>(content->size()) && (*content)[static_cast<uint32_t>(index)];
  if (((power_up & 0x1) != 0) != level) dff->set_power_up_changed(true);
  dff->set_power_up(static_cast<uint8_t>(level ? (power_up | 0x1) : (power_up & ~0x1)));
}

// Returns the signal that tells whether the word being read is the one being written: the write
// enable ANDed with one equality term per compared address bit. With `registered` the write side
// goes through bypass registers; the read side is registered whenever the read address has a
// clock, independently of that flag.
CDB_SGATE_OTERM* OPT_RAM_CANDIDATE::create_bypass_select(bool registered, bool dual_port) {
  const unsigned raw = static_cast<unsigned>(m_read_address_width);
  const unsigned waw = static_cast<unsigned>(m_write_address_width);
  const bool read_registered = m_read_address_a_dff_signals.m_clock != nullptr;
  // Only the address bits both ports have are compared, and the longer address skips its lowest
  // ones. A read width of 8 and a write width of 10 give 8 comparisons, with write bits 2 to 9
  // against read bits 0 to 7.
  unsigned count = std::min(raw, waw);
  unsigned write_from = waw >= raw ? waw - raw : 0;
  unsigned read_from = waw >= raw ? 0 : raw - waw;
  // A longer address whose top bit is tied low addresses no more words than the shorter one.
  const bool equal_widths = m_read_data_width == m_write_data_width;
  auto tied_low = [](const ITERM_VEC& v, unsigned i) { return i < v.size() && opt_ram_is_tied_to_gnd(v[i]); };
  bool spare_top_bit = false;
  // With equal data widths the extra address bit is at the top, not the bottom. For a read width
  // of 8 and a write width of 9 the skip above would pair write bit 1 with read bit 0; once write
  // bit 8 is found tied low, the offsets go back to 0 and bits 0 to 7 are compared with each
  // other.
  if (equal_widths && waw == raw + 1 && m_actual_write_depth == m_ram_read_depth)
    spare_top_bit = tied_low(m_write_address_a_dff_d_iterm_vec, waw - 1);
  if (equal_widths && raw == waw + 1 && m_ram_write_depth == m_actual_read_depth)
    spare_top_bit = tied_low(read_registered ? m_read_address_a_dff_d_iterm_vec : m_comp_address_b_iterm_vec, raw - 1);
  if (spare_top_bit) {
    infer_msg_debug("Found fake mixed-width case - changing number of lsbs");
    write_from = read_from = 0;
  }

  CDB_SGATE_NODE* write_enable_dff = nullptr;
  RAM_SECONDARY_SIGNALS write_address_signals;
  if (registered) {
    write_enable_dff =
        create_bypass_dff(m_comp_write_enable_a_iterm, &m_write_port_a_signals, dual_port, BYPASS_WRITE_ENABLE);
    write_address_signals = m_write_address_a_dff_signals;
  }
  ITERM_VEC write_vec, read_vec;
  for (unsigned k = 0; k < count; ++k) {
    write_vec.push_back(write_from + k < m_write_address_a_dff_d_iterm_vec.size()
                            ? m_write_address_a_dff_d_iterm_vec[write_from + k]
                            : nullptr);
    const ITERM_VEC& reads = read_registered ? m_read_address_a_dff_d_iterm_vec : m_comp_address_b_iterm_vec;
    const unsigned r = read_registered ? read_from + k : k;
    read_vec.push_back(r < reads.size() ? reads[r] : nullptr);
  }
  RAM_SECONDARY_SIGNALS read_signals;
  if (read_registered) {
    read_signals = m_read_address_a_dff_signals;
    // The stall signal becomes the clock enable of the read address bypass registers, so they are
    // held by the same signal as the memory's address. The register has a single enable input, so
    // a stall together with an existing clock enable is an internal error.
    CDB_SGATE_ITERM* stall = m_is_single_port ? m_comp_address_stall_a_iterm : m_comp_address_stall_b_iterm;
    if (stall != nullptr) {
      if (read_signals.m_clock_enable != nullptr)
        INFER_INTERNAL_ERROR("bypass_read_signals.clock_enable_iterm == NULL");
      read_signals.m_clock_enable = stall;
    }
  }
  auto same = [](const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) { return rtl_iterms_have_same_source(a, b); };
  // When both addresses have the same sources and pass through registers with the same clock,
  // enable and clear, they are equal at all times, so the write enable alone is the select. Both
  // sides must also be registered or both not, since otherwise they would be a clock edge apart.
  if (read_registered == registered && rtl_iterm_vectors_have_same_source(write_vec, read_vec) &&
      same(write_address_signals.m_clock, read_signals.m_clock) &&
      same(write_address_signals.m_clock_enable, read_signals.m_clock_enable) &&
      same(write_address_signals.m_clear, read_signals.m_clear)) {
    if (write_enable_dff != nullptr) return write_enable_dff->get_oterm(0);
    return m_comp_write_enable_a_iterm != nullptr ? m_comp_write_enable_a_iterm->get_source() : nullptr;
  }
  // The gate has one input for the write enable and one per compared bit, so 8 address bits give 9
  // inputs. With no bits to compare it passes the write enable on.
  auto* gate = new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, true);
  m_netlist->add_node(gate, true);
  sutil_create_synthesized_name(gate, m_name_node, "and");
  if (write_enable_dff != nullptr)
    rtl_insert_comb_fanin(gate, write_enable_dff->get_oterm(0));
  else
    copy_input(gate, m_comp_write_enable_a_iterm);
  for (unsigned k = 0; k < count; ++k) {
    auto* x = new CDB_SGATE_COMB(nullptr, CDB_COMB_XOR, true);
    m_netlist->add_node(x, true);
    sutil_create_synthesized_name(x, m_name_node, "xor");
    if (registered)
      rtl_insert_comb_fanin(x, create_bypass_dff(write_vec[k], &write_address_signals, dual_port,
                                                 BYPASS_WRITE_ADDRESS)->get_oterm(0));
    else
      copy_input(x, write_vec[k]);
    if (read_registered)
      rtl_insert_comb_fanin(x, create_bypass_dff(read_vec[k], &read_signals, dual_port,
                                                 BYPASS_READ_ADDRESS)->get_oterm(0));
    else
      copy_input(x, read_vec[k]);
    // The XOR is 0 when the two bits agree; inverting it at the AND input makes agreement count as
    // 1, so one differing bit is enough to turn the select off.
    rtl_insert_comb_fanin(gate, x->get_oterm(0))->invert();
  }
  return gate->get_oterm(0);
}

// Adds the bypass to every data bit. One address comparison is shared by the word, while each bit
// gets its own multiplexer, with data 0 from the memory and data 1 from the write side. Ports of
// different data widths are handed to create_bypass_logic_mixed_width before anything is built
// here.
void OPT_RAM_CANDIDATE::create_bypass_logic(bool registered, bool dual_port) {
  auto hints = SYNTH::SFV::RAM_BYPASS_FF_HINT_MANAGER::get_instance();
  m_pass_through_report = false;
  // The reporting flag is recomputed on each call and decides only whether registers are also
  // listed with their kind; the logic built is the same either way. In a parallel process nothing
  // is listed.
  if (hints && hints->collects_hints()) {
    if (cdb_sgate_synthesis_is_running_in_parallel())
      infer_msg_debug("Not collecting Formal Verification hints for RAM Bypass Logic because running in paraellel process");
    else
      m_pass_through_report = true;
  }
  if (m_read_data_width != m_write_data_width) {
    MIXED_WIDTH_PORTS ports;
    ports.registered = registered;
    ports.read_address_width = static_cast<unsigned>(m_read_address_width);
    ports.write_address_width = static_cast<unsigned>(m_write_address_width);
    ports.read_data_width = static_cast<unsigned>(m_read_data_width);
    ports.write_data_width = static_cast<unsigned>(m_write_data_width);
    // The vectors are passed by address, so the callee works on the candidate's own members, while
    // the signal groups and widths are copied.
    ports.write_address_d = &m_write_address_a_dff_d_iterm_vec;
    ports.read_address_d = &m_read_address_a_dff_d_iterm_vec;
    ports.read_signals = m_read_address_a_dff_signals;
    ports.read_address = &m_comp_address_a_iterm_vec;
    ports.read_data = &m_data_out_a_oterm_vec;
    ports.write_data = &m_comp_data_in_a_iterm_vec;
    ports.read_address_enable = m_comp_address_stall_b_iterm;
    ports.write_signals = m_write_port_a_signals;
    ports.actual_write_depth = m_actual_write_depth;
    ports.ram_read_depth = m_ram_read_depth;
    ports.actual_read_depth = m_actual_read_depth;
    ports.ram_write_depth = m_ram_write_depth;
    ports.write_address_signals = m_write_address_a_dff_signals;
    ports.write_enable = m_comp_write_enable_a_iterm;
    create_bypass_logic_mixed_width(ports);
    return;
  }
  CDB_SGATE_OTERM* select = create_bypass_select(registered, dual_port);
  KTL_BOOL_VECTOR content;
  bool read_layout = true;
  // Only the registered form has data registers that can hold initial content, so the unregistered
  // form never asks for it.
  bool use_initial_content = registered && !m_use_data_out_dffs_as_read_address_dffs;
  if (use_initial_content) use_initial_content = check_for_init_state(&content, read_layout);
  for (int i = 0; i < m_write_data_width; ++i) {
    auto* mux = new CDB_SGATE_MUX(nullptr);
    m_netlist->add_node(mux, true);
    sutil_create_synthesized_name(mux, m_name_node, "mux");
    CDB_SGATE_ITERM* memory_side = slot_input(mux, DB_IN_MUX_DATA0, 0);
    CDB_SGATE_OTERM* out = static_cast<size_t>(i) < m_data_out_a_oterm_vec.size() ? m_data_out_a_oterm_vec[i] : nullptr;
    if (out != nullptr) {
      // The order matters: the loads of the memory output move to the multiplexer first, and only
      // then is the memory connected to data 0. The other way round, data 0 would be among the
      // moved loads and the multiplexer would feed itself.
      mux->get_oterm(0)->adopt_fanouts(out);
      out->insert_fanout(memory_side);
    }
    CDB_SGATE_ITERM* write_side = slot_input(mux, DB_IN_MUX_DATA1, 1);
    CDB_SGATE_ITERM* data = static_cast<size_t>(i) < m_comp_data_in_a_iterm_vec.size() ? m_comp_data_in_a_iterm_vec[i]
                                                                                       : nullptr;
    // The write data is delayed by the same port signals as the registered write enable, so that
    // select and data describe the same write.
    if (registered) {
      CDB_SGATE_NODE* dff = create_bypass_dff(data, &m_write_port_a_signals, dual_port, BYPASS_WRITE_DATA);
      if (use_initial_content) add_init_state(&content, dff, i, true);
      dff->get_oterm(0)->insert_fanout(write_side);
    } else {
      sutil_copy_fanin(data, write_side);
    }
    CDB_SGATE_OTERM* enable = get_enable_for_bit(select, static_cast<unsigned>(i), &m_comp_byteena_a_iterm_vec,
                                                 m_name_node, registered, dual_port, 'a');
    CDB_SGATE_OTERM* shown = get_init_for_select(enable, m_name_node, registered, use_initial_content, dual_port, 'a');
    CDB_SGATE_ITERM* sel = slot_input(mux, DB_IN_MUX_SEL, 2);
    if (shown != nullptr) shown->insert_fanout(sel);
  }
}

// Decides which bypass forms the candidate needs and returns whether any was built. If a bypass is
// needed but not allowed, only a message is issued and the netlist stays as it is.
bool OPT_RAM_CANDIDATE::build_orvsyncram_pass_through_logic(CDB_SGATE_COMPONENT* component) {
  if (!m_needs_pass_through) return false;
  if (!m_pass_through_allowed) {
    issue_no_bypass_mux_message(component);
    return false;
  }
  bool built = false;
  // Both forms can be built for one candidate. With equal data widths the second call takes over
  // the memory output's only remaining load, data 0 of the first multiplexer, so the registered
  // multiplexer ends up next to the memory and the unregistered one after it, where its choice
  // wins.
  if (!m_use_data_out_dffs_as_read_address_dffs && m_read_during_write_behavior == CDB_RAM_RDW_NEW_DATA) {
    create_bypass_logic(false, !m_is_single_port);
    built = true;
  }
  // The registered form is left out only for a single-port RAM in a family whose block can return
  // new data by itself.
  if (!m_is_single_port || !m_family_info->ram_can_do_single_port_new_data()) {
    create_bypass_logic(true, !m_is_single_port);
    built = true;
  }
  // The block itself reads what the design read: nothing was added, so nothing is said.
  if (built) issue_bypass_mux_warning_orvsyncram(component);
  return built;
}
