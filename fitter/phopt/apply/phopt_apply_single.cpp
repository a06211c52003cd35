// The apply engine's entries on one given driver or atom: one generator on one output
// (apply_one_trick), on a given output and load from inside an outer trial (apply_one), on the most
// critical output of an atom for a unit command (unit_apply), and the test of the generators at
// netlist-level boundaries, which tries one solution per atom and reports whether its acceptance
// and its undo behave.
#include <algorithm>
#include <climits>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "gen_profile_bins.h"
#include "phopt_amu.h"
#include "phopt_apply.h"
#include "phopt_apply_driver.h"
#include "phopt_apply_soln.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_soln_generator.h"

class PHOPT_APPLY::SINGLE_SCOPE {
 public:
  SINGLE_SCOPE(PHOPT_APPLY& apply, PHOPT_SOLN_GENERATOR* gen) : m_apply(apply), m_marked("marked", apply.m_amu) {
    PHOPT_ASSERT(!apply.m_gen && !apply.m_marked);
    apply.m_gen = gen;
    apply.m_marked = &m_marked;
  }
  ~SINGLE_SCOPE() {
    m_apply.m_gen = nullptr;
    m_apply.m_marked = nullptr;
  }
  SINGLE_SCOPE(const SINGLE_SCOPE&) = delete;
  SINGLE_SCOPE& operator=(const SINGLE_SCOPE&) = delete;

 private:
  PHOPT_APPLY& m_apply;
  AMM_ATOM_ATTR_SPARSE<int> m_marked;
};

namespace {

constexpr const char* KHD_BIN = "PHOPT_APPLY::apply_khd_test";
constexpr int KHD_NON_IMPROVING_LIMIT = 500;

bool is_hierarchy_atom(const CDB_ATOM_NODE* atom) {
  const CDB_ATOM_BASIC_TYPE type = atom->get_basic_type();
  return type == CDB_BASIC_BLACK_BOX || type == CDB_BASIC_BOUNDARY;
}

// 1 when a load on the output's own netlist level is a black box or a boundary atom.
int out_boundary(const CDB_ATOM_OTERM* oterm) {
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::LOCAL))
    if (is_hierarchy_atom(load->get_my_node())) return 1;
  return 0;
}

// 1 when an input's driver on its own level differs from its driver through hierarchy.
int in_boundary(const CDB_ATOM_NODE* atom) {
  for (CDB_ATOM_ITERM* iterm : atom->iterms())
    if (iterm->get_source(CDB_TRAVERSE::LOCAL) != iterm->get_source(CDB_TRAVERSE::HIERARCHICAL)) return 1;
  return 0;
}

}  // namespace

bool PHOPT_APPLY::apply_one_trick(PHOPT_SOLN_GENERATOR* gen, CDB_ATOM_OTERM* oterm, bool nested) {
  refresh_wns_map();
  CDB_ATOM_ITERM* iterm = m_tdb_api->get_critical_iterm(oterm, nullptr, m_wns_map);
  if (!iterm) return false;
  SINGLE_SCOPE scope(*this, gen);
  PHOPT_APPLY_DRIVER* driver = visit_driver(oterm, iterm);
  if (!driver) return false;
  generate_solutions(driver);
  free_drivers();
  // In the order generated, without marking.
  bool accepted = false;
  for (PHOPT_APPLY_SOLN* soln : m_solns)
    if ((accepted = implement(soln, true, false, nested))) break;
  free_solutions();
  return accepted;
}

bool PHOPT_APPLY::apply_one(PHOPT_SOLN_GENERATOR* gen, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm,
                            bool skip_check) {
  SINGLE_SCOPE scope(*this, gen);
  refresh_wns_map();
  PHOPT_APPLY_DRIVER* driver = visit_driver(oterm, iterm);
  if (!driver) return false;
  generate_solutions(driver);
  free_drivers();
  if (m_solns.empty()) return false;
  // Host choice: a stable sort, so solutions the order ties (one driver, equal margin and area)
  // keep the order the generator appended them in.
  std::stable_sort(m_solns.begin(), m_solns.end(), phopt_cmp_solns);
  // The caller holds a marker of its own: the trials are nested.
  bool accepted = false;
  for (PHOPT_APPLY_SOLN* soln : m_solns)
    if ((accepted = implement(soln, true, skip_check, true))) break;
  free_solutions();
  return accepted;
}

void PHOPT_APPLY::unit_apply(PHOPT_SOLN_GENERATOR* gen, CDB_ATOM_NODE* atom, bool skip_check) {
  m_tdb_api->full_update_timing(true);
  refresh_wns_map();
  m_tdb_api->show_fmax_crit_path("Before PHOPT_APPLY::unit_apply");
  TDB_NODE* onode = nullptr;
  CDB_ATOM_OTERM* oterm = m_tdb_api->get_critical_oterm(atom, &onode, m_wns_map);
  if (!oterm) {
    phopt_msg_debug("No oterm");
    return;
  }
  CDB_ATOM_ITERM* iterm = m_tdb_api->get_critical_iterm(onode, nullptr, m_wns_map);
  if (!iterm) {
    phopt_msg_debug("No iterm");
    return;
  }
  SINGLE_SCOPE scope(*this, gen);
  PHOPT_APPLY_DRIVER* driver = visit_driver(oterm, iterm);
  if (!driver) return;
  generate_solutions(driver);
  free_drivers();
  if (m_solns.empty()) {
    phopt_msg_debug("No solutions found");
    return;
  }
  // Only the first solution is tried.
  implement(m_solns.front(), true, skip_check, false);
  free_solutions();
}

