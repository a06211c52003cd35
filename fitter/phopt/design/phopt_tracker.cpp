/*
 * Keeps a map of timing node ids that grows from the netlist's observer callbacks and is emptied
 * at each switch of tracking and each reset. Callbacks fill the map as soon as the tracker is
 * attached, but readers get null until reset_changed_nodes starts a known period, so the order is
 * switch on, reset, edit, read.
 */
#include "phopt_tracker.h"

#include "tdb_netlist.h"
#include "tdb_types.h"

namespace {
// Node creation and deletion, the two duplicate marks and the four deprecated connect and
// disconnect notices, in the order the tracker attaches them.
const std::vector<int> TRACKED_EVENTS = {TDB_CB_NODE_DELETE,
                                         TDB_CB_NODE_CREATE,
                                         TDB_CB_NODE_MARKED_AS_DUPLICATE,
                                         TDB_CB_EDGE_MARKED_AS_DUPLICATE,
                                         TDB_CB_DEPRECATED_EDGE_DISCONNECT_SRC,
                                         TDB_CB_DEPRECATED_EDGE_DISCONNECT_DST,
                                         TDB_CB_DEPRECATED_EDGE_CONNECT_SRC,
                                         TDB_CB_DEPRECATED_EDGE_CONNECT_DST};
}  // namespace

PHOPT_TRACKER::~PHOPT_TRACKER() noexcept(false) {
  if (m_tracking) track_changed_nodes(false);
}

void PHOPT_TRACKER::track_changed_nodes(bool on) {
  if (on == m_tracking) return;
  if (m_netlist) m_netlist->attach_or_detach_observer(this, TRACKED_EVENTS, on);
  m_changed_nodes.clear();
  m_tracking = on;
  // Ids recorded from here to the next reset stay hidden from readers, and that reset drops them.
  m_all_changed = true;
}

void PHOPT_TRACKER::reset_changed_nodes() {
  m_changed_nodes.clear();
  m_all_changed = false;
}

void PHOPT_TRACKER::record_id(uint32_t id) {
  // A node touched twice keeps its single entry, since emplace leaves an existing key alone.
  if (id != TDB_INVALID_ID) m_changed_nodes.emplace(static_cast<int>(id), 1);
}

void PHOPT_TRACKER::record(const TDB_NODE* node) {
  if (node) record_id(node->get_id());
}

void PHOPT_TRACKER::tdb_callback_node_create(TDB_NODE* node) { record(node); }

void PHOPT_TRACKER::tdb_callback_node_delete(TDB_NODE* node) {
  // A dead id must not stay in the map, because PHOPT_TRACER::get_changed_req_flops raises an
  // internal error for it.
  if (node) m_changed_nodes.erase(static_cast<int>(node->get_id()));
}

void PHOPT_TRACKER::tdb_callback_deprecated_edge_disconnect_src_node(TDB_EDGE* edge, TDB_NODE* node) {
  record(node);
  // The far end counts as changed too: taking the source off an edge from 5 to 9 records 5 and 9.
  if (edge) record_id(edge->get_dst_id());
}

void PHOPT_TRACKER::tdb_callback_deprecated_edge_disconnect_dst_node(TDB_EDGE* edge, TDB_NODE* node) {
  record(node);
  if (edge) record_id(edge->get_src_id());
}

void PHOPT_TRACKER::tdb_callback_deprecated_edge_connect_src_node(TDB_EDGE*, TDB_NODE* node) { record(node); }

void PHOPT_TRACKER::tdb_callback_deprecated_edge_connect_dst_node(TDB_EDGE*, TDB_NODE* node) { record(node); }
