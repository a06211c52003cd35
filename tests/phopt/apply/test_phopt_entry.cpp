// The exported phase entry: bins, messages, the host debug settings, the placement check, the
// singletons of a phase and the BLE placement cleared after phase 16.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cdb_test_builder.h"
#include "cfg.h"
#include "fitapi_msgs_common.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "gen_profile_bins.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt.h"
#include "phopt_amu.h"
#include "phopt_design.h"
#include "phopt_phase.h"
#include "phopt_racad_mgr.h"
#include "phopt_unit.h"
#include "place_lab_manager.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"
#include "test_support.h"

namespace {

// Each test drives the phase through its public entry and then reads the host's records: messages,
// debug lines, profile events and setting changes. The design is placed so that the phase 1 check
// passes, and a test that needs a failure moves one atom.
class PhaseEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    tdc_get_accessories()->set_tdb_netlist(&m_tdb);
    auto mgr = std::make_unique<HOST_LAB_MANAGER>(netlist());
    // The LAB is added before the manager is moved into the facade, since mgr is null after the
    // move.
    mgr->add_lab(1, 1);
    FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 1));
    // in -> l -> r -> out, r clocked by clk; every atom placed early.
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_NODE* in = b.input("in");
    m_lut = b.lut("top|l", {b.out(in)}, 0x1);
    m_ff = b.ff("top|r", b.out(m_lut), b.out(clk));
    b.output("out", b.out(m_ff));
    // Any non-negative position would pass the placement check. Being positive in both coordinates
    // also makes these atoms eligible for the clearing done by phase 16.
    for (CDB_ATOM_NODE* a : {clk, in, m_lut, m_ff, b["out"]}) b.place(a, 2.0f, 3.0f);
    // The host's own values of the two debug settings: one set, one not.
    cfg_set_value("msg_debug_per_subsystem", "off");
    // Drops what the setup itself recorded, so the first setting change a test sees is the first
    // override made by the phase.
    host_record::clear();
  }
  // The facade lives in the environment, not in the fixture, and would otherwise stay installed
  // for the next test.
  void TearDown() override { FMAIN_ENV::install_placer_facade(nullptr); }

  CDB_ATOM_NETLIST* netlist() { return FITCC_ENV::get()->get_atom_netlist(); }

  // Covers both kinds of restoring: a setting that had a value gets it back, and one that had none
  // is removed again instead of being left at a default.
  void expect_host_settings_restored() {
    EXPECT_EQ(cfg_get_value("msg_debug_per_subsystem"), "off");
    EXPECT_FALSE(cfg_has_value("pti_debug_msg_level"));
  }
  // Valid only once the phase has returned or its PHOPT object is gone. An open count of 0 means
  // that each profile bin opened was closed, on the error path as well.
  void expect_nothing_left() {
    EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
    EXPECT_EQ(PHOPT_RACAD_MGR::Get(), nullptr);
    EXPECT_EQ(PHOPT_AMU::Get(), nullptr);
    EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 0);
  }
  std::vector<unsigned> message_ids() {
    std::vector<unsigned> ids;
    for (const auto& m : host_record::messages()) ids.push_back(m.id);
    return ids;
  }
  // Lines are there only if the test raised the level of the PHOPT channel before the phase ran.
  std::vector<std::string> module_lines() {
    std::vector<std::string> out;
    for (const auto& l : host_record::debug_lines("PHOPT")) out.push_back(l.text);
    return out;
  }
  // Compares whole lines, so a line that merely contains the text does not count.
  int count_line(const std::string& text) {
    int n = 0;
    for (const std::string& l : module_lines()) n += l == text;
    return n;
  }

  TDB_NETLIST m_tdb;
  CDB_TEST_BUILDER b{FITCC_ENV::get()->get_atom_netlist()};
  // Both atoms belong to the netlist; the fixture only keeps pointers for the tests that move or
  // edit them.
  CDB_ATOM_NODE* m_lut = nullptr;
  CDB_ATOM_NODE* m_ff = nullptr;
};

using namespace FITAPI_MSGS_COMMON;

