/*
 * Runs the placer on hand-built, generated and benchmark netlists and checks the result on the
 * atoms, in the summary and in the installed facade and route database. place_netlist starts a
 * placement afresh, while place_netlist_continue goes on from the coordinates or locations the
 * atoms already have. EARLY gives coordinates only, LEGAL adds slots in LABs, and ROUTED adds
 * routes. PLACE_MEMO keeps results between calls for the whole process, so tests that compare two
 * separate runs clear it in between. Snapshots taken by atom name let results be compared across
 * netlists and after edits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "blif_reader.h"
#include "cdb_atom_netlist_sys.h"
#include "dev_device.h"
#include "fmain_placer_facade.h"
#include "gen_atom_netlist.h"
#include "lblk_lab.h"
#include "place_design.h"
#include "place_lab_manager.h"
#include "place_memo.h"
#include "place_netlist_problem.h"
#include "place_route_db.h"
#include "put_processor_manager.h"
#include "cdb_test_builder.h"
#include "test_support.h"

namespace {

// The key is the name, not the pointer, so two separately read netlists can be compared. Unplaced
// atoms are not left out: they appear with DEV_ILLEGAL_GLOBAL_ID.
std::map<std::string, unsigned> locations(CDB_ATOM_NETLIST* n) {
  std::map<std::string, unsigned> m;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) m[a->get_name()] = a->get_location_index();
  return m;
}

// Every call reads a new netlist that carries no placement. It needs the external benchmark files,
// so callers put SKIP_WITHOUT_EXTERNAL first.
std::unique_ptr<CDB_ATOM_NETLIST> tseng() { return BLIF_READER::read_file(test_support::external_file("mcnc/tseng.blif")); }

}  // namespace

TEST(PlaceDesign, TsengPlacedLegalDeterministicAndBetterThanRandom) {
  SKIP_WITHOUT_EXTERNAL();
  std::unique_ptr<CDB_ATOM_NETLIST> n = tseng();
  PLACE_SUMMARY s;
  std::string err;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
  EXPECT_EQ(s.atoms, n->get_atom_count());
  for (auto& [name, gid] : locations(n.get())) EXPECT_NE(gid, DEV_ILLEGAL_GLOBAL_ID) << name;
  EXPECT_TRUE(place_all_labs_legal(&err)) << err;
  ASSERT_NE(FMAIN_ENV::get_placer_facade(), nullptr);
  // Stage 2 stands for LEGAL; after EARLY the facade reports 1.
  EXPECT_EQ(FMAIN_ENV::get_placer_facade()->get_placer_stage(), 2);
  EXPECT_EQ(FMAIN_ENV::get_placer_facade()->get_lab_manager()->num_labs(), static_cast<int>(s.labs));
  EXPECT_TRUE(FMAIN_ENV::get_placer_facade()->get_lab_manager()->is_ble_netlist_legal());
  // The length is worked out again from the installed locations, so the summary cannot drift from
  // what the atoms really hold.
  EXPECT_EQ(place_installed_wire_length(n.get()), s.wire_length);

  std::unique_ptr<CDB_ATOM_NETLIST> again = tseng();
  PLACE_MEMO::get().clear();  // placed again, not taken from the kept placement
  PLACE_SUMMARY s2;
  ASSERT_TRUE(place_netlist(again.get(), place_default_options(), PLACE_STAGE::LEGAL, &s2, &err)) << err;
  EXPECT_EQ(locations(n.get()), locations(again.get()));
  EXPECT_EQ(s.wire_length, s2.wire_length);

  const long long random = place_random_wire_length(again.get(), 1, &err);
  ASSERT_GT(random, 0) << err;
  // The placement has to be less than half as long as the random one: against a random length of
  // 100000, 49999 passes and 50000 does not.
  EXPECT_LT(s.wire_length * 2, random) << s.wire_length << " vs random " << random;
  RecordProperty("wire_length", std::to_string(s.wire_length));
  RecordProperty("random_wire_length", std::to_string(random));
}

// A net lists its driver first and every other atom once, in fanout order, however many of the
// atom's inputs it reaches; its load list keeps every terminal.
TEST(PlaceDesign, ProblemNetsListEachAtomOnceDriverFirst) {
  CDB_TEST_BUILDER b;
  auto* clk = b.input("clk");
  auto* a = b.input("a");
  // Giving a to both inputs makes l0 appear once among the atoms of net a but twice among its
  // loads.
  auto* l0 = b.lut("l0", {b.out(a), b.out(a)}, 0x8);
  auto* l1 = b.lut("l1", {b.out(l0), b.out(a), b.out(l0)}, 0x80);
  auto* f = b.ff("f", b.out(l1), b.out(clk));
  b.lut("l2", {b.out(a), b.out(f), b.out(a)}, 0x80);
  PLACE_NETLIST_PROBLEM np;
  place_build_problem(b.netlist(), &np);
  std::map<std::string, std::string> nets;  // driver -> atoms
  std::map<std::string, size_t> loads;
  for (size_t k = 0; k < np.problem.nets.size(); ++k) {
    // net_driver, net_loads and problem.nets run in parallel, so index k means the same net in all
    // three. The numbers in a net's atom list index np.atoms.
    const std::string driver = np.net_driver[k]->get_my_node()->get_name();
    for (int i : np.problem.nets[k].atoms) nets[driver] += np.atoms[static_cast<size_t>(i)]->get_name() + ",";
    loads[driver] = np.net_loads[k].size();
  }
  EXPECT_EQ(nets["a"], "a,l0,l1,l2,");
  // l0 reads a twice, l1 once and l2 twice, which makes 5 loads on three atoms.
  EXPECT_EQ(loads["a"], 5u);
  EXPECT_EQ(nets["l0"], "l0,l1,");
  EXPECT_EQ(loads["l0"], 2u);
  EXPECT_EQ(nets["clk"], "clk,f,");
  // clk was the first atom created and has index 0, so its net is the one that must be global, and
  // no other may be.
  for (const PLACE_NET& net : np.problem.nets) EXPECT_EQ(net.global, net.atoms[0] == 0);
  // Every atom lists each of its nets once.
  for (const PLACE_ATOM& pa : np.problem.atoms)
    for (size_t i = 1; i < pa.nets.size(); ++i) EXPECT_LT(pa.nets[i - 1], pa.nets[i]);
}

TEST(PlaceDesign, PlacementFileRoundTrip) {
  SKIP_WITHOUT_EXTERNAL();
  test_support::SCOPED_TEMP_DIR dir;
  std::unique_ptr<CDB_ATOM_NETLIST> n = tseng();
  std::string err;
  PLACE_SUMMARY s;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
  ASSERT_TRUE(place_write_file(n.get(), "p.place", &err)) << err;
  // Reading into a second, unplaced netlist means that matching locations can only have come from
  // the file.
  std::unique_ptr<CDB_ATOM_NETLIST> m = tseng();
  PLACE_SUMMARY r;
  ASSERT_TRUE(place_read_file(m.get(), "p.place", PLACE_STAGE::LEGAL, &r, &err)) << err;
  EXPECT_EQ(locations(n.get()), locations(m.get()));
  EXPECT_EQ(r.wire_length, s.wire_length);
  EXPECT_EQ(r.labs, s.labs);
  EXPECT_TRUE(place_all_labs_legal(&err)) << err;
}

TEST(PlaceDesign, StagesInstallTheirStates) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = CDB_TEST_BUILDER::two_domain_fixture(30);
  std::string err;
  PLACE_SUMMARY s;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, &s, &err)) << err;
  int x, y;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    // Boundary atoms and black boxes are passed over, since the checks below are for the logic
    // that EARLY spreads out.
    if (a->is_boundary() || a->is_black_box()) continue;
    // An early placement gives coordinates without choosing a slot, so the location index stays
    // illegal and the LAB manager stays unloaded.
    EXPECT_EQ(a->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_TRUE(a->get_eplace_location(&x, &y)) << a->get_name();
  }
  ASSERT_NE(FMAIN_ENV::get_placer_facade(), nullptr);
  EXPECT_EQ(FMAIN_ENV::get_placer_facade()->get_placer_stage(), 1);
  EXPECT_FALSE(FMAIN_ENV::get_placer_facade()->get_lab_manager()->is_loaded());

  // Asking for ROUTED straight after EARLY also runs the legal step, which is why the LAB manager
  // is loaded afterwards.
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::ROUTED, &s, &err)) << err;
  EXPECT_TRUE(FMAIN_ENV::get_placer_facade()->get_lab_manager()->is_loaded());
  EXPECT_TRUE(PLACE_ROUTE_DB::get()->is_routed());
  const PLACE_ROUTE_DB* db = PLACE_ROUTE_DB::get();
  EXPECT_EQ(db->num_routes(), s.routes);
  ASSERT_GT(s.routes, 0u);
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  for (size_t i = 0; i < db->num_routes(); ++i) {
    const PLACE_CONNECTION_ROUTE r = db->route(i);
    // Looking a route up by its load must lead back to the same index. If two routes shared a
    // load, one of them would fail here.
    EXPECT_EQ(db->get_route(r.load)->index, i) << "one route per load terminal";
    for (unsigned g : db->get_registers(r)) EXPECT_TRUE(CUT_DEV_TARV_UTIL::is_tarv_gid(dev->get_die_info(), g));
  }
  // Deleting an atom forgets the routes into and out of it.
  const CDB_ATOM_ITERM* load = db->route(0).load;
  // The owning atom is fetched before the deletion, because the terminal goes with it. Afterwards
  // load and load_atom serve only as values to look up or compare and must not be dereferenced.
  CDB_ATOM_NODE* load_atom = load->get_my_node();
  n->delete_atom(load_atom);
  EXPECT_FALSE(db->get_route(load));
  // Indices still run over the whole table after the deletion. A forgotten route can show up with
  // a null load, so the loop tests the load before using it.
  for (size_t i = 0; i < db->num_routes(); ++i)
    if (const PLACE_CONNECTION_ROUTE r = db->route(i); r.load) {
      EXPECT_NE(r.load->get_my_node(), load_atom);
    }
  // Terminal locations are the cells of the atoms' location indices.
  CDB_ATOM_NODE* a = n->get_atom_list_entry(0);
  float fx, fy;
  ASSERT_TRUE(FMAIN_ENV::get_placer_facade()->get_oterm_location(a->get_designated_output(), &fx, &fy));
  ASSERT_TRUE(a->get_eplace_location(&x, &y));
  EXPECT_EQ(static_cast<int>(fx), x);
  EXPECT_EQ(static_cast<int>(fy), y);
}

TEST(PlaceDesign, BadPlacementFilesAreRefusedWithFileAndLine) {
  test_support::SCOPED_TEMP_DIR dir;
  std::unique_ptr<CDB_ATOM_NETLIST> n = CDB_TEST_BUILDER::two_domain_fixture(4);
  std::string err;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, nullptr, &err)) << err;
  ASSERT_TRUE(place_write_file(n.get(), "good.place", &err)) << err;
  const std::string good = test_support::read_file("good.place");
  const std::string first_atom = n->get_atom_list_entry(0)->get_name();
  const std::string first_kind = n->get_atom_list_entry(0)->get_wysiwyg_type();
  // Every line of the good file but one placeable atom's, with one bad line appended.
  struct CASE {
    // The file to read, and next to it a piece of text that the error message must contain.
    std::string text;
    std::string error;
  };
  // The first three texts are the whole good file plus one line: too few fields, an unknown atom,
  // and a second entry for an atom that already has one. The last holds only a comment line and so
  // places nothing.
  const std::vector<CASE> cases = {
      {good + "3 4\n", "bad.place:" },
      {good + "1 1 0 FF nosuchatom\n", "no atom FF nosuchatom"},
      {good + "9999 1 0 " + first_kind + " " + first_atom + "\n", "placed twice"},
      {"# empty\n", "has no placement"},
  };
  for (const CASE& c : cases) {
    test_support::write_file("bad.place", c.text);
    std::string e;
    // Taken before each read, so a file that fails on its very last line must still leave the good
    // placement untouched.
    std::map<std::string, unsigned> before = locations(n.get());
    EXPECT_FALSE(place_read_file(n.get(), "bad.place", PLACE_STAGE::LEGAL, nullptr, &e));
    EXPECT_NE(e.find(c.error), std::string::npos) << e;
    EXPECT_EQ(locations(n.get()), before) << "nothing installed";
  }
  // A location outside the device, and a LUT in an I/O cell.
  std::string lines;
  std::istringstream in(good);
  std::string line, target_lut;
  // Picks the first LUT in traversal order; the empty test keeps later ones from replacing it.
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (a->is_lcell_comb() && target_lut.empty()) target_lut = a->get_name();
  std::string moved;
  while (std::getline(in, line)) {
    // Finds the line that ends in the LUT's name. The space in front must match too, or a search
    // for l1 would also hit xl1. Requiring the line to be longer than the name keeps the index of
    // that space from falling below 0.
    if (line.size() > target_lut.size() && line.compare(line.size() - target_lut.size(), target_lut.size(), target_lut) == 0 &&
        line[line.size() - target_lut.size() - 1] == ' ')
      moved += "0 5 0 LCELL_COMB " + target_lut + "\n";
    else
      moved += line + "\n";
  }
  test_support::write_file("bad.place", moved);
  std::string e;
  EXPECT_FALSE(place_read_file(n.get(), "bad.place", PLACE_STAGE::LEGAL, nullptr, &e));
  EXPECT_NE(e.find("cannot go to that location"), std::string::npos) << e;
}

TEST(PlaceDesign, StagesFollowEachOtherOnOneDesign) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = CDB_TEST_BUILDER::two_domain_fixture(30);
  std::string err;
  // Nothing has been placed yet, so continuing to EARLY has to work on a netlist without
  // coordinates as well.
  ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::EARLY, nullptr, &err)) << err;
  // The optimiser moves the logic early: clustering starts from where the atoms are now.
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (a->is_lcell_comb() || a->is_ff()) a->set_eplace_location(a->get_eplace_x() + 50.0f, a->get_eplace_y() + 40.0f);
  PLACE_SUMMARY s;
  PLACE_OPTIONS no_refinement = place_default_options();
  // Without annealing the atoms stay close to where clustering puts them, which the limits below
  // rely on.
  no_refinement.anneal = false;
  ASSERT_TRUE(place_netlist_continue(n.get(), no_refinement, PLACE_STAGE::LEGAL, &s, &err)) << err;
  EXPECT_TRUE(place_all_labs_legal(&err)) << err;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    int x, y;
    if (!(a->is_lcell_comb() || a->is_ff())) continue;
    ASSERT_TRUE(a->get_eplace_location(&x, &y));
    // The logic was shifted by 50 and 40, so the limits of 45 and 35 leave 5 cells for finding
    // legal slots. An atom at early x 0 moves to 50 and may end as low as 45. Starting again from
    // the old coordinates would leave atoms below the limits.
    EXPECT_GE(x, 45) << a->get_name();
    EXPECT_GE(y, 35) << a->get_name();
  }
  const std::map<std::string, unsigned> legal = locations(n.get());
  ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::ROUTED, &s, &err)) << err;
  EXPECT_EQ(locations(n.get()), legal) << "routing keeps the placement";
  EXPECT_TRUE(PLACE_ROUTE_DB::get()->is_routed());
  EXPECT_GT(s.routes, 0u);
}

// A request equal to an earlier one (same problem, options, and early coordinates to continue from)
// installs the kept placement; an edited problem or moved coordinates are placed again.
TEST(PlaceDesign, KeptPlacementServesOnlyUnchangedRequests) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = CDB_TEST_BUILDER::two_domain_fixture(30);
  // Results of earlier tests are dropped, so the first LEGAL run here is the one that gets kept.
  PLACE_MEMO::get().clear();
  std::string err;
  PLACE_SUMMARY s;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
  const std::map<std::string, unsigned> legal = locations(n.get());
  // Going back to EARLY takes the legal result off the netlist, so equal locations after the next
  // call show that it was installed again.
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, nullptr, &err)) << err;
  std::map<std::string, std::pair<float, float>> early;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) early[a->get_name()] = {a->get_eplace_x(), a->get_eplace_y()};
  ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
  EXPECT_EQ(locations(n.get()), legal) << "nothing changed: the first placement serves";

  // Using a kept placement still counts as a change when the netlist was in another state before,
  // here early instead of legal.
  EXPECT_TRUE(s.state_changed);

  // The same early state again, then the logic moved: clustering starts from the new coordinates.
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, &s, &err)) << err;
  EXPECT_TRUE(s.state_changed) << "legal to early";
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, &s, &err)) << err;
  EXPECT_FALSE(s.state_changed) << "the same early placement installed again";
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    // The floats are compared exactly: a kept early placement has to come back with the same
    // values, not just close ones.
    EXPECT_EQ(early[a->get_name()], std::make_pair(a->get_eplace_x(), a->get_eplace_y())) << a->get_name();
    if (a->is_lcell_comb() || a->is_ff()) a->set_eplace_location(a->get_eplace_x() + 50.0f, a->get_eplace_y() + 40.0f);
  }
  ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
  EXPECT_NE(locations(n.get()), legal);
  EXPECT_TRUE(s.state_changed);
  EXPECT_TRUE(place_all_labs_legal(&err)) << err;

  // One atom fewer: every remaining atom is placed again, nothing is taken from the kept state.
  const size_t before = s.atoms;
  // One flip-flop is enough, and the loop stops right after the deletion so that the traversal
  // does not go on from an atom that no longer exists.
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (a->is_ff()) {
      n->delete_atom(a);
      break;
    }
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, nullptr, &err)) << err;
  ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
  // The count falls by exactly the deleted atom, so the summary describes the edited netlist and
  // not the kept one.
  EXPECT_EQ(s.atoms, before - 1);
  EXPECT_TRUE(place_all_labs_legal(&err)) << err;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (a->is_lcell_comb() || a->is_ff() || a->is_pin()) {
      EXPECT_NE(a->get_location_index(), DEV_ILLEGAL_GLOBAL_ID) << a->get_name();
    }
}

TEST(PlaceDesign, EmptyAndPinOnlyDesigns) {
  std::string err;
  CDB_ATOM_NETLIST empty;
  PLACE_SUMMARY s;
  // Even the last stage has to succeed with nothing to place and reports zero atoms and LABs.
  ASSERT_TRUE(place_netlist(&empty, place_default_options(), PLACE_STAGE::ROUTED, &s, &err)) << err;
  EXPECT_EQ(s.atoms, 0u);
  EXPECT_EQ(s.labs, 0u);
  CDB_TEST_BUILDER b;
  b.output("o", CDB_TEST_BUILDER::out(b.input("i")));
  std::unique_ptr<CDB_ATOM_NETLIST> pins = b.release();
  // With one input and one output there is no logic to cluster, but both pins are still placed and
  // the wire between them is measured.
  ASSERT_TRUE(place_netlist(pins.get(), place_default_options(), PLACE_STAGE::ROUTED, &s, &err)) << err;
  EXPECT_EQ(s.atoms, 2u);
  EXPECT_EQ(place_installed_wire_length(pins.get()), s.wire_length);
}

TEST(PlaceDesign, EitherFileLayoutIsApplied) {
  test_support::SCOPED_TEMP_DIR dir;
  std::unique_ptr<CDB_ATOM_NETLIST> n = CDB_TEST_BUILDER::two_domain_fixture(6);
  std::string err;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, nullptr, &err)) << err;
  ASSERT_TRUE(place_write_file(n.get(), "full.place", &err)) << err;
  const std::map<std::string, unsigned> placed = locations(n.get());
  PLACE_SUMMARY s;
  // The same call takes a full placement here and a list of names with coordinates below, telling
  // the two layouts apart from the file itself.
  ASSERT_TRUE(place_apply_file(n.get(), "full.place", PLACE_STAGE::LEGAL, &s, &err)) << err;
  EXPECT_EQ(locations(n.get()), placed);

  // An early-placement file: every logic atom near (60, 50); the placer continues from there.
  std::string early = "# early placement\n";
  // Only LUTs and flip-flops are listed; the pins are left for the placer to handle.
  for (CDB_ATOM_NODE* a : n->get_atoms())
    if (a->is_lcell_comb() || a->is_ff()) early += a->get_name() + " 60 50\n";
  test_support::write_file("early.place", early);
  ASSERT_TRUE(place_apply_file(n.get(), "early.place", PLACE_STAGE::LEGAL, &s, &err)) << err;
  EXPECT_TRUE(place_all_labs_legal(&err)) << err;
  // A name followed by a single number fits neither layout. The error has to give the file and
  // line, bad.place:1.
  test_support::write_file("bad.place", "lutx 1\n");
  EXPECT_FALSE(place_apply_file(n.get(), "bad.place", PLACE_STAGE::LEGAL, &s, &err));
  EXPECT_NE(err.find("bad.place:1"), std::string::npos) << err;
}

// Callers compare these pairs with exact equality, so an atom counts as kept only if neither
// coordinate changed at all.
std::map<std::string, std::pair<float, float>> early_coordinates(CDB_ATOM_NETLIST* n) {
  std::map<std::string, std::pair<float, float>> m;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) m[a->get_name()] = {a->get_eplace_x(), a->get_eplace_y()};
  return m;
}

// After an edit that leaves most atoms where they were (a LUT and a flip-flop added, a flip-flop
// deleted, one LUT moved), continuing to LEGAL keeps every untouched atom's location, places the
// new and the moved atoms, stays legal, and asks the LAB checker far less than a full placement.
// Through EARLY first (the optimiser's early phases), the early placement keeps the coordinates of
// every atom whose inputs are unchanged, and the legal one then keeps those atoms' locations.
TEST(PlaceDesign, EditedDesignIsPlacedAgainIncrementally) {
  for (bool through_early : {false, true}) {
    SCOPED_TRACE(through_early ? "through EARLY" : "LEGAL to LEGAL");
    std::unique_ptr<CDB_ATOM_NETLIST> n = gen_atom_netlist(3000, 3);
    PLACE_MEMO::get().clear();
    std::string err;
    PLACE_SUMMARY s;
    // num_calls is a running total, so the cost of a placement is the difference between two
    // readings.
    const long long calls_before_full = LBLK_LAB::num_calls();
    ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
    const long long full_calls = LBLK_LAB::num_calls() - calls_before_full;
    const std::map<std::string, unsigned> before = locations(n.get());
    if (through_early) {
      // The legal locations were saved in before just above, because this step takes them off the
      // atoms.
      ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, &s, &err)) << err;
    }
    const std::map<std::string, std::pair<float, float>> early = early_coordinates(n.get());

    std::vector<CDB_ATOM_NODE*> luts, ffs;
    // Everything that is not a flip-flop goes into luts, pins included, so the loop that picks the
    // LUT to move has to test the kind again.
    for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) (a->is_ff() ? ffs : luts).push_back(a);
    ASSERT_GT(ffs.size(), 3u);
    CDB_ATOM_NODE* moved = nullptr;
    // Each match replaces the one before, so the last LUT in traversal order is moved.
    for (CDB_ATOM_NODE* a : luts)
      if (a->is_lcell_comb()) moved = a;
    ASSERT_NE(moved, nullptr);
    // The LUT is moved only in the round from LEGAL to LEGAL. In the other round the netlist edits
    // alone have to be noticed.
    if (!through_early) moved->set_eplace_location(moved->get_eplace_x() + 7.0f, moved->get_eplace_y() + 5.0f);
    CDB_TEST_BUILDER b(n.get());
    // The new atoms borrow the clock of ffs[0] and data from ffs[1] and ffs[2]. With more than
    // three flip-flops, the last one, deleted below, is none of these.
    CDB_ATOM_OTERM* clk = ffs[0]->get_input_term_by_type(DB_CLOCK)->get_source();
    CDB_ATOM_NODE* l =
        b.lut("added_lut", {ffs[1]->get_output_term_by_type(DB_REGOUT), ffs[2]->get_output_term_by_type(DB_REGOUT)}, 0x6);
    CDB_ATOM_NODE* q = b.ff("added_ff", CDB_TEST_BUILDER::out(l), clk);
    const std::string deleted = ffs.back()->get_name();
    std::set<std::string> rewired;  // the loads of the deleted flip-flop
    // The loads must be read before the deletion, as the output and its fanout go with the atom.
    // They lose an input and may therefore move, so the checks below leave them out.
    for (CDB_ATOM_ITERM* t : ffs.back()->get_output_term_by_type(DB_REGOUT)->get_raw_fanout())
      rewired.insert(t->get_my_node()->get_name());
    n->delete_atom(ffs.back());

    const long long calls_before = LBLK_LAB::num_calls();
    if (through_early) {
      ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::EARLY, &s, &err)) << err;
      // The lookup in early skips the added LUT and flip-flop, which had no coordinates before the
      // edit.
      for (const auto& [name, xy] : early_coordinates(n.get()))
        if (early.count(name) && !rewired.count(name)) {
          EXPECT_EQ(xy, early.at(name)) << name << " kept its early place";
        }
    }
    ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
    const long long incremental_calls = LBLK_LAB::num_calls() - calls_before;
    EXPECT_TRUE(place_all_labs_legal(&err)) << err;
    const std::map<std::string, unsigned> after = locations(n.get());
    for (const auto& [name, gid] : after) {
      EXPECT_NE(gid, DEV_ILLEGAL_GLOBAL_ID) << name;
      // In the round through EARLY the LUT was not moved, so there it falls under the next rule
      // and must keep its place.
      if (!through_early && name == moved->get_name()) {
        EXPECT_NE(gid, before.at(name)) << "the moved LUT is placed again";
      } else if (before.count(name) && !rewired.count(name)) {
        EXPECT_EQ(gid, before.at(name)) << name << " kept its place";
      }
    }
    EXPECT_EQ(after.count(deleted), 0u);
    EXPECT_NE(l->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_NE(q->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
    // The second placement may use less than a tenth of the checks: with 5000 for the full one,
    // 499 passes and 500 does not. In the early round its count covers both continued steps.
    EXPECT_LT(incremental_calls * 10, full_calls) << incremental_calls << " checker calls against " << full_calls;

    // The same request again is served by the kept result, unchanged.
    ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
    EXPECT_EQ(locations(n.get()), after);
    // Same locations and same stage as already installed, so the call has to report that nothing
    // changed.
    EXPECT_FALSE(s.state_changed);
  }
}

// The placement and the random baseline made alongside it are the same on one thread as on
// several (the design is large enough for the early placement's rounds to be shared out), and the
// baseline is what place_random_wire_length gives.
// A kept early placement serves only a netlist without edits since: after each kind of edit the
// early placement is the one a placer with nothing kept makes.
TEST(PlaceDesign, KeptEarlyPlacementSeesEveryEdit) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = CDB_TEST_BUILDER::two_domain_fixture(30);
  PLACE_MEMO::get().clear();
  std::string err;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, nullptr, &err)) << err;
  // Atoms without inputs are left out, because the edits below take the first input of an atom
  // without testing for one.
  std::vector<CDB_ATOM_NODE*> luts;  // LUTs and flip-flops with inputs
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if ((a->is_lcell_comb() || a->is_ff()) && a->iterms().begin() != a->iterms().end()) luts.push_back(a);
  // The edits use entries 0 to 7, so eight atoms are needed.
  ASSERT_GE(luts.size(), 8u);
  auto first_input = [](CDB_ATOM_NODE* a) { return *a->iterms().begin(); };
  // The edits add up on one netlist, in this order, and each takes atoms of its own. luts[4] is
  // deleted last, and no other edit uses it.
  const std::vector<std::pair<std::string, std::function<void()>>> edits = {
      {"reconnect", [&] { n->connect(first_input(luts[0]), luts[5]->get_designated_output()); }},
      {"tie", [&] { n->tie(first_input(luts[1]), true); }},
      {"disconnect", [&] { n->disconnect(first_input(luts[2])); }},
      {"move loads", [&] { n->move_all_loads(luts[3]->get_designated_output(), luts[6]->get_designated_output()); }},
      {"new atom", [&] {
         CDB_ATOM_NODE* l = n->create_atom(CDB_BASIC_LCELL_COMB, "added");
         // A created atom has no inputs yet, so its data terminal is added before it can be
         // connected.
         n->connect(l->add_iterm(cdb_lut_data_port(0)), luts[7]->get_designated_output());
       }},
      {"delete atom", [&] { n->delete_atom(luts[4]); }},
  };
  for (const auto& [what, edit] : edits) {
    // Placing twice means that a kept early placement has just been put to use when the edit
    // comes. If the edit went unnoticed, the next call would serve it again.
    ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, nullptr, &err)) << err;
    ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, nullptr, &err)) << err;
    edit();
    PLACE_SUMMARY kept, fresh;
    ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, &kept, &err)) << what << err;
    const std::map<std::string, std::pair<float, float>> after_kept = early_coordinates(n.get());
    // With the memo empty the edited netlist is placed from nothing, which gives the result that
    // the first answer has to match.
    PLACE_MEMO::get().clear();
    ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::EARLY, &fresh, &err)) << what << err;
    EXPECT_EQ(kept.atoms, fresh.atoms) << what;
    EXPECT_EQ(after_kept, early_coordinates(n.get())) << what;
    // Going on to ROUTED checks that the later stages also cope with the edited netlist, and
    // leaves the next edit with a fully placed one.
    ASSERT_TRUE(place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::ROUTED, &fresh, &err)) << err;
    EXPECT_EQ(fresh.routes, PLACE_ROUTE_DB::get()->num_routes()) << what;
  }
}

TEST(PlaceDesign, SameResultOnOneThreadAndOnSeveral) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = gen_atom_netlist(21000, 5);
  std::string err;
  // The baseline is worked out on its own with seed 3, the seed put into the options below, so the
  // two lengths must be equal and not just close.
  const long long random = place_random_wire_length(n.get(), 3, &err);
  ASSERT_GT(random, 0) << err;
  std::vector<std::map<std::string, std::pair<float, float>>> early;
  for (int threads : {1, 4}) {
    PUT_PROCESSOR_MANAGER::set_max_threads(threads);
    // Without this the second round would be served by the first one's result, and the comparison
    // would say nothing about threads.
    PLACE_MEMO::get().clear();
    PLACE_OPTIONS o = place_default_options();
    o.random_baseline_seed = 3;
    o.anneal = false;
    PLACE_SUMMARY s;
    ASSERT_TRUE(place_netlist(n.get(), o, PLACE_STAGE::EARLY, &s, &err)) << err;
    EXPECT_EQ(s.random_wire_length, random) << threads << " threads";
    EXPECT_TRUE(s.random_error.empty()) << s.random_error;
    early.emplace_back();
    for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) early.back()[a->get_name()] = {a->get_eplace_x(), a->get_eplace_y()};
  }
  // The problem itself: the same nets, terminals and descriptors on one thread and on several.
  std::vector<PLACE_NETLIST_PROBLEM> built(2);
  // The first problem is built on one thread and the second on up to four, from the same unedited
  // netlist.
  for (size_t i = 0; i < built.size(); ++i) {
    PUT_PROCESSOR_MANAGER::set_max_threads(i == 0 ? 1 : 4);
    place_build_problem(n.get(), &built[i]);
  }
  // The thread limit belongs to the whole process, so it is set back to 0 before the results are
  // compared.
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
  EXPECT_EQ(early[0], early[1]);
  ASSERT_GT(built[0].problem.atoms.size(), 20000u);  // large enough to be built on several threads
  EXPECT_EQ(place_problem_digest(built[0].problem), place_problem_digest(built[1].problem));
  // Drivers and loads are pointers into one netlist, so equal vectors mean the same terminals in
  // the same order.
  EXPECT_EQ(built[0].net_driver, built[1].net_driver);
  EXPECT_EQ(built[0].net_loads, built[1].net_loads);
}

// The timing-driven legal placement (clustering and annealing weighted by criticality) of a design
// large enough for several threads is the same on one thread and on several.
TEST(PlaceDesign, TimingDrivenPlacementIsTheSameOnOneThreadAndOnSeveral) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = gen_atom_netlist(21000, 5);
  std::string err;
  // Positions in netlist order are enough here, without names, because both runs place the same
  // netlist and nothing is edited between them.
  std::vector<std::vector<uint32_t>> located;  // per atom in netlist order
  for (int threads : {1, 4}) {
    PUT_PROCESSOR_MANAGER::set_max_threads(threads);
    PLACE_MEMO::get().clear();
    PLACE_OPTIONS o = place_default_options();
    // A tradeoff of 0 would leave timing out of the placement, and the test would no longer cover
    // the weighting by criticality.
    ASSERT_GT(o.timing_tradeoff, 0.0);
    ASSERT_TRUE(place_netlist(n.get(), o, PLACE_STAGE::LEGAL, nullptr, &err)) << err;
    located.emplace_back();
    for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) located.back().push_back(a->get_location_index());
  }
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
  // Every atom must have the same slot in both runs, so the criticalities that steer clustering
  // and annealing may not depend on the order in which threads finish.
  EXPECT_EQ(located[0], located[1]);
}
