// Delay annotation: per-node deltas and the whole-design and per-atom annotation passes.
#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <vector>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "msg_format.h"
#include "phopt_msg.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_multithreading.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"
#include "tdb_netlist_cell.h"
#include "tdc_incr.h"

namespace {
// Debug lines of the annotation go to the optimiser's channel.
void show(const std::string& text) { phopt_msg_debug("%s", text.c_str()); }

bool has_location_index(const CDB_ATOM_NODE* atom) { return atom->get_location_index() != DEV_ILLEGAL_GLOBAL_ID; }

bool placed_pair(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return has_location_index(a) && has_location_index(b); }

// present - estimate, delay by delay. An unset present delay (either sentinel) gives no delta, and
// the difference is taken in 64 bits and held within the int range.
int delta_of(int present, int estimate) {
  if (present == TDB_UNSET_MAX_DELAY || present == TDB_UNSET_MIN_DELAY) return 0;
  const long long d = static_cast<long long>(present) - estimate;
  return static_cast<int>(std::clamp<long long>(d, -INT_MAX, INT_MAX - 1));
}

int add_held(int a, int b) {
  return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) + b, -INT_MAX, INT_MAX - 1));
}

PHOPT_DESIGN* design() { return PHOPT_DESIGN::Get(); }

int lab_of(const CDB_ATOM_NODE* atom, int* ale) {
  *ale = -1;
  return design() ? design()->get_real_lab_id(atom, ale, nullptr) : -1;
}

// Whether the annotation estimates the connection outside a place fix-up although both ends have a
// location index. After quench it does so for a LUT data input: the host's delay of a placed pair
// does not know which physical pin the input uses, so the pin rotations the optimiser saves are
// annotated by it. The estimate there asks the saved rotation, so an input without one gets the
// host's own delay back.
bool rotated_pin_estimated(const CDB_ATOM_ITERM* load, bool post_quench) {
  return post_quench && load->get_my_node()->is_lcell_comb() && cdb_is_lut_data_port(load->get_port_type());
}

bool post_quench_strategy() { return design() && design()->get_strategy() == PHOPT_STRATEGY_POST_QUENCH; }

// Whether the per-atom passes estimate the connection src -> load: under place fix-up every one (a
// LUT or register must sit at one end); otherwise one with an end that has no location index, or a
// pin the optimiser rotates (above).
bool estimate_pair(const CDB_ATOM_NODE* src, const CDB_ATOM_ITERM* load, bool fixup) {
  const CDB_ATOM_NODE* dst = load->get_my_node();
  if (!fixup) return !placed_pair(src, dst) || rotated_pin_estimated(load, post_quench_strategy());
  if (!(src->is_lcell_comb() || src->is_ff() || dst->is_lcell_comb() || dst->is_ff()))
    PHOPT_INTERNAL_ERROR("atom->is_lcell_comb() || atom->is_ff()");
  return true;
}
}  // namespace

const TDB_NETLIST_CELL* PHOPT_ANNO::annotation_cell(CDB_ATOM_NODE* atom) const {
  if (!atom) return nullptr;
  if (m_preserve_tarv && design() && design()->is_tarv_reg(atom)) return nullptr;
  return m_tdb_netlist->get_cell_from_atom_id(atom->get_id());
}

// ---------------------------------------------------------------- deltas

void PHOPT_ANNO::save_edge_delta(TDB_NODE* node, const PHOPT_TDB_4_DELAY& delta) {
  PHOPT_ASSERT(m_use_curr_anno);
  PHOPT_TDB_4_DELAY d = delta;
  if (!m_anno_rf && !m_anno_4_delays) {
    PHOPT_ASSERT(m_anno_rf || m_anno_4_delays || (delta.max_rise == delta.max_fall));
    // Where all four delays of an edge are equal, a (maximum, minimum) pair keeps its maximum for
    // all four, so the next annotation of the edge stays within that mode.
    d.min_rise = d.max_rise;
    d.min_fall = d.max_fall;
  }
  const uint32_t id = node->get_id();
  if (m_deltas.size() <= id) m_deltas.resize(static_cast<size_t>(id) + 1);
  m_deltas[id] = d;
}

