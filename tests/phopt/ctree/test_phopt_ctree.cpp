// Change tree: marker scenarios with a test record that edits a small integer "design" and logs
// every undo, redo and destruction.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_ctree.h"
#include "phopt_msg.h"

namespace {

// Shared state behind the records: they edit the design in place, append to the log and count
// themselves in live, so a test can check values, event order and destruction separately.
struct WORLD {
  // The parentheses matter: (4, 0) makes four zeros, while braces would make a two-element vector
  // holding 4 and 0.
  std::vector<int> design = std::vector<int>(4, 0);
  std::vector<std::string> log;
  int live = 0;
};

// Sets design[slot] to a value; remembers the old one.
class SET_RECORD : public PHOPT_CTREE_CHANGE {
 public:
  // The constructor makes the edit itself, so the tree receives a change that is already in force
  // and m_applied starts as true. The old value is read in the initializer list, before the body
  // overwrites the slot.
  SET_RECORD(WORLD& w, int name, int slot, int value)
      : m_w(w), m_name(name), m_slot(slot), m_old(w.design[slot]), m_new(value) {
    m_w.design[slot] = value;
    ++m_w.live;
  }
  // The suffix separates the two ways a record can end: "applied" when it was committed, "undone"
  // when its branch was discarded after an undo.
  ~SET_RECORD() noexcept(false) override {
    --m_w.live;
    m_w.log.push_back("dtor " + std::to_string(m_name) + (m_applied ? " applied" : " undone"));
  }
  // Restores the value captured at construction, which is right only when later edits of the same
  // slot are undone first. With slot 0 going 0 to 5 to 7, newest first gives 5 then 0; the reverse
  // order would leave 5.
  void undo() override {
    m_w.design[m_slot] = m_old;
    m_applied = false;
    m_w.log.push_back("undo " + std::to_string(m_name));
  }
  void redo() override {
    m_w.design[m_slot] = m_new;
    m_applied = true;
    m_w.log.push_back("redo " + std::to_string(m_name));
  }
  // ShowTreePrintsEveryMarkerPathAndTheCurrentNode compares this text literally, so a changed
  // format must be changed there too.
  void show() override { phopt_msg_debug("set %d: slot %d = %d", m_name, m_slot, m_new); }

