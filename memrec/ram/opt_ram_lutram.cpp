// The LUT-RAM check of a RAM record: whether it fits the LUT-RAM component orvdpram (one width, no
// byte enables, one write clock), which read registers the component takes, and which terminals
// drive it. A read register the RAM gate holds itself reads the word at its clock edge: it becomes
// the component's output register (a LUT-RAM's read-address register would read the word written
// at that edge), so its new-data mode is refused like that of read-address registers.
#include "cfg.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_ram_inference.h"
#include "opt_ram_potential_candidate.h"
#include "opt_sgate_host_util.h"
#include "rtl_sgate_util.h"

namespace {

// Per-instance option 467: no change of functionality is allowed.
bool strict_recognition(const OPT_RAM_POTENTIAL_CANDIDATE& r) { return r.m_option_467; }

}  // namespace

bool OPT_RAM_INFERENCE::can_lutram_be_used(OPT_RAM_POTENTIAL_CANDIDATE& r) {
  const std::string name = r.m_sync_ram ? r.m_sync_ram->get_name() : std::string(r.m_mux ? r.m_mux->get_name() : "");
  if (m_verbose)
    infer_msg_debug("______Checking whether SYNC RAM (LUTRAM) %s can be implemented on hardware", name.c_str());
  bool ok = false;
  auto done = [&]() {
    if (m_verbose)
      infer_msg_debug("______Done checking whether SYNC RAM (LUTRAM) %s can be implemented on hardware: %s",
                      name.c_str(), ok ? "Y" : "N");
    return ok;
  };
  r.adjust_read_during_write_behavior();
  if (r.m_read_address_a_iterm_vec.empty() && r.m_read_address_a_dff_d_iterm_vec.empty())
    INFER_INTERNAL_ERROR("p_ram_candidate.m_read_address_a_iterm_vec.size() > 0");
  const bool register_in_gate = r.m_read_address_a_in_ram && r.m_read_address_a_dff_signals.m_clock != nullptr;
  if (!register_in_gate && r.m_read_address_a_dff_signals.m_clear != nullptr) r.dont_use_read_addr_dffs();
  if (r.m_is_rom && !cfg_is_on("opt_preserve_lumtab_ramstyle_on_rom", true)) return done();
  if (r.is_mixed_width() || r.has_byte_enable()) {
    if (m_verbose) infer_msg_debug("LUT RAM cannot be mixed width or have byte enables");
    r.m_uninferred_reason = 13;
    return done();
  }
  if (!does_write_logic_have_legal_sec_signals(r) || !does_write_logic_have_one_set_of_sec_signals(r)) return done();
  if (r.m_has_user_bypass_a) {
    r.dont_use_data_out_dffs();
    r.m_has_user_bypass_a = false;
  }
  const CDB_RAM_READ_DURING_WRITE_BEHAVIOR mode = r.m_read_during_write_behavior;
  if (register_in_gate) {
    if (mode == CDB_RAM_RDW_NEW_DATA) {
      r.m_uninferred_reason = 11;
      return done();
    }
    // The gate's read register becomes the output register; registers behind the gate stay.
    r.m_data_out_a_dff_signals = r.m_read_address_a_dff_signals;
    r.m_data_out_a_dff_q_oterm_vec = r.m_data_out_a_oterm_vec;
    r.m_read_address_a_iterm_vec = r.m_read_address_a_dff_d_iterm_vec;
    r.m_read_address_a_dff_d_iterm_vec.clear();
    r.m_read_address_a_dff_signals = RAM_SECONDARY_SIGNALS{};
  } else if (r.m_read_address_a_dff_signals.m_clock != nullptr) {
    if (r.m_data_out_a_dff_signals.m_clock != nullptr && r.m_data_out_a_dff_signals != r.m_read_address_a_dff_signals)
      r.dont_use_data_out_dffs();
    const bool with_output_register = r.m_data_out_a_dff_signals.m_clock != nullptr;
    const bool readable = mode == CDB_RAM_RDW_DONT_CARE ||
                          ((mode == CDB_RAM_RDW_OLD_DATA || mode == CDB_RAM_RDW_DELAYED_NEW_DATA) &&
                           with_output_register);
    if (!readable) {
      if (m_verbose) infer_msg_debug("LUT RAM cannot read the write of the same edge as the RAM does");
      r.m_uninferred_reason = 11;
      return done();
    }
  }
  // The component's inputs.
  r.m_comp_byte_enable_a_iterm_vec =
      r.m_byte_enable_a_dff_signals.m_clock != nullptr ? r.m_byte_enable_a_dff_d_iterm_vec : r.m_byte_enable_a_iterm_vec;
  r.m_comp_address_a_iterm_vec = r.m_write_address_a_dff_signals.m_clock != nullptr ? r.m_write_address_a_dff_d_iterm_vec
                                                                                     : r.m_write_address_a_iterm_vec;
  r.m_comp_address_b_iterm_vec = r.m_read_address_a_dff_signals.m_clock != nullptr ? r.m_read_address_a_dff_d_iterm_vec
                                                                                    : r.m_read_address_a_iterm_vec;
  r.copy_dff_terms();
  // The component's clock groups: 0 the write side, 1 the read side.
  r.m_comp_write_a_signals = r.m_write_enable_a_dff_signals;
  r.m_comp_read_a_signals =
      r.m_read_address_a_dff_signals.m_clock != nullptr ? r.m_read_address_a_dff_signals : r.m_data_out_a_dff_signals;
  const CDB_SGATE_ITERM* read_clock = r.m_comp_read_a_signals.m_clock;
  r.m_is_dual_clock =
      read_clock != nullptr && !rtl_iterms_have_same_source(r.m_comp_write_a_signals.m_clock, read_clock);
  r.m_comp_signals0 = r.m_comp_write_a_signals;
  r.m_comp_signals1 = r.m_comp_read_a_signals;
  if (r.m_is_dual_clock && mode != CDB_RAM_RDW_DONT_CARE) {
    r.m_changed_functionality = RTL_RAM_CHANGED_DUAL_CLOCK;
    if (strict_recognition(r)) {
      r.m_uninferred_reason = 8;
      return done();
    }
  }
  if (!opt_is_vec_connected(r.m_comp_data_out_a_oterm_vec)) {
    if (m_verbose) infer_msg_debug(" RAM has NO outputs");
    return done();
  }
  ok = true;
  return done();
}