void PHOPT_ANNO::get_edge_delta(TDB_NODE* node, PHOPT_TDB_4_DELAY& out) const {
  PHOPT_ASSERT(m_use_curr_anno);
  const uint32_t id = node->get_id();
  out = id < m_deltas.size() ? m_deltas[id] : PHOPT_TDB_4_DELAY();
}

void PHOPT_ANNO::clear_edge_deltas(CDB_ATOM_NODE* atom) {
  if (!m_use_curr_anno || !atom) return;
  const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(atom->get_id());
  if (!cell) return;
  for (uint32_t id : cell->get_input_nodes())
    if (id < m_deltas.size() && m_tdb_netlist->get_node(id)) m_deltas[id] = PHOPT_TDB_4_DELAY();
}

void PHOPT_ANNO::set_annotation_delta(TDB_NODE* node, int v) {
  if (m_use_curr_anno) save_edge_delta(node, PHOPT_TDB_4_DELAY{v, v, v, v});
}

void PHOPT_ANNO::set_annotation_delta(TDB_NODE* node, int max_rise, int max_fall) {
  if (!m_use_curr_anno) return;
  PHOPT_TDB_4_DELAY d;
  get_edge_delta(node, d);
  d.max_rise = max_rise;
  d.max_fall = max_fall;
  save_edge_delta(node, d);
}

int PHOPT_ANNO::get_annotation_delta(TDB_NODE* node) const {
  if (!m_use_curr_anno) return 0;
  PHOPT_TDB_4_DELAY d;
  get_edge_delta(node, d);
  return d.max_rise;
}

void PHOPT_ANNO::inherit_edge_delta(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) {
  if (!m_use_curr_anno || !design() || !design()->get_tdb_api()) return;
  const PHOPT_TDB_API* api = design()->get_tdb_api();
  TDB_NODE* a = api->get_tdb_node_from_iterm(from);
  TDB_NODE* b = api->get_tdb_node_from_iterm(to);
  if (!a || !b) return;
  PHOPT_TDB_4_DELAY d;
  get_edge_delta(a, d);
  save_edge_delta(b, d);
  if (m_show_anno) show(msg_format("INHERIT DELTA: %d (dst_node %u -> %u)", d.max_rise, a->get_id(), b->get_id()));
}

void PHOPT_ANNO::inherit_edge_delta(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  if (!m_use_curr_anno || !from || !to || !design()) return;
  CDB_ATOM_NODE* a = from->get_my_node();
  CDB_ATOM_NODE* b = to->get_my_node();
  const TDB_NETLIST_CELL* ca = m_tdb_netlist->get_cell_from_atom_id(a->get_id());
  const TDB_NETLIST_CELL* cb = m_tdb_netlist->get_cell_from_atom_id(b->get_id());
  if (!ca || !cb) return;
  auto node_of = [this](const TDB_NETLIST_CELL* cell, const CDB_ATOM_ITERM* t) -> TDB_NODE* {
    for (uint32_t id : cell->get_input_nodes())
      if (TDB_NODE* n = m_tdb_netlist->get_node(id); n && n->get_iterm() == t) return n;
    return nullptr;
  };
  for (CDB_ATOM_ITERM* t : a->iterms()) {
    CDB_ATOM_ITERM* eq = design()->get_equiv_iterm(b, t);
    if (!eq) continue;
    TDB_NODE* na = node_of(ca, t);
    TDB_NODE* nb = node_of(cb, eq);
    if (!na || !nb) continue;
    PHOPT_TDB_4_DELAY d;
    get_edge_delta(na, d);
    save_edge_delta(nb, d);
    if (m_show_anno) show(msg_format("INHERIT DELTA: %d (dst_node %u -> %u)", d.max_rise, na->get_id(), nb->get_id()));
  }
}

// ---------------------------------------------------------------- edges

void PHOPT_ANNO::notify_edge_changed(TDB_EDGE* edge) const {
  PHOPT_DESIGN* d = design();
  PHOPT_TDB_API* api = d ? d->get_tdb_api() : nullptr;
  if (api && api->get_tdb_netlist() == m_tdb_netlist && api->get_tdc_incr()) api->get_tdc_incr()->edge_dst_node_changed(edge);
}

