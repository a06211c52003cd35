/*
 * Provides the editing workers' upkeep directly on an atom netlist, with a timer of its own, a
 * delay model and an optional LAB manager in place of the design model. Connection edits go
 * straight to the timer. In direct mode the annotation methods find interconnect edges and pass
 * them to annotate_edge, which adds the stored delta to the model's delay. In taint mode those
 * methods return at once, and update_timing replaces the timer when atoms or nets have been
 * reported. Without a LAB manager atoms count as unplaced.
 */
#include "phopt_amu_host_upkeep.h"

#include <algorithm>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "msg_internal_error.h"
#include "phopt_labmgr_interface.h"
#include "tdb_atom_timing_source.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"

// Direct mode starts with the current annotation in use, taint mode without it. The closing update
// gives the timer a first result before any edit arrives.
PHOPT_AMU_HOST_UPKEEP::PHOPT_AMU_HOST_UPKEEP(CDB_ATOM_NETLIST* netlist, PHOPT_LABMGR_INTERFACE* labmgr, bool taint,
                                             int strategy)
    : m_netlist(netlist),
      m_labmgr(labmgr),
      m_taint(taint),
      m_strategy(strategy),
      m_curr_anno(!taint),
      m_tdc(TDC_INCR::create_tdc_incr(std::make_unique<TDB_ATOM_TIMING_SOURCE>(netlist, nullptr))) {
  m_tdc->update();
}

PHOPT_AMU_HOST_UPKEEP::~PHOPT_AMU_HOST_UPKEEP() = default;

// In taint mode a rebuild happens only if something was reported; otherwise the existing timer is
// just updated. A rebuild replaces the timing netlist, so TDB_NODE pointers fetched before this
// call must not be used after it.
void PHOPT_AMU_HOST_UPKEEP::update_timing() {
  if (m_taint && !(m_added.empty() && m_deleted.empty() && m_nets.empty())) {
    // The reported atoms and nets are rebuilt; the stand-in rebuilds the whole timing netlist.
    m_tdc.reset();
    // The deltas in m_deltas are keyed by atom terminal and not by timing node, so they survive
    // the change of timer.
    m_tdc.reset(TDC_INCR::create_tdc_incr(std::make_unique<TDB_ATOM_TIMING_SOURCE>(m_netlist, nullptr)));
    // The sets are emptied with the rebuild; otherwise the next call would rebuild again without a
    // new edit.
    m_added.clear();
    m_deleted.clear();
    m_nets.clear();
    for (const CDB_ATOM_NODE* a : m_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
      annotate_edge_delays(const_cast<CDB_ATOM_NODE*>(a));
  }
  m_tdc->update();
}

// Incremental mode is off for just this one update, so the timer does not limit itself to changed
// edges, and is switched on again for the edits that follow.
void PHOPT_AMU_HOST_UPKEEP::full_update_timing() {
  m_tdc->set_incremental_mode(false);
  for (const CDB_ATOM_NODE* a : m_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
    annotate_edge_delays(const_cast<CDB_ATOM_NODE*>(a));
  m_tdc->update();
  m_tdc->set_incremental_mode(true);
}

TDB_NODE* PHOPT_AMU_HOST_UPKEEP::node_of(const CDB_ATOM_ITERM* iterm) const {
  return iterm ? m_tdc->get_source()->get_node(iterm) : nullptr;
}

TDB_NODE* PHOPT_AMU_HOST_UPKEEP::node_of(const CDB_ATOM_OTERM* oterm) const {
  return oterm ? m_tdc->get_source()->get_node(oterm) : nullptr;
}

// A node with a terminal names its atom through it, output side first. Only nodes without any
// terminal need the lookup by atom id in the source.
CDB_ATOM_NODE* PHOPT_AMU_HOST_UPKEEP::atom_of(const TDB_NODE* node) const {
  if (!node) return nullptr;
  if (node->get_oterm()) return node->get_oterm()->get_my_node();
  if (node->get_iterm()) return node->get_iterm()->get_my_node();
  return m_tdc->get_source()->get_atom(node->get_atom_id());
}

// A known source node is used as it is; this matters when the load hangs on a particular timing
// node. With a null src the timer finds the node from the driver terminal.
void PHOPT_AMU_HOST_UPKEEP::connect(TDB_NODE* src, CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) {
  if (src)
    m_tdc->connect(src, load);
  else
    m_tdc->connect(driver, load);
}

void PHOPT_AMU_HOST_UPKEEP::disconnect(CDB_ATOM_ITERM* load) { m_tdc->disconnect(load); }

void PHOPT_AMU_HOST_UPKEEP::move_tdb_load(CDB_ATOM_ITERM* load, CDB_ATOM_OTERM* driver) {
  m_tdc->move_load(driver, load);
}

// Follows the netlist's fanout, not the timing edges, so the result reflects netlist edits already
// made. Loads without a timing node are left out, and the list can be shorter than the fanout.
std::vector<TDB_NODE*> PHOPT_AMU_HOST_UPKEEP::get_fanout_nodes(CDB_ATOM_OTERM* oterm) {
  std::vector<TDB_NODE*> out;
  for (CDB_ATOM_ITERM* l : oterm->get_raw_fanout())
    if (TDB_NODE* n = node_of(l)) out.push_back(n);
  return out;
}

// Each node must belong to an input terminal and have an interconnect fanin edge, since that edge
// is what moves. The check is made node by node, so nodes earlier in the list have already moved
// when a later one raises the error.
void PHOPT_AMU_HOST_UPKEEP::move_nodes(CDB_ATOM_OTERM* to, const std::vector<TDB_NODE*>& nodes) {
  for (TDB_NODE* n : nodes) {
    bool has_ic = false;
    for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it) has_ic = has_ic || (*it)->is_interconnect();
    if (!has_ic || !n->get_iterm()) MSG_INTERNAL_ERROR::report("edge", "PHOPT", __FILE__, __LINE__);
    m_tdc->move_load(to, n->get_iterm());
  }
}

void PHOPT_AMU_HOST_UPKEEP::dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) { m_tdc->dup_oterm(from, to); }

