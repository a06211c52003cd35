// Watches the host timing netlist and remembers which timing nodes were created or reconnected, so
// that the retiming passes can find the registers whose timing requirement may have changed after a
// move without looking at the whole design. Owned by the timing facade; tracking starts off.
#pragma once

#include <map>

#include "tdb_callback_interface.h"

class TDB_NETLIST;

class PHOPT_TRACKER : public TDB_CALLBACK_INTERFACE {
 public:
  explicit PHOPT_TRACKER(TDB_NETLIST* netlist) : m_netlist(netlist) {}
  ~PHOPT_TRACKER() noexcept(false) override;
  PHOPT_TRACKER(const PHOPT_TRACKER&) = delete;
  PHOPT_TRACKER& operator=(const PHOPT_TRACKER&) = delete;

  // Attaches to (on) or detaches from (off) the timing netlist when that changes the state; either
  // way of switching forgets the changes seen so far and makes them unknown until the next reset.
  void track_changed_nodes(bool on);
  void reset_changed_nodes();
  // Null while the changes are unknown (switched since the last reset); else node id -> 1.
  const std::map<int, int>* get_changed_nodes() const { return m_all_changed ? nullptr : &m_changed_nodes; }
  bool is_tracking() const { return m_tracking; }
  bool all_changed() const { return m_all_changed; }

  void tdb_callback_node_create(TDB_NODE* node) override;
  void tdb_callback_node_delete(TDB_NODE* node) override;
  void tdb_callback_deprecated_edge_disconnect_src_node(TDB_EDGE* edge, TDB_NODE* node) override;
  void tdb_callback_deprecated_edge_disconnect_dst_node(TDB_EDGE* edge, TDB_NODE* node) override;
  void tdb_callback_deprecated_edge_connect_src_node(TDB_EDGE* edge, TDB_NODE* node) override;
  void tdb_callback_deprecated_edge_connect_dst_node(TDB_EDGE* edge, TDB_NODE* node) override;

 private:
  void record(const TDB_NODE* node);
  void record_id(uint32_t id);

  TDB_NETLIST* m_netlist;
  std::map<int, int> m_changed_nodes;
  bool m_all_changed = true;
  bool m_tracking = false;
};