void PHOPT_ANNO::annotate_edge(TDB_EDGE* edge, int max_rise, int max_fall, int min_rise, int min_fall, bool no_notify) {
  if (!m_anno_rf && !m_anno_4_delays) {
    PHOPT_ASSERT(m_anno_rf || m_anno_4_delays || (max_rise == min_rise));
    PHOPT_ASSERT(m_anno_rf || m_anno_4_delays || (max_fall == min_fall));
    PHOPT_ASSERT(m_anno_rf || m_anno_4_delays || (max_rise == max_fall));
  }
  const int q[4] = {max_rise, min_rise, max_fall, min_fall};
  edge->set_4_delays(q);
  if (!no_notify) notify_edge_changed(edge);
}

// Host choice: an edge is an interconnect edge when its input-port type is "no port"; its load is
// the destination node's input terminal, which must have a source across hierarchy.
CDB_ATOM_ITERM* PHOPT_ANNO::eligible_load(const TDB_EDGE* edge) const {
  if (!edge || !edge->is_valid() || !edge->is_for_tdc() || !edge->is_interconnect()) return nullptr;
  const TDB_NODE* dst = edge->get_dst_node();
  CDB_ATOM_ITERM* load = dst ? dst->get_iterm() : nullptr;
  if (!load || !load->get_my_node()) return nullptr;
  CDB_ATOM_OTERM* src = load->get_source(CDB_TRAVERSE::HIERARCHICAL);
  return src && src->get_my_node() ? load : nullptr;
}

bool PHOPT_ANNO::locate(PHOPT_DELAY_HINT& hint, const CDB_ATOM_OTERM* src, const CDB_ATOM_ITERM* dst) const {
  if (m_tambre) return true;
  if (!design()) return false;
  return design()->get_oterm_location(src, &hint.x1, &hint.y1) && design()->get_iterm_location(dst, &hint.x2, &hint.y2);
}

void PHOPT_ANNO::add_delta(TDB_NODE* node, PHOPT_TDB_4_DELAY& q) const {
  if (!m_use_curr_anno) return;
  PHOPT_TDB_4_DELAY d;
  get_edge_delta(node, d);
  q.max_rise = add_held(q.max_rise, d.max_rise);
  q.max_fall = add_held(q.max_fall, d.max_fall);
  // Without separate delays all four stay equal, so the minimum delays take the delta as well.
  if (m_anno_use_min_delta || (!m_anno_rf && !m_anno_4_delays)) {
    q.min_rise = add_held(q.min_rise, d.min_rise);
    q.min_fall = add_held(q.min_fall, d.min_fall);
  }
  if (m_show_anno) show(msg_format("USE DELTA: %d (dst_node %u)", d.max_rise, node->get_id()));
}

void PHOPT_ANNO::annotate_estimate(TDB_EDGE* edge, const PHOPT_DELAY_HINT& hint, bool no_notify) {
  PHOPT_TDB_4_DELAY q;
  get_ic_delay(hint, q);
  add_delta(edge->get_dst_node(), q);
  if (m_show_anno)
    show(msg_format("ANNO: fdi [%d,%d] -> [%d,%d] = %d (edge %u)", hint.x1, hint.y1, hint.x2, hint.y2, q.max_rise,
                    edge->get_id()));
  annotate_edge(edge, q.max_rise, q.max_fall, q.min_rise, q.min_fall, no_notify);
}

