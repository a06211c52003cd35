/*
 * Tries the LUT first and its flip-flop sources second, comparing WNS costs around the first step
 * to decide whether the second is needed.
 */
#include "phopt_bdup_soln.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_apply.h"
#include "phopt_design.h"
#include "phopt_load_settings.h"
#include "phopt_mdup.h"
#include "tdc_incr.h"

namespace {

// The timer's present WNS map, with timing brought up to date first.
PHOPT_WNS_MAP current_wns(PHOPT_TDB_API* api) {
  api->update_timing_graph();
  return api->get_wns_map();
}

}  // namespace

PHOPT_BDUP_SOLN::PHOPT_BDUP_SOLN()
    : m_tdb_api(PHOPT_DESIGN::Get()->get_tdb_api()), m_allow_margin(s_phopt_bdup_allow_margin) {}

bool PHOPT_BDUP_SOLN::implement() {
  // The input margins further down are measured against this earlier map, not against the one
  // after the LUT step.
  m_wns = current_wns(m_tdb_api);
  const int c0 = PHOPT_TDB_API::get_wns_cost(m_wns);
  const int l0 = m_tdb_api->get_wns_cost(m_iterm);

  {
    PHOPT_MDUP lut_gen(0, false);
    lut_gen.m_tweak_input_margins = true;
    lut_gen.m_no_hf = true;
    lut_gen.m_trick = "bdup/lut";
    PHOPT_APPLY engine;
    if (!engine.apply_one(&lut_gen, m_oterm, m_iterm, true)) return false;
  }

  const int c1 = PHOPT_TDB_API::get_wns_cost(current_wns(m_tdb_api));
  const int l1 = m_tdb_api->get_wns_cost(m_iterm);
  // Larger is better: -500 to -400 overall ends here, and so does an equal overall cost with the
  // critical input going from -80 to -60.
  if (c1 > c0 || (c1 == c0 && l1 > l0)) return true;

  // Looks the LUT up again from the critical input, because a duplicate may drive it by now.
  CDB_ATOM_OTERM* lut_out = m_iterm->get_source(CDB_TRAVERSE::LOCAL);
  if (!lut_out || !lut_out->get_my_node()->is_lcell_comb()) return false;
  CDB_ATOM_NODE* lut = lut_out->get_my_node();
  bool result = true;
  for (CDB_ATOM_ITERM* input : lut->iterms()) {
    const TDB_NODE* node = m_tdb_api->get_tdb_node_from_iterm(input);
    if (!node) continue;
    const int m = m_tdb_api->get_node_min_margin(node, m_wns);
    CDB_ATOM_OTERM* src = input->get_source(CDB_TRAVERSE::LOCAL);
    if (m > m_allow_margin || !src) continue;
    if (!src->get_my_node()->is_ff()) return false;
    PHOPT_MDUP ff_gen(0, false);
    ff_gen.m_no_hf = true;
    ff_gen.m_trick = "bdup/ff";
    PHOPT_APPLY engine;
    result = engine.apply_one(&ff_gen, src, input, false);
    // With an allowed margin of 50, an input at 80 is skipped, a failure at 30 lets the loop go
    // on, and a failure at -10 ends the solution at once.
    if (m <= 0 && !result) return false;
  }
  return result;
}
