// Port matching of a RAM recognition record: exchanging outputs, write sides or whole ports between
// A and B so that each read shares the write address of its own port, aligning the geometry of idle
// sides, the single-port and address-mode tests that rest on matching addresses, and the component
// fields the RAM candidate is built from.
#include <utility>

#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "opt_ram_potential_candidate.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"

// Tries all four pairings of plain address terminals and register D inputs, so a match is found
// whether the registers were recognised on one side, both or neither. One matching pairing is
// enough. Empty lists never match, because check_for_same_source rejects them.
bool OPT_RAM_POTENTIAL_CANDIDATE::any_pairing_has_same_sources(const ITERM_VEC* read, const ITERM_VEC* read_dff,
                                                               const ITERM_VEC* write,
                                                               const ITERM_VEC* write_dff) const {
  for (const ITERM_VEC* r : {read, read_dff})
    for (const ITERM_VEC* w : {write, write_dff})
      if (check_for_same_source(r, w)) return true;
  return false;
}

// A port value other than PORT_B is taken as port A. The read and write ports are chosen
// independently, so the same test serves a port against itself and against the other port, and the
// swap decisions below compare those two answers.
bool OPT_RAM_POTENTIAL_CANDIDATE::read_matches_write(char read_port, char write_port) const {
  const bool rb = read_port == PORT_B, wb = write_port == PORT_B;
  return any_pairing_has_same_sources(rb ? &m_read_address_b_iterm_vec : &m_read_address_a_iterm_vec,
                                      rb ? &m_read_address_b_dff_d_iterm_vec : &m_read_address_a_dff_d_iterm_vec,
                                      wb ? &m_write_address_b_iterm_vec : &m_write_address_a_iterm_vec,
                                      wb ? &m_write_address_b_dff_d_iterm_vec : &m_write_address_a_dff_d_iterm_vec);
}

// Moves terminals, register groups and the bypass and idle flags of the two read sides, but no
// widths, depths or read-during-write settings. Those depend on which kind of swap is under way,
// so each caller has to move them itself.
void OPT_RAM_POTENTIAL_CANDIDATE::swap_read_sides() {
  std::swap(m_has_user_bypass_a, m_has_user_bypass_b);
  std::swap(m_read_address_a_in_ram, m_read_address_b_in_ram);
  // The idle flag travels with the outputs, so a caller that tested it before the swap must test
  // it again afterwards.
  std::swap(m_is_port_a_unconnected, m_is_port_b_unconnected);
  opt_ram_swap(m_read_address_a_iterm_vec, m_read_address_b_iterm_vec);
  opt_ram_swap(m_read_address_a_dff_d_iterm_vec, m_read_address_b_dff_d_iterm_vec);
  opt_ram_swap(m_data_out_a_oterm_vec, m_data_out_b_oterm_vec);
  opt_ram_swap(m_data_out_a_dff_q_oterm_vec, m_data_out_b_dff_q_oterm_vec);
  opt_ram_swap(m_read_address_a_mux_vec, m_read_address_b_mux_vec);
  opt_ram_swap(m_read_address_a_dff_q_oterm_vec, m_read_address_b_dff_q_oterm_vec);
  std::swap(m_read_address_a_dff_signals, m_read_address_b_dff_signals);
  std::swap(m_data_out_a_dff_signals, m_data_out_b_dff_signals);
  std::swap(m_comp_read_a_signals, m_comp_read_b_signals);
}

// Write-side counterpart of swap_read_sides, with the same limit: geometry and read-during-write
// settings are left to the caller. The bypass flags also stay, since they go with the read sides.
void OPT_RAM_POTENTIAL_CANDIDATE::swap_write_sides() {
  std::swap(m_orig_write_enable_a_iterm, m_orig_write_enable_b_iterm);
  std::swap(m_write_enable_a_iterm, m_write_enable_b_iterm);
  opt_ram_swap(m_data_in_a_iterm_vec, m_data_in_b_iterm_vec);
  opt_ram_swap(m_data_in_a_dff_d_iterm_vec, m_data_in_b_dff_d_iterm_vec);
  opt_ram_swap(m_byte_enable_a_iterm_vec, m_byte_enable_b_iterm_vec);
  opt_ram_swap(m_byte_enable_a_dff_d_iterm_vec, m_byte_enable_b_dff_d_iterm_vec);
  opt_ram_swap(m_write_address_a_iterm_vec, m_write_address_b_iterm_vec);
  opt_ram_swap(m_write_address_a_dff_d_iterm_vec, m_write_address_b_dff_d_iterm_vec);
  opt_ram_swap(m_write_decoder_a_oterm_vec, m_write_decoder_b_oterm_vec);
  std::swap(m_write_enable_a_dff_signals, m_write_enable_b_dff_signals);
  std::swap(m_data_in_a_dff_signals, m_data_in_b_dff_signals);
  std::swap(m_byte_enable_a_dff_signals, m_byte_enable_b_dff_signals);
  std::swap(m_write_address_a_dff_signals, m_write_address_b_dff_signals);
  std::swap(m_comp_write_a_signals, m_comp_write_b_signals);
}

