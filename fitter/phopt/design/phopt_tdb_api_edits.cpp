// Timing follows netlist edits: change notices and the catch-up update (taint mode), edits of the
// timing graph (direct mode), and the timer controls.
#include <algorithm>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "cga_interface.h"
#include "fitcc_env.h"
#include "phopt_labmgr_interface.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_msg.h"
#include "phopt_tdb_api.h"
#include "pti_delay_annotator.h"
#include "tdb_atom_timing_source.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "tdc_atom_netlist_taint_manager.h"
#include "tdc_incr.h"
#include "u2b2_director.h"

namespace {
// Shared precondition of the add and delete notices: a real atom that is not a clock buffer.
void check_notified_atom(const CDB_ATOM_NODE* node) { PHOPT_ASSERT(node != nullptr && !node->is_clkbuf()); }

// On a place-fix-up recompile a re-timed flip-flop drops two data items of its cell.
void reset_fixup_ff_data(CDB_ATOM_NODE* atom) {
  // The interface is touched only for flip-flops in that one compile mode; other atoms keep their
  // data items.
  if (!phopt_host_is_recompile_place_fixup() || !atom->is_ff()) return;
  cga_current_interface()->set_data_item(atom, CGA_ENUM_PULSE_WIDTH, 0);
  cga_current_interface()->set_data_item(atom, CGA_ENUM_DATA_120, 0);
}

// Without a design, loads stays as it was, so callers that pass an empty list then loop over
// nothing.
void right_side_loads(CDB_ATOM_ITERM* iterm, std::vector<CDB_ATOM_ITERM*>& loads) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (design) design->get_rightside_loads(iterm, loads);
}
}  // namespace

// The host's delay annotator rebuilds the timing of the listed atoms, deleted ids and rewired nets
// (routing mode 0 after routing, 1 before).
void PHOPT_TDB_API::rebuild_timing(const std::vector<CDB_ATOM_NODE*>& atoms, const std::vector<unsigned>& deleted,
                                   const std::vector<CDB_ATOM_OTERM*>& modified) {
  // The annotator is a temporary that lives only for this call, so no state carries over between
  // rebuilds through the object itself.
  PTI_DELAY_ANNOTATOR(nullptr).rebuild_netlist_for_atoms(atoms, deleted, modified, m_post_route ? 0 : 1);
}

// ---------------------------------------------------------------- change notices

void PHOPT_TDB_API::notify_add_atom(CDB_ATOM_NODE* node) {
  check_notified_atom(node);
  if (!m_new_atoms.count(node))
    m_new_atoms.insert(node);
  else
    m_deleted_atom_ids.erase(node->get_id());
}

// An atom added and deleted between two updates cancels out and leaves no trace. An atom from
// before the last update is remembered by id instead of pointer, so the update does not need the
// object any more.
void PHOPT_TDB_API::notify_delete_atom(CDB_ATOM_NODE* node) {
  check_notified_atom(node);
  if (m_new_atoms.count(node))
    m_new_atoms.erase(node);
  else
    m_deleted_atom_ids.insert(node->get_id());
  if (m_modified_nets.empty()) return;
  for (CDB_ATOM_OTERM* o : node->oterms()) {
    auto it = m_modified_nets.find(o);
    // Lookup goes by atom, so find may return another output of the same atom; the pointer test
    // erases only an exact match. As the loop visits each output of the atom, its entry is reached
    // in turn and no pointer to a deleted terminal remains.
    if (it != m_modified_nets.end() && *it == o) m_modified_nets.erase(it);
  }
}

