// Tracked deletion, records that finish their work on commit, no-op edits, failure texts, record
// lines and the workers' upkeep of global-signal types.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "amm_atom_mod_utility.h"
#include "amu_fingerprint.h"
#include "amu_test_env.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_test_builder.h"
#include "cga_interface.h"
#include "fitcc_env.h"
#include "hdb_derived_option.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_ctree_connect_records.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
#include "phopt_tdb_cell_delay.h"
#include "pti_dem.h"
#include "pti_dem_misc.h"
#include "tdb_types.h"

namespace {

// Gives the text of the internal error f raises, or an empty string when f returns normally.
// Exceptions of other types pass through and fail the calling test.
std::string internal_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    return e.text();
  }
  return "";
}

// The parameter is the taint flag of the environment, so each test of this suite runs once with
// the taint upkeep and once with the direct one.
class AmuModes : public ::testing::TestWithParam<bool> {};

// Until the commit the atom stays in the netlist, marked as deleted, with its data input already
// disconnected but its clock still attached. s qualifies for deletion because its output has no
// loads.
TEST_P(AmuModes, TrackedDeletionKeepsTheClockAndDeletesOnlyOnCommit) {
  AMU_TEST_ENV e(GetParam());
  CDB_ATOM_NODE* s = e.atom("s");
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  e.amu()->delete_node(s);
  EXPECT_EQ(e.atom("s"), s);
  EXPECT_TRUE(e.amu()->is_deleted(s));
  EXPECT_TRUE(e.in("s", DB_CLOCK)->is_connected());
  EXPECT_FALSE(e.in("s", DB_FF_DATA)->is_connected());
  // Freeing the marker without going back to it first is the commit, and this is the step that
  // removes the atom from the netlist.
  e.tree()->free_marker(m);
  EXPECT_EQ(e.atom("s"), nullptr);
  EXPECT_FALSE(e.amu()->is_deleted(s));
  EXPECT_TRUE(e.timing_consistent());
}

TEST_P(AmuModes, UndoingATrackedDeletionReconnectsTheInputs) {
  AMU_TEST_ENV e(GetParam());
  const std::string before = e.fingerprint();
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  e.amu()->delete_node(e.atom("s"));
  // Going back undoes the edits but leaves the marker in place. It still has to be freed, and by
  // then there is no pending deletion left for that to carry out.
  e.tree()->goto_marker(m);
  EXPECT_TRUE(e.in("s", DB_FF_DATA)->is_connected());
  EXPECT_FALSE(e.amu()->is_deleted(e.atom("s")));
  e.tree()->free_marker(m);
  EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), before), "");
}

// With no marker taken, tracking is off: the edit is applied at once and leaves no record that a
// later commit would have to finish.
TEST_P(AmuModes, WithoutMarkerADeletionIsImmediate) {
  AMU_TEST_ENV e(GetParam());
  e.amu()->delete_node(e.atom("s"));
  EXPECT_EQ(e.atom("s"), nullptr);
  EXPECT_TRUE(e.tree()->is_empty());
}

TEST_P(AmuModes, TerminalDeletionWaitsForCommitAndForgetsAnAtomTheHostDeletes) {
  AMU_TEST_ENV e(GetParam());
  // delete_iterm demands an unconnected terminal. Disconnecting before the marker is taken keeps
  // this step out of the undo, so the terminal is still unconnected after going back.
  e.amu()->disconnect_nt(e.in("s", DB_FF_DATA), nullptr);
  // Undone and discarded: the terminal stays, unconnected.
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  e.amu()->delete_iterm(e.in("s", DB_FF_DATA));
  // A tracked terminal deletion is only pending, so the terminal can still be looked up until the
  // marker is freed.
  EXPECT_NE(e.in("s", DB_FF_DATA), nullptr);
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
  ASSERT_NE(e.in("s", DB_FF_DATA), nullptr);
  // Committed: deleted.
  m = e.tree()->get_marker();
  e.amu()->delete_iterm(e.in("s", DB_FF_DATA));
  e.tree()->free_marker(m);
  EXPECT_EQ(e.in("s", DB_FF_DATA), nullptr);
  // The host deletes the atom while a deletion of its terminal is pending: nothing is left to do.
  e.amu()->disconnect_nt(e.in("l3", DB_DATAA + 2), nullptr);
  m = e.tree()->get_marker();
  e.amu()->delete_iterm(e.in("l3", DB_DATAA + 2));
  // Hands the loads of l3, which are g1 and o1, to f3, so that l3 drives nothing when the host
  // deletes it below.
  e.amu()->move_all_loads_nt(e.out("l3"), e.out("f3"));
  FITCC_ENV::get()->get_algorithm_independent_amu()->delete_atom(e.atom("l3"));
  // The commit reaches the pending deletion of a terminal whose atom is already gone. It must drop
  // that work without raising an internal error.
  e.tree()->free_marker(m);
  EXPECT_TRUE(host_record::internal_errors().empty());
  EXPECT_EQ(e.atom("l3"), nullptr);
}

