/*
 * Scores candidate positions for one driver atom by the change in estimated interconnect delay on
 * its edges. Construction gathers fanin and fanout edges, sorts each list by margin and stores
 * present delays as the baseline that later queries subtract. eval_locs takes candidates from a
 * grid or LAB generator and hands them to eval, which applies a flip-flop or combinational formula
 * and appends improvements to m_best, read by find_best. The mode flags and m_orig steer the early
 * exits, so they must be settled before the first location is evaluated.
 */
#include "phopt_loc_eval.h"

#include <algorithm>
#include <climits>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_blegal_services.h"
#include "phopt_cluster_gen.h"
#include "phopt_delay_hint.h"
#include "phopt_design.h"
#include "phopt_load_settings.h"
#include "phopt_loc_gen.h"
#include "phopt_msg.h"
#include "tdb_types.h"

namespace {

constexpr int NO_MARGIN = INT_MAX;

// Sums of margins and delay changes are taken in 64 bits and clamped to the int range, so a
// no-margin term on one side of a driver keeps the result at the no-margin end instead of wrapping.
int clamp_sum(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < -INT_MAX) return -INT_MAX;
  return static_cast<int>(v);
}

// "phopt_loc_eval_fanout_fix", read when the first evaluator is built.
int fanout_fix_limit() {
  static const int s_limit = cfg_get_int_value("phopt_loc_eval_fanout_fix", 100);
  return s_limit;
}

int count_fanout_edges(const TDB_NODE* node) {
  int n = 0;
  for (TDB_EDGE_ITER it = node->begin_fanout_edges(); !it.at_end(); ++it) ++n;
  return n;
}

int round_coord(float v) { return static_cast<int>(v + 0.5f); }

PHOPT_TDB_API* tdb_api() { return PHOPT_DESIGN::Get()->get_tdb_api(); }

}  // namespace

PHOPT_LOC_EVAL::PHOPT_LOC_EVAL(CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP* wns, bool move_only, bool check)
    : m_wns(wns),
      m_eval_oterm(oterm),
      m_atom(oterm->get_my_node()),
      m_orig(NO_MARGIN),
      m_best_dup(NO_MARGIN),
      m_best_move(NO_MARGIN),
      m_min_fanin(NO_MARGIN),
      m_hf_cutoff(s_phopt_loc_eval_hf_cutoff),
      m_hf_limit(s_phopt_loc_eval_hf_limit),
      m_max_edge_eval(s_phopt_loc_eval_max_edge_eval),
      m_move_only(move_only),
      m_check(check) {
  get_fanin_edges();
  get_fanout_edges();
  init_margin();
}

// The base is default-constructed and its three fields are copied in the body. A new member has to
// be added here by hand, or copies will not carry its value.
PHOPT_LOC_EVAL::PHOPT_LOC_EVAL(const PHOPT_LOC_EVAL& o)
    : PHOPT_APPLY_DRIVER(),
      m_wns(o.m_wns),
      m_eval_oterm(o.m_eval_oterm),
      m_atom(o.m_atom),
      m_best(o.m_best),
      m_fanin(o.m_fanin),
      m_fanout(o.m_fanout),
      m_potential(o.m_potential),
      m_orig(o.m_orig),
      m_best_dup(o.m_best_dup),
      m_best_move(o.m_best_move),
      m_min_fanin(o.m_min_fanin),
      m_hf_threshold(o.m_hf_threshold),
      m_hf_cutoff(o.m_hf_cutoff),
      m_hf_limit(o.m_hf_limit),
      m_max_edge_eval(o.m_max_edge_eval),
      m_hf_mode(o.m_hf_mode),
      m_move_only(o.m_move_only),
      m_dup_only(o.m_dup_only),
      m_tweaked(o.m_tweaked),
      m_check(o.m_check) {
  m_oterm = o.m_oterm;
  m_iterm = o.m_iterm;
  m_index = o.m_index;
}