void PHOPT_AMU_HOST_UPKEEP::delete_atom(CDB_ATOM_NODE* atom) { m_tdc->delete_atom(atom); }

void PHOPT_AMU_HOST_UPKEEP::delete_iterm(CDB_ATOM_ITERM* iterm) { m_tdc->delete_iterm(node_of(iterm), iterm); }

void PHOPT_AMU_HOST_UPKEEP::inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) {
  m_tdc->inherit_iterm_delay(from, to);
}

// Installs the whole atom that owns the terminal. A terminal that already has a timing node is
// left alone, so a repeated call does nothing.
void PHOPT_AMU_HOST_UPKEEP::install_timing_graph(CDB_ATOM_OTERM* oterm) {
  if (!oterm || node_of(oterm)) return;
  if (auto* src = dynamic_cast<TDB_ATOM_TIMING_SOURCE*>(m_tdc->get_source())) src->install_atom(oterm->get_my_node());
}

// Ids are kept instead of pointers, so an entry stays usable after its atom is gone.
void PHOPT_AMU_HOST_UPKEEP::notify_add_atom(CDB_ATOM_NODE* atom) { m_added.insert(atom->get_id()); }

// An atom added and then deleted counts only as deleted: after both notices for id 7, m_added
// lacks 7 and m_deleted holds it, which still makes a taint update rebuild.
void PHOPT_AMU_HOST_UPKEEP::notify_delete_atom(CDB_ATOM_NODE* atom) {
  m_added.erase(atom->get_id());
  m_deleted.insert(atom->get_id());
}

// A net is recorded by the id of its driving atom, so two outputs of one atom share an entry.
void PHOPT_AMU_HOST_UPKEEP::notify_modified_net(CDB_ATOM_OTERM* driver) {
  if (driver) m_nets.insert(driver->get_my_node()->get_id());
}

// Counts the request and changes no delay.
void PHOPT_AMU_HOST_UPKEEP::update_ale_delays(PHOPT_ALE_ID ale) {
  // Delays inside an ALE only differ from the cell model in the post-fit phase.
  if (m_strategy == 8 && ale.first >= 0 && ale.second >= 0) ++m_ale_updates;
}

TDB_NODE* PHOPT_AMU_HOST_UPKEEP::get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) { return node_of(iterm); }

// Skips fanin edges that are not interconnect and returns the source of the first that is. Null
// means no timing node or no connection.
TDB_NODE* PHOPT_AMU_HOST_UPKEEP::get_iterm_source_tdb_node(const CDB_ATOM_ITERM* iterm) {
  TDB_NODE* n = node_of(iterm);
  if (!n) return nullptr;
  for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it)
    if ((*it)->is_interconnect()) return (*it)->get_src_node();
  return nullptr;
}

