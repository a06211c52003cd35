// The search from one register (taps of equal and dividing lengths), the selection in score order
// with used registers skipped, and the grouping of one-bit candidates into multi-bit memories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "phopt.h"
#include "phopt_amu.h"
#include "phopt_design.h"
#include "shiftreg_fixture.h"
#include "tdc_accessories.h"

namespace {

// The output on r31 splits the chain into runs of 32 and 16. Sixteen divides both, so it becomes
// the tap distance and 48 / 16 = 3 taps result. The one at r15 falls inside the first run, where
// the test connects no output.
TEST(ShiftRegisterSearch, ATapAtThirtyTwoAndARunOfSixteenGiveThreeTapsOfSixteen) {
  SR_DESIGN d;
  auto regs = d.chain("r", 48, CDB_TEST_BUILDER::out(d.b().input("in")));
  d.b().output("tap", CDB_TEST_BUILDER::out(regs[31]));
  d.start();
  auto p = d.pass();
  std::vector<CDB_ATOM_NODE*> list;
  p->collect_registers(list);
  p->clear_data();
  ASSERT_TRUE(p->find_shift_register(regs[0], true, false));
  EXPECT_EQ(p->get_tap_distance(), 16);
  EXPECT_EQ(p->get_number_of_taps(), 3);
  const std::vector<CDB_ATOM_OTERM*> taps = {CDB_TEST_BUILDER::out(regs[15]), CDB_TEST_BUILDER::out(regs[31]),
                                             CDB_TEST_BUILDER::out(regs[47])};
  EXPECT_EQ(p->get_tap_oterm_vec(), taps);
  EXPECT_EQ(p->get_first_dff(), regs[0]);
}

// The start moves by the remainder 20 mod 8 = 4. That leaves 24 registers from r4 on, with taps at
// r11, r19 and r27, so the third tap is the second run itself.
TEST(ShiftRegisterSearch, AdjustingTheFirstRegisterMakesTheFirstTapAMultiple) {
  // A first run of 20 and a second run of 8: with adjusting allowed, the start moves 4 on and
  // the 16 left become two taps of 8.
  SR_DESIGN d;
  auto regs = d.chain("r", 28, CDB_TEST_BUILDER::out(d.b().input("in")));
  d.b().output("tap", CDB_TEST_BUILDER::out(regs[19]));
  d.start();
  auto p = d.pass();
  std::vector<CDB_ATOM_NODE*> list;
  p->collect_registers(list);
  p->clear_data();
  ASSERT_TRUE(p->find_shift_register(regs[0], true, true));
  EXPECT_EQ(p->get_first_dff(), regs[4]);
  EXPECT_EQ(p->get_tap_distance(), 8);
  EXPECT_EQ(p->get_number_of_taps(), 3);
  p->clear_data();
  // With adjusting refused, 20 is no multiple of 8, so the result ends with the first run: one tap
  // of 20, and r20 to r27 stay outside it.
  ASSERT_TRUE(p->find_shift_register(regs[0], true, false));
  EXPECT_EQ(p->get_tap_distance(), 20);
  EXPECT_EQ(p->get_number_of_taps(), 1);
}

TEST(ShiftRegisterSearch, MiddleRegistersAreNoStartAndUsedOnesAreSkipped) {
  SR_DESIGN d(25, {{"phopt_shiftreg_debug", "on"}});
  auto regs = d.chain("r", 40, CDB_TEST_BUILDER::out(d.b().input("in")));
  d.start();
  auto p = d.pass();
  std::vector<CDB_ATOM_NODE*> list;
  p->collect_registers(list);
  p->clear_data();
  // r5 is fed by r4 of the same chain, so it is refused as a start and the reason is logged once.
  EXPECT_FALSE(p->find_shift_register(regs[5], false, false));
  EXPECT_EQ(sr_debug_lines("  Middle of shift register").size(), 1u);
  // The search set the reference terminals the test compares against.
  EXPECT_TRUE(p->middle_of_shift_register(regs[5]));
  EXPECT_FALSE(p->middle_of_shift_register(regs[0]));
  // The whole pass: one candidate from r0; the other scored registers of the chain are used.
  EXPECT_TRUE(p->Run());
  // The candidate from r0 takes in all 40 registers, which is why later starts such as r1 are
  // reported as used and add no second candidate.
  EXPECT_EQ(p->get_candidates().size(), 1u);
  EXPECT_EQ(p->get_candidates().front().m_first_dff, regs[0]);
  EXPECT_GE(sr_debug_lines("Register r").size(), 20u);
  // The text runs on past the name so that r1 does not also match r10 to r19.
  EXPECT_EQ(sr_debug_lines("Register r1 is already used").size(), 1u);
  // Names count from 0 and positions from 1, so r39 is the 40th and last register.
  EXPECT_EQ(sr_debug_lines("   * marked register r39 (40 in sr)").size(), 1u);
  EXPECT_EQ(sr_debug_lines("Created 1 out of 1 candidate shift registers.").size(), 1u);
}

// Two one-bit chains of equal length but with different inputs either share one memory or stay
// apart. A different source alone does not keep them apart, as the first case shows.
TEST(ShiftRegisterSearch, GroupingBySourcesHierarchyAndPlacement) {
  struct CASE {
    const char* what;
    const char* second_prefix;  // name prefix of the second chain
    int second_y;               // row of the second chain (the first is on row 0)
    const char* merge;          // "phopt_shift_reg_placement_aware_merge"
    int groups;
  };
  // With placement awareness off, the hierarchy prefix decides. With it on, the distance decides
  // instead: different prefixes merge at 4 rows apart, while equal prefixes stay separate at 5.
  const std::vector<CASE> cases = {
      {"same hierarchy", "top|", 1, "off", 1},
      {"other hierarchy", "other|", 1, "off", 2},
      {"placement-aware, 4 apart", "other|", 4, "on", 1},
      {"placement-aware, 5 apart", "top|", 5, "on", 2},
  };
  for (const CASE& c : cases) {
    SR_DESIGN d(25, {{"phopt_shift_reg_placement_aware_merge", c.merge}});
    d.chain("top|a", 64, CDB_TEST_BUILDER::out(d.b().input("in0")), 0, 0);
    d.chain(std::string(c.second_prefix) + "b", 64, CDB_TEST_BUILDER::out(d.b().input("in1")), 0, c.second_y);
    d.start();
    auto p = d.pass();
    EXPECT_TRUE(p->Run());
    // Both numbers in the message count groups after merging, so a merged pair reads 1 out of 1,
    // not 1 out of 2.
    const std::string line = "Created " + std::to_string(c.groups) + " out of " + std::to_string(c.groups) +
                             " candidate shift registers.";
    EXPECT_EQ(sr_debug_lines(line).size(), 1u) << c.what;
  }
}

TEST(ShiftRegisterSearch, FmaxReportsFrameThePassWhenAskedFor) {
  for (const char* value : {"off", "on"}) {
    SR_DESIGN d(25, {{"report_fmax_per_phase", value}});
    d.chain("r", 40, CDB_TEST_BUILDER::out(d.b().input("in")));
    d.start();
    auto p = d.pass();
    EXPECT_TRUE(p->Run());
    // One report is expected at the start of the pass and one at its finish, hence two frames or
    // none.
    size_t frames = 0;
    for (const std::string& r : tdc_get_accessories()->get_reports())
      if (r.rfind("Fmax (Start shift-register inference)", 0) == 0 || r.rfind("Fmax (Finish shift-register inference)", 0) == 0)
        ++frames;
    EXPECT_EQ(frames, std::string(value) == "on" ? 2u : 0u) << value;
  }
}

// Four chains of 20 on neighbouring rows go through the whole phase, entered by phopt() instead of
// by a pass object, and must end up in one four-bit group.
TEST(ShiftRegisterSearch, PhaseOneRunsThePassAfterItsDispatchPasses) {
  SR_DESIGN d(25, {{"phopt_shift_reg_placement_aware_extra_regs", "off"}});
  for (int w = 0; w < 4; ++w) {
    CDB_ATOM_NODE* in = d.b().input("in" + std::to_string(w));
    d.b().place(in, 0, static_cast<float>(w));
    d.chain("c" + std::to_string(w) + "_", 20, CDB_TEST_BUILDER::out(in), 1, w);
  }
  d.start(false);
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_APL_BLE), 1);
  EXPECT_EQ(sr_debug_lines("Created 1 out of 1 candidate shift registers.").size(), 1u);
  // Adding the result of is_lutram() counts the LUTRAM atoms left in the netlist; 4 + 2 * 4 = 12
  // are expected.
  size_t columns = 0;
  for (CDB_ATOM_NODE* a : d.netlist()->nodes()) columns += a->is_lutram();
  EXPECT_EQ(columns, 4u + 2 * 4);
  // The phase must leave neither singleton behind once phopt() returns.
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
  EXPECT_EQ(PHOPT_AMU::Get(), nullptr);
}

TEST(ShiftRegisterSearch, NothingToFindStopsEarly) {
  SR_DESIGN d;
  d.chain("short", 5, CDB_TEST_BUILDER::out(d.b().input("in")));
  d.start();
  auto p = d.pass();
  // Finding nothing is still a success: Run() returns true, but it leaves before the creation and
  // finish messages.
  EXPECT_TRUE(p->Run());
  EXPECT_EQ(sr_debug_lines("No shift-register candidates found. Stop shift-register inference").size(), 1u);
  EXPECT_TRUE(sr_debug_lines("Created").empty());
  EXPECT_TRUE(sr_debug_lines("Finish PHOPT shift-register inference").empty());
}

}  // namespace
