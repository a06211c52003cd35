// Early duplication on small hand-placed designs: a user requirement of one copy changes nothing and
// is reported as accepted with one duplicate; clusters too close to the moved driver are skipped and
// the driver goes back; user-duplicate registers come after the user-duplicate registers they
// drive, and registers that only drive each other in a loop are left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "cfg.h"
#include "dup_hub_design.h"
#include "hdb_derived_option.h"
#include "msg_debug.h"
#include "phopt_qdup.h"
#include "rdb_dup_texts.h"
#include "rdb_report.h"

namespace {

class QdupEdges : public APPLY_FIXTURE {
 protected:
  void SetUp() override {
    APPLY_FIXTURE::SetUp();
    cfg_set_value("phopt_early_hff_dup", "on");
    cfg_set_value("phopt_flop_dup_max_fanout", "2");
    cfg_set_value("phopt_pre_flop_dup_max_fanout", "2");
    cfg_set_value("phopt_qdup_skip_margin", "2147483647");
    clk = b.input("clk");
  }
  void TearDown() override {
    for (const char* n : {"r", "r0", "r1", "r2", "r3", "r4"}) HDB_DERIVED_OPTION::clear_option(n, PHOPT_OPTION_DUPLICATE_REGISTER);
    APPLY_FIXTURE::TearDown();
  }
  // A register at (11, 10) (x = 10 is a DSP column) with a LUT load (and its output pin) at each point.
  CDB_ATOM_NODE* hub(const std::string& name, const std::vector<std::pair<float, float>>& points) {
    CDB_ATOM_NODE* r = b.ff(name, b.out(b.input(name + "_d")), b.out(clk));
    b.place(r, 11, 10);
    for (size_t i = 0; i < points.size(); ++i) {
      CDB_ATOM_NODE* l = b.lut(name + "_l" + std::to_string(i), {b.out(r)}, 0x1);
      b.place(l, points[i].first, points[i].second);
      b.place(b.output(name + "_o" + std::to_string(i), b.out(l)), points[i].first, points[i].second);
    }
    return r;
  }
  void start() {
    for (CDB_ATOM_NODE* a : netlist()->get_atoms())
      if (a->get_eplace_x() < 0) b.place(a, 0, 0);
    init(PHOPT_STRATEGY_POST_APL_BLE);
    start_editing();
    tdb_api()->full_update_timing(true);
    MSG_D::set_channel_level("PHOPT", 2);
    host_record::clear();
  }
  static const RDB_TABLE_OBJECT* table() {
    return FITCC_ENV::get()->get_report()->get_current_folder()->find_table(RDB_FITTER_DUPLICATION_TABLE_NAME);
  }
  CDB_ATOM_NODE* clk = nullptr;
};

const std::vector<std::pair<float, float>> kCorners = {{2, 2}, {3, 2}, {2, 18}, {3, 18}, {18, 2}, {17, 2}, {18, 18}, {17, 18}};

TEST_F(QdupEdges, UserRequirementOfOneCopiesNothingAndIsListedAccepted) {
  CDB_ATOM_NODE* r = hub("r", kCorners);
  HDB_DERIVED_OPTION::set_option("r", PHOPT_OPTION_DUPLICATE_REGISTER, "1");
  start();
  const size_t atoms = netlist()->get_atom_count();
  PHOPT_QDUP q(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(q.Run());
  EXPECT_EQ(netlist()->get_atom_count(), atoms);
  EXPECT_EQ(r->get_eplace_x(), 11.0f);
  ASSERT_NE(table(), nullptr);
  ASSERT_EQ(table()->get_row_count(), 2u);
  const std::vector<std::string>& row = table()->get_rows()[1];
  EXPECT_EQ(row[0], "r");
  EXPECT_EQ(row[1].rfind(RDB_DUP_REASON_USER_ASSIGNMENT, 0), 0u) << row[1];
  EXPECT_EQ(std::vector<std::string>(row.begin() + 2, row.end()),
            (std::vector<std::string>{RDB_DUP_STATUS_ACCEPTED, "8", "1", "8.00"}));
  EXPECT_EQ(phopt_debug_lines("QDUP: User Duplicate Constraint 1 is ACCEPTED on r").size(), 1u);
}

TEST_F(QdupEdges, ClustersTooCloseToTheDriverAreSkippedAndTheDriverGoesBack) {
  // Four quadrants around (10, 10), each within 4 of the centre.
  CDB_ATOM_NODE* r = hub("r", {{8, 8}, {8, 9}, {8, 12}, {8, 11}, {12, 8}, {12, 9}, {12, 12}, {12, 11}});
  cfg_set_value("phopt_qdup_cluster_dist", "10");
  start();
  const size_t atoms = netlist()->get_atom_count();
  PHOPT_QDUP q(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(q.Run());
  EXPECT_EQ(netlist()->get_atom_count(), atoms);
  EXPECT_EQ(r->get_eplace_x(), 11.0f);
  EXPECT_EQ(r->get_eplace_y(), 10.0f);
  EXPECT_TRUE(phopt_debug_lines("cvec[").empty());
  ASSERT_NE(table(), nullptr);
  ASSERT_EQ(table()->get_row_count(), 2u);
  EXPECT_EQ(table()->get_rows()[1][2], std::string(RDB_DUP_STATUS_REJECTED) + ": " + RDB_DUP_REJECTED_DISMISSED);
}

TEST_F(QdupEdges, UserDuplicatesAfterTheOnesTheyDriveAndLoopsLeftOut) {
  // r0 -> r1 -> r2 (each with spread loads too); r3 <-> r4 drive only each other.
  CDB_ATOM_NODE* r2 = hub("r2", kCorners);
  CDB_ATOM_NODE* r1 = b.ff("r1", b.out(b.input("r1_d")), b.out(clk));
  b.place(r1, 11, 10);
  b.netlist()->connect(r2->get_input_term_by_type(DB_FF_DATA), b.out(r1));
  CDB_ATOM_NODE* r0 = b.ff("r0", b.out(b.input("r0_d")), b.out(clk));
  b.place(r0, 11, 10);
  b.netlist()->connect(r1->get_input_term_by_type(DB_FF_DATA), b.out(r0));
  CDB_ATOM_NODE* r3 = b.ff("r3", nullptr, b.out(clk));
  CDB_ATOM_NODE* r4 = b.ff("r4", b.out(r3), b.out(clk));
  b.netlist()->connect(r3->get_input_term_by_type(DB_FF_DATA), b.out(r4));
  b.place(r3, 5, 5);
  b.place(r4, 7, 5);
  for (const char* n : {"r0", "r1", "r2", "r3", "r4"}) HDB_DERIVED_OPTION::set_option(n, PHOPT_OPTION_DUPLICATE_REGISTER, "2");
  start();
  PHOPT_QDUP q(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  std::vector<PHOPT_QDUP_DRIVER> drivers;
  q.get_qdup_oterms(drivers, 1000, false, true);
  std::vector<std::string> names;
  for (const PHOPT_QDUP_DRIVER& d : drivers) names.push_back(d.m_oterm->get_my_node()->get_name());
  EXPECT_EQ(names, (std::vector<std::string>{"r2", "r1", "r0"}));
}

// A register above the skip margin that also drives a global signal: the margin reason without
// verbosity (the test stops there), the global reason with it (the remaining tests run).
class QdupRefusal : public QdupEdges, public ::testing::WithParamInterface<bool> {};

TEST_P(QdupRefusal, MarginOrGlobalReasonByVerbosity) {
  const bool verbose = GetParam();
  CDB_ATOM_NODE* r = hub("r", kCorners);
  PHOPT_DESIGN::single_oterm(r)->get_raw_fanout()[0]->set_global_signal_type(1);
  cfg_set_value("phopt_qdup_skip_margin", "-1000000");
  if (verbose) cfg_set_value("phopt_qdup_verbosity", "1");
  start();
  PHOPT_QDUP q(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(q.Run());
  ASSERT_NE(table(), nullptr);
  ASSERT_EQ(table()->get_row_count(), 2u);
  EXPECT_EQ(table()->get_rows()[1][2], std::string(RDB_DUP_STATUS_REJECTED) + ": " +
                                           (verbose ? RDB_DUP_REJECTED_DRIVES_GLOBAL : RDB_DUP_REJECTED_MARGIN));
  EXPECT_EQ(phopt_debug_lines("Fanout=8 iterms=8 ").size(), verbose ? 2u : 0u);  // one line a round
}

INSTANTIATE_TEST_SUITE_P(Verbosity, QdupRefusal, ::testing::Bool());

// The placement stage picks the limits: below 2 the register passes use 2F and F with F = 1000
// (a register of 1,000 loads is no candidate); from 2 on F = 300.
class QdupStage : public APPLY_FIXTURE, public ::testing::WithParamInterface<int> {};

TEST_P(QdupStage, StagePicksTheFanoutLimits) {
  const int stage = GetParam();
  std::string error;
  build_dup_hub_design(b, 1000, stage, &error);
  ASSERT_TRUE(error.empty()) << error;
  cfg_set_value("phopt_early_hff_dup", "on");
  init(PHOPT_STRATEGY_POST_APL_BLE);
  start_editing();
  tdb_api()->full_update_timing(true);
  MSG_D::set_channel_level("PHOPT", 2);
  host_record::clear();
  PHOPT_QDUP q(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(q.Run());
  EXPECT_EQ(phopt_debug_lines("QDUP Added ").size(), 2u);
  EXPECT_EQ(phopt_debug_lines("QDUP Added 3 duplicates").size(), stage == 2 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Stages, QdupStage, ::testing::Values(1, 2));

}  // namespace
