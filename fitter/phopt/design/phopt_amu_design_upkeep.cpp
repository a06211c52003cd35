/*
 * Forwards the editing workers' upkeep calls to the design model and to the timing facade fetched
 * from it once at construction, adding null handling, mode tests and small conversions of
 * arguments and results. In taint mode the annotation of atoms and terminals and the re-timing
 * after a placement change are skipped, while connection edits and change notices still go
 * through. In direct mode placement_changed drives the timer's source itself and then reports the
 * changed edges to the timer. Annotation deltas take part only while the current annotation is in
 * use.
 */
#include "phopt_amu_design_upkeep.h"

#include "cdb_atom_node.h"
#include "lchip_tarv_manager.h"
#include "msg_internal_error.h"
#include "phopt_anno.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
#include "tdb_atom_timing_source.h"
#include "tdc_incr.h"

namespace {

// Runs inside the member initialisers. m_design is declared before m_tdb, so both the design and
// its facade are tested before the constructor stores the facade. A design without a timing facade
// counts as no design at all.
PHOPT_DESIGN* checked(PHOPT_DESIGN* design) {
  if (!design || !design->get_tdb_api()) MSG_INTERNAL_ERROR::report("design", "PHOPT", __FILE__, __LINE__);
  return design;
}

}  // namespace

PHOPT_AMU_DESIGN_UPKEEP::PHOPT_AMU_DESIGN_UPKEEP() : PHOPT_AMU_DESIGN_UPKEEP(PHOPT_DESIGN::Get()) {}

PHOPT_AMU_DESIGN_UPKEEP::PHOPT_AMU_DESIGN_UPKEEP(PHOPT_DESIGN* design)
    : m_design(checked(design)), m_tdb(design->get_tdb_api()) {}

// Asked anew on each call and may be null, so users test it through use_curr_anno() first.
PHOPT_ANNO* PHOPT_AMU_DESIGN_UPKEEP::anno() const { return m_tdb->get_anno(); }

// ---------------------------------------------------------------- timing facade

bool PHOPT_AMU_DESIGN_UPKEEP::use_tdc_taint() const { return m_tdb->is_taint_mode(); }

void PHOPT_AMU_DESIGN_UPKEEP::full_update_timing() { m_tdb->full_update_timing(true); }

void PHOPT_AMU_DESIGN_UPKEEP::connect(TDB_NODE* src, CDB_ATOM_OTERM* driver, CDB_ATOM_ITERM* load) {
  m_tdb->connect(driver, src, load);
}

void PHOPT_AMU_DESIGN_UPKEEP::disconnect(CDB_ATOM_ITERM* load) { m_tdb->disconnect(load); }

void PHOPT_AMU_DESIGN_UPKEEP::disconnect_alt(CDB_ATOM_ITERM* load) { m_tdb->disconnect_alt(load); }

void PHOPT_AMU_DESIGN_UPKEEP::move_tdb_load(CDB_ATOM_ITERM* load, CDB_ATOM_OTERM* driver) {
  m_tdb->move_tdb_load(driver, load);
}

// The result is the caller's own list, so it stays intact while the nodes in it are moved to
// another driver.
std::vector<TDB_NODE*> PHOPT_AMU_DESIGN_UPKEEP::get_fanout_nodes(CDB_ATOM_OTERM* oterm) {
  std::vector<TDB_NODE*> out;
  m_tdb->get_fanout_nodes(oterm, out);
  return out;
}

// The facade gets a copy, so the caller's list keeps its content and order whatever the facade
// does with its argument.
void PHOPT_AMU_DESIGN_UPKEEP::move_nodes(CDB_ATOM_OTERM* to, const std::vector<TDB_NODE*>& nodes) {
  std::vector<TDB_NODE*> copy = nodes;
  m_tdb->move_nodes(to, copy);
}

void PHOPT_AMU_DESIGN_UPKEEP::dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) { m_tdb->dup_oterm(from, to); }

void PHOPT_AMU_DESIGN_UPKEEP::delete_atom(CDB_ATOM_NODE* atom) { m_tdb->delete_atom(atom); }

void PHOPT_AMU_DESIGN_UPKEEP::delete_iterm(CDB_ATOM_ITERM* iterm) { m_tdb->delete_iterm(iterm); }

void PHOPT_AMU_DESIGN_UPKEEP::inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) {
  m_tdb->inherit_iterm_delay(from, to);
}

