// ROMs under formal verification: outside a black box a ROM stays logic with one warning and one
// suggested-ROM row per instance in a run; inside one it is inferred and listed as a
// black-boxed ROM; tables left empty are removed.
#include <gtest/gtest.h>

#include "cdb_sgate_operator.h"
#include "msg_debug.h"
#include "rdb_report.h"
#include "rdb_synth_texts.h"
#include "rom_fixture.h"
#include "sfv_blackbox.h"

using namespace rom_test;

namespace {

// One registered 4 x 2 ROM whose multiplexers carry the instance name at `path`.
void build_named_rom(ROM_RUN& run, const std::string& path) {
  run.facade.set_report(RDB_REPORT::get_default_report());
  SGATE_SIG clk = run.b.input("clk");
  std::vector<SGATE_SIG> a = run.b.input_bus("a", 2);
  HDB_INSTANCE_NAME* name = run.b.name(path);
  name->set_location("rom.v", 12);
  for (unsigned bits : {0b1001u, 0b0110u}) {
    CDB_SGATE_OPERATOR* m = run.b.op_mux(a, constants(bits, 4), "rom");
    m->set_instance_name(name);
    run.b.output("q" + std::to_string(bits), run.b.dff(m->get_oterm(0), clk));
  }
}

RDB_TABLE_OBJECT* fv_table(const char* title) {
  RDB_REPORT* report = RDB_REPORT::get_default_report();
  RDB_FOLDER_OBJECT* current = report->get_current_folder();
  RDB_FOLDER_OBJECT* folder =
      rdb_get_folder_by_name(current, current->get_name() + " " + RDB_SYNTH_FORMAL_VERIFICATION_SUB_FOLDER, false);
  return folder != nullptr ? folder->find_table(title) : nullptr;
}

int count_messages(unsigned id) {
  int n = 0;
  for (const auto& m : host_record::messages()) n += m.id == id;
  return n;
}

class RomFormalVerification : public testing::Test {
 protected:
  void SetUp() override {
    MSG_D::set_channel_level("INFER", 2);
    CDB_SGATE_NETLIST::set_formal_verification_on(true);
  }
  void TearDown() override { CDB_SGATE_NETLIST::set_formal_verification_on(false); }
};

TEST_F(RomFormalVerification, RomOutsideBlackBoxesIsWarnedAndListedOncePerInstance) {
  ROM_RUN run;
  build_named_rom(run, "top|rom_inst");
  for (int call = 0; call < 2; ++call) {
    run.infer();
    EXPECT_TRUE(components(run.netlist).empty());
    EXPECT_TRUE(has_line("Replaced 0 ROMs out of 1 potential ROMs. Rejected 0 for family requirement, 0 for "
                         "legality, 0 for timing, 1 for fv"));
    host_record::clear();
    if (call == 0) {
      RDB_TABLE_OBJECT* table = fv_table(RDB_SYNTH_FV_SUGGESTED_ROM_INST);
      ASSERT_NE(table, nullptr);
      ASSERT_EQ(table->get_row_count(), 1u);
      EXPECT_EQ(table->get_rows()[0],
                (std::vector<std::string>{"top|rom_inst", "4", "2", "orvsyncram", "rom.v", "12"}));
      EXPECT_EQ(fv_table(RDB_SYNTH_FV_BLACKBOX), nullptr);  // stayed empty: removed
    }
  }
  EXPECT_EQ(fv_table(RDB_SYNTH_FV_SUGGESTED_ROM_INST)->get_row_count(), 1u);
}

TEST_F(RomFormalVerification, WarningIsPostedOnceWithItsSize) {
  ROM_RUN run;
  build_named_rom(run, "top|warned");
  for (int call = 0; call < 2; ++call) run.infer();
  EXPECT_EQ(count_messages(276030u), 1);
}

// A second run in the same process (another design, another inferencer) warns and lists again, as
// the first did.
TEST_F(RomFormalVerification, EveryRunWarnsAboutItsOwnRoms) {
  for (int round = 1; round <= 2; ++round) {
    ROM_RUN run;
    build_named_rom(run, "top|rerun");
    run.infer();
    EXPECT_EQ(count_messages(276030u), round);
    EXPECT_EQ(fv_table(RDB_SYNTH_FV_SUGGESTED_ROM_INST)->get_row_count(), static_cast<size_t>(round));
  }
}

TEST_F(RomFormalVerification, RomInsideABlackBoxIsInferredAndListed) {
  SFV_BLACKBOX_DECISION::mark("top|bb");
  ROM_RUN run;
  build_named_rom(run, "top|bb|rom_inst");
  run.infer();
  EXPECT_EQ(components(run.netlist).size(), 1u);
  RDB_TABLE_OBJECT* table = fv_table(RDB_SYNTH_FV_BLACKBOX);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->get_row_count(), 1u);
  EXPECT_EQ(table->get_rows()[0], (std::vector<std::string>{"top|bb", "ROM"}));
  EXPECT_EQ(fv_table(RDB_SYNTH_FV_SUGGESTED_ROM_INST), nullptr);
  EXPECT_EQ(count_messages(276030u), 0);
}

}  // namespace
