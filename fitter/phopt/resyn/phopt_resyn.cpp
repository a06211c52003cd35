/*
 * Rebuilds the logic cone behind a root LUT to improve timing or save LUTs. The cone grows by
 * composing fan-in LUTs into one BDD; that function is then divided repeatedly, each divisor
 * becoming a new LUT with its own variable, until the remaining cover fits a single LUT. The
 * result becomes a solution only if its margin and area beat the original. Manager, variable table
 * and division engine live for one root and share variable ids, so each run goes through init,
 * expansion, decomposition and cleanup in that order.
 */
#include "phopt_resyn.h"

#include <algorithm>
#include <climits>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "cdb_atom_netlist.h"
#include "cfg.h"
#include "fitcc_env.h"
#include "phopt.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_delay_hint.h"
#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_resyn_soln.h"
#include "phopt_tdb_cell_delay.h"

namespace {

// Fallback delays (ps) from LUT data input i to the output for K = 6; input 5 is the fastest.
const int s_default_lut_delays[6] = {245, 245, 151, 145, 86, 48};

// Margins can be large sentinels, so sums and products are formed in 64 bits and saturated here
// before they go back into an int.
long long clamp_int(long long v) { return std::clamp<long long>(v, INT_MIN, INT_MAX); }

bool pre_apl() { return PHOPT_DESIGN::Get()->get_strategy() == PHOPT_STRATEGY_PRE_APL_BLE; }

}  // namespace

PHOPT_RESYN::PHOPT_RESYN(int max_luts, bool area)
    : m_max_luts(max_luts),
      m_area(area),
      m_use_fdi(cfg_is_on("phopt_resyn_charz_use_fdi", true)),
      m_fix_fdi_query(cfg_is_on("phopt_resyn_fix_fdi_query", true)),
      m_allow_slm(cfg_is_on("phopt_resyn_allow_slm", true)) {
  // Without a design model yet, m_tdb_api is still unset and resyn_node loads these facts on its
  // first call.
  if (PHOPT_DESIGN::Get()) load_design();
}

// Design facts are read when the design model exists: a trick script may be parsed before it.
void PHOPT_RESYN::load_design() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  m_compat = pre_apl() ? cfg_is_on("phopt_pre_apl_csyn_compat", false) : cfg_is_on("phopt_resyn_csyn_compat", false);
  m_tdb_api = design->get_tdb_api();
  m_num_data_ports = design->get_lut_max_data_ports();
  m_place_fixup = design->is_recompile_place_fixup();
}

PHOPT_RESYN::~PHOPT_RESYN() {
  // Each of these is emptied by cleanup, so an error here means a run ended without it.
  if (!m_used_divisors.empty()) PHOPT_INTERNAL_ERROR("m_used_divisors.empty()");
  if (!m_expand_nodes.empty()) PHOPT_INTERNAL_ERROR("m_expand_nodes.empty()");
  if (m_bdd_mgr) PHOPT_INTERNAL_ERROR("m_bdd_mgr == 0");
  if (m_vars) PHOPT_INTERNAL_ERROR("m_vars == 0");
  if (m_div) PHOPT_INTERNAL_ERROR("m_div == 0");
}

// Returns null for a refused root, a cone that fails expansion or a result that is no better. Once
// init has run, both outcomes pass through cleanup, which the next init and the destructor depend
// on.
PHOPT_SOLN* PHOPT_RESYN::resyn_node(CDB_ATOM_NODE* root, const PHOPT_WNS_MAP* wns) {
  if (!m_tdb_api) load_design();
  init_timing();
  // A mask holds 64 rows: wider LUTs are not resynthesised.
  if (m_num_data_ports > 6 || m_num_data_ports < 2) {
    phopt_msg_debug("Resyn skipped: %d-input LUTs are not supported", m_num_data_ports);
    return nullptr;
  }
  if (!can_be_resynth_root(root)) return nullptr;
  init(root, wns);
  ++m_stats.m_tried;
  PHOPT_SOLN* soln = nullptr;
  if (do_expand(root)) {
    ++m_stats.m_expanded;
    // With L equal to U after expansion, the size of L is the size of the whole cone function.
    const int nodes = m_div->func().L.size();
    m_stats.m_bdd_nodes_max = std::max(m_stats.m_bdd_nodes_max, nodes);
    m_stats.m_bdd_nodes_sum += nodes;
    soln = decompose(root);
  }
  if (soln) ++m_stats.m_accepted;
  cleanup();
  return soln;
}

