// Every kind of tracked edit, in direct and in taint mode: going back restores the fingerprint
// before the edit, going forward again redoes it, and committing gives the same design as the edit
// made without tracking.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "amu_fingerprint.h"
#include "amu_test_env.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_tdb_api.h"
#include "phopt_tdb_cell_delay.h"

namespace {

using EDIT = std::function<void(AMU_TEST_ENV&)>;

// Both functions look atoms up by name in the environment they are given, since a case runs in
// several environments and must not hold on to pointers from one of them.
struct EDIT_CASE {
  const char* name;
  EDIT setup;  // untracked preparation, may be null
  EDIT edit;   // the tracked edit
};

// Used as a setup step, so it runs before a marker is taken: the cases that connect or delete this
// input need it to start out open, and going back must leave it open.
void cut_l3_c(AMU_TEST_ENV& e) { e.amu()->disconnect_nt(e.in("l3", DB_DATAA + 2), nullptr); }

// The cell edge from the first data input of l2 to its output.
TDB_EDGE* l2_cell_edge(AMU_TEST_ENV& e) {
  // Goes from the input terminal to its timing node, and from there to the cell edge. A missing
  // edge fails the test but does not stop it, so null can still reach the caller.
  TDB_EDGE* edge = PHOPT_TDB_API::get_fwd_cell_edge(e.amu()->upkeep()->get_tdb_node_from_iterm(e.in("l2", DB_DATAA)));
  EXPECT_NE(edge, nullptr);
  return edge;
}

// Each name becomes part of a test name, so it has to be unique and made of letters, digits and
// underscores only.
const EDIT_CASE k_cases[] = {
    {"set_lutmask", nullptr, [](AMU_TEST_ENV& e) { e.amu()->set_lutmask(e.atom("l2"), 0x9); }},
    {"invert_iterm", nullptr, [](AMU_TEST_ENV& e) { e.amu()->invert_iterm(e.in("l1", DB_DATAA + 1)); }},
    {"disconnect_iterm", nullptr, [](AMU_TEST_ENV& e) { e.amu()->disconnect_iterm(e.in("l3", DB_DATAA + 2)); }},
    {"disconnect_and_delete_iterm", nullptr,
     [](AMU_TEST_ENV& e) { e.amu()->disconnect_iterm(e.in("l3", DB_DATAA + 2), nullptr, true); }},
    {"connect_iterm", cut_l3_c,
     [](AMU_TEST_ENV& e) {
       PHOPT_AMU_CONNECTION c;
       c.set(e.out("f2"));
       c.iterm = e.in("l3", DB_DATAA + 2);
       e.amu()->connect_iterm(&c);
     }},
    {"connect_constant", cut_l3_c,
     [](AMU_TEST_ENV& e) {
       PHOPT_AMU_CONNECTION c;
       // A constant source is chosen by flag; no driver terminal is set.
       c.vcc = true;
       c.iterm = e.in("l3", DB_DATAA + 2);
       e.amu()->connect_iterm(&c);
     }},
    {"change_iterms_source", nullptr,
     [](AMU_TEST_ENV& e) { e.amu()->change_iterms_source({e.in("l2", DB_DATAA)}, e.out("f3")); }},
    // Loads taken from the middle of a fanout list, out of list order: going back puts each at its
    // old place.
    {"change_iterms_source_from_list_middle", nullptr,
     [](AMU_TEST_ENV& e) { e.amu()->change_iterms_source({e.in("f2", DB_CLOCK), e.in("f0", DB_CLOCK)}, e.out("i3")); }},
    {"disconnect_iterm_from_list_middle", nullptr,
     [](AMU_TEST_ENV& e) { e.amu()->disconnect_iterm(e.in("f1", DB_CLOCK)); }},
    {"dup_from_list_middle", nullptr,
     [](AMU_TEST_ENV& e) { e.amu()->dup_oterm(e.out("f1"), {e.in("l0", DB_DATAA + 1)}); }},
    {"dup_lut", nullptr, [](AMU_TEST_ENV& e) { e.amu()->dup_oterm(e.out("l2"), {e.in("l3", DB_DATAA + 1)}); }},
    {"dup_ff", nullptr, [](AMU_TEST_ENV& e) { e.amu()->dup_oterm(e.out("g0"), {e.in("l4", DB_DATAA)}); }},
    {"move_all_loads", nullptr, [](AMU_TEST_ENV& e) { e.amu()->move_all_loads(e.out("l0"), e.out("f3")); }},
    {"delete_ff", nullptr, [](AMU_TEST_ENV& e) { e.amu()->delete_node(e.atom("s")); }},
    {"delete_pin", nullptr, [](AMU_TEST_ENV& e) { e.amu()->delete_node(e.atom("o0")); }},
    {"delete_iterm", cut_l3_c, [](AMU_TEST_ENV& e) { e.amu()->delete_iterm(e.in("l3", DB_DATAA + 2)); }},
    {"create_comb_node", nullptr,
     [](AMU_TEST_ENV& e) {
       CDB_ATOM_NODE* n = e.amu()->create_comb_node(e.atom("l0"), "new_lut", CDB_LUTMASK(0x6, 2));
       PHOPT_AMU_CONNECTION c;
       c.set(e.out("f0"));
       // The new LUT is addressed by node and port rather than by terminal. Creation and
       // connection together form one edit, so going back has to take back both.
       c.inode = n;
       c.iport = DB_DATAA;
       e.amu()->connect_iterm(&c);
     }},
    {"create_ff_node", nullptr, [](AMU_TEST_ENV& e) { e.amu()->create_ff_node(e.atom("g0"), "new_ff"); }},
    {"create_ff_node_from_terminals", nullptr,
     [](AMU_TEST_ENV& e) {
       e.amu()->create_ff_node(e.atom("g0"), e.in("g0", DB_CLOCK), nullptr, nullptr, nullptr, "new_ff2");
     }},
    {"add_atom_to_lab", nullptr, [](AMU_TEST_ENV& e) { e.amu()->add_atom_to_lab(e.atom("l1"), 2, 3, 1); }},
    {"remove_atom_from_lab", nullptr, [](AMU_TEST_ENV& e) { e.amu()->remove_atom_from_lab(e.atom("l0")); }},
    {"move_to_lab", nullptr, [](AMU_TEST_ENV& e) { e.amu()->move_to_lab(e.atom("l2"), 3, 5, 0); }},
    {"set_location", nullptr, [](AMU_TEST_ENV& e) { e.amu()->set_location(e.atom("l3"), 2, 3.0f, 0.0f, true); }},
    {"set_ble_location", nullptr, [](AMU_TEST_ENV& e) { e.amu()->set_ble_location(e.atom("l1"), 4, 4); }},
    {"set_enum_data_unset_before", nullptr, [](AMU_TEST_ENV& e) { e.amu()->set_enum_data(e.atom("l1"), 72, 2); }},
    {"set_enum_data_set_before", [](AMU_TEST_ENV& e) { e.amu()->set_enum_data(e.atom("l1"), 72, 3); },
     [](AMU_TEST_ENV& e) { e.amu()->set_enum_data(e.atom("l1"), 72, 2); }},
    {"set_bool_data", nullptr, [](AMU_TEST_ENV& e) { e.amu()->set_bool_data(e.atom("l1"), 5, true, false); }},
    {"annotate_cell_edge", nullptr,
     [](AMU_TEST_ENV& e) {
       e.amu()->annotate_cell_edge(l2_cell_edge(e), PHOPT_TDB_CELL_DELAY{{90, 95, 120, 125, 300, 310, 400, 410}});
     }},
    {"roll_connect", nullptr,
     [](AMU_TEST_ENV& e) { e.amu()->roll_connect(e.out("f3"), -1, e.in("l4", DB_DATAA + 1), true, true, 0); }},
};

// The parameter is one edit case plus the mode: true for taint, false for direct.
class TrackedEdit : public ::testing::TestWithParam<std::tuple<EDIT_CASE, bool>> {};

// Runs the edit in two environments built alike, first under markers and then without any, and
// compares the two fingerprints.
TEST_P(TrackedEdit, UndoneRedoneAndCommittedLikeTheUntrackedEdit) {
  const EDIT_CASE& c = std::get<0>(GetParam());
  const bool taint = std::get<1>(GetParam());
  std::string committed;
  {
    AMU_TEST_ENV e(taint);
    // No marker is open yet, so the preparation is not recorded and going back does not remove it.
    if (c.setup) c.setup(e);
    const std::string before = e.fingerprint();
    PHOPT_CTREE_MARKER* outer = e.tree()->get_marker();
    c.edit(e);
    // Guards against a case that passes only because nothing was tracked; a count of 1 is taken as
    // no recorded edit.
    EXPECT_GT(e.tree()->get_num_nodes(), 1) << "the edit recorded nothing";
    const std::string after = e.fingerprint();
    // Marks the state after the edit, which gives the later step forward a place to go to.
    PHOPT_CTREE_MARKER* done = e.tree()->get_marker();
    // Only timing is checked in the undone state here; the fingerprint after going back is
    // compared in the next test.
    e.tree()->goto_marker(outer);
    EXPECT_TRUE(e.timing_consistent());
    e.tree()->goto_marker(done);
    EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), after), "");
    // Both markers are freed while the design stands after the edit, so the edit is kept. Freeing
    // them from the outer marker's position would leave the design without it.
    e.tree()->free_marker(outer);
    e.tree()->free_marker(done);
    EXPECT_TRUE(e.tree()->is_empty());
    committed = e.fingerprint();
    // An edit without visible effect would make the other comparisons meaningless.
    EXPECT_NE(committed, before) << "the edit changed nothing";
    EXPECT_TRUE(e.timing_consistent());
    e.close();
  }
  // Only the committed fingerprint outlives the block above. This environment never takes a
  // marker, so the same edit is made untracked.
  AMU_TEST_ENV e(taint);
  if (c.setup) c.setup(e);
  c.edit(e);
  EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), committed), "");
}

// Unlike the test above, the marker is freed from the position before the edit, so the undone edit
// is dropped and not committed.
TEST_P(TrackedEdit, GoingBackAndFreeingLeavesTheDesignAsBefore) {
  const EDIT_CASE& c = std::get<0>(GetParam());
  AMU_TEST_ENV e(std::get<1>(GetParam()));
  if (c.setup) c.setup(e);
  // Taken after the setup, because the prepared design is the state to come back to.
  const std::string before = e.fingerprint();
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  c.edit(e);
  // Has to come before the freeing: freeing the marker while the edit is in place would commit it.
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
  EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), before), "");
  EXPECT_TRUE(e.timing_consistent());
  EXPECT_TRUE(e.tree()->is_empty());
}

// Combines every case with both modes, so a new entry in the table is run in direct and in taint
// mode by both tests.
INSTANTIATE_TEST_SUITE_P(Edits, TrackedEdit, ::testing::Combine(::testing::ValuesIn(k_cases), ::testing::Bool()),
                         [](const auto& info) {
                           // The suffix keeps the two modes of a case apart: set_lutmask becomes
                           // set_lutmask_direct for false and set_lutmask_taint for true.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_taint" : "_direct");
                         });

}  // namespace