// Host choice: outside a place-fixup recompile an edge whose ends have no location is skipped (the
// per-atom passes do the same), instead of stopping on the missing coordinate.
int PHOPT_ANNO::annotate_edge_delays() {
  const bool fixup = phopt_host_is_recompile_place_fixup();
  const bool post_quench = post_quench_strategy();
  int annotated = 0;
  // The edges to handle: eligible ones, outside a place-fixup only those whose two atoms do not both
  // have a location index or that end on a rotatable LUT pin after quench (after legalisation that
  // passes over most other edges). The test only
  // reads, so a large netlist is tested on the optimiser's threads, chunk by chunk of ids; the edges
  // found are then handled here one by one in id order.
  constexpr uint32_t CHUNK = 1u << 15;
  const uint32_t edges = m_tdb_netlist->get_edge_count();
  std::vector<std::vector<uint32_t>> found((edges + CHUNK - 1) / CHUNK);
  auto scan = [&](unsigned long chunk) {
    const uint32_t end = static_cast<uint32_t>(std::min<unsigned long>(edges, (chunk + 1) * CHUNK));
    for (uint32_t id = static_cast<uint32_t>(chunk * CHUNK); id < end; ++id) {
      const CDB_ATOM_ITERM* load = eligible_load(m_tdb_netlist->get_edge(id));
      if (!load) continue;
      if (!fixup && placed_pair(load->get_source(CDB_TRAVERSE::HIERARCHICAL)->get_my_node(), load->get_my_node()) &&
          !rotated_pin_estimated(load, post_quench))
        continue;
      found[chunk].push_back(id);
    }
  };
  if (found.size() > 1) {
    PHOPT_MULTITHREADING threads;
    threads.PhoptParallelTask(std::function<void(unsigned long)>(scan), found.size());
  } else if (!found.empty()) {
    scan(0);
  }
  std::vector<uint32_t> ids;
  for (const std::vector<uint32_t>& chunk : found) ids.insert(ids.end(), chunk.begin(), chunk.end());
  found = {};
  for (uint32_t id : ids) {
    TDB_EDGE* edge = m_tdb_netlist->get_edge(id);
    CDB_ATOM_ITERM* load = eligible_load(edge);
    CDB_ATOM_OTERM* src = load->get_source(CDB_TRAVERSE::HIERARCHICAL);
    CDB_ATOM_NODE* src_atom = src->get_my_node();
    CDB_ATOM_NODE* dst_atom = load->get_my_node();
    if (m_preserve_tarv && design() && (design()->is_tarv_reg(src_atom) || design()->is_tarv_reg(dst_atom))) continue;
    PHOPT_DELAY_HINT hint;
    hint.iterm = load;
    TDB_NODE* dst = edge->get_dst_node();
    if (!fixup) {
      if (!locate(hint, src, load)) continue;
      PHOPT_TDB_4_DELAY q;
      const int d = get_ic_delay(hint, q);
      if (m_use_curr_anno) {
        const int e = delta_of(edge->get_max_delay(), d);
        save_edge_delta(dst, PHOPT_TDB_4_DELAY{e, e, e, e});
        continue;
      }
      if (m_show_anno)
        show(msg_format("ANNO: fdi [%d,%d] -> [%d,%d] = %d (edge %u)", hint.x1, hint.y1, hint.x2, hint.y2, d, id));
      const int v[4] = {q.max_rise, q.min_rise, q.max_fall, q.min_fall};
      const int all[4] = {d, d, d, d};
      edge->set_4_delays(m_anno_4_delays ? v : all);
      ++annotated;
      continue;
    }
    if (!locate(hint, src, load)) continue;
    hint.src_lab = lab_of(src_atom, &hint.src_ale);
    hint.dst_lab = lab_of(dst_atom, &hint.dst_ale);
    PHOPT_TDB_4_DELAY q;
    get_ic_delay(hint, q);
    if (edge->deprecated_get_input_type() == TDB_NO_INPUT_PORT) edge->set_second_word(edge->get_second_word() & ~0x30000u);
    PHOPT_ASSERT(m_anno_rf);
    int p[4];
    edge->get_4_delays(p);
    save_edge_delta(dst, PHOPT_TDB_4_DELAY{delta_of(p[0], q.max_rise), delta_of(p[1], q.min_rise),
                                           delta_of(p[2], q.max_fall), delta_of(p[3], q.min_fall)});
  }
  if (m_show_anno) show(msg_format("Annotated %d edges with FDI delays", annotated));
  return annotated;
}

