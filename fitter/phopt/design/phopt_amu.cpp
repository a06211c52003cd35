/*
 * Applies edits to the netlist and keeps timing, placement, LAB and global-signal data in step.
 * The functions ending in _nt make the change; their tracked counterparts also push a record on
 * the change tree while tracking is enabled. A typical worker edits the host netlist, then either
 * updates the timing graph at once or, when use_tdc_taint() holds, reports the changed atoms and
 * nets. Old state has to be read before an edit overwrites it. Init must create the singleton
 * before use, and Delete expects tracking to be off and no tracked node deletion to be pending.
 */
#include "phopt_amu.h"

#include <cmath>

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cga_interface.h"
#include "fitcc_atom_mod_drc.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "hdb_derived_option.h"
#include "lchip_tarv_manager.h"
#include "msg_internal_error.h"
#include "phopt_ctree_atom_records.h"
#include "phopt_ctree_connect_records.h"
#include "phopt_ctree_location_records.h"
#include "phopt_ctree_param_records.h"
#include "phopt_ctree_pin_records.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"
#include "place_db.h"
#include "pti_dem.h"
#include "pti_dem_misc.h"
#include "tdb_types.h"

#define PHOPT_AMU_IERR(text) MSG_INTERNAL_ERROR::report(text, "PHOPT", "phopt_amu.cpp", __LINE__)

PHOPT_AMU* PHOPT_AMU::s_amu = nullptr;