int PHOPT_LOC_EVAL::hint_delay(int x1, int y1, int x2, int y2, int lab1, int lab2, int sub1, int sub2,
                               CDB_ATOM_ITERM* iterm, bool dup) const {
  PHOPT_DELAY_HINT hint;
  hint.x1 = x1, hint.y1 = y1, hint.x2 = x2, hint.y2 = y2;
  hint.src_lab = lab1, hint.dst_lab = lab2, hint.src_ale = sub1, hint.dst_ale = sub2;
  hint.iterm = iterm;
  hint.skip_regpack = dup;
  PHOPT_TDB_API* api = tdb_api();
  return api->get_anno()->get_fdi_delay2(hint, api->get_tdb_node_from_iterm(iterm));
}

void PHOPT_LOC_EVAL::lab_of(const CDB_ATOM_NODE* atom, int* lab, int* sub) const {
  int ale = -1;
  *lab = PHOPT_DESIGN::Get()->GetAtomClusterID(atom, &ale, nullptr);
  *sub = *lab < 0 ? -1 : ale;
}

// Keeps the inputs that can limit this output: used, feeding m_eval_oterm, with a located source,
// a timing node and a real margin. The sort puts the most critical input in front and leaves equal
// margins in terminal order.
void PHOPT_LOC_EVAL::get_fanin_edges() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_TDB_API* api = design->get_tdb_api();
  for (CDB_ATOM_ITERM* in : m_atom->iterms()) {
    if (!in || in->get_usages().empty()) continue;
    if (!PHOPT_DESIGN::oterm_depends_on_iterm(m_atom, m_eval_oterm, in)) continue;
    CDB_ATOM_OTERM* src = in->get_source(CDB_TRAVERSE::HIERARCHICAL);
    if (!src || !src->get_my_node()) continue;
    int x = -1, y = -1;
    if (!design->get_oterm_location(src, &x, &y)) continue;
    TDB_NODE* node = api->get_tdb_node_from_iterm(in);
    if (!node) continue;
    const int margin = api->get_node_min_margin(node, *m_wns);
    if (margin == NO_MARGIN) continue;
    PHOPT_EDGE e;
    e.iterm = in;
    e.margin = margin;
    lab_of(src->get_my_node(), &e.lab, &e.sub);
    e.x = x, e.y = y;
    m_fanin.push_back(e);
  }
  std::stable_sort(m_fanin.begin(), m_fanin.end());
}

void PHOPT_LOC_EVAL::get_fanout_edges() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_TDB_API* api = design->get_tdb_api();
  bool fix_decided = false;
  for (CDB_ATOM_ITERM* load : m_eval_oterm->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    const int gtype = load->get_global_signal_type();
    if (gtype != 0 && gtype != 3) break;
    if (!load->get_my_node()) continue;
    int x = -1, y = -1;
    if (!design->get_iterm_location(load, &x, &y)) continue;
    TDB_NODE* node = api->get_tdb_node_from_iterm(load);
    if (!node) continue;
    // Decided once, at the first load with an interconnect edge. With the default limit of 100, a
    // net of 101 edges refreshes timing and one of 100 does not.
    if (!fix_decided) {
      if (TDB_EDGE* ic = PHOPT_TDB_API::get_input_ic_edge_clk_ok(node)) {
        fix_decided = true;
        const TDB_NODE* src = ic->get_src_node();
        if (src && count_fanout_edges(src) > fanout_fix_limit()) {
          // Margins of a large net are read from up-to-date timing; the fresh WNS map is not used.
          api->update_timing_graph();
          (void)api->get_wns_map();
        }
      }
    }
    const int margin = api->get_node_min_margin(node, *m_wns);
    if (margin == NO_MARGIN) continue;
    PHOPT_EDGE e;
    e.iterm = load;
    e.margin = margin;
    lab_of(load->get_my_node(), &e.lab, &e.sub);
    e.x = x, e.y = y;
    m_fanout.push_back(e);
  }
  std::stable_sort(m_fanout.begin(), m_fanout.end());
}

