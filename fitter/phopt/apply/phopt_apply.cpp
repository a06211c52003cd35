/*
 * Reads the engine's settings, passes drivers to the current generator and keeps what comes back.
 * A driver must be taken by visit_driver before generate_solutions can turn it into candidate
 * edits, and the engine owns both until they are freed. The marks record driver atoms for the
 * current run, while the costs give the trials their measure of timing.
 */
#include "phopt_apply.h"
#include "phopt_apply_stats.h"

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "phopt_apply_driver.h"
#include "phopt_apply_soln.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_soln_generator.h"
#include "tdc_incr.h"

int phopt_apply_try_cnt = 0;

PHOPT_APPLY::PHOPT_APPLY()
    : m_design(PHOPT_DESIGN::Get()),
      m_tdb_api(m_design ? m_design->get_tdb_api() : nullptr),
      m_amu(m_design ? m_design->get_amu() : nullptr) {
  // The initialisers test for a null design so that its absence is reported here and not by a null
  // access.
  PHOPT_ASSERT(m_design && m_tdb_api);
  SETTINGS& s = m_settings;
  s.dfs_fix = cfg_is_on("phopt_apply_dfs_fix", true);
  s.max_bob = cfg_get_int_value("phopt_apply_max_bob", m_design->is_recompile_place_fixup() ? 8 : 0);
  s.dup_incremental = cfg_is_on("phopt_dup_incremental", true);
  s.cfi_check = cfg_get_int_value("phopt_apply_cfi_check", 0);
  s.tns_only_neg = cfg_get_int_value("phopt_tns_only_neg", 1);
  s.use_bump_blacklist = cfg_is_on("phopt_use_bump_blacklist", true);
  s.check_slack = cfg_get_int_value("phopt_apply_check_slack", 0);
  s.check_slack_ie = cfg_get_int_value("phopt_apply_check_slack_ie", 0);
  s.check_slack_mod = cfg_get_int_value("phopt_apply_check_slack_mod", 0);
  s.check_slack_start = cfg_get_int_value("phopt_apply_check_slack_start", 0);
  s.max_accept = cfg_get_int_value("phopt_apply_max_accept", 0);
  const int family = m_design->get_internal_family_enum();
  // Other families keep this off whatever the configuration says.
  s.use_racad = (family == 25 || family == 45) && cfg_is_on("phopt_apply_use_racad", true);
}

PHOPT_APPLY::~PHOPT_APPLY() noexcept(false) {
  clear_bump_blacklist();
  free_solutions();
  free_drivers();
  m_pending_oterms.clear();
  // An engine destroyed while still attached leaves the utility here, so no deletion callback
  // reaches a dead object.
  if (m_amu && m_active_callback_mgrs.count(m_amu)) m_amu->detach_observer(this);
}

void PHOPT_APPLY::delete_atom_callback(CDB_ATOM_NODE* atom) {
  // Entries are cleared and not erased, so the list keeps its size and positions; whoever walks it
  // must skip nulls.
  for (CDB_ATOM_OTERM*& oterm : m_pending_oterms)
    if (oterm && oterm->get_my_node() == atom) oterm = nullptr;
}

// ---------------------------------------------------------------- protocol

PHOPT_APPLY_DRIVER* PHOPT_APPLY::visit_driver(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) {
  PHOPT_ASSERT(m_gen);
  CDB_ATOM_NODE* atom = oterm ? oterm->get_my_node() : nullptr;
  if (!atom || !atom->get_atom_netlist()->is_modifiable()) return nullptr;
  PHOPT_TRICK_STATS& stats = PHOPT_APPLY_STATS::of(m_gen);
  // Counted after the netlist test, so drivers in unmodifiable netlists do not appear in the
  // statistics as refused offers.
  ++stats.offered;
  PHOPT_APPLY_DRIVER* driver = m_gen->visit_driver(this, oterm, iterm);
  if (!driver) return nullptr;
  ++stats.taken;
  driver->m_oterm = oterm;
  driver->m_iterm = iterm;
  // The place in the list on joining: the first driver after free_drivers gets 0.
  driver->m_index = static_cast<int>(m_drivers.size());
  m_drivers.push_back(driver);
  return driver;
}

void PHOPT_APPLY::generate_solutions(PHOPT_APPLY_DRIVER* driver) {
  if (!driver) return;
  PHOPT_ASSERT(m_gen);
  // Read once, before the generator runs, so all solutions of the driver carry the same starting
  // LAB.
  const int lab = m_design->GetAtomClusterID(driver->m_oterm->get_my_node(), nullptr, nullptr);
  std::vector<PHOPT_APPLY_SOLN*> solns;
  m_gen->generate_solutions(this, driver, solns);
  for (PHOPT_APPLY_SOLN* soln : solns) {
    soln->m_oterm = driver->m_oterm;
    soln->m_iterm = driver->m_iterm;
    soln->m_apply = this;
    soln->m_orig_lab = lab;
    m_solns.push_back(soln);
  }
}

void PHOPT_APPLY::free_solutions() {
  std::vector<PHOPT_APPLY_SOLN*> solns;
  // The member list is emptied before anything is deleted, so a destructor that looks into the
  // engine finds no dangling entries; free_drivers does the same.
  solns.swap(m_solns);
  for (PHOPT_APPLY_SOLN* soln : solns) delete soln;
}

void PHOPT_APPLY::free_drivers() {
  std::vector<PHOPT_APPLY_DRIVER*> drivers;
  drivers.swap(m_drivers);
  for (PHOPT_APPLY_DRIVER* driver : drivers) delete driver;
}

// ---------------------------------------------------------------- marks and costs

bool PHOPT_APPLY::get_attr(const CDB_ATOM_NODE* atom, const AMM_ATOM_ATTR_SPARSE<int>& attr) {
  int value = 0;
  // An atom without an entry and one whose entry is 0 both count as unmarked.
  return attr.get(atom, &value) && value != 0;
}

bool PHOPT_APPLY::is_marked(const CDB_ATOM_NODE* atom) const {
  PHOPT_ASSERT(m_marked);
  return get_attr(atom, *m_marked);
}

void PHOPT_APPLY::set_attr(const CDB_ATOM_NODE* atom, AMM_ATOM_ATTR_SPARSE<int>* attr) {
  if (attr && atom) attr->set(atom, 1);
}

void PHOPT_APPLY::mark_driver(PHOPT_APPLY_SOLN* soln) {
  // Host choice: an entry that tries solutions without a run's marked set marks nothing.
  set_attr(soln->m_oterm ? soln->m_oterm->get_my_node() : nullptr, m_marked);
}

void PHOPT_APPLY::refresh_wns_map() {
  // The graph comes first; otherwise the map would hold slacks from before the latest edits.
  m_tdb_api->update_timing_graph();
  m_wns_map = m_tdb_api->get_tdc_incr()->get_wns_map();
}

// Works on the stored map, so after an edit it is out of date until refresh_wns_map. Worst slacks
// of -300, 50 and -100 give -400.
int PHOPT_APPLY::global_cost() const { return PHOPT_TDB_API::get_wns_cost(m_wns_map); }

// Asks the timing facade directly and does not use the stored map.
int PHOPT_APPLY::local_cost(const CDB_ATOM_ITERM* iterm) const { return m_tdb_api->get_wns_cost(iterm); }
