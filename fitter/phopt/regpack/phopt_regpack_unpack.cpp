// Unpacking of DSP pipeline stages into fabric flip-flops: the refusal chain (with the timing test
// on the stage clock's achieved and constrained Fmax), the flop insertion after the outputs or
// before the data inputs, the candidate loop and the final timing update.
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cut_mac_unified_util.h"
#include "phopt_amu.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_racad_mgr.h"
#include "phopt_regpack.h"
#include "phopt_regpack_ports.h"
#include "phopt_tdb_api.h"
#include "tdc_clock_util.h"
#include "phopt_u2b2_update.h"

// Tests run from cheap to costly, and each one may rely on those before it: check_stage_clock
// needs a registered stage. Without check_timing only the structure is judged, which works before
// read_clocks; with it the clock maps must be filled.
bool PHOPT_REGPACK::can_unpack_registers(CDB_ATOM_NODE* m, unsigned short stage, bool forward, bool check_timing) {
  auto reject = [](const char* text) {
    phopt_msg_debug("%s\n", text);
    return false;
  };
  if (!m) return reject("Rejected: MAC is NULL");
  if (!m->is_mac()) return reject("Rejected: it is not MAC");
  if (regpack_is_dont_touch(m)) return reject("Rejected: MAC cannot be modified");
  if (regpack_is_locked_by_option(m)) return false;
  if (stage != 1 && stage != 2) {
    phopt_msg_debug("Rejected: stage is %d\n", stage);
    return false;
  }
  if (!all_registered(m, stage)) {
    phopt_msg_debug("Rejected: stage %d is not enabled\n", stage);
    return false;
  }
  if (!check_stage_clock(m, stage, "")) return false;
  // Registers must remain on both sides of the stage that is taken out. Going backward, stage 2
  // may not pass over a registered stage 1, just as stage 1 may not pass over stage 2 going
  // forward. With all four stages registered, stage 2 can leave forward and stage 1 backward.
  if (stage == 2) {
    if (!all_registered(m, 0) && !all_registered(m, 1)) return reject("Rejected: 0 and 1 stages are not registered");
    if (!all_registered(m, 3)) return reject("Rejected: stage 3 is not registered");
    if (!forward && all_registered(m, 1)) return reject("Rejected: stage 1 is registered. Cannot unpack stage 2 backward");
    if (!regpack_pipeline_side_clocks_free(m, 2)) return false;
    if (forward && !all_registered(m, 3) && !all_not_registered(m, 3))
      return reject("Rejected: output is not consistently registered");
  } else {
    if (!all_registered(m, 2) && !all_registered(m, 3)) return reject("Rejected: stage 2 or 3 are not registered");
    if (!all_registered(m, 0)) return reject("Rejected: stage 0 are not registered");
    if (forward && all_registered(m, 2)) return reject("Rejected: stage 2 is registered. Cannot unpack stage 1 forward");
    if (!regpack_pipeline_side_clocks_free(m, 1)) return false;
  }
  if (forward) {
    if (!regpack_chainout_free(*m_mac_util, m, "")) return false;
  } else {
    if (!all_registered(m, 0) && !all_not_registered(m, 0)) return reject("Rejected: input is not consistently registered");
    for (CDB_ATOM_ITERM* t : regpack_port_bits(m, 244))
      if (t->get_source()) return reject("Rejected: scanin is used");
    for (CDB_ATOM_OTERM* o : regpack_output_bits(m, 223))
      if (o->has_fanout()) return reject("Rejected: scanout is used");
    // The new flip-flops are cleared by CLR1 and take the place of the input registers, so both
    // clears must agree. Two absent clears agree as well.
    if (all_registered(m, 0) && !same_source(m->get_input_term_by_type(DB_CLR, 0), m->get_input_term_by_type(DB_CLR, 1)))
      return reject("Rejected: CLR0 != CLR1");
    if (has_input_inversion(m)) return false;
  }
  if (!check_timing) return true;

  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  const CDB_ATOM_ITERM* clk = m->get_input_term_by_type(DB_CLOCK, static_cast<unsigned short>(get_clock_index(m, stage)));
  const TDB_NODE* node = tdb->get_tdb_node_from_iterm(clk);
  if (!node) return reject("Rejected: tdb_node is not found");
  const std::vector<int> clocks = tdc_get_clock_util()->get_clocks_of_node(node);
  if (clocks.empty()) return reject("Rejected: no clocks");
  // The tightest positive value over the node's clocks is used for each period: achieved periods
  // of 2500 and 2000 give 2000. A clock missing from the achieved map refuses the block, whereas a
  // missing or zero constraint is merely skipped.
  int tmin = 0, tc = 0;  // 0: not set
  for (int c : clocks) {
    const auto it = m_clock_tmin.find(c);
    if (it == m_clock_tmin.end()) {
      phopt_msg_debug("Rejected: unexpected clock-id %d\n", c);
      return false;
    }
    if (it->second > 0 && (tmin == 0 || it->second < tmin)) tmin = it->second;
    const auto p = m_clock_period.find(c);
    if (p != m_clock_period.end() && p->second > 0 && (tc == 0 || p->second < tc)) tc = p->second;
  }
  // Without an achieved or a constrained period there is no Fmax to judge by.
  if (tmin == 0 || tc == 0) return reject("Rejected: no clocks");
  // A period of 2000 gives an Fmax of 500. Both the achieved and the constrained value must exceed
  // a limit to refuse. At the default limits, 500 lies above 470 and below 670, so the stage may
  // leave only if the other pipeline stage is registered and stays behind.
  const double fmax = 1000000.0 / tmin, user_fmax = 1000000.0 / tc;
  phopt_msg_debug("Clock=%d, Tmin=%d FMax=%f UserConstrainedFMax=%f \n", clocks.front(), tmin, fmax, user_fmax);
  if (fmax > m_fmax_threshold_3_level && user_fmax > m_fmax_threshold_3_level) return reject("Rejected: Fmax is very high");
  if (fmax > m_fmax_threshold_2_level && user_fmax > m_fmax_threshold_2_level && !all_registered(m, stage == 1 ? 2 : 1))
    return reject("Rejected: Fmax is high and we don't have enough pipelines");
  // The margin is judged only when the clock beats its constraint, and the spare period is added
  // to it. With a constraint of 2500, an achieved period of 2000 and a margin of 700, the sum is
  // 1200, which exceeds the default threshold of 1000; a margin of 400 gives 900 and passes.
  if (tmin < tc) {
    if (forward) {
      const int v = tc + get_min_output_margin(m) - tmin;
      if (v > m_output_threshold) {
        phopt_msg_debug("Rejected: output margin %d is too large\n", v);
        return false;
      }
    } else {
      const int v = tc + get_min_input_margin(m) - tmin;
      if (v > m_input_threshold) {
        phopt_msg_debug("Rejected: input margin %d is too large\n", v);
        return false;
      }
    }
  }
  phopt_msg_debug("%s Register unpacking from %d is accepted! Mac=%s\n", forward ? "Forward" : "Backward", stage,
                  PHOPT_DESIGN::get_name(m).c_str());
  return true;
}

