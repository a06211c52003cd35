// Walks over atoms and loads: hierarchy handling, holes of deleted atoms, early-placement rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_oterm_sys.h"
#include "cdb_test_builder.h"
#include "cfg.h"

namespace {

// Collects the names in visiting order, so one comparison with a literal list shows a wrong order,
// a missed atom or a repeated one.
std::vector<std::string> walk(CDB_ATOM_NETLIST* n, CDB_TRAVERSE mode) {
  std::vector<std::string> names;
  for (CDB_ATOM_NODE* a : n->nodes(mode)) names.push_back(a->get_name());
  return names;
}

// Names the atom that owns each load rather than the terminal, so an atom fed through two of its
// inputs would be listed twice.
std::vector<std::string> loads(const CDB_ATOM_OTERM* o, CDB_TRAVERSE mode) {
  std::vector<std::string> names;
  for (CDB_ATOM_ITERM* t : o->fanout(mode)) names.push_back(t->get_my_node()->get_name());
  return names;
}

using NAMES = std::vector<std::string>;

TEST(AtomWalk, LocalWalkIsCreationOrderAndSkipsDeletedAtoms) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  b.lut("l1", {b.out(a)}, 0x2);
  auto* l2 = b.lut("l2", {b.out(a)}, 0x1);
  b.lut("l3", {b.out(l2)}, 0x1);
  EXPECT_EQ(walk(b.netlist(), CDB_TRAVERSE::LOCAL), (NAMES{"a", "l1", "l2", "l3"}));
  // Only l2 goes. l3 stays in the walk although its driver is gone, and its DATAA terminal remains
  // but is no longer connected.
  b.netlist()->delete_atom(l2);
  EXPECT_EQ(walk(b.netlist(), CDB_TRAVERSE::LOCAL), (NAMES{"a", "l1", "l3"}));
  EXPECT_FALSE(b["l3"]->get_input_term_by_type(DB_DATAA)->is_connected());
}

TEST(AtomWalk, EplaceLocationRoundsHalvesAwayFromZero) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  int x = 7, y = 7;
  a->set_eplace_location(-1.0f, 4.0f);
  // An x of -1 makes the getter return false even though y is 4. It must leave both outputs alone
  // then, which the starting value 7 makes visible.
  EXPECT_FALSE(a->get_eplace_location(&x, &y));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 7);
  // 2.5 has to become 3, where rounding halves to even would give 2; 1.4 simply goes down to 1.
  a->set_eplace_location(2.5f, 1.4f);
  EXPECT_TRUE(a->get_eplace_location(&x, &y));
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 1);
}

}  // namespace

