/*
 * Decides which timing-critical drivers may be relocated or copied and turns the best predicted
 * locations into candidate solutions. visit_driver filters a driver and its critical load and
 * returns a new evaluator; generate_solutions takes that same object back and has it score
 * locations, first for the atom alone and then together with its register-packed partner. The
 * loads of a possible copy are chosen before the scoring, because the evaluator takes them as
 * input. The atom is moved only later, when the resulting solution object is implemented.
 */
#include "phopt_mdup.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "fitcc_atom_mod_drc.h"
#include "phopt_apply.h"
#include "phopt_design.h"
#include "phopt_dup_soln.h"
#include "phopt_labmgr_interface.h"
#include "phopt_loc_eval.h"
#include "phopt_move_soln.h"
#include "phopt_msg.h"
#include "tdb_types.h"

namespace {

// A load whose minimum margin equals this value is left out by get_dup_loads altogether: it is
// neither counted nor offered to the copy.
constexpr int NO_MARGIN = INT_MAX;
constexpr int OTERM_COMBOUT = 9;
constexpr int OTERM_REGOUT = 10;

// A negative coordinate means the atom has no placement; column or row 0 is a valid position.
bool has_eplace(const CDB_ATOM_NODE* atom) { return atom->get_eplace_x() >= 0.0f && atom->get_eplace_y() >= 0.0f; }

// Global-signal types 0 (none) and 3 are routed as ordinary signals.
bool ordinary_signal(const CDB_ATOM_ITERM* iterm) {
  const int g = iterm->get_global_signal_type();
  return g == 0 || g == 3;
}

bool is_hier_atom(const CDB_ATOM_NODE* atom) { return atom->is_black_box() || atom->is_boundary(); }

PHOPT_TDB_API* tdb_api() { return PHOPT_DESIGN::Get()->get_tdb_api(); }

// The driver is the endpoint of the critical path: the critical terminal is its own input.
bool is_endpoint(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* critical) {
  // A null critical terminal gives false here, so that case falls through to ok_dup_dst, which
  // refuses it.
  return critical && critical->get_my_node() == oterm->get_my_node();
}

}  // namespace

PHOPT_MDUP::PHOPT_MDUP(int mode, bool check)
    : m_mode(mode),
      m_endpoint_max_tie(cfg_get_int_value("phopt_endpoint_max_tie", 10)),
      m_endpoint_offset(cfg_get_int_value("phopt_endpoint_offset", 0)),
      m_dup_dist(cfg_get_int_value("phopt_dup_dist_threshold", 0)),
      m_half_ale_check_partner(cfg_is_on("phopt_half_ale_check_partner", false)),
      m_disable_reg_dup(cfg_is_on("phopt_disable_reg_dup", false)),
      m_move_half_ale(cfg_is_on("phopt_move_half_ale", true)),
      m_move_endpoint(cfg_is_on("phopt_dup_move_endpoint", true)),
      m_allow_slm(cfg_is_on("phopt_mdup_allow_slm", true)),
      m_disable_flop_dup(cfg_is_on("phopt_disable_flop_dup", false)),
      m_check(check) {}

// Inputs without a timing node are passed over, and the walk stops at the second outgoing edge, so
// a node with many edges costs no more than one with two.
bool PHOPT_MDUP::check_tdb_graph(const CDB_ATOM_NODE* atom) {
  PHOPT_TDB_API* api = tdb_api();
  for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
    const TDB_NODE* node = api->get_tdb_node_from_iterm(iterm);
    if (!node) continue;
    int n = 0;
    for (TDB_EDGE_ITER it = node->begin_fanout_edges(); !it.at_end(); ++it)
      if (++n > 1) return false;
  }
  return true;
}