TEST_P(AmuModes, EditsThatChangeNothingRecordNothing) {
  AMU_TEST_ENV e(GetParam());
  e.amu()->disconnect_nt(e.in("l3", DB_DATAA + 2), nullptr);
  // Set ahead of the marker, so that the same call with the same value further down finds nothing
  // to change.
  e.amu()->set_enum_data(e.atom("l1"), 72, 2);
  const std::string before = e.fingerprint();
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  // Each edit from here to the count asks for the state already present: an unconnected terminal
  // is disconnected, an atom without a LAB is sent to LAB -1, and l1 is placed where it stands.
  e.amu()->disconnect_iterm(e.in("l3", DB_DATAA + 2), nullptr, true);
  e.amu()->add_atom_to_lab(e.atom("l1"), -1, 0, 0);
  e.amu()->set_bool_data(e.atom("l1"), 5, false, false);
  int x = 0, y = 0;
  ASSERT_TRUE(e.atom("l1")->get_eplace_location(&x, &y));
  e.amu()->set_ble_location(e.atom("l1"), x, y);
  e.amu()->set_enum_data(e.atom("l1"), 72, 2);
  // The marker itself counts as one node, so 1 means that none of the edits above left a record.
  EXPECT_EQ(e.tree()->get_num_nodes(), 1);
  e.tree()->free_marker(m);
  EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), before), "");
}

TEST_P(AmuModes, AnUnsetEnumeratedParameterIsUnsetAgainAfterUndo) {
  AMU_TEST_ENV e(GetParam());
  int v = 0;
  // False means that the parameter is not set at all, which differs from being set to 0. Undo has
  // to bring back this state, and writing a 0 would make the last lookup succeed.
  ASSERT_FALSE(cga_current_interface()->get_enum_data(e.atom("l1"), 72, &v));
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  e.amu()->set_enum_data(e.atom("l1"), 72, 2);
  ASSERT_TRUE(cga_current_interface()->get_enum_data(e.atom("l1"), 72, &v));
  EXPECT_EQ(v, 2);
  e.tree()->goto_marker(m);
  EXPECT_FALSE(cga_current_interface()->get_enum_data(e.atom("l1"), 72, &v));
  e.tree()->free_marker(m);
}

// The two forms differ on an empty list: the _nt form accepts it and does nothing, while the
// tracked form treats it as an internal error.
TEST_P(AmuModes, ChangingTheSourceOfNoTerminal) {
  AMU_TEST_ENV e(GetParam());
  const std::string before = e.fingerprint();
  e.amu()->change_iterms_source_nt({}, e.out("f3"));
  EXPECT_TRUE(host_record::internal_errors().empty());
  EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), before), "");
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  EXPECT_EQ(internal_error_of([&] { e.amu()->change_iterms_source({}, e.out("f3")); }), "!iterms.empty()");
  // Still only the marker's node: the check fails before a record is added to the tree.
  EXPECT_EQ(e.tree()->get_num_nodes(), 1);
  e.tree()->free_marker(m);
}

TEST_P(AmuModes, CommittedDuplicationAndConnectVetoRoutePreservationOnPlaceFixup) {
  AMU_TEST_ENV e(GetParam());
  e.upkeep()->set_recompile_place_fixup(true);
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  CDB_ATOM_OTERM* dup = e.amu()->dup_oterm(e.out("l2"), {e.in("l3", DB_DATAA + 1)});
  // Taken now because discarding the edits deletes the duplicate, after which its pointer can no
  // longer be asked for the id.
  const unsigned dup_id = dup->get_my_node()->get_id();
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
  EXPECT_EQ(e.atom("l2~DUPLICATE"), nullptr);  // discarded: the duplicate is deleted
  // A discarded duplication must leave no veto behind, as vetoes belong to edits that were
  // committed.
  EXPECT_FALSE(e.upkeep()->fanin_route_vetoes().count(dup_id));

  m = e.tree()->get_marker();
  dup = e.amu()->dup_oterm(e.out("l2"), {e.in("l3", DB_DATAA + 1)});
  // Frees the first input of l4 from g0, so that the connection below can give it f2 as its new
  // driver.
  e.amu()->disconnect_iterm(e.in("l4", DB_DATAA));
  PHOPT_AMU_CONNECTION c;
  c.set(e.out("f2"));
  c.iterm = e.in("l4", DB_DATAA);
  e.amu()->connect_iterm(&c);
  e.tree()->free_marker(m);
  EXPECT_EQ(e.atom("l2~DUPLICATE"), dup->get_my_node());
  // The two sets are filled from different edits: the duplicate is found among the fan-in vetoes,
  // while f2, the driver of the new connection, is found among the route vetoes.
  EXPECT_TRUE(e.upkeep()->fanin_route_vetoes().count(dup->get_my_node()->get_id()));
  EXPECT_TRUE(e.upkeep()->route_vetoes().count(e.atom("f2")->get_id()));
  EXPECT_FALSE(e.upkeep()->route_vetoes().count(e.atom("g0")->get_id()));  // its connection was removed
}

