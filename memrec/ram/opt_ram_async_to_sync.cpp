// Asynchronous RAM gates made synchronous before recognition: when the write side of an
// asynchronous RAM gate (kind 45) is fed by registers of one clock, those registers go into a new
// synchronous RAM gate (kind 46) written on their clock, the read side keeps reading
// combinationally (or takes in its read-address registers), and the new gate's outputs take over
// the loads. A never-written gate with initial content becomes a synchronous ROM gate. Runs from
// find_sync_ram; the old gate and the registers left without loads go with its sweep.
#include <vector>

#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "opt_ram_logic_register.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"
#include "sutil_sgate_util.h"

namespace {

using ITERM_VEC = OPT_RAM_POTENTIAL_CANDIDATE::ITERM_VEC;

// A register group is real when its clock is a register's clock input (a search over constants
// and buffers alone leaves the first searched input there instead).
bool group_has_register_clock(const RAM_SECONDARY_SIGNALS& group) {
  // m_clock is an input terminal, so get_my_node() gives the register that receives the clock, not
  // the gate that drives it. The has_source() test also turns away a register whose clock pin
  // nothing drives.
  return group.m_clock != nullptr && sutil_is_a_dff(group.m_clock->get_my_node()) && group.m_clock->has_source();
}

// `to` takes what `from` carries, or the constant when `from` is absent.
void copy_or_tie(const CDB_SGATE_ITERM* from, CDB_SGATE_ITERM* to, bool idle_vcc) {
  // A null `to` is skipped, so callers can pass the result of get_iterm_by_type on without testing
  // it first.
  if (to != nullptr) opt_ram_copy_or_tie(from, to, idle_vcc);
}

// Fills `count` pins of one type on the new gate. `from` may be shorter than `count`, or empty:
// with two entries and a count of 4, pins 0 and 1 copy their entries and pins 2 and 3 get the idle
// constant, so no pin of the range stays open.
void copy_vector(const ITERM_VEC& from, CDB_SGATE_NODE* gate, DB_INPUT_PORT_TYPE type, int count, bool idle_vcc) {
  for (int i = 0; i < count; ++i) {
    CDB_SGATE_ITERM* to = gate->get_iterm_by_type(type, i);
    copy_or_tie(i < static_cast<int>(from.size()) ? from[i] : nullptr, to, idle_vcc);
  }
}

// Like copy_vector without a source. A count of 0 does nothing and an absent pin is passed over,
// so the caller may tie off a port the gate does not have.
void tie_vector(CDB_SGATE_NODE* gate, DB_INPUT_PORT_TYPE type, int count, bool vcc) {
  for (int i = 0; i < count; ++i)
    if (CDB_SGATE_ITERM* to = gate->get_iterm_by_type(type, i)) {
      if (vcc)
        to->set_vcc();
      else
        to->set_gnd();
    }
}

// The terminal types of one read port, so that the read-side helpers run the same code for port A
// and port B and differ only in the table entry they pick.
struct READ_PORT_TYPES {
  DB_INPUT_PORT_TYPE address, clock, enable, clear;
  DB_OUTPUT_PORT_TYPE output;
};

const READ_PORT_TYPES kReadA{DB_IN_RADDR_A, DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_OUT_DATAOUT};
const READ_PORT_TYPES kReadB{DB_IN_RADDR_B, DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B};

}  // namespace

// ---- the record's gate builders ----

