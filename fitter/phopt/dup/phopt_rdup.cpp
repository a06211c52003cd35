/*
 * Limits register duplication to flip-flops that feed a RAM or LUT RAM, or to any flip-flop when
 * the setting allows it, and leaves the real work to an owned PHOPT_MDUP set up in the
 * constructor. The filter runs in visit_driver; generate_solutions forwards without repeating it.
 */
#include "phopt_rdup.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "phopt_load_settings.h"

PHOPT_RDUP::PHOPT_RDUP(int mode) : m_mdup(std::make_unique<PHOPT_MDUP>(mode, false)), m_any(s_phopt_rdup_any) {
  m_mdup->m_dup_dist = cfg_get_int_value("phopt_rdup_dist_threshold", 8);
  m_mdup->m_ignore_dont_touch = s_phopt_rdup_ignore_dont_touch;
  m_mdup->m_rdup = true;
}

PHOPT_RDUP::~PHOPT_RDUP() = default;

bool PHOPT_RDUP::get_dup_any() { return s_phopt_rdup_any; }
bool PHOPT_RDUP::get_ignore_dont_touch() { return s_phopt_rdup_ignore_dont_touch; }

// The critical load is ignored: the answer depends on the driver and, unless m_any is set, on
// finding one RAM or LUT RAM load in its fanout.
bool PHOPT_RDUP::ok_rdup(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM*) const {
  if (!oterm || !oterm->get_my_node() || !oterm->get_my_node()->is_ff()) return false;
  if (m_any) return true;
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    const CDB_ATOM_NODE* a = load->get_my_node();
    if (!a) break;
    if (a->is_ram() || a->is_lutram()) return true;
  }
  return false;
}

PHOPT_APPLY_DRIVER* PHOPT_RDUP::visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) {
  if (!ok_rdup(oterm, critical)) return nullptr;
  return m_mdup->visit_driver(apply, oterm, critical);
}

void PHOPT_RDUP::generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                                    std::vector<PHOPT_APPLY_SOLN*>& solns) {
  m_mdup->generate_solutions(apply, driver, solns);
}
