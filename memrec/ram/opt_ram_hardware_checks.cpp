// The hardware checks of a RAM record: whether it fits the family's block RAM as a single-port or
// simple dual-port memory, which registers the memory absorbs, whether it is dual-clock, and which
// terminals drive the component (true dual-port block RAM in opt_ram_tdp_checks.cpp, LUT RAM in
// opt_ram_lutram.cpp).
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "opt_sgate_host_util.h"
#include "rtl_family_info.h"
#include "sutil_ram_checkers.h"

namespace {

const char* yes_no(bool b) { return b ? "Y" : "N"; }

// Constant or absent: a clock that never ticks.
bool clock_is_idle(const CDB_SGATE_ITERM* clock) { return clock == nullptr || !opt_ram_is_driven(clock); }

int legality_block_type(const OPT_RAM_POTENTIAL_CANDIDATE& r) {
  if (r.m_sync_ram != nullptr) return r.m_sync_ram->get_ram_block_type();
  switch (r.m_ramstyle) {
    case ACF_RAMSTYLE_LOGIC: return 4;
    case ACF_RAMSTYLE_LUMTAB: return 5;
    case ACF_RAMSTYLE_HOLMET: return 8;
    default: return 0;
  }
}

// The enable of a read register inside the gate can drive the block's read enable: the family has
// one, the RAM is a plain RAM of one geometry without byte enables, the register has no clear and
// is clocked like the write.
// Null when it can; otherwise the rule that refuses it.
const char* gate_read_register_enable_refusal(const OPT_RAM_POTENTIAL_CANDIDATE& r, const RTL_FAMILY_INFO* family) {
  const RAM_SECONDARY_SIGNALS& ra = r.m_read_address_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& w = r.m_write_enable_a_dff_signals;
  if (!family->can_use_read_enable()) return "the family has no read enable";
  if (r.m_is_rom) return "a ROM";
  if (r.is_mixed_width()) return "the read enable serves RAMs of one geometry only";
  if (r.has_byte_enable()) return "the read enable serves RAMs without byte enables only";
  if (ra.m_clock_enable == nullptr) return "the register has no enable";
  if (ra.m_clear != nullptr) return "the register has a clear";
  if (w.m_clock == nullptr || opt_ram_is_tied_to_gnd(w.m_clock) || rtl_iterms_have_same_source(w.m_clock, ra.m_clock))
    return nullptr;
  return "the register is not clocked like the write";
}

}  // namespace

bool OPT_RAM_INFERENCE::is_write_logic_synchronous(OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  const bool tdp = r.is_intact_true_dual_port();
  bool ok = r.m_data_in_a_dff_signals.m_clock != nullptr && r.m_write_address_a_dff_signals.m_clock != nullptr;
  if (tdp) ok = ok && r.m_data_in_b_dff_signals.m_clock != nullptr && r.m_write_address_b_dff_signals.m_clock != nullptr;
  if (ok) return true;
  if (m_verbose) infer_msg_debug("Write logic is asynchronous");
  r.m_uninferred_reason = 5;
  return false;
}

bool OPT_RAM_INFERENCE::does_write_logic_have_legal_sec_signals(OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  auto no_clear = [](const RAM_SECONDARY_SIGNALS& we, const RAM_SECONDARY_SIGNALS& din,
                     const RAM_SECONDARY_SIGNALS& wa) {
    return we.m_clear == nullptr && din.m_clear == nullptr && wa.m_clear == nullptr;
  };
  bool ok = no_clear(r.m_write_enable_a_dff_signals, r.m_data_in_a_dff_signals, r.m_write_address_a_dff_signals);
  if (r.is_intact_true_dual_port())
    ok = ok && no_clear(r.m_write_enable_b_dff_signals, r.m_data_in_b_dff_signals, r.m_write_address_b_dff_signals);
  if (ok) return true;
  if (m_verbose) infer_msg_debug("Write logic has illegal secondary signals");
  r.m_uninferred_reason = 6;
  return false;
}

bool OPT_RAM_INFERENCE::does_write_logic_have_one_set_of_sec_signals(OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  bool ok = r.m_write_enable_a_dff_signals == r.m_data_in_a_dff_signals &&
            r.m_write_enable_a_dff_signals == r.m_write_address_a_dff_signals;
  if (ok && r.is_intact_true_dual_port()) {
    auto matches = [&](const RAM_SECONDARY_SIGNALS& other) {
      if (other.m_clock == nullptr || opt_ram_is_tied_to_gnd(other.m_clock)) return true;
      return r.m_write_enable_b_dff_signals == other;
    };
    ok = matches(r.m_data_in_b_dff_signals) && matches(r.m_write_address_b_dff_signals);
  }
  if (ok) return true;
  if (m_verbose) infer_msg_debug("Write logic has mixed signals");
  r.m_uninferred_reason = 7;
  return false;
}