// Estimates each edge's delay at the present position. Later evaluations use only the difference
// between two estimates, so the timing margin stays the reference. m_orig becomes the smallest
// margin over both lists, the value a candidate has to beat.
void PHOPT_LOC_EVAL::init_margin() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  m_orig = m_min_fanin = NO_MARGIN;
  int lab = -1, sub = -1;
  lab_of(m_atom, &lab, &sub);
  int x0 = -1, y0 = -1;
  if (!m_atom->get_eplace_location(&x0, &y0)) x0 = y0 = -1;
  for (PHOPT_EDGE& e : m_fanin) {
    e.delay = hint_delay(e.x, e.y, x0, y0, e.lab, lab, e.sub, sub, e.iterm, false);
    m_orig = std::min(m_orig, e.margin);
    m_min_fanin = std::min(m_min_fanin, e.margin);
  }
  for (PHOPT_EDGE& e : m_fanout) {
    e.delay = hint_delay(x0, y0, e.x, e.y, lab, e.lab, sub, e.sub, e.iterm, false);
    m_orig = std::min(m_orig, e.margin);
  }
  m_best_dup = m_best_move = m_orig;
  compute_potential(x0, y0, lab, sub);
  if (m_hf_limit >= 1 && m_hf_cutoff >= 1 && static_cast<int>(m_fanout.size()) >= m_hf_limit) {
    // During a recompile fixup the full walk is still granted while the count returned for this
    // atom is within the allowance. Operand order matters: incr_hf_cnt is called only if the
    // earlier conditions hold.
    if (design->is_recompile_place_fixup() && s_phopt_loc_eval_hf_allow_cnt != -1 &&
        design->incr_hf_cnt(m_atom) <= s_phopt_loc_eval_hf_allow_cnt)
      return;
    m_hf_mode = true;
    // With a cutoff of 200 and a current margin of -50 the threshold is 150, so loads with a
    // margin above 150 are not examined.
    m_hf_threshold = clamp_sum(static_cast<long long>(m_hf_cutoff) + m_orig);
  }
}

// Compares a direct connection from the most critical input's source to the most critical load
// with the route through the atom. With d1 250, d2 200 and d3 300 the result is -150: the detour
// costs 150. With either list empty the potential keeps its initial 0.
void PHOPT_LOC_EVAL::compute_potential(int x0, int y0, int lab, int sub) {
  if (m_fanin.empty() || m_fanout.empty()) return;
  const PHOPT_EDGE& i = m_fanin.front();
  const PHOPT_EDGE& o = m_fanout.front();
  const int d1 = hint_delay(i.x, i.y, x0, y0, i.lab, lab, i.sub, sub, i.iterm, false);
  const int d2 = hint_delay(x0, y0, o.x, o.y, lab, o.lab, sub, o.sub, o.iterm, false);
  const int d3 = hint_delay(i.x, i.y, o.x, o.y, i.lab, o.lab, i.sub, o.sub, o.iterm, false);
  m_potential = d3 - (d1 + d2);
}

// Each fanin margin becomes the larger of itself and what get_ff_input_margin returns for the
// source atom, or 100000 when that has no margin. m_min_fanin stays at the earlier minimum, and
// m_tweaked sends combinational atoms to the pass-or-fail test in eval_comb.
void PHOPT_LOC_EVAL::tweak_input_margins() {
  PHOPT_TDB_API* api = tdb_api();
  for (PHOPT_EDGE& e : m_fanin) {
    const CDB_ATOM_OTERM* src = e.iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
    const int m = src ? api->get_ff_input_margin(src->get_my_node(), *m_wns) : NO_MARGIN;
    e.margin = m != NO_MARGIN ? std::max(e.margin, m) : 100000;
  }
  std::stable_sort(m_fanin.begin(), m_fanin.end());
  m_tweaked = true;
}