TEST_P(AmuModes, DisconnectClearsTheGlobalTypeAndConnectingGivesTheDriversType) {
  AMU_TEST_ENV e(GetParam());
  CDB_ATOM_ITERM* d = e.in("l1", DB_DATAA + 2);  // driven by i0, like f0's D
  // Only this load gets type 2, and disconnecting resets it to 0. When l3 is later connected to i0
  // and shows 2, the value can only come from what was kept for the driver at the disconnect.
  d->set_global_signal_type(2);
  e.amu()->disconnect_nt(d, nullptr);
  EXPECT_EQ(d->get_global_signal_type(), 0);
  PHOPT_AMU_CONNECTION c;
  c.set(e.out("i0"));
  c.iterm = e.in("l3", DB_DATAA + 2);
  e.amu()->disconnect_nt(c.iterm, nullptr);
  e.amu()->connect_nt(&c, true);
  EXPECT_EQ(e.in("l3", DB_DATAA + 2)->get_global_signal_type(), 2);
  // Another type seen on the same driver is a broken invariant.
  e.in("f0", DB_FF_DATA)->set_global_signal_type(3);
  EXPECT_EQ(internal_error_of([&] { e.amu()->disconnect_nt(e.in("f0", DB_FF_DATA), nullptr); }),
            "inserted.second || inserted.first->second == global_type");
}

INSTANTIATE_TEST_SUITE_P(Modes, AmuModes, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "taint" : "direct"); });

// One misuse of the editor: call receives a fresh environment and must raise an internal error
// whose text equals text exactly. The name becomes part of the test's name.
struct FAILURE_CASE {
  const char* name;
  std::function<void(AMU_TEST_ENV&)> call;
  const char* text;
};

const FAILURE_CASE k_failures[] = {
    {"delete_driving_atom", [](AMU_TEST_ENV& e) { e.amu()->delete_node(e.atom("l2")); },
     "!oterm->has_fanout(CDB_TRAVERSE::LOCAL)"},
    {"delete_connected_iterm", [](AMU_TEST_ENV& e) { e.amu()->delete_iterm(e.in("l2", DB_DATAA)); },
     "!iterm->is_connected() && !iterm->is_used_as(DB_CLOCK)"},
    {"move_load_from_nowhere",
     [](AMU_TEST_ENV& e) {
       // Leaves the third input of l3 without a driver, so the move below finds no old output to
       // take the load from.
       e.amu()->disconnect_nt(e.in("l3", DB_DATAA + 2), nullptr);
       e.amu()->move_load_nt(e.out("f0"), e.in("l3", DB_DATAA + 2));
     },
     "old_oterm"},
    {"source_list_of_another_length",
     [](AMU_TEST_ENV& e) {
       // Two source nodes for a single terminal: the list may be absent, but when given it must
       // have one entry for each terminal.
       std::vector<TDB_NODE*> nodes(2, nullptr);
       e.amu()->change_iterms_source_nt({e.in("l2", DB_DATAA)}, e.out("f3"), &nodes);
     },
     "new_src_nodes == nullptr || new_src_nodes->size() == iterms.size()"},
    {"ff_without_clock",
     [](AMU_TEST_ENV& e) { e.amu()->create_ff_node(e.atom("g0"), nullptr, nullptr, nullptr, nullptr, "x"); },
     "clk != nullptr"},
    {"ble_location_minus_one", [](AMU_TEST_ENV& e) { e.amu()->set_ble_location(e.atom("l1"), -1, 2); },
     "x != -1 && y != -1"},
    {"move_to_lab_without_location", [](AMU_TEST_ENV& e) { e.amu()->move_to_lab(e.atom("l1"), 9, 0, 0); }, "ok"},
    {"connect_record_without_load",
     [](AMU_TEST_ENV& e) {
       e.upkeep()->set_recompile_place_fixup(true);  // the record would register as observer
       // The error comes from the constructor, so delete is not reached and the new expression
       // releases the memory itself. Had construction succeeded, delete would free the record.
       delete new PHOPT_CTREE_CONNECT_RECORD(PHOPT_AMU_CONNECTION(), true, true);
     },
     "bcnct.iterm != nullptr"},
    {"leaving_a_second_output_without_loads",
     [](AMU_TEST_ENV& e) {
       // This builder extends the netlist of the environment instead of starting a new one, so the
       // added atoms are visible to the editor.
       CDB_TEST_BUILDER b(e.netlist());
       CDB_ATOM_NODE* a = b.arith("a", {e.out("f0")}, nullptr, 0x2);
       // The carry input of c is the only load on the carry output of a. Moving that one load to
       // f2 would leave the output of a two-output atom with none, which is what the check
       // refuses.
       CDB_ATOM_NODE* c = b.arith("c", {e.out("f1")}, a->get_output_term_by_type(DB_COUT), 0x2);
       e.tree()->get_marker();  // tracking on
       e.amu()->change_iterms_source({c->get_input_term_by_type(DB_CIN)}, e.out("f2"));
     },
     "!PHOPT_AMU::is_lonely_oterm(driver, iterms.size())"},
    {"gid_the_place_database_refuses", [](AMU_TEST_ENV& e) { e.amu()->set_gid(e.atom("l1"), 5, false); }, "placed"},
    {"lut_ram_inside_a_trial",
     [](AMU_TEST_ENV& e) {
       // Taking a marker is enough to turn tracking on, and this kind of atom can only be created
       // while tracking is off.
       e.tree()->get_marker();
       KTL_BOOL_VECTOR bits;
       e.amu()->create_lumtab_node(1, 2, 1, 0, e.atom("f1"), "col0", nullptr, bits);
     },
     "!is_tracking_enabled()"},
    {"phase_end_with_open_marker",
     [](AMU_TEST_ENV& e) {
       e.tree()->get_marker();
       // Deleting the singleton checks that no marker is open. The destructor's later close()
       // returns early, because the open flag was cleared before the error.
       e.close();
     },
     "!is_tracking_enabled()"},
};

