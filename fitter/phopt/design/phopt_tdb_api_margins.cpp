// Read-only timing queries: terminal-to-node lookup, interconnect edges, margins and slacks,
// critical terminals, clock and domain tests, register packing and annotated delays.
#include <climits>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"
#include "tdb_netlist_cell.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {
// A terminal with any other signal type, 1 for instance, is left out of the input margins.
bool is_data_input(const CDB_ATOM_ITERM* t) {
  const int g = t->get_global_signal_type();
  return g == 0 || g == 3;
}

// Counted by the input margins: the terminal exists, is no clock input and is a data input.
bool counted_input(const CDB_ATOM_ITERM* t) { return t && t->get_port_type() != DB_CLOCK && is_data_input(t); }

bool is_atom_input_node(const TDB_NODE* n) { return n && n->is_atom_input(); }
// Such a node lies between the terminals, like the one a LAB output edge leads to.
bool is_internal_node(const TDB_NODE* n) { return n && !n->is_atom_input() && !n->is_atom_output(); }

bool is_valid_edge(const TDB_EDGE* e) { return e && e->is_valid(); }

// The atom's output terminal when it has exactly one, else null.
CDB_ATOM_OTERM* only_oterm(const CDB_ATOM_NODE* atom) {
  CDB_ATOM_OTERM* found = nullptr;
  for (CDB_ATOM_OTERM* o : atom->oterms()) {
    // The second output already settles the answer, so the walk stops there.
    if (found) return nullptr;
    found = o;
  }
  return found;
}
}  // namespace

// Margins come from the timing graph, which lags behind newly added atoms until
// update_timing_graph runs. Call that first; deleted atoms and changed nets are not checked here.
void PHOPT_TDB_API::check_no_pending_atoms() const { PHOPT_ASSERT(m_new_atoms.empty()); }

// ---------------------------------------------------------------- lookup

TDB_NODE* PHOPT_TDB_API::get_hookup_node_from_oterm(const CDB_ATOM_OTERM* oterm) const {
  TDB_NODE* node = get_tdb_node_from_oterm(oterm);
  if (!node) return nullptr;
  // Fanout leaves from the far end of the LAB output edge if there is one, otherwise from the
  // output node itself. Code that attaches or walks loads must start from this node.
  TDB_EDGE* lab_out = get_labout_edge(node);
  return lab_out ? lab_out->get_dst_node() : node;
}

// Uses the edge lookup that tolerates clocks, so a terminal fed by the clock network also reports
// its source.
TDB_NODE* PHOPT_TDB_API::get_iterm_source_tdb_node(const CDB_ATOM_ITERM* iterm) const {
  TDB_EDGE* e = get_input_ic_edge_clk_ok(get_tdb_node_from_iterm(iterm));
  return e ? e->get_src_node() : nullptr;
}

// Results are appended, so the caller clears out if it wants a fresh list. Destinations need not
// be atom inputs; get_critical_iterm filters them itself.
void PHOPT_TDB_API::get_fanout_nodes(const CDB_ATOM_OTERM* oterm, std::vector<TDB_NODE*>& out) const {
  TDB_NODE* hookup = get_hookup_node_from_oterm(oterm);
  if (!hookup) return;
  for (auto it = hookup->begin_fanout_edges(); !it.at_end(); ++it)
    if (is_valid_edge(*it) && (*it)->get_dst_node()) out.push_back((*it)->get_dst_node());
}

// First incoming interconnect edge that is used for timing and does not start in the clock
// network. An input fed only by a clock therefore yields null, just like one with no connection.
TDB_EDGE* PHOPT_TDB_API::get_input_ic_edge(const TDB_NODE* node) const {
  if (!node) return nullptr;
  for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it) {
    TDB_EDGE* e = *it;
    if (!is_valid_edge(e) || !e->is_for_tdc() || e->deprecated_get_input_type() != TDB_NO_INPUT_PORT) continue;
    TDB_NODE* src = e->get_src_node();
    if (src && !m_tdc_incr->is_node_in_clock_network(src)) return e;
  }
  return nullptr;
}

