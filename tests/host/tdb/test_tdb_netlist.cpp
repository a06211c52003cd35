// The timing netlist: stable ids, delays, edge iteration, cells, observer events, node names and
// records that know their netlist and id across many pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>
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

// Every set of four delays reads back as written, whatever its form (unset, all equal, the device
// model's quad, partly unset, any other), on edges rewritten from one form to another and on new
// edges that take the places of deleted ones.
TEST(TdbNetlist, DelaysOfEveryFormReadBackAsWritten) {
  int quad[4];
  tdb_delay_quad(200, quad);
  EXPECT_EQ(std::vector<int>(quad, quad + 4), (std::vector<int>{200, 160, 200, 160}));
  const std::vector<std::vector<int>> cases = {
      {INT_MAX, -2147483647, INT_MAX, -2147483647}, {75, 75, 75, 75},  {200, 160, 200, 160},
      {-40, -32, -40, -32},                         {0, 0, 0, 0},      {120, -2147483647, INT_MAX, 70},
      {100, 90, 140, 80},                           {200, 160, 210, 169}, {INT_MAX, 5, INT_MAX, 5},
      {200, 160, 210, 168},
  };
  TDB_NETLIST nl;
  for (int i = 0; i < 4; ++i) nl.create_node(0);
  std::vector<uint32_t> edges;
  std::vector<std::vector<int>> want;
  auto check = [&] {
    for (size_t k = 0; k < edges.size(); ++k) {
      const TDB_EDGE* e = nl.get_edge(edges[k]);
      int d[4];
      e->get_4_delays(d);
      EXPECT_EQ(std::vector<int>(d, d + 4), want[k]) << "edge " << k;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(e->get_delay(i), want[k][static_cast<size_t>(i)]) << "edge " << k;
      const int r = want[k][0], f = want[k][2];
      const int max = r == INT_MAX ? (f == INT_MAX ? 0 : f) : f == INT_MAX ? r : std::max(r, f);
      EXPECT_EQ(e->get_max_delay(), max) << "edge " << k;
    }
  };
  for (size_t round = 0; round < 3; ++round) {
    for (size_t c = 0; c < cases.size(); ++c) {
      edges.push_back(nl.create_edge(c % 4, (c + 1) % 4, TDB_EDGE_FANIN_TYPE_DATA)->get_id());
      want.push_back({INT_MAX, -2147483647, INT_MAX, -2147483647});
    }
    check();
    // Each edge goes through the cases in its own order.
    for (size_t step = 0; step < cases.size(); ++step)
      for (size_t k = 0; k < edges.size(); ++k) {
        want[k] = cases[(k * 5 + step + round) % cases.size()];
        nl.set_4_delays(edges[k], want[k].data());
      }
    check();
    // Half of the edges go; the others keep their delays.
    for (size_t k = edges.size(); k-- > 0;)
      if (k % 2 == round % 2) {
        nl.delete_edge(edges[k]);
        edges.erase(edges.begin() + static_cast<long>(k));
        want.erase(want.begin() + static_cast<long>(k));
      }
    check();
  }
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

// Cells of many sizes built in any role order, with nodes deleted from them and small cells removed
// and rebuilt, keep each role's nodes in creation order (checked against plain lists).
TEST(TdbNetlist, CellListsFollowEveryEditOfManyCells) {
  TDB_NETLIST nl;
  struct MODEL {
    std::vector<uint32_t> lists[3];  // inputs, outputs, internal
  };
  std::vector<MODEL> model(40);
  const TDB_NETLIST::CELL_ROLE roles[3] = {TDB_NETLIST::CELL_INPUT, TDB_NETLIST::CELL_OUTPUT, TDB_NETLIST::CELL_INTERNAL};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  auto check = [&](uint32_t atom) {
    const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(atom);
    ASSERT_NE(cell, nullptr);
    const MODEL& m = model[atom];
    EXPECT_EQ(std::vector<uint32_t>(cell->get_input_nodes()), m.lists[0]) << "atom " << atom;
    EXPECT_EQ(std::vector<uint32_t>(cell->get_output_nodes()), m.lists[1]) << "atom " << atom;
    EXPECT_EQ(std::vector<uint32_t>(cell->get_internal_nodes()), m.lists[2]) << "atom " << atom;
    std::vector<uint32_t> all = m.lists[0];
    all.insert(all.end(), m.lists[1].begin(), m.lists[1].end());
    all.insert(all.end(), m.lists[2].begin(), m.lists[2].end());
    EXPECT_EQ(cell->get_nodes(), all) << "atom " << atom;
  };
  for (int step = 0; step < 20000; ++step) {
    const uint32_t atom = 1 + next(39);
    MODEL& m = model[atom];
    const uint32_t what = next(100);
    if (what < 70) {
      // Atoms with a low number get large cells (a few with hundreds of nodes).
      const uint32_t r = next(3);
      if (m.lists[0].size() + m.lists[1].size() + m.lists[2].size() < (atom < 4 ? 300u : 12u))
        m.lists[r].push_back(nl.create_node(0, "", atom, roles[r])->get_id());
    } else if (what < 95) {
      const uint32_t r = next(3);
      if (!m.lists[r].empty()) {
        const size_t at = next(static_cast<uint32_t>(m.lists[r].size()));
        nl.delete_node(m.lists[r][at]);
        m.lists[r].erase(m.lists[r].begin() + static_cast<long>(at));
      }
    } else if (atom >= 4 && nl.get_cell_from_atom_id(atom)) {
      nl.remove_cell(atom);
      EXPECT_EQ(nl.get_cell_from_atom_id(atom), nullptr);
      m = MODEL{};
    }
    if (nl.get_cell_from_atom_id(atom)) check(atom);
  }
  for (uint32_t atom = 1; atom < model.size(); ++atom)
    if (nl.get_cell_from_atom_id(atom)) check(atom);
  const TDB_NETLIST_CELL* big = nl.get_cell_from_atom_id(1);
  ASSERT_NE(big, nullptr);
  EXPECT_GT(big->get_nodes().size(), 100u);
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
  // An edge's flag word holds 16 bits, its second word the delay-kind bits (mask 0x30000).
  nl.create_node(0);
  TDB_EDGE* e = nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA);
  e->set_flags(0xffff);
  e->set_second_word(0x30000u);
  EXPECT_EQ(e->get_flags(), 0xffffu);
  EXPECT_EQ(e->get_second_word(), 0x30000u);
  EXPECT_THROW(e->set_flags(0x10000u), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(e->set_second_word(0x30001u), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(e->set_second_word(0x40000u), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_EQ(e->get_flags(), 0xffffu);
  EXPECT_EQ(e->get_second_word(), 0x30000u);
}

// Fanout lists keep creation order through deletions of their head, middle and tail edges and
// source swaps into and out of them, read by iterator and by next links alike.
TEST(TdbNetlist, FanoutListsFollowDeletionsAndSwaps) {
  TDB_NETLIST nl;
  for (int i = 0; i < 4; ++i) nl.create_node(0);
  std::vector<uint32_t> model;  // fanout of node 0
  for (uint32_t i = 0; i < 6; ++i) model.push_back(nl.create_edge(0, 1 + i % 3, TDB_EDGE_FANIN_TYPE_DATA)->get_id());
  auto check = [&](const char* step) {
    std::vector<uint32_t> by_iter, by_link;
    for (TDB_EDGE_ITER it = nl.get_node(0)->begin_fanout_edges(); !it.at_end(); ++it) by_iter.push_back(it.get_current_id());
    for (uint32_t id = nl.get_node(0)->get_first_fanout_id(); id != TDB_INVALID_ID; id = nl.get_edge(id)->get_next_fanout_id())
      by_link.push_back(id);
    EXPECT_EQ(by_iter, model) << step;
    EXPECT_EQ(by_link, model) << step;
  };
  check("built");
  const std::vector<size_t> deletions{0, 2, 3, 0};  // head, middle, tail, head
  for (size_t at : deletions) {
    nl.delete_edge(model[at]);
    model.erase(model.begin() + static_cast<long>(at));
    check("deleted");
  }
  // The last edge leaves for node 3 and comes back at the end; a new edge then follows it.
  const uint32_t moved = model.back();
  nl.swap_src_node(moved, 3);
  model.pop_back();
  check("swapped out");
  nl.swap_src_node(model[0], 3);
  const uint32_t first = model[0];
  model.erase(model.begin());
  check("only edge swapped out");
  EXPECT_EQ(nl.get_node(0)->get_first_fanout_id(), TDB_INVALID_ID);
  nl.swap_src_node(first, 0);
  model.push_back(first);
  model.push_back(nl.create_edge(0, 2, TDB_EDGE_FANIN_TYPE_DATA)->get_id());
  check("swapped back");
  // A node's deletion takes its fanout edges head first.
  RECORDER r;
  nl.attach_or_detach_observer(&r, {TDB_CB_DEPRECATED_EDGE_DELETE}, true);
  nl.delete_node(0);
  EXPECT_EQ(r.log, (std::vector<std::string>{"dep_delete " + std::to_string(model[0]), "dep_delete " + std::to_string(model[1])}));
  nl.attach_or_detach_observer(&r, {TDB_CB_DEPRECATED_EDGE_DELETE}, false);
}

// Input-port types read back as given (interconnect, host values of any sign, many distinct ones);
// more distinct types than an edge can code is an internal error.
TEST(TdbNetlist, EdgeInputTypesReadBackAsGiven) {
  TDB_NETLIST nl;
  nl.create_node(0);
  nl.create_node(0);
  const std::vector<int> types{TDB_NO_INPUT_PORT, 0, 7, 273, -5, 32767, -32768, 7, 0, TDB_NO_INPUT_PORT};
  std::vector<uint32_t> edges;
  for (int t : types) edges.push_back(nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA, t)->get_id());
  for (int i = 0; i < 1000; ++i) edges.push_back(nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_ASYNC, 1000 + i)->get_id());
  for (size_t i = 0; i < edges.size(); ++i) {
    const int t = i < types.size() ? types[i] : 1000 + static_cast<int>(i - types.size());
    const TDB_EDGE* e = nl.get_edge(edges[i]);
    ASSERT_EQ(e->deprecated_get_input_type(), t) << i;
    ASSERT_EQ(e->is_interconnect(), t == TDB_NO_INPUT_PORT) << i;
    ASSERT_EQ(e->get_kind(), i < types.size() ? 1u : 2u) << i;
  }
  for (int i = 0; i < 100; ++i) nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA, 1000 + i % 50);
  EXPECT_THROW(
      for (int i = 0; i < 100; ++i) nl.create_edge(0, 1, TDB_EDGE_FANIN_TYPE_DATA, 5000 + i), MSG_INTERNAL_ERROR_EXCEPTION);
}

