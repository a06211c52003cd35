// The timing netlist: stable ids, delays, edge iteration, cells and observer events.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "msg_internal_error.h"
#include "tdb_netlist.h"

namespace {

// Records every callback it receives as "<callback> <edge or node id>".
class RECORDER : public TDB_CALLBACK_INTERFACE {
 public:
  std::vector<std::string> log;
  void add(const char* what, uint32_t id) { log.push_back(std::string(what) + " " + std::to_string(id)); }
  void tdb_callback_node_create(TDB_NODE* n) override { add("node_create", n->get_id()); }
  void tdb_callback_node_delete(TDB_NODE* n) override { add("node_delete", n->get_id()); }
  void tdb_callback_deprecated_edge_create(TDB_EDGE* e) override { add("dep_create", e->get_id()); }
  void tdb_callback_deprecated_edge_delete(TDB_EDGE* e) override { add("dep_delete", e->get_id()); }
  void tdb_callback_node_was_marked_as_duplicate(const TDB_NODE*, TDB_NODE* n) override { add("node_dup", n->get_id()); }
  void tdb_callback_edge_was_marked_as_duplicate(const TDB_EDGE*, TDB_EDGE* e) override { add("edge_dup", e->get_id()); }
  void tdb_callback_deprecated_edge_disconnect_src_node(TDB_EDGE*, TDB_NODE* n) override { add("disc_src", n->get_id()); }
  void tdb_callback_deprecated_edge_disconnect_dst_node(TDB_EDGE*, TDB_NODE* n) override { add("disc_dst", n->get_id()); }
  void tdb_callback_deprecated_edge_connect_src_node(TDB_EDGE*, TDB_NODE* n) override { add("conn_src", n->get_id()); }
  void tdb_callback_deprecated_edge_connect_dst_node(TDB_EDGE*, TDB_NODE* n) override { add("conn_dst", n->get_id()); }
  void tdb_callback_edge_delay_change(TDB_EDGE* e) override { add("delay", e->get_id()); }
  void tdb_callback_remove_cell_from_netlist(TDB_NETLIST_CELL* c) override { add("remove_cell", c->get_atom_id()); }
  void tdb_callback_netlist_delete() override { add("netlist_delete", 0); }
};

// Overrides only the deprecated source-connect callback.
class CONNECT_SRC_ONLY : public TDB_CALLBACK_INTERFACE {
 public:
  std::vector<uint32_t> sources;
  void tdb_callback_deprecated_edge_connect_src_node(TDB_EDGE*, TDB_NODE* n) override { sources.push_back(n->get_id()); }
};

TEST(TdbNetlist, StableIdsWithHoles) {
  TDB_NETLIST nl;
  for (int i = 0; i < 4; ++i) nl.create_node(0);
  uint32_t e0 = nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
  uint32_t e1 = nl.create_edge(1, 2, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
  nl.delete_node(1);
  EXPECT_EQ(nl.get_node(1), nullptr);
  EXPECT_EQ(nl.get_edge(e0), nullptr);
  EXPECT_EQ(nl.get_edge(e1), nullptr);
  EXPECT_EQ(nl.get_node_count(), 4u);
  EXPECT_EQ(nl.get_live_node_count(), 3u);
  EXPECT_EQ(nl.create_node(0)->get_id(), 4u);  // holes are not reused
  EXPECT_EQ(nl.get_node(2)->get_id(), 2u);
  EXPECT_EQ(nl.get_node(99), nullptr);
  EXPECT_EQ(nl.get_edge(99), nullptr);
  EXPECT_EQ(nl.get_node(2)->get_first_fanin_id(), TDB_INVALID_ID);
}

TEST(TdbNetlist, FourDelaysInOrderWithUnsetSentinels) {
  TDB_NETLIST nl;
  nl.create_node(0);
  nl.create_node(0);
  uint32_t e = nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
  int d[4];
  nl.get_edge(e)->get_4_delays(d);
  EXPECT_EQ(std::vector<int>(d, d + 4), (std::vector<int>{INT_MAX, -2147483647, INT_MAX, -2147483647}));
  EXPECT_EQ(nl.get_edge(e)->get_max_delay(), 0);
  nl.set_delay(e, TDB_DELAY_EDGE_RISE, TDB_MAX, 120);
  nl.set_delay(e, TDB_DELAY_EDGE_FALL_ALT, TDB_MIN, 70);
  nl.get_edge(e)->get_4_delays(d);
  EXPECT_EQ(std::vector<int>(d, d + 4), (std::vector<int>{120, -2147483647, INT_MAX, 70}));
  EXPECT_EQ(nl.get_edge(e)->get_max_delay(), 120);
  // Writes on the edge itself go through the netlist: observers hear of them.
  RECORDER r;
  nl.attach_or_detach_observer(&r, {TDB_CB_EDGE_DELAY_CHANGE}, true);
  int q[4] = {100, 90, 140, 80};
  nl.get_edge(e)->set_4_delays(q);
  nl.get_edge(e)->set_delay(TDB_DELAY_EDGE_RISE_ALT, TDB_MAX, 100);  // unchanged
  EXPECT_EQ(nl.get_edge(e)->get_max_delay(), 140);
  EXPECT_EQ(r.log, std::vector<std::string>{"delay 0"});
  EXPECT_EQ(nl.get_edge(e)->get_src_node(), nl.get_node(0));
  EXPECT_EQ(nl.get_edge(e)->get_dst_node(), nl.get_node(1));
  EXPECT_TRUE(nl.get_edge(e)->is_interconnect());
  EXPECT_EQ(nl.get_edge(e)->deprecated_get_input_type(), TDB_NO_INPUT_PORT);
}

TEST(TdbNetlist, EdgeIterationByKind) {
  TDB_NETLIST nl;
  for (int i = 0; i < 5; ++i) nl.create_node(i == 4 ? TDB_NODE_FLAG_KEEPER : 0);
  uint32_t data_a = nl.create_edge(0, 4, TDB_EDGE_FANIN_TYPE_DATA, 20)->get_id();
  uint32_t clock = nl.create_edge(1, 4, TDB_EDGE_FANIN_TYPE_CLOCK, 7)->get_id();
  uint32_t async = nl.create_edge(2, 4, TDB_EDGE_FANIN_TYPE_ASYNC, 6)->get_id();
  uint32_t data_b = nl.create_edge(3, 4, TDB_EDGE_FANIN_TYPE_DATA, 8)->get_id();
  const TDB_NODE* k = nl.get_node(4);
  EXPECT_TRUE(k->is_keeper());
  auto walk = [](TDB_EDGE_ITER it) {
    std::vector<uint32_t> ids;
    for (; !it.at_end(); ++it) ids.push_back((*it)->get_id());
    return ids;
  };
  // Clock edges first, then data, then asynchronous, each in creation order.
  EXPECT_EQ(walk(k->begin_fanin_edges()), (std::vector<uint32_t>{clock, data_a, data_b, async}));
  EXPECT_EQ(walk(k->begin_clock_edges()), (std::vector<uint32_t>{clock}));
  EXPECT_EQ(walk(k->begin_fanin_edges(TDB_EDGE_FANIN_TYPE_DATA)), (std::vector<uint32_t>{data_a, data_b}));
  EXPECT_EQ(walk(nl.get_node(0)->begin_fanin_edges(TDB_EDGE_FANIN_TYPE_CLOCK)), std::vector<uint32_t>{});
  // An iterator at a freed record yields nothing.
  nl.delete_edge(async);
  TDB_EDGE_ITER freed(&nl, async, TDB_EDGE_FANIN_TYPE_ANY, TDB_EDGE_ITER::FANIN);
  EXPECT_EQ(*freed, nullptr);
  TDB_EDGE_ITER end = k->end_edges();
  ++end;
  EXPECT_TRUE(end.at_end());
  EXPECT_EQ(*end, nullptr);
}

// One scenario of edits, watched by observers attached for different event numbers.
TEST(TdbNetlist, EventsFireUnderTheirNumbers) {
  struct CASE {
    std::vector<int> events;
    std::vector<std::string> expect;
  } cases[] = {
      {{TDB_CB_NODE_CREATE, TDB_CB_NODE_DELETE}, {"node_create 4", "node_delete 4"}},
      {{TDB_CB_DEPRECATED_EDGE_CONNECT_SRC, TDB_CB_DEPRECATED_EDGE_CONNECT_DST, TDB_CB_DEPRECATED_EDGE_DISCONNECT_SRC,
        TDB_CB_DEPRECATED_EDGE_DISCONNECT_DST},
       {"conn_src 0", "conn_dst 1", "disc_src 0", "conn_src 2", "disc_dst 1", "conn_dst 3", "disc_src 2", "disc_dst 3"}},
      // The new-style notices reach the deprecated callbacks through the default bodies.
      {{TDB_CB_EDGE_CREATE, TDB_CB_EDGE_DELETE, TDB_CB_EDGE_SWAP_SRC_NODE, TDB_CB_EDGE_SWAP_DST_NODE},
       {"dep_create 1", "conn_src 0", "conn_dst 1", "disc_src 0", "conn_src 2", "disc_dst 1", "conn_dst 3",
        "disc_src 2", "disc_dst 3", "dep_delete 1"}},
      {{TDB_CB_EDGE_DELAY_CHANGE}, {"delay 1"}},
      {{TDB_CB_NODE_MARKED_AS_DUPLICATE, TDB_CB_EDGE_MARKED_AS_DUPLICATE}, {"node_dup 1", "edge_dup 1"}},
      // The clock-skew manager's events: edge duplicates and both forms of edge deletion.
      {{TDB_CB_EDGE_MARKED_AS_DUPLICATE_ALT, TDB_CB_DEPRECATED_EDGE_DELETE, TDB_CB_EDGE_DELETE},
       {"edge_dup 1", "dep_delete 1", "disc_src 2", "disc_dst 3", "dep_delete 1"}},
  };
  for (const CASE& c : cases) {
    TDB_NETLIST nl;
    for (int i = 0; i < 4; ++i) nl.create_node(0);
    nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA);
    RECORDER r;
    nl.attach_or_detach_observer(&r, c.events, true);
    uint32_t edge = nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
    int q[4] = {5, 5, 5, 5};
    nl.set_4_delays(edge, q);
    nl.set_4_delays(edge, q);  // unchanged: no notice
    nl.mark_node_as_duplicate(0, 1);
    nl.mark_edge_as_duplicate(0, edge);
    nl.swap_src_node(edge, 2);
    nl.swap_dst_node(edge, 3);
    nl.delete_edge(edge);
    nl.create_node(0);
    nl.delete_node(4);
    EXPECT_EQ(r.log, c.expect) << "first event " << c.events[0];
  }
}

TEST(TdbNetlist, EdgeDuplicateReachesListsSevenAndNineOnce) {
  TDB_NETLIST nl;
  for (int i = 0; i < 3; ++i) nl.create_node(0);
  uint32_t a = nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_CLOCK)->get_id();
  uint32_t b = nl.create_edge(0, 2, TDB_EDGE_FANIN_TYPE_CLOCK)->get_id();
  RECORDER on7, on9, both;
  nl.attach_or_detach_observer(&on7, {7}, true);
  nl.attach_or_detach_observer(&on9, {9}, true);
  nl.attach_or_detach_observer(&both, {7, 9}, true);
  nl.mark_edge_as_duplicate(a, b);
  EXPECT_EQ(on7.log, std::vector<std::string>{"edge_dup 1"});
  EXPECT_EQ(on9.log, std::vector<std::string>{"edge_dup 1"});
  EXPECT_EQ(both.log, std::vector<std::string>{"edge_dup 1"});
}