bool OPT_RAM_INFERENCE::check_write_side_rules(OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  return is_write_logic_synchronous(r) && does_write_logic_have_legal_sec_signals(r) &&
         does_write_logic_have_one_set_of_sec_signals(r);
}

bool OPT_RAM_INFERENCE::can_use_read_addr_dffs(const OPT_RAM_POTENTIAL_CANDIDATE& r, bool& refused_for_enable) const {
  refused_for_enable = false;
  const bool tdp = r.is_intact_true_dual_port();
  auto single_port_rule = [&] {
    if (m_family_info->ram_rce_becomes_address_stall() || r.m_read_address_a_dff_signals.m_clock_enable == nullptr)
      return true;
    refused_for_enable = true;
    return false;
  };
  auto non_rom_rule = [&] {
    if (!tdp) return single_port_rule();
    return r.m_read_address_a_dff_signals.m_clock_enable == nullptr &&
           r.m_read_address_b_dff_signals.m_clock_enable == nullptr;
  };
  if (!r.m_is_rom) return non_rom_rule();
  const bool a_both = r.m_read_address_a_dff_signals.m_clock != nullptr && r.m_data_out_a_dff_signals.m_clock != nullptr;
  if (!a_both) return non_rom_rule();
  const bool b_lacks = r.m_read_address_b_dff_signals.m_clock == nullptr || r.m_data_out_b_dff_signals.m_clock == nullptr;
  return tdp && b_lacks && r.m_read_address_a_dff_signals.m_clock_enable == nullptr &&
         r.m_read_address_b_dff_signals.m_clock_enable == nullptr;
}

bool OPT_RAM_INFERENCE::is_dual_clock(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  const RAM_SECONDARY_SIGNALS& w = r.m_write_enable_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& ra = r.m_read_address_a_dff_signals;
  if (w.m_clock == nullptr || opt_ram_is_tied_to_gnd(w.m_clock)) return false;
  if (!rtl_iterms_have_same_source(w.m_clock, ra.m_clock)) return true;
  return !rtl_iterms_have_same_source(w.m_clock_enable, ra.m_clock_enable) && !r.can_use_read_enable(m_family_info);
}

bool OPT_RAM_INFERENCE::is_bypass_logic_needed(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  // A read register held inside the RAM gate reads at its clock edge with the gate's read-during-
  // write behaviour, as data-out registers serving as read-address registers do.
  const bool dout_as_ra = r.m_use_data_out_dffs_as_read_address_dffs || r.m_read_address_a_in_ram;
  bool asks = false;
  switch (r.m_read_during_write_behavior) {
    case CDB_RAM_RDW_NEW_DATA:
      asks = true;
      break;
    case CDB_RAM_RDW_OLD_DATA:
      asks = !dout_as_ra;
      break;
    case CDB_RAM_RDW_DELAYED_NEW_DATA:
      asks = r.m_is_single_port ? m_family_info->ram_single_port_pass_through_needed() && !dout_as_ra : !dout_as_ra;
      break;
    default:
      asks = r.m_is_single_port && m_family_info->ram_single_port_pass_through_needed() && dout_as_ra &&
             r.m_has_user_bypass_a;
      break;
  }
  if (!asks) return false;
  const RAM_SECONDARY_SIGNALS& w = r.m_write_enable_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& ra = r.m_read_address_a_dff_signals;
  if (w.m_clock == nullptr || opt_ram_is_tied_to_gnd(w.m_clock)) return true;
  if (!rtl_iterms_have_same_source(w.m_clock, ra.m_clock)) return false;
  if (rtl_iterms_have_same_source(w.m_clock_enable, ra.m_clock_enable)) return true;
  return r.can_use_read_enable(m_family_info);
}

bool OPT_RAM_INFERENCE::can_aclear_be_emulated(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  if (!cfg_is_on("rtl_disallow_ram_clear_emulation", false)) return true;
  if (!r.m_emulate_read_address_clear && !r.m_emulate_data_out_clear) return true;
  if (m_verbose) infer_msg_debug("Read logic aclear cannot be emulated");
  return false;
}