int PHOPT_ANNO::annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm, bool no_notify) {
  const TDB_NETLIST_CELL* cell = annotation_cell(atom);
  if (!cell) return 0;
  const bool fixup = phopt_host_is_recompile_place_fixup();
  int ale = -1;
  const int lab = lab_of(atom, &ale);
  int annotated = 0;
  const std::vector<uint32_t> inputs = cell->get_input_nodes();
  for (uint32_t nid : inputs) {
    TDB_NODE* node = m_tdb_netlist->get_node(nid);
    CDB_ATOM_ITERM* t = node ? node->get_iterm() : nullptr;
    if (!t || (iterm && t != iterm)) continue;
    PHOPT_DELAY_HINT hint;
    hint.iterm = t;
    if (!m_tambre && !(design() && design()->get_iterm_location(t, &hint.x2, &hint.y2))) continue;
    std::vector<TDB_EDGE*> fanin;
    for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it) fanin.push_back(*it);
    for (TDB_EDGE* edge : fanin) {
      if (!eligible_load(edge) || edge->deprecated_get_input_type() != TDB_NO_INPUT_PORT) continue;
      CDB_ATOM_OTERM* src = t->get_source(CDB_TRAVERSE::HIERARCHICAL);
      CDB_ATOM_NODE* src_atom = src->get_my_node();
      if (m_preserve_tarv && design()->is_tarv_reg(src_atom)) continue;
      if (!estimate_pair(src_atom, t, fixup)) continue;
      if (!m_tambre && !design()->get_oterm_location(src, &hint.x1, &hint.y1)) continue;
      hint.src_lab = lab_of(src_atom, &hint.src_ale);
      hint.dst_lab = lab;
      hint.dst_ale = ale;
      annotate_estimate(edge, hint, no_notify);
      ++annotated;
    }
  }
  if (m_show_anno) show(msg_format("Annotated %d input edges with FDI delays", annotated));
  return annotated;
}

int PHOPT_ANNO::annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm,
                                            const std::vector<CDB_ATOM_ITERM*>* loads) {
  const TDB_NETLIST_CELL* cell = annotation_cell(atom);
  if (!cell) return 0;
  const bool fixup = phopt_host_is_recompile_place_fixup();
  int ale = -1;
  const int lab = lab_of(atom, &ale);
  // Accepted loads; a load on a hierarchical atom stands for its loads across the boundary.
  std::set<const CDB_ATOM_ITERM*> accepted;
  if (loads)
    for (CDB_ATOM_ITERM* l : *loads) {
      if (!l) continue;
      if (cdb_is_hierarchical(l->get_my_node()) && design()) {
        std::vector<CDB_ATOM_ITERM*> right;
        design()->get_rightside_loads(l, right);
        accepted.insert(right.begin(), right.end());
      } else {
        accepted.insert(l);
      }
    }
  int annotated = 0;
  const std::vector<uint32_t> outputs = cell->get_output_nodes();
  for (uint32_t nid : outputs) {
    TDB_NODE* node = m_tdb_netlist->get_node(nid);
    CDB_ATOM_OTERM* o = node ? node->get_oterm() : nullptr;
    if (!o || (oterm && o != oterm)) continue;
    PHOPT_DELAY_HINT base;
    if (!m_tambre && !(design() && design()->get_oterm_location(o, &base.x1, &base.y1))) continue;
    std::vector<TDB_EDGE*> edges;
    PHOPT_TDB_API::get_all_fanout_ic_edges(node, edges);
    for (TDB_EDGE* edge : edges) {
      CDB_ATOM_ITERM* load = eligible_load(edge);
      if (!load || (loads && !accepted.count(load))) continue;
      CDB_ATOM_NODE* sink = load->get_my_node();
      if (sink->is_deleted()) continue;
      if (m_preserve_tarv && design()->is_tarv_reg(sink)) continue;
      PHOPT_DELAY_HINT hint = base;
      hint.iterm = load;
      hint.src_lab = lab;
      hint.src_ale = ale;
      hint.dst_lab = lab_of(sink, &hint.dst_ale);
      if (!estimate_pair(atom, load, fixup)) continue;
      if (!m_tambre && !design()->get_iterm_location(load, &hint.x2, &hint.y2)) continue;
      annotate_estimate(edge, hint, false);
      ++annotated;
    }
  }
  if (m_show_anno) show(msg_format("Annotated %d output edges with FDI delays", annotated));
  return annotated;
}

void PHOPT_ANNO::annotate_edge_delays(CDB_ATOM_NODE* atom) {
  annotate_input_edge_delays(atom, nullptr, false);
  annotate_output_edge_delays(atom, nullptr, nullptr);
}
