// Observer interface of the host timing netlist. The new-style edge callbacks translate by default
// into the deprecated ones, so an observer that overrides only the deprecated forms sees every
// change; all other callbacks do nothing by default.
#pragma once

#include "ktl_callback_sys.h"
#include "tdb_types.h"

// Event numbers an observer attaches for (TDB_NETLIST::attach_or_detach_observer). They follow
// the callback slots 0..17 with one exception: event 9 is the edge-duplicate mark (also delivered
// as event 7, the slot of that callback), and the destination swap, whose slot is 9, is event 18.
// So an observer listening to 7 or to 9 learns of duplicated edges (the clock-skew manager copies
// saved register clock delays to a duplicated register), and every number names one callback.
enum TDB_CALLBACK_TYPE {
  TDB_CB_NODE_CREATE = 0,
  TDB_CB_NODE_DELETE = 1,
  TDB_CB_DEPRECATED_EDGE_CREATE = 2,
  TDB_CB_DEPRECATED_EDGE_DELETE = 3,
  TDB_CB_EDGE_CREATE = 4,
  TDB_CB_EDGE_DELETE = 5,
  TDB_CB_NODE_MARKED_AS_DUPLICATE = 6,
  TDB_CB_EDGE_MARKED_AS_DUPLICATE = 7,
  TDB_CB_EDGE_SWAP_SRC_NODE = 8,
  TDB_CB_EDGE_MARKED_AS_DUPLICATE_ALT = 9,
  TDB_CB_DEPRECATED_EDGE_DISCONNECT_SRC = 10,
  TDB_CB_DEPRECATED_EDGE_DISCONNECT_DST = 11,
  TDB_CB_DEPRECATED_EDGE_CONNECT_SRC = 12,
  TDB_CB_DEPRECATED_EDGE_CONNECT_DST = 13,
  TDB_CB_EDGE_DELAY_CHANGE = 14,
  TDB_CB_REMOVE_CELL_FROM_NETLIST = 15,
  TDB_CB_CORNER_CHANGE = 16,
  TDB_CB_NETLIST_DELETE = 17,
  TDB_CB_EDGE_SWAP_DST_NODE = 18,
  TDB_CB_COUNT = 19,
};

class TDB_CALLBACK_INTERFACE : public KTL::OBSERVER_BASE {
 public:
  virtual void tdb_callback_node_create(TDB_NODE*) {}
  virtual void tdb_callback_node_delete(TDB_NODE*) {}
  virtual void tdb_callback_deprecated_edge_create(TDB_EDGE*) {}
  virtual void tdb_callback_deprecated_edge_delete(TDB_EDGE*) {}
  virtual void tdb_callback_edge_create(TDB_EDGE* edge, TDB_NETLIST* netlist);
  virtual void tdb_callback_edge_delete(TDB_EDGE* edge, TDB_NETLIST* netlist);
  virtual void tdb_callback_node_was_marked_as_duplicate(const TDB_NODE*, TDB_NODE*) {}
  virtual void tdb_callback_edge_was_marked_as_duplicate(const TDB_EDGE*, TDB_EDGE*) {}
  virtual void tdb_callback_edge_swap_src_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST* netlist);
  virtual void tdb_callback_edge_swap_dst_node(TDB_EDGE* edge, TDB_NODE* new_node, TDB_NETLIST* netlist);
  virtual void tdb_callback_deprecated_edge_disconnect_src_node(TDB_EDGE*, TDB_NODE*) {}
  virtual void tdb_callback_deprecated_edge_disconnect_dst_node(TDB_EDGE*, TDB_NODE*) {}
  virtual void tdb_callback_deprecated_edge_connect_src_node(TDB_EDGE*, TDB_NODE*) {}
  virtual void tdb_callback_deprecated_edge_connect_dst_node(TDB_EDGE*, TDB_NODE*) {}
  virtual void tdb_callback_edge_delay_change(TDB_EDGE*) {}
  virtual void tdb_callback_remove_cell_from_netlist(TDB_NETLIST_CELL*) {}
  virtual void tdb_callback_corner_change(TDB_CORNER*) {}
  virtual void tdb_callback_netlist_delete() {}
  ~TDB_CALLBACK_INTERFACE() noexcept(false) override = default;
};