// A cell built with consecutive ids in its order (internal, outputs, inputs) and then edited: an
// id out of that order, an id not next, deletions first, in the middle and last, keep every role's
// nodes in creation order.
TEST(TdbNetlist, CellsOfConsecutiveIdsFollowEdits) {
  using R = TDB_NETLIST::CELL_ROLE;
  const R I = TDB_NETLIST::CELL_INPUT, O = TDB_NETLIST::CELL_OUTPUT, K = TDB_NETLIST::CELL_INTERNAL;
  struct CASE {
    std::vector<R> build;  // consecutive creations for atom 1
    R later;               // one more for atom 1, after `gap` nodes of atom 2
    uint32_t gap;
    int delete_at;  // position in creation order of a node deleted last, -1 none
  };
  const std::vector<CASE> cases{
      {{K, O, I, I}, I, 0, -1}, {{K, O, I, I}, O, 0, -1}, {{K, O, I, I}, K, 0, 1}, {{O, O, I}, I, 2, 0},
      {{I, I, I}, O, 0, 3},    {{K}, O, 0, 0},            {{O, I}, I, 1, 2},        {{K, O, I}, I, 0, 2},
      {{K, O, I}, I, 0, 3},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    TDB_NETLIST nl;
    std::vector<uint32_t> lists[3];  // inputs, outputs, internal
    auto list_of = [&](R role) -> std::vector<uint32_t>& { return lists[role == I ? 0 : role == O ? 1 : 2]; };
    std::vector<uint32_t> created;
    for (R role : cases[c].build) created.push_back(nl.create_node(0, "", 1, role)->get_id());
    for (uint32_t g = 0; g < cases[c].gap; ++g) nl.create_node(0, "", 2, I);
    created.push_back(nl.create_node(0, "", 1, cases[c].later)->get_id());
    std::vector<R> roles = cases[c].build;
    roles.push_back(cases[c].later);
    for (size_t i = 0; i < created.size(); ++i) list_of(roles[i]).push_back(created[i]);
    if (cases[c].delete_at >= 0) {
      const uint32_t id = created[static_cast<size_t>(cases[c].delete_at)];
      nl.delete_node(id);
      for (auto& l : lists) l.erase(std::remove(l.begin(), l.end(), id), l.end());
    }
    const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(1);
    ASSERT_NE(cell, nullptr) << c;
    EXPECT_EQ(std::vector<uint32_t>(cell->get_input_nodes()), lists[0]) << c;
    EXPECT_EQ(std::vector<uint32_t>(cell->get_output_nodes()), lists[1]) << c;
    EXPECT_EQ(std::vector<uint32_t>(cell->get_internal_nodes()), lists[2]) << c;
    for (size_t i = 0; i < lists[0].size(); ++i) EXPECT_EQ(cell->get_input_nodes()[i], lists[0][i]) << c;
  }
}