namespace {

FITCC_DESIGN* fitter_design() { return FITCC_ENV::get()->get_design(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle and queries

void PHOPT_AMU::Init(bool use_dem, PHOPT_AMU_UPKEEP* upkeep) {
  // A second call keeps the first object and ignores its own arguments.
  if (!s_amu) s_amu = new PHOPT_AMU(use_dem, upkeep);
}

void PHOPT_AMU::Delete() {
  PHOPT_AMU* amu = s_amu;
  if (!amu) return;
  // The destructor's checks run while the singleton is still reachable.
  try {
    delete amu;
  } catch (...) {
    // Cleared on a throw as well, or the pointer would go on naming a destroyed object.
    s_amu = nullptr;
    throw;
  }
  s_amu = nullptr;
}

// Opens the host's edit utility, then brings timing up to date before the first edit. The
// destructor makes the matching finish and open_close(true) calls, so the two must stay paired.
// Without use_dem, m_dem is null and set_iport refuses to work.
PHOPT_AMU::PHOPT_AMU(bool use_dem, PHOPT_AMU_UPKEEP* upkeep)
    : m_upkeep(upkeep),
      m_host_amu(FITCC_ENV::get()->get_algorithm_independent_amu()),
      m_dem(use_dem ? PTI_DEM::get_instance(nullptr, 0) : nullptr) {
  m_host_amu->open_close(false);
  m_upkeep->full_update_timing();
}

PHOPT_AMU::~PHOPT_AMU() noexcept(false) {
  if (is_tracking_enabled()) {
    // Markers standing at the root hold no record: they go quietly before the report.
    if (m_ctree->get_num_nodes() == 1) {
      // Taken as a copy, so that freeing markers cannot disturb the list being walked.
      const std::vector<PHOPT_CTREE_MARKER*> markers = m_ctree->get_markers();
      for (PHOPT_CTREE_MARKER* m : markers) m_ctree->free_marker(m);
      delete m_ctree;
      m_ctree = nullptr;
    }
    PHOPT_AMU_IERR("!is_tracking_enabled()");
  }
  // An atom gets in here by a tracked delete_node, which leaves the real deletion for later, so
  // the set must be empty before this object goes.
  if (!m_deleted_nodes.empty()) PHOPT_AMU_IERR("m_deleted_nodes.empty()");
  PHOPT_CTREE* tree = m_ctree;
  // m_ctree is null while the tree is destroyed, so code reached from there does not find a
  // half-destroyed tree.
  m_ctree = nullptr;
  delete tree;
  m_host_amu->finish();
  m_host_amu->open_close(true);
}

PHOPT_CTREE* PHOPT_AMU::ctree() {
  if (!m_ctree) m_ctree = new PHOPT_CTREE;
  return m_ctree;
}

// Hands the record, which the callers make with new, over to the tree; nothing here deletes it
// afterwards.
void PHOPT_AMU::push(PHOPT_CTREE_CHANGE* record) { ctree()->push_change(record); }

void PHOPT_AMU::push_with_places(PHOPT_CTREE_CHANGE* record, PHOPT_CTREE_LOAD_PLACES places) {
  record->keep_load_places(std::move(places));
  push(record);
}

// True when the terminal has at most n local loads and is not its atom's designated output; null
// gives false. With n = 2, two loads give true and three give false. change_iterms_source passes
// the number of loads it takes away, so true there means that none would stay.
bool PHOPT_AMU::is_lonely_oterm(CDB_ATOM_OTERM* oterm, unsigned n) {
  if (!oterm) return false;
  if (oterm == oterm->get_my_node()->get_designated_output()) return false;
  return !oterm->has_fanout_greater_than(n, CDB_TRAVERSE::LOCAL);
}

void PHOPT_AMU::describe_iterm(CDB_ATOM_ITERM* iterm, PHOPT_AMU_CONNECTION* conn) {
  if (!iterm) return;
  m_host_amu->describe_connection(iterm, conn);
  conn->src_tdb_node = m_upkeep->get_iterm_source_tdb_node(iterm);
}

void PHOPT_AMU_CONNECTION::set_new_load(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, unsigned short index) {
  inode = node;
  iport = port;
  m_iport_usage = port;
  iport_index = index;
  iterm = node->get_input_term_by_type(port, index);
}

// Resets the driver side and leaves the load side alone. When the caller gives no timing node, it
// is found through the driver's first load, so a driver without loads ends with a null
// src_tdb_node.
void PHOPT_AMU_CONNECTION::set(CDB_ATOM_OTERM* driver, TDB_NODE* node) {
  m_host_ptr = nullptr;
  oport = DB_MAX_OUTPUT_PORT_TYPE;
  m_oport_index = 0;
  oterm = driver;
  src_tdb_node = node;
  if (!node && driver) {
    CDB_ATOM_ITERM* first = driver->get_first_fanout(CDB_TRAVERSE::HIERARCHICAL);
    PHOPT_AMU* amu = PHOPT_AMU::Get();
    src_tdb_node = first && amu ? amu->upkeep()->get_iterm_source_tdb_node(first) : nullptr;
  }
}

// Without a LAB manager this gives -1 and leaves ale and frag as they were, so callers preset them
// to -1.
int PHOPT_AMU::lab_of(const CDB_ATOM_NODE* atom, int* ale, int* frag) {
  PHOPT_LABMGR_INTERFACE* mgr = m_upkeep->get_lab_manager();
  return mgr ? mgr->get_lab(atom, ale, frag) : -1;
}

// Call this before the edit: afterwards the atom may belong to another ALE or be gone, and the
// delays of the ALE it left could not be updated. Callers pass the result to update_ale_delays
// once the edit is done. Strategy 8 also needs the ALE marked dirty first.
PHOPT_ALE_ID PHOPT_AMU::ale_before(const CDB_ATOM_NODE* atom) {
  PHOPT_ALE_ID ale = m_upkeep->get_real_lab_id(atom);
  if (m_upkeep->get_strategy() == 8) m_upkeep->mark_ale_dirty(ale);
  return ale;
}

// ---------------------------------------------------------------------------------------------
// Global-signal bookkeeping

void PHOPT_AMU::save_global_type(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* driver) {
  // The type sits on load terminals, so it is filed under the driver before a load is cut off and
  // can be given to loads connected later. Type 0 is not stored; get_global_type gives 0 for a
  // driver it does not know.
  const int type = iterm->get_global_signal_type();
  if (type == 0) return;
  CDB_ATOM_OTERM* key = driver ? driver : iterm->get_source(CDB_TRAVERSE::LOCAL);
  if (!key) return;
  // insert does not overwrite. A driver filed with type 2 may be saved again with 2, while a load
  // of type 3 on the same driver trips the check.
  auto inserted = m_global_types.insert({key, type});
  if (!(inserted.second || inserted.first->second == type))
    PHOPT_AMU_IERR("inserted.second || inserted.first->second == global_type");
}

void PHOPT_AMU::save_global_type(CDB_ATOM_OTERM* oterm) {
  if (CDB_ATOM_ITERM* first = oterm->get_first_fanout(CDB_TRAVERSE::LOCAL)) save_global_type(first, oterm);
}

int PHOPT_AMU::get_global_type(CDB_ATOM_OTERM* oterm) const {
  auto it = m_global_types.find(oterm);
  return it == m_global_types.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------------
// Workers

void PHOPT_AMU::connect_nt(PHOPT_AMU_CONNECTION* conn, bool refresh, CDB_ATOM_ITERM** out) {
  // The type is learned from a load the driver already has, and the new terminal receives it at
  // the end. Read after the connection, the first load could be the new terminal itself.
  if (conn->oterm)
    if (CDB_ATOM_ITERM* first = conn->oterm->get_first_fanout(CDB_TRAVERSE::LOCAL))
      save_global_type(first, conn->oterm);
  CDB_ATOM_ITERM* iterm = m_host_amu->connect(*conn);
  if (!conn->oterm) {
    // A constant driver: no timing or annotation change.
    if (out) *out = iterm;
    return;
  }
  // Timing is kept in one of two ways: edit the graph now, or just report the modified net.
  // refresh matters in the first way alone.
  if (!m_upkeep->use_tdc_taint()) {
    m_upkeep->connect(conn->src_tdb_node, conn->oterm, iterm);
    if (refresh) {
      CDB_ATOM_NODE* atom = iterm->get_my_node();
      PHOPT_ALE_ID ale = ale_before(atom);
      m_upkeep->annotate_input_edge_delays(atom, iterm);
      m_upkeep->update_ale_delays(ale);
    }
  } else {
    m_upkeep->notify_modified_net(conn->oterm);
  }
  iterm->check_is_modifiable_or_die();
  iterm->set_global_signal_type(get_global_type(conn->oterm));
  if (out) *out = iterm;
}

void PHOPT_AMU::disconnect_nt(CDB_ATOM_ITERM* iterm, PHOPT_AMU_CONNECTION* out) {
  // Driver, global type and timing source are all read through the existing connection, so they
  // come before the host cuts it.
  CDB_ATOM_OTERM* old_driver = iterm->get_source(CDB_TRAVERSE::HIERARCHICAL);
  save_global_type(iterm, nullptr);
  if (out) out->src_tdb_node = m_upkeep->get_iterm_source_tdb_node(iterm);
  PHOPT_ALE_ID ale = ale_before(iterm->get_my_node());
  m_host_amu->disconnect(iterm, out);
  if (!m_upkeep->use_tdc_taint()) {
    m_upkeep->disconnect(iterm);
    m_upkeep->update_ale_delays(ale);
  } else {
    m_upkeep->notify_modified_net(old_driver);
  }
  iterm->check_is_modifiable_or_die();
  iterm->set_global_signal_type(0);
}

void PHOPT_AMU::move_load_nt(CDB_ATOM_OTERM* new_oterm, CDB_ATOM_ITERM* iterm) {
  CDB_ATOM_OTERM* old_oterm = iterm->get_source(CDB_TRAVERSE::LOCAL);
  if (!old_oterm) PHOPT_AMU_IERR("old_oterm");
  if (old_oterm == new_oterm) return;
  if (cdb_is_hierarchical(old_oterm->get_my_node())) PHOPT_AMU_IERR("!cdb_is_hierarchical(old_oterm->get_my_node())");
  if (cdb_is_hierarchical(new_oterm->get_my_node())) PHOPT_AMU_IERR("!cdb_is_hierarchical(new_oterm->get_my_node())");
  bool deleted_oterm = false;
  const bool ok = m_host_amu->move_load(new_oterm, iterm, &deleted_oterm);
  // The old driver must survive the move, even if this was its last load, because the code below
  // still uses its pointer.
  if (!(ok && !deleted_oterm)) PHOPT_AMU_IERR("ok && !deleted_oterm");
  if (m_upkeep->use_tdc_taint()) {
    m_upkeep->notify_modified_net(old_oterm);
    m_upkeep->notify_modified_net(new_oterm);
  } else {
    m_upkeep->move_tdb_load(iterm, new_oterm);
  }
}

void PHOPT_AMU::move_loads_nt(CDB_ATOM_OTERM* driver, const std::vector<CDB_ATOM_ITERM*>& loads, bool annotate) {
  for (CDB_ATOM_ITERM* l : loads) move_load_nt(driver, l);
  // One annotation after the last move, limited to the moved loads, instead of one for each load.
  if (annotate) m_upkeep->annotate_output_edge_delays(driver->get_my_node(), nullptr, &loads);
}

void PHOPT_AMU::move_all_loads_nt(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  std::vector<TDB_NODE*> nodes;
  // The timing nodes are found through the loads of from, so they are collected before the host
  // moves those away.
  if (!m_upkeep->use_tdc_taint()) nodes = m_upkeep->get_fanout_nodes(from);
  m_host_amu->move_all_loads(from, to);
  if (m_upkeep->use_tdc_taint()) {
    m_upkeep->notify_modified_net(from);
    m_upkeep->notify_modified_net(to);
  } else {
    m_upkeep->move_nodes(to, nodes);
  }
}

void PHOPT_AMU::set_load_position_nt(CDB_ATOM_ITERM* iterm, size_t position) {
  m_host_amu->set_load_position(iterm, position);
}

void PHOPT_AMU::change_iterms_source_nt(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* driver,
                                        const std::vector<TDB_NODE*>* src_nodes) {
  // An empty list changes nothing; nothing of it is read.
  if (iterms.empty()) return;
  // The first terminal stands for the whole list: its global type and its old net are the ones
  // saved and reported, so the terminals are expected to share one driver.
  CDB_ATOM_ITERM* first = iterms.front();
  save_global_type(first, nullptr);
  if (driver)
    if (CDB_ATOM_ITERM* load = driver->get_first_fanout(CDB_TRAVERSE::LOCAL)) save_global_type(load, driver);
  if (m_upkeep->use_tdc_taint()) {
    m_upkeep->notify_modified_net(driver);
    if (CDB_ATOM_OTERM* old = first->get_source(CDB_TRAVERSE::HIERARCHICAL)) m_upkeep->notify_modified_net(old);
  }
  m_host_amu->change_iterms_source(iterms, driver);
  if (!(src_nodes == nullptr || src_nodes->size() == iterms.size()))
    PHOPT_AMU_IERR("new_src_nodes == nullptr || new_src_nodes->size() == iterms.size()");
  CDB_ATOM_OTERM* effective = driver;
  // For a driver on a hierarchical node, timing and global type come from the source behind it,
  // found through the first terminal. This works only after the host change, when the terminal
  // already hangs on the new driver.
  if (driver && cdb_is_hierarchical(driver->get_my_node())) effective = first->get_source(CDB_TRAVERSE::HIERARCHICAL);
  if (!effective) return;
  const int type = get_global_type(effective);
  for (size_t i = 0; i < iterms.size(); ++i) {
    if (!m_upkeep->use_tdc_taint()) {
      m_upkeep->disconnect_alt(iterms[i]);
      // src_nodes runs parallel to iterms, so the third terminal gets the third node.
      // change_iterms_source collects its old nodes in this form.
      m_upkeep->connect(src_nodes ? (*src_nodes)[i] : nullptr, effective, iterms[i]);
    }
    iterms[i]->set_global_signal_type(type);
  }
}

CDB_ATOM_OTERM* PHOPT_AMU::dup_oterm_nt(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& loads) {
  const DB_OUTPUT_PORT_TYPE port = oterm->get_port_type();
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  // Only combinational and register outputs qualify. Nothing may be changed above this line, since
  // dup_oterm counts on a null result leaving the design as it was.
  if ((port != DB_COMB_OUT && port != DB_REGOUT) || !FITCC_ATOM_DUP_UTIL::can_duplicate(atom, port)) return nullptr;
  CDB_ATOM_NODE* copy = m_host_amu->duplicate_atom(atom, atom->get_name() + "~DUPLICATE");
  if (!copy) PHOPT_AMU_IERR("ok && new_node");
  fitter_design()->insert_atom(copy, false);
  fitter_design()->copy_atom_location_constraints(atom, copy, false, false);
  CDB_ATOM_OTERM* dup = copy->get_output_term_by_type(port, oterm->get_port_index());
  atom->get_atom_netlist()->add_new_atom_to_created_from_map(copy->get_name(), atom->get_name());
  if (port == DB_REGOUT) HDB_OPTION_TARGET::duplicate_option(atom->get_instance_name(), copy->get_instance_name());
  for (CDB_ATOM_ITERM* l : loads) {
    bool deleted_oterm = false;
    const bool ok = m_host_amu->move_load(dup, l, &deleted_oterm);
    if (!(ok && !deleted_oterm)) PHOPT_AMU_IERR("ok && !deleted_oterm");
  }
  // In this mode it is enough to report the new atom and the net that lost loads; the graph steps
  // below are skipped.
  if (m_upkeep->use_tdc_taint()) {
    m_upkeep->notify_add_atom(copy);
    m_upkeep->notify_modified_net(oterm);
    return dup;
  }
  // The copy needs its timing graph before loads can be moved onto it.
  m_upkeep->install_timing_graph(dup);
  m_upkeep->dup_oterm(oterm, dup);
  for (CDB_ATOM_ITERM* l : loads) m_upkeep->move_tdb_load(l, dup);
  if (atom->is_ff()) {
    CDB_ATOM_ITERM* a = atom->get_input_term_by_type(DB_CLOCK);
    CDB_ATOM_ITERM* b = copy->get_input_term_by_type(DB_CLOCK);
    if (a && b) m_upkeep->inherit_iterm_delay(a, b);
  }
  return dup;
}

// Settles a duplicate. A rejected one is deleted with its inputs still attached, as delete_node_nt
// cuts those itself. A kept one needs a step only in a recompile with placement fixup: the same
// veto that dup_oterm applies at once when tracking is off.
void PHOPT_AMU::dup_oterm_commit(CDB_ATOM_OTERM*, CDB_ATOM_OTERM* duplicate, bool keep) {
  if (!keep)
    delete_node_nt(duplicate->get_my_node());
  else if (m_upkeep->is_recompile_place_fixup())
    m_upkeep->veto_fanin_route_preservation(duplicate->get_my_node());
}

void PHOPT_AMU::delete_node_nt(CDB_ATOM_NODE* atom) {
  PHOPT_ALE_ID ale = ale_before(atom);
  // The map is keyed by pointer. An entry left behind would outlive the terminal and could give
  // its type to a new terminal at the same address.
  for (CDB_ATOM_OTERM* o : atom->oterms()) m_global_types.erase(o);
  if (m_upkeep->is_recompile_place_fixup()) m_upkeep->veto_route_preservation(atom);
  // Inputs are cut while the terminals still exist, so the old drivers lose these loads and their
  // global types are saved.
  disconnect_all_iterms(atom, false, false);
  if (m_upkeep->use_tdc_taint())
    m_upkeep->notify_delete_atom(atom);
  else
    m_upkeep->delete_atom(atom);
  // Timing was told above, while the atom was alive. Once the design has dropped it and the host
  // has deleted it, the atom must not be touched; the last step needs just the saved ALE id.
  fitter_design()->delete_atom_no_free(atom, false);
  m_host_amu->delete_atom(atom);
  m_upkeep->update_ale_delays(ale);
}

void PHOPT_AMU::delete_iterm_nt(CDB_ATOM_ITERM* iterm) {
  CDB_ATOM_NODE* node = iterm->get_my_node();
  const size_t index = node->get_ordered_input_index(iterm);
  if (!(index < node->get_ordered_input_count())) PHOPT_AMU_IERR("index < node->get_ordered_input_count()");
  // The host frees the terminal when its slot is cleared, so its timing node goes first.
  if (!m_upkeep->use_tdc_taint())
    m_upkeep->delete_iterm(iterm);
  else
    m_upkeep->notify_add_atom(node);
  node->set_ordered_input_term(nullptr, index);
}

CDB_ATOM_NODE* PHOPT_AMU::create_comb_node_nt(CDB_ATOM_NODE* ref, const char* name, const CDB_LUTMASK& mask) {
  CDB_ATOM_OTERM* comb_out = nullptr;
  CDB_ATOM_NODE* atom = m_host_amu->create_atom(CDB_BASIC_LCELL_COMB, DB_COMB_OUT, ref, name ? name : "", &comb_out);
  set_lutmask_nt(atom, mask.get_value());
  if (!comb_out) PHOPT_AMU_IERR("comb_out != nullptr");
  if (m_upkeep->use_tdc_taint())
    m_upkeep->notify_add_atom(atom);
  else
    m_upkeep->install_timing_graph(comb_out);
  fitter_design()->insert_atom(atom, true);
  fitter_design()->copy_atom_location_constraints(ref, atom, false, false);
  return atom;
}

CDB_ATOM_NODE* PHOPT_AMU::create_ff_node_nt(CDB_ATOM_NODE* ref, DEV_PHYS_IMPL_ENUM phys, PHOPT_FF_INPUTS& inputs,
                                            const char* name) {
  CDB_ATOM_OTERM* reg_out = nullptr;
  CDB_ATOM_NODE* atom = m_host_amu->create_atom(CDB_BASIC_FF, DB_REGOUT, ref, name ? name : "", &reg_out);
  if (!reg_out) PHOPT_AMU_IERR("reg_out != nullptr");
  // The data input: made by a connection from the register's own output, removed at once.
  AMM_CONNECTION_DESC data;
  data.set_driver(reg_out);
  data.inode = atom;
  data.iport = DB_FF_DATA;
  // add_reg asks the new register for this terminal, so it has to exist even though nothing drives
  // it yet.
  CDB_ATOM_ITERM* data_in = m_host_amu->connect(data);
  if (!data_in) PHOPT_AMU_IERR("data_in != nullptr");
  m_host_amu->disconnect(data_in);
  for (auto& [port, terms] : inputs) {
    AMM_CONNECTION_DESC d;
    // The description starts as the reference terminal's connection and is then turned to the new
    // atom. Clearing iterm matters: left set, it would still name the reference's terminal as the
    // load.
    m_host_amu->describe_connection(terms.first, &d);
    d.iterm = nullptr;
    d.inode = atom;
    d.iport = port;
    d.m_iport_usage = port;
    d.iport_index = 0;
    CDB_ATOM_ITERM* new_iterm = m_host_amu->connect(d);
    if (!new_iterm) PHOPT_AMU_IERR("new_iterm != nullptr");
    // terms.second stays null for an input tied to a constant, and the loop below then has no
    // delay to inherit for it.
    if (d.oterm) terms.second = new_iterm;
  }
  atom->set_phys_impl(phys);
  if (!m_upkeep->use_tdc_taint()) {
    m_upkeep->install_timing_graph(reg_out);
    for (auto& [port, terms] : inputs)
      if (terms.second) m_upkeep->inherit_iterm_delay(terms.first, terms.second);
  } else {
    m_upkeep->notify_add_atom(atom);
  }
  fitter_design()->insert_atom(atom, true);
  fitter_design()->copy_atom_location_constraints(ref, atom, false, false);
  return atom;
}

CDB_ATOM_NODE* PHOPT_AMU::create_lumtab_node_nt(unsigned address_bits, unsigned words, unsigned width,
                                                unsigned column, CDB_ATOM_NODE* ref, const char* name,
                                                const char* mif_path, KTL_BOOL_VECTOR& bits) {
  CDB_ATOM_OTERM* reg_out = nullptr;
  CDB_ATOM_NODE* atom = m_host_amu->create_atom(CDB_BASIC_LUTRAM, DB_LUTRAM_OUT, ref, name ? name : "", &reg_out);
  if (!reg_out) PHOPT_AMU_IERR("reg_out != nullptr");
  m_host_amu->set_int_param(atom, 128, address_bits);
  m_host_amu->set_int_param(atom, 38, 1);
  m_host_amu->set_int_param(atom, 130, 0);
  m_host_amu->set_int_param(atom, 129, column);
  if (mif_path) m_host_amu->set_string_param(atom, 1, mif_path);
  // Widened before the subtraction: 32 words give 31, and 0 words give -1 instead of wrapping
  // round as unsigned.
  m_host_amu->set_int_param(atom, 131, static_cast<long long>(words) - 1);
  m_host_amu->set_int_param(atom, 126, words);
  m_host_amu->set_name_id_param(atom, 5, HDB_NAME_MGR::get_iname_id(ref->get_instance_name()));
  m_host_amu->set_int_param(atom, 127, width);
  m_host_amu->set_enum_param(atom, 29, 2);
  KTL_BOOL_VECTOR mode;
  mode.resize(89, false);
  mode.set(2, true);
  mode.set(9, true);
  m_host_amu->set_bits_param(atom, 0, mode);
  m_host_amu->set_content_param(atom, 0, bits);
  m_host_amu->set_int_param(atom, 132, 1);

  // Connects one input of the new atom to ground. With address_bits = 5 the loops below tie
  // indices 0 to 4 of both address ports.
  auto tie_low = [&](DB_INPUT_PORT_TYPE port, unsigned index) {
    AMM_CONNECTION_DESC d;
    d.gnd = true;
    d.inode = atom;
    d.iport = port;
    d.m_iport_usage = port;
    d.iport_index = static_cast<unsigned short>(index);
    return m_host_amu->connect(d);
  };
  CDB_ATOM_ITERM* clk0 = tie_low(DB_LUTRAM_CLK0, 0);
  CDB_ATOM_ITERM* clk1 = tie_low(DB_LUTRAM_CLK1, 0);
  const CDB_ATOM_ITERM* ref_ena = ref->get_input_term_by_type(DB_ENA);
  if (ref_ena && ref_ena->get_source(CDB_TRAVERSE::LOCAL)) {
    tie_low(DB_LUTRAM_ENA0, 0);
    tie_low(DB_LUTRAM_ENA1, 0);
  }
  tie_low(DB_LUTRAM_DATA_IN, 0);
  tie_low(DB_LUTRAM_WRITE_ENABLE, 0);
  for (unsigned i = 0; i < address_bits; ++i) tie_low(DB_LUTRAM_WADDR, i);
  for (unsigned i = 0; i < address_bits; ++i) tie_low(DB_LUTRAM_RADDR, i);
  for (CDB_ATOM_ITERM* clk : {clk0, clk1})
    if (clk) clk->set_global_signal_type(0);

  fitter_design()->insert_atom(atom, true);
  fitter_design()->copy_atom_location_constraints(ref, atom, false, false);
  int x = -1, y = -1;
  // set_ble_location does not accept -1, so ref must have a location. It is a tracked function,
  // but no record arises when the call comes from create_lumtab_node, which requires tracking to
  // be off.
  ref->get_eplace_location(&x, &y);
  set_ble_location(atom, x, y);
  atom->set_location_element(ref->get_location_element());
  atom->set_location_index(ref->get_location_index());
  if (m_upkeep->use_tdc_taint()) m_upkeep->notify_add_atom(atom);
  return atom;
}

void PHOPT_AMU::set_lutmask_nt(CDB_ATOM_NODE* atom, unsigned long long mask) {
  if (m_upkeep->is_in_arithmetic_mode(atom)) {
    // In arithmetic mode the mask is written straight to the atom, and comparing the counts shows
    // that the write neither added nor dropped inputs. Otherwise the host sets the mask and is
    // told whether the atom is in extended mode.
    const size_t iterm_count = atom->get_input_count();
    atom->set_lutmask(CDB_LUTMASK(mask, 6));
    if (iterm_count != atom->get_input_count()) PHOPT_AMU_IERR("iterm_count == node->get_input_count()");
  } else {
    m_host_amu->set_lutmask(atom, CDB_LUTMASK(mask, 6), !m_upkeep->is_in_extended_mode(atom));
  }
  // notify_add_atom serves here as the mark for a changed atom, not just for a new one.
  if (m_upkeep->use_tdc_taint()) m_upkeep->notify_add_atom(atom);
  m_upkeep->update_ale_delays(m_upkeep->get_real_lab_id(atom));
}

void PHOPT_AMU::add_to_lab_nt(CDB_ATOM_NODE* atom, int lab, int ale, int frag) {
  PHOPT_ALE_ID old_ale = ale_before(atom);
  // lab -1 means taking the atom out of its LAB, and the target then has ale -1 too.
  PHOPT_ALE_ID new_ale{lab, lab < 0 ? -1 : ale};
  if (m_upkeep->get_strategy() == 8) m_upkeep->mark_ale_dirty(new_ale);
  if (PHOPT_LABMGR_INTERFACE* mgr = m_upkeep->get_lab_manager()) {
    if (lab == -1)
      mgr->remove_atom_from_lab(atom);
    else
      mgr->add_atom_to_lab(atom, lab, ale, frag);
  }
  m_upkeep->placement_changed(atom);
  m_upkeep->update_ale_delays(new_ale);
  m_upkeep->update_ale_delays(old_ale);
}

void PHOPT_AMU::move_to_lab_nt(CDB_ATOM_NODE* atom, int x, int y, int lab, int ale, int frag) {
  add_to_lab_nt(atom, lab, ale, frag);
  // Strategy 16 leaves the atom's x and y alone and changes its LAB assignment.
  if (m_upkeep->get_strategy() != 16) {
    atom->set_eplace_location(static_cast<float>(x), static_cast<float>(y));
    m_upkeep->placement_changed(atom);
  }
  // Read after the move, so despite its name old_ale is the ALE the atom is in now; the one it
  // left was handled in add_to_lab_nt.
  PHOPT_ALE_ID old_ale = m_upkeep->get_real_lab_id(atom);
  m_upkeep->annotate_input_edge_delays(atom, nullptr);
  m_upkeep->annotate_output_edge_delays(atom, nullptr, nullptr);
  m_upkeep->update_ale_delays(old_ale);
}

void PHOPT_AMU::set_location_nt(CDB_ATOM_NODE* atom, int lab, int ale, int frag, float x, float y, bool anno) {
  // Here -1 means leave the LAB assignment alone, whereas in add_to_lab_nt it means remove the
  // atom from its LAB.
  if (lab != -1) add_to_lab_nt(atom, lab, ale, frag);
  atom->set_eplace_location(x, y);
  m_upkeep->placement_changed(atom);
  if (anno) m_upkeep->annotate_edge_delays(atom);
}

void PHOPT_AMU::set_bool_data_nt(CDB_ATOM_NODE* atom, int param, bool value) {
  m_host_amu->set_bool_param(atom, param, value);
  // Bypassing a register turns its timing cell into a DATA -> Q arc (and back).
  if (param == CGA_BOOL_BYPASS_REGISTER && !m_upkeep->use_tdc_taint() && cga_is_fed_by_routing_register(atom))
    m_upkeep->install_timing_graph(atom->get_output_term_by_type(DB_REGOUT));
  if (m_upkeep->use_tdc_taint()) {
    m_upkeep->notify_add_atom(atom);
    if (atom->get_location_index() != DEV_ILLEGAL_GLOBAL_ID)
      m_upkeep->add_changed_location_id(atom->get_location_index());
  }
}

void PHOPT_AMU::roll_connect_nt(CDB_ATOM_OTERM* src, int bp_id, CDB_ATOM_ITERM* iterm, bool flag, bool set_flag,
                                int verbose) {
  // The old source goes first, and with a null src the terminal then simply stays disconnected.
  // The connection is changed in the host alone; this function does no timing update.
  if (iterm->get_source(CDB_TRAVERSE::LOCAL)) m_host_amu->disconnect(iterm);
  if (src) {
    AMM_CONNECTION_DESC d;
    d.oterm = src;
    d.bp_id = bp_id;
    d.iterm = iterm;
    m_host_amu->connect(d);
  }
  if (set_flag) m_upkeep->set_a2c_metadata(iterm, flag);
  if (verbose)
    phopt_msg_debug("  Move iterm: %s  to source: %d", iterm->get_wysiwyg_port_name().c_str(),
                    src ? static_cast<int>(src->get_my_node()->get_id()) : -1);
}

void PHOPT_AMU::annotate_atom_nt(CDB_ATOM_NODE* atom, CDB_ATOM_OTERM* oterm, bool in, bool out) {
  if (in) m_upkeep->annotate_input_edge_delays(atom, nullptr);
  if (out) m_upkeep->annotate_output_edge_delays(atom, oterm, nullptr);
}

void PHOPT_AMU::set_gid_nt(CDB_ATOM_NODE* atom, unsigned gid, bool tarv) {
  const unsigned old = atom->get_location_index();
  if (old == gid) return;
  LCHIP_TARV_MANAGER* tarv_mgr = m_upkeep->get_tarv_manager();
  // The old site is released before the new one is claimed, and place_atom runs between the two.
  if (old != DEV_ILLEGAL_GLOBAL_ID && tarv && tarv_mgr) tarv_mgr->unplace(old);
  const bool placed = PLACE_DB::get()->place_atom(atom, gid, DEV_ILLEGAL_GLOBAL_ID, true);
  if (!placed) PHOPT_AMU_IERR("placed");
  m_upkeep->placement_changed(atom);
  if (gid != DEV_ILLEGAL_GLOBAL_ID && tarv && tarv_mgr) {
    CDB_ATOM_ITERM* clk = atom->get_input_term_by_type(DB_CLOCK);
    const bool legal = tarv_mgr->place(gid, clk ? clk->get_source(CDB_TRAVERSE::HIERARCHICAL) : nullptr,
                                       clk && clk->is_inverted(), true);
    if (!legal) PHOPT_AMU_IERR("legal");
  }
  // Losing the site is reported as a deletion. A move between two sites reports both ids, since
  // the contents of both have changed.
  if (gid == DEV_ILLEGAL_GLOBAL_ID) {
    m_upkeep->notify_delete_atom(atom);
  } else {
    m_upkeep->notify_add_atom(atom);
    m_upkeep->add_changed_location_id(gid);
    if (old != DEV_ILLEGAL_GLOBAL_ID) m_upkeep->add_changed_location_id(old);
  }
}

// first goes to both max delays and second to both min delays: 5 and 3 give max 5 and min 3, for
// rise and fall alike. Nothing happens unless the current annotation is in use.
void PHOPT_AMU::set_annotation_delta_nt(TDB_NODE* node, int first, int second) {
  if (!m_upkeep->use_curr_anno()) return;
  PHOPT_TDB_4_DELAY d;
  d.max_rise = d.max_fall = first;
  d.min_rise = d.min_fall = second;
  m_upkeep->set_annotation_delta(node, d);
}

void PHOPT_AMU::set_iport_nt(CDB_ATOM_ITERM* iterm, int port) {
  PTI_DEM_MISC::save_pin_rotation(iterm, port);
  m_upkeep->annotate_input_edge_delays(iterm->get_my_node(), iterm);
}

void PHOPT_AMU::delete_slm_data_nt(CDB_ATOM_NODE* atom, std::vector<unsigned>* out) {
  PHOPT_LABMGR_INTERFACE* mgr = m_upkeep->get_lab_manager();
  if (!mgr) return;
  std::vector<unsigned> data = mgr->delete_slm_data(atom);
  if (out) *out = std::move(data);
}

void PHOPT_AMU::restore_slm_data_nt(CDB_ATOM_NODE* atom, const std::vector<unsigned>& data) {
  if (PHOPT_LABMGR_INTERFACE* mgr = m_upkeep->get_lab_manager()) mgr->restore_slm_data(atom, data);
}

// ---------------------------------------------------------------------------------------------
// Tracked operations

CDB_ATOM_NODE* PHOPT_AMU::create_comb_node(CDB_ATOM_NODE* ref, const char* name, const CDB_LUTMASK& mask) {
  CDB_ATOM_NODE* atom = create_comb_node_nt(ref, name, mask);
  if (is_tracking_enabled()) push(new PHOPT_CTREE_ATOM_RECORD(atom, 0, 1));
  return atom;
}

CDB_ATOM_NODE* PHOPT_AMU::create_ff_node(CDB_ATOM_NODE* ref, const char* name, bool tarv) {
  PHOPT_FF_INPUTS inputs;
  for (CDB_ATOM_ITERM* t : ref->iterms()) {
    if (!t->is_connected()) continue;
    const DB_INPUT_PORT_TYPE usage = t->get_any_usage_as();
    // The data input is left out because create_ff_node_nt makes it without a driver. The other
    // connected inputs are taken from ref, or with tarv just the clock. The map has one entry per
    // usage, so a second terminal of the same usage replaces the first.
    if (usage == DB_FF_DATA) continue;
    if (tarv && usage != DB_CLOCK) continue;
    inputs[usage] = {t, nullptr};
  }
  const DEV_PHYS_IMPL_ENUM phys = tarv ? static_cast<DEV_PHYS_IMPL_ENUM>(401) : ref->get_phys_impl();
  CDB_ATOM_NODE* atom = create_ff_node_nt(ref, phys, inputs, name);
  if (is_tracking_enabled()) push(new PHOPT_CTREE_ATOM_RECORD(atom, 0, 1));
  return atom;
}

CDB_ATOM_NODE* PHOPT_AMU::create_ff_node(CDB_ATOM_NODE* ref, CDB_ATOM_ITERM* clk, CDB_ATOM_ITERM* t8,
                                         CDB_ATOM_ITERM* t6, CDB_ATOM_ITERM* t30, const char* name) {
  if (!clk) PHOPT_AMU_IERR("clk != nullptr");
  PHOPT_FF_INPUTS inputs;
  inputs[DB_CLOCK] = {clk, nullptr};
  const std::pair<int, CDB_ATOM_ITERM*> optional[] = {{8, t8}, {6, t6}, {30, t30}};
  for (const auto& [port, t] : optional)
    if (t && t->get_source(CDB_TRAVERSE::LOCAL)) inputs[static_cast<DB_INPUT_PORT_TYPE>(port)] = {t, nullptr};
  CDB_ATOM_NODE* atom = create_ff_node_nt(ref, static_cast<DEV_PHYS_IMPL_ENUM>(392), inputs, name);
  if (is_tracking_enabled()) push(new PHOPT_CTREE_ATOM_RECORD(atom, 0, 1));
  return atom;
}

CDB_ATOM_NODE* PHOPT_AMU::create_lumtab_node(unsigned address_bits, unsigned words, unsigned width, unsigned column,
                                             CDB_ATOM_NODE* ref, const char* name, const char* mif_path,
                                             KTL_BOOL_VECTOR& bits) {
  // No record is pushed for this atom, so the change tree could not take its creation back.
  if (is_tracking_enabled()) PHOPT_AMU_IERR("!is_tracking_enabled()");
  return create_lumtab_node_nt(address_bits, words, width, column, ref, name, mif_path, bits);
}

void PHOPT_AMU::delete_node(CDB_ATOM_NODE* atom) {
  for (CDB_ATOM_OTERM* o : atom->oterms())
    if (o->has_fanout(CDB_TRAVERSE::LOCAL)) PHOPT_AMU_IERR("!oterm->has_fanout(CDB_TRAVERSE::LOCAL)");
  if (!is_tracking_enabled()) {
    delete_node_nt(atom);
    return;
  }
  // While tracking, the atom stays alive, because records still point to it. Its inputs are cut by
  // recorded steps, except a register's clock, and the atom waits in m_deleted_nodes.
  disconnect_all_iterms(atom, atom->is_ff(), true);
  m_deleted_nodes.insert(atom);
  push(new PHOPT_CTREE_ATOM_RECORD(atom, 1, 0));
}

// While tracking, the record is pushed and the terminal stays in place, because the disconnect
// record that disconnect_iterm pushes just before still names it.
void PHOPT_AMU::delete_iterm(CDB_ATOM_ITERM* iterm) {
  if (iterm->is_connected() || iterm->is_used_as(DB_CLOCK))
    PHOPT_AMU_IERR("!iterm->is_connected() && !iterm->is_used_as(DB_CLOCK)");
  if (is_tracking_enabled())
    push(new PHOPT_CTREE_DELETE_ITERM_RECORD(iterm));
  else
    delete_iterm_nt(iterm);
}

void PHOPT_AMU::connect_iterm(PHOPT_AMU_CONNECTION* conn, bool refresh) {
  CDB_ATOM_ITERM* iterm = nullptr;
  connect_nt(conn, refresh, &iterm);
  if (!iterm) PHOPT_AMU_IERR("iterm != nullptr");
  if (!is_tracking_enabled()) return;
  PHOPT_AMU_CONNECTION desc;
  describe_iterm(iterm, &desc);
  // The record names the load by its terminal, as fill_load_side does, with the port fields
  // blanked, so it refers to the very terminal connect_nt has just connected.
  desc.inode = nullptr;
  desc.iport = DB_MAX_INPUT_PORT_TYPE;
  desc.m_iport_usage = DB_MAX_INPUT_PORT_TYPE;
  desc.iport_index = 0;
  desc.iterm = iterm;
  push(new PHOPT_CTREE_CONNECT_RECORD(desc, refresh, true));
}

void PHOPT_AMU::disconnect_iterm(CDB_ATOM_ITERM* iterm, PHOPT_AMU_CONNECTION* out, bool del) {
  // An unconnected terminal is left as it is, and del is then ignored too.
  if (!iterm->is_connected()) return;
  PHOPT_AMU_CONNECTION local;
  PHOPT_AMU_CONNECTION* conn = out;
  const bool tracking = is_tracking_enabled();
  if (tracking && !conn) conn = &local;
  PHOPT_CTREE_LOAD_PLACES places;
  // A load's place among its driver's loads is lost once it is cut, so it is noted first.
  if (tracking) places.note(iterm);
  disconnect_nt(iterm, conn);
  if (tracking) {
    // The caller's description keeps its load side; just the record's copy is blanked.
    PHOPT_AMU_CONNECTION copy = *conn;
    copy.inode = nullptr;
    copy.iport = DB_MAX_INPUT_PORT_TYPE;
    copy.m_iport_usage = DB_MAX_INPUT_PORT_TYPE;
    copy.iport_index = 0;
    copy.iterm = iterm;
    push_with_places(new PHOPT_CTREE_CONNECT_RECORD(copy, true, false), std::move(places));
  }
  if (del) delete_iterm(iterm);
}

// keep_clock counts only when tracked is true; the untracked path cuts the clock as well. The
// driven terminals are collected first, so cutting them cannot disturb the walk over iterms().
void PHOPT_AMU::disconnect_all_iterms(CDB_ATOM_NODE* atom, bool keep_clock, bool tracked) {
  std::vector<CDB_ATOM_ITERM*> driven;
  for (CDB_ATOM_ITERM* t : atom->iterms())
    if (t->get_source(CDB_TRAVERSE::LOCAL)) driven.push_back(t);
  for (CDB_ATOM_ITERM* t : driven) {
    if (!tracked)
      disconnect_nt(t, nullptr);
    else if (!(keep_clock && t->is_used_as(DB_CLOCK)))
      disconnect_iterm(t);
  }
}

void PHOPT_AMU::change_iterms_source(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* driver) {
  // Stricter than the worker, which accepts an empty list and does nothing; front() below needs at
  // least one terminal.
  if (iterms.empty()) PHOPT_AMU_IERR("!iterms.empty()");
  if (!is_tracking_enabled()) {
    change_iterms_source_nt(iterms, driver);
    return;
  }
  std::vector<TDB_NODE*> old_nodes;
  old_nodes.reserve(iterms.size());
  for (CDB_ATOM_ITERM* t : iterms) old_nodes.push_back(m_upkeep->get_iterm_source_tdb_node(t));
  CDB_ATOM_OTERM* old_driver = iterms.front()->get_source(CDB_TRAVERSE::LOCAL);
  // The old driver must keep a load: with 3 terminals to move and 3 local loads the check fires,
  // with 4 loads it passes. A designated output is exempt.
  if (old_driver && is_lonely_oterm(old_driver, static_cast<unsigned>(iterms.size())))
    PHOPT_AMU_IERR("!PHOPT_AMU::is_lonely_oterm(driver, iterms.size())");
  PHOPT_CTREE_LOAD_PLACES places;
  places.note(iterms);
  push_with_places(new PHOPT_CTREE_CHANGE_ITERMS_SRC_RECORD(iterms, std::move(old_nodes), driver, old_driver),
                   std::move(places));
  change_iterms_source_nt(iterms, driver);
}

CDB_ATOM_OTERM* PHOPT_AMU::dup_oterm(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& loads) {
  PHOPT_CTREE_LOAD_PLACES places;
  if (is_tracking_enabled()) places.note(loads);
  CDB_ATOM_OTERM* dup = dup_oterm_nt(oterm, loads);
  // A terminal the host cannot duplicate is refused without any change.
  if (!dup) return nullptr;
  // With tracking on, the veto is not applied here; dup_oterm_commit applies it to a duplicate
  // that is kept.
  if (is_tracking_enabled())
    push_with_places(new PHOPT_CTREE_DUP_OTERM_RECORD(oterm, dup, loads), std::move(places));
  else if (m_upkeep->is_recompile_place_fixup())
    m_upkeep->veto_fanin_route_preservation(dup->get_my_node());
  return dup;
}

void PHOPT_AMU::move_all_loads(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  // Copied before the move, because from has no loads to list afterwards.
  std::vector<CDB_ATOM_ITERM*> loads = from->get_raw_fanout();
  move_all_loads_nt(from, to);
  if (is_tracking_enabled()) push(new PHOPT_CTREE_MOVE_ALL_LOADS_RECORD(from, to, std::move(loads)));
}

void PHOPT_AMU::set_lutmask(CDB_ATOM_NODE* atom, unsigned long long mask) {
  if (is_tracking_enabled()) push(new PHOPT_CTREE_LUTMASK_RECORD(atom, atom->get_lutmask_value(), mask));
  set_lutmask_nt(atom, mask);
}

void PHOPT_AMU::add_atom_to_lab(CDB_ATOM_NODE* atom, int lab, int ale, int frag) {
  // A request for LAB -1 is dropped here; removal goes through remove_atom_from_lab.
  if (lab == -1) return;
  if (is_tracking_enabled()) {
    int old_ale = -1, old_frag = -1;
    const int old_lab = lab_of(atom, &old_ale, &old_frag);
    push(new PHOPT_CTREE_ADD_TO_LAB_RECORD(atom, lab, ale, frag, old_lab, old_frag, old_ale));
  }
  add_to_lab_nt(atom, lab, ale, frag);
}

void PHOPT_AMU::remove_atom_from_lab(CDB_ATOM_NODE* atom) {
  if (is_tracking_enabled()) {
    int old_ale = -1, old_frag = -1;
    const int old_lab = lab_of(atom, &old_ale, &old_frag);
    push(new PHOPT_CTREE_ADD_TO_LAB_RECORD(atom, -1, -1, -1, old_lab, old_frag, old_ale));
  }
  add_to_lab_nt(atom, -1, -1, -1);
}

void PHOPT_AMU::move_to_lab(CDB_ATOM_NODE* atom, int lab, int ale, int frag) {
  PHOPT_LABMGR_INTERFACE* mgr = m_upkeep->get_lab_manager();
  float lx = 0, ly = 0;
  if (!mgr || !mgr->get_lab_location(lab, &lx, &ly)) PHOPT_AMU_IERR("ok");
  // Rounds to the nearest whole coordinate: 12.5 becomes 13, where find_lab_at_loc would cut it to
  // 12.
  const int x = static_cast<int>(lx + 0.5f);
  const int y = static_cast<int>(ly + 0.5f);
  if (is_tracking_enabled()) {
    int old_x = -1, old_y = -1, old_ale = -1, old_frag = -1;
    const bool ok = atom->get_eplace_location(&old_x, &old_y);
    const int old_lab = mgr->get_lab(atom, &old_ale, &old_frag);
    // Going back needs a place to go back to, so a tracked move requires a location and a LAB
    // beforehand. The untracked path makes no such demand.
    if (!(ok && (old_lab != -1))) PHOPT_AMU_IERR("ok && (m_old_lab != -1)");
    push(new PHOPT_CTREE_MOVE_TO_LAB_RECORD(atom, x, y, old_x, old_y, lab, ale, frag, old_lab, old_ale, old_frag));
  }
  move_to_lab_nt(atom, x, y, lab, ale, frag);
}

void PHOPT_AMU::set_location(CDB_ATOM_NODE* atom, int lab, float x, float y, bool anno) {
  if (is_tracking_enabled()) {
    int old_ale = -1, old_frag = -1;
    const int old_lab = lab_of(atom, &old_ale, &old_frag);
    push(new PHOPT_CTREE_SETLOC_RECORD(atom, lab, x, y, old_lab, old_frag, old_ale, atom->get_eplace_x(),
                                       atom->get_eplace_y(), anno));
  }
  set_location_nt(atom, lab, -1, -1, x, y, anno);
}

void PHOPT_AMU::set_ble_location(CDB_ATOM_NODE* atom, int x, int y) {
  if (x == -1 || y == -1) PHOPT_AMU_IERR("x != -1 && y != -1");
  int old_x = -1, old_y = -1;
  // A record is pushed when there is an old location and it differs; rewriting the same place
  // leaves nothing to undo.
  if (is_tracking_enabled() && atom->get_eplace_location(&old_x, &old_y) && old_x != -1 && old_y != -1) {
    if (old_x == x && old_y == y) {
      m_upkeep->set_atom_location(atom, x, y, false);
      return;
    }
    push(new PHOPT_CTREE_BLE_LOCATION_RECORD(atom, x, y, old_x, old_y));
  }
  m_upkeep->set_atom_location(atom, x, y, false);
}

void PHOPT_AMU::invert_iterm(CDB_ATOM_ITERM* iterm) {
  iterm->check_is_modifiable_or_die();
  iterm->set_inverted(!iterm->is_inverted());
  // Pushed after the flip, so the record holds the new polarity.
  if (is_tracking_enabled()) push(new PHOPT_CTREE_INVERT_ITERM_RECORD(iterm->is_inverted(), iterm));
}

void PHOPT_AMU::set_enum_data(CDB_ATOM_NODE* atom, int param, int value) {
  int old = 0;
  const bool read = cga_current_interface()->get_enum_data(atom, param, &old);
  // An unset parameter is recorded too, so that undo makes it unset again.
  if (is_tracking_enabled() && (!read || old != value))
    push(new PHOPT_CTREE_SET_ENUM_DATA_RECORD(atom, param, read, old, value));
  m_host_amu->set_enum_param(atom, param, value);
}

void PHOPT_AMU::set_bool_data(CDB_ATOM_NODE* atom, int param, bool value, bool dflt) {
  bool present = dflt;
  const bool was_set = cga_current_interface()->get_bool_data(atom, param, &present);
  // An unset parameter counts as dflt. Unset with dflt false, asking for false returns without a
  // write, while asking for true records was_set as false and writes.
  if (!was_set) present = dflt;
  if (present == value) return;
  if (is_tracking_enabled()) push(new PHOPT_CTREE_SET_BOOL_DATA_RECORD(atom, present, param, was_set));
  set_bool_data_nt(atom, param, value);
}

void PHOPT_AMU::roll_connect(CDB_ATOM_OTERM* src, int bp_id, CDB_ATOM_ITERM* iterm, bool flag, bool set_flag,
                             int verbose) {
  if (is_tracking_enabled()) {
    PHOPT_CTREE_LOAD_PLACES places;
    places.note(iterm);
    // The old source, boundary port and metadata flag are read while the record is built, before
    // roll_connect_nt replaces them.
    push_with_places(new PHOPT_CTREE_ROLL_CONNECT_RECORD(src, iterm->get_source(CDB_TRAVERSE::LOCAL), bp_id,
                                                         m_upkeep->get_boundary_port_id(iterm), iterm, flag,
                                                         m_upkeep->has_a2c_metadata(iterm), set_flag, verbose),
                     std::move(places));
  }
  roll_connect_nt(src, bp_id, iterm, flag, set_flag, verbose);
}

// undo_only pushes the record and annotates nothing now. break_up_slm pushes such records before
// its edits, so walking back from the newest record reaches them after those edits have been taken
// back.
void PHOPT_AMU::annotate_atom(CDB_ATOM_NODE* atom, bool in, bool out, bool undo_only) {
  if (is_tracking_enabled()) push(new PHOPT_CTREE_ANNO_RECORD(atom, nullptr, in, out, undo_only));
  if (!undo_only) annotate_atom_nt(atom, nullptr, in, out);
}

void PHOPT_AMU::annotate_atom(CDB_ATOM_OTERM* oterm, bool in, bool out, bool undo_only) {
  CDB_ATOM_NODE* atom = oterm->get_my_node();
  if (is_tracking_enabled()) push(new PHOPT_CTREE_ANNO_RECORD(atom, oterm, in, out, undo_only));
  if (!undo_only) annotate_atom_nt(atom, oterm, in, out);
}

void PHOPT_AMU::set_gid(CDB_ATOM_NODE* atom, unsigned gid, bool tarv) {
  if (is_tracking_enabled()) push(new PHOPT_CTREE_GID_RECORD(atom, tarv, atom->get_location_index(), gid));
  set_gid_nt(atom, gid, tarv);
}

bool PHOPT_AMU::set_iport(CDB_ATOM_ITERM* iterm, int port) {
  // Without m_dem nothing is changed or recorded, and the caller learns this from the false
  // result.
  if (!m_dem) return false;
  if (is_tracking_enabled())
    push(new PHOPT_CTREE_SET_IPORT_RECORD(iterm, PTI_DEM_MISC::get_saved_pin_rotation(iterm), port));
  set_iport_nt(iterm, port);
  return true;
}

void PHOPT_AMU::set_iterm(TDB_NODE* node, CDB_ATOM_ITERM* iterm) {
  if (is_tracking_enabled()) push(new PHOPT_CTREE_SET_ITERM_RECORD(node, iterm, node->get_iterm()));
  node->set_iterm(iterm);
}

void PHOPT_AMU::delete_slm_data(CDB_ATOM_NODE* atom) {
  PHOPT_LABMGR_INTERFACE* mgr = m_upkeep->get_lab_manager();
  if (!mgr || !mgr->lut_is_slm(atom)) return;
  std::vector<unsigned> data;
  delete_slm_data_nt(atom, &data);
  // Pushed after the deletion, since the record carries the data the manager gave back.
  if (is_tracking_enabled()) push(new PHOPT_CTREE_DELETE_SLM_DATA_RECORD(atom, std::move(data)));
}

void PHOPT_AMU::set_annotation_delta(CDB_ATOM_ITERM* iterm, int first, int second) {
  TDB_NODE* node = m_upkeep->get_tdb_node_from_iterm(iterm);
  if (!node) return;
  if (is_tracking_enabled())
    push(new PHOPT_CTREE_SET_ANNO_DELTA_RECORD(node, m_upkeep->get_annotation_delta(node), first, second));
  set_annotation_delta_nt(node, first, second);
}

void PHOPT_AMU::annotate_cell_edge(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay) {
  // The old delay is read from the edge while the record is built, so this comes before the edge
  // is overwritten.
  if (is_tracking_enabled()) push(new PHOPT_CTREE_CELL_ANNO_RECORD(edge, delay, phopt_read_cell_delay(edge)));
  m_upkeep->annotate_cell_edge(edge, delay);
}

void PHOPT_AMU::break_up_slm(CDB_ATOM_NODE* atom, bool clear_atom, bool clear_partner) {
  PHOPT_LABMGR_INTERFACE* mgr = m_upkeep->get_lab_manager();
  if (!mgr || !mgr->lut_is_slm(atom)) return;
  // The partner is looked up before any data goes, while the pair still exists. Both halves must
  // be SLM.
  CDB_ATOM_NODE* atom2 = m_upkeep->get_partner_lut(atom);
  if (!(atom2 && mgr->lut_is_slm(atom2))) PHOPT_AMU_IERR("atom2 && PHOPT_DESIGN::Get()->lut_is_slm(atom2)");
  phopt_msg_debug("Break up SLM pair %d and %d", static_cast<int>(atom->get_id()), static_cast<int>(atom2->get_id()));
  if (clear_atom) annotate_atom(atom, true, false, true);
  if (clear_partner) annotate_atom(atom2, true, false, true);
  delete_slm_data(atom);
  delete_slm_data(atom2);
  if (clear_atom) clear_slm_deltas(atom);
  if (clear_partner) clear_slm_deltas(atom2);
}

void PHOPT_AMU::clear_slm_deltas(CDB_ATOM_NODE* atom) {
  phopt_msg_debug("Clear deltas and roll %d", static_cast<int>(atom->get_id()));
  // The deltas go to zero first and the inputs are annotated afterwards. Both steps are tracked
  // functions, so with tracking on they push their own records.
  for (CDB_ATOM_ITERM* t : atom->iterms()) set_annotation_delta(t, 0, 0);
  annotate_atom(atom, true, false);
}
