/*
 * Sets up the host timer, delay annotation, change tracker and atom attributes for one phase,
 * answers slack and frequency questions from them, and takes them down again. The cost of a
 * terminal is found by going from the terminal to its cell's timing node, from there to the node's
 * domain values, and then summing the negative slacks. get_wns_map first applies pending edits,
 * while the node and terminal costs read the timer as it stands. The dont-touch marks are
 * collected during construction and only looked up afterwards.
 */
#include "phopt_tdb_api.h"

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "fdi_timing_model.h"
#include "fitcc_env.h"
#include "msg_debug.h"
#include "phopt_anno.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_tracer.h"
#include "phopt_tracker.h"
#include "tdb_netlist.h"
#include "tdb_netlist_cell.h"
#include "tdb_types.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {
// Timing-graph flag bits the dont-touch collection reads.
constexpr uint32_t EDGE_FLAGS_DONT_TOUCH = 0x3u;       // edge bits 0 and 1
constexpr uint32_t NODE_FLAG_DONT_TOUCH = 1u << 29;    // node bit 29
constexpr uint32_t NODE_FLAG_KEEP_DST_OUT = 1u << 27;  // node bit 27, on a source with bit 29

uint32_t node_flags(const TDB_NETLIST* netlist, uint32_t id) {
  const TDB_NODE* n = netlist->get_node(id);
  return n ? n->get_flags() : 0;
}
}  // namespace

// Ordering by atom id instead of address keeps the walk order of sets such as m_new_atoms
// independent of where the atoms lie in memory.
bool PHOPT_TDB_API::AtomCmp::operator()(const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) const {
  return a->get_id() < b->get_id();
}

bool PHOPT_TDB_API::OtermCmp::operator()(const CDB_ATOM_OTERM* a, const CDB_ATOM_OTERM* b) const {
  return a->get_my_node()->get_id() < b->get_my_node()->get_id();
}

PHOPT_TDB_API::PHOPT_TDB_API(FITCC_ENV* env, CDB_ATOM_NETLIST* netlist, PHOPT_STRATEGY_TYPE phase, bool dont_touch) {
  m_report_fmax_per_phase = cfg_is_on("report_fmax_per_phase", false);
  m_no_show_fmax = cfg_is_on("phopt_no_show_fmax", false);
  m_use_tdc_taint = cfg_is_on("phopt_use_tdc_taint", phase == PHOPT_STRATEGY_POST_ROUTE);
  m_disable_incr_timing_for_taint = cfg_is_on("phopt_disable_incr_timing_for_taint", false);
  m_use_enhanced_u2b2_incr_mode = cfg_is_on("phopt_use_enhanced_u2b2_incr_mode", true);
  m_post_route = phase == PHOPT_STRATEGY_POST_ROUTE;
  m_atom_netlist = netlist;

  TDC_ACCESSORIES* accessories = tdc_get_accessories();
  m_tdb_netlist = accessories->get_tdb_netlist();
  PHOPT_ASSERT(m_tdb_netlist);

  // The host has no compiler facade: the timer and the annotation take the current device's.
  m_tdc_incr = TDC_INCR::create_tdc_incr(netlist, m_tdb_netlist, nullptr);
  // The host's reports show the timer they are given; the facade's timer is the design's timing.
  if (!accessories->get_timer()) {
    // The accessories are shared, so a timer already there is left alone. The flag records that
    // this one must be taken out again before it is deleted.
    accessories->set_timer(m_tdc_incr);
    m_owns_accessories_timer = true;
  }
  if (phase != PHOPT_STRATEGY_POST_ROUTE) m_anno = new PHOPT_ANNO(nullptr, m_tdb_netlist, phase);

  m_tracker = new PHOPT_TRACKER(m_tdb_netlist);
  AMM_ATOM_MOD_UTILITY* amu = env ? env->get_algorithm_independent_amu() : nullptr;
  const bool place_fixup = phopt_host_is_recompile_place_fixup();

  // The seen attribute is made only in direct mode, and its presence decides how the destructor
  // brings timing up to date: run_full_u2b2 with it, update_timing_graph without it. The two
  // APL_BLE phases get it whatever the setting; other phases need phopt_u2b2_all_stage on and no
  // place fixup.
  if (!m_use_tdc_taint) {
    const bool always = phase == PHOPT_STRATEGY_POST_APL_BLE || phase == PHOPT_STRATEGY_PRE_APL_BLE;
    if (always || (cfg_is_on("phopt_u2b2_all_stage", true) && !place_fixup))
      m_seen_attr = new AMM_ATOM_ATTR_SPARSE<int>("seen", amu);
  } else if (phase != PHOPT_STRATEGY_POST_ROUTE) {
    m_slm_present = PHOPT_DESIGN::is_slm_present(netlist);
  }

  m_dont_touch_attr = new AMM_ATOM_ATTR_SPARSE<TIMING_DONT_TOUCH_REASON>("Timing Dont-touch", amu);
  // Needs the timer, for the max-skew test, and the attribute made just above, which stays empty
  // when dont_touch is false.
  if (dont_touch) collect_timing_dont_touch_atoms(netlist);

  if (phase == PHOPT_STRATEGY_POST_APL_BLE && phopt_host_family() != 47) m_tdc_incr->set_preserve_tainting(true);
  // After routing the cell delays come from the device's loaded cell-delay model. Host choice: the
  // stand-in has one timing model a family and no query of a loaded model's enumeration, so the
  // model of the current device is taken (enumeration 0) and no invalid one can arise.
  if (phase == PHOPT_STRATEGY_POST_ROUTE) {
    TDC_INCR::load_all_corners(m_tdb_netlist, nullptr, true);
    m_fdi_timing_model = FDI_TIMING_MODEL::get_timing_model(nullptr, 0, 0, nullptr, nullptr, false, false, true);
  }
}