// A refused phase returns 0 but still posts its end message and restores the settings. No debug
// line at level 3 means that no singleton was created, since creating one prints a line at that
// level.
TEST_F(PhaseEntry, PhaseOneStopsAtAnUnplacedAtomNamingItAndCreatesNothing) {
  MSG_D::set_channel_level("PHOPT", 3);
  // Only y is negative here; one negative coordinate is enough to refuse the atom.
  b.place(m_ff, 4.0f, -1.0f);
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_APL_BLE), 0);
  EXPECT_EQ(message_ids(), (std::vector<unsigned>{FITAPI_PHOPT_START_ID, FITAPI_PHOPT_ILLEGAL_ATOM_PLACEMENT_ID,
                                                  FITAPI_PHOPT_END_ID}));
  const std::string text = host_record::messages()[1].text;
  EXPECT_NE(text.find("top|r"), std::string::npos) << text;
  EXPECT_TRUE(module_lines().empty());
  expect_host_settings_restored();
  expect_nothing_left();
  // While the phase ran, the two settings were overridden in order.
  const auto changes = host_record::setting_changes();
  // At least two and not exactly two, because putting the settings back may be recorded as further
  // changes.
  ASSERT_GE(changes.size(), 2u);
  EXPECT_EQ(changes[0].name, "msg_debug_per_subsystem");
  EXPECT_EQ(changes[0].value, "on");
  EXPECT_EQ(changes[1].name, "pti_debug_msg_level");
  EXPECT_EQ(changes[1].value, "1");
}

TEST_F(PhaseEntry, PlacementCheckPassesOverPortsPlacedAtomsBlackBoxesAndNan) {
  struct CASE {
    const char* what;
    std::function<void()> setup;
    bool passes;
  };
  // A comparison with NaN is false, so a test for a coordinate below zero does not catch it and
  // the atom passes.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The rows build on each other: the port and the black box stay in the netlist with their
  // negative coordinates, so the later rows also rely on their being skipped. Only the LUT is put
  // back after each row.
  const std::vector<CASE> cases = {
      {"all placed", [] {}, true},
      {"negative x only on a port", [&] { b.place(b.boundary("port", nullptr), -1.0f, 2.0f); }, true},
      {"negative on an atom with a location index",
       [&] {
         b.place(m_lut, -1.0f, -1.0f);
         m_lut->set_location_index(7);
       },
       true},
      {"negative on a black box", [&] { b.place(b.black_box("box", {}, 1), -1.0f, -1.0f); }, true},
      {"NaN coordinates", [&] { b.place(m_lut, nan, nan); }, true},
      {"negative x", [&] { b.place(m_lut, -0.5f, 1.0f); }, false},
      {"zero is not negative", [&] { b.place(m_lut, 0.0f, 0.0f); }, true},
  };
  for (const CASE& c : cases) {
    c.setup();
    host_record::clear();
    EXPECT_EQ(check_ble_placement(), c.passes) << c.what;
    EXPECT_EQ(host_record::messages().size(), c.passes ? 0u : 1u) << c.what;
    // Takes back the location index 7 given by one row. With it still set, the LUT would be exempt
    // and the "negative x" row could not fail as it expects.
    m_lut->set_location_index(0xFFFFFFFFu);
    b.place(m_lut, 2.0f, 3.0f);
  }
}

TEST_F(PhaseEntry, EveryPhaseOpensItsBinAndPostsStartBeforeEnd) {
  // Only an exact match gets a named bin: 3 combines two bits and counts as unknown. The row for 1
  // must stay ahead of the row for 16, because 16 leaves atoms at -1 and phase 1 would then refuse
  // them.
  const std::vector<std::pair<int, std::string>> bins = {
      {1, "PHOPT Post APL-BLE"}, {2, "PHOPT Unknown"},       {4, "PHOPT Unknown"},  {8, "PHOPT Post Quench"},
      {16, "PHOPT Pre APL-BLE"}, {32, "PHOPT Post Route Tarv"}, {3, "PHOPT Unknown"}, {0, "PHOPT Unknown"}};
  for (const auto& [type, bin] : bins) {
    host_record::clear();
    EXPECT_EQ(phopt(static_cast<PHOPT_STRATEGY_TYPE>(type)), 1) << type;
    const auto events = host_record::profile_events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_TRUE(events.front().open);
    EXPECT_EQ(events.front().name, bin) << type;
    EXPECT_EQ(events.front().module, "PHOPT");
    EXPECT_EQ(events.front().tag, "PHOPT");
    // A closing event carries no name, so the outer bin is recognised by being first to open and
    // last to close.
    EXPECT_FALSE(events.back().open);
    EXPECT_EQ(events.back().name, "");
    const auto ids = message_ids();
    ASSERT_EQ(ids.size(), 2u) << type;
    EXPECT_EQ(ids.front(), FITAPI_PHOPT_START_ID);
    EXPECT_EQ(ids.back(), FITAPI_PHOPT_END_ID);
    expect_host_settings_restored();
    expect_nothing_left();
  }
}