// Looser than get_input_ic_edge: clock sources are accepted and is_for_tdc is not asked. Moves,
// source lookup and annotated delays use this one.
TDB_EDGE* PHOPT_TDB_API::get_input_ic_edge_clk_ok(const TDB_NODE* node) {
  if (!node) return nullptr;
  for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it) {
    TDB_EDGE* e = *it;
    if (is_valid_edge(e) && e->deprecated_get_input_type() == TDB_NO_INPUT_PORT && e->get_src_node()) return e;
  }
  return nullptr;
}

// Takes the first valid edge without comparing the others, so it suits nodes with a single way
// forward.
TDB_EDGE* PHOPT_TDB_API::get_fwd_cell_edge(const TDB_NODE* node) {
  if (!node) return nullptr;
  for (auto it = node->begin_fanout_edges(); !it.at_end(); ++it)
    if (is_valid_edge(*it)) return *it;
  return nullptr;
}

// Finds the one edge from an output node to an internal node, if the node has such a stage. Null
// means that the node drives its loads directly or has no usable fanout.
TDB_EDGE* PHOPT_TDB_API::get_labout_edge(const TDB_NODE* node) {
  if (!node) return nullptr;
  TDB_EDGE* the_edge = nullptr;
  int cnt = 0;
  for (auto it = node->begin_fanout_edges(); !it.at_end(); ++it) {
    TDB_EDGE* e = *it;
    if (!is_valid_edge(e)) continue;
    const TDB_NODE* dst = e->get_dst_node();
    // A direct load excludes a LAB output stage, so meeting one after an internal node was found
    // breaks the assertion.
    if (dst && (dst->is_atom_input() || dst->is_atom_output())) {
      PHOPT_ASSERT(!the_edge);
      return nullptr;
    }
    if (dst && dst->is_valid()) {
      ++cnt;
      the_edge = e;
    }
  }
  // Two internal destinations would make the hookup node ambiguous.
  PHOPT_ASSERT(cnt < 2);
  return the_edge;
}

void PHOPT_TDB_API::get_fanout_ic_edges(const TDB_NODE* node, std::vector<TDB_EDGE*>& out) {
  if (!node) return;
  // When a LAB output stage exists, the interconnect edges start behind it, so the walk continues
  // from there.
  if (TDB_EDGE* lab_out = get_labout_edge(node)) node = lab_out->get_dst_node();
  if (!node) return;
  for (auto it = node->begin_fanout_edges(); !it.at_end(); ++it)
    if (is_valid_edge(*it) && is_atom_input_node((*it)->get_dst_node())) out.push_back(*it);
}

// Covers direct loads and loads one internal node further on. It does not go through
// get_labout_edge, so a node with several internal fanouts or a mix of both kinds is accepted.
void PHOPT_TDB_API::get_all_fanout_ic_edges(const TDB_NODE* node, std::vector<TDB_EDGE*>& out) {
  if (!node) return;
  for (auto it = node->begin_fanout_edges(); !it.at_end(); ++it) {
    TDB_EDGE* e = *it;
    const TDB_NODE* dst = e ? e->get_dst_node() : nullptr;
    if (is_atom_input_node(dst)) {
      out.push_back(e);
    } else if (is_internal_node(dst)) {
      for (auto jt = dst->begin_fanout_edges(); !jt.at_end(); ++jt)
        if (is_atom_input_node((*jt)->get_dst_node())) out.push_back(*jt);
    }
  }
}

// ---------------------------------------------------------------- margins

int PHOPT_TDB_API::get_node_min_margin(const TDB_NODE* node, const PHOPT_WNS_MAP& map, bool flag) const {
  check_no_pending_atoms();
  // INT_MAX stands for no margin known. It is neutral in the minimum searches below, so missing
  // nodes never win.
  if (!node) return INT_MAX;
  return m_tdc_incr->get_node_min_margin(node, map, flag);
}