namespace {

// The hierarchical walk on black boxes and boundary atoms.
struct HIER_CASE {
  const char* what;
  // A plain function pointer, so a case can capture nothing: it puts its atoms into the builder
  // that the running test owns.
  void (*build)(CDB_TEST_BUILDER& b);
  NAMES hierarchical;
};

// The last argument decides whether the box gets a child netlist at all. Here it gets one with
// nothing in it, while the next case has none; both must list the box itself.
void only_empty_box(CDB_TEST_BUILDER& b) { b.black_box("box", {}, 0, true); }
void box_without_child(CDB_TEST_BUILDER& b) { b.black_box("box", {}, 0, false); }
// Builds the path a, box input, box|l, box output, o. The fanout and deletion tests use it too and
// rely on these names and on the box having one input and one output.
void box_with_leaves(CDB_TEST_BUILDER& b) {
  auto* a = b.input("a");
  auto* box = b.black_box("box", {b.out(a)}, 1);
  // A second builder over the child netlist puts its atoms inside the box. The LUT is fed by the
  // boundary atom of box input 0, not by a directly.
  CDB_TEST_BUILDER in(box->get_child_netlist());
  auto* l = in.lut("box|l", {CDB_TEST_BUILDER::out(CDB_TEST_BUILDER::box_input(box, 0))}, 0x1);
  // Links the inner LUT to the boundary atom of box output 0, which is what lets a hierarchical
  // walk get from box|l to o.
  box->get_child_netlist()->connect(CDB_TEST_BUILDER::box_output(box, 0)->get_input_term_by_type(DB_DATAIN),
                                    CDB_TEST_BUILDER::out(l));
  b.output("o", b.out(box));
}
void top_boundary(CDB_TEST_BUILDER& b) {
  auto* p = b.boundary("port", nullptr);
  b.lut("l", {b.out(p)}, 0x2);
}
// The empty box sits between inner and z to show that it is listed at its own place, and that the
// walk returns to the parent level after going down. The inputs a and b do the same check for the
// top level.
void nested_boxes(CDB_TEST_BUILDER& b) {
  b.input("a");
  auto* outer = b.black_box("outer", {}, 0, true);
  CDB_TEST_BUILDER in(outer->get_child_netlist());
  in.lut("outer|x", {}, 0x1);
  auto* inner = in.black_box("outer|inner", {}, 0, true);
  CDB_TEST_BUILDER in2(inner->get_child_netlist());
  in2.lut("outer|inner|y", {}, 0x1);
  in.black_box("outer|empty", {}, 0, true);
  in.lut("outer|z", {}, 0x1);
  b.input("b");
}
// The child holds the boundary atoms of one input and one output, so it is not empty. The walk
// therefore enters it, finds nothing to list and drops the box, unlike the case with an empty
// child.
void box_with_only_boundaries(CDB_TEST_BUILDER& b) {
  auto* a = b.input("a");
  b.black_box("box", {b.out(a)}, 1);
  b.input("c");
}

const HIER_CASE kHierCases[] = {
    {"empty child: the box is yielded", only_empty_box, {"box"}},
    {"no child: the box is yielded", box_without_child, {"box"}},
    {"non-empty child: leaves in place of the box, inner boundaries skipped", box_with_leaves, {"a", "box|l", "o"}},
    {"top-level boundary atom is yielded", top_boundary, {"port", "l"}},
    {"nested boxes depth first", nested_boxes, {"a", "outer|x", "outer|inner|y", "outer|empty", "outer|z", "b"}},
    {"child holding only boundary atoms yields nothing for the box", box_with_only_boundaries, {"a", "c"}},
};

class HierWalk : public ::testing::TestWithParam<HIER_CASE> {};

TEST_P(HierWalk, YieldsLeavesDepthFirst) {
  CDB_TEST_BUILDER b;
  GetParam().build(b);
  EXPECT_EQ(walk(b.netlist(), CDB_TRAVERSE::HIERARCHICAL), GetParam().hierarchical) << GetParam().what;
}

// Test names may not contain spaces, so the index is used and the description is printed only on
// failure. Inserting a row renumbers the cases after it.
INSTANTIATE_TEST_SUITE_P(Cases, HierWalk, ::testing::ValuesIn(kHierCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FanoutWalk, CrossesBoundariesToLeafLoadsOnly) {
  CDB_TEST_BUILDER b;
  box_with_leaves(b);
  CDB_ATOM_OTERM* a = b.out(b["a"]);
  // The local walk stops at the box's own input terminal. The hierarchical one goes through the
  // boundary and reports box|l in place of the box, not in addition to it.
  EXPECT_EQ(loads(a, CDB_TRAVERSE::LOCAL), (NAMES{"box"}));
  EXPECT_EQ(loads(a, CDB_TRAVERSE::HIERARCHICAL), (NAMES{"box|l"}));
  // The inner LUT's output reaches the top-level output pin through the box.
  CDB_ATOM_NODE* l = b["box"]->get_child_netlist()->find_atom_by_name("box|l");
  EXPECT_EQ(loads(l->get_designated_output(), CDB_TRAVERSE::HIERARCHICAL), (NAMES{"o"}));
  // The same path followed upwards: from o back through the box to the output of the inner LUT.
  EXPECT_EQ(b["o"]->get_input_term_by_type(DB_DATAIN)->get_source(CDB_TRAVERSE::HIERARCHICAL), l->get_designated_output());
}

TEST(FanoutWalk, BoundaryWithoutInnerLoadsYieldsNothing) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  b.black_box("box", {b.out(a)}, 0);
  EXPECT_EQ(loads(b.out(a), CDB_TRAVERSE::HIERARCHICAL), NAMES{});
  // The two modes disagree here: the box input is a load in the local view, but no leaf is behind
  // it. Callers have to pick the mode that fits their question.
  EXPECT_FALSE(b.out(a)->has_fanout(CDB_TRAVERSE::HIERARCHICAL));
  EXPECT_TRUE(b.out(a)->has_fanout(CDB_TRAVERSE::LOCAL));
}

// Deleting atoms while a walk stands on them: the walk never reads freed memory.
TEST(FanoutWalk, DeletingTheDriverDuringTheWalkEndsIt) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  for (int i = 0; i < 4; ++i) b.lut("l" + std::to_string(i), {b.out(a)}, 0x2);
  NAMES seen;
  for (CDB_ATOM_ITERM* t : b.out(a)->fanout(CDB_TRAVERSE::LOCAL)) {
    seen.push_back(t->get_my_node()->get_name());
    // l2 and l3 still exist after this but are no longer loads of a, so the walk has to stop
    // instead of going on through the list of the deleted driver.
    if (seen.size() == 2) b.netlist()->delete_atom(a);
  }
  EXPECT_EQ(seen, (NAMES{"l0", "l1"}));
}