void PHOPT_LOC_EVAL::process_dup_loads(const std::vector<CDB_ATOM_ITERM*>* loads) {
  // The list must be shorter than the collected fanout: with five edges, two listed loads are
  // flagged, while five listed loads turn the evaluator to move-only for good.
  if (!m_move_only && loads && !loads->empty() && m_fanout.size() > loads->size()) {
    for (PHOPT_EDGE& e : m_fanout)
      if (std::find(loads->begin(), loads->end(), e.iterm) != loads->end()) e.dup = true;
    return;
  }
  // A duplicate that would take every load is no duplicate.
  m_move_only = true;
  m_dup_only = false;
}

bool PHOPT_LOC_EVAL::check_ok(int dup_margin, int move_margin) const {
  if (m_move_only) return move_margin > m_orig;
  if (m_dup_only) return dup_margin > m_orig;
  return std::max(dup_margin, move_margin) > m_orig;
}

// Ending the walk at the first large margin is valid because m_fanout is sorted ascending: the
// loads behind it have margins at least as large.
bool PHOPT_LOC_EVAL::hf_stop(const PHOPT_EDGE& e, int n) const {
  if (!m_hf_mode) return false;
  return e.margin > m_hf_threshold || (m_max_edge_eval > 0 && n >= m_max_edge_eval);
}

void PHOPT_LOC_EVAL::eval_locs(CDB_ATOM_ITERM* critical, const std::vector<CDB_ATOM_ITERM*>* dup_loads, int mode,
                               const std::map<int, int>* excluded) {
  PHOPT_ASSERT(m_best.empty());
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design->ok_move(m_atom, true, true)) return;
  if (m_move_only) {
    process_dup_loads(dup_loads);
    if (mode == 1) return;
  } else if (mode == 1) {
    // Set before process_dup_loads, which clears it when no real duplicate is possible; a
    // duplicate-only request then ends without results.
    m_dup_only = true;
    process_dup_loads(dup_loads);
    if (!m_dup_only) return;
  } else {
    if (mode == 2) m_move_only = true;
    process_dup_loads(dup_loads);
  }
  // An atom outside a LAB is tried at grid locations, without a LAB index; the exclusion map
  // applies only to the LAB branch.
  if (design->GetAtomClusterID(m_atom, nullptr, nullptr) < 0) {
    PHOPT_LOC_GEN gen(m_eval_oterm, critical);
    int x = 0, y = 0;
    while (gen.next_loc(&x, &y)) eval(x, y, -1, -1);
    return;
  }
  // The generator's constructor already scans the LABs.
  PHOPT_CLUSTER_GEN gen(m_atom, nullptr);
  for (const PHOPT_CLUSTER_GEN::PHOPT_CLUSTER_DIST& c : gen.get_candidates()) {
    if (excluded && excluded->count(c.lab)) continue;
    eval(round_coord(c.x), round_coord(c.y), c.lab, -1);
  }
}

void PHOPT_LOC_EVAL::record(bool dup, int lab, int margin, int x, int y) {
  int& best = dup ? m_best_dup : m_best_move;
  if (margin > best) {
    best = margin;
    if (m_check)
      phopt_msg_debug(dup ? "NEW BEST DUP [%d,%d] cl: %d  margin: %+d" : "NEW BEST MOVE [%d,%d] cl: %d  margin: %+d",
                      x, y, lab, margin);
  }
  PHOPT_LOC_SOLN s;
  s.is_dup = dup, s.cluster = lab, s.margin = margin, s.x = x, s.y = y;
  s.index = static_cast<int>(m_best.size());
  m_best.push_back(s);
}

void PHOPT_LOC_EVAL::eval(int x, int y, int lab, int sub) {
  int d = NO_MARGIN, m = NO_MARGIN;
  if (!eval_loc(x, y, lab, sub, &d, &m)) return;
  if (!m_dup_only && m > m_orig) record(false, lab, m, x, y);
  // Outside duplicate-only mode a duplicate must also predict more than the move: with a current
  // margin of -40 and both at -10, only the move is stored.
  if (!m_move_only && d > m_orig && (m_dup_only || d > m)) record(true, lab, d, x, y);
}