// Takes the stage out and rebuilds it outside the block, or returns false before any edit. The new
// flip-flop and the port register swap roles: the flip-flop gets the port register's enable, and
// the port register gets the clock number, and with it the enable, of the removed stage. The clock
// itself stays the same because check_stage_clock demands a single driver.
bool PHOPT_REGPACK::unpack_registers(CDB_ATOM_NODE* m, unsigned short stage, bool forward) {
  if (!can_unpack_registers(m, stage, forward, true)) return false;
  // The clock number, its index and the terminals are read before the stage is switched off below;
  // afterwards the number would be 0 and get_clock_index would fail. The members set here are what
  // new_flop uses for each flip-flop of this call.
  const int clk = m_mac_util->get_input_port_clock(m, 408, stage);
  const unsigned short index = static_cast<unsigned short>(get_clock_index(m, stage));
  m_clk = m->get_input_term_by_type(DB_CLOCK, index);
  m_ena = m->get_input_term_by_type(DB_ENA, index);
  CDB_ATOM_ITERM* clr1 = m->get_input_term_by_type(DB_CLR, 1);
  const bool async = m_mac_util->get_clear_type(m) == 2;
  m_aclr = async ? clr1 : nullptr;
  m_sclr = async ? nullptr : clr1;
  if (!m->get_eplace_location(&m_loc_x, &m_loc_y)) m_loc_x = m_loc_y = -1;
  PHOPT_AMU::Get()->set_enum_data(m, stage == 1 ? CUT_MAC_UNIFIED_UTIL::STAGE1_CLOCK : CUT_MAC_UNIFIED_UTIL::STAGE2_CLOCK, 0);
  if (forward) {
    // Insertion must come before the clocks are reassigned, since it finds each port's enable
    // through the old clock. If the stage uses clock 2 and the output clock 1, the flip-flops get
    // enable 0 and the output register then moves to clock 2.
    insert_dffs_on_mac_outputs(m);
    if (all_registered(m, 3))
      for (int p : m_output_ports)
        if (is_output_port_connected(m, p) && m_mac_util->is_output_port_registered(m, p))
          m_mac_util->set_output_port_clock(m, p, clk);
  } else {
    insert_dffs_on_mac_inputs(m);
    if (all_registered(m, 0))
      for (int p : m_input_ports)
        if (is_input_port_connected(m, p) && m_mac_util->is_input_port_registered(m, p, 0))
          m_mac_util->set_input_port_clock(m, p, clk, 0);
  }
  return true;
}

