// The design's own pass-through (bypass) logic around a RAM's outputs: a multiplexer that returns
// the write data while the same word is written, followed by the output register. Recognised, it
// lets those multiplexers and registers go into the memory instead of being rebuilt.
#include "cfg.h"
#include "infer_bypass_mux.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_utility.h"
#include "opt_ram_potential_candidate.h"
#include "opt_ram_terminal_rules.h"
#include "opt_sgate_host_util.h"
#include "rtl_sgate_util.h"

// Tests one hold-or-load mux of the three-mux shape: data1 must be the given signal and data0 must
// come from the output of reg, so a low select keeps the old register value. The select argument
// carries state between calls: bit 0 has to be handled first because it sets the reference that
// later bits are compared with.
bool OPT_RAM_POTENTIAL_CANDIDATE::check_mux_in_3_mux_pattern_bypass_logic(INFER_BYPASS_MUX* view,
                                                                         CDB_SGATE_ITERM* data, CDB_SGATE_NODE* reg,
                                                                         int bit, CDB_SGATE_ITERM*& select) {
  if (!opt_ram_same_signal(data, view->data1())) return false;
  if (reg == nullptr || rtl_get_iterm_source(view->data0()) != reg) return false;
  // For bit 0 the first select found is taken; every other bit must use the same select.
  if (bit == 0 && select == nullptr) {
    // Within bit 0 the caller tests M3 first, so M3 sets the select here. By the time M1 is
    // tested, select is no longer null and M1 falls through to the comparison, which ties both
    // muxes to one select.
    select = view->select();
    return true;
  }
  return opt_ram_same_signal(view->select(), select);
}

// Matches a write enable that was combined with a clock enable before reaching the RAM, while the
// bypass mux still uses the plain one. The register loads only when its clock enable is high, and
// then the gated and plain enables are equal, so the two forms behave alike.
bool OPT_RAM_POTENTIAL_CANDIDATE::find_and_gate_pattern_bypass_logic(CDB_SGATE_NODE* out_mux,
                                                                     CDB_SGATE_NODE* we_mux) const {
  const INFER_BYPASS_MUX out(out_mux), we(we_mux);
  // With data0 grounded, the mux computes select AND data1: select 0 gives 0, and select 1 gives
  // data1.
  if (!out.is_good_for_bypass() || !we.is_good_for_bypass() || !we.data0()->is_gnd()) return false;
  if (!opt_ram_same_signal(out.select(), we.data1())) return false;
  CDB_SGATE_NODE* reg = nullptr;
  if (!out.find_bp_direct_connection_to_node(reg, infer_is_a_dff)) return false;
  // The remaining AND term must be the register's own clock enable; with an unrelated term, the
  // RAM could skip a write while the mux still returned the write data.
  return opt_ram_same_signal(opt_ram_usable_clock_enable(reg->get_ordered_input_term(4)), we.select());
}

// Matches M2 = we ? M3 : M1 feeding register R, with R fed back into M1 and M3. With select 0 both
// return R, so it holds whatever we is; with select 1, R takes data when we is 1 and load when we
// is 0. The shared select therefore acts as a clock enable built from muxes.
bool OPT_RAM_POTENTIAL_CANDIDATE::find_3_mux_pattern_bypass_logic(CDB_SGATE_NODE* out_mux, CDB_SGATE_ITERM* we,
                                                                  CDB_SGATE_ITERM* load, CDB_SGATE_ITERM* data, int bit,
                                                                  CDB_SGATE_ITERM*& select,
                                                                  CDB_SGATE_NODE*& reg) const {
  INFER_BYPASS_MUX m1(out_mux);
  if (!m1.is_good_for_bypass()) return false;
  CDB_SGATE_NODE *m2_node = nullptr, *r = nullptr, *m3_node = nullptr;
  if (!m1.find_bp_direct_connection_to_node(m2_node, infer_is_a_mux)) return false;
  const INFER_BYPASS_MUX m2(m2_node);
  if (!m2.is_good_for_bypass() || !m2.find_bp_direct_connection_to_node(r, infer_is_a_dff)) return false;
  // Reaching the register is not enough: the mux output has to arrive at its D input, not at a
  // control input.
  if (!opt_oterm_feeds_d_input(m2_node->get_oterm(0), r)) return false;
  if (!m2.find_data_driver(1, m3_node, infer_is_a_mux)) return false;
  INFER_BYPASS_MUX m3(m3_node);
  if (!m3.is_good_for_bypass()) return false;
  if (!opt_ram_same_signal(m2.select(), we)) return false;
  // M3 holds R or takes the write data; M1 holds R or passes the RAM output; both on one select.
  if (!check_mux_in_3_mux_pattern_bypass_logic(&m3, data, r, bit, select)) return false;
  if (!check_mux_in_3_mux_pattern_bypass_logic(&m1, load, r, bit, select)) return false;
  // Written only after every test has passed, so a failed match leaves the caller's pointer
  // untouched.
  reg = r;
  return true;
}