void PHOPT_TDB_API::notify_modified_net(CDB_ATOM_OTERM* oterm) {
  PHOPT_ASSERT(oterm != nullptr);
  // The timing graph works with terminals of real atoms, so an output on a hierarchy boundary is
  // traced through its equivalent input to the terminal that actually drives it.
  if (cdb_is_hierarchical(oterm->get_my_node())) {
    CDB_ATOM_ITERM* iterm = cdb_hier_get_equivalent_iterm(oterm);
    PHOPT_ASSERT(iterm != nullptr);
    oterm = iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
    PHOPT_ASSERT(oterm != nullptr);
  }
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  // New atoms are rebuilt as a whole and deleted ones are passed on by id, so a separate net entry
  // would be redundant.
  if (m_new_atoms.count(atom) || m_deleted_atom_ids.count(atom->get_id())) return;
  m_modified_nets.insert(oterm);  // keeps an entry already there for the same atom
}

// ---------------------------------------------------------------- update

// Host choice: the stand-in's timer computes only when asked, so this catch-up point ends with the
// timer's incremental update even when no change was pending.
void PHOPT_TDB_API::update_timing_graph() {
  // Catch-up for the recorded notices, in fixed order: prune the nets, save side data, run u2b2,
  // rebuild, restore, annotate, update the timer, and only then empty the pending sets.
  if (!m_tdc_incr) return;
  if (m_new_atoms.empty() && m_deleted_atom_ids.empty() && m_modified_nets.empty()) {
    m_tdc_incr->update();
    return;
  }
  // A net can have been recorded before its atom was reported as new. Such entries go, since the
  // rebuild of the atom covers its outputs.
  if (!m_modified_nets.empty())
    for (CDB_ATOM_NODE* atom : m_new_atoms)
      for (CDB_ATOM_OTERM* o : atom->oterms()) {
        auto it = m_modified_nets.find(o);
        if (it != m_modified_nets.end() && *it == o) m_modified_nets.erase(it);
      }
  // The LAB manager's SLM data of new atoms is set aside across the rebuild.
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  PHOPT_LABMGR_INTERFACE* lab_mgr = design ? design->get_lab_mgr() : nullptr;
  std::vector<std::pair<CDB_ATOM_NODE*, std::vector<unsigned>>> slm;
  if (m_slm_present && lab_mgr)
    for (CDB_ATOM_NODE* atom : m_new_atoms) slm.emplace_back(atom, lab_mgr->delete_slm_data(atom));
  for (CDB_ATOM_NODE* atom : m_new_atoms) reset_fixup_ff_data(atom);
  std::map<int, CDB_ATOM_NODE*> flops;
  // With incremental timing disabled, incremental mode stays off across the rebuild. The changed
  // flops are copied before that and put back once the mode is on again, so the full update in
  // between does not alter the tracked list.
  if (m_disable_incr_timing_for_taint) {
    tdc_get_accessories()->update();
    if (m_track_changed_flops) flops = m_tdc_incr->get_changed_flops();
    m_tdc_incr->set_incremental_mode(false);
  }
  // Clock routing is committed ahead of u2b2 and the rebuild, so both start after that step.
  if (m_post_route && design) design->get_tarv_mgr().commit_clock_routing();
  TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
  // Only the post-route case with the enhanced mode skips the taint manager; it passes changed
  // locations and deleted ids straight to u2b2 instead.
  const bool tainting = !m_post_route || !m_use_enhanced_u2b2_incr_mode;
  if (tainting) {
    // New and deleted atoms are both flagged by id, and this must happen before u2b2 runs because
    // the taint manager is what tells it where to work.
    for (CDB_ATOM_NODE* atom : m_new_atoms) taint->indicate_that_atom_netlist_is_modified(atom->get_id());
    for (unsigned id : m_deleted_atom_ids) taint->indicate_that_atom_netlist_is_modified(id);
    FITCC_ENV::get()->run_u2b2(taint);
  } else {
    FITCC_ENV::get()->run_u2b2_postplace_incremental(m_changed_location_ids, m_deleted_atom_ids);
  }
  // The rebuild takes vectors, so the sets are copied here, after the pruning above. The copies
  // also serve the annotation step below.
  const std::vector<CDB_ATOM_NODE*> atoms(m_new_atoms.begin(), m_new_atoms.end());
  const std::vector<unsigned> deleted(m_deleted_atom_ids.begin(), m_deleted_atom_ids.end());
  const std::vector<CDB_ATOM_OTERM*> modified(m_modified_nets.begin(), m_modified_nets.end());
  rebuild_timing(atoms, deleted, modified);
  // The taint may be cleared only now: until the rebuild is done, the timing graph does not yet
  // match the netlist.
  if (tainting) {
    taint->clear_tainted_atom_ids();
    taint->indicate_tdc_reflects_atom_netlist_exactly();
  }
  // Pairs exist only if lab_mgr was non-null when they were collected, so the pointer needs no
  // second test.
  for (auto& [atom, data] : slm) lab_mgr->restore_slm_data(atom, data);
  if (!m_disable_incr_timing_for_taint) {
    // Before routing, the rebuilt connections get the annotator's delays, limited to the new atoms
    // and the changed nets. After routing this step is skipped and the delays from the rebuild
    // stand.
    if (!m_post_route && m_anno) {
      for (CDB_ATOM_NODE* atom : atoms) m_anno->annotate_edge_delays(atom);
      for (CDB_ATOM_OTERM* o : modified) m_anno->annotate_output_edge_delays(o->get_my_node(), o, nullptr);
    }
    m_tdc_incr->update();
  } else {
    // In the non-incremental path the whole design is annotated instead of the touched atoms, and
    // the mode goes back on only after the update.
    if (m_anno) m_anno->annotate_edge_delays();
    m_tdc_incr->update();
    m_tdc_incr->set_incremental_mode(true);
    if (m_track_changed_flops) m_tdc_incr->set_changed_flops(flops);
  }
  // Emptied last, because the sets are read up to the rebuild. The margin queries assert that
  // m_new_atoms is empty, so they become usable again from here.
  m_new_atoms.clear();
  m_deleted_atom_ids.clear();
  m_modified_nets.clear();
  m_changed_location_ids.clear();
}