TEST(AtomWalk, DeletingAtomsDuringTheWalkSkipsThem) {
  CDB_TEST_BUILDER b;
  for (int i = 0; i < 5; ++i) b.input("a" + std::to_string(i));
  NAMES seen;
  for (CDB_ATOM_NODE* n : b.netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    seen.push_back(n->get_name());
    if (n->get_name() == "a1") {
      // The name was stored and compared before this point, because n must not be used once it is
      // deleted. a2 is deleted ahead of the walk, so both the current and the next position become
      // holes.
      b.netlist()->delete_atom(n);  // the current atom
      b.netlist()->delete_atom(b["a2"]);
    }
  }
  EXPECT_EQ(seen, (NAMES{"a0", "a1", "a3", "a4"}));
}

}  // namespace

namespace {

TEST(AtomQueries, OrderedInputsDependenceAndPorts) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* c = b.input("c");
  // DATAA selects the lowest index bit. 0xA sets bits 1 and 3, so the output is 0 at indexes 0 and
  // 2 and 1 at indexes 1 and 3: changing DATAB makes no difference.
  auto* l = b.lut("l", {b.out(a), b.out(c)}, 0xA);  // depends on DATAA only
  CDB_ATOM_ITERM* da = l->get_input_term_by_type(DB_DATAA);
  CDB_ATOM_ITERM* db = l->get_input_term_by_type(DB_DATAB);
  EXPECT_TRUE(l->oterm_depends_on_iterm(l->get_designated_output(), da));
  EXPECT_FALSE(l->oterm_depends_on_iterm(l->get_designated_output(), db));
  EXPECT_EQ(l->get_ordered_input_count(), 2u);
  // Moving DATAB to position 0 swaps it with DATAA, which is why clearing position 1 below removes
  // DATAA.
  l->set_ordered_input_term(db, 0);
  EXPECT_EQ(l->get_ordered_input_term(0), db);
  l->set_ordered_input_term(nullptr, 1);  // deletes DATAA
  EXPECT_EQ(l->get_input_term_by_type(DB_DATAA), nullptr);
  EXPECT_EQ(l->get_input_count(), 1u);
  // Deleting the terminal also took it out of the loads of a. The iteration below then skips the
  // hole it left.
  EXPECT_FALSE(b.out(a)->has_fanout());
  std::vector<CDB_ATOM_ITERM*> valid;
  for (CDB_ATOM_ITERM* t : l->iterms()) valid.push_back(t);
  EXPECT_EQ(valid, std::vector<CDB_ATOM_ITERM*>{db});
  // The LUT has positions 0 and 1 only, so even a null terminal is refused at position 2.
  EXPECT_THROW(l->set_ordered_input_term(nullptr, 2), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_EQ(db->get_wysiwyg_port_name(), "DATAB");
  EXPECT_FALSE(l->is_port_active_high(DB_CLR));
}

TEST(AtomQueries, UnmodifiableAtomsRefuseTerminalEdits) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  l->set_modifiable(false);
  // Caught by hand because the message matters too: it is the text of the condition that failed.
  try {
    l->get_input_term_by_type(DB_DATAA)->check_is_modifiable_or_die_header();
    ADD_FAILURE();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "is_modifiable()");
  }
}

