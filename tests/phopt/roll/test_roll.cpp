// LUT input rolling: the most critical input moves to the highest free allowed pin, the LUT's
// function and connections stay, a marker undoes the rotations, and the roller offers one roll
// solution for a combinational LUT driver only.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "../apply/apply_test_util.h"
#include "cfg.h"
#include "msg_debug.h"
#include "phopt_apply_driver.h"
#include "phopt_ctree.h"
#include "phopt_roller.h"
#include "pti_dem_misc.h"

namespace {

// The port value a pin shows while it has no saved rotation; the tests compare rotation() with it
// to see whether an input was moved or put back.
constexpr int NO_PORT = 29241;

// Gives each test a three-input LUT fed by three flip-flops that share one data pin. The path into
// DATAA crosses one more LUT, which also gets extra delay, while DATAB and DATAC come straight
// from their flip-flops, so DATAA has the worst slack.
class Roll : public APPLY_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("tdc_clock_period", "4000");
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    for (int k = 0; k < 3; ++k) s[k] = b.ff("s" + std::to_string(k), b.out(d), b.out(clk));
    slow = b.lut("slow", {b.out(s[0])}, 0x1);
    lut = b.lut("lut", {b.out(slow), b.out(s[1]), b.out(s[2])}, 0x96);
    q = b.ff("q", b.out(lut), b.out(clk));
    labs = install_facade(2);
    EXPECT_TRUE(labs->add_atom_to_lab(lut, 0, 0, 0));
    EXPECT_TRUE(labs->add_atom_to_lab(slow, 1, 0, 0));
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing();
    // The path through DATAA is the critical one.
    add_lut_delay(slow, 1500, false);
    start_engine();
  }
  // Takes an offset from DB_DATAA, not a port type: rotation(1) reads the rotation saved on DATAB.
  // The result is a port type or NO_PORT.
  int rotation(int i) const {
    return PTI_DEM_MISC::get_saved_pin_rotation(lut->get_input_term_by_type(DB_DATAA + i));
  }

  CDB_ATOM_NODE* s[3] = {};
  CDB_ATOM_NODE* slow = nullptr;
  CDB_ATOM_NODE* lut = nullptr;
  CDB_ATOM_NODE* q = nullptr;
  HOST_LAB_MANAGER* labs = nullptr;
};

}  // namespace

TEST_F(Roll, CriticalInputTakesTheHighestFreePinAndUndoRestoresEveryPin) {
  const CDB_LUTMASK mask = lut->get_lutmask();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  // Taken before the roll, so that going back to it covers every change do_roll makes.
  PHOPT_CTREE_MARKER* m = tree->get_marker();
  PHOPT_ROLL2 roll(1);
  ASSERT_TRUE(roll.do_roll(lut, engine->get_wns_map()));
  // With k data ports the highest pin is DB_DATAA + k - 1; for k = 6 that is offset 5, DATAF.
  const int k = PHOPT_DESIGN::Get()->get_lut_max_data_ports();
  EXPECT_EQ(rotation(0), DB_DATAA + k - 1) << "the critical input goes to the top pin";
  std::set<int> pins;
  // An input without a rotation still occupies its own pin, so that pin is counted. If only DATAA
  // moves, say to DATAF, the set is DATAF, DATAB, DATAC; a clash would shrink it below three.
  for (int i = 0; i < 3; ++i) pins.insert(rotation(i) == NO_PORT ? DB_DATAA + i : rotation(i));
  EXPECT_EQ(pins.size(), 3u) << "no two inputs share a pin";
  EXPECT_EQ(lut->get_lutmask(), mask) << "the function is left as it is";
  EXPECT_EQ(lut->get_input_term_by_type(DB_DATAA)->get_source(), b.out(slow)) << "connections stay";
  EXPECT_FALSE(phopt_debug_lines("input:DATAA rolled to input:").empty());

  tree->goto_marker(m);
  tree->free_marker(m);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rotation(i), NO_PORT) << i;
}