PHOPT_SOLN* PHOPT_RESYN::decompose(CDB_ATOM_NODE* root) {
  // An empty key means that this cone must be worked out in full and its outcome not stored.
  std::vector<long long> key = outcome_key();
  if (!key.empty()) {
    auto it = m_outcomes.find(key);
    if (it != m_outcomes.end()) {
      ++m_stats.m_reused;
      // The count of new LUTs is restored too, since a skipped division leaves it at zero.
      m_new_lut_cnt = it->second.m_new_lut_cnt;
      return replay(it->second);
    }
  }
  PHOPT_SOLN* soln = div_synth() ? is_good_resynth(root) : nullptr;
  if (key.empty()) return soln;
  // Rejections are stored as well as successes, so a repeated cone that cannot be improved costs
  // one look-up. Supports are kept as variable ids, which is why they can be applied to another
  // cone with the same key.
  PHOPT_RESYN_OUTCOME o;
  o.m_new_lut_cnt = m_new_lut_cnt;
  if (soln) {
    o.m_accepted = true;
    o.m_area = soln->get_area();
    o.m_margin = soln->get_margin();
    for (const RESYN_SOLN_LUT& l : soln->get_luts()) {
      o.m_supports.push_back(l.m_support);
      o.m_masks.push_back(l.m_mask);
      o.m_margins.push_back(l.m_margin);
    }
  }
  // A full table is dropped as a whole instead of evicting single entries; this costs repeated
  // work, not different results.
  if (m_outcomes.size() >= OUTCOME_LIMIT) m_outcomes.clear();
  m_outcomes.emplace(std::move(key), std::move(o));
  return soln;
}

PHOPT_SOLN* PHOPT_RESYN::replay(const PHOPT_RESYN_OUTCOME& o) {
  if (!o.m_accepted) return nullptr;
  // The recorded masks and supports are combined with the nodes and variables of the current cone,
  // so the new solution refers to this root's atoms and not to those of the cone that was
  // recorded.
  PHOPT_SOLN* soln = m_vars->new_solution(m_expand_nodes, o.m_area, o.m_margin);
  for (size_t i = 0; i < o.m_masks.size(); ++i) soln->add_lut(o.m_supports[i], o.m_masks[i], o.m_margins[i]);
  return soln;
}

// Collects what the division and the acceptance test read: LUT size, delays, root margin, LUT
// counts, the margin of each variable and the function itself. Anything new that influences the
// outcome has to be added here, or a cone could be given the result of a different one.
std::vector<long long> PHOPT_RESYN::outcome_key() const {
  // Verbose runs print while dividing, and an empty function prints its bailout: both run in full.
  const BDD_KBDD& f = m_div->func().L;
  if (m_verbosity || f.is_constant() || !(f == m_div->func().U)) return {};
  std::vector<long long> key = {m_num_data_ports, m_intra_lab_delay, m_root_margin, m_kept_cnt, m_expand_cnt,
                                m_vars->get_active_high(), static_cast<long long>(m_lut_delays.size())};
  key.insert(key.end(), m_lut_delays.begin(), m_lut_delays.end());
  key.push_back(m_vars->num_vars());
  for (int id = 0; id < m_vars->num_vars(); ++id) {
    const PHOPT_RESYN_VAR* v = m_vars->get_var(id);
    key.push_back(v->m_margin);
    // Whether a variable has a real source matters because div_margin charges the intra-LAB delay
    // to those without one.
    key.push_back(v->m_oterm ? 1 : 0);
  }
  // The function as its nodes (variable, low, high), numbered in post-order with the low child first,
  // so equal functions over equal variable ids give equal keys whatever their managers.
  std::map<int, long long> number;
  std::vector<long long> nodes;
  auto id_of = [&](const BDD_KBDD& g) -> long long {
    // Constants get negative codes that cannot collide with node numbers, which start at 0.
    if (g.is_constant()) return g.is_true() ? -1 : -2;
    auto it = number.find(g.node_number());
    return it == number.end() ? -3 : it->second;
  };
  // An explicit stack replaces recursion. The flag tells the first visit, which pushes the
  // children, from the second, which emits the node once both children have numbers. For x0 & x1
  // with x0 on top, x1 gets number 0 and emits (1, -2, -1); then x0 gets number 1 and emits (0,
  // -2, 0).
  std::vector<std::pair<BDD_KBDD, bool>> work{{f, false}};
  while (!work.empty()) {
    auto [g, expanded] = work.back();
    work.pop_back();
    if (g.is_constant() || number.count(g.node_number())) continue;
    if (expanded) {
      const long long n = static_cast<long long>(number.size());
      number[g.node_number()] = n;
      nodes.push_back(g.variable());
      nodes.push_back(id_of(g.low_child()));
      nodes.push_back(id_of(g.high_child()));
      continue;
    }
    work.push_back({g, true});
    work.push_back({g.high_child(), false});
    work.push_back({g.low_child(), false});
  }
  key.push_back(static_cast<long long>(nodes.size()));
  key.insert(key.end(), nodes.begin(), nodes.end());
  return key;
}