CDB_SGATE_SYNCHRONOUS_RAM* OPT_RAM_POTENTIAL_CANDIDATE::create_synchronous_gate_like_async(
    CDB_SGATE_NETLIST* netlist, bool with_port_b) const {
  // Makes the empty shell of the new gate: sizes, names, depths and content settings of the old
  // one, but no connections. Flags and read-during-write modes are left to the two callers, which
  // carry over different sets of them.
  CDB_SGATE_ASYNCHRONOUS_RAM* old = m_async_ram;
  CDB_SGATE_RAM_SIZES sizes = old->get_sizes();
  // Zero read and write widths are what removes port B. The pin loops over those widths then run
  // zero times.
  if (!with_port_b) {
    sizes.read_address_width_b = sizes.write_address_width_b = 0;
    sizes.read_data_width_b = sizes.write_data_width_b = 0;
  }
  // The new gate asks for the old gate's name while the old one still exists; the old gate leaves
  // only with the later sweep.
  auto* ram = new CDB_SGATE_SYNCHRONOUS_RAM(old->get_name(), sizes);
  if (old->get_instance_name() != nullptr) ram->set_instance_name(old->get_instance_name());
  netlist->add_node(ram, true);
  ram->set_ram_block_type(old->get_ram_block_type());
  ram->set_actual_read_depth(old->get_actual_read_depth());
  ram->set_actual_write_depth(old->get_actual_write_depth());
  ram->set_mif_file(old->get_mif_file());
  ram->set_maximum_depth(old->get_maximum_depth());
  // Read from the old gate at this moment, so a clear-content setting forced on it at the start of
  // the conversion step reaches the new gate through this copy.
  ram->set_clear_content(old->get_clear_content());
  return ram;
}

// Wires address, clock, enable and clear of one read port. With `registered` the read-address
// registers are absorbed into the gate; otherwise the port keeps reading combinationally from the
// address the old gate had.
void OPT_RAM_POTENTIAL_CANDIDATE::connect_synchronous_read_side(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool port_b,
                                                                bool registered) const {
  const READ_PORT_TYPES& t = port_b ? kReadB : kReadA;
  const int width = port_b ? ram->get_read_address_width_b() : ram->get_read_address_width_a();
  const RAM_SECONDARY_SIGNALS& group = port_b ? m_read_address_b_dff_signals : m_read_address_a_dff_signals;
  // The address pins take the signals in front of the registers, because the gate's own read
  // register now supplies that clock edge. Connecting the registers' outputs instead would delay
  // the read by one more cycle. `registered` must agree with the vector: an empty vector would tie
  // the whole address to ground.
  if (registered) {
    copy_vector(port_b ? m_read_address_b_dff_d_iterm_vec : m_read_address_a_dff_d_iterm_vec, ram, t.address, width,
                false);
    copy_or_tie(group.m_clock, ram->get_iterm_by_type(t.clock), false);
    // A missing enable means "enabled on every edge" and so becomes VCC, while a missing clear
    // becomes ground. The conversion step keeps only groups without either, so from there both
    // pins end up tied.
    copy_or_tie(group.m_clock_enable, ram->get_iterm_by_type(t.enable), true);
    copy_or_tie(group.m_clear, ram->get_iterm_by_type(t.clear), false);
    return;
  }
  // Copies from the pins of the old gate, which must therefore still be connected. Address
  // registers that were not absorbed stay in front of these signals and keep working as before.
  for (int i = 0; i < width; ++i)
    copy_or_tie(m_async_ram->get_iterm_by_type(t.address, i), ram->get_iterm_by_type(t.address, i), false);
  copy_or_tie(nullptr, ram->get_iterm_by_type(t.clock), false);
  copy_or_tie(nullptr, ram->get_iterm_by_type(t.enable), true);
  copy_or_tie(nullptr, ram->get_iterm_by_type(t.clear), false);
}

// Moves the loads bit by bit from the old gate's outputs to the same bits of the new gate.
// Afterwards the old outputs covered here drive nothing, which is what lets the sweep remove the
// old gate.
void OPT_RAM_POTENTIAL_CANDIDATE::adopt_async_outputs(CDB_SGATE_SYNCHRONOUS_RAM* ram, bool port_b) const {
  const READ_PORT_TYPES& t = port_b ? kReadB : kReadA;
  const int width = port_b ? ram->get_read_data_width_b() : ram->get_read_data_width_a();
  for (int i = 0; i < width; ++i) {
    CDB_SGATE_OTERM* old = m_async_ram->get_oterm_by_type(t.output, i);
    CDB_SGATE_OTERM* fresh = ram->get_oterm_by_type(t.output, i);
    if (old != nullptr && fresh != nullptr) fresh->adopt_fanouts(old);
  }
}

