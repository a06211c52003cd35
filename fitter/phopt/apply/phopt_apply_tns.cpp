// The apply engine's TNS loop: the drivers of every timing node whose margin lies within a
// criticality range are offered, not only those of the worst paths. The old form offers at each
// such node what the critical-path collection offers (a flip-flop at the node itself, the node's
// driving output once per call); the new form offers each driving LUT or flip-flop once per sweep
// with its most critical load.
#include <climits>

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "gen_profile_bins.h"
#include "phopt_apply.h"
#include "phopt_apply_run.h"
#include "phopt_design.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"

namespace {

// Keeps the engine attached to the atom-modification utility for a scope, so that atoms deleted by
// trials reach its delete callback; an engine attached already stays so.
class SCOPED_ATOM_OBSERVER {
 public:
  SCOPED_ATOM_OBSERVER(AMM_ATOM_MOD_UTILITY* amu, PHOPT_APPLY* apply)
      : m_amu(amu), m_apply(apply), m_attached(amu && !apply->m_active_callback_mgrs.count(amu)) {
    if (m_attached) m_amu->attach_observer(m_apply);
  }
  ~SCOPED_ATOM_OBSERVER() {
    if (m_attached) m_amu->detach_observer(m_apply);
  }
  SCOPED_ATOM_OBSERVER(const SCOPED_ATOM_OBSERVER&) = delete;
  SCOPED_ATOM_OBSERVER& operator=(const SCOPED_ATOM_OBSERVER&) = delete;

 private:
  AMM_ATOM_MOD_UTILITY* m_amu;
  PHOPT_APPLY* m_apply;
  bool m_attached;
};

constexpr const char* TNS_BIN = "PHOPT_APPLY::apply_tns_outer";
constexpr int NON_IMPROVING_LIMIT = 5;

}  // namespace

void PHOPT_APPLY::apply_tns(std::vector<PHOPT_SOLN_GENERATOR*>& gens, int crit_range, int max_iter, bool use_new) {
  refresh_wns_map();
  m_tdb_api->show_fmax_crit_path("Before PHOPT_APPLY::apply_tns");
  GEN_PROFILE_BINS::open_with_tag("PHOPT", TNS_BIN, INT_MAX, nullptr);
  apply_tns_outer(gens, crit_range, max_iter, use_new);
  GEN_PROFILE_BINS::close(TNS_BIN);
  m_tdb_api->show_fmax_crit_path("After PHOPT_APPLY::apply_tns");
}

void PHOPT_APPLY::apply_tns(PHOPT_SOLN_GENERATOR* gen, int crit_range, int max_iter, bool use_new) {
  std::vector<PHOPT_SOLN_GENERATOR*> gens{gen};
  apply_tns(gens, crit_range, max_iter, use_new);
}

bool PHOPT_APPLY::apply_tns_outer(std::vector<PHOPT_SOLN_GENERATOR*>& gens, int crit_range, int max_iter,
                                  bool use_new) {
  bool any = false;
  for (int iter = 1; iter <= max_iter && !gens.empty(); ++iter) {
    bool accepted = false;
    for (PHOPT_SOLN_GENERATOR* gen : gens)
      if (use_new ? apply_tns_inner_new(gen, crit_range) : apply_tns_inner(gen, crit_range)) accepted = true;
    if (!accepted) break;
    any = true;
  }
  return any;
}

bool PHOPT_APPLY::tns_node_passes(const TDB_NODE* node, int crit_range) const {
  if (m_tdb_api->get_node_min_margin(node, m_wns_map) > crit_range) return false;
  return m_settings.tns_only_neg == 0 || m_tdb_api->get_node_real_wns_sum(node, true) < 0;
}