TEST(AtomQueries, HeaderCheckHonoursTheSkipSetting) {
  cfg_set_value("cdb_skip_atom_is_modifiable_check_in_header", "on");
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  l->set_modifiable(false);
  // The setting silences only the header variant of the check. The other variant still throws for
  // the same terminal.
  EXPECT_NO_THROW(l->get_input_term_by_type(DB_DATAA)->check_is_modifiable_or_die_header());
  EXPECT_THROW(l->get_input_term_by_type(DB_DATAA)->check_is_modifiable_or_die(), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(AtomQueries, IdsGrowAndAreNeverReused) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  // Read before the deletion, since the atom cannot be asked afterwards. The old id must then find
  // nothing rather than the newer atom.
  unsigned first = a->get_id();
  b.netlist()->delete_atom(a);
  auto* c = b.input("c");
  EXPECT_GT(c->get_id(), first);
  EXPECT_EQ(b.netlist()->find_atom_by_id(c->get_id()), c);
  EXPECT_EQ(b.netlist()->find_atom_by_id(first), nullptr);
}

TEST(LutMask, RotateInputsAndStringForm) {
  CDB_LUTMASK m(0x2, 2);  // a & !b
  // With two inputs, 0x2 has only bit 1 set, meaning a=1 and b=0. Once a is the upper index bit,
  // that same state is index 2, so the mask becomes 0x4.
  m.rotate_inputs({1, 0});  // logical input 0 goes to physical 1
  EXPECT_EQ(CDB_LUTMASK::get_string_value(m, 2), "4");  // b & !a
  // The width follows the input count: 4 inputs need 16 bits, or 4 hex digits, and 6 inputs need
  // 64 bits, or 16 digits.
  EXPECT_EQ(CDB_LUTMASK::get_string_value(CDB_LUTMASK(0x6996, 4), 4), "6996");
  EXPECT_EQ(CDB_LUTMASK::get_string_value(CDB_LUTMASK(~0ull, 6), 6), "FFFFFFFFFFFFFFFF");
}

TEST(Fixture, TwoDomainsHighFanoutAndBlackBox) {
  auto n = CDB_TEST_BUILDER::two_domain_fixture(20);
  EXPECT_EQ(n->find_atom_by_name("hf")->get_designated_output()->get_fanout_count(), 20u);
  CDB_ATOM_NODE* box = n->find_atom_by_name("bb");
  ASSERT_TRUE(box->is_black_box());
  // Needed for the loop below: a box with an empty child would itself be listed and fail the check
  // there.
  EXPECT_FALSE(box->get_child_netlist()->empty());
  size_t leaves = 0;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    EXPECT_FALSE(a->is_black_box());
    ++leaves;
  }
  EXPECT_EQ(leaves, n->get_atom_count());  // the box replaced by its one LUT
}

}  // namespace