int PHOPT_TDB_API::get_min_margin(const CDB_ATOM_ITERM* iterm, const PHOPT_WNS_MAP& map) const {
  return get_node_min_margin(get_tdb_node_from_iterm(iterm), map);
}

int PHOPT_TDB_API::get_min_margin(const CDB_ATOM_OTERM* oterm, const PHOPT_WNS_MAP& map) const {
  return get_node_min_margin(get_tdb_node_from_oterm(oterm), map);
}

// Worst margin over the output nodes of the atom's timing cell. An atom without a cell, or whose
// nodes give no margin, returns INT_MAX.
int PHOPT_TDB_API::get_oterms_min_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const {
  check_no_pending_atoms();
  const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(atom->get_id());
  int m = INT_MAX;
  if (!cell) return m;
  for (uint32_t id : cell->get_output_nodes())
    if (const TDB_NODE* n = m_tdb_netlist->get_node(id)) m = std::min(m, get_node_min_margin(n, map));
  return m;
}

int PHOPT_TDB_API::get_iterms_min_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const {
  check_no_pending_atoms();
  const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(atom->get_id());
  int m = INT_MAX;
  if (!cell) return m;
  // The walk goes over the timing cell's nodes, not the atom's terminals, and each node is mapped
  // back to its terminal to leave out clock and non-data inputs.
  for (uint32_t id : cell->get_input_nodes()) {
    const TDB_NODE* n = m_tdb_netlist->get_node(id);
    if (n && counted_input(n->get_iterm())) m = std::min(m, get_node_min_margin(n, map));
  }
  return m;
}

// A flip-flop is an endpoint as well as a start point, so its inputs count too. With outputs at 40
// and inputs at -15 it reports -15, while a combinational cell reports 40.
int PHOPT_TDB_API::get_atom_min_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const {
  const int out = get_oterms_min_margin(atom, map);
  return atom->is_ff() ? std::min(out, get_iterms_min_margin(atom, map)) : out;
}

// The same value as the input margin, restricted to flip-flops by the assertion.
int PHOPT_TDB_API::get_ff_input_margin(const CDB_ATOM_NODE* atom, const PHOPT_WNS_MAP& map) const {
  PHOPT_ASSERT(atom->is_ff());
  return get_iterms_min_margin(atom, map);
}

// ---------------------------------------------------------------- slacks

int PHOPT_TDB_API::min_slack_of(const TDB_NODE* node) const {
  if (!node) return INT_MAX;
  PHOPT_WNS_MAP values;
  // A node can belong to several domains, and the smallest real worst slack among them is
  // returned. Without any domain the result stays INT_MAX.
  m_tdc_incr->get_node_domain_values(node, values, true);
  int m = INT_MAX;
  for (const auto& [domain, v] : values) m = std::min(m, v.m_real_worst_slack);
  return m;
}

int PHOPT_TDB_API::get_min_slack(const CDB_ATOM_ITERM* iterm) const { return min_slack_of(get_tdb_node_from_iterm(iterm)); }
int PHOPT_TDB_API::get_min_slack(const CDB_ATOM_OTERM* oterm) const { return min_slack_of(get_tdb_node_from_oterm(oterm)); }

// Only clock ports are left out. Unlike the input margins, the global signal type plays no part,
// so the two searches can cover different terminals.
int PHOPT_TDB_API::get_min_input_slack(const CDB_ATOM_NODE* atom) const {
  int m = INT_MAX;
  for (CDB_ATOM_ITERM* t : atom->iterms())
    if (t->get_port_type() != DB_CLOCK) m = std::min(m, get_min_slack(t));
  return m;
}

int PHOPT_TDB_API::get_min_output_slack(const CDB_ATOM_NODE* atom) const {
  int m = INT_MAX;
  for (CDB_ATOM_OTERM* o : atom->oterms()) m = std::min(m, get_min_slack(o));
  return m;
}