// Pending edits are applied first. With full false only the timer's normal update follows; with
// full true the whole design is annotated afresh.
void PHOPT_TDB_API::full_update_timing(bool full) {
  update_timing_graph();
  tdc_get_accessories()->update();
  if (!full) {
    m_tdc_incr->update();
    return;
  }
  // Incremental mode is off just for this annotation and update, and must come back on so later
  // updates are incremental again.
  m_tdc_incr->set_incremental_mode(false);
  if (m_anno) m_anno->annotate_edge_delays();
  m_tdc_incr->update();
  m_tdc_incr->set_incremental_mode(true);
}

// The catch-up comes first, so the incremental pass works on a graph that includes the pending
// edits.
void PHOPT_TDB_API::increm_update_timing() {
  update_timing_graph();
  m_tdc_incr->incremental_update();
}

void PHOPT_TDB_API::run_full_u2b2(AMM_ATOM_ATTR_SPARSE<int>* seen) {
  // Nothing seen: no atom to collect, so the design is not walked.
  if (!seen || seen->size() == 0 || !m_atom_netlist || !m_tdc_incr) return;
  // Flip-flops are included unless the option turns them off; combinational cells are included
  // either way.
  const bool ffs = cfg_is_on("phopt_u2b2_ff", true);
  std::vector<CDB_ATOM_NODE*> atoms;
  for (CDB_ATOM_NODE* atom : m_atom_netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    int v = 0;
    // An atom is collected only if it has a mark and the mark is nonzero. The cell kind is tested
    // first, so other atoms cost no lookup.
    if ((atom->is_lcell_comb() || (ffs && atom->is_ff())) && seen->get(atom, &v) && v != 0) atoms.push_back(atom);
  }
  if (atoms.empty()) return;
  phopt_msg_debug("Run full u2b2 on %d atoms", static_cast<int>(atoms.size()));
  rebuild_timing(atoms, {}, {});
  // As after any rebuild, the connections the annotation estimates get their estimates back, so the
  // timing left behind is the one the phase worked with.
  if (!m_post_route && m_anno)
    for (CDB_ATOM_NODE* atom : atoms) m_anno->annotate_edge_delays(atom);
  m_tdc_incr->update();
}