// Builds the written form of the gate. The caller must already have found the registers, compared
// their groups and reported the inputs that change; nothing is checked again here. Inputs are
// wired first and the loads are moved last.
CDB_SGATE_SYNCHRONOUS_RAM* OPT_RAM_POTENTIAL_CANDIDATE::create_synchronous_ram_sgate(CDB_SGATE_NETLIST* netlist) {
  const bool retime = cfg_is_on("opt_retime_lumtab_inputs", false);
  const bool tdp_setting = cfg_is_on("kis_infer_true_dual_port_rams", true);
  CDB_SGATE_ASYNCHRONOUS_RAM* old = m_async_ram;
  const bool tdp = old->is_true_dual_port();
  // Port B is kept for a true dual-port gate and, with the setting on, for other gates as well. In
  // the second case its write side is tied off below.
  CDB_SGATE_SYNCHRONOUS_RAM* ram = create_synchronous_gate_like_async(netlist, tdp_setting || tdp);
  // Only these three flags pass over; other flag bits of the old gate are masked out.
  ram->set_flags(static_cast<uint8_t>(old->get_flags() & (CDB_SGATE_RAM_BASE::FLAG_COPIED |
                                                          CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT |
                                                          CDB_SGATE_RAM_BASE::FLAG_NO_RW_CHECK)));
  // Starting values only: the modes of a read port with absorbed address registers are overwritten
  // further down, so this copy has to come first.
  for (int k = 0; k < 4; ++k) ram->set_rdw_behavior(k, old->get_rdw_behavior(k));
  // An unregistered input fed by combinational logic over registers gets a copy of that logic fed
  // by the registers' inputs (the registers found behind it move in front of the copy).
  auto write_input = [&](const ITERM_VEC& registered, const ITERM_VEC& plain, DB_INPUT_PORT_TYPE type, int count,
                         bool idle_vcc) {
    if (retime)
      for (CDB_SGATE_ITERM* in : plain)
        if (in != nullptr) retime_dff_through_comb_if_necessary(netlist, in);
    copy_vector(registered, ram, type, count, idle_vcc);
  };
  write_input(m_data_in_a_dff_d_iterm_vec, m_data_in_a_iterm_vec, DB_IN_DATAIN, ram->get_write_data_width_a(), false);
  // Byte enables idle at VCC, unlike data and address: a missing byte enable must leave its byte
  // writable, whereas ground would block the write.
  write_input(m_byte_enable_a_dff_d_iterm_vec, m_byte_enable_a_iterm_vec, DB_IN_BYTEENA_A,
              ram->get_byte_enable_width_a(), true);
  write_input(m_write_address_a_dff_d_iterm_vec, m_write_address_a_iterm_vec, DB_IN_WADDR_A,
              ram->get_write_address_width_a(), false);
  copy_or_tie(m_write_enable_a_iterm, ram->get_iterm_by_type(DB_IN_WE_A), false);
  // The write enable's group supplies clock and clear for the whole write side. This holds because
  // the caller accepts a writing port only when its data and address registers have an equal
  // group. No clock enable is connected, since the caller refuses groups that have one.
  copy_or_tie(m_write_enable_a_dff_signals.m_clock, ram->get_iterm_by_type(DB_IN_WCLK_A), false);
  copy_or_tie(m_write_enable_a_dff_signals.m_clear, ram->get_iterm_by_type(DB_IN_WCLR_A), false);
  if (tdp) {
    if (retime)
      for (CDB_SGATE_ITERM* in : m_byte_enable_b_iterm_vec)
        if (in != nullptr) retime_dff_through_comb_if_necessary(netlist, in);
    // The caller lets port B through without comparing groups when its write enable is tied to
    // ground. Its vectors may then be empty, and copy_vector fills the pins with constants.
    copy_vector(m_data_in_b_dff_d_iterm_vec, ram, DB_IN_DATAIN_B, ram->get_write_data_width_b(), false);
    copy_vector(m_byte_enable_b_dff_d_iterm_vec, ram, DB_IN_BYTEENA_B, ram->get_byte_enable_width_b(), true);
    copy_vector(m_write_address_b_dff_d_iterm_vec, ram, DB_IN_WADDR_B, ram->get_write_address_width_b(), false);
    copy_or_tie(m_write_enable_b_iterm, ram->get_iterm_by_type(DB_IN_WE_B), false);
    copy_or_tie(m_write_enable_b_dff_signals.m_clock, ram->get_iterm_by_type(DB_IN_WCLK_B), false);
    copy_or_tie(m_write_enable_b_dff_signals.m_clear, ram->get_iterm_by_type(DB_IN_WCLR_B), false);
  } else {
    // Port B of a gate that is not true dual-port must not write: write enable, clock and clear
    // rest at ground. Where the gate has no port B these calls find no pins to tie.
    tie_vector(ram, DB_IN_DATAIN_B, ram->get_write_data_width_b(), false);
    tie_vector(ram, DB_IN_BYTEENA_B, ram->get_byte_enable_width_b(), true);
    tie_vector(ram, DB_IN_WADDR_B, ram->get_write_address_width_b(), false);
    tie_vector(ram, DB_IN_WE_B, 1, false);
    tie_vector(ram, DB_IN_WCLK_B, 1, false);
    tie_vector(ram, DB_IN_WCLR_B, 1, false);
  }
  const bool registered_a = group_has_register_clock(m_read_address_a_dff_signals);
  // Port B's registers are searched only on a true dual-port gate, so without `tdp` there is no
  // group to judge.
  const bool registered_b = tdp && group_has_register_clock(m_read_address_b_dff_signals);
  connect_synchronous_read_side(ram, false, registered_a);
  if (ram->has_port_b()) connect_synchronous_read_side(ram, true, registered_b);
  // A combinational read behind read-address registers sees what the same edge writes.
  if (registered_a) {
    // Example: one edge loads address 5 into the read-address register and writes 1 over a 0 in
    // word 5. The old gate then reads word 5 after the write and shows 1. With the address
    // register inside the gate, old-data mode would show 0 for that cycle. Modes 0 and 2 belong to
    // read port A, 1 and 3 to read port B.
    ram->set_rdw_behavior(0, CDB_RAM_RDW_NEW_DATA);
    ram->set_rdw_behavior(2, CDB_RAM_RDW_NEW_DATA);
  }
  if (registered_b) {
    ram->set_rdw_behavior(1, CDB_RAM_RDW_NEW_DATA);
    ram->set_rdw_behavior(3, CDB_RAM_RDW_NEW_DATA);
  }
  // Port B's loads move only for a true dual-port gate; for others the new port B, if present,
  // stays without loads taken from the old gate.
  adopt_async_outputs(ram, false);
  if (tdp) adopt_async_outputs(ram, true);
  return ram;
}