class AmuFailure : public ::testing::TestWithParam<FAILURE_CASE> {};

TEST_P(AmuFailure, IsAnInternalErrorOfTheModule) {
  AMU_TEST_ENV e(false);
  // A call that raises nothing yields an empty string, which equals no expected text, so a missing
  // check fails here as well.
  EXPECT_EQ(internal_error_of([&] { GetParam().call(e); }), GetParam().text);
  // Besides being thrown, the error must have been recorded by the host under the module's name.
  // The last entry is the one that the call just produced.
  ASSERT_FALSE(host_record::internal_errors().empty());
  EXPECT_EQ(host_record::internal_errors().back().module, "PHOPT");
}

INSTANTIATE_TEST_SUITE_P(Cases, AmuFailure, ::testing::ValuesIn(k_failures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AmuWorkers, MovingALoadToItsDriverAndDuplicatingAPinDoNothing) {
  AMU_TEST_ENV e(false);
  const std::string before = e.fingerprint();
  // l0 already drives this terminal, so source and target of the move are the same.
  e.amu()->move_load_nt(e.out("l0"), e.in("l2", DB_DATAA));
  // i0 is an input pin and cannot be duplicated. Both forms report this with a null result and not
  // with an internal error, and the load stays on i0.
  EXPECT_EQ(e.amu()->dup_oterm_nt(e.out("i0"), {e.in("l1", DB_DATAA + 2)}), nullptr);
  EXPECT_EQ(e.amu()->dup_oterm(e.out("i0"), {e.in("l1", DB_DATAA + 2)}), nullptr);
  EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), before), "");
}

TEST(AmuWorkers, AleDelaysAreRefreshedAroundEditsOfSlottedAtomsInThePostFitPhase) {
  // Strategy 8 selects the phase in which ALE delays are refreshed. The counter is a running
  // total, so the checks read 1, then still 1 for the atom without a LAB, then 2.
  AMU_TEST_ENV e(false, false, 8);
  e.amu()->disconnect_nt(e.in("l0", DB_DATAA), nullptr);  // l0 sits in LAB 0, ALE 0
  EXPECT_EQ(e.upkeep()->get_ale_updates(), 1);
  e.amu()->disconnect_nt(e.in("l1", DB_DATAA), nullptr);  // l1 has no LAB
  EXPECT_EQ(e.upkeep()->get_ale_updates(), 1);
  e.amu()->add_to_lab_nt(e.atom("l1"), 2, 3, 0);  // the new pair (the old one is none)
  EXPECT_EQ(e.upkeep()->get_ale_updates(), 2);
}

// Over the design model in direct mode: l0 (LAB 0) drives l2 (LAB 1), an edge annotation leaves to
// the host. Its delays follow the placement through edits and come back on undo.
TEST(AmuWorkers, ConnectionsBetweenLabPlacedAtomsFollowThePlacement) {
  AMU_TEST_ENV e(false, false, 1, true);
  // Looks the edge up anew on each call instead of keeping a pointer, so the reading follows edits
  // that replace the edge.
  auto delays = [&] {
    TDB_EDGE* edge = PHOPT_TDB_API::get_input_ic_edge_clk_ok(e.amu()->upkeep()->get_tdb_node_from_iterm(e.in("l2", DB_DATAA)));
    std::vector<int> d(4);
    edge->get_4_delays(d.data());
    return d;
  };
  // The reference value: it is estimated from the present places of l0 and l2 and does not read
  // the timing edge, so agreement with delays() shows that the edge was refreshed.
  auto placed = [&] {
    std::vector<int> d(4);
    PTI_DEM::estimate_placed_load_ps(e.atom("l0"), e.in("l2", DB_DATAA), d.data());
    return d;
  };
  const std::vector<int> before = delays();
  ASSERT_EQ(before, placed());
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  e.amu()->set_location(e.atom("l2"), -1, 4.0f, 2.0f, true);
  // Shows that the move is large enough to change the delays. Without this, the comparison with
  // placed() could pass on an edge that was not touched.
  EXPECT_NE(delays(), before);
  EXPECT_EQ(delays(), placed());
  // Moves the driver this time: the edge ends at l2, yet it has to follow a change at its source
  // as well.
  e.amu()->set_ble_location(e.atom("l0"), 4, 1);
  EXPECT_EQ(delays(), placed());
  // Out of its LAB, l2 gets its delay from the annotation on the next move. Going back must then
  // restore the delays the host gave, although the last ones came from elsewhere.
  e.amu()->remove_atom_from_lab(e.atom("l2"));
  e.amu()->set_location(e.atom("l2"), -1, 0.0f, 0.0f, true);  // annotated now
  e.tree()->goto_marker(m);
  EXPECT_EQ(delays(), before);
  e.tree()->free_marker(m);
}