bool PHOPT_APPLY::apply_tns_inner(PHOPT_SOLN_GENERATOR* gen, int crit_range) {
  PHOPT_APPLY_RUN run(*this, gen);
  // One seen set for the whole call: a driving output is offered at most once per call.
  AMM_ATOM_ATTR_SPARSE<int> seen("seen", m_amu);
  bool result = false;
  for (;;) {
    m_tdb_api->update_timing_graph();
    TDC_INCR* timer = m_tdb_api->get_tdc_incr();
    std::vector<std::pair<TDB_NODE*, int>> nodes;
    timer->get_crit_range_nodes(crit_range, timer->get_wns_map(), nodes);
    if (nodes.empty()) break;
    bool sweep_accepted = false;
    for (const auto& entry : nodes) {
      // A node whose atom an earlier trial deleted has lost its terminal.
      TDB_NODE* node = entry.first;
      if (!node->is_atom_input() || !tns_node_passes(node, crit_range)) continue;
      visit_node(node, seen);
      // Every driver in turn: an acceptance does not end the walk.
      for (size_t i = 0; i < m_drivers.size(); ++i) {
        generate_solutions(m_drivers[i]);
        if (try_solns(false)) sweep_accepted = result = true;
      }
      free_drivers();
    }
    if (!sweep_accepted) break;
  }
  return result;
}

bool PHOPT_APPLY::apply_tns_inner_new(PHOPT_SOLN_GENERATOR* gen, int crit_range) {
  PHOPT_APPLY_RUN run(*this, gen);
  SCOPED_ATOM_OBSERVER observer(m_amu, this);
  bool any = false;
  int non_improving = 0;
  bool sweep_accepted = true;
  while (sweep_accepted && non_improving < NON_IMPROVING_LIMIT) {
    sweep_accepted = false;
    AMM_ATOM_ATTR_SPARSE<int> seen("seen", m_amu);
    const int cost_before = global_cost();
    std::vector<std::pair<TDB_NODE*, int>> nodes;
    m_tdb_api->get_crit_range_nodes(crit_range, nodes);

    // First pass: the driving LUTs and flip-flops of the in-range nodes, each once.
    for (const auto& entry : nodes) {
      CDB_ATOM_ITERM* iterm = entry.first->get_iterm();
      CDB_ATOM_OTERM* src = iterm ? iterm->get_source(CDB_TRAVERSE::HIERARCHICAL) : nullptr;
      CDB_ATOM_NODE* atom = src ? src->get_my_node() : nullptr;
      if (!atom || is_marked(atom) || get_attr(atom, seen) || !(atom->is_lcell_comb() || atom->is_ff())) continue;
      m_pending_oterms.push_back(src);
      seen.set(atom, 1);
    }

    // Second pass: each driver with its most critical load. Entries of atoms that a trial deleted
    // were nulled by the delete callback.
    for (size_t i = 0; i < m_pending_oterms.size(); ++i) {
      CDB_ATOM_OTERM* oterm = m_pending_oterms[i];
      if (!oterm) continue;
      TDB_NODE* src_node = m_tdb_api->get_tdb_node_from_oterm(oterm);
      if (TDB_EDGE* lab_out = PHOPT_TDB_API::get_labout_edge(src_node)) src_node = lab_out->get_dst_node();
      if (!src_node) continue;
      TDB_NODE* load = nullptr;
      int load_margin = INT_MAX;
      for (auto it = src_node->begin_fanout_edges(); !it.at_end(); ++it) {
        TDB_NODE* dst = (*it)->get_dst_node();
        if (!dst || !dst->is_atom_input()) continue;
        const int margin = m_tdb_api->get_node_min_margin(dst, m_wns_map);
        if (!load || margin < load_margin) load = dst, load_margin = margin;
      }
      if (!load || !tns_node_passes(load, crit_range)) continue;
      visit_driver(oterm, load->get_iterm());
      for (size_t d = 0; d < m_drivers.size(); ++d) {
        generate_solutions(m_drivers[d]);
        if (try_solns(false)) {
          any = sweep_accepted = true;
          break;
        }
      }
      free_drivers();
    }
    m_pending_oterms.clear();
    if (global_cost() <= cost_before) ++non_improving;
  }
  return any;
}