void PHOPT_RESYN::init(CDB_ATOM_NODE* root, const PHOPT_WNS_MAP* wns) {
  m_wns = wns;
  m_kept_cnt = m_expand_cnt = m_new_lut_cnt = 0;
  m_root_margin = 0;
  if (m_spare_mgr) {
    // As good as new: the spare manager was reset and its engine cleared when the last root ended.
    m_bdd_mgr = std::move(m_spare_mgr);
    m_div = std::move(m_spare_div);
    // The engine was cleared to empty handles, so its record needs the manager's false function
    // again before use.
    m_div->restart();
  } else {
    m_bdd_mgr = std::make_unique<BDD_KBDD_MGR>(100, 50000, 1000, false, false);
    m_div = std::make_unique<PHOPT_DIV>(m_bdd_mgr.get());
  }
  m_bdd_mgr->disable_reorder();
  m_vars = std::make_unique<PHOPT_VARS>(wns, m_bdd_mgr.get(), m_verbosity, m_compat);
  CDB_ATOM_OTERM* out = PHOPT_DESIGN::single_comb_out(root);
  // Without a slack map or a timing node the root margin stays 0, and that is then the value a
  // timing solution has to exceed.
  if (out && wns && m_tdb_api->get_tdb_node_from_oterm(out)) m_root_margin = m_tdb_api->get_min_margin(out, *wns);
}

// The order matters: divisors, variables and the division engine hold BDD handles, and these are
// released before the manager is reset. If the reset succeeds, manager and engine are kept as a
// pair for the next root; otherwise both are destroyed, the engine first because it points to the
// manager.
void PHOPT_RESYN::cleanup() {
  m_used_divisors.clear();
  m_expand_nodes.clear();
  m_knocked.clear();
  m_vars.reset();
  if (m_div) m_div->clear();
  if (m_bdd_mgr && m_bdd_mgr->reset()) {
    m_spare_mgr = std::move(m_bdd_mgr);
    m_spare_div = std::move(m_div);
  }
  m_div.reset();
  m_bdd_mgr.reset();
  m_wns = nullptr;
}

// ---- LUT tests ----

bool PHOPT_RESYN::contains_resynth_lut(CDB_ATOM_NODE* node) {
  if (!node || !node->is_lcell_comb()) return false;
  const CDB_ATOM_ITERM* carry_in = node->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(18));
  if (carry_in && carry_in->is_connected()) return false;
  if (is_lcell_part_of_a_carry_chain(node)) return false;
  // Host choice: the stand-in keeps no latch information on LUTs, so no LUT is a latch.
  return !PHOPT_DESIGN::Get()->is_atom_dont_touch(node, static_cast<e_AMM_ATOM_MOD_OPS>(10), !m_allow_slm, true, true);
}

// Asking this of anything but a combinational cell is an internal error. Inputs count when
// connected, outputs when they have local fanout, so an unused chain port does not exclude a LUT.
bool PHOPT_RESYN::is_lcell_part_of_a_carry_chain(const CDB_ATOM_NODE* node) {
  if (!node->is_lcell_comb()) PHOPT_INTERNAL_ERROR("atom->is_lcell_comb()");
  for (int type : {2, 273}) {
    const CDB_ATOM_ITERM* t = node->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(type));
    if (t && t->is_connected()) return true;
  }
  for (int type : {0, 252}) {
    const CDB_ATOM_OTERM* o = node->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type));
    if (o && o->has_fanout(CDB_TRAVERSE::LOCAL)) return true;
  }
  return PHOPT_DESIGN::is_in_arithmetic_mode(node);
}

// Host choice: the stand-in has one global-signal flag per input term instead of a typed field; a
// connected input on a global network counts as a locally routed clock whatever count_type_10 says.
bool PHOPT_RESYN::is_node_driven_by_locally_routed_clock(const CDB_ATOM_NODE* node, bool) {
  for (const CDB_ATOM_ITERM* t : node->iterms())
    if (t->is_connected() && PHOPT_DESIGN::is_global_signal(t)) return true;
  return false;
}

// The result reads opposite to the name: true means that no connected input is driven by a clock
// network. Inputs without a timing node are passed over.
bool PHOPT_RESYN::check_node_driven_by_clock(const CDB_ATOM_NODE* node) {
  for (const CDB_ATOM_ITERM* t : node->iterms()) {
    if (!t->is_connected()) continue;
    const TDB_NODE* tn = m_tdb_api->get_tdb_node_from_iterm(t);
    if (tn && m_tdb_api->is_driven_by_clock_network(tn)) return false;
  }
  return true;
}

bool PHOPT_RESYN::can_be_resynth_root(CDB_ATOM_NODE* node) {
  if (!contains_resynth_lut(node)) return false;
  if (is_node_driven_by_locally_routed_clock(node, true)) return false;
  if (!check_node_driven_by_clock(node)) {
    if (m_verbosity) phopt_msg_debug("SKIP LUT driven by clock: %s", PHOPT_DESIGN::get_name(node).c_str());
    return false;
  }
  // At least one data input must be connected, since a LUT without any has no cone to rebuild.
  for (int i = 0; i < m_num_data_ports; ++i) {
    const CDB_ATOM_ITERM* t = node->get_input_term_by_type(cdb_lut_data_port(i));
    if (t && t->is_connected()) return true;
  }
  return false;
}