// Computes the delay afresh from the model, adds the delta and writes the result if it differs.
// Since the delta is never added to the edge's present value, repeated calls do not accumulate: a
// model delay of 300 with a delta of 50 gives 350 each time.
void PHOPT_AMU_HOST_UPKEEP::annotate_edge(uint32_t edge_id, const CDB_ATOM_NODE* driver, const CDB_ATOM_NODE* load) {
  TDB_NETLIST* nl = m_tdc->get_tdb_netlist();
  TDB_EDGE* e = nl->get_edge(edge_id);
  if (!e || !driver || !load) return;
  // The order is max rise, min rise, max fall, min fall; the delta additions below depend on it.
  int q[4];
  // When the edge ends at a terminal of the load atom, the model is asked for that terminal;
  // otherwise only the pair of atoms is known.
  const CDB_ATOM_ITERM* t = e->get_dst_node() ? e->get_dst_node()->get_iterm() : nullptr;
  if (t && t->get_my_node() == load)
    m_delay_model.interconnect_to(driver, t, q);
  else
    m_delay_model.interconnect(driver, load, q);
  if (t) {
    auto it = m_deltas.find(t);
    if (it != m_deltas.end()) {
      q[0] += it->second.max_rise;
      q[1] += it->second.min_rise;
      q[2] += it->second.max_fall;
      q[3] += it->second.min_fall;
    }
  }
  int now[4];
  e->get_4_delays(now);
  // Equal delays are not written, so an unchanged edge is left untouched.
  if (!std::equal(q, q + 4, now)) nl->set_4_delays(edge_id, q);
}

void PHOPT_AMU_HOST_UPKEEP::annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm) {
  if (m_taint) return;  // taint mode: the next update rebuilds and annotates
  for (CDB_ATOM_ITERM* t : atom->iterms()) {
    if (iterm && t != iterm) continue;
    TDB_NODE* n = node_of(t);
    if (!n) continue;
    // Edge ids and drivers are collected first, so no edge iterator is in use while annotate_edge
    // writes delays.
    std::vector<std::pair<uint32_t, CDB_ATOM_NODE*>> edges;
    for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it)
      if ((*it)->is_interconnect()) edges.push_back({(*it)->get_id(), atom_of((*it)->get_src_node())});
    for (auto& [e, drv] : edges) annotate_edge(e, drv, atom);
  }
}

// A null oterm means all outputs and a null loads means all loads. An empty loads list is
// different: it matches nothing, so no edge is annotated.
void PHOPT_AMU_HOST_UPKEEP::annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm,
                                                        const std::vector<CDB_ATOM_ITERM*>* loads) {
  if (m_taint) return;
  for (CDB_ATOM_OTERM* o : atom->oterms()) {
    if (oterm && o != oterm) continue;
    TDB_NODE* n = node_of(o);
    if (!n) continue;
    std::vector<std::pair<uint32_t, TDB_NODE*>> edges;
    for (auto it = n->begin_fanout_edges(); !it.at_end(); ++it)
      if ((*it)->is_interconnect()) edges.push_back({(*it)->get_id(), (*it)->get_dst_node()});
    for (auto& [e, dst] : edges) {
      if (loads && (!dst || std::find(loads->begin(), loads->end(), dst->get_iterm()) == loads->end())) continue;
      annotate_edge(e, atom, atom_of(dst));
    }
  }
}

void PHOPT_AMU_HOST_UPKEEP::annotate_edge_delays(CDB_ATOM_NODE* atom) {
  annotate_input_edge_delays(atom, nullptr);
  annotate_output_edge_delays(atom, nullptr, nullptr);
}

void PHOPT_AMU_HOST_UPKEEP::annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) {
  phopt_write_cell_delay(edge, delay);
  // The delay is written on the edge itself, so the timer has to be told afterwards that the
  // edge's destination changed.
  m_tdc->edge_dst_node_changed(edge);
}

void PHOPT_AMU_HOST_UPKEEP::veto_route_preservation(CDB_ATOM_NODE* atom) { m_vetoes.insert(atom->get_id()); }

void PHOPT_AMU_HOST_UPKEEP::veto_fanin_route_preservation(CDB_ATOM_NODE* atom) {
  m_fanin_vetoes.insert(atom->get_id());
}