// A LUT-RAM column of three address bits modelled on f1 (placed, no LAB), once with and once
// without a clock enable on the model register.
TEST(AmuWorkers, LutRamColumnTakesItsParametersTiedInputsAndPlaceFromTheModelRegister) {
  for (bool ena : {false, true}) {
    SCOPED_TRACE(ena ? "model with clock enable" : "model without clock enable");
    AMU_TEST_ENV e(false);
    CDB_ATOM_NODE* ref = e.atom("f1");
    if (ena) {
      PHOPT_AMU_CONNECTION c;
      c.set(e.out("i3"));
      // The connection names an atom and a port type in place of a terminal, and connect_iterm
      // works out the input of f1 from these two.
      c.inode = ref;
      c.iport = DB_ENA;
      e.amu()->connect_iterm(&c);
    }
    // A distinctive index, so that finding 77 on the new atom later shows that it was copied from
    // the model.
    ref->set_location_index(77);
    KTL_BOOL_VECTOR bits;
    // Three address bits give 2^3 = 8 entries. Only entries 1 and 6 are set, a pattern that reads
    // the same backwards but shows a shift or an inversion.
    bits.resize(8, false);
    bits.set(1, true);
    bits.set(6, true);
    CDB_ATOM_NODE* ram = e.amu()->create_lumtab_node(3, 8, 2, 1, ref, "col1", "db/col1.mif", bits);
    ASSERT_TRUE(ram->is_lutram());
    EXPECT_NE(ram->get_output_term_by_type(DB_LUTRAM_OUT), nullptr);
    const std::vector<std::pair<int, long long>> want_ints{{128, 3}, {38, 1}, {130, 0}, {129, 1}, {131, 7},
                                                           {126, 8}, {127, 2}, {132, 1}};
    for (const auto& [id, v] : want_ints) {
      // Starts at a value that is not among the wanted ones, so a parameter that is wanted as 0
      // cannot match by accident.
      long long got = -1;
      EXPECT_TRUE(ram->get_int_param(id, &got) && got == v) << "parameter " << id;
    }
    int mode = 0;
    EXPECT_TRUE(ram->get_enum_data(29, &mode) && mode == 2);
    long long name_id = 0;
    EXPECT_TRUE(ram->get_int_param(CDB_ATOM_NODE::CDB_PARAM_NAME_ID_BASE + 5, &name_id));
    // The model's name is stored as a number from the name manager, so the test compares ids and
    // not strings.
    EXPECT_EQ(name_id, HDB_NAME_MGR::get_iname_id(ref->get_instance_name()));
    std::string path;
    EXPECT_TRUE(ram->get_string_param(1, &path) && path == "db/col1.mif");
    std::vector<bool> flags, content;
    ASSERT_TRUE(ram->get_bits_param(0, &flags));
    EXPECT_EQ(flags.size(), 89u);
    // Checks each of the 89 flags, so a stray bit is caught as well as a missing one; the message
    // gives its position.
    for (size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(flags[i], i == 2 || i == 9) << "bit " << i;
    ASSERT_TRUE(ram->get_bits_param(CDB_ATOM_NODE::CDB_PARAM_CONTENT_BASE, &content));
    EXPECT_EQ(content, (std::vector<bool>{false, true, false, false, false, false, true, false}));

    std::vector<std::string> ports;
    for (CDB_ATOM_ITERM* t : ram->iterms()) {
      EXPECT_TRUE(t->is_logical_gnd()) << t->get_wysiwyg_port_name();
      ports.push_back(std::to_string(t->get_port_type()) + "." + std::to_string(t->get_port_index()));
    }
    // Ports are written as type.index and compared in terminal order, so the order of creation
    // counts as well. The list has 10 entries, or 12 when the model has a clock enable, and the
    // extra two come right after the first two.
    std::vector<std::string> want{"35.0", "36.0"};
    if (ena) want.insert(want.end(), {"41.0", "42.0"});
    want.insert(want.end(), {"83.0", "173.0", "109.0", "109.1", "109.2", "110.0", "110.1", "110.2"});
    EXPECT_EQ(ports, want);
    EXPECT_EQ(ram->get_input_term_by_type(DB_LUTRAM_CLK0)->get_global_signal_type(), 0);

    // The two pairs start from different values, so a failed lookup on the model cannot make them
    // look equal.
    int x = -1, y = -1, rx = -2, ry = -2;
    ASSERT_TRUE(ram->get_eplace_location(&x, &y));
    ref->get_eplace_location(&rx, &ry);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(rx, ry));
    EXPECT_EQ(ram->get_location_index(), 77u);
    EXPECT_EQ(ram->get_location_element(), ref->get_location_element());
  }
}