// ---- the LUT input delay table ----

void PHOPT_RESYN::init_timing() {
  // The table is built once per engine and then reused for each root.
  if (m_timing_ready) return;
  m_timing_ready = true;
  m_lut_delays.clear();
  if (m_compat) {
    // Compatibility mode uses a unit-style model: each LUT input costs the same stage delay and
    // wires cost nothing.
    m_lut_delays.assign(std::max(m_num_data_ports, 0), PHOPT_VARS::COMPAT_STAGE_DELAY);
    m_intra_lab_delay = 0;
    return;
  }
  PHOPT_ANNO* anno = m_tdb_api->get_anno();
  m_intra_lab_delay = anno ? anno->get_intra_lab_delay() : m_tdb_api->get_intra_lab_delay();
  if (find_real_lut_delays()) return;
  // The fallback table has six entries, so it cannot serve another LUT size.
  if (m_num_data_ports != 6) PHOPT_INTERNAL_ERROR("m_num_data_ports == 6");
  m_lut_delays.assign(s_default_lut_delays, s_default_lut_delays + 6);
}

int PHOPT_RESYN::get_max_cell_delay(int type) const {
  PHOPT_TDB_CELL_DELAY d;
  m_tdb_api->get_fdi_cell_delay(type, 1, d, false);
  // The worst of entries 4 to 7 is used; the first four do not take part.
  return *std::max_element(d.delays + 4, d.delays + 8);
}

// Looks for a LUT whose data inputs are all connected and whose output has a load, so that there
// is a cell edge to read for each input. The first match in netlist order is taken.
CDB_ATOM_NODE* PHOPT_RESYN::find_real_lut() {
  for (CDB_ATOM_NODE* a : FITCC_ENV::get()->get_atom_netlist()->get_atoms()) {
    if (!a || !can_be_resynth_root(a)) continue;
    CDB_ATOM_OTERM* out = PHOPT_DESIGN::single_comb_out(a);
    if (out && out->has_fanout(CDB_TRAVERSE::LOCAL) &&
        PHOPT_DESIGN::Get()->num_connected_data_ports(a) == m_num_data_ports)
      return a;
  }
  return nullptr;
}

// Appends to m_lut_delays, which the caller has emptied. False is returned before anything is
// appended, so the caller can still fill in the fallback table.
bool PHOPT_RESYN::find_real_lut_delays() {
  if (m_use_fdi) {
    // FDI types cover six inputs; wider LUTs repeat the fastest entry.
    for (int t = 0; t < m_num_data_ports; ++t) {
      m_lut_delays.push_back(get_max_cell_delay(std::min(t, 5)));
      phopt_msg_debug("FDI LUT_DELAY %d: %d", t, m_lut_delays.back());
    }
    return true;
  }
  // Host choice: the cell edges of the real LUT are read directly instead of from a temporary
  // copy, so no untracked atom is created or deleted while a marker may be open.
  CDB_ATOM_NODE* lut = find_real_lut();
  if (!lut) return false;
  for (int i = 0; i < m_num_data_ports; ++i) {
    const TDB_NODE* n = m_tdb_api->get_tdb_node_from_iterm(lut->get_input_term_by_type(cdb_lut_data_port(i)));
    const TDB_EDGE* e = n ? PHOPT_TDB_API::get_fwd_cell_edge(n) : nullptr;
    if (!e) PHOPT_INTERNAL_ERROR("edge_cnt == m_num_data_ports");
    const PHOPT_TDB_CELL_DELAY d = phopt_read_cell_delay(e);
    m_lut_delays.push_back(*std::max_element(d.delays, d.delays + 8));
    phopt_msg_debug("LUT_DELAY %d: %d", i, m_lut_delays.back());
  }
  return true;
}

// ---- the cone ----