bool OPT_RAM_INFERENCE::is_byte_enable_legal(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  const SUTIL_RAM_LEGALITY_CHECKER checker(m_facade ? m_facade->get_family() : 0, legality_block_type(r));
  const int width = static_cast<int>(r.m_write_data_width);
  auto port_ok = [&](const OPT_RAM_POTENTIAL_CANDIDATE::ITERM_VEC& be, const char* port) {
    if (be.empty()) return true;
    const int count = static_cast<int>(be.size());
    if (checker.byte_enable_is_legal(width, count, width / count)) return true;
    if (m_verbose) infer_msg_debug("Byte enable on Port %s is illegal - orvsyncram can not be inferred", port);
    return false;
  };
  if (port_ok(r.m_comp_byte_enable_a_iterm_vec, "A") && port_ok(r.m_comp_byte_enable_b_iterm_vec, "B")) return true;
  if (m_verbose) infer_msg_debug("Byte enable is illegal.");
  return false;
}

bool OPT_RAM_INFERENCE::are_ram_widths_legal(const OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  if (!r.is_mixed_width()) return true;
  const SUTIL_RAM_LEGALITY_CHECKER checker(m_facade ? m_facade->get_family() : 0, legality_block_type(r));
  if (checker.mixed_width_ram_is_legal(static_cast<int>(r.m_ram_read_depth), static_cast<int>(r.m_ram_write_depth),
                                       static_cast<int>(r.m_read_data_width), static_cast<int>(r.m_write_data_width),
                                       static_cast<int>(r.m_read_address_width),
                                       static_cast<int>(r.m_write_address_width), r.has_byte_enable()))
    return true;
  if (m_verbose) infer_msg_debug("Mixed width geometry is illegal - orvsyncram can not be inferred");
  return false;
}