// Relies on the control terminals and location left by unpack_registers. A location of -1 means
// the DSP has none, and the flip-flop then gets none either.
CDB_ATOM_NODE* PHOPT_REGPACK::new_flop(CDB_ATOM_NODE* m, CDB_ATOM_ITERM* enable, const char* name) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  CDB_ATOM_NODE* ff = amu->create_ff_node(m, m_clk, enable, m_aclr, m_sclr, name);
  if (m_loc_x >= 0 && m_loc_y >= 0) amu->set_ble_location(ff, m_loc_x, m_loc_y);
  mark_changed(ff);
  return ff;
}

void PHOPT_REGPACK::insert_dffs_on_mac_inputs(CDB_ATOM_NODE* m) {
  for (int p : m_input_ports) {
    CDB_ATOM_ITERM* enable = m_ena;
    // The register test protects get_clock_index, which fails on a port without a clock. Such a
    // port falls back to the enable of the removed stage.
    if (is_input_port_connected(m, p) && m_mac_util->is_input_port_registered(m, p, 0))
      enable = m->get_input_term_by_type(DB_ENA, static_cast<unsigned short>(get_clock_index(m, p, 0)));
    insert_dffs_on_mac_input(m, p, enable);
  }
}

void PHOPT_REGPACK::insert_dffs_on_mac_input(CDB_ATOM_NODE* m, int port, CDB_ATOM_ITERM* enable) {
  mark_changed(m);
  for (CDB_ATOM_ITERM* t : regpack_port_bits(m, port)) {
    // A grounded bit needs no flip-flop because a delayed 0 is still 0.
    if (!t->is_connected() || (regpack_is_ground_bit(t) && !t->get_source())) continue;
    insert_dff_on_iterm(t, new_flop(m, enable, "DSP_UNPACK"));
  }
}

void PHOPT_REGPACK::insert_dff_on_iterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_NODE* flop) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  PHOPT_AMU_CONNECTION load;
  // The connection is recorded before it is cut, as it supplies the source for the flip-flop's
  // data input. The second copy is redirected to the flip-flop's output and reconnects the
  // original terminal.
  amu->describe_iterm(iterm, &load);
  amu->disconnect_iterm(iterm);
  PHOPT_AMU_CONNECTION d = load;
  d.inverted = false;
  d.set_new_load(flop, DB_FF_DATA);
  amu->connect_iterm(&d, true);
  PHOPT_AMU_CONNECTION q = load;
  q.set(flop->get_output_term_by_type(DB_REGOUT));
  q.iterm = iterm;
  amu->connect_iterm(&q, true);
}