bool PHOPT_RESYN::do_expand(CDB_ATOM_NODE* root) {
  if (m_verbosity) m_vars->show_lut_config(root, "ROOT NODE");
  m_expand_nodes.push_back(root);
  BDD_KBDD f = m_vars->expand_node(root);
  const int partition = PHOPT_DESIGN::Get()->get_partition_id(root);
  std::vector<int> support;
  f.build_support(&support);
  while (m_expand_cnt < MAX_EXPANSIONS) {
    PHOPT_RESYN_VAR* v = find_var_to_expand(support, partition);
    if (!v) break;
    CDB_ATOM_NODE* lut = v->m_oterm->get_my_node();
    // More loads than uses inside the cone means that something else still needs this LUT, so it
    // must stay in the netlist even though its logic is absorbed.
    const bool shared = v->m_fanout_cnt > v->m_use_cnt;
    const BDD_KBDD g = m_vars->expand_node(lut, v->m_delay, v->m_rise, v->m_fall, shared);
    // Replacing the variable by the LUT's function moves the cone boundary back to that LUT's
    // inputs. The trial result is kept apart in h: when a limit ends the loop, f and the node list
    // still describe the last accepted cone.
    const BDD_KBDD h = f.Compose(g, v->m_id);
    std::vector<int> hs;
    h.build_support(&hs);
    if (static_cast<int>(hs.size()) > SUPPORT_LIMIT) break;
    int cubes = 0, literals = 0;
    // Covering the exact interval [h, h] serves to count literals, as a measure of how hard the
    // division would be.
    m_div->div_cover(h, h, &cubes, &literals);
    if (literals > LITERAL_LIMIT) break;
    f = h;
    support = hs;
    v->m_expanded = true;
    m_expand_nodes.push_back(lut);
    if (m_verbosity) m_vars->show_lut_config(lut, "EXPAND NODE");
    // A kept LUT adds one here and one to m_expand_cnt, so it cancels out in the net area.
    if (shared) ++m_kept_cnt;
    ++m_expand_cnt;
  }
  adjust_var_timing(root);
  clear_fanouts();
  m_div->func().L = f;
  m_div->func().U = f;
  // With nothing absorbed the net area cannot fall below zero, and is_good_resynth would refuse it
  // in area mode anyway.
  if (m_area && m_expand_cnt == 0) return false;
  return m_vars->is_timing_ok();
}

// Picks the expandable support variable with the lowest sum of delay and margin; on a tie the
// earlier one in the support stays. A variable with delay 100 and margin -50 costs 50 and beats
// one with delay 0 and margin 60. Null means that no variable qualifies, which ends the expansion.
PHOPT_RESYN_VAR* PHOPT_RESYN::find_var_to_expand(const std::vector<int>& support, int partition) {
  PHOPT_RESYN_VAR* best = nullptr;
  long long best_cost = 0;
  for (int id : support) {
    PHOPT_RESYN_VAR* v = m_vars->get_var(id);
    if (v->m_expanded || v->m_behind_shared || !v->m_oterm) continue;
    CDB_ATOM_NODE* lut = v->m_oterm->get_my_node();
    if (!lut || PHOPT_DESIGN::Get()->get_partition_id(lut) != partition) continue;
    if (is_node_driven_by_locally_routed_clock(lut, true)) continue;
    if (v->m_oterm->get_port_type() != DB_COMB_OUT || !contains_resynth_lut(lut)) continue;
    if (!check_node_driven_by_clock(lut)) {
      phopt_msg_debug("SKIP LUT driven by clock: %s", PHOPT_DESIGN::get_name(lut).c_str());
      continue;
    }
    if (m_area && !good_area_expand(v->m_oterm)) continue;
    if (!v->m_oterm->has_fanout(CDB_TRAVERSE::LOCAL)) PHOPT_INTERNAL_ERROR("oterm->has_fanout(CDB_TRAVERSE::LOCAL)");
    if (v->m_oterm != lut->get_output_term_by_type(DB_COMB_OUT))
      PHOPT_INTERNAL_ERROR("oterm == node->get_output_term_by_type(::DB_COMB_OUT)");
    const long long cost = static_cast<long long>(v->m_delay) + v->m_margin;
    if (!best || cost < best_cost) {
      best = v;
      best_cost = cost;
    }
  }
  return best;
}

// Estimates how many inputs the cone would have after absorbing this LUT and refuses more than one
// LUT can take. More than one load is refused at once, because the LUT would have to stay and
// nothing would be saved.
bool PHOPT_RESYN::good_area_expand(CDB_ATOM_OTERM* oterm) {
  if (!oterm || oterm->get_fanout_count(CDB_TRAVERSE::LOCAL) != 1 || !oterm->get_my_node()) return false;
  CDB_ATOM_NODE* lut = oterm->get_my_node();
  // Variables already expanded, and the one about to be, are no longer inputs. With 7 variables
  // and 2 expanded this starts at 4; a LUT bringing two sources not yet in the table raises it to
  // 6, which still fits 6-input LUTs.
  int cnt = m_vars->num_vars() - m_expand_cnt - 1;
  bool good = true;
  for (int i = 0; i < m_num_data_ports && good; ++i) {
    CDB_ATOM_ITERM* t = lut->get_input_term_by_type(cdb_lut_data_port(i));
    if (!t || !t->is_connected() || !t->get_source()) continue;
    if (!m_vars->find_var(t->get_source(), t)) ++cnt;
    if (cnt > m_num_data_ports) good = false;
  }
  if (m_verbosity)
    phopt_msg_debug("If expand %s expect var_cnt = %d (%s)", PHOPT_DESIGN::Get()->get_name(oterm).c_str(), cnt,
                    good ? "good" : "bad");
  return good;
}

