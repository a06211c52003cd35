/*
 * Puts the resynthesis engine behind the solution generator interface. For each driver offered, a
 * gate checks that its LUT may be changed, is placed where placement matters and is not tied to
 * arithmetic, feedback or clock structures; a driver that passes is handed to the engine with the
 * current slack map. A solution, if one comes back, is appended to the caller's list. The engine
 * exists only in supported families, so its null pointer is what the other methods test before
 * they work.
 */
#include "phopt_res.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "fitcc_atom_mod_drc.h"
#include "phopt.h"
#include "phopt_apply.h"
#include "phopt_apply_driver.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_load_settings.h"
#include "phopt_msg.h"
#include "phopt_resyn_soln.h"

namespace {
int s_offered_roots = 0;  // roots offered to resynthesis in this process, for the verbose lines
}

bool PHOPT_RES::supported_family(int family) {
  return family == 8 || family == 15 || family == 25 || family == 45 || family == 47 || family == 56;
}

PHOPT_RES::PHOPT_RES(int max_luts, bool area)
    : m_max_luts(max_luts),
      m_area(area),
      m_supported(supported_family(phopt_host_family())),
      m_verbosity(cfg_get_int_value("phopt_resyn_verbose", 0)) {
  if (!m_supported) {
    // A script naming "resyn" in another family must not stop the compile: decline instead.
    phopt_msg_debug("Resynthesis is not supported in family %d: no driver is resynthesised", phopt_host_family());
    return;
  }
  m_resyn = std::make_unique<PHOPT_RESYN>(max_luts, area);
  m_resyn->set_verbosity(m_verbosity);
}

// The summary goes to the debug channel when the generator's run tried any cone.
PHOPT_RES::~PHOPT_RES() {
  if (m_resyn && m_resyn->get_stats().m_tried > 0) report_stats();
}

// Runs cheap structural tests before the design and timing queries, and stops at the first
// refusal. A null driver is refused; a null critical load merely skips the global-signal test.
bool PHOPT_RES::ok_resyn(CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* critical_load) {
  CDB_ATOM_NODE* atom = driver ? driver->get_my_node() : nullptr;
  if (!atom || !atom->is_lcell_comb() || !atom->is_modifiable()) return false;
  if (!PHOPT_DESIGN::single_comb_out(atom)) return false;
  if (critical_load && PHOPT_DESIGN::is_global_signal(critical_load)) return false;
  if (PHOPT_DESIGN::is_in_arithmetic_mode(atom)) return false;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const auto op = static_cast<e_AMM_ATOM_MOD_OPS>(42);
  if (design->is_atom_dont_touch(atom, op, true, true, true)) return false;
  // Under the pre-APL BLE strategy no location is asked for; under any other, the driver needs one
  // with both coordinates non-negative.
  if (design->get_strategy() != PHOPT_STRATEGY_PRE_APL_BLE) {
    int x = -1, y = -1;
    if (!design->get_oterm_location(driver, &x, &y) || x < 0 || y < 0) return false;
  }
  if (!design->lab_is_modifiable(atom)) return false;
  if (design->has_tarv_edge(atom) || PHOPT_DESIGN::has_bypass_edge(atom)) return false;
  if (s_skip_qfbk && PHOPT_DESIGN::is_qfbk_lut(atom)) return false;
  CDB_ATOM_ITERM* ff_in = nullptr;
  CDB_ATOM_OTERM* ff_out = nullptr;
  // A register packed with the LUT is judged as well: it must be open to change itself and must
  // not lie on a clock path, or the LUT is refused.
  if (PHOPT_TDB_API::is_lut_regpacked(atom, &ff_in, &ff_out) && ff_in) {
    CDB_ATOM_NODE* ff = ff_in->get_my_node();
    if (design->is_atom_dont_touch(ff, op, true, true, true)) return false;
    if (design->get_tdb_api()->is_clock_path(ff)) return false;
  }
  return true;
}

void PHOPT_RES::generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                                   std::vector<PHOPT_APPLY_SOLN*>& solns) {
  if (!m_resyn) {
    phopt_msg_debug("RES declined: family %d not supported", phopt_host_family());
    return;
  }
  if (!driver || !ok_resyn(driver->m_oterm, driver->m_iterm)) return;
  CDB_ATOM_NODE* atom = driver->m_oterm->get_my_node();
  // Counts drivers that passed the gate, across all generators of the process, so it can differ
  // from the engine's own count of tried cones.
  ++s_offered_roots;
  if (m_verbosity)
    phopt_msg_debug("RES %d: atom_id: %d  %s", s_offered_roots, static_cast<int>(atom->get_id()),
                    PHOPT_DESIGN::get_name(atom).c_str());
  PHOPT_SOLN* soln = m_resyn->resyn_node(atom, &apply->get_wns_map());
  if (soln) {
    if (m_verbosity) phopt_msg_debug("GOT RESYN atom_id: %d  margin: %d", static_cast<int>(atom->get_id()), soln->get_margin());
    solns.push_back(soln);
  } else if (m_verbosity) {
    phopt_msg_debug("NO RESYN atom_id: %d", static_cast<int>(atom->get_id()));
  }
}

void PHOPT_RES::report_stats() const {
  if (!m_resyn) return;
  const PHOPT_RESYN_STATS& s = m_resyn->get_stats();
  // Integer average, rounded down: 250 nodes over 3 built cones prints 83. With no cone built it
  // is 0, which avoids a division by zero.
  const long long avg = s.m_expanded ? s.m_bdd_nodes_sum / s.m_expanded : 0;
  phopt_msg_debug("Resynthesis cones: tried %d, built %d, accepted %d, BDD nodes max %d avg %lld", s.m_tried,
                  s.m_expanded, s.m_accepted, s.m_bdd_nodes_max, avg);
}