void PHOPT_REGPACK::insert_dffs_on_mac_outputs(CDB_ATOM_NODE* m) {
  for (int p : m_output_ports) {
    CDB_ATOM_ITERM* enable = m_ena;
    if (is_output_port_connected(m, p) && m_mac_util->is_output_port_registered(m, p))
      enable = m->get_input_term_by_type(DB_ENA, static_cast<unsigned short>(get_clock_index(m, p)));
    insert_dffs_on_wys_output(m, p, enable);
  }
}

void PHOPT_REGPACK::insert_dffs_on_wys_output(CDB_ATOM_NODE* m, int port, CDB_ATOM_ITERM* enable) {
  mark_changed(m);
  // Outputs without fanout are skipped, so no flip-flop is created without loads.
  for (CDB_ATOM_OTERM* o : regpack_output_bits(m, port))
    if (o->has_fanout()) insert_dff_on_oterm(o, new_flop(m, enable, "REG_UNPACK"));
}

void PHOPT_REGPACK::insert_dff_on_oterm(CDB_ATOM_OTERM* oterm, CDB_ATOM_NODE* flop) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  std::vector<CDB_ATOM_ITERM*> loads;
  // The loads are listed before the flip-flop is attached. Otherwise its own data input would be
  // among them and would be moved to its own output.
  PHOPT_DESIGN::get_local_loads(oterm, loads);
  PHOPT_AMU_CONNECTION d;
  d.set(oterm);
  d.set_new_load(flop, DB_FF_DATA);
  amu->connect_iterm(&d, true);
  amu->change_iterms_source(loads, flop->get_output_term_by_type(DB_REGOUT));
}

// Both maps receive the same clock ids. A clock without an achieved period gets no entry, which
// can_unpack_registers treats as a refusal.
void PHOPT_REGPACK::read_clocks() {
  m_clock_tmin.clear();
  m_clock_period.clear();
  const TDC_CLOCK_UTIL* util = tdc_get_clock_util();
  for (const CLOCK_TMIN_INFO& info : util->get_clock_tmin_info()) {
    m_clock_tmin[info.m_clock_id] = info.m_tmin;
    m_clock_period[info.m_clock_id] = util->get_clock_period(info.m_clock_id);
  }
}

void PHOPT_REGPACK::unpack_candidates(const std::vector<CDB_ATOM_NODE*>& candidates) {
  const bool racad = PHOPT_RACAD_MGR::is_racad_enabled();
  if (!racad) PHOPT_RACAD_MGR::apply_racad(true);
  PHOPT_DESIGN::Get()->get_tdb_api()->update_timing_graph();
  read_clocks();
  for (CDB_ATOM_NODE* m : candidates) {
    // Margins and LUT contacts are taken once, before either pass. After a forward unpacking the
    // outputs drive flip-flops instead of LUTs, so asking again would stop the second pass from
    // removing another stage.
    const int in = get_min_input_margin(m), out = get_min_output_margin(m);
    const bool lut_in = is_input_connected_to_luts(m), lut_out = is_output_connected_to_luts(m);
    phopt_msg_debug("Mac=%s InputMargin=%d OutputMargin=%d\n", PHOPT_DESIGN::get_name(m).c_str(), in, out);
    // Each direction first tries the stage nearest its side and falls back to the other one if
    // refused. Forward alone can take stage 2 in the first pass and stage 1 in the second, because
    // stage 1 may go forward only once stage 2 is empty.
    for (int pass = 0; pass < 2; ++pass) {
      if (out >= 0 && out < m_output_threshold && lut_out && !unpack_registers(m, 2, true)) unpack_registers(m, 1, true);
      if (in >= 0 && in < m_input_threshold && lut_in && !unpack_registers(m, 1, false)) unpack_registers(m, 2, false);
    }
  }
  if (PHOPT_RACAD_MGR::is_racad_enabled()) PHOPT_RACAD_MGR::remove_racad();
}

// Covers stage moves and unpacking in one update, including the newly created flip-flops, since
// all of them were recorded by mark_changed.
void PHOPT_REGPACK::run_full_u2b2() { phopt_run_u2b2_for_atoms(m_changed_atoms); }