void PHOPT_APPLY::apply_khd_test(PHOPT_SOLN_GENERATOR* gen, bool all) {
  refresh_wns_map();
  GEN_PROFILE_BINS::open_with_tag("PHOPT", KHD_BIN, INT_MAX, nullptr);
  phopt_msg_debug("Enter apply_khd_test (all = %d)", all ? 1 : 0);
  {
    SINGLE_SCOPE scope(*this, gen);
    // Every atom is tested at most once per call; later sweeps go on with the atoms not visited.
    AMM_ATOM_ATTR_SPARSE<int> visited("marked", m_amu);
    int non_improving = 0;
    bool sweep_accepted = true;
    while (sweep_accepted && non_improving < KHD_NON_IMPROVING_LIMIT) {
      sweep_accepted = false;
      const int cost_before = global_cost();
      for (CDB_ATOM_NODE* atom : m_design->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
        if (atom->is_deleted() || get_attr(atom, visited)) continue;
        visited.set(atom, 1);
        if (apply_khd_test_atom(atom, all)) {
          sweep_accepted = true;
          break;
        }
      }
      if (global_cost() <= cost_before) ++non_improving;
    }
  }
  GEN_PROFILE_BINS::close(KHD_BIN);
}

bool PHOPT_APPLY::apply_khd_test_atom(CDB_ATOM_NODE* atom, bool all) {
  refresh_wns_map();
  if (!(atom->is_lcell_comb() || atom->is_ff()) || !PHOPT_DESIGN::single_oterm(atom)) return false;
  TDB_NODE* onode = nullptr;
  CDB_ATOM_OTERM* oterm = m_tdb_api->get_critical_oterm(atom, &onode, m_wns_map);
  CDB_ATOM_ITERM* iterm = oterm ? m_tdb_api->get_critical_iterm(onode, nullptr, m_wns_map) : nullptr;
  if (!iterm) return false;
  const int out_b = out_boundary(oterm);
  const int in_b = in_boundary(atom);
  if (in_b == 0 && out_b == 0 && !all) return false;
  phopt_msg_debug("APPLY KHD Atom: %d (%s) (in_boundary = %d, out_boundary = %d)", static_cast<int>(atom->get_id()),
                  atom->is_ff() ? "ff" : "lut", in_b, out_b);
  PHOPT_APPLY_DRIVER* driver = visit_driver(oterm, iterm);
  if (!driver) {
    phopt_msg_debug("APPLY KHD: Visit driver returns empty");
    return false;
  }
  generate_solutions(driver);
  free_drivers();
  if (m_solns.empty()) {
    phopt_msg_debug("APPLY KHD: Generate solutions returns empty");
    return false;
  }

  // The trial leaves its edit under this marker; the verdict is taken here.
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  PHOPT_APPLY_SOLN* soln = m_solns.front();
  const bool accepted = implement(soln, false, false, false);
  if (accepted) {
    refresh_wns_map();
    const int cost = global_cost();
    const int local = local_cost(soln->m_iterm);
    const int margin = m_tdb_api->get_node_min_margin(m_tdb_api->get_tdb_node_from_iterm(soln->m_iterm), m_orig_wns_map);
    bool pass;
    if (m_orig_cost > cost)
      pass = false;
    else if (local > m_orig_local_wns)
      pass = true;
    else if (m_gen->neutral_ok())
      pass = margin >= m_orig_local_margin;
    else
      pass = margin > m_orig_local_margin;
    phopt_msg_debug("KHD CHECK %s (%d %d)  wns %d -> %d   local margin %d -> %d", pass ? "PASS" : "FAIL", in_b, out_b,
                    m_orig_cost, cost, m_orig_local_margin, margin);
    soln->commit();
  } else {
    tree->goto_marker(marker);
    refresh_wns_map();
    const int cost = global_cost();
    const int margin = m_tdb_api->get_node_min_margin(m_tdb_api->get_tdb_node_from_iterm(soln->m_iterm), m_wns_map);
    const bool pass = cost == m_orig_cost && margin == m_orig_local_margin;
    phopt_msg_debug("KHD UNDO %s (%d %d)  wns %d -> %d   local margin %d -> %d", pass ? "PASS" : "FAIL", in_b, out_b,
                    m_orig_cost, cost, m_orig_local_margin, margin);
  }
  tree->free_marker(marker);
  PHOPT_ASSERT(PHOPT_AMU::Get()->ctree()->is_empty());
  free_solutions();
  return accepted;
}
