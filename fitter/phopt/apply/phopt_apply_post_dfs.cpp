// The apply engine's post-DFS loop: the drivers of the output nodes that a post-order depth-first
// walk of the timing graph yields (drivers before their loads, within a margin cut-off) are offered
// once each without a load, and every solution that implements and legalises stays.
#include <climits>

#include "cfg.h"
#include "gen_profile_bins.h"
#include "phopt_apply.h"
#include "phopt_apply_run.h"
#include "phopt_msg.h"
#include "phopt_tracer.h"
#include "tdb_netlist.h"

namespace {
constexpr const char* POST_DFS_BIN = "phopt_apply_post_dfs";
}  // namespace

void PHOPT_APPLY::apply_post_dfs(PHOPT_SOLN_GENERATOR* gen) {
  refresh_wns_map();
  m_tdb_api->show_fmax_crit_path("Before PHOPT_APPLY::apply_post_dfs");
  apply_post_dfs_inner(gen);
  m_tdb_api->show_fmax_crit_path("After PHOPT_APPLY::apply_post_dfs");
}

void PHOPT_APPLY::apply_post_dfs_inner(PHOPT_SOLN_GENERATOR* gen) {
  GEN_PROFILE_BINS::open_with_tag("PHOPT", POST_DFS_BIN, INT_MAX, "phopt_opto");
  {
    PHOPT_APPLY_RUN run(*this, gen);
    const int cutoff = cfg_get_int_value("phopt_apply_dfs_cr", 1600);
    std::vector<TDB_NODE*> nodes;
    PHOPT_TRACER(m_tdb_api->get_tdb_netlist(), m_tdb_api).get_post_dfs_nodes(nodes, cutoff, &m_wns_map);
    phopt_msg_debug("Found %d post-dfs nodes", static_cast<int>(nodes.size()));
    int accepted = 0;
    for (TDB_NODE* node : nodes) {
      // Accepted trials are not followed by a timing update; bringing it up to date here removes
      // the nodes of atoms they deleted (in every mode), whose terminals are then gone.
      m_tdb_api->update_timing_graph();
      CDB_ATOM_OTERM* oterm = node->get_oterm();
      if (!oterm) continue;
      visit_driver(oterm, nullptr);
      for (size_t i = 0; i < m_drivers.size(); ++i) {
        generate_solutions(m_drivers[i]);
        if (try_solns(true)) ++accepted;
      }
      free_drivers();
    }
    phopt_msg_debug("Accepted %d post-dfs tricks", accepted);
  }
  GEN_PROFILE_BINS::close(POST_DFS_BIN);
}
