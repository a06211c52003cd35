// Whether a true dual-port RAM record (both ports write and read) fits the family's block RAM in
// bidirectional dual-port or quad-port mode: which read registers the block absorbs, whether the
// same-port and mixed-port read-during-write behaviours can be kept (with pass-through logic where
// the block reads old data), and which terminals drive the component's two ports.
#include "cfg.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "rtl_family_info.h"

namespace {

bool all_tied_to_gnd(const OPT_RAM_POTENTIAL_CANDIDATE::ITERM_VEC& v) {
  // An empty vector does not count as grounded. The address choice further down relies on this: it
  // switches to the write address only when read-address terminals exist and all of them are tied
  // to ground.
  if (v.empty()) return false;
  for (const CDB_SGATE_ITERM* t : v)
    if (!opt_ram_is_tied_to_gnd(t)) return false;
  return true;
}

bool same_source(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) { return rtl_iterms_have_same_source(a, b); }

}  // namespace

// Decides step by step and writes its choices into the record as it goes, so a refused record
// keeps the changes made up to that point. The order matters: registers are dropped or chosen
// first, the read-during-write and address rules then test that choice, and the component
// terminals and clocking are settled last.
bool OPT_RAM_INFERENCE::can_true_dual_port_orvsyncram_be_used(OPT_RAM_POTENTIAL_CANDIDATE& r) {
  const std::string name = r.m_sync_ram ? r.m_sync_ram->get_name() : std::string();
  if (m_verbose) infer_msg_debug("______Checking whether SYNC RAM (TDP) %s can be implemented on hardware", name.c_str());
  bool ok = false;
  // Every return goes through this lambda, which reports the current value of ok. Since ok becomes
  // true only just before the last return, each earlier exit yields false.
  auto done = [&]() {
    if (m_verbose) {
      infer_msg_debug(r.m_use_data_out_dffs_as_read_address_dffs ? "Using data output registers"
                                                                 : "Using read address registers");
      infer_msg_debug("______Done checking whether SYNC RAM (TDP) %s can be implemented on hardware: %s", name.c_str(),
                      ok ? "Y" : "N");
    }
    return ok;
  };
  // A reason of 0 leaves m_uninferred_reason as it was, and a null line prints nothing. The return
  // value is always false here, because ok has not been set yet.
  auto fail = [&](int reason, const char* line) {
    if (m_verbose && line != nullptr) infer_msg_debug("%s", line);
    if (reason != 0) r.m_uninferred_reason = reason;
    return done();
  };
  // User bypass patterns and the data-out registers.
  if (!r.is_user_bypass_logic_valid()) {
    // Bypass patterns that are not valid cost the record both its bypass and its data-out
    // registers. Illegal secondary signals on those registers cost it only the registers. Neither
    // case refuses the RAM.
    r.dont_use_data_out_dffs();
    r.dont_use_user_bypass();
  } else if (!r.do_dout_dffs_have_legal_sec_signals(m_family_info)) {
    r.dont_use_data_out_dffs();
  }
  bool refused_for_enable = false;
  if (!can_use_read_addr_dffs(r, refused_for_enable)) r.dont_use_read_addr_dffs();
  if (!check_write_side_rules(r)) return done();

  // Read registers, by which read-address registers exist.
  const bool ra_a = r.m_read_address_a_dff_signals.m_clock != nullptr;
  // These flags are a snapshot taken after the calls above that may drop registers. The calls
  // below can change the record again, which is why later steps read the clocks from the record
  // and do not reuse the flags.
  const bool ra_b = r.m_read_address_b_dff_signals.m_clock != nullptr;
  const bool dout_a = r.m_data_out_a_dff_signals.m_clock != nullptr;
  const bool dout_b = r.m_data_out_b_dff_signals.m_clock != nullptr;
  const bool dout_clear = r.m_data_out_a_dff_signals.m_clear != nullptr || r.m_data_out_b_dff_signals.m_clear != nullptr;
  if (ra_a && ra_b) {
    // With both read addresses registered, a clear on either address register refuses the RAM. A
    // clear on a data-out register only moves the choice to the read-address registers.
    if (r.m_read_address_a_dff_signals.m_clear != nullptr || r.m_read_address_b_dff_signals.m_clear != nullptr)
      return fail(10, "Read logic has illegal secondary signals");
    if (dout_clear) r.use_read_address_dffs();
  } else if (ra_a || ra_b) {
    // With one read address registered, the two ports can be treated alike only through their
    // data-out registers, so both must exist and neither may have a clear.
    if (!dout_a || !dout_b)
      return fail(9, "TDP: RTL_READ_LOGIC_IS_ASYNCHRONOUS: One and only one of port A & B read address is registered");
    if (dout_clear) return fail(10, nullptr);
    r.use_data_out_dffs();
  } else {
    // With no registered read address, both data-out registers are needed, apart from the accepted
    // form that has one registered read output and two write ports. Otherwise the read would be
    // asynchronous.
    if (!(dout_a && dout_b) && !r.has_one_reg_read_dout_and_two_write_ports())
      return fail(9, "TDP: RTL_READ_LOGIC_IS_ASYNCHRONOUS: Both A & B's read addr is comb. & at most one of A & B's "
                     "data out is reg");
    if (dout_clear) return fail(10, nullptr);
    r.use_data_out_dffs();
  }
  // Read registers held inside the gate latch the read word, as data-out registers serving as
  // read-address registers do.
  if (!r.m_is_rom && r.m_read_address_a_in_ram && r.m_read_address_b_in_ram &&
      r.m_read_address_a_dff_signals.m_clock != nullptr && r.m_read_address_b_dff_signals.m_clock != nullptr)
    r.m_use_data_out_dffs_as_read_address_dffs = true;
  // Being static, the setting is read once, on the first call that gets this far, and later
  // changes to the configuration have no effect.
  static const bool s_allow_rom_use_address_ff = cfg_is_on("infer_allow_rom_use_address_ff", true);
  if (!s_allow_rom_use_address_ff && r.m_is_rom && !r.m_use_data_out_dffs_as_read_address_dffs)
    return fail(0, "Is rom and data output regs are not used");

  // Same-port read during write.
  auto same_port_ok = [&](CDB_RAM_READ_DURING_WRITE_BEHAVIOR mode, bool user_bypass) {
    // Old data on the same port is acceptable if any one of three things holds: the user's bypass
    // logic covers it, the family supports it, or the port never reads and writes in the same
    // cycle.
    if (mode == CDB_RAM_RDW_OLD_DATA && !user_bypass && !m_family_info->ram_can_do_tdp_same_port_old_data() &&
        !r.has_exclusive_same_port_read_write_cycles())
      return false;
    // Delayed new data is refused when the data-out registers serve as the read-address registers.
    // Both ports must pass this test with their own mode and bypass flag.
    return !(r.m_use_data_out_dffs_as_read_address_dffs && mode == CDB_RAM_RDW_DELAYED_NEW_DATA);
  };
  if (!same_port_ok(r.m_read_during_write_behavior, r.m_has_user_bypass_a) ||
      !same_port_ok(r.m_read_during_write_behavior_b, r.m_has_user_bypass_b))
    return fail(11, "Read during write cannot be implemented");

  // Addresses.
  if (!r.can_addresses_be_used_in_true_dual_port_mode(m_family_info->ram_tdp_addressing_flag())) {
    // Quad-port mode is only a fallback, tried when the addresses do not suit true dual-port mode.
    // It needs both family support and fitting addresses, and m_is_quad_port records that it was
    // taken.
    if (!m_family_info->ram_can_do_quad_port() || !r.can_addresses_be_used_in_quad_port_mode())
      return fail(15, "Too many ports");
    r.m_is_quad_port = true;
    if (m_verbose) infer_msg_debug("True-dual-port cannot be used. Quad-port is allowed");
  }
  if (!m_family_info->ram_can_do_new_data_with_nbe_read(false) && r.is_new_data_with_nbe_read_needed())
    return fail(12, nullptr);
  if (r.can_use_read_enable(m_family_info)) {
    r.m_use_read_enable = true;
    if (m_verbose) infer_msg_debug("RAM using read enable");
  }
  // Read-address and data-out registers both on port A: the output registers must match.
  if (r.m_read_address_a_dff_signals.m_clock != nullptr && r.m_data_out_a_dff_signals.m_clock != nullptr) {
    const RAM_SECONDARY_SIGNALS& ra = r.m_read_address_a_dff_signals;
    // A mismatch here does not refuse the RAM. It gives up the data-out registers, which can share
    // the block with the read-address registers only if clock and clock enable have the same
    // source on both ports.
    if (!same_source(r.m_data_out_a_dff_signals.m_clock, ra.m_clock))
      r.dont_use_data_out_dffs();
    else if (!same_source(r.m_data_out_b_dff_signals.m_clock, r.m_read_address_b_dff_signals.m_clock))
      r.dont_use_data_out_dffs();
    else if (!same_source(r.m_data_out_a_dff_signals.m_clock_enable, ra.m_clock_enable) ||
             !same_source(r.m_data_out_b_dff_signals.m_clock_enable, r.m_read_address_b_dff_signals.m_clock_enable))
      r.dont_use_data_out_dffs();
  }
  const int block_type = r.m_sync_ram != nullptr ? r.m_sync_ram->get_ram_block_type() : 0;
  // Without a gate the block type is 0, and the size decides. A 12-bit address, 4096 words, does
  // not set the flag, while a 13-bit one on either the read or the write side does if the family
  // has such blocks.
  if (block_type == 3 || (block_type == 0 && m_family_info->has_korban_blocks() &&
                          (r.m_read_address_width > 12 || r.m_write_address_width > 12)))
    r.m_may_use_korban_block = true;
  // Mixed ports: the block reads old data across ports, pass-through logic shows new data.
  const bool all_dont_care = r.m_read_during_write_behavior == CDB_RAM_RDW_DONT_CARE &&
                             r.m_read_during_write_behavior_b == CDB_RAM_RDW_DONT_CARE &&
                             r.m_rdw_read_a_write_b == CDB_RAM_RDW_DONT_CARE &&
                             r.m_rdw_read_b_write_a == CDB_RAM_RDW_DONT_CARE;
  auto mixed_needs = [&](CDB_RAM_READ_DURING_WRITE_BEHAVIOR m) {
    // Old data needs pass-through logic only while the read-address registers are in use. When the
    // data-out registers stand in for them, the block's own old data is already the wanted result.
    return m == CDB_RAM_RDW_NEW_DATA || m == CDB_RAM_RDW_DELAYED_NEW_DATA ||
           (m == CDB_RAM_RDW_OLD_DATA && !r.m_use_data_out_dffs_as_read_address_dffs);
  };
  if (!all_dont_care && (mixed_needs(r.m_rdw_read_a_write_b) || mixed_needs(r.m_rdw_read_b_write_a))) {
    r.m_needs_bypass_logic = true;
    // The data-out registers are given up because the pass-through logic has to sit between the
    // block's output and those registers.
    r.dont_use_data_out_dffs();
  }

  // Component inputs.
  r.m_comp_byte_enable_a_iterm_vec = r.m_byte_enable_a_dff_d_iterm_vec;
  r.m_comp_byte_enable_b_iterm_vec = r.m_byte_enable_b_dff_d_iterm_vec;
  // Picks the terminals that drive one port's address. A registered port uses the D inputs of its
  // address registers, as the block takes those registers in. A port without them uses the plain
  // read-address terminals, unless it is the unconnected port of the form with one registered read
  // output.
  auto address = [&](bool b) {
    const bool registered = (b ? r.m_read_address_b_dff_signals : r.m_read_address_a_dff_signals).m_clock != nullptr;
    const bool unconnected = b ? r.m_is_port_b_unconnected : r.m_is_port_a_unconnected;
    const OPT_RAM_POTENTIAL_CANDIDATE::ITERM_VEC& read_d = b ? r.m_read_address_b_dff_d_iterm_vec
                                                             : r.m_read_address_a_dff_d_iterm_vec;
    if (registered || (r.has_one_reg_read_dout_and_two_write_ports_meta() && unconnected)) {
      // Read-address inputs that are all grounded carry no address, so the port takes its write
      // address instead.
      if (all_tied_to_gnd(read_d)) return b ? r.m_write_address_b_dff_d_iterm_vec : r.m_write_address_a_dff_d_iterm_vec;
      return read_d;
    }
    return b ? r.m_read_address_b_iterm_vec : r.m_read_address_a_iterm_vec;
  };
  r.m_comp_address_a_iterm_vec = address(false);
  r.m_comp_address_b_iterm_vec = address(true);
  r.copy_dff_terms();
  // Dual clock.
  static const bool s_allow_mismatched_re = cfg_is_on("infer_allow_mismatched_re_if_null", true);
  const RAM_SECONDARY_SIGNALS& wa = r.m_comp_write_a_signals;
  const RAM_SECONDARY_SIGNALS& wb = r.m_comp_write_b_signals;
  const bool one_enable_missing = wa.m_clock_enable == nullptr || wb.m_clock_enable == nullptr;
  // Different clocks make the RAM dual-clock, and so do different clock enables on one clock.
  // While the setting is on, a port with no enable at all is not counted as an enable mismatch.
  r.m_is_dual_clock = !same_source(wa.m_clock, wb.m_clock) ||
                      (!same_source(wa.m_clock_enable, wb.m_clock_enable) && !(s_allow_mismatched_re && one_enable_missing));
  r.m_comp_signals0 = wa;
  if (r.m_is_dual_clock) r.m_comp_signals1 = wb;
  if (r.m_use_read_enable) {
    r.m_comp_read_enable_a_iterm = r.m_comp_read_a_signals.m_clock_enable;
    r.m_comp_read_enable_b_iterm = r.m_comp_read_b_signals.m_clock_enable;
  }
  // Changed functionality.
  bool dual_clock_rule_applies = r.m_is_dual_clock;
  if (r.m_is_dual_clock) {
    // Pass-through logic is dropped for dual-clock RAMs. This also keeps the later branch and the
    // mixed-width refusal that depend on the flag from applying, but the data-out registers given
    // up for it earlier are not brought back.
    r.m_needs_bypass_logic = false;
    if (r.m_read_during_write_behavior == CDB_RAM_RDW_DONT_CARE) dual_clock_rule_applies = false;
  }
  // The first matching branch wins, so one kind of changed functionality is recorded at most. It
  // is stored before the strict setting is tested, and so it stays in the record when that setting
  // refuses the RAM with reason 8.
  if (dual_clock_rule_applies) {
    r.m_changed_functionality = RTL_RAM_CHANGED_DUAL_CLOCK;
    if (r.m_option_467) return fail(8, "Strict RAM recognition is on");
    if (!m_family_info->ram_can_do_tdp_dual_clock())
      return fail(0, "True-dual-port dual-clock RAM is illegal - orvsyncram can not be inferred");
  } else if (r.m_may_use_korban_block) {
    r.m_changed_functionality = RTL_RAM_CHANGED_LARGE_BLOCK;
    if (r.m_option_467) return fail(8, nullptr);
  } else if (r.m_needs_bypass_logic) {
    r.m_changed_functionality = RTL_RAM_CHANGED_NONE;
  } else if (!m_family_info->ram_can_do_tdp_mixed_ports_old_data() &&
             (r.m_rdw_read_a_write_b == CDB_RAM_RDW_OLD_DATA || r.m_rdw_read_b_write_a == CDB_RAM_RDW_OLD_DATA)) {
    // This is reached only without pass-through logic, so nothing could supply the old data the
    // family's block cannot give across ports. The RAM is refused either way, and the strict
    // setting only changes the reason from 11 to 8.
    r.m_changed_functionality = RTL_RAM_CHANGED_GENERAL;
    return fail(r.m_option_467 ? 8 : 11, nullptr);
  }
  if (!is_byte_enable_legal(r)) return done();
  // Widths are mixed if port A's write width differs from either the read width or port B's write
  // width. Widths of 8, 8 and 16 are mixed because of port B alone.
  const bool mixed = r.m_write_data_width != r.m_read_data_width || r.m_write_data_width != r.m_write_data_width_b;
  if (mixed) {
    if (!m_family_info->ram_can_do_tdp_mixed_width())
      return fail(0, "True-dual-port mixed-width RAM is illegal - orvsyncram can not be inferred");
    if (!are_ram_widths_legal(r)) return done();
    // Pass-through logic of two widths pairs one port's write with the other port's read; a port
    // that reads its own new word through logic is served only where both ports have one width.
    const bool b_writes = !opt_ram_is_tied_to_gnd(r.m_write_enable_b_iterm);
    // Port B's own read mode counts only if its write enable is not tied to ground, since a port
    // that never writes has no new word of its own to read back.
    if (r.m_needs_bypass_logic && !r.m_use_data_out_dffs_as_read_address_dffs &&
        (r.m_read_during_write_behavior == CDB_RAM_RDW_NEW_DATA ||
         (b_writes && r.m_read_during_write_behavior_b == CDB_RAM_RDW_NEW_DATA)))
      return fail(11, "Mixed-width true-dual-port RAM cannot read its own new data through pass-through logic");
  }
  ok = true;
  return done();
}
