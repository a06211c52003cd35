// The duplication candidate manager: the record states, the row order of the duplication table
// (duplicated or needing no copy, then refused, then dismissed), first refusals kept, copies of
// copies counted on their root, and when no table is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_test_builder.h"
#include "cfg.h"
#include "fitcc_env.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_qdup_candidate.h"
#include "rdb_dup_texts.h"
#include "rdb_report.h"

namespace {

class QdupCandidates : public ::testing::Test {
 protected:
  void SetUp() override {
    MSG_D::set_channel_level("PHOPT", 2);
    CDB_ATOM_NODE* clk = b.input("clk");
    // Driver "d<i>" has i + 1 loads.
    for (int i = 0; i < 6; ++i) {
      CDB_ATOM_NODE* d = b.ff("d" + std::to_string(i), b.out(clk), b.out(clk));
      for (int j = 0; j <= i; ++j) b.lut("l" + std::to_string(i) + "_" + std::to_string(j), {b.out(d)}, 0x1);
      drivers.push_back(CDB_TEST_BUILDER::out(d));
    }
  }
  static const RDB_TABLE_OBJECT* table() {
    return FITCC_ENV::get()->get_report()->get_current_folder()->find_table(RDB_FITTER_DUPLICATION_TABLE_NAME);
  }
  static std::vector<std::string> row(const std::string& name, const std::string& reason, const std::string& status,
                                      const std::string& fanout, const std::string& dups, const std::string& avg) {
    return {name, reason, status, fanout, dups, avg};
  }
  CDB_TEST_BUILDER b{FITCC_ENV::get()->get_atom_netlist()};
  std::vector<CDB_ATOM_OTERM*> drivers;
};

TEST_F(QdupCandidates, TableRowsInListOrderWithStatusAndAverageFanout) {
  PHOPT_QDUP_CANDIDATE_MANAGER m;
  const std::string high = RDB_DUP_REASON_HIGH_FANOUT;
  const std::string rejected = std::string(RDB_DUP_STATUS_REJECTED) + ": ";
  for (CDB_ATOM_OTERM* d : drivers) EXPECT_TRUE(m.push_candidate(d, high));
  EXPECT_FALSE(m.push_candidate(drivers[0], "again"));
  // d0: pushed only (dismissed). d1: accepted, never copied (dismissed). d2: refused twice.
  EXPECT_TRUE(m.set_candidate_accepted(drivers[1]));
  EXPECT_TRUE(m.set_candidate_rejected(drivers[2], RDB_DUP_REJECTED_MARGIN));
  EXPECT_TRUE(m.set_candidate_rejected(drivers[2], RDB_DUP_REJECTED_DRIVES_GLOBAL));
  // d3: a user requirement of exactly 1 lists it at acceptance.
  EXPECT_TRUE(m.set_user_dup_constraint(drivers[3], 1));
  EXPECT_TRUE(m.set_candidate_accepted(drivers[3]));
  // d5: accepted, then three copies over two rounds, one a copy of a copy.
  EXPECT_TRUE(m.set_candidate_accepted(drivers[5]));
  CDB_ATOM_NODE* clk = b["clk"];
  auto copy = [&](const std::string& name, int loads) {
    CDB_ATOM_NODE* c = b.ff(name, b.out(clk), b.out(clk));
    for (int j = 0; j < loads; ++j) b.lut(name + "_l" + std::to_string(j), {b.out(c)}, 0x1);
    return CDB_TEST_BUILDER::out(c);
  };
  CDB_ATOM_OTERM* c1 = copy("c1", 2);
  CDB_ATOM_OTERM* c2 = copy("c2", 3);
  CDB_ATOM_OTERM* c3 = copy("c3", 4);
  EXPECT_TRUE(m.log_duplication(drivers[5], c1));
  EXPECT_TRUE(m.log_duplication(drivers[5], c2));
  EXPECT_TRUE(m.log_duplication(c1, c3));
  EXPECT_EQ(m.get_parent_of_oterm(c3), drivers[5]);
  EXPECT_EQ(m.get_num_dups_created(c3), 4);
  // A refusal after copies changes nothing.
  EXPECT_TRUE(m.set_candidate_rejected(drivers[5], RDB_DUP_REJECTED_MARGIN));
  host_record::clear();
  m.report();
  const RDB_TABLE_OBJECT* t = table();
  ASSERT_NE(t, nullptr);
  const std::string dismissed = rejected + RDB_DUP_REJECTED_DISMISSED;
  const std::vector<std::vector<std::string>> expected = {
      {RDB_REC_NODE_NAME, RDB_DUP_CANDIDATE_REASON_HDR, RDB_DUP_STATUS_HDR, RDB_TOTAL_FANOUT,
       RDB_DUP_NUMBER_OF_DUPLICATES_HDR, RDB_DUP_AVERAGE_DUPLICATE_FANOUT_HDR},
      row("d3", high, RDB_DUP_STATUS_ACCEPTED, "4", "1", "4.00"),
      row("d5", high, RDB_DUP_STATUS_ACCEPTED, "15", "4", "3.75"),
      row("d2", high, rejected + RDB_DUP_REJECTED_MARGIN, "3", "1", "3.00"),
      row("d0", high, dismissed, "1", "1", "1.00"),
      row("d1", high, dismissed, "2", "1", "2.00"),
      row("d4", high, dismissed, "5", "1", "5.00"),
  };
  EXPECT_EQ(t->get_rows(), expected);
  std::vector<std::string> lines;
  for (const auto& l : host_record::debug_lines("PHOPT")) lines.push_back(l.text);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1],
            "QDUP: Candidate oterm d5 was considered for \"High fanout\", status=\"Accepted\", total_fanout=15, "
            "num_dups=4, average_fanout=3.75");
  // Reporting again replaces the table instead of adding a second one.
  m.report();
  size_t tables = 0;
  for (const RDB_OBJECT* o : FITCC_ENV::get()->get_report()->get_current_folder()->get_children()) tables += !o->is_folder();
  EXPECT_EQ(tables, 1u);
}