bool PHOPT_LOC_EVAL::eval_loc(int x, int y, int lab, int sub, int* dup_margin, int* move_margin) {
  if (m_atom->is_ff()) return eval_ff(x, y, lab, sub, dup_margin, move_margin);
  // The two combinational variants prune over different lists. eval_comb2 handles the fanin first
  // and can stop at any load, which pays off with 4 inputs and 200 loads; eval_comb walks the
  // loads first and stops at an input. A tweaked evaluator needs eval_comb for its special test.
  if (!m_tweaked && m_fanin.size() < m_fanout.size()) return eval_comb2(x, y, lab, sub, dup_margin, move_margin);
  return eval_comb(x, y, lab, sub, dup_margin, move_margin);
}

// A flip-flop separates its input paths from its output paths, so each edge is judged alone: its
// margin minus the growth of its own delay. A margin of -30 with the delay falling from 200 to 150
// gives 20. A false return leaves partial minima in the outputs.
bool PHOPT_LOC_EVAL::eval_ff(int x, int y, int lab, int sub, int* dup_margin, int* move_margin) {
  int D = NO_MARGIN, M = NO_MARGIN;
  *dup_margin = *move_margin = NO_MARGIN;
  for (const PHOPT_EDGE& e : m_fanin) {
    if (e.skip) continue;
    const int d = hint_delay(e.x, e.y, x, y, e.lab, lab, e.sub, sub, e.iterm, false);
    // A copy is queried with the regpack skip set, so its estimate may differ from that of the
    // moved atom; move-only mode saves the second query.
    const int dd = m_move_only ? d : hint_delay(e.x, e.y, x, y, e.lab, lab, e.sub, sub, e.iterm, true);
    M = std::min(M, clamp_sum(static_cast<long long>(e.margin) - (d - e.delay)));
    D = std::min(D, clamp_sum(static_cast<long long>(e.margin) - (dd - e.delay)));
    *dup_margin = D, *move_margin = M;
    if (pruned(D, M)) return false;
  }
  PHOPT_TDB_API* api = tdb_api();
  int n = 0;
  for (const PHOPT_EDGE& e : m_fanout) {
    if (hf_stop(e, n)) break;
    ++n;
    TDB_NODE* node = api->get_tdb_node_from_iterm(e.iterm);
    CDB_ATOM_ITERM* load = node && node->get_iterm() ? node->get_iterm() : e.iterm;
    const int d = hint_delay(x, y, e.x, e.y, lab, e.lab, sub, e.sub, load, false);
    const int m = clamp_sum(static_cast<long long>(e.margin) - (d - e.delay));
    M = std::min(M, m);
    if (e.dup) D = std::min(D, m);
    *dup_margin = D, *move_margin = M;
    if (pruned(D, M)) return false;
  }
  return true;
}

// Gives the worst output side as delay growth minus margin, so larger is worse. A load with margin
// -50 whose delay drops by 40 gives -40 + 50 = 10. If no load is flagged, dup_delta stays at
// -INT_MAX.
void PHOPT_LOC_EVAL::compute_out_edge_delta(int x, int y, int lab, int sub, int* dup_delta, int* move_delta) {
  int OD = -INT_MAX, OM = -INT_MAX;
  int n = 0;
  for (const PHOPT_EDGE& e : m_fanout) {
    if (hf_stop(e, n)) break;
    ++n;
    int d = e.delay, dd = e.delay;
    // A skipped edge lies inside the packed pair, so its delay is held at the baseline; its margin
    // still counts because changes on the input side pass through it.
    if (!e.skip) {
      d = hint_delay(x, y, e.x, e.y, lab, e.lab, sub, e.sub, e.iterm, false);
      if (e.dup) dd = hint_delay(x, y, e.x, e.y, lab, e.lab, sub, e.sub, e.iterm, true);
    }
    OM = std::max(OM, clamp_sum(static_cast<long long>(d) - e.delay - e.margin));
    if (e.dup) OD = std::max(OD, clamp_sum(static_cast<long long>(dd) - e.delay - e.margin));
  }
  *dup_delta = OD, *move_delta = OM;
}