// A null terminal is dropped here and does not reach the facade.
void PHOPT_AMU_DESIGN_UPKEEP::install_timing_graph(CDB_ATOM_OTERM* oterm) {
  if (oterm) m_tdb->install_timing_graph(oterm);
}

void PHOPT_AMU_DESIGN_UPKEEP::notify_add_atom(CDB_ATOM_NODE* atom) { m_tdb->notify_add_atom(atom); }

void PHOPT_AMU_DESIGN_UPKEEP::notify_delete_atom(CDB_ATOM_NODE* atom) { m_tdb->notify_delete_atom(atom); }

void PHOPT_AMU_DESIGN_UPKEEP::notify_modified_net(CDB_ATOM_OTERM* driver) {
  if (driver) m_tdb->notify_modified_net(driver);
}

void PHOPT_AMU_DESIGN_UPKEEP::add_changed_location_id(unsigned gid) { m_tdb->add_changed_location_id(gid); }

void PHOPT_AMU_DESIGN_UPKEEP::update_ale_delays(PHOPT_ALE_ID ale) { m_tdb->update_ale_delays(ale); }

// Works in three steps: the source re-times the atom's placed connections and lists the edges it
// changed, the loads' pin estimates are put back, and the timer is told. Nothing happens for a
// null atom, in taint mode or during a place-fixup recompile.
void PHOPT_AMU_DESIGN_UPKEEP::placement_changed(CDB_ATOM_NODE* atom) {
  if (!atom || use_tdc_taint() || m_design->is_recompile_place_fixup()) return;
  TDC_INCR* timer = m_tdb->get_tdc_incr();
  // Only a source of this type can re-time by atom. With no timer, or with another source, the
  // delays stay as they were.
  auto* source = timer ? dynamic_cast<TDB_ATOM_TIMING_SOURCE*>(timer->get_source()) : nullptr;
  if (!source) return;
  std::vector<TDB_EDGE*> changed;
  source->retime_placed_connections(atom, &changed);
  // The host re-derives a placed pair's delay without the physical pin its load uses; the loads whose
  // pins the annotation estimates (rotated LUT inputs after quench) get that estimate back, so an undone
  // move leaves them as they were before it.
  for (TDB_EDGE* e : changed)
    if (CDB_ATOM_ITERM* load = e->get_dst_node()->get_iterm()) m_tdb->annotate_input_edge_delays(load->get_my_node(), load, true);
  // Reported last, once the pin estimates are in place, so that the timer works from the final
  // delays. Edges whose destination has no input terminal skipped the estimate but are reported
  // too.
  for (TDB_EDGE* e : changed) timer->edge_dst_node_changed(e);
}

// Null in gives null out, here and in get_iterm_source_tdb_node, so callers may pass an absent
// terminal.
TDB_NODE* PHOPT_AMU_DESIGN_UPKEEP::get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) {
  return iterm ? m_tdb->get_tdb_node_from_iterm(iterm) : nullptr;
}

TDB_NODE* PHOPT_AMU_DESIGN_UPKEEP::get_iterm_source_tdb_node(const CDB_ATOM_ITERM* iterm) {
  return iterm ? m_tdb->get_iterm_source_tdb_node(iterm) : nullptr;
}

// ---------------------------------------------------------------- delay annotation

// Host choice: in taint mode the timing netlist lags behind the edits until the next update (its edges may still
// name terminals of deleted atoms), so nothing is annotated here; the update rebuilds and annotates
// the atoms and nets the edits reported.

void PHOPT_AMU_DESIGN_UPKEEP::annotate_input_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_ITERM* iterm) {
  // The last argument is false here, whereas placement_changed passes true for loads whose
  // estimate it puts back.
  if (!use_tdc_taint()) m_tdb->annotate_input_edge_delays(atom, iterm, false);
}

void PHOPT_AMU_DESIGN_UPKEEP::annotate_output_edge_delays(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm,
                                                          const std::vector<CDB_ATOM_ITERM*>* loads) {
  if (!use_tdc_taint()) m_tdb->annotate_output_edge_delays(atom, oterm, loads);
}

void PHOPT_AMU_DESIGN_UPKEEP::annotate_edge_delays(CDB_ATOM_NODE* atom) {
  if (!use_tdc_taint()) m_tdb->annotate_edge_delays(atom);
}

// Has no taint test, unlike the three annotation methods above: the delay is handed to the facade
// in both modes.
void PHOPT_AMU_DESIGN_UPKEEP::annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) {
  m_tdb->annotate_cell_edge(edge, delay);
}