 private:
  WORLD& m_w;
  int m_name, m_slot, m_old, m_new;
  bool m_applied = true;
};

class CtreeTest : public ::testing::Test {
 protected:
  // The tree takes over the new record and destroys it on commit or discard; the tests keep no
  // pointer to it.
  void edit(int name, int slot, int value) { tree.push_change(new SET_RECORD(w, name, slot, value)); }
  // Empties the log as it hands it out, so the next expectation sees just the events since the
  // previous call.
  std::vector<std::string> take_log() {
    auto l = w.log;
    w.log.clear();
    return l;
  }
  // The tree's destructor may report an internal error, so it is not a plain member.
  void TearDown() override { delete m_tree; }
  // Records log into this object from their destructors, so it has to outlive the tree; TearDown
  // deletes the tree before the fixture's members go.
  WORLD w;
  PHOPT_CTREE* m_tree = new PHOPT_CTREE;
  // Bound to the object m_tree points to, so it must stay declared after m_tree: members are
  // initialized in declaration order.
  PHOPT_CTREE& tree = *m_tree;
};

using LOG = std::vector<std::string>;

// With no marker open nothing could ask for an undo, so push_change destroys the record at once
// and leaves its edit in the design. A null change is accepted and adds no node.
TEST_F(CtreeTest, WithoutMarkerARecordIsCommittedAtOnce) {
  edit(1, 0, 5);
  EXPECT_EQ(take_log(), (LOG{"dtor 1 applied"}));
  EXPECT_EQ(w.design[0], 5);
  EXPECT_TRUE(tree.is_empty());
  tree.push_change(nullptr);
  EXPECT_TRUE(tree.is_empty());
}

// A marker names a node, not an edit, so two taken in a row share one node but get separate ids.
// Moving between them crosses no record and logs nothing.
TEST_F(CtreeTest, TwoMarkersWithoutEditStandAtOneNode) {
  PHOPT_CTREE_MARKER* a = tree.get_marker();
  PHOPT_CTREE_MARKER* b = tree.get_marker();
  EXPECT_EQ(a->get_id(), 1);
  EXPECT_EQ(b->get_id(), 2);
  EXPECT_EQ(a->get_node(), b->get_node());
  EXPECT_EQ(tree.is_marker(a->get_node()), 1);
  tree.goto_marker(a);
  tree.goto_marker(b);
  EXPECT_TRUE(take_log().empty());
  tree.free_marker(a);
  tree.free_marker(b);
  EXPECT_TRUE(tree.is_empty());
}

TEST_F(CtreeTest, GoBackAndFreeUndoesAndDeletesEverything) {
  PHOPT_CTREE_MARKER* m = tree.get_marker();
  edit(1, 0, 5);
  edit(2, 1, 6);
  edit(3, 0, 7);
  // The root counts as a node: one root plus three records gives 4.
  EXPECT_EQ(tree.get_num_nodes(), 4);
  tree.goto_marker(m);
  // Each record is destroyed right after its own undo, before the next older one is undone,
  // because no marker holds a node on that branch.
  EXPECT_EQ(take_log(), (LOG{"undo 3", "dtor 3 undone", "undo 2", "dtor 2 undone", "undo 1", "dtor 1 undone"}));
  EXPECT_EQ(w.design, std::vector<int>(4, 0));
  EXPECT_EQ(w.live, 0);
  tree.free_marker(m);
  EXPECT_TRUE(take_log().empty());
  EXPECT_TRUE(tree.is_empty());
}

TEST_F(CtreeTest, FreeingTheOnlyMarkerCommitsNewestFirstAndResetsNumbering) {
  PHOPT_CTREE_MARKER* m = tree.get_marker();
  edit(1, 0, 5);
  edit(2, 1, 6);
  tree.free_marker(m);
  // Committing destroys the records without calling undo, newest first, so the design keeps 5 and
  // 6.
  EXPECT_EQ(take_log(), (LOG{"dtor 2 applied", "dtor 1 applied"}));
  EXPECT_EQ(w.design, (std::vector<int>{5, 6, 0, 0}));
  EXPECT_TRUE(tree.is_empty());
  PHOPT_CTREE_MARKER* n = tree.get_marker();
  EXPECT_EQ(n->get_id(), 1);
  tree.free_marker(n);
}

TEST_F(CtreeTest, FreeingTheLastMarkerAtTheRootCommitsNothing) {
  PHOPT_CTREE_MARKER* a = tree.get_marker();
  PHOPT_CTREE_MARKER* b = tree.get_marker();
  tree.free_marker(a);
  tree.free_marker(b);
  EXPECT_TRUE(take_log().empty());
  EXPECT_TRUE(tree.is_empty());
  // Numbering restarts once the tree is empty, even if there was no record to commit; without the
  // restart this marker would get id 3.
  PHOPT_CTREE_MARKER* c = tree.get_marker();
  EXPECT_EQ(c->get_id(), 1);
  tree.free_marker(c);
}

TEST_F(CtreeTest, BestMarkerInsideOuterMarker) {
  PHOPT_CTREE_MARKER* o = tree.get_marker();
  edit(1, 0, 5);
  PHOPT_CTREE_MARKER* b = tree.get_marker();
  edit(2, 1, 6);
  edit(3, 2, 7);
  tree.goto_marker(b);
  EXPECT_EQ(take_log(), (LOG{"undo 3", "dtor 3 undone", "undo 2", "dtor 2 undone"}));
  EXPECT_EQ(w.design, (std::vector<int>{5, 0, 0, 0}));
  tree.free_marker(b);
  EXPECT_TRUE(take_log().empty());  // O still open: nothing committed
  // Root and record 1 remain. Record 1 lies between O and the current node, so it must survive the
  // freeing of B for O to be able to undo it.
  EXPECT_EQ(tree.get_num_nodes(), 2);
  tree.goto_marker(o);
  EXPECT_EQ(take_log(), (LOG{"undo 1", "dtor 1 undone"}));
  tree.free_marker(o);
  EXPECT_TRUE(tree.is_empty());
  EXPECT_EQ(w.design, std::vector<int>(4, 0));
}

TEST_F(CtreeTest, BestMarkerOnAnUndoneBranchIsRedoneAfterNewEdits) {
  PHOPT_CTREE_MARKER* o = tree.get_marker();
  edit(1, 0, 5);
  edit(2, 1, 6);
  PHOPT_CTREE_MARKER* b = tree.get_marker();
  tree.goto_marker(o);
  EXPECT_EQ(take_log(), (LOG{"undo 2", "undo 1"}));  // B keeps its branch alive
  edit(3, 0, 9);
  edit(4, 3, 1);
  tree.goto_marker(b);
  // The way to B leads up to the root and down again: records 4 and 3 are undone and dropped, as
  // no marker holds them, then 1 and 2 are redone oldest first. Slot 0 goes 9, 0, 5.
  EXPECT_EQ(take_log(), (LOG{"undo 4", "dtor 4 undone", "undo 3", "dtor 3 undone", "redo 1", "redo 2"}));
  EXPECT_EQ(w.design, (std::vector<int>{5, 6, 0, 0}));
  // Back to O again, then freeing B while O is current discards B's branch.
  tree.goto_marker(o);
  take_log();
  tree.free_marker(b);
  // These records were already undone on the way to O, so discarding the branch just destroys
  // them, leaf first.
  EXPECT_EQ(take_log(), (LOG{"dtor 2 undone", "dtor 1 undone"}));
  EXPECT_EQ(tree.get_num_nodes(), 1);
  tree.free_marker(o);
  EXPECT_TRUE(tree.is_empty());
  EXPECT_EQ(w.live, 0);
}

TEST_F(CtreeTest, GoingForwardToAMarkerBelowTheCurrentNodeRedoes) {
  PHOPT_CTREE_MARKER* o = tree.get_marker();
  edit(1, 0, 5);
  PHOPT_CTREE_MARKER* b = tree.get_marker();
  tree.goto_marker(o);
  tree.goto_marker(b);
  EXPECT_EQ(take_log(), (LOG{"undo 1", "redo 1"}));
  // O goes while B is still open, so record 1 stays pending; the commit comes when B, the last
  // marker, is freed.
  tree.free_marker(o);
  tree.free_marker(b);
  EXPECT_EQ(take_log(), (LOG{"dtor 1 applied"}));
  EXPECT_TRUE(tree.is_empty());
}

TEST_F(CtreeTest, FreedOrForeignMarkersAreRefused) {
  // This marker keeps the tree in use, so the refusals below are about the marker passed in and
  // not about an empty tree.
  PHOPT_CTREE_MARKER* keep = tree.get_marker();
  PHOPT_CTREE_MARKER* m = tree.get_marker();
  tree.free_marker(m);
  EXPECT_THROW(tree.goto_marker(m), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(tree.free_marker(m), MSG_INTERNAL_ERROR_EXCEPTION);
  PHOPT_CTREE other;
  // Open, but in another tree: a marker is accepted only by the tree that holds it.
  PHOPT_CTREE_MARKER* foreign = other.get_marker();
  EXPECT_THROW(tree.goto_marker(foreign), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(tree.free_marker(nullptr), MSG_INTERNAL_ERROR_EXCEPTION);
  auto errors = host_record::internal_errors();
  // One error for each refused call: two for the freed marker, one for the foreign one and one for
  // null.
  ASSERT_EQ(errors.size(), 4u);
  for (const auto& e : errors) {
    EXPECT_EQ(e.text, "is_open_marker(marker)");
    EXPECT_EQ(e.module, "PHOPT");
  }
  // The local tree needs this before it leaves scope, since destroying a tree with an open marker
  // raises an internal error.
  other.free_marker(foreign);
  tree.free_marker(keep);
  EXPECT_TRUE(tree.is_empty());
}

TEST_F(CtreeTest, DestroyingATreeWithAnOpenMarkerIsAnInternalError) {
  auto* t = new PHOPT_CTREE;
  // No edit is needed: an open marker alone makes the tree count as not empty.
  t->get_marker();
  EXPECT_THROW(delete t, MSG_INTERNAL_ERROR_EXCEPTION);
  ASSERT_EQ(host_record::internal_errors().size(), 1u);
  EXPECT_EQ(host_record::internal_errors()[0].text, "is_empty()");
}

TEST_F(CtreeTest, ShowTreePrintsEveryMarkerPathAndTheCurrentNode) {
  MSG_D::set_channel_level("PHOPT", 2);
  PHOPT_CTREE_MARKER* o = tree.get_marker();
  edit(1, 0, 5);
  PHOPT_CTREE_MARKER* b = tree.get_marker();
  edit(2, 1, 6);
  host_record::clear();
  tree.show_tree();
  std::vector<std::string> lines;
  for (const auto& d : host_record::debug_lines("PHOPT")) lines.push_back(d.text);
  // Three walks, each starting again at the root: to marker 1, to marker 2 and to the current
  // node. Shared beginnings are therefore printed repeatedly.
  EXPECT_EQ(lines, (std::vector<std::string>{"root", "  (marker 1)",                       //
                                             "root", "  (marker 1)", "set 1: slot 0 = 5",  //
                                             "  (marker 2)",                               //
                                             "root", "  (marker 1)", "set 1: slot 0 = 5",  //
                                             "  (marker 2)", "set 2: slot 1 = 6", "  (you are here)"}));
  // The current node now coincides with marker 2, so its walk ends with the "you are here" line
  // and no third walk is printed.
  tree.goto_marker(b);
  host_record::clear();
  tree.show_tree();
  lines.clear();
  for (const auto& d : host_record::debug_lines("PHOPT")) lines.push_back(d.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"root", "  (marker 1)",                       //
                                             "root", "  (marker 1)", "set 1: slot 0 = 5",  //
                                             "  (marker 2)", "  (you are here)"}));
  tree.free_marker(b);
  tree.free_marker(o);
}

// Random marker work against a model: every marker remembers the design it was taken at; going to
// it must give that design back, and every record is destroyed exactly once.
TEST_F(CtreeTest, RandomMarkerWorkMatchesTheRememberedStates) {
  std::mt19937 rng(7);
  int name = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::pair<PHOPT_CTREE_MARKER*, std::vector<int>>> open;
    // A round opens with a marker because without one the first edits would be committed at once
    // and could not be taken back.
    open.push_back({tree.get_marker(), w.design});
    for (int step = 0; step < 40 && !open.empty(); ++step) {
      // Of the ten values, 0 to 4 edit, 5 and 6 take a marker, 7 and 8 go to one, and 9 frees one.
      int op = static_cast<int>(rng() % 10);
      if (op < 5) {
        edit(++name, static_cast<int>(rng() % 4), static_cast<int>(rng() % 100));
      } else if (op < 7) {
        open.push_back({tree.get_marker(), w.design});
      } else if (op < 9) {
        auto& [m, state] = open[rng() % open.size()];
        tree.goto_marker(m);
        ASSERT_EQ(w.design, state);
      } else {
        // One drawn index serves both the free and the erase, so the model drops the same marker
        // as the tree.
        size_t i = rng() % open.size();
        tree.free_marker(open[i].first);
        open.erase(open.begin() + static_cast<long>(i));
      }
    }
    // The design is not reset between rounds; what is committed here is the starting state of the
    // next round.
    std::vector<int> now = w.design;
    while (!open.empty()) {
      tree.free_marker(open.back().first);
      open.pop_back();
    }
    ASSERT_EQ(w.design, now);  // committing keeps the present state
    ASSERT_TRUE(tree.is_empty());
    ASSERT_EQ(w.live, 0);
  }
}

}  // namespace
