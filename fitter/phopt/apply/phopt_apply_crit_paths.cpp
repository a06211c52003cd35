// The apply engine's critical-path loop: per clock domain, cycles over the generator list; per
// generator, sweeps over the drivers of the domain's minimum-margin timing nodes, each sweep ending
// at its first accepted solution.
#include <algorithm>
#include <climits>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "gen_profile_bins.h"
#include "phopt_apply.h"
#include "phopt_apply_driver.h"
#include "phopt_apply_run.h"
#include "phopt_apply_soln.h"
#include "phopt_design.h"
#include "phopt_racad_mgr.h"
#include "phopt_soln_generator.h"
#include "tdc_incr.h"

namespace {
// Keeps a profile bin open for a scope.
class PROFILE_BIN_SCOPE {
 public:
  PROFILE_BIN_SCOPE(const char* name, const char* tag) : m_name(name) {
    GEN_PROFILE_BINS::open_with_tag("PHOPT", name, INT_MAX, tag);
  }
  ~PROFILE_BIN_SCOPE() { GEN_PROFILE_BINS::close(m_name); }
  PROFILE_BIN_SCOPE(const PROFILE_BIN_SCOPE&) = delete;
  PROFILE_BIN_SCOPE& operator=(const PROFILE_BIN_SCOPE&) = delete;

 private:
  const char* m_name;
};
}  // namespace

void PHOPT_APPLY::apply_crit_paths(std::vector<PHOPT_SOLN_GENERATOR*>& gens, TDC_INCR_WNS_DOMAIN* domain) {
  refresh_wns_map();
  // Skews a caller applied stay its own to remove. Skews applied here change every slack, so the
  // map the first trial compares against is taken again with them on.
  bool applied_here = false;
  if (m_settings.use_racad && !PHOPT_RACAD_MGR::is_racad_enabled()) {
    PHOPT_RACAD_MGR::apply_racad(false);
    applied_here = PHOPT_RACAD_MGR::is_racad_enabled();
    if (applied_here) refresh_wns_map();
  }
  m_tdb_api->show_fmax_crit_path("Before PHOPT_APPLY::apply_crit_paths");
  check_slack(true);
  apply_domains(gens, domain);
  m_tdb_api->show_fmax_crit_path("After PHOPT_APPLY::apply_crit_paths");
  if (applied_here && PHOPT_RACAD_MGR::is_racad_enabled()) PHOPT_RACAD_MGR::remove_racad();
}

void PHOPT_APPLY::apply_crit_paths(PHOPT_SOLN_GENERATOR* gen, TDC_INCR_WNS_DOMAIN* domain) {
  std::vector<PHOPT_SOLN_GENERATOR*> gens{gen};
  apply_crit_paths(gens, domain);
}

void PHOPT_APPLY::apply_domains(std::vector<PHOPT_SOLN_GENERATOR*>& gens, TDC_INCR_WNS_DOMAIN* domain) {
  PROFILE_BIN_SCOPE bin("phopt_apply_domains", "phopt_opto");
  if (domain) {
    apply_crit_paths_outer(gens, domain);
    return;
  }
  std::vector<TDC_INCR_WNS_DOMAIN> domains;
  m_tdb_api->get_tdc_incr()->get_wns_domains(domains);
  for (TDC_INCR_WNS_DOMAIN& d : domains) apply_crit_paths_outer(gens, &d);
}

bool PHOPT_APPLY::apply_crit_paths_outer(std::vector<PHOPT_SOLN_GENERATOR*>& gens, TDC_INCR_WNS_DOMAIN* domain) {
  // The count is not reset by an improving cycle: five cycles without gain end the domain in all.
  int non_improving = 0;
  bool any = false;
  bool cycle_accepted = false;
  do {
    const int cost_before = global_cost();
    cycle_accepted = false;
    for (PHOPT_SOLN_GENERATOR* gen : gens)
      if (apply_crit_paths_inner(gen, domain)) cycle_accepted = any = true;
    if (global_cost() <= cost_before) ++non_improving;
  } while (non_improving < 5 && cycle_accepted);
  return any;
}

bool PHOPT_APPLY::apply_crit_paths_inner(PHOPT_SOLN_GENERATOR* gen, TDC_INCR_WNS_DOMAIN* domain) {
  PHOPT_APPLY_RUN run(*this, gen);
  int accepted_cnt = 0;
  bool run_accepted = false;
  for (;;) {
    get_drivers(domain);
    bool accepted = false;
    if (gen->m_per_driver) {
      for (PHOPT_APPLY_DRIVER* driver : m_drivers) {
        generate_solutions(driver);
        if (try_solns(false)) {
          accepted = true;
          break;
        }
      }
    } else {
      const size_t max_bob = m_settings.max_bob > 0 ? static_cast<size_t>(m_settings.max_bob) : 0;
      for (PHOPT_APPLY_DRIVER* driver : m_drivers) {
        generate_solutions(driver);
        if (max_bob > 0 && m_solns.size() > max_bob) break;
      }
      // Stable: solutions equal on all three keys keep the order they were generated in.
      std::stable_sort(m_solns.begin(), m_solns.end(), phopt_cmp_solns);
      accepted = try_solns(false);
    }
    free_drivers();
    if (!accepted) break;
    ++accepted_cnt;
    run_accepted = true;
    if (gen->m_max_accepts > 0 && accepted_cnt >= gen->m_max_accepts) break;
  }
  return run_accepted;
}

void PHOPT_APPLY::get_drivers(TDC_INCR_WNS_DOMAIN* domain) {
  AMM_ATOM_ATTR_SPARSE<int> seen("seen", m_amu);
  m_tdb_api->update_timing_graph();
  TDC_INCR* tdc = m_tdb_api->get_tdc_incr();
  const PHOPT_WNS_MAP map = tdc->get_wns_map();
  std::vector<TDB_NODE*> nodes;
  tdc->get_min_margin_nodes(domain, map, nodes);
  for (TDB_NODE* node : nodes) visit_node(node, seen);
  std::stable_sort(m_drivers.begin(), m_drivers.end(), phopt_cmp_drivers);
}

void PHOPT_APPLY::visit_node(TDB_NODE* node, AMM_ATOM_ATTR_SPARSE<int>& seen) {
  CDB_ATOM_ITERM* iterm = node ? node->get_iterm() : nullptr;
  if (!iterm) return;
  // The flip-flop at the end of a critical path is itself a candidate, once per critical input.
  CDB_ATOM_NODE* atom = iterm->get_my_node();
  if (atom && atom->is_ff() && !is_marked(atom))
    if (CDB_ATOM_OTERM* out = PHOPT_DESIGN::single_oterm(atom)) visit_driver(out, iterm);

  CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
  CDB_ATOM_NODE* driver = source ? source->get_my_node() : nullptr;
  if (!driver || is_marked(driver) || get_attr(driver, seen)) return;
  visit_driver(source, iterm);
  seen.set(driver, 1);
}