// Exchanges only what the two ports read, while both write sides keep their port. This lets a read
// join the port whose write address it shares.
void OPT_RAM_POTENTIAL_CANDIDATE::swap_a_and_b_outputs() {
  INFER_ASSERT(m_is_true_dual_port);
  // Each setting describes one read side against one write side, so moving the reads pairs them
  // anew. If A reading its own write gave old data and B reading A's write was don't care, the
  // first becomes don't care and the second old data. The next line does the same for writes
  // through port B.
  std::swap(m_read_during_write_behavior, m_rdw_read_b_write_a);
  std::swap(m_read_during_write_behavior_b, m_rdw_read_a_write_b);
  swap_read_sides();
  // The read depth follows the read address now on port A; the words really read stay.
  std::swap(m_read_address_width, m_read_address_width_b);
  m_ram_read_depth = opt_ram_depth_of_width(m_read_address_width);
  std::swap(m_read_data_width, m_read_data_width_b);
  if (m_verbose) infer_msg_debug("Swapping output ports for RAM");
}

void OPT_RAM_POTENTIAL_CANDIDATE::swap_a_and_b_wr_inputs() {
  INFER_ASSERT(m_is_true_dual_port);
  // Port A must have nothing to write, because the settings that describe reads against its writes
  // are overwritten below and not kept anywhere.
  if (!is_write_port_unconnected(PORT_A)) INFER_INTERNAL_ERROR("is_write_port_unconnected(PORT_A)");
  // Port A now writes what port B wrote; port B no longer writes.
  m_read_during_write_behavior = m_rdw_read_a_write_b;
  // Port B's own setting becomes the one for B reading while A writes. It has to be copied before
  // port B's setting is reset two lines further down.
  m_rdw_read_b_write_a = m_read_during_write_behavior_b;
  m_rdw_read_a_write_b = CDB_RAM_RDW_DONT_CARE;
  m_read_during_write_behavior_b = CDB_RAM_RDW_DONT_CARE;
  // Bypass flags belong to the read sides and are not moved by swap_write_sides, so a bypass would
  // be left beside a write that has changed port.
  if (has_user_bypass()) INFER_INTERNAL_ERROR("!has_user_bypass()");
  swap_write_sides();
  const unsigned old_a = m_write_address_width;
  std::swap(m_write_address_width, m_write_address_width_b);
  // With equal address widths both depths stay as they are, so an actual depth smaller than the
  // address range survives the swap.
  if (old_a != m_write_address_width) {
    // A shift by 32 or more leaves no depth (instead of an undefined shift).
    if (old_a < m_write_address_width) {
      const unsigned shift = m_write_address_width - old_a;
      // The depth is scaled by the change in address bits: going from 10 to 12 bits with a write
      // depth of 1024 gives 1024 << 2 = 4096.
      m_ram_write_depth = shift < 32 ? m_ram_write_depth << shift : 0u;
    } else {
      const unsigned shift = old_a - m_write_address_width;
      // The opposite case: going from 12 to 10 bits with a write depth of 4096 gives 4096 >> 2 =
      // 1024.
      m_ram_write_depth = shift < 32 ? m_ram_write_depth >> shift : 0u;
    }
    m_actual_write_depth = opt_ram_depth_of_width(m_write_address_width);
  }
  std::swap(m_write_data_width, m_write_data_width_b);
  if (m_verbose) infer_msg_debug("Swapping write ports for RAM");
}