// Paths run through the atom, so input and output changes add up. An input margin of -20 against a
// minimum of -50 leaves 30 above the worst input; a delay growth of 10 and a worst output delta of
// 10 bring the result to 10.
bool PHOPT_LOC_EVAL::eval_comb(int x, int y, int lab, int sub, int* dup_margin, int* move_margin) {
  int D = NO_MARGIN, M = NO_MARGIN;
  *dup_margin = *move_margin = NO_MARGIN;
  int OD = 0, OM = 0;
  compute_out_edge_delta(x, y, lab, sub, &OD, &OM);
  if (m_tweaked) {
    *dup_margin = clamp_sum(-static_cast<long long>(OD));
    *move_margin = clamp_sum(-static_cast<long long>(OM));
    for (const PHOPT_EDGE& e : m_fanin) {
      const long long dd = hint_delay(e.x, e.y, x, y, e.lab, lab, e.sub, sub, e.iterm, false) - e.delay;
      // After tweaking, inputs only accept or reject, and the score comes from the outputs. A
      // margin of 20 over a minimum of -50 allows 70 more delay: 70 passes, 71 rejects.
      if (static_cast<long long>(e.margin) - m_min_fanin - dd < 0) return false;
    }
    return true;
  }
  for (const PHOPT_EDGE& e : m_fanin) {
    const long long dd = hint_delay(e.x, e.y, x, y, e.lab, lab, e.sub, sub, e.iterm, false) - e.delay;
    const long long b = static_cast<long long>(e.margin) - m_min_fanin;
    D = std::min(D, clamp_sum(b - dd - OD));
    M = std::min(M, clamp_sum(b - dd - OM));
    *dup_margin = D, *move_margin = M;
    if (pruned(D, M)) return false;
  }
  return true;
}

// Folds the inputs into one base value first, then lets compute_out_edge_delta2 subtract the worst
// load effect seen so far and stop early. Move and copy share the base.
bool PHOPT_LOC_EVAL::eval_comb2(int x, int y, int lab, int sub, int* dup_margin, int* move_margin) {
  int in = NO_MARGIN;
  for (const PHOPT_EDGE& e : m_fanin) {
    const long long dd = hint_delay(e.x, e.y, x, y, e.lab, lab, e.sub, sub, e.iterm, false) - e.delay;
    in = std::min(in, clamp_sum(static_cast<long long>(e.margin) - m_min_fanin - dd));
  }
  int OD = 0, OM = 0;
  const bool r = compute_out_edge_delta2(x, y, lab, sub, in, in, &OD, &OM);
  *dup_margin = clamp_sum(static_cast<long long>(in) - OD);
  *move_margin = clamp_sum(static_cast<long long>(in) - OM);
  return r;
}

bool PHOPT_LOC_EVAL::compute_out_edge_delta2(int x, int y, int lab, int sub, int dup_base, int move_base,
                                             int* dup_delta, int* move_delta) {
  int OD = -INT_MAX, OM = -INT_MAX;
  *dup_delta = OD, *move_delta = OM;
  if (m_fanout.empty()) return false;
  // The duplicate margin stays at no-margin until a flagged load is met, so outside move-only mode
  // a location is not dropped before the copy has been judged.
  int cd = NO_MARGIN, cm = NO_MARGIN;
  int n = 0;
  for (const PHOPT_EDGE& e : m_fanout) {
    if (hf_stop(e, n)) return n > 0;
    ++n;
    int d = e.delay, dd = e.delay;
    if (!e.skip) {
      d = hint_delay(x, y, e.x, e.y, lab, e.lab, sub, e.sub, e.iterm, false);
      if (e.dup) dd = hint_delay(x, y, e.x, e.y, lab, e.lab, sub, e.sub, e.iterm, true);
    }
    const int om = clamp_sum(static_cast<long long>(d) - e.delay - e.margin);
    if (om > OM) {
      OM = om;
      cm = clamp_sum(static_cast<long long>(move_base) - OM);
    }
    if (e.dup) {
      const int od = clamp_sum(static_cast<long long>(dd) - e.delay - e.margin);
      if (od > OD) {
        OD = od;
        cd = clamp_sum(static_cast<long long>(dup_base) - OD);
      }
    }
    *dup_delta = OD, *move_delta = OM;
    // The deltas only rise during the walk, so once the margins cannot beat m_orig the remaining
    // loads cannot rescue the location.
    if (pruned(cd, cm)) return false;
  }
  return true;
}