// Builds the form for a gate whose write enable is grounded and whose words come from its initial
// content. It has no port B, and its write clock is tied off because no write register was found
// to take one from.
CDB_SGATE_SYNCHRONOUS_RAM* OPT_RAM_POTENTIAL_CANDIDATE::create_synchronous_rom_sgate(CDB_SGATE_NETLIST* netlist) {
  CDB_SGATE_SYNCHRONOUS_RAM* ram = create_synchronous_gate_like_async(netlist, false);
  ram->set_flags(static_cast<uint8_t>(m_async_ram->get_flags() & CDB_SGATE_RAM_BASE::FLAG_COPIED));
  // The write data, byte enables and address are copied from the plain inputs, not from register
  // inputs: the caller does no register search on the write side for this form.
  copy_vector(m_data_in_a_iterm_vec, ram, DB_IN_DATAIN, ram->get_write_data_width_a(), false);
  tie_vector(ram, DB_IN_WE_A, 1, false);
  copy_vector(m_byte_enable_a_iterm_vec, ram, DB_IN_BYTEENA_A, ram->get_byte_enable_width_a(), true);
  copy_vector(m_byte_enable_b_iterm_vec, ram, DB_IN_BYTEENA_B, ram->get_byte_enable_width_b(), true);
  copy_vector(m_write_address_a_iterm_vec, ram, DB_IN_WADDR_A, ram->get_write_address_width_a(), false);
  tie_vector(ram, DB_IN_WCLK_A, 1, false);
  tie_vector(ram, DB_IN_WCLR_A, 1, false);
  connect_synchronous_read_side(ram, false, group_has_register_clock(m_read_address_a_dff_signals));
  // The same rule as for the RAM form: an absorbed address register needs new-data mode. Only mode
  // 0 is set, as the gate has just port A.
  if (group_has_register_clock(m_read_address_a_dff_signals)) ram->set_rdw_behavior(0, CDB_RAM_RDW_NEW_DATA);
  adopt_async_outputs(ram, false);
  return ram;
}