// Exchanges complete ports, so each read keeps its own write side. Port B's own read-during-write
// setting moves to port A, while the previous port A setting and both cross-port settings are
// dropped in favour of don't care.
void OPT_RAM_POTENTIAL_CANDIDATE::swap_a_and_b() {
  INFER_ASSERT(m_is_true_dual_port);
  m_read_during_write_behavior = m_read_during_write_behavior_b;
  m_read_during_write_behavior_b = CDB_RAM_RDW_DONT_CARE;
  m_rdw_read_a_write_b = CDB_RAM_RDW_DONT_CARE;
  m_rdw_read_b_write_a = CDB_RAM_RDW_DONT_CARE;
  swap_write_sides();
  swap_read_sides();
  // The geometry goes with the terminals: port A now has port B's widths and depths.
  const unsigned old_read_address_width = m_read_address_width, old_write_address_width = m_write_address_width;
  std::swap(m_read_address_width, m_read_address_width_b);
  std::swap(m_write_address_width, m_write_address_width_b);
  std::swap(m_read_data_width, m_read_data_width_b);
  std::swap(m_write_data_width, m_write_data_width_b);
  std::swap(m_byte_enable_width_a, m_byte_enable_width_b);
  m_ram_read_depth = opt_ram_depth_of_width(m_read_address_width);
  m_ram_write_depth = opt_ram_depth_of_width(m_write_address_width);
  // An actual depth is replaced only if its address width changed. With 8 address bits on both
  // ports and 200 words really used, 200 stays; if port A goes from 8 to 10 bits, the old count no
  // longer describes it and the full range is taken.
  if (m_read_address_width != old_read_address_width) m_actual_read_depth = m_ram_read_depth;
  if (m_write_address_width != old_write_address_width) m_actual_write_depth = m_ram_write_depth;
}

// Handles a true dual-port record with an idle side. Outputs are exchanged only if the active read
// matches the write address of the other port and not that of its own, then the idle side is given
// the geometry of its port. An idle read side is dealt with first and ends the method, so idle
// write sides are looked at only when both ports read.
void OPT_RAM_POTENTIAL_CANDIDATE::check_for_unconnected_outputs_and_swap() {
  if (!m_is_true_dual_port) return;
  if (m_is_port_a_unconnected || m_is_port_b_unconnected) {
    // If both read sides are idle, port B is treated as the used one.
    const char used = m_is_port_a_unconnected ? PORT_B : PORT_A;
    const char other = used == PORT_A ? PORT_B : PORT_A;
    if (read_matches_write(used, other) && !read_matches_write(used, used)) swap_a_and_b_outputs();
    // The idle read side takes the geometry of its own write side.
    if (m_is_port_a_unconnected) {
      // The idle flags are tested again here because an exchange has just moved them to the other
      // port.
      m_read_data_width = m_write_data_width;
      m_read_address_width = m_write_address_width;
    } else {
      m_read_data_width_b = m_write_data_width_b;
      m_read_address_width_b = m_write_address_width_b;
    }
    return;
  }
  const bool a_idle = is_write_port_unconnected(PORT_A), b_idle = is_write_port_unconnected(PORT_B);
  // With two active writers or none there is no single write address to line the reads up with.
  if (a_idle == b_idle) return;
  const char writer = a_idle ? PORT_B : PORT_A;
  const char other = writer == PORT_A ? PORT_B : PORT_A;
  // For example, if only port B writes and port A reads at B's write address while B reads
  // elsewhere, the exchange puts the matching read on port B.
  bool exchange = read_matches_write(other, writer) && !read_matches_write(writer, writer);
  // A split record whose writer is already port A keeps its outputs in place even when the
  // addresses would favour an exchange.
  if (m_is_split_tdp_port && writer == PORT_A) exchange = false;
  if (exchange) swap_a_and_b_outputs();
  // The idle write side takes the geometry of its own read side.
  if (other == PORT_A) {
    m_write_data_width = m_read_data_width;
    m_write_address_width = m_read_address_width;
  } else {
    m_write_data_width_b = m_read_data_width_b;
    m_write_address_width_b = m_read_address_width_b;
  }
}