bool OPT_RAM_INFERENCE::can_orvsyncram_be_used(OPT_RAM_POTENTIAL_CANDIDATE& r) {
  const std::string name = r.m_sync_ram ? r.m_sync_ram->get_name() : std::string(r.m_mux ? r.m_mux->get_name() : "");
  if (m_verbose) infer_msg_debug("______Checking whether SYNC RAM %s can be implemented on hardware", name.c_str());
  bool ok = false;
  auto done = [&]() {
    if (m_verbose)
      infer_msg_debug("______Done checking whether SYNC RAM %s can be implemented on hardware: %s", name.c_str(),
                      yes_no(ok));
    return ok;
  };
  // User bypass patterns and the data-out registers.
  bool bypass_usable = true;
  if (r.has_user_bypass())
    bypass_usable = r.is_intact_true_dual_port() ? r.can_true_dual_port_bypass_muxes_be_used()
                                                 : r.can_bypass_muxes_be_used();
  if (!bypass_usable) {
    r.dont_use_data_out_dffs();
    r.dont_use_user_bypass();
  } else if (!r.do_dout_dffs_have_legal_sec_signals(m_family_info)) {
    r.dont_use_data_out_dffs();
  }
  // Read-address registers. A read register held inside the gate keeps its output while its enable
  // is low, as the block's read enable does: that enable becomes the read enable when it can.
  bool refused_for_enable = false;
  const bool read_register_in_gate = r.m_read_address_a_in_ram && !r.is_intact_true_dual_port();
  const char* gate_read_enable_refused =
      read_register_in_gate ? gate_read_register_enable_refusal(r, m_family_info) : "no read register in the gate";
  const bool gate_read_enable = gate_read_enable_refused == nullptr;
  if (!can_use_read_addr_dffs(r, refused_for_enable)) {
    if (!(gate_read_enable && refused_for_enable)) r.dont_use_read_addr_dffs();
  } else if (m_family_info->ram_rce_becomes_address_stall() && !r.is_intact_true_dual_port()) {
    r.set_address_stall();
  }
  if (!check_write_side_rules(r)) return done();
  // The read side must be registered, by the read-address or by the data-out registers.
  // A read register held inside the gate is the read's own stage: it stays the read register, and
  // registers behind the gate can only be output registers.
  if (read_register_in_gate && r.m_read_address_a_dff_signals.m_clock != nullptr) {
    r.use_read_address_dffs();
    // It latches the read data, as data-out registers serving as read-address registers do (a
    // never-written RAM is left to the ROM inference).
    // Its clear clears the read word, so an emulated clear is one of output registers.
    if (!r.m_is_rom) {
      r.m_use_data_out_dffs_as_read_address_dffs = true;
      if (r.m_emulate_read_address_clear) {
        r.m_emulate_read_address_clear = false;
        r.m_emulate_data_out_clear = true;
      }
    }
    // The gate's register reads at its edge, before the write of that edge lands: delayed new data
    // is old data there.
    if (r.m_read_during_write_behavior == CDB_RAM_RDW_DELAYED_NEW_DATA)
      r.m_read_during_write_behavior = CDB_RAM_RDW_OLD_DATA;
  } else if (read_register_in_gate) {
    if (m_verbose) {
      if (refused_for_enable)
        infer_msg_debug("SDP: the read register inside the RAM cannot be used: its enable cannot become the read enable (%s)",
                        gate_read_enable_refused);
      else
        infer_msg_debug("SDP: the read register inside the RAM cannot be used");
    }
    r.m_uninferred_reason = refused_for_enable ? 10 : 9;
    return done();
  } else if (r.should_use_read_address_registers(m_family_info)) {
    r.use_read_address_dffs();
    // Behind registers in front of the gate, its combinational read shows a write from the edge
    // that makes it: delayed new data.
    if (r.m_sync_ram != nullptr && r.m_read_during_write_behavior == CDB_RAM_RDW_NEW_DATA)
      r.m_read_during_write_behavior = CDB_RAM_RDW_DELAYED_NEW_DATA;
  } else if (r.m_data_out_a_dff_signals.m_clock != nullptr) {
    r.use_data_out_dffs();
    // An output register behind the gate's unregistered read samples the word before the write of
    // that edge lands: new data is old data there.
    if (r.m_sync_ram != nullptr && r.m_read_during_write_behavior == CDB_RAM_RDW_NEW_DATA)
      r.m_read_during_write_behavior = CDB_RAM_RDW_OLD_DATA;
  } else {
    if (m_verbose) infer_msg_debug("SDP: RTL_READ_LOGIC_IS_ASYNCHRONOUS: neither read address nor data out is registered");
    r.m_uninferred_reason = refused_for_enable ? 10 : 9;
    return done();
  }
  if (r.m_is_rom && !r.m_use_data_out_dffs_as_read_address_dffs) return done();
  if (!can_aclear_be_emulated(r)) {
    r.m_uninferred_reason = 9;
    return done();
  }
  if (has_to_use_korban(r)) r.m_may_use_korban_block = true;
  if (r.can_orvsyncram_be_single_port(m_family_info)) {
    r.m_is_single_port = true;
    if (m_verbose) infer_msg_debug("RAM is in single port mode");
  }
  const CDB_SGATE_ITERM* write_clock = r.m_write_enable_a_dff_signals.m_clock;
  if (write_clock != nullptr && !opt_ram_is_tied_to_gnd(write_clock)) r.m_is_dual_clock = is_dual_clock(r);
  if (is_bypass_logic_needed(r)) {
    r.m_needs_bypass_logic = true;
    r.dont_use_data_out_dffs();
  }
  if (r.can_use_read_enable(m_family_info)) {
    r.m_use_read_enable = true;
    if (m_verbose) infer_msg_debug("RAM using read enable");
  }
  if (r.m_is_single_port && (r.m_read_during_write_behavior == CDB_RAM_RDW_DELAYED_NEW_DATA ||
                             (r.m_read_during_write_behavior == CDB_RAM_RDW_OLD_DATA &&
                              r.m_use_data_out_dffs_as_read_address_dffs)))
    r.dont_use_data_out_dffs();
  r.set_comp_signals();
  r.set_changed_functionality();
  if (!is_byte_enable_legal(r) || !are_ram_widths_legal(r)) return done();
  if (!opt_is_vec_connected(r.m_comp_data_out_a_oterm_vec)) {
    if (m_verbose) infer_msg_debug(" RAM has NO outputs");
    return done();
  }
  if (!m_family_info->ram_can_do_new_data_with_nbe_read(false) && r.is_new_data_with_nbe_read_needed()) {
    r.m_uninferred_reason = 12;
    return done();
  }
  ok = true;
  return done();
}

bool OPT_RAM_INFERENCE::can_ports_be_matched(OPT_RAM_POTENTIAL_CANDIDATE& r) const {
  if (!r.m_is_true_dual_port) return true;
  const bool a_writes = !opt_ram_is_tied_to_gnd(r.m_write_enable_a_iterm) &&
                        !clock_is_idle(r.m_write_enable_a_dff_signals.m_clock);
  if (!a_writes) {
    if (r.m_is_port_a_unconnected) {
      r.swap_a_and_b();
      r.m_is_true_dual_port = false;
      return true;
    }
    if (r.is_write_port_unconnected(PORT_A) && r.m_is_port_b_unconnected && !r.has_user_bypass()) {
      r.swap_a_and_b_wr_inputs();
      r.m_is_true_dual_port = false;
      return true;
    }
  }
  if (r.is_one_of_the_read_ports_unconnected() || r.is_one_of_the_write_ports_unconnected()) {
    r.check_for_unconnected_outputs_and_swap();
    if (!r.m_is_true_dual_port) return true;
  }
  if (r.m_is_split_tdp_port) return true;
  if (r.make_rw_ports_match()) return true;
  if (m_verbose) infer_msg_debug("Read-write ports still don't match!");
  return false;
}