TEST_F(QdupCandidates, UserDuplicateFamiliesAndMissingRecords) {
  PHOPT_QDUP_CANDIDATE_MANAGER m;
  EXPECT_FALSE(m.set_candidate_accepted(drivers[0]));
  EXPECT_FALSE(m.set_candidate_rejected(drivers[0], RDB_DUP_REJECTED_MARGIN));
  EXPECT_FALSE(m.set_user_dup_constraint(drivers[0], 3));
  EXPECT_EQ(m.get_user_dup_constraint(drivers[0]), 0);
  EXPECT_TRUE(m.push_candidate(drivers[0], RDB_DUP_REASON_USER_ASSIGNMENT));
  EXPECT_TRUE(m.set_user_dup_constraint(drivers[0], 3));
  EXPECT_TRUE(m.set_user_dup_constraint(drivers[0], 2));  // the largest stays
  EXPECT_EQ(m.get_user_dup_constraint(drivers[0]), 3);
  EXPECT_FALSE(m.is_user_dup_child(drivers[0]));
  EXPECT_TRUE(m.set_candidate_accepted(drivers[0]));
  EXPECT_TRUE(m.log_duplication(drivers[0], drivers[1]));
  EXPECT_TRUE(m.is_user_dup_child(drivers[0]));
  EXPECT_TRUE(m.is_user_dup_child(drivers[1]));
  EXPECT_EQ(m.get_user_dup_constraint(drivers[1]), 3);
  // Logging under a root that was never accepted or refused is a broken invariant.
  EXPECT_TRUE(m.push_candidate(drivers[2], RDB_DUP_REASON_HIGH_FANOUT));
  try {
    m.log_duplication(drivers[2], drivers[3]);
    ADD_FAILURE() << "no internal error";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_NE(std::string(e.what()).find("m_candidate_is_ordered_map.exists(parent)"), std::string::npos) << e.what();
  }
}

// A root refused in one round and duplicated in a later one is shown as duplicated.
TEST_F(QdupCandidates, RefusedThenDuplicatedIsListedAsDuplicated) {
  PHOPT_QDUP_CANDIDATE_MANAGER m;
  EXPECT_TRUE(m.push_candidate(drivers[1], RDB_DUP_REASON_HIGH_FANOUT));
  EXPECT_TRUE(m.set_candidate_rejected(drivers[1], RDB_DUP_REJECTED_MARGIN));
  EXPECT_TRUE(m.log_duplication(drivers[1], drivers[2]));
  m.report();
  ASSERT_NE(table(), nullptr);
  ASSERT_EQ(table()->get_row_count(), 2u);
  EXPECT_EQ(table()->get_rows()[1], row("d1", RDB_DUP_REASON_HIGH_FANOUT, RDB_DUP_STATUS_ACCEPTED, "5", "2", "2.50"));
}

TEST_F(QdupCandidates, NoTableWhenSwitchedOffOrNothingToList) {
  {
    PHOPT_QDUP_CANDIDATE_MANAGER empty;
    empty.report();
    EXPECT_EQ(table(), nullptr);
  }
  cfg_set_value("phopt_qdup_create_rpt_table", "off");
  PHOPT_QDUP_CANDIDATE_MANAGER m;
  EXPECT_TRUE(m.push_candidate(drivers[0], RDB_DUP_REASON_HIGH_FANOUT));
  host_record::clear();
  m.report();
  EXPECT_EQ(table(), nullptr);
  ASSERT_EQ(host_record::debug_lines("PHOPT").size(), 1u);
  EXPECT_NE(host_record::debug_lines("PHOPT")[0].text.find("No duplicate was made"), std::string::npos);
}

}  // namespace