TEST(AmuWorkers, NewFlipFlopHasAnOpenDataInputAndOnlyTheDrivenModelInputs) {
  AMU_TEST_ENV e(false);
  CDB_ATOM_NODE* ff = e.amu()->create_ff_node(e.atom("g0"), "copy");
  ASSERT_NE(ff->get_input_term_by_type(DB_FF_DATA), nullptr);
  // The data input exists but is left open for the caller to connect, whereas the clock is taken
  // from the model at once.
  EXPECT_FALSE(ff->get_input_term_by_type(DB_FF_DATA)->is_connected());
  EXPECT_EQ(ff->get_input_term_by_type(DB_CLOCK)->get_source(), e.out("clk"));
  // The data input and the clock are the only two terminals: inputs that are not driven on g0 are
  // not created on the copy.
  EXPECT_EQ(ff->get_input_count(), 2u);
  CDB_ATOM_NODE* tarv = e.amu()->create_ff_node(e.atom("g0"), "tarv", true);
  EXPECT_EQ(static_cast<int>(tarv->get_phys_impl()), 401);
  EXPECT_TRUE(e.timing_consistent());
}

TEST(AmuRecords, PinRotationNeedsTheDelayModelAndIsUndone) {
  {
    // The inner block destroys this environment, and with it the singleton, before the second one
    // is made with the delay model.
    AMU_TEST_ENV e(false);
    PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
    // Without the delay model the call refuses with false and records nothing, so the count stays
    // at the marker's own node.
    EXPECT_FALSE(e.amu()->set_iport(e.in("l1", DB_DATAA), DB_DATAA + 3));
    EXPECT_EQ(e.tree()->get_num_nodes(), 1);
    e.tree()->free_marker(m);
  }
  AMU_TEST_ENV e(false, true);
  CDB_ATOM_ITERM* t = e.in("l1", DB_DATAA);
  // The rotation held before the edit is read and not assumed, so the undo is checked against the
  // real starting value.
  const int before = PTI_DEM_MISC::get_saved_pin_rotation(t);
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  // l1 uses three inputs, DB_DATAA to DB_DATAA + 2, so this target is a pin that none of them
  // holds.
  EXPECT_TRUE(e.amu()->set_iport(t, DB_DATAA + 3));
  EXPECT_EQ(PTI_DEM_MISC::get_saved_pin_rotation(t), DB_DATAA + 3);
  e.tree()->goto_marker(m);
  EXPECT_EQ(PTI_DEM_MISC::get_saved_pin_rotation(t), before);
  e.tree()->free_marker(m);
}

TEST(AmuRecords, TimingNodeRelinkAndUnchangedGidAreUndone) {
  AMU_TEST_ENV e(false);
  TDB_NODE* node = e.upkeep()->get_tdb_node_from_iterm(e.in("l1", DB_DATAA));
  ASSERT_NE(node, nullptr);
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  e.amu()->set_iterm(node, e.in("l1", DB_DATAA + 1));
  EXPECT_EQ(node->get_iterm(), e.in("l1", DB_DATAA + 1));
  e.amu()->set_gid(e.atom("l1"), e.atom("l1")->get_location_index(), false);  // present id: nothing
  e.amu()->delete_slm_data(e.atom("l1"));                                     // not an SLM LUT: nothing
  // The marker accounts for one node, so the three edits above left two records between them.
  EXPECT_EQ(e.tree()->get_num_nodes(), 3);
  e.tree()->goto_marker(m);
  EXPECT_EQ(node->get_iterm(), e.in("l1", DB_DATAA));
  e.tree()->free_marker(m);
}

TEST(AmuRecords, UndoRestoresTheWholeAnnotationDelta) {
  AMU_TEST_ENV e(false);
  CDB_ATOM_ITERM* t = e.in("l2", DB_DATAA);
  TDB_NODE* node = e.upkeep()->get_tdb_node_from_iterm(t);
  PHOPT_TDB_4_DELAY old;
  // Four different values, so that an undo restoring only some of them, or mixing up rise and
  // fall, is noticed.
  old.max_rise = 10, old.min_rise = 20, old.max_fall = 30, old.min_fall = 40;
  // Written straight to the upkeep and before the marker, so it is the starting state and not an
  // edit that could be undone.
  e.upkeep()->set_annotation_delta(node, old);
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  // The first number goes to both maximum fields and the second to both minimum fields, hence -500
  // for max_rise and max_fall and 0 for the other two.
  e.amu()->set_annotation_delta(t, -500, 0);
  PHOPT_TDB_4_DELAY now = e.upkeep()->get_annotation_delta(node);
  EXPECT_EQ(now.max_rise, -500);
  EXPECT_EQ(now.max_fall, -500);
  EXPECT_EQ(now.min_rise, 0);
  EXPECT_EQ(now.min_fall, 0);
  e.tree()->goto_marker(m);
  EXPECT_TRUE(e.upkeep()->get_annotation_delta(node) == old);
  e.amu()->set_annotation_delta(t, 0, 0);
  EXPECT_TRUE(e.upkeep()->get_annotation_delta(node) == PHOPT_TDB_4_DELAY());
  e.tree()->free_marker(m);
}