// Timing is settled first, while the timer, annotation and tracker still exist. The steps sit in
// separate try blocks, so a std::exception from one does not keep the later ones from running.
PHOPT_TDB_API::~PHOPT_TDB_API() {
  // Nothing here may throw: a failure to bring timing up to date is recorded by the host and the
  // teardown goes on.
  try {
    if (m_seen_attr) {
      run_full_u2b2(m_seen_attr);
      delete m_seen_attr;
      m_seen_attr = nullptr;
    } else {
      update_timing_graph();
    }
  } catch (const std::exception&) {
  }
  delete m_anno;
  m_anno = nullptr;
  // Done before the delete, or the accessories would keep a pointer to a freed timer. A different
  // timer set there in the meantime stays in place.
  if (m_owns_accessories_timer && tdc_get_accessories()->get_timer() == m_tdc_incr)
    tdc_get_accessories()->set_timer(nullptr);
  delete m_tdc_incr;
  m_tdc_incr = nullptr;
  try {
    if (m_tracker) m_tracker->track_changed_nodes(false);
    delete m_tracker;
  } catch (const std::exception&) {
  }
  m_tracker = nullptr;
  try {
    delete m_dont_touch_attr;
  } catch (const std::exception&) {
  }
  m_dont_touch_attr = nullptr;
}

// ---------------------------------------------------------------- domains and costs

PHOPT_WNS_MAP PHOPT_TDB_API::get_wns_map() {
  update_timing_graph();
  return m_tdc_incr->get_wns_map();
}

void PHOPT_TDB_API::get_wns_domains(std::vector<TDC_INCR_WNS_DOMAIN>& out) const { m_tdc_incr->get_wns_domains(out); }

// Domains that meet timing add nothing and cannot offset others: worst slacks of -120, 35 and -30
// give -150, not -115.
int PHOPT_TDB_API::get_wns_cost(const PHOPT_WNS_MAP& map) {
  int cost = 0;
  for (const auto& [domain, values] : map)
    if (values.m_worst_slack < 0) cost += values.m_worst_slack;
  return cost;
}