// Either half may be INT_MAX; the result is INT_MAX only if neither side has a slack.
int PHOPT_TDB_API::get_min_slack(const CDB_ATOM_NODE* atom) const {
  return std::min(get_min_input_slack(atom), get_min_output_slack(atom));
}

// ---------------------------------------------------------------- critical terminals

CDB_ATOM_OTERM* PHOPT_TDB_API::get_critical_oterm(const CDB_ATOM_NODE* atom, TDB_NODE** node,
                                                  const PHOPT_WNS_MAP& map) const {
  CDB_ATOM_OTERM* best = nullptr;
  TDB_NODE* best_node = nullptr;
  int best_margin = 0;
  for (CDB_ATOM_OTERM* o : atom->oterms()) {
    TDB_NODE* n = get_tdb_node_from_oterm(o);
    if (!n) continue;
    const int m = get_node_min_margin(n, map);
    // The first output with a node is taken whatever its margin, and only a strictly smaller one
    // replaces it. Margins of 12, -3 and -3 therefore select the second output.
    if (!best || m < best_margin) best = o, best_node = n, best_margin = m;
  }
  // Written even when nothing was found, so the caller sees null and not an old value.
  if (node) *node = best_node;
  return best;
}

// Searches the interconnect edges of a node for the load with the smallest margin; ties go to the
// earlier edge. The optional node output is cleared up front and set again at the end.
CDB_ATOM_ITERM* PHOPT_TDB_API::get_critical_iterm(const TDB_NODE* src, TDB_NODE** node, const PHOPT_WNS_MAP& map) const {
  if (node) *node = nullptr;
  std::vector<TDB_EDGE*> edges;
  get_fanout_ic_edges(src, edges);
  TDB_NODE* best = nullptr;
  int best_margin = 0;
  for (TDB_EDGE* e : edges) {
    TDB_NODE* d = e->get_dst_node();
    const int m = get_node_min_margin(d, map);
    if (!best || m < best_margin) best = d, best_margin = m;
  }
  if (node) *node = best;
  return best ? best->get_iterm() : nullptr;
}

CDB_ATOM_ITERM* PHOPT_TDB_API::get_critical_iterm(const CDB_ATOM_OTERM* oterm, TDB_NODE** node,
                                                  const PHOPT_WNS_MAP& map) const {
  if (node) *node = nullptr;
  std::vector<TDB_NODE*> fanout;
  get_fanout_nodes(oterm, fanout);
  TDB_NODE* best = nullptr;
  int best_margin = 0;
  for (TDB_NODE* d : fanout) {
    // The fanout list may hold other nodes as well, and only an atom input can map back to an
    // input terminal.
    if (!d->is_atom_input()) continue;
    const int m = get_node_min_margin(d, map);
    if (!best || m < best_margin) best = d, best_margin = m;
  }
  if (node) *node = best;
  return best ? best->get_iterm() : nullptr;
}

// Follows a marked path forward by one step. The map serves as a set: its integers are not
// compared, and the first marked destination in edge order is returned.
TDB_NODE* PHOPT_TDB_API::get_critical_fanout(const TDB_NODE* node, std::map<TDB_NODE*, int>& marked) {
  if (!node) return nullptr;
  for (auto it = node->begin_fanout_edges(); !it.at_end(); ++it)
    if (is_valid_edge(*it) && marked.count((*it)->get_dst_node())) return (*it)->get_dst_node();
  return nullptr;
}

// The backward counterpart, for walking the same marks from an endpoint towards its source.
TDB_NODE* PHOPT_TDB_API::get_critical_fanin(const TDB_NODE* node, std::map<TDB_NODE*, int>& marked) {
  if (!node) return nullptr;
  for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it)
    if (is_valid_edge(*it) && marked.count((*it)->get_src_node())) return (*it)->get_src_node();
  return nullptr;
}