// Both LUTs sit in LABs: after quench the roll still changes the delays, the critical input now
// arriving on a faster pin, and the undo gives every delay back.
TEST_F(Roll, RollingALutInALabChangesItsInputDelaysAndTheUndoRestoresThem) {
  // Looks the timing node and edge up again on each call, so the value read is the one current
  // after a roll or an undo.
  auto ic_delay = [&](int i) {
    TDB_NODE* node = tdb_api()->get_tdb_node_from_iterm(lut->get_input_term_by_type(DB_DATAA + i));
    return tdb_api()->get_input_ic_edge(node)->get_max_delay();
  };
  // The lowest worst slack over all clock domains: slacks of -300 and 120 give -300. A larger
  // result is better timing, hence the EXPECT_GT after the roll.
  auto cost = [&] {
    int worst = INT_MAX;
    for (const auto& [domain, values] : tdb_api()->get_wns_map()) worst = std::min(worst, values.m_worst_slack);
    return worst;
  };
  const int delays[3] = {ic_delay(0), ic_delay(1), ic_delay(2)};
  const int before = cost();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* m = tree->get_marker();
  PHOPT_ROLL2 roll(1);
  ASSERT_TRUE(roll.do_roll(lut, engine->get_wns_map()));
  EXPECT_LT(ic_delay(0), delays[0]);
  EXPECT_GT(cost(), before);
  tree->goto_marker(m);
  tree->free_marker(m);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ic_delay(i), delays[i]) << i;
  EXPECT_EQ(cost(), before);
}

TEST_F(Roll, RefusalsLeaveTheLutAlone) {
  PHOPT_ROLL2 roll(0);
  EXPECT_FALSE(roll.do_roll(nullptr, engine->get_wns_map()));
  // An input whose timing node is excluded makes the whole LUT unrollable.
  TDB_NODE* node = tdb_api()->get_tdb_node_from_iterm(lut->get_input_term_by_type(DB_DATAB));
  // The flag goes on DATAB, not on the critical DATAA, which shows that one excluded input is
  // enough for a refusal. It is cleared again once do_roll has returned.
  node->get_netlist()->set_node_flag_bits(node->get_id(), TDB_NODE_FLAG_EXCLUDED, true);
  EXPECT_FALSE(roll.do_roll(lut, engine->get_wns_map()));
  node->get_netlist()->set_node_flag_bits(node->get_id(), TDB_NODE_FLAG_EXCLUDED, false);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rotation(i), NO_PORT);
  // Offset 7 is the last one expected to have a name; the next offset and a port value of 3 both
  // give the fallback text, spelled as the code returns it.
  EXPECT_STREQ(PHOPT_ROLL2::pin_name(DB_DATAA + 7), "DATAH");
  EXPECT_STREQ(PHOPT_ROLL2::pin_name(DB_DATAA + 8), "UNKNOW");
  EXPECT_STREQ(PHOPT_ROLL2::pin_name(3), "UNKNOW");
}

TEST_F(Roll, RollerOffersOneSolutionForLutDriversOnly) {
  PHOPT_ROLLER roller;
  EXPECT_TRUE(roller.neutral_ok());
  // The flip-flop q is the counterexample: its output must yield an empty list, and the loop then
  // moves on before touching solns[0].
  for (CDB_ATOM_NODE* driver : {lut, q}) {
    PHOPT_APPLY_DRIVER drv;
    drv.m_oterm = b.out(driver);
    std::vector<PHOPT_APPLY_SOLN*> solns;
    roller.generate_solutions(engine.get(), &drv, solns);
    ASSERT_EQ(solns.size(), driver == lut ? 1u : 0u);
    if (solns.empty()) continue;
    EXPECT_STREQ(solns[0]->name(), "ROLL");
    solns[0]->m_oterm = b.out(lut);
    // EXPECT rather than ASSERT from here on, so a failed check still reaches the delete; the
    // solution belongs to the caller.
    EXPECT_TRUE(solns[0]->implement());
    EXPECT_NE(rotation(0), NO_PORT);
    delete solns[0];
  }
}