// Allowed only outside taint mode, where update_timing_graph does not manage the taint.
void PHOPT_TDB_API::set_preserve_tainting(bool on) {
  PHOPT_ASSERT(!m_use_tdc_taint);
  m_tdc_incr->set_preserve_tainting(on);
}

bool PHOPT_TDB_API::is_zm2_enabled() const { return m_tdc_incr->is_zm2_enabled(); }
void PHOPT_TDB_API::update_clock_network() { m_tdc_incr->update_clock_network(); }
bool PHOPT_TDB_API::check_slack() const { return m_tdc_incr->check_slack(); }
void PHOPT_TDB_API::nodes_update_slack(const std::vector<TDB_NODE*>& nodes) { m_tdc_incr->nodes_update_slack(nodes); }

void PHOPT_TDB_API::run_sta_tcl_cmd(const std::string& command) {
  // The accessories are brought up to date first so the command does not run on stale data.
  tdc_get_accessories()->update();
  tdc_get_accessories()->run_sta_tcl_cmd(command);
}

// A null command is turned into an empty one, since a std::string must not be built from a null
// pointer.
void phopt_run_sta_tcl_cmd(const char* command) { PHOPT_TDB_API::run_sta_tcl_cmd(command ? command : ""); }

// ---------------------------------------------------------------- direct edits

void PHOPT_TDB_API::connect(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm) {
  // Both ends must be terminals of real atoms. Callers holding a boundary terminal use the
  // three-argument overload, which resolves it to the loads behind it.
  PHOPT_ASSERT(!cdb_is_hierarchical(new_oterm->get_my_node()));
  PHOPT_ASSERT(!cdb_is_hierarchical(iterm->get_my_node()));
  m_tdc_incr->connect(new_oterm, iterm);
}

void PHOPT_TDB_API::connect(TDB_NODE* node, CDB_ATOM_ITERM* iterm) {
  PHOPT_ASSERT(!cdb_is_hierarchical(iterm->get_my_node()));
  m_tdc_incr->connect(node, iterm);
}

// Connects one input, or the loads behind it when it sits on a hierarchy boundary. A given node
// takes precedence as the source, yet new_oterm must be valid even then because the first check
// reads it.
void PHOPT_TDB_API::connect(CDB_ATOM_OTERM* new_oterm, TDB_NODE* node, CDB_ATOM_ITERM* iterm) {
  PHOPT_ASSERT(!cdb_is_hierarchical(new_oterm->get_my_node()));
  std::vector<CDB_ATOM_ITERM*> loads;
  if (cdb_is_hierarchical(iterm->get_my_node()))
    right_side_loads(iterm, loads);
  else
    loads.push_back(iterm);
  for (CDB_ATOM_ITERM* load : loads) {
    if (node)
      connect(node, load);
    else
      connect(new_oterm, load);
    // Annotation follows the connection because the new edge has to exist before it can carry a
    // delay.
    if (m_anno) m_anno->annotate_input_edge_delays(load->get_my_node(), load, false);
  }
}

void PHOPT_TDB_API::disconnect(CDB_ATOM_ITERM* iterm) {
  PHOPT_ASSERT(!cdb_is_hierarchical(iterm->get_my_node()));
  m_tdc_incr->disconnect(iterm);
}

// Accepts a boundary terminal too and disconnects each load behind it; the plain disconnect
// asserts on one.
void PHOPT_TDB_API::disconnect_alt(CDB_ATOM_ITERM* iterm) {
  if (!cdb_is_hierarchical(iterm->get_my_node())) {
    disconnect(iterm);
    return;
  }
  std::vector<CDB_ATOM_ITERM*> loads;
  right_side_loads(iterm, loads);
  for (CDB_ATOM_ITERM* load : loads) disconnect(load);
}