// Returns the output of the register behind one bit's bypass mux, or nullptr when no known shape
// fits. The direct shape, with we as the mux select, is tried first; otherwise the kind of node
// driving we decides between the AND-gate and three-mux shapes.
CDB_SGATE_OTERM* OPT_RAM_POTENTIAL_CANDIDATE::find_output_register_on_bypass_mux(CDB_SGATE_NODE* mux,
                                                                                 CDB_SGATE_ITERM* load,
                                                                                 RAM_SECONDARY_SIGNALS* group,
                                                                                 unsigned bit, DB_OUTPUT_PORT_TYPE port,
                                                                                 CDB_SGATE_ITERM*& select) {
  const ITERM_VEC* data_vec = nullptr;
  CDB_SGATE_ITERM* we = nullptr;
  if (port == DB_OUT_DATAOUT) {
    data_vec = &m_data_in_a_dff_d_iterm_vec;
    we = m_write_enable_a_iterm;
  } else if (port == DB_OUT_DATAOUT_B) {
    data_vec = &m_data_in_b_dff_d_iterm_vec;
    we = m_write_enable_b_iterm;
  } else {
    INFER_INTERNAL_ERROR("port_type == ::DB_PORT_B_DATA_OUT");
  }
  // A write word narrower than the read word has no write data for this bit.
  if (bit >= data_vec->size() || we == nullptr) return nullptr;
  CDB_SGATE_ITERM* data = (*data_vec)[bit];
  const INFER_BYPASS_MUX view(mux);
  auto data_inputs_match = [&] {
    return view.is_good_for_bypass() && opt_ram_same_signal(view.data0(), load) &&
           opt_ram_same_signal(view.data1(), data);
  };
  CDB_SGATE_NODE* we_driver = rtl_get_iterm_source(we);
  CDB_SGATE_NODE* reg = nullptr;
  bool direct_load = false;
  if (data_inputs_match() && opt_ram_same_signal(view.select(), we)) {
    direct_load = true;
  } else if (sutil_is_a_mux(we_driver) && !we->is_inverted()) {
    // The select differs from we in this shape, but the data inputs must still be load on 0 and
    // write data on 1. An inverted we is excluded because it would be the complement of the AND.
    direct_load = find_and_gate_pattern_bypass_logic(mux, we_driver) && data_inputs_match();
  } else if (sutil_is_a_dff(we_driver)) {
    if (!find_3_mux_pattern_bypass_logic(mux, we, load, data, static_cast<int>(bit), select, reg)) return nullptr;
  } else {
    return nullptr;
  }
  if (direct_load) {
    // The three-mux match has already found its register behind M2; the other two shapes look for
    // it directly behind this mux.
    if (!view.find_bp_direct_connection_to_node(reg, infer_is_a_dff)) return nullptr;
    if (!opt_oterm_feeds_d_input(mux->get_oterm(0), reg)) return nullptr;
  }
  if (reg == nullptr || !opt_dff_can_be_used_to_infer(reg) || !check_ram_secondary_signals(reg, group, bit == 0))
    return nullptr;
  return reg->get_oterm(0);
}

namespace {

// Each unregistered read address has the source of the registered write address at its index.
// Vectors of different sizes (a read and a write word of different widths) cannot be one address.
bool reads_the_written_address(const std::vector<CDB_SGATE_ITERM*>& read, const std::vector<CDB_SGATE_ITERM*>& write) {
  // An empty address would otherwise pass the loop without a single comparison.
  if (read.empty() || read.size() != write.size()) return false;
  for (size_t i = 0; i < read.size(); ++i)
    if (!rtl_iterms_have_same_source(read[i], write[i])) return false;
  return true;
}

// Returns the verdict as well as logging it, so callers can report and leave in one statement.
bool refuse_bypass(bool verbose) {
  if (verbose) infer_msg_debug("User bypass logic CAN NOT be used");
  return false;
}

bool accept_bypass(bool verbose) {
  if (verbose) infer_msg_debug("User bypass logic CAN be used");
  return true;
}

bool old_data_or_dont_care(CDB_RAM_READ_DURING_WRITE_BEHAVIOR b) {
  return b == CDB_RAM_RDW_OLD_DATA || b == CDB_RAM_RDW_DONT_CARE;
}

}  // namespace