// Restates each remaining input's margin as if it fed the new logic at the root directly: the
// delay of its old path is given back and the direct wire delay taken off. A margin of 20 with an
// old delay of 300 and a direct delay of 80 becomes 240.
void PHOPT_RESYN::adjust_var_timing(CDB_ATOM_NODE* root) {
  for (int id = 0; id < m_vars->num_vars(); ++id) {
    PHOPT_RESYN_VAR* v = m_vars->get_var(id);
    if (v->m_expanded || !v->m_oterm) continue;
    int d;
    if (m_place_fixup)
      d = std::max(v->m_rise, v->m_fall);
    else
      d = m_compat ? 0 : get_fdi_delay(v->m_oterm->get_my_node(), root, v->m_iterm);
    // Margins of untimed inputs are large sentinels: saturate instead of overflowing.
    v->m_margin = static_cast<int>(clamp_int(static_cast<long long>(v->m_margin) + v->m_delay - d));
  }
}

// Delay of a direct wire between the two cells. Where a location, the input terminal or the
// annotator is not available, the intra-LAB delay is the estimate.
int PHOPT_RESYN::get_fdi_delay(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, CDB_ATOM_ITERM* iterm) const {
  if (m_compat) return 0;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_DELAY_HINT hint;
  if (!pre_apl()) {
    CDB_ATOM_OTERM* src = from->get_output_term_by_type(DB_COMB_OUT);
    CDB_ATOM_OTERM* dst = PHOPT_DESIGN::single_comb_out(to);
    if (!src || !dst || !design->get_oterm_location(src, &hint.x1, &hint.y1) ||
        !design->get_oterm_location(dst, &hint.x2, &hint.y2))
      return m_intra_lab_delay;
  }
  // The LAB ids go into the query next to the coordinates, unless the setting turns them off.
  if (m_fix_fdi_query) {
    hint.src_lab = design->get_real_lab_id(from, nullptr, nullptr);
    hint.dst_lab = design->get_real_lab_id(to, nullptr, nullptr);
  }
  hint.iterm = iterm;
  PHOPT_ANNO* anno = m_tdb_api->get_anno();
  if (!anno || !iterm) return m_intra_lab_delay;
  PHOPT_TDB_4_DELAY out;
  return anno->get_ic_delay(hint, out);
}

void PHOPT_RESYN::clear_fanouts() {
  for (int id = 0; id < m_vars->num_vars(); ++id) m_vars->get_var(id)->m_use_cnt = 0;
}

// ---- timing-weighted division ----

int PHOPT_RESYN::div_margin(const PHOPT_RESYN_VAR* v) const {
  if (v->m_oterm) return v->m_margin;
  return static_cast<int>(clamp_int(static_cast<long long>(v->m_margin) - m_intra_lab_delay));
}

// Divides until the cover fits one LUT, which then takes the root's place. False covers each way
// of giving up: no variables, too many variables, no useful divisor, a repeated divisor, the LUT
// limit or the iteration limit. The reference fn stays valid throughout, because a division
// updates the record in place.
bool PHOPT_RESYN::div_synth() {
  m_div->update_cover(nullptr);
  PHOPT_DIV_FUNC& fn = m_div->func();
  if (fn.support.empty()) {
    phopt_msg_debug("Resyn bailout no vars");
    return false;
  }
  if (m_verbosity) {
    show_div_timing(fn.cover);
    phopt_msg_debug("ORIGINAL FUNCTION");
    m_vars->show_support(fn.cover);
  }
  for (int i = 1; i <= ITERATION_LIMIT; ++i) {
    const int n = static_cast<int>(fn.support.size());
    if (m_verbosity) phopt_msg_debug("div. iteration %d, literals %d, vars %d.", i, fn.literals, n);
    if (n <= m_num_data_ports) return true;
    if (m_vars->num_vars() > MAX_VARS) {
      if (m_verbosity) phopt_msg_debug("** Too many vars **\n");
      return false;
    }
    BDD_KBDD d;
    if (!div_knock_vars(d)) {
      if (m_verbosity) phopt_msg_debug("div. cannot find divisor.");
      return false;
    }
    // Choosing the same divisor again would add a LUT that computes an existing signal, so the
    // search stops.
    if (already_used_divisor(d)) {
      if (m_verbosity) phopt_msg_debug("** Already used divisor **\n");
      return false;
    }
    if (m_verbosity) {
      phopt_msg_debug("BEST_DIVISOR");
      m_vars->show_support(d);
    }
    // The next free id stands for the divisor. The division uses it before the table has the
    // entry, so no other variable may be added between here and add_new_lut_var.
    const int v = m_vars->num_vars();
    // The BDD manager holds 100 variables; the 60-variable limit above keeps v well inside it.
    m_div->div_do_division(d, v);
    const int margin = tim_div_timing(d);
    m_vars->add_new_lut_var(d, margin);
    ++m_new_lut_cnt;
    if (m_verbosity) {
      phopt_msg_debug("AFTER DIVISION");
      m_vars->show_support(fn.cover);
    }
    // Net LUT change: kept plus new minus absorbed. Root and final LUT replace each other and are
    // not counted, so 3 absorbed, 1 of them kept, and 1 new give -1.
    const int net = m_kept_cnt + m_new_lut_cnt - m_expand_cnt;
    if (m_max_luts != -1 && net > m_max_luts) {
      if (m_verbosity) phopt_msg_debug("** Max_luts bailout (%d > %d) **", net, m_max_luts);
      return false;
    }
  }
  if (m_verbosity) phopt_msg_debug("DUDE - bailout");
  return false;
}