// One port whose read and write addresses agree is enough to leave the record alone. Otherwise a
// single match across the ports is enough to exchange the outputs. False means that no read shares
// an address with either write, and nothing has been changed.
bool OPT_RAM_POTENTIAL_CANDIDATE::make_rw_ports_match() {
  if (!is_intact_true_dual_port()) return true;
  if (read_matches_write(PORT_A, PORT_A) || read_matches_write(PORT_B, PORT_B)) return true;
  if (read_matches_write(PORT_A, PORT_B) || read_matches_write(PORT_B, PORT_A)) {
    swap_a_and_b_outputs();
    return true;
  }
  return false;
}

// Compares the register D inputs bit by bit over the length of the write address. Further read
// bits are ignored, so 8 write bits against 10 read bits compares 8, while a shorter read address
// fails. An empty write address passes, unlike in check_for_same_source.
bool OPT_RAM_POTENTIAL_CANDIDATE::port_reads_and_writes_one_address(char port) const {
  const bool b = port == PORT_B;
  const ITERM_VEC& writes = b ? m_write_address_b_dff_d_iterm_vec : m_write_address_a_dff_d_iterm_vec;
  const ITERM_VEC& reads = b ? m_read_address_b_dff_d_iterm_vec : m_read_address_a_dff_d_iterm_vec;
  for (size_t i = 0; i < writes.size(); ++i)
    if (i >= reads.size() || !rtl_iterms_have_same_source(writes[i], reads[i])) return false;
  return true;
}

// A family with the queried capability accepts any byte enables. Otherwise each port that has them
// needs a don't-care setting, or old data together with output registers used as read address
// registers.
bool OPT_RAM_POTENTIAL_CANDIDATE::byte_enables_allow_single_port(RTL_FAMILY_INFO* family) const {
  if (family->ram_can_do_new_data_with_nbe_read(false)) return true;
  auto port_ok = [this](char port, CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw) {
    if (!has_port_byte_enable(port)) return true;
    return rdw == CDB_RAM_RDW_DONT_CARE || (rdw == CDB_RAM_RDW_OLD_DATA && m_use_data_out_dffs_as_read_address_dffs);
  };
  return port_ok(PORT_A, m_read_during_write_behavior) && port_ok(PORT_B, m_read_during_write_behavior_b);
}

// Port A's read and write can share one port only if clock, clock enable, geometry and address all
// agree and the family supports the required read-during-write result. A user bypass on port A
// lifts the old-data and new-data limits, but not those on byte enables.
bool OPT_RAM_POTENTIAL_CANDIDATE::can_orvsyncram_be_single_port(RTL_FAMILY_INFO* family) const {
  if (m_address_stall_iterm != nullptr) return false;
  const bool old_data = family->ram_can_do_single_port_old_data();
  if (m_use_data_out_dffs_as_read_address_dffs && !m_has_user_bypass_a &&
      (!old_data || m_read_during_write_behavior == CDB_RAM_RDW_NEW_DATA))
    return false;
  if (!rtl_iterms_have_same_source(m_write_enable_a_dff_signals.m_clock, m_read_address_a_dff_signals.m_clock) ||
      !rtl_iterms_have_same_source(m_write_enable_a_dff_signals.m_clock_enable,
                                   m_read_address_a_dff_signals.m_clock_enable))
    return false;
  // Old data without a bypass needs both the family's support and output registers in the role of
  // read address registers. With true address registers the answer is false even if the family
  // supports old data.
  if (m_read_during_write_behavior == CDB_RAM_RDW_OLD_DATA && !m_has_user_bypass_a &&
      !(old_data && m_use_data_out_dffs_as_read_address_dffs))
    return false;
  if (!byte_enables_allow_single_port(family)) return false;
  if (is_mixed_width()) return false;
  return port_reads_and_writes_one_address(PORT_A);
}