// Two netlists grown over many record pages: every record names its own netlist and id, fanout
// lists keep creation order and fanin lists stay grouped by kind, and a freed record names neither.
TEST(TdbNetlist, RecordsKnowTheirNetlistAndIdOnEveryPage) {
  TDB_NETLIST a, b;
  const uint32_t nodes = 9000, edges = 60000;
  for (TDB_NETLIST* nl : {&a, &b}) {
    for (uint32_t i = 0; i < nodes; ++i) nl->create_node(0);
    for (uint32_t i = 0; i < edges; ++i) nl->create_edge(i % 97, 100 + (i * 7919u) % (nodes - 100), (i / 3) % 3);
  }
  for (TDB_NETLIST* nl : {&a, &b}) {
    for (uint32_t id = 0; id < nodes; ++id) {
      ASSERT_EQ(nl->get_node(id)->get_id(), id);
      ASSERT_EQ(nl->get_node(id)->get_netlist(), nl);
    }
    for (uint32_t id = 0; id < edges; ++id) {
      const TDB_EDGE* e = nl->get_edge(id);
      ASSERT_EQ(e->get_id(), id);
      ASSERT_EQ(e->get_netlist(), nl);
      ASSERT_EQ(e->get_src_node(), nl->get_node(id % 97));
    }
  }
  std::vector<uint32_t> fanout;
  for (TDB_EDGE_ITER it = a.get_node(5)->begin_fanout_edges(); !it.at_end(); ++it) fanout.push_back((*it)->get_id());
  std::vector<uint32_t> expected;
  for (uint32_t i = 5; i < edges; i += 97) expected.push_back(i);
  EXPECT_EQ(fanout, expected);
  for (uint32_t id = 100; id < nodes; id += 1000) {
    uint32_t last_kind = 0;
    for (TDB_EDGE_ITER it = a.get_node(id)->begin_fanin_edges(); !it.at_end(); ++it) {
      EXPECT_GE((*it)->get_kind(), last_kind);
      last_kind = (*it)->get_kind();
    }
  }
  TDB_EDGE* e = a.get_edge(12345);
  TDB_NODE* n = a.get_node(8999);
  a.delete_edge(12345);
  a.delete_node(8999);
  EXPECT_FALSE(e->is_valid());
  EXPECT_EQ(e->get_id(), TDB_INVALID_ID);
  EXPECT_EQ(e->get_netlist(), nullptr);
  EXPECT_EQ(e->get_src_node(), nullptr);
  EXPECT_EQ(n->get_netlist(), nullptr);
  EXPECT_EQ(n->get_string_name(), "");
  EXPECT_THROW(e->set_delay(TDB_DELAY_EDGE_RISE, TDB_MAX, 1), MSG_INTERNAL_ERROR_EXCEPTION);
}