// Derives a divisor by starting from the whole cover and removing one variable per step until the
// rest fits a LUT. Each step tries four ways to remove each variable and keeps the best weighted
// literal gain. This favours removing timing-critical variables, which then stay in the remaining
// function near the root.
bool PHOPT_RESYN::div_knock_vars(BDD_KBDD& divisor) {
  BDD_KBDD g = m_div->func().cover;
  m_knocked.clear();
  long long mmin = 0, range = 0;
  for (int r = 1; r != MAX_KNOCK_STEPS; ++r) {
    std::vector<int> support;
    g.build_support(&support);
    if (static_cast<int>(support.size()) <= m_num_data_ports) break;
    // The first step fixes the reference margin and the range for the later ones. div_synth calls
    // this with more variables than a LUT holds, so this step is reached.
    if (r == 1) {
      mmin = support_min_margin(support);
      range = static_cast<long long>(RANGE_FACTOR) * 80 + mmin;
      // Ends the search when the smallest margin is negative, and keeps the divisor in the weight
      // formula above zero.
      if (range < 1 || mmin < 0) return false;
    }
    BDD_KBDD best = g;
    int best_score = 0, best_var = -1;
    for (int s : support) {
      const long long m = div_margin(m_vars->get_var(s));
      // The lower bound of 0 is needed because m includes the intra-LAB charge for new LUTs while
      // mmin does not, so m can be below mmin.
      const long long over = std::min(range, std::max(m - mmin, 0LL));
      // The weight falls linearly from WEIGHT_SCALE plus WEIGHT_OFFSET at the smallest margin to
      // WEIGHT_OFFSET at a full range above it. With a range of 400, a margin 100 above the
      // smallest gets three quarters of WEIGHT_SCALE plus the offset.
      const int weight = static_cast<int>(((range - over) * WEIGHT_SCALE) / range) + WEIGHT_OFFSET;
      const BDD_KBDD x = m_bdd_mgr->ithvar(s);
      const BDD_KBDD hi = g.Constrain(x);
      const BDD_KBDD lo = g.Constrain(!x);
      // The candidates are the two cofactors, their OR and their AND. None of them depends on s,
      // so each step shrinks the support.
      knock_eval(hi, s, weight, best_var, best_score, best);
      knock_eval(lo, s, weight, best_var, best_score, best);
      knock_eval(hi | lo, s, weight, best_var, best_score, best);
      knock_eval(hi & lo, s, weight, best_var, best_score, best);
    }
    if (best_score == 0) return false;
    g = best;
    m_knocked.push_back(best_var);
  }
  if (m_verbosity) {
    phopt_msg_debug("Knock Vars:");
    for (int id : m_knocked) {
      const PHOPT_RESYN_VAR* v = m_vars->get_var(id);
      phopt_msg_debug("  Var: %d  margin: %d  %s", id, div_margin(v),
                      v->m_oterm ? PHOPT_DESIGN::Get()->get_name(v->m_oterm).c_str() : "");
    }
  }
  divisor = div_trim_vars(g);
  return true;
}

void PHOPT_RESYN::knock_eval(const BDD_KBDD& candidate, int var, int weight, int& best_var, int& best_score,
                             BDD_KBDD& best) {
  // The id num_vars() is not in use yet, so it can stand for the candidate in this trial without
  // touching the record.
  const long long gain = m_div->div_eval_divisor(candidate, m_vars->num_vars(), nullptr);
  const int score = static_cast<int>(clamp_int(gain * weight));
  // The strict comparison keeps the earlier candidate on a tie, and a score of 0 or less is not
  // taken up.
  if (score > best_score) {
    best = candidate;
    best_score = score;
    best_var = var;
  }
}

// Drops further variables from the divisor as long as the division does not get worse. Each pass
// removes the variable with the smallest margin that can go, and the loop ends when a pass changes
// nothing; since each change shrinks the support, it must end.
BDD_KBDD PHOPT_RESYN::div_trim_vars(BDD_KBDD d) {
  int base_size = 0;
  const int base_gain = m_div->div_eval_divisor(d, m_vars->num_vars(), &base_size);
  // If the function left after division already fits a LUT, trimming has to preserve that;
  // otherwise it has to preserve the literal gain.
  const bool fits = base_size <= m_num_data_ports;
  for (;;) {
    BDD_KBDD best = d;
    int last = INT_MAX;
    std::vector<int> support;
    d.build_support(&support);
    for (int s : support) {
      const int margin = m_vars->get_var(s)->m_margin;
      // A variable is tried only if its margin is below that of the last success, so a later
      // success overwrites best with a more critical removal.
      if (margin >= last) continue;
      const BDD_KBDD x = m_bdd_mgr->ithvar(s);
      const BDD_KBDD hi = d.Constrain(x);
      const BDD_KBDD lo = d.Constrain(!x);
      if (trim_eval(hi, best, fits, base_gain) || trim_eval(lo, best, fits, base_gain) ||
          trim_eval(hi | lo, best, fits, base_gain) || trim_eval(hi & lo, best, fits, base_gain))
        last = margin;
    }
    if (best == d) return d;
    d = best;
  }
}