// ---------------------------------------------------------------- clock and domain tests

bool PHOPT_TDB_API::is_node_in_clock_network(const TDB_NODE* node) const { return m_tdc_incr->is_node_in_clock_network(node); }
bool PHOPT_TDB_API::node_has_max_skew(const TDB_NODE* node) const { return m_tdc_incr->node_has_max_skew(node); }

// Looks just one edge back, so a node that is itself in the clock network but has no such source
// is not reported.
bool PHOPT_TDB_API::is_driven_by_clock_network(const TDB_NODE* node) const {
  if (!node) return false;
  for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it)
    if (is_valid_edge(*it) && m_tdc_incr->is_node_in_clock_network((*it)->get_src_node())) return true;
  return false;
}

// Decided by the timing graph and not by the port type: a data port reached by a clock counts, a
// clock port without a node does not.
bool PHOPT_TDB_API::iterm_is_clock(const CDB_ATOM_ITERM* iterm) const {
  const TDB_NODE* n = get_tdb_node_from_iterm(iterm);
  return n && m_tdc_incr->is_node_in_clock_network(n);
}

// A port the atom does not have counts as not being a clock.
bool PHOPT_TDB_API::iterm_is_clock(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const {
  const CDB_ATOM_ITERM* t = atom->get_input_term_by_type(port);
  return t && iterm_is_clock(t);
}

bool PHOPT_TDB_API::any_iterm_is_clock(const CDB_ATOM_NODE* atom) const {
  for (CDB_ATOM_ITERM* t : atom->iterms())
    if (iterm_is_clock(t)) return true;
  return false;
}

bool PHOPT_TDB_API::any_oterm_is_clock(const CDB_ATOM_NODE* atom) const {
  for (CDB_ATOM_OTERM* o : atom->oterms()) {
    const TDB_NODE* n = get_tdb_node_from_oterm(o);
    if (n && m_tdc_incr->is_node_in_clock_network(n)) return true;
  }
  return false;
}

// Asks whether a clock runs through the atom as a signal. A combinational cell qualifies by any
// input, a flip-flop by one of the listed ports or by an output. DB_CLOCK is not among those
// ports, since being clocked is normal for a flip-flop.
bool PHOPT_TDB_API::is_clock_path(const CDB_ATOM_NODE* atom) const {
  if (atom->is_lcell_comb()) return any_iterm_is_clock(atom);
  if (!atom->is_ff()) return false;
  for (DB_INPUT_PORT_TYPE p : {DB_FF_DATA, static_cast<DB_INPUT_PORT_TYPE>(33), DB_SDATA, DB_SCLR})
    if (iterm_is_clock(atom, p)) return true;
  return any_oterm_is_clock(atom);
}

bool PHOPT_TDB_API::has_domain(const TDB_NODE* node, const TDC_INCR_WNS_DOMAIN* domain, bool flag) const {
  // Needs an up-to-date graph, like the margin queries.
  check_no_pending_atoms();
  return m_tdc_incr->has_domain(node, domain, flag);
}

// The register output is tried first, then the inputs other than the clock. A flip-flop without a
// register output or without a node for it is rejected before the inputs are looked at.
bool PHOPT_TDB_API::ff_in_domain(const CDB_ATOM_NODE* atom, const TDC_INCR_WNS_DOMAIN* domain, bool flag) const {
  if (!atom || !atom->is_ff()) return false;
  const CDB_ATOM_OTERM* q = atom->get_output_term_by_type(DB_REGOUT);
  const TDB_NODE* qn = q ? get_tdb_node_from_oterm(q) : nullptr;
  if (!qn) return false;
  if (has_domain(qn, domain, flag)) return true;
  const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(atom->get_id());
  // The output node found above already shows that the atom is in the timing graph, so its cell
  // must exist.
  PHOPT_ASSERT(cell != nullptr);
  for (uint32_t id : cell->get_input_nodes()) {
    const TDB_NODE* n = m_tdb_netlist->get_node(id);
    if (n && n->get_iterm() && n->get_iterm()->get_any_usage_as() != DB_CLOCK && has_domain(n, domain, flag)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- register packing

bool PHOPT_TDB_API::is_regpack_connection(const CDB_ATOM_ITERM* iterm, bool allow_arith) {
  if (!iterm) return false;
  const CDB_ATOM_NODE* ff = iterm->get_my_node();
  // The terminal has to be the flip-flop's own data input with index 0; the pointer comparison
  // rejects its other inputs.
  if (!ff->is_ff() || ff->get_input_term_by_type(DB_FF_DATA, 0) != iterm) return false;
  const CDB_ATOM_OTERM* src = iterm->get_source(CDB_TRAVERSE::LOCAL);
  if (!src || !src->get_my_node()->is_lcell_comb()) return false;
  const CDB_ATOM_NODE* lut = src->get_my_node();
  // A cell in arithmetic mode is accepted only on request, and then only through its sum output.
  if (PHOPT_DESIGN::is_in_arithmetic_mode(lut) && (!allow_arith || src->get_port_type() != DB_SUM_OUT)) return false;
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const PHOPT_LABMGR_INTERFACE* mgr = design ? design->get_lab_mgr() : nullptr;
  if (!mgr) return false;
  int ff_ale = -1, ff_frag = -1, lut_ale = -1, lut_frag = -1;
  const int ff_lab = mgr->get_lab(ff, &ff_ale, &ff_frag);
  const int lut_lab = mgr->get_lab(lut, &lut_ale, &lut_frag);
  // Both atoms need a LAB, the same one, and the same ALE. An unplaced flip-flop has a negative
  // LAB and fails here.
  if (ff_lab < 0 || ff_lab != lut_lab || ff_ale != lut_ale) return false;
  // With equal ALE values of -1 there is no position inside the LAB to compare, so sharing the LAB
  // is enough.
  if (ff_ale == -1) return true;  // all ones for both
  int f1 = -1, f2 = -1;
  // The cell's output and fragment determine up to two fragments where the flip-flop may sit. With
  // 2 and 3 as the answer, a flip-flop in fragment 3 is packed and one in fragment 0 is not.
  design->get_ff_ale_frags(src, lut_frag, &f1, &f2);
  return ff_frag == f1 || ff_frag == f2;
}

// Cells in arithmetic mode do not count here. The optional outputs are written only on success, so
// callers must not read them after a false result.
bool PHOPT_TDB_API::is_ff_regpacked(const CDB_ATOM_NODE* atom, CDB_ATOM_OTERM** lut_oterm, CDB_ATOM_ITERM** ff_iterm) {
  if (!atom || !atom->is_ff()) return false;
  CDB_ATOM_ITERM* d = atom->get_input_term_by_type(DB_FF_DATA);
  if (!d || !is_regpack_connection(d, false)) return false;
  CDB_ATOM_OTERM* src = d->get_source(CDB_TRAVERSE::LOCAL);
  if (ff_iterm) *ff_iterm = d;
  if (lut_oterm) {
    *lut_oterm = src;
    PHOPT_ASSERT(*lut_oterm);
  }
  return true;
}

// The same question from the combinational side, which requires exactly one output. The first
// packed load in fanout order decides.
bool PHOPT_TDB_API::is_lut_regpacked(const CDB_ATOM_NODE* atom, CDB_ATOM_ITERM** ff_iterm, CDB_ATOM_OTERM** ff_oterm) {
  if (!atom || !atom->is_lcell_comb()) return false;
  CDB_ATOM_OTERM* out = only_oterm(atom);
  if (!out) return false;
  for (CDB_ATOM_ITERM* load : out->fanout(CDB_TRAVERSE::LOCAL)) {
    if (!load || !is_regpack_connection(load, false)) continue;
    CDB_ATOM_OTERM* q = only_oterm(load->get_my_node());
    // The packed flip-flop must also have exactly one output; otherwise the search ends here
    // without trying later loads.
    if (!q) return false;
    if (ff_iterm) *ff_iterm = load;
    if (ff_oterm) *ff_oterm = q;
    return true;
  }
  return false;
}

// Atoms that are neither flip-flops nor combinational cells are never packed in this sense.
bool PHOPT_TDB_API::is_atom_regpacked(const CDB_ATOM_NODE* atom) {
  if (atom->is_ff()) return is_ff_regpacked(atom, nullptr, nullptr);
  if (atom->is_lcell_comb()) return is_lut_regpacked(atom, nullptr, nullptr);
  return false;
}

// ---------------------------------------------------------------- annotated delays

int PHOPT_TDB_API::get_annotated_delay(const CDB_ATOM_ITERM* iterm) const {
  const TDB_EDGE* e = get_input_ic_edge_clk_ok(get_tdb_node_from_iterm(iterm));
  if (!e) return INT_MAX;
  int best = INT_MAX;
  // Takes the largest of the four values that are set. With a maximum rise of 120, a maximum fall
  // of 135 and both minimums unset, the result is 135.
  for (int index : {TDB_MAX_RISE, TDB_MAX_FALL, TDB_MIN_RISE, TDB_MIN_FALL}) {
    const int v = e->get_delay(index);
    if (v == INT_MAX || v == TDB_UNSET_MIN_DELAY) continue;  // either sentinel is unset
    // INT_MAX also marks that nothing was found yet. The equality test is needed because no delay
    // is greater than it.
    if (best == INT_MAX || v > best) best = v;
  }
  return best;
}

int PHOPT_TDB_API::get_annotated_min_delay(const CDB_ATOM_ITERM* iterm) const {
  const TDB_EDGE* e = get_input_ic_edge_clk_ok(get_tdb_node_from_iterm(iterm));
  if (!e) return TDB_UNSET_MIN_DELAY;
  int best = TDB_UNSET_MIN_DELAY;
  // Mirror of get_annotated_delay: the smallest set value wins, and the maximum entries count as
  // well. Minimums of 40 and unset with maximums of 120 and 135 give 40.
  for (int index : {TDB_MIN_RISE, TDB_MIN_FALL, TDB_MAX_RISE, TDB_MAX_FALL}) {
    const int v = e->get_delay(index);
    if (v == TDB_UNSET_MIN_DELAY || v == INT_MAX) continue;
    if (best == TDB_UNSET_MIN_DELAY || v < best) best = v;
  }
  return best;
}

// ---------------------------------------------------------------- node lists

void PHOPT_TDB_API::get_timing_endpoints(std::vector<TDB_NODE*>& out) {
  // The node list queries apply pending edits themselves, so unlike the margin queries they can be
  // called right after a netlist change.
  update_timing_graph();
  m_tdc_incr->get_timing_endpoints(out);
}

void PHOPT_TDB_API::get_min_margin_nodes(std::vector<TDB_NODE*>& out, const TDC_INCR_WNS_DOMAIN* domain) {
  update_timing_graph();
  // The worst-slack map is fetched after the catch-up, so margins are measured against the current
  // values and not those from before the edit.
  m_tdc_incr->get_min_margin_nodes(domain, m_tdc_incr->get_wns_map(), out);
}

void PHOPT_TDB_API::get_crit_range_nodes(int range, std::vector<std::pair<TDB_NODE*, int>>& out) {
  update_timing_graph();
  // As above, the map must be read after the update for the range to refer to current timing.
  m_tdc_incr->get_crit_range_nodes(range, m_tdc_incr->get_wns_map(), out);
}

bool PHOPT_TDB_API::nodes_are_part_of_same_subdomain(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) {
  return tdc_get_accessories()->nodes_are_part_of_same_subdomain(a, b);
}