// ---- the inferencer's step ----

bool OPT_RAM_INFERENCE::convert_asynchronous_ram_sgate_to_synchronous(CDB_SGATE_ASYNCHRONOUS_RAM* ram) {
  // Takes one of two ways. Without a clocked write-enable register only a grounded write enable
  // with initial content is accepted, giving the ROM form; with one, the write side must pass the
  // group checks, giving the RAM form. Both ways report the changed register inputs before the new
  // gate is built. False means that no new gate was made.
  const bool force_clear_content = cfg_is_on("opt_force_ram_clear_content", false);
  const bool retime = cfg_is_on("opt_retime_lumtab_inputs", false);
  OPT_RAM_POTENTIAL_CANDIDATE r(ram, false, DB_OUT_NO_READ_PORT);
  if (m_verbose) infer_msg_debug("___Converting ASYNC RAM %s to SYNC", ram->get_string_name());
  // Set on the asynchronous gate itself and before the checks, so the setting also holds when the
  // gate stays asynchronous.
  if (force_clear_content) ram->set_clear_content(true);
  auto gather = [&](DB_INPUT_PORT_TYPE type, unsigned count, ITERM_VEC* out) {
    get_iterms_from_async_ram_input_port(ram, type, count, out);
  };
  auto find = [&](const ITERM_VEC* in, ITERM_VEC* out, RAM_SECONDARY_SIGNALS* group, bool with_retime) {
    return with_retime ? r.find_valid_dffs_on_iterms_with_retime(in, out, group)
                       : r.find_valid_dffs_on_iterms(in, out, group);
  };
  // The read-address registers of a port, kept only without a clock enable or a clear: the gate's
  // own read register holds and clears the read word, while a held or cleared address register
  // reads the word it holds or word 0. Such registers stay in front of the combinational read.
  auto read_address_registers = [&](const ITERM_VEC* in, ITERM_VEC* out, RAM_SECONDARY_SIGNALS* group) {
    // Group and vector are dropped together. The builders decide by the group whether the read is
    // registered and then take the address from the vector, so a group kept with an empty vector
    // would ground the address. A vector kept alone would report register inputs that do not
    // change.
    if (!r.find_valid_dffs_on_iterms(in, out, group) || !group_has_register_clock(*group) ||
        group->m_clock_enable != nullptr || group->m_clear != nullptr) {
      out->clear();
      *group = RAM_SECONDARY_SIGNALS{};
    }
  };
  std::vector<CDB_SGATE_ITERM*> invalidated;
  CDB_SGATE_SYNCHRONOUS_RAM* created = nullptr;
  if (!r.find_valid_write_enable_register() || !group_has_register_clock(r.m_write_enable_a_dff_signals)) {
    const CDB_SGATE_ITERM* we = ram->get_iterm_by_type(DB_IN_WE_A);
    // Without a write-enable register there is no clock to write on, so a gate that can be written
    // is left as it is. A grounded write enable without initial content is left too, since there
    // are no words to serve as a ROM.
    if (we == nullptr || !we->is_gnd() || !r.has_mif()) return false;
    // The ROM builder creates port A only and would lose port B's reads.
    if (ram->is_true_dual_port()) INFER_INTERNAL_ERROR("!ram_node->is_true_dual_port()");
    gather(DB_IN_DATAIN, r.m_write_data_width, &r.m_data_in_a_iterm_vec);
    gather(DB_IN_BYTEENA_A, r.m_byte_enable_width_a, &r.m_byte_enable_a_iterm_vec);
    gather(DB_IN_BYTEENA_B, r.m_byte_enable_width_b, &r.m_byte_enable_b_iterm_vec);
    gather(DB_IN_WADDR_A, r.m_write_address_width, &r.m_write_address_a_iterm_vec);
    gather(DB_IN_RADDR_A, r.m_read_address_width, &r.m_read_address_a_iterm_vec);
    read_address_registers(&r.m_read_address_a_iterm_vec, &r.m_read_address_a_dff_d_iterm_vec,
                           &r.m_read_address_a_dff_signals);
    // Only the read-address registers are absorbed in this form, so their inputs are the only ones
    // to report. The vector is empty when the address is unregistered.
    invalidated = r.m_read_address_a_dff_d_iterm_vec;
    sutil_invalidate_d_iterm_vec_for_llis(m_netlist, invalidated);
    created = r.create_synchronous_rom_sgate(m_netlist);
  } else {
    // Registers that take a clock enable would hold their write while the gate writes again on
    // every edge: such a write side stays asynchronous.
    if (r.m_write_enable_a_dff_signals.m_clock_enable != nullptr) return false;
    // One port's write and read inputs and the registers in front of them.
    struct PORT_FIELDS {
      // Filled by position in the two search_port calls below. Many neighbouring members share a
      // type, so a swapped pair would still compile and silently mix up inputs; keep the order
      // here and in both lists the same.
      DB_INPUT_PORT_TYPE data, byte_enable, write_address, read_address;
      unsigned data_width, byte_enables, write_address_width, read_address_width;
      ITERM_VEC *data_in, *data_in_d, *byte_enable_in, *byte_enable_d, *write_address_in, *write_address_d,
          *read_address_in, *read_address_d;
      RAM_SECONDARY_SIGNALS *data_group, *byte_enable_group, *write_address_group, *read_address_group;
    };
    // Each search reads the vector gathered just before it, so gathering comes first. The search
    // results are not tested here: `same` judges the write side afterwards from the vectors and
    // groups, and read_address_registers settles the read address itself, without retiming.
    auto search_port = [&](const PORT_FIELDS& p, bool with_retime) {
      gather(p.data, p.data_width, p.data_in);
      gather(p.byte_enable, p.byte_enables, p.byte_enable_in);
      gather(p.write_address, p.write_address_width, p.write_address_in);
      gather(p.read_address, p.read_address_width, p.read_address_in);
      find(p.data_in, p.data_in_d, p.data_group, with_retime);
      find(p.byte_enable_in, p.byte_enable_d, p.byte_enable_group, with_retime);
      find(p.write_address_in, p.write_address_d, p.write_address_group, with_retime);
      read_address_registers(p.read_address_in, p.read_address_d, p.read_address_group);
    };
    search_port({DB_IN_DATAIN, DB_IN_BYTEENA_A, DB_IN_WADDR_A, DB_IN_RADDR_A, r.m_write_data_width,
                 r.m_byte_enable_width_a, r.m_write_address_width, r.m_read_address_width, &r.m_data_in_a_iterm_vec,
                 &r.m_data_in_a_dff_d_iterm_vec, &r.m_byte_enable_a_iterm_vec, &r.m_byte_enable_a_dff_d_iterm_vec,
                 &r.m_write_address_a_iterm_vec, &r.m_write_address_a_dff_d_iterm_vec, &r.m_read_address_a_iterm_vec,
                 &r.m_read_address_a_dff_d_iterm_vec, &r.m_data_in_a_dff_signals, &r.m_byte_enable_a_dff_signals,
                 &r.m_write_address_a_dff_signals, &r.m_read_address_a_dff_signals},
                retime);
    const bool tdp = ram->is_true_dual_port();
    if (tdp)
      search_port({DB_IN_DATAIN_B, DB_IN_BYTEENA_B, DB_IN_WADDR_B, DB_IN_RADDR_B, r.m_write_data_width_b,
                   r.m_byte_enable_width_b, r.m_write_address_width_b, r.m_read_address_width_b,
                   &r.m_data_in_b_iterm_vec, &r.m_data_in_b_dff_d_iterm_vec, &r.m_byte_enable_b_iterm_vec,
                   &r.m_byte_enable_b_dff_d_iterm_vec, &r.m_write_address_b_iterm_vec,
                   &r.m_write_address_b_dff_d_iterm_vec, &r.m_read_address_b_iterm_vec,
                   &r.m_read_address_b_dff_d_iterm_vec, &r.m_data_in_b_dff_signals, &r.m_byte_enable_b_dff_signals,
                   &r.m_write_address_b_dff_signals, &r.m_read_address_b_dff_signals},
                  false);
    // A write-enable register whose input is grounded can lead here as well. With initial content,
    // the comparison of register groups is then skipped and the gate still goes through the RAM
    // builder, where missing registers become idle constants.
    const bool never_written_rom = opt_ram_is_tied_to_gnd(r.m_write_enable_a_iterm) && r.has_mif();
    if (!never_written_rom) {
      // Every write input must come from a register of the write enable's group.
      auto same = [&](const RAM_SECONDARY_SIGNALS& we, const RAM_SECONDARY_SIGNALS& data,
                      const RAM_SECONDARY_SIGNALS& address, const ITERM_VEC& data_regs, const ITERM_VEC& address_regs,
                      const ITERM_VEC& byte_enables, const ITERM_VEC& byte_enable_regs) {
        // The new gate captures the whole write side on one clock, so an input without a matching
        // register would be captured at another moment than before. Byte enables may be absent but
        // not partly registered: 4 inputs with 4 registers pass, 0 with 0 pass, 4 with 0 fail.
        return we == data && we == address && !data_regs.empty() && !address_regs.empty() &&
               byte_enable_regs.size() == byte_enables.size();
      };
      if (!same(r.m_write_enable_a_dff_signals, r.m_data_in_a_dff_signals, r.m_write_address_a_dff_signals,
                r.m_data_in_a_dff_d_iterm_vec, r.m_write_address_a_dff_d_iterm_vec, r.m_byte_enable_a_iterm_vec,
                r.m_byte_enable_a_dff_d_iterm_vec))
        return false;
      // Port B is held to the same rules only if it can write. Its clock enable is tested here
      // because the earlier test covered port A alone.
      if (tdp && !opt_ram_is_tied_to_gnd(r.m_write_enable_b_iterm) &&
          (r.m_write_enable_b_dff_signals.m_clock_enable != nullptr ||
           !same(r.m_write_enable_b_dff_signals, r.m_data_in_b_dff_signals, r.m_write_address_b_dff_signals,
                 r.m_data_in_b_dff_d_iterm_vec, r.m_write_address_b_dff_d_iterm_vec, r.m_byte_enable_b_iterm_vec,
                 r.m_byte_enable_b_dff_d_iterm_vec)))
        return false;
    }
    // Gathers the inputs of all registers that are to be absorbed. The port B vectors are simply
    // empty on a gate that is not true dual-port.
    for (const ITERM_VEC* v : {&r.m_data_in_a_dff_d_iterm_vec, &r.m_byte_enable_a_dff_d_iterm_vec,
                               &r.m_write_address_a_dff_d_iterm_vec, &r.m_read_address_a_dff_d_iterm_vec,
                               &r.m_data_in_b_dff_d_iterm_vec, &r.m_byte_enable_b_dff_d_iterm_vec,
                               &r.m_write_address_b_dff_d_iterm_vec, &r.m_read_address_b_dff_d_iterm_vec})
      invalidated.insert(invalidated.end(), v->begin(), v->end());
    // The host learns of the changed register inputs while they still exist.
    sutil_invalidate_d_iterm_vec_for_llis(m_netlist, invalidated);
    // The write enables are single terminals outside the vectors above, so they are reported one
    // by one.
    sutil_invalidate_d_iterm_for_llis(m_netlist, r.m_write_enable_a_iterm);
    if (tdp) sutil_invalidate_d_iterm_for_llis(m_netlist, r.m_write_enable_b_iterm);
    created = r.create_synchronous_ram_sgate(m_netlist);
  }
  if (m_verbose)
    infer_msg_debug("___Done converting ASYNC RAM %s to SYNC: %s", ram->get_string_name(),
                    created->get_string_name());
  // Reached only after a successful conversion: a refused gate has returned earlier and posts
  // nothing here. The location is taken from the new gate, and the message is deleted here once
  // posted.
  if (r.m_found_incorrect_secondary_reg) {
    MSG_W* msg = MSG_INFER::W::INCORRECT_RAM_SECONDARY_REG();
    infer_attach_location(msg, created);
    msg->post();
    delete msg;
  }
  // The old gate and the registers that only fed it are left without loads for the sweep that
  // follows in find_sync_ram.
  return true;
}