bool PHOPT_RESYN::trim_eval(const BDD_KBDD& candidate, BDD_KBDD& best, bool fits, int base_gain) {
  int size = 0;
  const int gain = m_div->div_eval_divisor(candidate, m_vars->num_vars(), &size);
  const bool ok = fits ? size <= m_num_data_ports : gain >= base_gain;
  if (ok) best = candidate;
  return ok;
}

// Also records a divisor that is new, so asking twice about the same one gives true the second
// time.
bool PHOPT_RESYN::already_used_divisor(const BDD_KBDD& divisor) {
  for (const BDD_KBDD& d : m_used_divisors)
    if (d == divisor) return true;
  m_used_divisors.push_back(divisor);
  return false;
}

// Output margin of a LUT computing f, assuming the best pin assignment: the smallest margin is
// paired with the last table entry, the next with the one before it, and the worst difference
// counts. With the fallback table, margins 400, 100 and 200 give 100 - 48 = 52, 200 - 86 = 114 and
// 400 - 145 = 255, so the result is 52.
int PHOPT_RESYN::tim_div_timing(const BDD_KBDD& f) {
  if (m_verbosity) phopt_msg_debug("MAKE NEW LUT:");
  std::vector<int> support;
  f.build_support(&support);
  if (support.size() > m_lut_delays.size()) PHOPT_INTERNAL_ERROR("support.size() <= m_lut_delays.size()");
  std::vector<int> margins;
  for (int v : support) {
    const PHOPT_RESYN_VAR* rv = m_vars->get_var(v);
    if (v != rv->m_id) PHOPT_INTERNAL_ERROR("v == resyn_var->id");
    margins.push_back(div_margin(rv));
    if (m_verbosity)
      phopt_msg_debug("  Var: %d  margin: %d (sr: %d ic: %d)  %s", v, margins.back(), rv->m_margin,
                      rv->m_oterm ? 0 : m_intra_lab_delay,
                      rv->m_oterm ? PHOPT_DESIGN::Get()->get_name(rv->m_oterm).c_str() : "");
  }
  std::sort(margins.begin(), margins.end());
  const size_t n = m_lut_delays.size();
  // A function without variables keeps this starting value.
  long long result = NO_MARGIN;
  for (size_t i = 0; i < margins.size(); ++i)
    result = std::min(result, static_cast<long long>(margins[i]) - m_lut_delays[n - 1 - i]);
  if (m_verbosity) phopt_msg_debug("NEW LUT OUTPUT MARGIN: %d", static_cast<int>(clamp_int(result)));
  return static_cast<int>(clamp_int(result));
}

void PHOPT_RESYN::show_div_timing(const BDD_KBDD& f) const {
  std::vector<int> support;
  f.build_support(&support);
  for (int v : support) {
    const PHOPT_RESYN_VAR* rv = m_vars->get_var(v);
    phopt_msg_debug("Var: %d  Adj: %d  (dtb: %d)  %s", v, rv->m_margin, rv->m_delay,
                    rv->m_oterm ? PHOPT_DESIGN::Get()->get_name(rv->m_oterm).c_str() : "");
  }
}

// Uses the stored margins, without the intra-LAB charge that div_margin adds for new LUTs.
int PHOPT_RESYN::support_min_margin(const std::vector<int>& support) const {
  int m = NO_MARGIN;
  for (int v : support) m = std::min(m, m_vars->get_var(v)->m_margin);
  return m;
}

PHOPT_SOLN* PHOPT_RESYN::is_good_resynth(CDB_ATOM_NODE* root) {
  (void)root;
  const int area = m_kept_cnt + m_new_lut_cnt - m_expand_cnt;
  const int margin = tim_div_timing(m_div->func().cover);
  // Area mode demands a real saving at a non-negative margin; timing mode demands a margin
  // strictly above the root's and leaves area to the limit in div_synth. With a root margin of 50,
  // a result of 50 is refused and 51 accepted.
  const bool bad = m_area ? (margin < 0 || area >= 0) : (margin <= m_root_margin);
  const long long gain = static_cast<long long>(margin) - m_root_margin;
  if (m_verbosity)
    phopt_msg_debug("%s  margin: %+d  new_luts: %d  area_cost: %+d", bad ? "BAD RESYN" : "GOOD RESYN",
                    static_cast<int>(clamp_int(gain)), m_new_lut_cnt, area);
  if (bad) return nullptr;
  return m_vars->save_solution(m_div->func().cover, m_expand_nodes, area, margin);
}