// As a pair split does it: an undo-only re-annotation first, so going back re-annotates the inputs
// once their deltas are restored.
TEST(AmuRecords, ClearingDeltasIsUndoneWithTheDelaysTheyGave) {
  AMU_TEST_ENV e(false);
  // Deltas alone do not put the delays in place. The annotation after this loop applies them, so
  // the fingerprint taken next holds both the deltas and the delays they give.
  for (CDB_ATOM_ITERM* t : e.atom("l2")->iterms()) e.amu()->set_annotation_delta(t, 40, 10);
  e.amu()->annotate_atom(e.atom("l2"), true, false);
  const std::string before = e.fingerprint();
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  // Undo runs backwards: it first restores the deltas cleared below and then reaches this record,
  // which annotates with them. In the other order the annotation would run while the deltas are
  // still cleared.
  e.amu()->annotate_atom(e.atom("l2"), true, false, true);
  e.amu()->clear_slm_deltas(e.atom("l2"));
  // The whole map is empty because l2 was the only atom given deltas.
  EXPECT_TRUE(e.upkeep()->annotation_deltas().empty());
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
  EXPECT_EQ(amu_fingerprint_diff(e.fingerprint(), before), "");
}

TEST(AmuRecords, BreakingUpAnSlmPairNeedsThePartner) {
  MSG_D::set_channel_level("PHOPT", 2);
  AMU_TEST_ENV e(false);
  AMM_ATOM_MOD_UTILITY* host = FITCC_ENV::get()->get_algorithm_independent_amu();
  CDB_ATOM_NODE* a = host->create_atom(CDB_BASIC_LUTRAM, DB_LUTRAM_OUT, nullptr, "ram_a");
  // a sits alone in LAB 3, ALE 2, so the search for its partner finds nothing and the call below
  // fails.
  e.labmgr()->add_atom_to_lab(a, 3, 2, 0);
  e.amu()->break_up_slm(e.atom("l2"), true, true);  // not an SLM LUT: nothing
  EXPECT_EQ(internal_error_of([&] { e.amu()->break_up_slm(a, true, true); }),
            "atom2 && PHOPT_DESIGN::Get()->lut_is_slm(atom2)");
  CDB_ATOM_NODE* b = host->create_atom(CDB_BASIC_LUTRAM, DB_LUTRAM_OUT, nullptr, "ram_b");
  // Same LAB and ALE as ram_a at another position, which makes the two a pair.
  e.labmgr()->add_atom_to_lab(b, 3, 2, 3);
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  // Drops the lines recorded so far, so that index 0 is the first line written by breaking up the
  // pair.
  host_record::clear();
  e.amu()->break_up_slm(a, true, false);
  const auto lines = host_record::debug_lines("PHOPT");
  // Only the first two lines are fixed; further output from the same edit is allowed.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Break up SLM pair " + std::to_string(a->get_id()) + " and " + std::to_string(b->get_id()));
  EXPECT_EQ(lines[1].text, "Clear deltas and roll " + std::to_string(a->get_id()));
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
}

TEST(AmuRecords, ShowLinesOnTheModuleChannel) {
  MSG_D::set_channel_level("PHOPT", 2);
  AMU_TEST_ENV e(false);
  // Ids are read up front because the expected lines name atoms by id, and s is deleted further
  // down.
  const int s = static_cast<int>(e.atom("s")->get_id());
  const int i2 = static_cast<int>(e.atom("i2")->get_id());
  const int l1 = static_cast<int>(e.atom("l1")->get_id());
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  e.amu()->delete_node(e.atom("s"));
  e.amu()->set_lutmask(e.atom("l1"), 0x9);
  e.amu()->invert_iterm(e.in("l1", DB_DATAA));
  e.amu()->set_enum_data(e.atom("l1"), 72, 3);
  e.amu()->add_atom_to_lab(e.atom("l1"), 2, 1, 0);
  TDB_EDGE* cell = PHOPT_TDB_API::get_fwd_cell_edge(e.upkeep()->get_tdb_node_from_iterm(e.in("l1", DB_DATAA)));
  ASSERT_NE(cell, nullptr);
  // The eight values do not matter here, since the record's line shows only the id of the edge.
  e.amu()->annotate_cell_edge(cell, PHOPT_TDB_CELL_DELAY{{1, 2, 3, 4, 5, 6, 7, 8}});
  // Removes the lines that the edits wrote while they ran, leaving only those that show_tree
  // prints.
  host_record::clear();
  e.tree()->show_tree();
  std::vector<std::string> lines;
  for (const auto& d : host_record::debug_lines("PHOPT")) lines.push_back(d.text);
  // The path from the root is printed twice, first to the marker and then to the current node.
  // Deleting s accounts for two lines, the disconnect and the deletion, and the parameter that was
  // unset shows as 0.
  const std::vector<std::string> expected = {
      "root",
      "  (marker 1)",  // the marker's path
      "root",
      "  (marker 1)",  // then the current node's
      "Driver pin DATAOUT (ATOM " + std::to_string(i2) + ") is disconnected from load pin D (ATOM " +
          std::to_string(s) + ")",
      "Atom " + std::to_string(s) + " has been deleted",
      "Atom " + std::to_string(l1) + " has its mask set to 0000000000000009",
      "Inversion bit on iterm DATAA of ATOM " + std::to_string(l1) + " has been set",
      "Defparam " + std::to_string(l1) + ".72 changed from 0 to 3.",
      "Add atom " + std::to_string(l1) + " to lab 2 (ale: 1 frag: 0)",
      "Annotate cell edge " + std::to_string(cell->get_id()),
      "  (you are here)"};
  EXPECT_EQ(lines, expected);
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
}

}  // namespace

