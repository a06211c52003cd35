// Read-during-write behaviours of a RAM recognition record: how a port that never writes and the
// no-rw-check attribute change them, the byte-enable new-data test, whether a port ever reads and
// writes in the same cycle, and whether a read address is one of the write addresses.
#include "cfg.h"
#include "infer_bypass_mux.h"
#include "infer_internal_error.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_terminal_rules.h"

// A port whose write enable is constant 0 cannot collide with a read, so the behaviours describing
// that collision become don't-care. A silent port releases two of them: its own same-port
// behaviour and the cross behaviour in which the other port reads while it writes.
void OPT_RAM_POTENTIAL_CANDIDATE::adjust_rdw_rom_settings_based_on_we() {
  // Port B counts as writing only in true dual-port mode and with an enable that exists and is not
  // tied to 0; a null enable means no write.
  const bool b_writes = m_is_true_dual_port && m_write_enable_b_iterm != nullptr && !m_write_enable_b_iterm->is_gnd();
  if (opt_ram_is_tied_to_gnd(m_write_enable_a_iterm)) {
    m_read_during_write_behavior = CDB_RAM_RDW_DONT_CARE;
    m_rdw_read_b_write_a = CDB_RAM_RDW_DONT_CARE;
    // The flag is assigned here, not just raised, so without initial content it ends up false
    // whatever it held before.
    if (!b_writes) {
      // Nobody writes: with initial content the memory is a ROM.
      m_is_rom = has_mif();
      m_read_during_write_behavior_b = CDB_RAM_RDW_DONT_CARE;
      m_rdw_read_a_write_b = CDB_RAM_RDW_DONT_CARE;
    }
  }
  // This also covers a port A that does write: port B is then judged on its own.
  if (m_is_true_dual_port && !b_writes) {
    m_read_during_write_behavior_b = CDB_RAM_RDW_DONT_CARE;
    m_rdw_read_a_write_b = CDB_RAM_RDW_DONT_CARE;
  }
}

// Under the old interpretation the attribute has no say here, because
// adjust_read_during_write_behavior then expects it to be reflected in the stored behaviour
// already.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_no_rw_check() const {
  return m_sync_ram != nullptr && m_sync_ram->is_no_rw_check() && !cfg_is_on("old_no_rw_check_interpretation", false);
}

void OPT_RAM_POTENTIAL_CANDIDATE::adjust_read_during_write_behavior() {
  if (m_sync_ram == nullptr) return;
  const bool attribute = m_sync_ram->is_no_rw_check();
  // The old interpretation only verifies: an attribute together with a behaviour other than
  // don't-care is an internal error, and nothing is changed.
  if (cfg_is_on("old_no_rw_check_interpretation", false)) {
    if (m_read_during_write_behavior != CDB_RAM_RDW_DONT_CARE && attribute)
      INFER_INTERNAL_ERROR("m_read_during_write_behavior == CDB_RAM_READ_DONT_CARE || !has_no_rw_check_attribute");
    return;
  }
  // use_data_out_dffs sets the flag tested here before it calls this method; with the order
  // reversed the check would fire for block types other than 5.
  if (!m_use_data_out_dffs_as_read_address_dffs && m_sync_ram->get_ram_block_type() != 5)
    INFER_INTERNAL_ERROR("m_use_data_out_dffs_as_read_address_dffs || (ram_block_type == CDB_RAM_BLOCK_LUTRAM )");
  if (!attribute) return;
  m_read_during_write_behavior = m_read_during_write_behavior_b = CDB_RAM_RDW_DONT_CARE;
  m_rdw_read_a_write_b = m_rdw_read_b_write_a = CDB_RAM_RDW_DONT_CARE;
}

// Without a byte enable on the port the answer is false. With one, old data is exempt only when
// the output registers serve as read registers: CDB_RAM_RDW_OLD_DATA gives false with
// dout_dffs_are_read_dffs set and true without it.
bool OPT_RAM_POTENTIAL_CANDIDATE::is_new_data_with_nbe_read_needed(char port,
                                                                   CDB_RAM_READ_DURING_WRITE_BEHAVIOR behavior,
                                                                   bool dout_dffs_are_read_dffs) const {
  if (port != PORT_A && port != PORT_B) INFER_INTERNAL_ERROR("Unknown port");
  if (!has_port_byte_enable(port)) return false;
  return !(behavior == CDB_RAM_RDW_DONT_CARE || (behavior == CDB_RAM_RDW_OLD_DATA && dout_dffs_are_read_dffs));
}

bool OPT_RAM_POTENTIAL_CANDIDATE::is_new_data_with_nbe_read_needed() const {
  if (!m_is_true_dual_port && !m_is_single_port) return false;
  return is_new_data_with_nbe_read_needed(PORT_A, m_read_during_write_behavior,
                                          m_use_data_out_dffs_as_read_address_dffs) ||
         is_new_data_with_nbe_read_needed(PORT_B, m_read_during_write_behavior_b,
                                          m_use_data_out_dffs_as_read_address_dffs);
}

// The read enable is taken from wherever the read registers' signals currently live: the output
// group before a choice is made, the read-address group after use_data_out_dffs has moved them
// there. If the read-address registers were chosen, both pointers stay null and a connected port
// cannot pass. The per-port answers are kept in members as well as combined in the result.
bool OPT_RAM_POTENTIAL_CANDIDATE::has_exclusive_same_port_read_write_cycles() {
  CDB_SGATE_ITERM *read_enable_a = nullptr, *read_enable_b = nullptr;
  if (!m_read_registers_chosen) {
    read_enable_a = m_data_out_a_dff_signals.m_clock_enable;
    read_enable_b = m_data_out_b_dff_signals.m_clock_enable;
  } else if (m_use_data_out_dffs_as_read_address_dffs) {
    read_enable_a = m_read_address_a_dff_signals.m_clock_enable;
    read_enable_b = m_read_address_b_dff_signals.m_clock_enable;
  }
  m_exclusive_rw_a = m_is_port_a_unconnected ||
                     (read_enable_a != nullptr && infer_check_for_excl_signals(m_write_enable_a_iterm, read_enable_a));
  // Outside an intact true dual-port memory, port B passes only by being unconnected.
  m_exclusive_rw_b = m_is_port_b_unconnected || (is_intact_true_dual_port() && read_enable_b != nullptr &&
                                                 infer_check_for_excl_signals(m_write_enable_b_iterm, read_enable_b));
  return m_exclusive_rw_a && m_exclusive_rw_b;
}

// Both forms of each address are handed over, plain and as register D inputs, because absorbing
// registers moves an address from one vector to the other.
bool OPT_RAM_POTENTIAL_CANDIDATE::read_addr_matches_a_write_addr(const ITERM_VEC* read_addr,
                                                                 const ITERM_VEC* read_addr_dff) const {
  return any_pairing_has_same_sources(read_addr, read_addr_dff, &m_write_address_a_iterm_vec,
                                      &m_write_address_a_dff_d_iterm_vec);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::read_addr_matches_b_write_addr(const ITERM_VEC* read_addr,
                                                                 const ITERM_VEC* read_addr_dff) const {
  return any_pairing_has_same_sources(read_addr, read_addr_dff, &m_write_address_b_iterm_vec,
                                      &m_write_address_b_dff_d_iterm_vec);
}