const PHOPT_LOC_SOLN* PHOPT_LOC_EVAL::find_best(bool dup) const {
  if (dup ? m_move_only : m_dup_only) return nullptr;
  const PHOPT_LOC_SOLN* best = nullptr;
  for (const PHOPT_LOC_SOLN& s : m_best)
    if (s.is_dup == dup && (!best || s.margin > best->margin)) best = &s;
  return best;
}

// This evaluator belongs to the flip-flop and a temporary one to the LUT. The connection between
// them is marked as skipped on both sides, since it moves along with the pair. Old results are
// cleared first.
void PHOPT_LOC_EVAL::eval_regpack(CDB_ATOM_OTERM* lut_oterm, CDB_ATOM_ITERM* ff_iterm,
                                  const std::map<int, int>* excluded) {
  if (m_dup_only) return;
  PHOPT_ASSERT(ff_iterm->get_my_node() == m_atom);
  m_best.clear();
  if (!PHOPT_DESIGN::Get()->ok_move(lut_oterm->get_my_node(), true, true)) return;
  PHOPT_LOC_EVAL other(lut_oterm, m_wns, true, false);
  m_move_only = true;
  m_best_move = m_orig;
  // Both halves prune against the same margin; the partner's own minimum could be higher and
  // reject locations that help the pair.
  other.set_orig_margin(m_orig);
  other.m_check = m_check;
  for (PHOPT_EDGE& e : m_fanin)
    if (e.iterm == ff_iterm) e.skip = true;
  for (PHOPT_EDGE& e : other.m_fanout)
    if (e.iterm == ff_iterm) e.skip = true;
  eval_regpack_int(other, excluded);
}

// The mirror of eval_regpack: the flip-flop is now the temporary evaluator, so the skip marks go
// on m_fanout here and on the partner's m_fanin.
void PHOPT_LOC_EVAL::eval_regpack2(CDB_ATOM_OTERM* ff_oterm, CDB_ATOM_ITERM* ff_iterm,
                                   const std::map<int, int>* excluded) {
  if (m_dup_only) return;
  m_best.clear();
  if (!PHOPT_DESIGN::Get()->ok_move(m_atom, true, true)) return;
  PHOPT_LOC_EVAL other(ff_oterm, m_wns, true, false);
  m_move_only = true;
  m_best_move = m_orig;
  other.set_orig_margin(m_orig);
  other.m_check = m_check;
  for (PHOPT_EDGE& e : m_fanout)
    if (e.iterm == ff_iterm) e.skip = true;
  for (PHOPT_EDGE& e : other.m_fanin)
    if (e.iterm == ff_iterm) e.skip = true;
  eval_regpack_int(other, excluded);
}

void PHOPT_LOC_EVAL::eval_regpack_int(PHOPT_LOC_EVAL& other, const std::map<int, int>* excluded) {
  PHOPT_CLUSTER_GEN gen(m_atom, other.m_atom);
  for (const PHOPT_CLUSTER_GEN::PHOPT_CLUSTER_DIST& c : gen.get_candidates()) {
    if (excluded && excluded->count(c.lab)) continue;
    const int x = round_coord(c.x), y = round_coord(c.y);
    int d1 = NO_MARGIN, m1 = NO_MARGIN, d2 = NO_MARGIN, m2 = NO_MARGIN;
    if (!eval_loc(x, y, c.lab, -1, &d1, &m1) || !other.eval_loc(x, y, c.lab, -1, &d2, &m2)) continue;
    // A pair is as good as its worse half: margins of 40 and 15 against a current 10 are recorded
    // as 15.
    const int m = std::min(m1, m2);
    if (m <= m_orig) continue;
    // Must come before record, which raises m_best_move and would make this test false.
    if (m > m_best_move) other.m_best_move = m;
    record(false, c.lab, m, x, y);
  }
}