// Checking the final values alone could not tell an untouched setting from one that was overridden
// and put back, so the list of changes is searched as well.
TEST_F(PhaseEntry, PostRouteLeavesTheHostDebugSettingsAlone) {
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_ROUTE), 1);
  for (const auto& c : host_record::setting_changes()) {
    EXPECT_NE(c.name, "msg_debug_per_subsystem");
    EXPECT_NE(c.name, "pti_debug_msg_level");
  }
  expect_host_settings_restored();
}

TEST_F(PhaseEntry, SingletonsAreCreatedAndDeletedInReverseOrder) {
  MSG_D::set_channel_level("PHOPT", 3);
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_QUENCH), 1);
  std::vector<std::string> order;
  // Keeps only the create and delete lines, so other level 3 output of the phase does not disturb
  // the order check.
  for (const std::string& l : module_lines())
    if (l.rfind("Created ", 0) == 0 || l.rfind("Deleted ", 0) == 0) order.push_back(l);
  EXPECT_EQ(order, (std::vector<std::string>{"Created the design model", "Created the clock-skew manager",
                                             "Created the netlist editor", "Deleted the netlist editor",
                                             "Deleted the clock-skew manager", "Deleted the design model"}));
  EXPECT_EQ(count_line("Starting Flow Dispatch"), 1);
  expect_nothing_left();
}

TEST_F(PhaseEntry, PreAplBleClearsPositivePlacementsOfAtomsWithoutLocation) {
  MSG_D::set_channel_level("PHOPT", 2);
  CDB_ATOM_NODE* edge = b.lut("top|edge", {b.out(m_lut)}, 0x2);
  // x is exactly 0, so this LUT keeps its placement although y is 5: an atom is cleared only when
  // both coordinates are above zero.
  b.place(edge, 0.0f, 5.0f);
  // A location index protects the flop, which keeps its (2, 3).
  m_ff->set_location_index(3);
  CDB_ATOM_NODE* port = b.boundary("port", nullptr);
  b.place(port, 6.0f, 6.0f);
  EXPECT_EQ(phopt(PHOPT_STRATEGY_PRE_APL_BLE), 1);
  for (CDB_ATOM_NODE* a : {b["clk"], b["in"], m_lut, b["out"]}) {
    EXPECT_EQ(a->get_eplace_x(), -1.0f) << a->get_name();
    EXPECT_EQ(a->get_eplace_y(), -1.0f) << a->get_name();
  }
  EXPECT_EQ(edge->get_eplace_x(), 0.0f);
  EXPECT_EQ(edge->get_eplace_y(), 5.0f);
  EXPECT_EQ(m_ff->get_eplace_x(), 2.0f);
  EXPECT_EQ(port->get_eplace_x(), 6.0f);
  // The four are clk, in, l and out. The edge LUT, the flop with a location and the boundary port
  // are not counted.
  EXPECT_EQ(count_line("Cleared BLE placment on 4 node"), 1);
}

TEST_F(PhaseEntry, PreAplBleKeepsPlacementWhenClearingIsOff) {
  cfg_set_value("phopt_pre_apl_ble_clear_placement", "off");
  EXPECT_EQ(phopt(PHOPT_STRATEGY_PRE_APL_BLE), 1);
  EXPECT_EQ(m_lut->get_eplace_x(), 2.0f);
}

TEST_F(PhaseEntry, AnExceptionOutOfThePhaseStillRestoresSettingsClosesBinsAndDeletesSingletons) {
  {
    // A second interpreter cannot exist while this one does: building the phase's raises.
    PHOPT_UNIT held(nullptr, nullptr);
    // A script name makes the phase build an interpreter of its own, and that is the step that
    // throws while held exists.
    cfg_set_value("phopt_run_unit_script", "s");
    EXPECT_THROW(phopt(PHOPT_STRATEGY_POST_QUENCH), MSG_INTERNAL_ERROR_EXCEPTION);
  }
  expect_host_settings_restored();
  expect_nothing_left();
  // The phase did not end: no end message.
  EXPECT_EQ(message_ids(), (std::vector<unsigned>{FITAPI_PHOPT_START_ID}));
  // The next phase call starts from a clean state.
  cfg_set_value("phopt_run_unit_script", "");
  host_record::clear();
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_QUENCH), 1);
  expect_nothing_left();
}