int PHOPT_TDB_API::get_real_wns_sum(const PHOPT_WNS_MAP& map) {
  int sum = 0;
  for (const auto& [domain, values] : map)
    if (values.m_real_worst_slack < 0) sum += values.m_real_worst_slack;
  return sum;
}

// With equal sizes, finding each domain of a in b proves that both have the same domains, so b
// needs no pass of its own.
bool PHOPT_TDB_API::compare_wns_map(const PHOPT_WNS_MAP& a, const PHOPT_WNS_MAP& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [domain, values] : a) {
    auto it = b.find(domain);
    if (it == b.end() || it->second.m_worst_slack != values.m_worst_slack) return false;
  }
  return true;
}

// A null node costs 0, just like a node without negative slack, so the result alone cannot tell a
// missing node from one that meets timing. Pending edits are not applied here; a caller who needs
// them counted must update timing first.
int PHOPT_TDB_API::get_node_wns_cost(const TDB_NODE* node) const {
  if (!node) return 0;
  PHOPT_WNS_MAP values;
  m_tdc_incr->get_node_domain_values(node, values, true);
  return get_wns_cost(values);
}

int PHOPT_TDB_API::get_node_real_wns_sum(const TDB_NODE* node, bool flag) const {
  if (!node) return 0;
  PHOPT_WNS_MAP values;
  m_tdc_incr->get_node_domain_values(node, values, flag);
  return get_real_wns_sum(values);
}

int PHOPT_TDB_API::get_wns_cost(const CDB_ATOM_ITERM* iterm) const { return get_node_wns_cost(get_tdb_node_from_iterm(iterm)); }

int PHOPT_TDB_API::get_wns_cost(const CDB_ATOM_OTERM* oterm) const { return get_node_wns_cost(get_tdb_node_from_oterm(oterm)); }

int PHOPT_TDB_API::get_real_wns_sum(const CDB_ATOM_ITERM* iterm, bool flag) const {
  return get_node_real_wns_sum(get_tdb_node_from_iterm(iterm), flag);
}

int PHOPT_TDB_API::get_real_wns_sum(const CDB_ATOM_OTERM* oterm, bool flag) const {
  return get_node_real_wns_sum(get_tdb_node_from_oterm(oterm), flag);
}

// ---------------------------------------------------------------- timing nodes of terminals

TDB_NODE* PHOPT_TDB_API::get_tdb_node_from_iterm(const CDB_ATOM_ITERM* iterm) const {
  if (!iterm || !m_tdb_netlist) return nullptr;
  const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(iterm->get_my_node()->get_id());
  if (!cell) return nullptr;
  // The cell lists its nodes by id and an id may have no node, so each is looked up and matched by
  // terminal pointer. No match gives null, which the cost functions read as 0.
  for (uint32_t id : cell->get_input_nodes()) {
    TDB_NODE* n = m_tdb_netlist->get_node(id);
    if (n && n->get_iterm() == iterm) return n;
  }
  return nullptr;
}

TDB_NODE* PHOPT_TDB_API::get_tdb_node_from_oterm(const CDB_ATOM_OTERM* oterm) const {
  if (!oterm || !m_tdb_netlist) return nullptr;
  const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(oterm->get_my_node()->get_id());
  if (!cell) return nullptr;
  for (uint32_t id : cell->get_output_nodes()) {
    TDB_NODE* n = m_tdb_netlist->get_node(id);
    if (n && n->get_oterm() == oterm) return n;
  }
  return nullptr;
}

// ---------------------------------------------------------------- frequency reports

void PHOPT_TDB_API::show_fmax(const char* title) {
  if (m_no_show_fmax) return;
  TDC_ACCESSORIES* accessories = tdc_get_accessories();
  accessories->update();
  accessories->report_fmax(title ? title : "PHOPT", true);
}