// generate_solutions applies these tests to the register-packed partner as well as to the driver,
// so a rule added here also limits which pairs can move together.
bool PHOPT_MDUP::ok_dup_src(CDB_ATOM_OTERM* oterm) const {
  if (!oterm) return false;
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  if (!atom) return false;
  const int port = static_cast<int>(oterm->get_port_type());
  if (port != OTERM_COMBOUT && port != OTERM_REGOUT) return false;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (design->is_tarv_reg(atom) || PHOPT_DESIGN::is_bypass_reg(atom) || design->has_tarv_edge(atom) ||
      PHOPT_DESIGN::has_bypass_edge(atom))
    return false;
  if (!atom->is_ff() && !atom->is_lcell_comb()) return false;
  if (!has_eplace(atom)) return false;
  if (PHOPT_DESIGN::is_in_arithmetic_mode(atom)) return false;
  if (PHOPT_DESIGN::drives_oe_of_io(oterm) || design->drives_routing_choke_point(oterm)) return false;
  // Only combinational atoms need the single-edge timing graph; a flip-flop passes without this
  // test.
  if (atom->is_lcell_comb() && !check_tdb_graph(atom)) return false;
  if (tdb_api()->is_clock_path(atom)) return false;
  // With half-ALE moves switched off, generate_solutions never looks for a partner to take along,
  // so a packed atom is refused instead of being moved without it.
  if (!m_move_half_ale && PHOPT_TDB_API::is_atom_regpacked(atom)) return false;
  if (!m_allow_slm && design->lut_is_slm(atom)) return false;
  return design->lab_is_modifiable(atom) && design->ok_move(atom, true, true);
}

// The tests cover the receiving side: a placed atom, an ordinary signal and a timing node outside
// the clock network. In a packed pair, the flip-flop input fed by the LUT has to pass them too.
bool PHOPT_MDUP::ok_dup_dst(CDB_ATOM_ITERM* critical) const {
  if (!critical || !critical->get_my_node()) return false;
  if (!ordinary_signal(critical)) return false;
  if (!has_eplace(critical->get_my_node())) return false;
  if (!m_move_half_ale && PHOPT_TDB_API::is_regpack_connection(critical, false)) return false;
  const TDB_NODE* node = tdb_api()->get_tdb_node_from_iterm(critical);
  return node && !tdb_api()->is_node_in_clock_network(node);
}

bool PHOPT_MDUP::ok_endpoint(PHOPT_APPLY* apply, CDB_ATOM_ITERM* critical) const {
  if (m_endpoint_max_tie == -1) return true;
  PHOPT_TDB_API* api = tdb_api();
  const TDB_NODE* n = api->get_tdb_node_from_iterm(critical);
  if (!n) return false;
  const TDB_EDGE* ic = api->get_input_ic_edge(n);
  if (!ic) return false;
  const TDB_NODE* s = ic->get_src_node();
  if (!s) return false;
  const PHOPT_WNS_MAP& wns = apply->get_wns_map();
  // The sum is taken in 64 bits because a margin near the int limit plus the offset would
  // overflow. With a margin of -120 and an offset of 20 the threshold is -100, so a sibling load
  // at -100 or worse counts as a tie.
  const long long t = static_cast<long long>(api->get_node_min_margin(n, wns)) + m_endpoint_offset;
  // The count starts at one for the critical input itself. With a maximum of 10, nine tied
  // siblings still pass and the tenth refuses the move.
  int count = 1;
  for (TDB_EDGE_ITER it = s->begin_fanout_edges(); !it.at_end(); ++it) {
    const TDB_NODE* d = (*it)->get_dst_node();
    if (!d || d == n) continue;
    const CDB_ATOM_ITERM* host = d->get_iterm();
    if (!host || !host->get_my_node()) continue;
    if (api->get_node_min_margin(d, wns) <= t) ++count;
    // The mark is tested for every sibling that has an atom, tied or not, so one marked sibling is
    // enough to refuse the endpoint.
    if (count > m_endpoint_max_tie || apply->is_marked(host->get_my_node())) return false;
  }
  return true;
}

bool PHOPT_MDUP::ok_half_ale(CDB_ATOM_ITERM* iterm) const {
  if (!m_half_ale_check_partner) return true;
  const CDB_ATOM_NODE* partner = PHOPT_DESIGN::Get()->get_partner_ff(iterm->get_my_node());
  if (!partner) return true;
  const CDB_ATOM_ITERM* other = partner->get_input_term_by_type(iterm->get_port_type());
  if (!other) return true;
  // Equal sources mean that both flip-flops share this input signal, and the pair is then refused.
  // The comparison uses the local source, so a boundary between the two can make them differ.
  return other->get_source(CDB_TRAVERSE::LOCAL) != iterm->get_source(CDB_TRAVERSE::LOCAL);
}

