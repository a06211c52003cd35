// Change notices in taint mode and the catch-up update; timing-graph edits of direct mode.
#include <set>
#include <string>
#include <vector>

#include "cdb_atom_node.h"
#include "cfg.h"
#include "cga_interface.h"
#include "rapid_recompile_op.h"
#include "msg_debug.h"
#include "tdb_netlist.h"
#include "tdc_atom_netlist_taint_manager.h"
#include "tdc_incr.h"
#include "timing_test_util.h"

namespace {

// One notice: add ('+'), delete ('-') or modified net ('~', with the output index) of a named atom.
struct NOTICE {
  char kind;
  const char* atom;
  // The position of the net in the atom's oterms() order. It is read only for '~'; adds and
  // deletes leave it at 0.
  int output = 0;
};

struct NOTIFY_CASE {
  // This does double duty: it becomes the test's printed name, and one case is picked out by
  // comparing this exact text in the test body.
  const char* name;
  std::vector<NOTICE> notices;
  std::set<std::string> new_atoms, deleted, modified;  // modified: names of the driving atoms
};

class NotifyAlgebra : public DESIGN_FIXTURE, public ::testing::WithParamInterface<NOTIFY_CASE> {};

// Replays the notices of one row in order and never runs the timing update, so the three pending
// sets can be read just as the notices left them.
TEST_P(NotifyAlgebra, PendingSetsFollowTheNotices) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
  // Two outputs, each with its own register as load, give p two separate nets. The '~' rows need
  // this to tell output 0 from output 1 of the same atom.
  CDB_ATOM_NODE* p = b.dsp("p", {b.out(a)}, 2);
  b.ff("q", p->get_output_term_by_type(DB_DATAOUT, 0), b.out(clk));
  b.ff("r", p->get_output_term_by_type(DB_DATAOUT, 1), b.out(clk));
  init(PHOPT_STRATEGY_POST_ROUTE);
  PHOPT_TDB_API* api = tdb_api();
  ASSERT_TRUE(api->is_taint_mode());
  for (const NOTICE& n : GetParam().notices) {
    CDB_ATOM_NODE* atom = b[n.atom];
    if (n.kind == '+') api->notify_add_atom(atom);
    if (n.kind == '-') api->notify_delete_atom(atom);
    if (n.kind == '~') {
      // Walks the outputs with a counter because the notice holds an index, not a port. An index
      // past the last output sends no notice at all.
      int i = 0;
      for (CDB_ATOM_OTERM* o : atom->oterms())
        if (i++ == n.output) api->notify_modified_net(o);
    }
  }
  std::set<std::string> added, deleted, modified;
  for (CDB_ATOM_NODE* atom : api->get_new_atoms()) added.insert(atom->get_name());
  // Deleted atoms are reported by id only, so each id is matched back to a name. A new row that
  // deletes some other atom needs its name added to this list, or the id drops out of the
  // comparison.
  for (unsigned id : api->get_deleted_atom_ids())
    for (const char* name : {"a", "p", "q", "r"})
      if (b[name]->get_id() == id) deleted.insert(name);
  // Collecting driver names in a set hides repeated atoms and which output was noted; the check on
  // element 0 below covers the latter.
  for (CDB_ATOM_OTERM* o : api->get_modified_nets()) modified.insert(o->get_my_node()->get_name());
  EXPECT_EQ(added, GetParam().new_atoms);
  EXPECT_EQ(deleted, GetParam().deleted);
  EXPECT_EQ(modified, GetParam().modified);
  // The first noted output of an atom is the one kept.
  if (std::string(GetParam().name) == "second output of a recorded atom") {
    // Output 0 is noticed first, then output 1. Both belong to p, so the set above reads {"p"}
    // either way and only this comparison shows which one stayed.
    EXPECT_EQ(api->get_modified_nets()[0], p->get_output_term_by_type(DB_DATAOUT, 0));
  }
}