void PHOPT_TDB_API::move_load(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm) {
  PHOPT_ASSERT(!cdb_is_hierarchical(new_oterm->get_my_node()));
  PHOPT_ASSERT(!cdb_is_hierarchical(iterm->get_my_node()));
  m_tdc_incr->move_load(new_oterm, iterm);
}

// Counterpart of move_load that accepts a boundary terminal and moves the loads behind it one by
// one to the same new driver.
void PHOPT_TDB_API::move_tdb_load(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm) {
  if (!cdb_is_hierarchical(iterm->get_my_node())) {
    move_load(new_oterm, iterm);
    return;
  }
  std::vector<CDB_ATOM_ITERM*> loads;
  right_side_loads(iterm, loads);
  phopt_msg_debug("KHD move_load found %d rightside loads", static_cast<int>(loads.size()));
  for (CDB_ATOM_ITERM* load : loads) move_load(new_oterm, load);
}

// Changes the graph directly by giving each node's interconnect edge a new source, the hookup node
// of oterm. Nothing moves if oterm has no node, and each listed node must already have an input
// edge.
void PHOPT_TDB_API::move_nodes(CDB_ATOM_OTERM* oterm, std::vector<TDB_NODE*>& nodes) {
  TDB_NODE* hookup = get_hookup_node_from_oterm(oterm);
  if (!hookup) return;
  for (TDB_NODE* node : nodes) {
    TDB_EDGE* edge = get_input_ic_edge_clk_ok(node);
    PHOPT_ASSERT(edge);
    m_tdb_netlist->swap_src_node(edge->get_id(), hookup->get_id());
  }
}

void PHOPT_TDB_API::dup_oterm(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  m_tdc_incr->dup_oterm(from, to);
  // Deltas are inherited after the duplication, when the edges of the copy exist to receive them.
  if (m_anno && m_anno->use_curr_anno()) m_anno->inherit_edge_delta(from, to);
}

void PHOPT_TDB_API::delete_atom(CDB_ATOM_NODE* atom) {
  // The deltas are cleared while the atom is still in the graph; after the deletion its edges
  // could no longer be found through it.
  if (m_anno && m_anno->use_curr_anno()) m_anno->clear_edge_deltas(atom);
  if (phopt_host_is_recompile_place_fixup()) {
    // In this compile mode the atom also gives up its location, before it leaves the timing graph.
    atom->set_location_element(0);
    atom->set_location_index(DEV_ILLEGAL_GLOBAL_ID);
  }
  m_tdc_incr->delete_atom(atom);
}

// The terminal's node is looked up here because the timer wants both.
void PHOPT_TDB_API::delete_iterm(CDB_ATOM_ITERM* iterm) { m_tdc_incr->delete_iterm(get_tdb_node_from_iterm(iterm), iterm); }

void PHOPT_TDB_API::inherit_iterm_delay(CDB_ATOM_ITERM* from, CDB_ATOM_ITERM* to) { m_tdc_incr->inherit_iterm_delay(from, to); }

// Direct-mode way to give a single atom its timing, without the pending sets. The location is set
// before the rebuild, old deltas are dropped after it, and the atom is marked in m_seen_attr if
// that table exists.
void PHOPT_TDB_API::install_timing_graph(CDB_ATOM_OTERM* oterm) {
  PHOPT_ASSERT(!m_use_tdc_taint);
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  reset_fixup_ff_data(atom);
  U2B2_CONFIG_CREATOR_MODULE::set_single_atom_location(atom);
  rebuild_timing({atom}, {}, {});
  if (m_anno && m_anno->use_curr_anno()) m_anno->clear_edge_deltas(atom);
  if (m_seen_attr) m_seen_attr->set(atom, 1);
}
