// The bounded sub-netlist: level walks, the boundary of the included atoms and the atoms the
// boundary outputs depend on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_node.h"
#include "cdb_test_builder.h"
#include "msg_internal_error.h"
#include "phopt_netlist.h"

namespace {

// a (pin) -> l1 -> l2 -> l3 -> o (pin); l2 also feeds "dead", whose output has no load.
class SubnetlistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = b.input("a");
    l1 = b.lut("l1", {b.out(a)}, 0x1);
    l2 = b.lut("l2", {b.out(l1)}, 0x1);
    l3 = b.lut("l3", {b.out(l2)}, 0x1);
    dead = b.lut("dead", {b.out(l2)}, 0x2);
    o = b.output("o", b.out(l3));
  }
  // Lists names in the set's own order, not in the order of discovery: a fanin walk from l3 meets
  // l2 before l1, yet l1 is expected first.
  static std::vector<std::string> names(const PHOPT_NETLIST::NODE_SET& s) {
    std::vector<std::string> v;
    for (CDB_ATOM_NODE* n : s) v.push_back(n->get_name());
    return v;
  }
  // Maps each boundary input to the atom that owns it. An atom with two boundary inputs would be
  // listed twice.
  std::vector<std::string> iterm_atoms(const PHOPT_NETLIST& n) {
    std::vector<std::string> v;
    for (CDB_ATOM_ITERM* t : n.get_boundary_iterms()) v.push_back(t->get_my_node()->get_name());
    return v;
  }
  std::vector<std::string> oterm_atoms(const PHOPT_NETLIST& n) {
    std::vector<std::string> v;
    for (CDB_ATOM_OTERM* t : n.get_boundary_oterms()) v.push_back(t->get_my_node()->get_name());
    return v;
  }
  // Returns the text of the internal error that f raises, or an empty string if it raises none.
  // The expected texts are the failed conditions themselves, such as "m_boundary_set". Other
  // exceptions pass through.
  static std::string internal_error(const std::function<void()>& f) {
    try {
      f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      return e.text();
    }
    return "";
  }

  CDB_TEST_BUILDER b;
  CDB_ATOM_NODE *a, *l1, *l2, *l3, *dead, *o;
};

using V = std::vector<std::string>;

TEST_F(SubnetlistTest, CollectNodesWalksLevelsAndStopsInFrontOfPads) {
  struct CASE {
    // The root is not part of its own result, so a walk of zero levels gives an empty set.
    const char* root;
    unsigned levels;
    PHOPT_NETLIST::DIRECTION dir;
    V expect;
  } cases[] = {
      {"l2", 0, PHOPT_NETLIST::FANIN, {}},
      {"l2", 1, PHOPT_NETLIST::FANIN, {"l1"}},
      {"l2", 5, PHOPT_NETLIST::FANIN, {"l1"}},  // the pad behind l1 is never collected
      {"l3", 2, PHOPT_NETLIST::FANIN, {"l1", "l2"}},
      {"l1", 1, PHOPT_NETLIST::FANOUT, {"l2"}},
      {"l1", 2, PHOPT_NETLIST::FANOUT, {"l2", "l3", "dead"}},
      {"l2", 3, PHOPT_NETLIST::FANOUT, {"l3", "dead"}},  // nor the output pad
  };
  for (const CASE& c : cases) {
    PHOPT_NETLIST::NODE_SET out;
    out.insert(a);  // cleared first
    PHOPT_NETLIST::collect_nodes(b[c.root], c.levels, c.dir, &out);
    EXPECT_EQ(names(out), c.expect) << c.root << " " << c.levels << " " << c.dir;
  }
  // A pad met during a walk is skipped, but a pad given as the root is an internal error.
  EXPECT_EQ(internal_error([&] {
              PHOPT_NETLIST::NODE_SET out;
              PHOPT_NETLIST::collect_nodes(a, 1, PHOPT_NETLIST::FANOUT, &out);
            }),
            "!node->is_io_pad()");
}

TEST_F(SubnetlistTest, BoundaryOfTheIncludedAtoms) {
  // An open input and one tied to a constant never become boundary inputs.
  l2->add_iterm(DB_DATAB);
  // Both extra inputs stay on l2 for all the cases below. Where l2 is on the input boundary it is
  // still listed once, for its driven first input alone.
  b.netlist()->tie(l2->add_iterm(DB_DATAC), true);
  struct CASE {
    // Naming a root twice has the same result as naming it once.
    std::vector<CDB_ATOM_NODE*> roots;
    // Levels grow the roots in both directions: l2 with one level takes in l1 on the fanin side
    // and l3 and dead on the fanout side. The output of dead has no load, so dead is neither a
    // boundary output nor enclosed.
    unsigned levels;
    // With l1 and l3 as roots, l2 lies outside, so each root has both a boundary input and a
    // boundary output.
    V iterms, oterms, enclosed;
  } cases[] = {
      {{l2}, 0, {"l2"}, {"l2"}, {"l2"}},
      {{l2, l2}, 0, {"l2"}, {"l2"}, {"l2"}},
      {{l1, l2}, 0, {"l1"}, {"l2"}, {"l1", "l2"}},  // l1 feeds roots only
      {{l2}, 1, {"l1"}, {"l3"}, {"l1", "l2", "l3"}},  // "dead" reaches no boundary output
      {{l1, l3}, 0, {"l1", "l3"}, {"l1", "l3"}, {"l1", "l3"}},
  };
  PHOPT_NETLIST n;
  EXPECT_FALSE(n.is_boundary_set());
  // The enclosed atoms may be asked for only once a boundary has been computed.
  EXPECT_EQ(internal_error([&] { n.get_enclosed_nodes(); }), "m_boundary_set");
  for (const CASE& c : cases) {
    // One netlist object serves all the cases, so anything left over from the previous boundary
    // would show up in these lists.
    n.compute_boundary(c.roots, c.levels);  // a second boundary replaces the first
    EXPECT_TRUE(n.is_boundary_set());
    EXPECT_EQ(iterm_atoms(n), c.iterms) << c.levels;
    EXPECT_EQ(oterm_atoms(n), c.oterms) << c.levels;
    EXPECT_EQ(names(n.get_enclosed_nodes()), c.enclosed) << c.levels;
  }
  n.compute_boundary(l3, 0);
  ASSERT_EQ(n.get_boundary_iterms().size(), 1u);
  // The boundary input belongs to the included atom l3, while its source is the output of l2,
  // which stays outside.
  EXPECT_EQ((*n.get_boundary_iterms().begin())->get_source(), b.out(l2));
}

TEST_F(SubnetlistTest, NeighboursKeepSlotOrderAndDuplicates) {
  // Two inputs of this LUT hang on l1, so l1 appears twice in its fanin and the LUT appears twice
  // in the fanout of l1, after l2, which was connected earlier.
  CDB_ATOM_NODE* twice = b.lut("twice", {b.out(l1), b.out(l1), b.out(l2)}, 0x80);
  std::vector<CDB_ATOM_NODE*> fanin;
  PHOPT_NETLIST::get_node_fanin(twice, &fanin);
  EXPECT_EQ(fanin, (std::vector<CDB_ATOM_NODE*>{l1, l1, l2}));
  std::vector<CDB_ATOM_NODE*> fanout;
  PHOPT_NETLIST::get_node_fanout(l1, &fanout);
  EXPECT_EQ(fanout, (std::vector<CDB_ATOM_NODE*>{l2, twice, twice}));
}

}  // namespace