// Order matters in these rows. '+q' then '-q' ends with nothing pending, while '-q' then '+q'
// leaves q both new and deleted; one more '+q' then removes the deleted id and keeps q as new.
INSTANTIATE_TEST_SUITE_P(
    Table, NotifyAlgebra,
    ::testing::Values(
        NOTIFY_CASE{"add then delete leaves nothing", {{'+', "q"}, {'-', "q"}}, {}, {}, {}},
        NOTIFY_CASE{"delete then add keeps both", {{'-', "q"}, {'+', "q"}}, {"q"}, {"q"}, {}},
        NOTIFY_CASE{"second add drops the deleted id", {{'-', "q"}, {'+', "q"}, {'+', "q"}}, {"q"}, {}, {}},
        NOTIFY_CASE{"add twice is one", {{'+', "q"}, {'+', "q"}}, {"q"}, {}, {}},
        NOTIFY_CASE{"delete twice is one", {{'-', "q"}, {'-', "q"}}, {}, {"q"}, {}},
        NOTIFY_CASE{"net of a new atom ignored", {{'+', "p"}, {'~', "p"}}, {"p"}, {}, {}},
        NOTIFY_CASE{"net of a deleted atom ignored", {{'-', "p"}, {'~', "p"}}, {}, {"p"}, {}},
        NOTIFY_CASE{"deleting the driver drops its net", {{'~', "p", 1}, {'-', "p"}}, {}, {"p"}, {}},
        NOTIFY_CASE{"second output of a recorded atom", {{'~', "p", 0}, {'~', "p", 1}}, {}, {}, {"p"}},
        NOTIFY_CASE{"nets of two atoms", {{'~', "a"}, {'~', "p", 1}}, {}, {}, {"a", "p"}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores and must be unique in the suite,
      // so "add twice is one" becomes "add_twice_is_one". Two rows must not differ in punctuation
      // alone.
      std::string n = info.param.name;
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

class TimingEdits : public DESIGN_FIXTURE {
 protected:
  // Makes clk and the chain d -> a -> l -> q. It is kept out of SetUp so that a test can add atoms
  // or set options between this call and init().
  void build() {
    clk = b.input("clk");
    a = b.ff("a", b.out(b.input("d")), b.out(clk));
    l = b.lut("l", {b.out(a)}, 0x1);
    q = b.ff("q", b.out(l), b.out(clk));
  }
  CDB_ATOM_NODE *clk, *a, *l, *q;
};

// The expected strings are the text of the failed conditions, so rewording an assertion in the
// timing interface means changing them here too.
TEST_F(TimingEdits, NoticesRefuseNullAndClockBuffers) {
  build();
  init(PHOPT_STRATEGY_POST_ROUTE);
  expect_internal_error([] { tdb_api()->notify_add_atom(nullptr); }, "node != nullptr && !node->is_clkbuf()");
  expect_internal_error([] { tdb_api()->notify_delete_atom(nullptr); }, "node != nullptr && !node->is_clkbuf()");
  expect_internal_error([] { tdb_api()->notify_modified_net(nullptr); }, "oterm != nullptr");
}

TEST_F(TimingEdits, UpdateWithOnlyLocationIdsLeavesThemPending) {
  build();
  init(PHOPT_STRATEGY_POST_ROUTE);
  PHOPT_TDB_API* api = tdb_api();
  api->add_changed_location_id(7);
  // Nothing but location id 7 is pending, which is not enough to make the update do its work, so
  // the id must still be there afterwards.
  api->update_timing_graph();
  EXPECT_EQ(api->get_changed_location_ids(), std::set<unsigned>{7});
  // One modified net is enough: the next update uses up the net and the waiting location id
  // together.
  api->notify_modified_net(b.out(a));
  api->update_timing_graph();
  EXPECT_TRUE(api->get_changed_location_ids().empty());
  EXPECT_TRUE(api->get_modified_nets().empty());
}

TEST_F(TimingEdits, TaintedAtomsAreRetimedAndTheMarksCleared) {
  build();
  init(PHOPT_STRATEGY_POST_APL_BLE);
  cfg_set_value("phopt_use_tdc_taint", "on");
  // The design object is deleted and initialised again so that the new one is set up with the
  // option already on.
  PHOPT_DESIGN::Delete();
  init(PHOPT_STRATEGY_POST_APL_BLE);
  PHOPT_TDB_API* api = tdb_api();
  ASSERT_TRUE(api->is_taint_mode());
  CDB_ATOM_NODE* n = b.lut("n", {b.out(a)}, 0x1);
  api->notify_add_atom(n);
  // A notice only records the atom. Its output has no timing node until update_timing_graph()
  // runs.
  EXPECT_EQ(api->get_tdb_node_from_oterm(b.out(n)), nullptr);
  api->update_timing_graph();
  EXPECT_NE(api->get_tdb_node_from_oterm(b.out(n)), nullptr);
  EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->get_tainted_atom_ids().empty());
  EXPECT_TRUE(tdc_get_atom_netlist_taint_manager()->does_tdc_reflect_atom_netlist_exactly());
  EXPECT_TRUE(api->get_new_atoms().empty());
}

TEST_F(TimingEdits, PostRouteUpdateCommitsClockRoutingAndFixupClearsRegisterData) {
  build();
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(true);
  init(PHOPT_STRATEGY_POST_ROUTE);
  // Read after init(), so that commits made during setup are not counted as the update's own.
  const int commits = PHOPT_DESIGN::Get()->get_tarv_mgr().num_commits();
  CDB_ATOM_NODE* n = b.ff("n", b.out(l), b.out(clk));
  // Starts from a nonzero value, so that the 0 read back below can only come from the update.
  cga_current_interface()->set_data_item(n, CGA_ENUM_PULSE_WIDTH, 3);
  tdb_api()->notify_add_atom(n);
  tdb_api()->update_timing_graph();
  EXPECT_EQ(PHOPT_DESIGN::Get()->get_tarv_mgr().num_commits(), commits + 1);
  int v = -1;
  // The call must still succeed: the fixup sets the item to 0 and does not remove it. Starting v
  // at -1 shows that the 0 was really written.
  EXPECT_TRUE(cga_current_interface()->get_enum_data(n, CGA_ENUM_PULSE_WIDTH, &v));
  EXPECT_EQ(v, 0);
  // The switch is set through a static call and belongs to no fixture object, so it is turned off
  // again for the tests that follow.
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(false);
}

// After routing with the enhanced incremental mode, new atoms are rebuilt without tainting: marks
// the host holds stay; without the mode the update taints, re-times and clears them.
class EnhancedMode : public TimingEdits, public ::testing::WithParamInterface<bool> {};

TEST_P(EnhancedMode, DecidesWhetherNewAtomsAreTainted) {
  build();
  cfg_set_value("phopt_use_enhanced_u2b2_incr_mode", GetParam() ? "on" : "off");
  init(PHOPT_STRATEGY_POST_ROUTE);
  TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
  // Marks a directly, without a notice. The mark therefore shows which way the update went: it
  // survives when the mode is on and is cleared when it is off.
  taint->indicate_that_atom_netlist_is_modified(a->get_id());
  CDB_ATOM_NODE* n = b.lut("n", {b.out(a)}, 0x1);
  tdb_api()->notify_add_atom(n);
  tdb_api()->update_timing_graph();
  // Holds for both parameter values; the mode changes how the node gets built, not whether it
  // exists.
  EXPECT_NE(tdb_api()->get_tdb_node_from_oterm(b.out(n)), nullptr);
  EXPECT_EQ(taint->get_tainted_atom_ids().empty(), !GetParam());
  EXPECT_EQ(taint->does_tdc_reflect_atom_netlist_exactly(), !GetParam());
}

INSTANTIATE_TEST_SUITE_P(OnOff, EnhancedMode, ::testing::Bool());

TEST_F(TimingEdits, DirectModeOperationsRefuseTaintModeAndHierarchy) {
  build();
  CDB_ATOM_NODE* box = b.boundary("bnd", b.out(l));
  init(PHOPT_STRATEGY_POST_ROUTE);
  expect_internal_error([&] { tdb_api()->install_timing_graph(b.out(l)); }, "!m_use_tdc_taint");
  expect_internal_error([&] { tdb_api()->set_preserve_tainting(true); }, "!m_use_tdc_taint");
  // The design is in taint mode here, yet the hierarchy condition is the one expected, so it has
  // to be tested ahead of any taint condition in these two calls.
  expect_internal_error([&] { tdb_api()->connect(b.out(box), q->get_input_term_by_type(DB_FF_DATA)); },
                        "!cdb_is_hierarchical(new_oterm->get_my_node())");
  expect_internal_error([&] { tdb_api()->disconnect(*box->iterms().begin()); },
                        "!cdb_is_hierarchical(iterm->get_my_node())");
}

TEST_F(TimingEdits, MoveNodes) {
  build();
  CDB_ATOM_NODE* m = b.lut("m", {b.out(a)}, 0x1);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_TDB_API* api = tdb_api();
  std::vector<TDB_NODE*> none;
  // An empty list is accepted and moves nothing.
  api->move_nodes(b.out(m), none);
  TDB_NODE* d = api->get_tdb_node_from_iterm(q->get_input_term_by_type(DB_FF_DATA));
  std::vector<TDB_NODE*> nodes{d};
  api->move_nodes(b.out(m), nodes);
  // The D input of q was driven by l; after the move its source in the timing graph is the output
  // node of m.
  EXPECT_EQ(api->get_iterm_source_tdb_node(q->get_input_term_by_type(DB_FF_DATA)), api->get_tdb_node_from_oterm(b.out(m)));
  // The output node of l is not an input pin fed by a net, so moving it must be refused.
  std::vector<TDB_NODE*> pin{api->get_tdb_node_from_oterm(b.out(l))};
  expect_internal_error([&] { api->move_nodes(b.out(m), pin); }, "edge");
}

TEST_F(TimingEdits, FullU2b2RunsOnSeenAtomsAtTeardown) {
  build();
  MSG_D::set_channel_level("PHOPT", 4);
  // Counts over the whole record, which is not cleared between the two design lifetimes, so the
  // expected totals run 0, then 1. rfind with position 0 matches only at the start of a line.
  auto runs = [] {
    int n = 0;
    for (const auto& line : host_record::debug_lines("PHOPT"))
      if (line.text.rfind("Run full u2b2 on", 0) == 0) ++n;
    return n;
  };
  // First lifetime: nothing is edited, so teardown has no atoms to run on.
  init(PHOPT_STRATEGY_POST_APL_BLE);
  PHOPT_DESIGN::Delete();
  EXPECT_EQ(runs(), 0);
  init(PHOPT_STRATEGY_POST_APL_BLE);
  CDB_ATOM_NODE* n = b.lut("n", {b.out(a)}, 0x1);
  // Unlike a notice, this builds the timing node at once, and it makes n the single atom that
  // teardown has to process.
  tdb_api()->install_timing_graph(b.out(n));
  EXPECT_NE(tdb_api()->get_tdb_node_from_oterm(b.out(n)), nullptr);
  PHOPT_DESIGN::Delete();
  ASSERT_EQ(runs(), 1);
  bool found = false;
  for (const auto& line : host_record::debug_lines("PHOPT")) found |= line.text == "Run full u2b2 on 1 atoms";
  EXPECT_TRUE(found);
}

}  // namespace