PHOPT_ALE_ID PHOPT_AMU_HOST_UPKEEP::get_real_lab_id(const CDB_ATOM_NODE* atom) {
  if (!m_labmgr || !atom) return {-1, -1};
  int ale = -1;
  int lab = m_labmgr->get_lab(atom, &ale, nullptr);
  return {lab, lab < 0 ? -1 : ale};
}

void PHOPT_AMU_HOST_UPKEEP::mark_ale_dirty(PHOPT_ALE_ID ale) {
  if (m_labmgr && ale.first >= 0 && ale.second >= 0) m_labmgr->mark_ale_dirty(ale.first, ale.second);
}

// Fragments 0 and 3 of an ALE are partners; an atom in another fragment, or unplaced, has none.
CDB_ATOM_NODE* PHOPT_AMU_HOST_UPKEEP::get_partner_lut(const CDB_ATOM_NODE* atom) {
  if (!m_labmgr) return nullptr;
  int ale = -1, frag = -1;
  const int lab = m_labmgr->get_lab(atom, &ale, &frag);
  if (lab < 0 || ale < 0 || (frag != 0 && frag != 3)) return nullptr;
  std::vector<CDB_ATOM_NODE*> slots;
  m_labmgr->get_lab_slots(lab, &slots);
  // Slots are numbered ALE by ALE. If frag_per_ale() were 6, an atom in ALE 2 at fragment 0 would
  // have its partner in slot 2 * 6 + 3 = 15, and one at fragment 3 in slot 12.
  const size_t slot = static_cast<size_t>(ale * m_labmgr->frag_per_ale() + (frag == 0 ? 3 : 0));
  return slot < slots.size() ? slots[slot] : nullptr;
}

bool PHOPT_AMU_HOST_UPKEEP::is_in_arithmetic_mode(const CDB_ATOM_NODE* atom) { return atom->is_arithmetic(); }

bool PHOPT_AMU_HOST_UPKEEP::is_in_extended_mode(const CDB_ATOM_NODE* atom) { return atom->test_bit(44); }

// Returns -1 when the environment has no boundary port manager.
int PHOPT_AMU_HOST_UPKEEP::get_boundary_port_id(const CDB_ATOM_ITERM* iterm) {
  FITCC_BOUNDARY_PORT_MANAGER* bpm = FITCC_ENV::get()->get_boundary_port_manager();
  return bpm ? bpm->get_boundary_port_id(iterm) : -1;
}

bool PHOPT_AMU_HOST_UPKEEP::has_a2c_metadata(const CDB_ATOM_ITERM* iterm) {
  return m_labmgr && m_labmgr->has_a2c_metadata(iterm);
}

void PHOPT_AMU_HOST_UPKEEP::set_a2c_metadata(CDB_ATOM_ITERM* iterm, bool on) {
  if (m_labmgr) m_labmgr->set_a2c_metadata(iterm, on);
}

// A missing node, a node without input terminal and a terminal without entry all give the default
// delta.
PHOPT_TDB_4_DELAY PHOPT_AMU_HOST_UPKEEP::get_annotation_delta(const TDB_NODE* node) {
  auto it = node && node->get_iterm() ? m_deltas.find(node->get_iterm()) : m_deltas.end();
  return it == m_deltas.end() ? PHOPT_TDB_4_DELAY() : it->second;
}

// Storing the default delta erases the entry, so the map lists only terminals with a real one. The
// edge keeps its delay until it is next annotated, so callers must re-annotate the input for the
// change to show.
void PHOPT_AMU_HOST_UPKEEP::set_annotation_delta(TDB_NODE* node, const PHOPT_TDB_4_DELAY& delta) {
  if (!node || !node->get_iterm()) return;
  if (delta == PHOPT_TDB_4_DELAY())
    m_deltas.erase(node->get_iterm());
  else
    m_deltas[node->get_iterm()] = delta;
}

// Keyed by atom name and port name, so the order does not depend on pointer values.
std::map<std::string, PHOPT_TDB_4_DELAY> PHOPT_AMU_HOST_UPKEEP::annotation_deltas() const {
  std::map<std::string, PHOPT_TDB_4_DELAY> out;
  for (const auto& [t, d] : m_deltas) out[t->get_my_node()->get_name() + "|" + t->get_wysiwyg_port_name()] = d;
  return out;
}