TEST(TdbNetlist, DeprecatedOnlyObserverLearnsCreatesAndSourceSwaps) {
  TDB_NETLIST nl;
  for (int i = 0; i < 3; ++i) nl.create_node(0);
  CONNECT_SRC_ONLY o;
  nl.attach_or_detach_observer(&o, {TDB_CB_EDGE_CREATE, TDB_CB_EDGE_SWAP_SRC_NODE}, true);
  uint32_t e = nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA)->get_id();
  nl.create_edge(1, 2, TDB_EDGE_FANIN_TYPE_DATA);
  nl.swap_src_node(e, 2);
  EXPECT_EQ(o.sources, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(TdbNetlist, ObserverLeavesEveryListWhenDestroyed) {
  TDB_NETLIST nl;
  {
    RECORDER r;
    nl.attach_or_detach_observer(&r, {TDB_CB_NODE_CREATE, TDB_CB_EDGE_DELETE, TDB_CB_NETLIST_DELETE}, true);
    EXPECT_EQ(r.m_active_callback_mgrs.at(&nl), 3);
  }
  nl.create_node(0);  // no dangling observer is called
  for (int k = 0; k < TDB_CB_COUNT; ++k) EXPECT_TRUE(nl.get_list(k).empty());
}

TEST(TdbNetlist, CellsHoldInputsOutputsInternalAndGoAsAWhole) {
  auto nl = std::make_unique<TDB_NETLIST>();
  uint32_t k = nl->create_node(TDB_NODE_FLAG_KEEPER, "k", 7, TDB_NETLIST::CELL_INTERNAL)->get_id();
  uint32_t q = nl->create_node(0, "q", 7, TDB_NETLIST::CELL_OUTPUT)->get_id();
  uint32_t d = nl->create_node(0, "d", 7, TDB_NETLIST::CELL_INPUT)->get_id();
  nl->create_edge(d, k, TDB_EDGE_FANIN_TYPE_DATA, 20);
  nl->create_edge(k, q, TDB_EDGE_FANIN_TYPE_DATA, 7);
  const TDB_NETLIST_CELL* cell = nl->get_cell_from_atom_id(7);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->get_nodes(), (std::vector<uint32_t>{d, q, k}));
  EXPECT_EQ(nl->get_node(q)->get_atom_id(), 7u);
  RECORDER r;
  nl->attach_or_detach_observer(&r, {TDB_CB_REMOVE_CELL_FROM_NETLIST, TDB_CB_NODE_DELETE, TDB_CB_NETLIST_DELETE}, true);
  nl->remove_cell(7);
  EXPECT_EQ(nl->get_cell_from_atom_id(7), nullptr);
  EXPECT_EQ(nl->get_live_node_count(), 0u);
  EXPECT_EQ(nl->get_live_edge_count(), 0u);
  nl.reset();
  EXPECT_EQ(r.log, (std::vector<std::string>{"remove_cell 7", "node_delete 2", "node_delete 1", "node_delete 0", "netlist_delete 0"}));
}

TEST(TdbNetlist, BrokenInvariantsAreInternalErrors) {
  TDB_NETLIST nl;
  nl.create_node(0);
  EXPECT_THROW(nl.create_edge(0, 5, TDB_EDGE_FANIN_TYPE_DATA), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(nl.delete_edge(3), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(nl.set_node_flag_bits(0, 1u << 15, true), MSG_INTERNAL_ERROR_EXCEPTION);
  nl.set_node_flag_bits(0, 1u << 29, true);
  EXPECT_EQ(nl.get_node(0)->get_flags(), 1u << 29);
  EXPECT_FALSE(nl.get_node(0)->is_keeper());
}

}  // namespace