// Also false when the facade has no annotation object. Both delta methods below test this before
// they use anno(), so the order of the tests there matters.
bool PHOPT_AMU_DESIGN_UPKEEP::use_curr_anno() const { return anno() && anno()->use_curr_anno(); }

// A null node, or an annotation not in use, yields a default-constructed delta, which a caller
// cannot tell from a stored delta of that value.
PHOPT_TDB_4_DELAY PHOPT_AMU_DESIGN_UPKEEP::get_annotation_delta(const TDB_NODE* node) {
  PHOPT_TDB_4_DELAY out;
  if (node && use_curr_anno()) anno()->get_edge_delta(const_cast<TDB_NODE*>(node), out);
  return out;
}

// The delta is dropped without notice when the annotation is not in use, so a later read does not
// return it.
void PHOPT_AMU_DESIGN_UPKEEP::set_annotation_delta(TDB_NODE* node, const PHOPT_TDB_4_DELAY& delta) {
  if (node && use_curr_anno()) anno()->save_edge_delta(node, delta);
}

// ---------------------------------------------------------------- design model

int PHOPT_AMU_DESIGN_UPKEEP::get_strategy() const { return m_design->get_strategy(); }

bool PHOPT_AMU_DESIGN_UPKEEP::is_recompile_place_fixup() const { return m_design->is_recompile_place_fixup(); }

void PHOPT_AMU_DESIGN_UPKEEP::veto_route_preservation(CDB_ATOM_NODE* atom) { m_design->veto_route_preservation(atom); }

void PHOPT_AMU_DESIGN_UPKEEP::veto_fanin_route_preservation(CDB_ATOM_NODE* atom) {
  m_design->veto_fanin_route_preservation(atom);
}

// The ALE is forced to -1 when the LAB is negative, so an unplaced atom gives {-1, -1} whatever
// the design wrote to ale. A LAB of 0 is valid.
PHOPT_ALE_ID PHOPT_AMU_DESIGN_UPKEEP::get_real_lab_id(const CDB_ATOM_NODE* atom) {
  if (!atom) return {-1, -1};
  int ale = -1;
  const int lab = m_design->get_real_lab_id(atom, &ale, nullptr);
  return {lab, lab < 0 ? -1 : ale};
}

// Accepts the result of get_real_lab_id unchecked: a pair with a negative half, such as {-1, -1}
// or {5, -1}, is ignored.
void PHOPT_AMU_DESIGN_UPKEEP::mark_ale_dirty(PHOPT_ALE_ID ale) {
  if (ale.first >= 0 && ale.second >= 0) m_design->mark_ale_dirty(ale);
}

PHOPT_LABMGR_INTERFACE* PHOPT_AMU_DESIGN_UPKEEP::get_lab_manager() { return m_design->get_lab_mgr(); }

// The design hands out a reference, so absence has to be expressed here: an uninitialised manager
// becomes null, which callers must test for.
LCHIP_TARV_MANAGER* PHOPT_AMU_DESIGN_UPKEEP::get_tarv_manager() {
  LCHIP_TARV_MANAGER& mgr = m_design->get_tarv_mgr();
  return mgr.is_initialized() ? &mgr : nullptr;
}

CDB_ATOM_NODE* PHOPT_AMU_DESIGN_UPKEEP::get_partner_lut(const CDB_ATOM_NODE* atom) {
  return m_design->get_partner_lut(atom);
}

bool PHOPT_AMU_DESIGN_UPKEEP::is_in_arithmetic_mode(const CDB_ATOM_NODE* atom) {
  return PHOPT_DESIGN::is_in_arithmetic_mode(atom);
}

bool PHOPT_AMU_DESIGN_UPKEEP::is_in_extended_mode(const CDB_ATOM_NODE* atom) {
  return PHOPT_DESIGN::is_in_extended_mode(atom);
}

int PHOPT_AMU_DESIGN_UPKEEP::get_boundary_port_id(const CDB_ATOM_ITERM* iterm) {
  return m_design->get_boundary_port_id(iterm);
}

bool PHOPT_AMU_DESIGN_UPKEEP::has_a2c_metadata(const CDB_ATOM_ITERM* iterm) { return m_design->has_a2c_metadata(iterm); }

// The design has separate calls for setting and deleting the mark; the flag picks one, so undo can
// restore either state through a single method.
void PHOPT_AMU_DESIGN_UPKEEP::set_a2c_metadata(CDB_ATOM_ITERM* iterm, bool on) {
  if (on)
    m_design->set_a2c_metadata(iterm);
  else
    m_design->delete_a2c_metadata(iterm);
}
