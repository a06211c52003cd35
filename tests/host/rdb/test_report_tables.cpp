// Report folders and tables as synthesis steps fill them.
#include <gtest/gtest.h>

#include "host_record.h"
#include "kcu_report_table.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"

namespace {

// The sub-folder's name repeats its parent's: under "Synthesis" it becomes "Synthesis Formal
// Verification". Leaving out the last argument lets the lookup create the folder when it is
// absent.
RDB_FOLDER_OBJECT* fv_folder() {
  RDB_FOLDER_OBJECT* current = RDB_REPORT::get_default_report()->get_current_folder();
  return rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER);
}

TEST(ReportTables, FindOrCreateByTitleAndShortRowsReadBack) {
  RDB_FOLDER_OBJECT* folder = fv_folder();
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(rdb_get_folder_by_name(RDB_REPORT::get_default_report()->get_current_folder(), folder->get_name()),
            folder);
  // Four columns set the widest row the table accepts. The first row has only two cells and is
  // stored as those two, without padding.
  std::vector<std::string> cols{RDB_SYNTH_FV_BLACKBOXED_ENTITY, RDB_SYNTH_FV_BLACKBOX_TYPE, "File", "Line"};
  RDB_TABLE_OBJECT* t = kcu_get_table_object(folder, RDB_SYNTH_FV_BLACKBOX, cols);
  kcu_add_data_row_to_report_table({"top|rom_unit", "ROM"}, t);
  // The shift-register side asks for the same title and gets the same table.
  RDB_TABLE_OBJECT* again = kcu_get_table_object(folder, RDB_SYNTH_FV_BLACKBOX, {"other"});
  // The title alone decides which table is returned; the column list {"other"} of the second
  // request is dropped, as the check of the columns below confirms.
  EXPECT_EQ(again, t);
  kcu_add_data_row_to_report_table({"top|sr_unit", "Shift Register", "top.v", "7"}, again);
  kcu_add_data_row_to_report_table({"a", "b", "c", "d", "e"}, again);  // too long: refused

  ASSERT_EQ(t->get_columns(), cols);
  ASSERT_EQ(t->get_row_count(), 2u);
  EXPECT_EQ(t->get_rows()[0], (std::vector<std::string>{"top|rom_unit", "ROM"}));
  EXPECT_EQ(t->get_rows()[1][3], "7");
  // The refused row of five cells leaves the row count at 2 and is reported as an error rather
  // than thrown.
  ASSERT_EQ(host_record::errors().size(), 1u);
  EXPECT_NE(host_record::errors()[0].find("exceeds its 4 columns"), std::string::npos);
  // Each nesting level indents by two spaces and cells are joined with "|". Hierarchy paths
  // contain the same character, so a dumped row can't be split back into cells reliably.
  EXPECT_EQ(RDB_REPORT::get_default_report()->dump(),
            "folder Synthesis\n"
            "  folder Synthesis Formal Verification\n"
            "    table Black Boxes for Formal Verification\n"
            "      # Black-Boxed Entity|Black-Box Type|File|Line\n"
            "      top|rom_unit|ROM\n"
            "      top|sr_unit|Shift Register|top.v|7\n");
}

// Two tables start out alike and only one gets a row, so the removal has to depend on the row
// count.
TEST(ReportTables, EmptyTableIsRemovedAndPointerNulled) {
  RDB_FOLDER_OBJECT* folder = fv_folder();
  RDB_TABLE_OBJECT* empty = kcu_get_table_object(folder, RDB_SYNTH_FV_SUGGESTED_ROM_INST, {"a"});
  RDB_TABLE_OBJECT* full = kcu_get_table_object(folder, RDB_SYNTH_FV_SUGGESTED_SR_INST, {"a"});
  kcu_add_data_row_to_report_table({"x"}, full);
  // The pointer is passed by reference: it becomes null when the table is removed and stays as it
  // was when the table has rows.
  kcu_check_and_remove_empty_table(empty);
  kcu_check_and_remove_empty_table(full);
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(full, folder->find_table(RDB_SYNTH_FV_SUGGESTED_SR_INST));
  EXPECT_EQ(folder->find_table(RDB_SYNTH_FV_SUGGESTED_ROM_INST), nullptr);
  EXPECT_EQ(folder->get_children().size(), 1u);  // the empty one is gone
  // This table has no columns, so there is no width to exceed and a row of two cells is accepted.
  RDB_TABLE_OBJECT* made = folder->add_table(rdb_create_table("made"));
  EXPECT_TRUE(made->add_row(rdb_create_row({"any", "width"})));
  EXPECT_EQ(folder->find_table("made"), made);
  // A null table pointer is accepted and ignored, and a null folder yields a null table, so
  // callers without a report folder need no check of their own.
  RDB_TABLE_OBJECT* none = nullptr;
  kcu_check_and_remove_empty_table(none);
  EXPECT_EQ(kcu_get_table_object(nullptr, "t", {}), nullptr);
}

// With false as the last argument the lookup only searches; the root must have no children
// afterwards, or the failed search would have left a folder behind.
TEST(ReportTables, MissingFolderIsNotCreatedOnRequest) {
  RDB_FOLDER_OBJECT* root = RDB_REPORT::get_default_report()->get_current_folder();
  EXPECT_EQ(rdb_get_folder_by_name(root, "absent", false), nullptr);
  EXPECT_TRUE(root->get_children().empty());
}

}  // namespace