namespace {

// Turns each notification into one line of text, so that a test can compare the whole sequence,
// including the order between different kinds of event.
class CHANGE_LOG : public CDB_ATOM_NETLIST_LISTENER {
 public:
  void atom_created(CDB_ATOM_NODE* a) override { lines.push_back("create " + a->get_name()); }
  void atom_deleting(CDB_ATOM_NODE* a) override { lines.push_back("delete " + a->get_name()); }
  void iterm_changed(CDB_ATOM_ITERM* t, CDB_ATOM_OTERM* old) override {
    std::string from = old ? old->get_my_node()->get_name() : "-";
    // A terminal that is connected but has no source is tied to a constant. Neither a source nor a
    // connection gives "-".
    std::string to = t->get_source() ? t->get_source()->get_my_node()->get_name() : t->is_connected() ? "const" : "-";
    lines.push_back("iterm " + t->get_my_node()->get_name() + " " + from + ">" + to);
  }
  void iterm_deleting(CDB_ATOM_ITERM* t) override { lines.push_back("delete iterm " + t->get_wysiwyg_port_name()); }
  NAMES lines;
};

TEST(NetlistListener, HearsCreationConnectionChangesAndDeletionInOrder) {
  CDB_TEST_BUILDER b;
  CHANGE_LOG log;
  b.netlist()->add_listener(&log);
  auto* a = b.input("a");
  auto* c = b.input("c");
  auto* l = b.lut("l", {b.out(a)}, 0x2);
  b.netlist()->connect(l->get_input_term_by_type(DB_DATAA), b.out(c));
  b.netlist()->tie(l->get_input_term_by_type(DB_DATAA), true);
  // The input was tied to a constant just before, so c has no load left and its deletion logs no
  // terminal change.
  b.netlist()->delete_atom(c);
  // Two lines result: the deletion is announced first, then the loss of the connection. The old
  // driver is null because a constant has none, hence "->-".
  l->delete_iterm(l->get_input_term_by_type(DB_DATAA));
  // The log is declared after the builder and so destroyed before it; the netlist must not keep a
  // pointer to it.
  b.netlist()->remove_listener(&log);
  EXPECT_EQ(log.lines, (NAMES{"create a", "create c", "create l", "iterm l ->a", "iterm l a>c", "iterm l c>const",
                              "delete c", "delete iterm DATAA", "iterm l ->-"}));
}

}  // namespace

namespace {

TEST(AtomDeletion, FlaggedAtomsGoTogetherThroughTheHierarchy) {
  CDB_TEST_BUILDER b;
  box_with_leaves(b);
  CDB_ATOM_NODE* inner = b["box"]->get_child_netlist()->find_atom_by_name("box|l");
  // The flagged LUT lives in the child netlist but is flagged through the top one. Flagging alone
  // removes nothing, as the unchanged walk below shows.
  b.netlist()->flag_for_deletion(inner);
  b.netlist()->flag_for_deletion(b["o"]);
  EXPECT_EQ(walk(b.netlist(), CDB_TRAVERSE::HIERARCHICAL), (NAMES{"a", "box|l", "o"}));
  EXPECT_EQ(b.netlist()->delete_flagged_nodes(), 2u);
  // The box is now left with boundary atoms only, so it adds nothing to the walk although it still
  // exists.
  EXPECT_EQ(walk(b.netlist(), CDB_TRAVERSE::HIERARCHICAL), (NAMES{"a"}));
  EXPECT_EQ(b.netlist()->get_hier_atom_count(), 4u);  // a, box and its two boundary atoms
}

}  // namespace

namespace {

TEST(FanoutWalk, MovingTheCurrentLoadAwayNeitherSkipsNorRepeats) {
  CDB_TEST_BUILDER b;
  auto* a = b.input("a");
  auto* c = b.input("c");
  for (int i = 0; i < 5; ++i) b.lut("l" + std::to_string(i), {b.out(a)}, 0x2);
  NAMES seen;
  for (CDB_ATOM_ITERM* t : b.out(a)->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
    seen.push_back(t->get_my_node()->get_name());
    // Reconnecting takes the load out of the list being walked. If l0 leaves and l1 moves up into
    // its place, a walk that just steps to the next position would miss l1.
    if (seen.size() % 2) b.netlist()->connect(t, b.out(c));  // moves l0, l2, l4 away
  }
  EXPECT_EQ(seen, (NAMES{"l0", "l1", "l2", "l3", "l4"}));
  EXPECT_EQ(loads(b.out(a), CDB_TRAVERSE::LOCAL), (NAMES{"l1", "l3"}));
}

}  // namespace