PHOPT_APPLY_DRIVER* PHOPT_MDUP::visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical) {
  const bool endpoint = is_endpoint(oterm, critical);
  if (endpoint && !m_move_endpoint) return nullptr;
  if (!ok_dup_src(oterm) || !ok_dup_dst(critical)) return nullptr;
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const bool dont_touch = !m_ignore_dont_touch && design->is_atom_dont_touch(atom, AMM_OP_DUPLICATE, true, true, true);
  // An endpoint may only move, because its critical terminal is its own input: handing its output
  // loads to a copy does not shorten the path that arrives there. Atoms that must not be
  // duplicated or modified are likewise limited to moves.
  bool move_only = m_mode == 2 || endpoint || dont_touch || !atom->is_modifiable();
  if (!move_only) move_only = m_disable_reg_dup && atom->is_ff();
  return new PHOPT_LOC_EVAL(oterm, &apply->get_wns_map(), move_only, m_check);
}

void PHOPT_MDUP::generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                                    std::vector<PHOPT_APPLY_SOLN*>& solns) {
  // The cast relies on the driver having come from visit_driver, which creates nothing but
  // PHOPT_LOC_EVAL objects.
  PHOPT_LOC_EVAL* ev = static_cast<PHOPT_LOC_EVAL*>(driver);
  CDB_ATOM_OTERM* oterm = driver->m_oterm;
  CDB_ATOM_ITERM* critical = driver->m_iterm;
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // With this setting a flip-flop gets no solution at all, neither a copy nor a move.
  if (m_disable_flop_dup && atom->is_ff()) return;
  if (is_endpoint(oterm, critical) && m_endpoint_max_tie != -1 && !ok_endpoint(apply, critical)) return;
  if (m_check) {
    int x = -1, y = -1;
    if (!atom->get_eplace_location(&x, &y)) x = y = -1;
    phopt_msg_debug("DUP: src_id: %d  loc: [%d,%d] cl: %d  %s", static_cast<int>(atom->get_id()), x, y,
                    design->GetAtomClusterID(atom, nullptr, nullptr),
                    atom->get_instance_name().get_short_hpath().c_str());
  }
  if (m_tweak_input_margins) ev->tweak_input_margins();
  if (m_no_hf) ev->m_hf_mode = false;

  std::vector<CDB_ATOM_ITERM*> loads, local;
  // For a move-only driver both lists stay empty, and an empty local list is what keeps a
  // duplicate from being built further down.
  if (!ev->m_move_only) get_dup_loads(oterm, critical, loads, local, apply->get_wns_map());
  ev->eval_locs(critical, &loads, m_mode, nullptr);

  // The duplicate is built from the scores of the atom alone, before the partner is evaluated, but
  // it is appended last so that the move stays first in the list.
  PHOPT_APPLY_SOLN* dup = nullptr;
  // Host choice: a duplicate needs loads that the copy can take over directly (on the driver's own
  // output or at a boundary port); without any the duplicate is not built.
  if (const PHOPT_LOC_SOLN* best = ev->find_best(true); best && !local.empty())
    dup = new PHOPT_DUP_SOLN(oterm, local, *best, ev, m_check, m_rdup);

  CDB_ATOM_OTERM* partner = nullptr;
  // The partner is set only when both halves pass the source, destination and input-sharing tests.
  // Otherwise it stays null and the move is proposed for the atom alone. In either pairing the LUT
  // is the source side and the flip-flop input is the connection between the two.
  if (m_move_half_ale && m_mode != 1) {
    CDB_ATOM_OTERM* lut_oterm = nullptr;
    CDB_ATOM_ITERM* ff_iterm = nullptr;
    CDB_ATOM_OTERM* ff_oterm = nullptr;
    if (atom->is_ff() && PHOPT_TDB_API::is_ff_regpacked(atom, &lut_oterm, &ff_iterm)) {
      const bool slm_refused = !m_allow_slm && design->lut_is_slm(lut_oterm->get_my_node());
      if (!slm_refused && ok_dup_src(lut_oterm) && ok_dup_dst(ff_iterm) && ok_half_ale(ff_iterm)) {
        ev->eval_regpack(lut_oterm, ff_iterm, nullptr);
        partner = lut_oterm;
      }
    } else if (!atom->is_ff() && PHOPT_TDB_API::is_lut_regpacked(atom, &ff_iterm, &ff_oterm)) {
      if (ok_dup_src(ff_oterm) && ok_dup_dst(ff_iterm) && ok_half_ale(ff_iterm)) {
        ev->eval_regpack2(ff_oterm, ff_iterm, nullptr);
        partner = ff_oterm;
      }
    }
  }
  if (const PHOPT_LOC_SOLN* best = ev->find_best(false))
    solns.push_back(new PHOPT_MOVE_SOLN(oterm, partner, *best, ev, m_check));
  if (dup) solns.push_back(dup);
}