bool OPT_RAM_POTENTIAL_CANDIDATE::can_bypass_muxes_be_used() const {
  static const bool s_always_pull_in_bypass = cfg_is_on("infer_always_pull_in_bypass", true);
  const RAM_SECONDARY_SIGNALS& w = m_write_enable_a_dff_signals;
  const RAM_SECONDARY_SIGNALS& dout = m_data_out_a_dff_signals;
  // The output register has to capture on the same clock and enable as the write side, or the
  // bypassed word would appear in a different cycle from the write.
  if (!rtl_iterms_have_same_source(w.m_clock, dout.m_clock) ||
      !rtl_iterms_have_same_source(w.m_clock_enable, dout.m_clock_enable))
    return refuse_bypass(m_verbose);
  if (!s_always_pull_in_bypass && !old_data_or_dont_care(m_read_during_write_behavior)) return refuse_bypass(m_verbose);
  // The bypass mux is steered by the write enable with no address comparison, so returning the
  // write data is right only if the read address is the one being written.
  if (!reads_the_written_address(m_read_address_a_iterm_vec, m_write_address_a_dff_d_iterm_vec))
    return refuse_bypass(m_verbose);
  return accept_bypass(m_verbose);
}

bool OPT_RAM_POTENTIAL_CANDIDATE::can_true_dual_port_bypass_muxes_be_used() const {
  static const bool s_always_pull_in_bypass = cfg_is_on("infer_always_pull_in_bypass", true);
  const bool tdp = is_intact_true_dual_port();
  // A used read side is clocked like its write side; an intact true dual-port record whose write
  // side has no clock enable passes the clock-enable test.
  auto clocks_pass = [tdp](bool used, const RAM_SECONDARY_SIGNALS& w, const RAM_SECONDARY_SIGNALS& dout) {
    // An unconnected port skips only the clock tests; the address test further down covers both
    // ports.
    if (!used) return true;
    if (!rtl_iterms_have_same_source(w.m_clock, dout.m_clock)) return false;
    return rtl_iterms_have_same_source(w.m_clock_enable, dout.m_clock_enable) || (tdp && w.m_clock_enable == nullptr);
  };
  if (!clocks_pass(!m_is_port_a_unconnected, m_write_enable_a_dff_signals, m_data_out_a_dff_signals) ||
      !clocks_pass(!m_is_port_b_unconnected, m_write_enable_b_dff_signals, m_data_out_b_dff_signals))
    return refuse_bypass(m_verbose);
  // With the setting off, one unsuitable port is enough to refuse both.
  if (!s_always_pull_in_bypass &&
      (!old_data_or_dont_care(m_read_during_write_behavior) || !old_data_or_dont_care(m_read_during_write_behavior_b)))
    return refuse_bypass(m_verbose);
  if (!reads_the_written_address(m_read_address_a_iterm_vec, m_write_address_a_dff_d_iterm_vec) ||
      !reads_the_written_address(m_read_address_b_iterm_vec, m_write_address_b_dff_d_iterm_vec))
    return refuse_bypass(m_verbose);
  return accept_bypass(m_verbose);
}

// Final check of the recorded bypass flags. Without any bypass there is nothing to disprove, and
// outside an intact true dual-port record only port A's flag leads to a test.
bool OPT_RAM_POTENTIAL_CANDIDATE::is_user_bypass_logic_valid() const {
  if (!m_has_user_bypass_a && !m_has_user_bypass_b) return true;
  if (!is_intact_true_dual_port()) return m_has_user_bypass_a ? can_bypass_muxes_be_used() : true;
  if (m_has_user_bypass_a != m_has_user_bypass_b) {
    const CDB_RAM_READ_DURING_WRITE_BEHAVIOR other =
        m_has_user_bypass_a ? m_read_during_write_behavior_b : m_read_during_write_behavior;
    // When just one port has bypass logic, the other must not care about read-during-write
    // results, unless the RAM itself waives that check. A null m_sync_ram counts as no waiver.
    const bool no_rw_check = m_sync_ram != nullptr && m_sync_ram->is_no_rw_check();
    if (other != CDB_RAM_RDW_DONT_CARE && !no_rw_check) return false;
  }
  return can_true_dual_port_bypass_muxes_be_used();
}