// phopt_no_show_fmax silences only the show_fmax part. With phopt_fmax_show_crit_path on, the
// critical path is still reported, but then without the accessories update that show_fmax would
// have made.
void PHOPT_TDB_API::show_fmax_crit_path(const char* title) {
  if (!MSG_D::debug_messages_enabled("PHOPT") || !m_report_fmax_per_phase) return;
  show_fmax(title);
  if (cfg_is_on("phopt_fmax_show_crit_path", false)) tdc_get_accessories()->report_critical_path("PHOPT", true);
}

void phopt_show_fmax() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (design && design->get_tdb_api()) design->get_tdb_api()->show_fmax_crit_path("debug");
}

// ---------------------------------------------------------------- timing dont-touch

// A pass over the nodes tells whether any carries the dont-touch bit or a max-skew clock; the pass
// over the edges then marks the flagged nodes in a byte a node (reading the end nodes only when
// some node carries the bit), and the atom walk, needed only when some node is marked or has a
// max-skew clock, reads each cell's node lists in place (inputs, outputs, internal: the cell's
// order).
void PHOPT_TDB_API::collect_timing_dont_touch_atoms(CDB_ATOM_NETLIST* netlist) {
  bool node_bits = false, max_skew = false;
  for (uint32_t id = 0; id < m_tdb_netlist->get_node_count() && !(node_bits && max_skew); ++id) {
    const TDB_NODE* n = m_tdb_netlist->get_node(id);
    if (!n) continue;
    if (n->get_flags() & NODE_FLAG_DONT_TOUCH) node_bits = true;
    if (!max_skew && m_tdc_incr->node_has_max_skew(n)) max_skew = true;
  }
  std::vector<uint8_t> flagged(m_tdb_netlist->get_node_count(), 0);
  bool any_flagged = false;
  auto flag = [&flagged, &any_flagged](uint32_t id) {
    if (id < flagged.size()) flagged[id] = 1;
    any_flagged = true;
  };
  for (uint32_t id = 0; id < m_tdb_netlist->get_edge_count(); ++id) {
    const TDB_EDGE* e = m_tdb_netlist->get_edge(id);
    if (!e) continue;
    if (!node_bits && !(e->get_flags() & EDGE_FLAGS_DONT_TOUCH)) continue;
    const uint32_t s = e->get_src_id(), d = e->get_dst_id();
    const uint32_t src_flags = node_flags(m_tdb_netlist, s);
    // The order of the cases matters: a flagged edge or a flagged destination marks both ends
    // whatever the source carries. Bit 27 counts only in the last case, so a source with bits 29
    // and 27 on an unflagged edge to an unflagged node marks itself alone. Another edge may still
    // mark that destination.
    if (e->get_flags() & EDGE_FLAGS_DONT_TOUCH) {
      flag(s);
      flag(d);
    } else if (node_flags(m_tdb_netlist, d) & NODE_FLAG_DONT_TOUCH) {
      flag(d);
      flag(s);
    } else if (src_flags & NODE_FLAG_DONT_TOUCH) {
      flag(s);
      if (!(src_flags & NODE_FLAG_KEEP_DST_OUT)) flag(d);
    }
  }
  // With max_skew alone no byte is marked, yet the atom walk must still run, because
  // is_node_dont_touch asks the timer about max skew node by node.
  if (!any_flagged && !max_skew) return;
  if (!netlist) return;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    const TDB_NETLIST_CELL* cell = m_tdb_netlist->get_cell_from_atom_id(atom->get_id());
    if (!cell) continue;
    TIMING_DONT_TOUCH_REASON r = TDT_NONE;
    // The first node with a reason decides for the atom. If an input node has a max-skew clock and
    // a later output node is flagged, the atom gets TDT_MAX_SKEW, though on one and the same node
    // the flag would win.
    for (TDB_NODE_ID_LIST ids : {cell->get_input_nodes(), cell->get_output_nodes(), cell->get_internal_nodes()}) {
      for (uint32_t id : ids) {
        r = is_node_dont_touch(flagged, id);
        if (r != TDT_NONE) break;
      }
      if (r != TDT_NONE) break;
    }
    if (r != TDT_NONE) m_dont_touch_attr->set(atom, r);
  }
}