namespace {

// Over the design model the editor edits the design's own timing graph: no second timer.
TEST(AmuDesignUpkeep, EditsAndUndoReachTheDesignTimingFacade) {
  AMU_TEST_ENV e(false, false, 1, true);
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  // Editor and design must return the same node for a terminal. A second timing graph would give
  // another pointer and make the checks below meaningless.
  ASSERT_EQ(e.amu()->upkeep()->get_tdb_node_from_iterm(e.in("l1", DB_DATAA)),
            tdb->get_tdb_node_from_iterm(e.in("l1", DB_DATAA)));
  CDB_ATOM_ITERM* load = e.in("l1", DB_DATAA);
  TDB_NODE* driver = tdb->get_hookup_node_from_oterm(e.out("f1"));
  ASSERT_NE(driver, nullptr);
  // Starting point: the first input of l1 is driven by f1, so a changed source after the move can
  // be told from one that was already there.
  ASSERT_EQ(tdb->get_iterm_source_tdb_node(load), driver);
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  // Moves both loads of f1, the second input of l0 and the first of l1; the test follows the
  // latter.
  e.amu()->move_all_loads(e.out("f1"), e.out("f3"));
  EXPECT_EQ(tdb->get_iterm_source_tdb_node(load), tdb->get_hookup_node_from_oterm(e.out("f3")));
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
  EXPECT_EQ(tdb->get_iterm_source_tdb_node(load), driver);
  EXPECT_TRUE(e.timing_consistent());
}

// A tracked cell annotation writes the design's cell edge (the later value of each transition pair)
// and its undo gives the edge back its delays.
TEST(AmuDesignUpkeep, CellAnnotationIsUndoneOnTheDesignTimingGraph) {
  AMU_TEST_ENV e(false, false, 1, true);
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  TDB_EDGE* cell = PHOPT_TDB_API::get_fwd_cell_edge(tdb->get_tdb_node_from_iterm(e.in("l2", DB_DATAA)));
  ASSERT_NE(cell, nullptr);
  int before[4];
  cell->get_4_delays(before);
  PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
  // The values form four pairs and the larger of each is kept: 90/95 gives min rise 95, 120/125
  // min fall 125, 300/310 max rise 310 and 400/410 max fall 410.
  e.amu()->annotate_cell_edge(cell, PHOPT_TDB_CELL_DELAY{{90, 95, 120, 125, 300, 310, 400, 410}});
  int now[4];
  cell->get_4_delays(now);
  EXPECT_EQ(std::vector<int>(now, now + 4), (std::vector<int>{310, 95, 410, 125}));  // max rise, min rise, max fall, min fall
  // Consistency is checked with the annotation in force and again after the undo, so both
  // directions must reach the incremental timer.
  EXPECT_TRUE(e.timing_consistent());
  e.tree()->goto_marker(m);
  e.tree()->free_marker(m);
  cell->get_4_delays(now);
  EXPECT_EQ(std::vector<int>(now, now + 4), std::vector<int>(before, before + 4));
  EXPECT_TRUE(e.timing_consistent());
}

}  // namespace

namespace {

// Before the placement of basic logic elements the placer owns locations: a BLE location edit
// keeps the atom where it is (and re-annotates); in the other phases it moves the atom.
TEST(AmuBleLocation, PhaseSixteenKeepsTheLocation) {
  // Runs the same edit in both phases with a new environment each time, so the strategy is the
  // only difference.
  for (int strategy : {16, 1}) {
    SCOPED_TRACE(strategy);
    AMU_TEST_ENV e(false, false, strategy);
    int x = 0, y = 0;
    ASSERT_TRUE(e.atom("l1")->get_eplace_location(&x, &y));
    PHOPT_CTREE_MARKER* m = e.tree()->get_marker();
    // Both offsets are non-zero, so a move along either axis would show up in the comparison.
    e.amu()->set_ble_location(e.atom("l1"), x + 3, y + 2);
    int nx = 0, ny = 0;
    ASSERT_TRUE(e.atom("l1")->get_eplace_location(&nx, &ny));
    if (strategy == 16)
      EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(x, y));
    else
      EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(x + 3, y + 2));
    e.tree()->goto_marker(m);
    e.tree()->free_marker(m);
    ASSERT_TRUE(e.atom("l1")->get_eplace_location(&nx, &ny));
    // After going back the place is the original one in both phases, whether or not the edit had
    // moved the atom.
    EXPECT_EQ(std::make_pair(nx, ny), std::make_pair(x, y));
  }
}

}  // namespace