// A phase left by an error with a trial open: the teardown takes the trial back and then deletes
// the editor, the design model and the skew manager.
TEST_F(PhaseEntry, TeardownTakesBackAnOpenTrialBeforeDeletingTheEditor) {
  const unsigned long long mask = m_lut->get_lutmask_value();
  {
    // Building the object directly creates the singletons without running any pass, so the test
    // can leave a trial open when the object goes out of scope.
    PHOPT phase(PHOPT_STRATEGY_POST_QUENCH);
    PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
    // Two markers are opened and neither is closed, so the teardown has to unwind nested trials
    // and not just the innermost one.
    tree->get_marker();
    tree->get_marker();
    // The XOR flips the two lowest mask bits, turning 0x1 into 0x2, so the new value differs
    // whatever the old one was.
    PHOPT_AMU::Get()->set_lutmask(m_lut, mask ^ 0x3);
    // Shows that the edit reached the netlist; without this the check after the block would also
    // pass if nothing had been changed.
    EXPECT_NE(m_lut->get_lutmask_value(), mask);
  }
  EXPECT_EQ(m_lut->get_lutmask_value(), mask);
  expect_nothing_left();
}

// The phase still counts as successful and returns 1. The absent sdup line shows that the
// algorithm list was not started.
TEST_F(PhaseEntry, NoOpRunsNoPass) {
  MSG_D::set_channel_level("PHOPT", 2);
  cfg_set_value("phopt_no_op", "on");
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_APL_BLE), 1);
  EXPECT_EQ(count_line("Skipping PHOPT Optimizations"), 1);
  EXPECT_EQ(count_line("Starting phopt_sdup"), 0);
}

// The Fmax report titles a phase asked the host for, in order.
std::vector<std::string> fmax_titles() {
  std::vector<std::string> out;
  // "Fmax (" is six characters, so the title starts at 6 and runs up to the first ")". "Fmax
  // (PHOPT::Post Cluster End)" gives "PHOPT::Post Cluster End".
  for (const auto& l : host_record::debug_lines("TDC"))
    if (l.text.rfind("Fmax (", 0) == 0) out.push_back(l.text.substr(6, l.text.find(')') - 6));
  return out;
}

TEST_F(PhaseEntry, FmaxReportsCarryTheStrategyNameAndTheRacadReportIsPhaseOneOnly) {
  struct CASE {
    int type;
    bool per_phase;
    bool racad;
    std::vector<std::string> titles;
  };
  // The RACAD switch is on in the rows for 4 and 8 as well, yet only phase 1 adds that title. The
  // strategy titles come in a begin and end pair and depend on the per-phase switch alone.
  const std::vector<CASE> cases = {
      {2, true, false, {"PHOPT::Post Cluster Begin", "PHOPT::Post Cluster End"}},
      {4, true, true, {"PHOPT::Post Legalizer Begin", "PHOPT::Post Legalizer End"}},
      {8, false, true, {}},
      {1, false, true, {"After Phopt Post-BLE RACAD"}},
      {1, true, false, {"PHOPT::Post APL BLE Begin", "PHOPT::Post APL BLE End"}},
  };
  for (const CASE& c : cases) {
    host_record::clear();
    MSG_D::set_channel_level("TDC", 4);
    // Both switches are written in each round, on or off, so no row depends on the one before it.
    cfg_set_value("report_fmax_per_phase", c.per_phase ? "on" : "off");
    cfg_set_value("report_fmax_post_ble_racad_fmax", c.racad ? "on" : "off");
    EXPECT_EQ(phopt(static_cast<PHOPT_STRATEGY_TYPE>(c.type)), 1);
    EXPECT_EQ(fmax_titles(), c.titles) << c.type;
    // RACAD may be in use during a phase but must be off again afterwards, or it would carry over
    // into the next row.
    EXPECT_FALSE(PHOPT_RACAD_MGR::is_racad_enabled());
  }
}

TEST_F(PhaseEntry, NetlistDumpsBeforeAndAfterThePhase) {
  // Created before the phase runs, because the dumps are looked for under this directory
  // afterwards.
  test_support::SCOPED_TEMP_DIR dir;
  cfg_set_value("phopt_dump_netlist", "on");
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_QUENCH), 1);
  for (const char* file : {"Early_phopt.pre.atom", "Early_phopt.post.atom"}) {
    // Finding the flop's name shows that the file holds the netlist and was not merely created;
    // the format is not checked.
    const std::string text = test_support::read_file(dir.path() + "/" + file);
    EXPECT_NE(text.find("top|r"), std::string::npos) << file;
  }
}

}  // namespace