void PHOPT_MDUP::get_dup_loads(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* critical, std::vector<CDB_ATOM_ITERM*>& loads,
                               std::vector<CDB_ATOM_ITERM*>& local, const PHOPT_WNS_MAP& wns) const {
  // Without a placed critical load there is no centre to measure from, so both lists stay empty
  // and no duplicate follows.
  if (!critical || !critical->get_my_node()) return;
  int x0 = -1, y0 = -1;
  if (!critical->get_my_node()->get_eplace_location(&x0, &y0)) return;
  PHOPT_TDB_API* api = tdb_api();
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // Counts the placed loads with a usable margin, near or far, and serves below to tell whether
  // the copy would take them all.
  size_t counted = 0;
  for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    if (!ordinary_signal(load)) break;
    CDB_ATOM_NODE* a = load->get_my_node();
    if (!a) continue;
    int x = -1, y = -1;
    if (!a->get_eplace_location(&x, &y)) continue;
    const TDB_NODE* node = api->get_tdb_node_from_iterm(load);
    if (!node || api->get_node_min_margin(node, wns) == NO_MARGIN) continue;
    ++counted;
    // With a threshold of 5 and the critical load at (10,10), a load at (13,12) is 5 away and
    // kept, while one at (14,12) is 6 away and stays with the driver. A threshold of 0 keeps only
    // loads at the critical load's own location.
    if (std::abs(x - x0) + std::abs(y - y0) > m_dup_dist) continue;
    if (!m_rdup && !a->is_lcell_comb() && !a->is_ff()) continue;
    // Register-packed connections and boundary ports stay with the original driver, yet they were
    // counted above, so they can keep the split from looking complete.
    if (!PHOPT_TDB_API::is_regpack_connection(load, false) && design->get_boundary_port_id(load) == -1)
      loads.push_back(load);
  }
  // If the copy would take every counted load, the original would keep none of them and the split
  // gains nothing, so the list is dropped: 3 of 3 clears it, 2 of 3 keeps it.
  if (loads.empty() || loads.size() == counted) loads.clear();
  get_local_dup_loads(oterm, loads, local);
}

void PHOPT_MDUP::get_local_dup_loads(CDB_ATOM_OTERM* oterm, std::vector<CDB_ATOM_ITERM*>& loads,
                                     std::vector<CDB_ATOM_ITERM*>& local) const {
  std::vector<CDB_ATOM_ITERM*> far;
  for (CDB_ATOM_ITERM* load : loads) {
    // A load whose local source is this output can be reconnected directly; the others are reached
    // through a hierarchy boundary and need the boundary terminal instead.
    if (load->get_source(CDB_TRAVERSE::LOCAL) == oterm)
      local.push_back(load);
    else
      far.push_back(load);
  }
  if (far.empty()) return;
  const std::set<CDB_ATOM_ITERM*> in_far(far.begin(), far.end());
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  // Copy: loads may grow while the direct fanout is walked.
  const std::vector<CDB_ATOM_ITERM*> direct = oterm->get_raw_fanout();
  for (CDB_ATOM_ITERM* bterm : direct) {
    if (!bterm || !bterm->get_my_node() || !is_hier_atom(bterm->get_my_node())) continue;
    std::vector<CDB_ATOM_ITERM*> right;
    design->get_rightside_loads(bterm, right);
    const int n = static_cast<int>(std::count_if(right.begin(), right.end(),
                                                 [&](CDB_ATOM_ITERM* r) { return in_far.count(r) != 0; }));
    if (n == 0) continue;
    phopt_msg_debug("KHD Boundary has %d rightside loads (is_dup)", n);
    // The copy takes over the boundary terminal as a whole, because the loads behind it cannot be
    // reconnected one by one from this side.
    local.push_back(bterm);
    for (CDB_ATOM_ITERM* r : right) {
      // Loads that share the boundary follow it to the copy even though they were not selected, so
      // they join the list that the evaluator scores. If only A was selected and the boundary
      // feeds A and B, local gains the boundary terminal and loads gains B.
      if (in_far.count(r)) continue;
      phopt_msg_debug("KHD Promote %s", design->get_name(r).c_str());
      loads.push_back(r);
    }
  }
}