// Rebuilds the prediction from its parts and compares it with the margin read back from timing.
// Margin -20, a 10, b 10 and c -50 give -20 + 50 - 10 - 10 = 10. Flip-flop edges pass zero for b
// and c because they are independent.
void PHOPT_LOC_EVAL::check_edge(CDB_ATOM_NODE* atom, const PHOPT_EDGE& e, int a, int b, int c) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_TDB_API* api = design->get_tdb_api();
  const int expected = clamp_sum(static_cast<long long>(e.margin) - c - b - a);
  CDB_ATOM_ITERM* term = atom ? design->get_equiv_iterm(atom, e.iterm) : e.iterm;
  TDB_NODE* node = term ? api->get_tdb_node_from_iterm(term) : nullptr;
  const int real = api->get_node_min_margin(node, *m_wns);
  phopt_msg_debug("CHECK %s delta-delay: %d  margin: %d  real: %d  edge: %s", expected == real ? "OK" : "** Mismatch",
                  a, expected, real, node ? node->get_string_name().c_str() : "");
}

// The new position is read from the atom, while the edges still hold the delays and margins from
// before the change, so this evaluator must be the one that made the prediction.
void PHOPT_LOC_EVAL::check(CDB_ATOM_NODE* atom) {
  int x = -1, y = -1;
  if (!atom->get_eplace_location(&x, &y)) x = y = -1;
  int lab = -1, sub = -1;
  lab_of(atom, &lab, &sub);
  const bool is_dup = atom != m_atom;
  if (atom->is_ff()) {
    for (const PHOPT_EDGE& e : m_fanin) {
      const int dd = hint_delay(e.x, e.y, x, y, e.lab, lab, e.sub, sub, e.iterm, is_dup) - e.delay;
      check_edge(atom, e, dd, 0, 0);
    }
    for (const PHOPT_EDGE& e : m_fanout) {
      if (is_dup && !e.dup) continue;
      const int dd = hint_delay(x, y, e.x, e.y, lab, e.lab, sub, e.sub, e.iterm, false) - e.delay;
      check_edge(nullptr, e, dd, 0, 0);
    }
    return;
  }
  int OD = 0, OM = 0;
  compute_out_edge_delta(x, y, lab, sub, &OD, &OM);
  const int od = is_dup ? OD : OM;
  for (const PHOPT_EDGE& e : m_fanin) {
    const int dd = hint_delay(e.x, e.y, x, y, e.lab, lab, e.sub, sub, e.iterm, false) - e.delay;
    check_edge(atom, e, dd, od, m_min_fanin);
  }
}

// The legaliser's candidate LABs: the evaluator in move-only mode, with any_margin starting its
// current and best-move margins at -1.
void phopt_blegal_move_candidates(CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP& map, const std::map<int, int>* excluded,
                                  bool any_margin, CDB_ATOM_OTERM* lut_oterm, CDB_ATOM_ITERM* ff_iterm,
                                  std::vector<PHOPT_BLEGAL::CANDIDATE>& out) {
  out.clear();
  PHOPT_LOC_EVAL eval(oterm, &map, true, false);
  // With the baseline at -1, locations predicted at 0 or more are kept, even below the atom's
  // present margin: 5 is accepted although the atom now has 80.
  if (any_margin) eval.set_orig_margin(-1);
  if (lut_oterm) eval.eval_regpack(lut_oterm, ff_iterm, excluded);
  else eval.eval_locs(nullptr, nullptr, 2, excluded);
  std::vector<PHOPT_LOC_SOLN> found = eval.m_best;
  std::sort(found.begin(), found.end());
  // Drops locations without a LAB index, which come from the grid search used for an atom outside
  // a LAB.
  for (const PHOPT_LOC_SOLN& s : found)
    if (!s.is_dup && s.cluster >= 0) out.push_back({s.cluster, s.margin});
}
