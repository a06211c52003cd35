/*
 * Answers slack, margin and domain queries about netlist nodes by passing their ids to a setup
 * analysis and turning returned ids back into nodes. Marks only record work; update() does the
 * timing, so queries show the state of the last update. The source supplies netlist, constraints
 * and atoms. With flop tracking on, each update also moves the changed keepers into a map of
 * atoms.
 */
#include "tdc_incr.h"

#include "cfg.h"
#include "msg_internal_error.h"
#include "tdc_accessories.h"

TDC_INCR* TDC_INCR::create_tdc_incr(std::unique_ptr<TDC_TIMING_SOURCE> source) {
  if (!source || !source->get_tdb_netlist() || !source->get_constraints())
    MSG_INTERNAL_ERROR::report("timing source with netlist and constraints", "TDC", __FILE__, __LINE__);
  return new TDC_INCR(std::move(source));
}

TDC_INCR::TDC_INCR(std::unique_ptr<TDC_TIMING_SOURCE> source) : m_source(std::move(source)) {
  m_zm2 = cfg_is_on("tdc_zm2_enabled", true);
  m_analysis = std::make_unique<TDC_SETUP_ANALYSIS>(m_source->get_tdb_netlist(), m_source->get_constraints());
}

// The analysis detaches from the netlist (or is left with the accessories) before the source
// (which may own the netlist) goes.
TDC_INCR::~TDC_INCR() {
  // The netlist pointer is null once the netlist has been deleted, and such an analysis is not
  // handed over. After a hand-over the reset below has nothing left to destroy.
  if (m_keep_analysis && TDC_ACCESSORIES::is_created() && m_analysis->get_netlist())
    tdc_get_accessories()->keep_analysis(std::move(m_analysis), *m_source->get_constraints());
  m_analysis.reset();
}

void TDC_INCR::update() {
  m_analysis->update();
  ++m_updates;
  if (m_analysis->was_last_update_full()) ++m_full_updates;
  if (m_track_flops) collect_changed_flops();
}

void TDC_INCR::set_incremental_mode(bool on) { m_analysis->set_incremental(on); }

void TDC_INCR::get_wns_domains(std::vector<TDC_INCR_WNS_DOMAIN>& out) const {
  out.clear();
  for (const auto& entry : m_analysis->get_wns_map()) out.push_back(entry.first);
}

void TDC_INCR::get_node_domain_values(const TDB_NODE* node, WNS_MAP& out, bool) const {
  out.clear();
  if (node) m_analysis->get_node_values(node->get_id(), out);
}

int TDC_INCR::get_node_min_margin(const TDB_NODE* node, const WNS_MAP& map, bool flag) const {
  return node ? m_analysis->get_min_margin(node->get_id(), map, flag) : INT_MAX;
}

void TDC_INCR::get_min_margin_nodes(const TDC_INCR_WNS_DOMAIN* domain, const WNS_MAP& map,
                                    std::vector<TDB_NODE*>& out) const {
  std::vector<uint32_t> ids;
  m_analysis->get_min_margin_nodes(domain ? *domain : TDC_INCR_WNS_DOMAIN::no_domain(), map, ids);
  for (uint32_t id : ids) out.push_back(node_of(id));
}

// With range 10 and a worst slack of -50 in a node's only domain, slack -45 gives margin 5 and is
// listed, while -30 gives 20 and is not. Results are appended; out is not cleared.
void TDC_INCR::get_crit_range_nodes(int range, const WNS_MAP& map, std::vector<std::pair<TDB_NODE*, int>>& out) const {
  std::vector<std::pair<uint32_t, int>> ids;
  m_analysis->get_crit_range_nodes(range, map, ids);
  for (const auto& [id, margin] : ids) out.push_back({node_of(id), margin});
}

void TDC_INCR::get_timing_endpoints(std::vector<TDB_NODE*>& out) const {
  std::vector<uint32_t> ids;
  m_analysis->get_endpoints(ids);
  for (uint32_t id : ids) out.push_back(node_of(id));
}

bool TDC_INCR::is_node_in_clock_network(const TDB_NODE* node) const {
  return node && m_analysis->is_clock_network(node->get_id());
}

bool TDC_INCR::node_has_max_skew(const TDB_NODE* node) const {
  if (!node || !node->is_keeper()) return false;
  for (auto it = node->begin_clock_edges(); !it.at_end(); ++it)
    if ((*it)->get_max_delay() != 0) return true;
  return false;
}

// With flag false, an arrival from the domain's launch clock is enough; with flag true the node
// needs a required time in the domain.
bool TDC_INCR::has_domain(const TDB_NODE* node, const TDC_INCR_WNS_DOMAIN* domain, bool flag) const {
  return node && m_analysis->has_domain(node->get_id(), domain ? *domain : TDC_INCR_WNS_DOMAIN::no_domain(), flag);
}

// Costs a complete second analysis. Call it after update(): pending edits show in the fresh
// results but not yet in the current ones, which can make them differ.
bool TDC_INCR::check_slack() const {
  TDC_SETUP_ANALYSIS fresh(m_source->get_tdb_netlist(), m_source->get_constraints());
  fresh.update();
  return m_analysis->same_results(fresh, nullptr);
}

// All nodes are marked first, so the whole list costs one update.
void TDC_INCR::nodes_update_slack(const std::vector<TDB_NODE*>& nodes) {
  for (const TDB_NODE* n : nodes)
    if (n) m_analysis->mark_node_changed(n->get_id());
  update();
}

void TDC_INCR::edge_dst_node_changed(const TDB_EDGE* edge) {
  if (!edge) return;
  m_analysis->mark_node_changed(edge->get_dst_id());
  m_analysis->mark_node_changed(edge->get_src_id());
}

void TDC_INCR::track_changed_flops(bool on) {
  m_track_flops = on;
  m_analysis->set_track_changed_keepers(on);
  m_changed_flops.clear();
}

void TDC_INCR::reset_changed_flops() {
  m_analysis->reset_changed_keepers();
  m_changed_flops.clear();
}

void TDC_INCR::set_changed_flops(const std::map<int, CDB_ATOM_NODE*>& flops) {
  // insert leaves an existing entry alone, so an atom recorded since the map was taken aside keeps
  // its current pointer.
  for (const auto& entry : flops) m_changed_flops.insert(entry);
}

void TDC_INCR::collect_changed_flops() {
  for (uint32_t id : m_analysis->get_changed_keepers()) {
    const TDB_NODE* keeper = node_of(id);
    if (!keeper || keeper->get_atom_id() == TDB_INVALID_ID) continue;
    // The key is the atom id, so several keepers of one atom share an entry.
    m_changed_flops[static_cast<int>(keeper->get_atom_id())] = m_source->get_atom(keeper->get_atom_id());
  }
  // Emptied here so the next update brings only new changes, while m_changed_flops keeps the
  // earlier ones.
  m_analysis->reset_changed_keepers();
}