// Variant for a read with both address and output registers: the output register clock must match
// too, though its clock enable is not compared. Old data without a bypass needs only the family's
// support here.
bool OPT_RAM_POTENTIAL_CANDIDATE::can_be_single_port_when_both_ra_do_reg(RTL_FAMILY_INFO* family) const {
  const CDB_SGATE_ITERM* clock = m_write_enable_a_dff_signals.m_clock;
  if (!rtl_iterms_have_same_source(clock, m_read_address_a_dff_signals.m_clock) ||
      !rtl_iterms_have_same_source(clock, m_data_out_a_dff_signals.m_clock) ||
      !rtl_iterms_have_same_source(m_write_enable_a_dff_signals.m_clock_enable,
                                   m_read_address_a_dff_signals.m_clock_enable))
    return false;
  if (m_read_during_write_behavior == CDB_RAM_RDW_OLD_DATA && !m_has_user_bypass_a &&
      !family->ram_can_do_single_port_old_data())
    return false;
  if (!byte_enables_allow_single_port(family)) return false;
  // Read and write words of different widths are never one single port (a delayed-new-data RAM of
  // mixed widths reaches here from the read-register choice).
  if (is_mixed_width()) return false;
  return port_reads_and_writes_one_address(PORT_A);
}

// Besides answering, this may rewrite the port's component write group, which the caller must have
// filled beforehand. The tests run from the case with no write to compare, through the addresses,
// to the register groups.
bool OPT_RAM_POTENTIAL_CANDIDATE::tdp_port_addresses_usable(char port, bool keep, bool disallow_dout_clock_enable) {
  const bool b = port == PORT_B;
  const CDB_SGATE_ITERM* we = b ? m_write_enable_b_iterm : m_write_enable_a_iterm;
  RAM_SECONDARY_SIGNALS& write = b ? m_comp_write_b_signals : m_comp_write_a_signals;
  const RAM_SECONDARY_SIGNALS& read = b ? m_comp_read_b_signals : m_comp_read_a_signals;
  if (we != nullptr && we->is_gnd()) {
    // A port that never writes is clocked like its read side.
    write = RAM_SECONDARY_SIGNALS{read.m_clock, keep ? read.m_clock_enable : nullptr, keep ? read.m_clear : nullptr};
    return true;
  }
  const ITERM_VEC& reads = b ? m_read_address_b_dff_d_iterm_vec : m_read_address_a_dff_d_iterm_vec;
  const ITERM_VEC& writes = b ? m_write_address_b_dff_d_iterm_vec : m_write_address_a_dff_d_iterm_vec;
  if (rtl_iterm_vector_is_gnd(reads) || rtl_iterm_vector_is_gnd(writes)) return true;
  if (!rtl_iterm_vectors_have_same_source(reads, writes)) return false;
  const bool own_idle = b ? m_is_port_b_unconnected : m_is_port_a_unconnected;
  const bool other_idle = b ? m_is_port_a_unconnected : m_is_port_b_unconnected;
  // A port that only writes has no read registers to agree with, provided the other port does the
  // reading.
  if (own_idle && !other_idle) return true;
  if (write == read) return true;
  // Unequal groups are still accepted if the sole difference is a clock enable on the read side,
  // with clock and clear shared, unless the configuration forbids it.
  if (disallow_dout_clock_enable || read.m_clock_enable == nullptr || write.m_clock_enable != nullptr ||
      !rtl_iterms_have_same_source(write.m_clock, read.m_clock))
    return false;
  return rtl_iterms_have_same_source(write.m_clear, read.m_clear);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::can_addresses_be_used_in_true_dual_port_mode(bool keep) {
  static const bool s_disallow_dout_clock_enable = cfg_is_on("infer_disallow_data_output_clock_enable_tdp", false);
  static const bool s_rom_keep_write_signals_gnd = cfg_is_on("infer_rom_keep_write_signals_gnd", true);
  // Only a ROM can end up with keep false: for a RAM it becomes true whatever the caller passed.
  // With the default configuration, a ROM called with false loses the clock enable and clear
  // copied to its idle write side.
  if (!keep) keep = m_is_rom ? !s_rom_keep_write_signals_gnd : true;
  // The component groups are refilled on each call, so a write group replaced by an earlier call
  // does not carry over.
  m_comp_write_a_signals = m_write_enable_a_dff_signals;
  m_comp_write_b_signals = m_write_enable_b_dff_signals;
  m_comp_read_a_signals = m_read_address_a_dff_signals;
  m_comp_read_b_signals = m_read_address_b_dff_signals;
  // Both ports are evaluated before the results are combined, so port B's write group is adjusted
  // even when port A fails.
  const bool a = tdp_port_addresses_usable(PORT_A, keep, s_disallow_dout_clock_enable);
  const bool b = tdp_port_addresses_usable(PORT_B, keep, s_disallow_dout_clock_enable);
  return a && b;
}

// Requires equally long registered addresses on all four sides, don't care for all four
// read-during-write settings and equal geometry. A port B width of 0 passes as not given.
bool OPT_RAM_POTENTIAL_CANDIDATE::can_addresses_be_used_in_quad_port_mode() const {
  const size_t n = m_read_address_a_dff_d_iterm_vec.size();
  if (m_write_address_a_dff_d_iterm_vec.size() != n || m_read_address_b_dff_d_iterm_vec.size() != n ||
      m_write_address_b_dff_d_iterm_vec.size() != n)
    return false;
  for (CDB_RAM_READ_DURING_WRITE_BEHAVIOR rdw : {m_read_during_write_behavior, m_read_during_write_behavior_b,
                                                 m_rdw_read_a_write_b, m_rdw_read_b_write_a})
    if (rdw != CDB_RAM_RDW_DONT_CARE) return false;
  return (m_read_data_width_b == 0 || m_read_data_width_b == m_read_data_width) &&
         (m_write_address_width_b == 0 || m_write_address_width_b == m_write_address_width);
}

// Must run after the register groups are settled. A single-port RAM or a ROM presents its read
// address on port A; other records write through port A and read through port B, and stall and
// read enable are placed on A or B to go with that.
void OPT_RAM_POTENTIAL_CANDIDATE::set_comp_signals() {
  m_comp_byte_enable_a_iterm_vec = m_byte_enable_a_dff_d_iterm_vec;
  m_comp_byte_enable_b_iterm_vec = m_byte_enable_b_dff_d_iterm_vec;
  if (m_write_address_a_dff_signals.m_clock == nullptr)
    INFER_INTERNAL_ERROR("m_write_address_a_dff_signals.clock_iterm != NULL");
  m_comp_address_a_iterm_vec = m_write_address_a_dff_d_iterm_vec;
  // Without a read address clock there are no registers to absorb, so the address is taken
  // directly from the RAM's own terminals.
  const ITERM_VEC& read_address = m_read_address_a_dff_signals.m_clock != nullptr ? m_read_address_a_dff_d_iterm_vec
                                                                                  : m_read_address_a_iterm_vec;
  if (m_is_single_port || m_is_rom)
    m_comp_address_a_iterm_vec = read_address;
  else
    m_comp_address_b_iterm_vec = read_address;
  copy_dff_terms();
  m_comp_write_a_signals = m_write_enable_a_dff_signals;
  m_comp_read_a_signals = m_read_address_a_dff_signals;
  if (m_is_rom) {
    m_comp_signals0 = m_read_address_a_dff_signals;
    if (m_is_dual_clock) m_comp_signals1 = m_read_address_a_dff_signals;
    m_comp_address_stall_a_iterm = m_address_stall_iterm;
  } else {
    m_comp_signals0 = m_write_enable_a_dff_signals;
    if (m_is_dual_clock) m_comp_signals1 = m_comp_read_a_signals;
    m_comp_address_stall_b_iterm = m_address_stall_iterm;
  }
  if (m_use_read_enable) {
    if (m_is_single_port)
      m_comp_read_enable_a_iterm = m_comp_read_a_signals.m_clock_enable;
    else
      m_comp_read_enable_b_iterm = m_comp_read_a_signals.m_clock_enable;
  }
}

// Write data is taken from the register D inputs, since the component contains those registers.
// Outputs come from the register Q side only where an output register group has a clock; otherwise
// they are the RAM's own outputs.
void OPT_RAM_POTENTIAL_CANDIDATE::copy_dff_terms() {
  m_comp_write_enable_a_iterm = m_write_enable_a_iterm;
  m_comp_write_enable_b_iterm = m_write_enable_b_iterm;
  m_comp_data_in_a_iterm_vec = m_data_in_a_dff_d_iterm_vec;
  m_comp_data_in_b_iterm_vec = m_data_in_b_dff_d_iterm_vec;
  m_comp_data_out_a_oterm_vec =
      m_data_out_a_dff_signals.m_clock != nullptr ? m_data_out_a_dff_q_oterm_vec : m_data_out_a_oterm_vec;
  m_comp_data_out_b_oterm_vec =
      m_data_out_b_dff_signals.m_clock != nullptr ? m_data_out_b_dff_q_oterm_vec : m_data_out_b_oterm_vec;
}