// Names as given, whether or not they share a prefix with the name before; a rename and a deletion
// show through a reference taken before; names read from several threads at once agree.
TEST(TdbNetlist, NodeNamesReadBackAsGiven) {
  const std::vector<std::string> names{"lut_7|dataa", "lut_7|datab", "lut_7|combout", "", "clk", "top|sub|ff|keeper",
                                       "top|sub|ff|q", "|lead", "trail|", "a||b", "lut_7|dataa", "x|dataa",
                                       std::string(300, 'n') + "|" + std::string(200, 's')};
  TDB_NETLIST nl;
  for (const std::string& name : names) nl.create_node(0, name, 3, TDB_NETLIST::CELL_INTERNAL);
  for (uint32_t id = 0; id < names.size(); ++id) EXPECT_EQ(nl.get_node(id)->get_string_name(), names[id]) << id;
  // The comparison without the text agrees with the text for every name against every other.
  for (uint32_t id = 0; id < names.size(); ++id)
    for (const std::string& other : names) EXPECT_EQ(nl.node_name_is(id, other), other == names[id]) << id << " " << other;
  EXPECT_FALSE(nl.node_name_is(0, "lut_7dataa"));
  EXPECT_FALSE(nl.node_name_is(0, "lut_7|datab"));

  const std::string& held = nl.get_node(1)->get_string_name();
  nl.set_node_name(1, "renamed|q");
  EXPECT_EQ(held, "renamed|q");
  EXPECT_EQ(&nl.get_node(1)->get_string_name(), &held);
  nl.set_node_name(3, "given|later");
  EXPECT_EQ(nl.get_node(3)->get_string_name(), "given|later");
  EXPECT_EQ(nl.get_node(0)->get_string_name(), "lut_7|dataa");
  nl.delete_node(1);
  EXPECT_EQ(held, "");

  // Names in every stored form: over four thousand distinct port names (the later ones kept per
  // name), and a name given to a node long after the rest of its page.
  TDB_NETLIST wide;
  wide.create_node(0, "early|a");
  wide.create_node(0);
  for (int i = 0; i < 5000; ++i) wide.create_node(0, std::string(250, 'p') + std::to_string(i) + "|s" + std::to_string(i));
  wide.set_node_name(1, "late|b");
  for (int i = 0; i < 5000; i += 7) {
    const std::string name = std::string(250, 'p') + std::to_string(i) + "|s" + std::to_string(i);
    ASSERT_EQ(wide.get_node_name(2 + i), name) << i;
    ASSERT_TRUE(wide.node_name_is(2 + i, name)) << i;
    ASSERT_FALSE(wide.node_name_is(2 + i, name + "x")) << i;
  }
  EXPECT_EQ(wide.get_node_name(0), "early|a");
  EXPECT_EQ(wide.get_node_name(1), "late|b");
  EXPECT_TRUE(wide.node_name_is(1, "late|b"));
  wide.set_node_name(1, "early|a");
  wide.set_node_name(4900, "short|a");
  EXPECT_EQ(wide.get_node_name(1), "early|a");
  EXPECT_EQ(wide.get_node_name(4900), "short|a");
  wide.delete_node(4901);
  EXPECT_EQ(wide.get_node_name(4901), "");

  TDB_NETLIST many;
  for (int i = 0; i < 5000; ++i) many.create_node(0, "atom_" + std::to_string(i / 4) + "|port" + std::to_string(i % 4));
  std::vector<std::vector<std::string>> read(4);
  std::vector<std::thread> threads;
  for (auto& out : read)
    threads.emplace_back([&many, &out] {
      for (uint32_t id = 0; id < many.get_node_count(); ++id) out.push_back(many.get_node(id)->get_string_name());
    });
  for (std::thread& t : threads) t.join();
  for (const auto& out : read) {
    ASSERT_EQ(out.size(), 5000u);
    for (int i = 0; i < 5000; i += 499) EXPECT_EQ(out[i], "atom_" + std::to_string(i / 4) + "|port" + std::to_string(i % 4));
    EXPECT_EQ(out, read[0]);
  }
}

}  // namespace