// The host's timer has no node test of its own, so reason 3 is never given here.
PHOPT_TDB_API::TIMING_DONT_TOUCH_REASON PHOPT_TDB_API::is_node_dont_touch(const std::vector<uint8_t>& flagged,
                                                                         uint32_t node_id) const {
  if (node_id < flagged.size() && flagged[node_id]) return TDT_FLAGGED;
  const TDB_NODE* node = m_tdb_netlist->get_node(node_id);
  if (node && m_tdc_incr->node_has_max_skew(node)) return TDT_MAX_SKEW;
  return TDT_NONE;
}

PHOPT_TDB_API::TIMING_DONT_TOUCH_REASON PHOPT_TDB_API::get_timing_dont_touch_reason(const CDB_ATOM_NODE* atom) const {
  TIMING_DONT_TOUCH_REASON r = TDT_NONE;
  if (m_dont_touch_attr && m_dont_touch_attr->get(atom, &r)) return r;
  return TDT_NONE;
}

// ---------------------------------------------------------------- changed flip-flops

void PHOPT_TDB_API::track_changed_flops(bool on) {
  m_track_changed_flops = on;
  m_tdc_incr->track_changed_flops(on);
  // The tracker is switched only when its state differs, while the timer is told on each call. The
  // cached map is dropped either way, since it describes changes seen before this call.
  if (m_tracker->is_tracking() != on) m_tracker->track_changed_nodes(on);
  m_changed_flops.clear();
}

// Timer and tracker are reset together so that get_changed_flops and get_changed_req_flops both
// count from the same point.
void PHOPT_TDB_API::reset_changed_flops() {
  m_tdc_incr->reset_changed_flops();
  m_tracker->reset_changed_nodes();
  m_changed_flops.clear();
}

const std::map<int, CDB_ATOM_NODE*>& PHOPT_TDB_API::get_changed_flops() const { return m_tdc_incr->get_changed_flops(); }

// The result is rebuilt in m_changed_flops on each call with known changes. The pointer therefore
// lasts as long as the facade, but what it shows is replaced by the next such call and emptied by
// a reset or by track_changed_flops; copy the map to keep it.
const std::map<int, CDB_ATOM_NODE*>* PHOPT_TDB_API::get_changed_req_flops() {
  const std::map<int, int>* changed = m_tracker->get_changed_nodes();
  if (!changed) return nullptr;
  m_changed_flops.clear();
  PHOPT_TRACER(m_tdb_netlist, this).get_changed_req_flops(*changed, m_changed_flops);
  return &m_changed_flops;
}

// ---------------------------------------------------------------- graph walks

void PHOPT_TDB_API::get_post_dfs_nodes(std::vector<TDB_NODE*>& out, int cutoff, const PHOPT_WNS_MAP* map) {
  PHOPT_TRACER(m_tdb_netlist, this).get_post_dfs_nodes(out, cutoff, map);
}

void PHOPT_TDB_API::show_endpoint_depth_histogram() { PHOPT_TRACER(m_tdb_netlist, this).show_endpoint_depth_histogram(); }

// Like the walks above, this makes a tracer for the one call and caches nothing here, so calling
// it again repeats the whole walk.
void PHOPT_TDB_API::get_dfs_nodes_acorss_flop(std::vector<CDB_ATOM_NODE*>& out, bool ff_only) {
  PHOPT_TRACER(m_tdb_netlist, this).get_dfs_nodes_acorss_flop(out, ff_only);
}
