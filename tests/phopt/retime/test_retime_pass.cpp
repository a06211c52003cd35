// The retiming pass object: settings per family and phase, the once-per-process values, the atom
// observers that keep the flop records in step, and the per-LUT move records.
#include <gtest/gtest.h>

#include <sstream>

#include "amm_atom_mod_utility.h"
#include "cfg.h"
#include "host_record.h"
#include "fitapi_msgs_common.h"
#include "khd_root.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_retime.h"
#include "retime_fixture.h"

namespace {

// Each test builds the same small pipeline of flop, LUT and flop, and most then call start() for a
// family and phase before making a PHOPT_RETIME on it. Options go into the configuration ahead of
// the pass that should see them. Checks that need the atom observers or the per-LUT records run
// between Init() and UnInit(), while those on limits, device and slack use a pass that was only
// constructed.
class RetimePassObject : public RETIME_FIXTURE {
 protected:
  // clk, d -> f0 -> l -> f1 -> o
  void build() {
    CDB_ATOM_OTERM* c = b.out(b.input("clk"));
    f0 = b.ff("f0", b.out(b.input("d")), c);
    // Mask 0x1 on one input gives 1 only for input 0, so l inverts f0.
    l = b.lut("l", {b.out(f0)}, 0x1);
    f1 = b.ff("f1", b.out(l), c);
    b.output("o", b.out(f1));
  }
  // Null until build() runs. The netlist owns the atoms, so a pointer must not be followed once
  // its atom is deleted.
  CDB_ATOM_NODE *f0 = nullptr, *l = nullptr, *f1 = nullptr;
};

// The per-LUT record in its attribute map: a failed move, a last try, and an atom without record.
TEST_F(RetimePassObject, LutRecordDumpText) {
  build();
  AMM_ATOM_MOD_UTILITY amu(b.netlist());
  AMM_ATOM_ATTR_SPARSE<RTM_LUT_INFO> info("Forward Retime Failure Info", &amu);
  std::ostringstream os;
  info.dump(os, l);
  RTM_LUT_INFO tried;
  tried.slack = -40;
  tried.gain = 12;
  tried.direction = true;
  info.set(l, tried);
  info.dump(os, l);
  // Slack and gain keep their values here, yet the last dump shows only the failure text: the
  // failed flag takes precedence over the numbers.
  tried.failed = true;
  info.set(l, tried);
  info.dump(os, l);
  EXPECT_EQ(os.str(),
            "Forward Retime Failure Info : NA\n"
            "Forward Retime Failure Info : { -40, 12, 1 }\n\n"
            "Forward Retime Failure Info : Move Failed!\n\n");
}

TEST_F(RetimePassObject, NonCriticalAcceptLimitByFamilyAndPhase) {
  build();
  cfg_set_value("phopt_low_effort_post_apl_ble_retime", "on");
  struct ROW {
    int family;
    PHOPT_STRATEGY_TYPE phase;
    int limit;
    bool inv_luts;
  };
  // With the low-effort option on, the limit drops to 20 only for families 25 and 45 in the
  // POST_APL_BLE phase. Family 25 in another phase, or family 15 or 47 in that same phase, keeps
  // 250. Inverter LUTs depend on the phase instead: only the POST_QUENCH row turns them off.
  const ROW rows[] = {{25, PHOPT_STRATEGY_POST_APL_BLE, 20, true}, {45, PHOPT_STRATEGY_POST_APL_BLE, 20, true},
                      {25, PHOPT_STRATEGY_POST_QUENCH, 250, false}, {25, PHOPT_STRATEGY_PRE_APL_BLE, 250, true},
                      {15, PHOPT_STRATEGY_POST_APL_BLE, 250, true}, {47, PHOPT_STRATEGY_POST_APL_BLE, 250, true}};
  for (const ROW& r : rows) {
    start(r.family, r.phase);
    PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_EQ(pass.get_max_non_crit_accepts(), r.limit) << r.family << " " << r.phase;
    EXPECT_EQ(pass.get_create_inv_luts(), r.inv_luts) << r.family << " " << r.phase;
    EXPECT_EQ(pass.get_max_queue_size(), INT_MAX);
    EXPECT_EQ(pass.get_msg_level(), 3);
    ASSERT_NE(pass.get_device(), nullptr);
    EXPECT_EQ(pass.get_device()->family(), r.family);
    // The next row calls start() again with another family, so the process-wide objects of this
    // row are torn down first.
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    PHOPT_DESIGN::Delete();
  }
  // An explicit limit wins over the one chosen by family and phase.
  cfg_set_value("phopt_retime_max_non_crit_accepts", "7");
  cfg_set_value("phopt_rtm_debug_msg", "on");
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_EQ(pass.get_max_non_crit_accepts(), 7);
  EXPECT_EQ(pass.get_msg_level(), 2);
}

// The partial-reconfiguration warning is posted by the first run's start only, and the smallest
// LUT delay is taken once per process.
TEST_F(RetimePassObject, ProcessWideWarningAndSmallestLutDelayOnce) {
  build();
  KHD_ROOT::get()->add_partition("pr", "top|pr", true);
  start(25);
  ASSERT_TRUE(PHOPT_DESIGN::Get()->has_pr_partition());
  // INT_MAX means not measured yet; constructing the first pass replaces it, before any Init().
  EXPECT_EQ(PHOPT_RETIME::get_min_lut_delay(), INT_MAX);
  PHOPT_RETIME first(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  const int delay = PHOPT_RETIME::get_min_lut_delay();
  EXPECT_LT(delay, INT_MAX);
  EXPECT_GE(delay, 0);
  // Counts over the whole message log, which is not cleared in between, so a total that stays at 1
  // shows that neither a second pass nor a rerun of the first posted again.
  auto warnings = [] {
    size_t n = 0;
    for (const auto& m : host_record::messages()) n += m.id == FITAPI_MSGS_COMMON::FITAPI_PHOPT_RTM_DISABLED_FOR_PR_ID;
    return n;
  };
  first.Init();
  first.UnInit();
  EXPECT_EQ(warnings(), 1u);
  PHOPT_RETIME second(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  second.Init();
  second.UnInit();
  first.Init();
  first.UnInit();
  EXPECT_EQ(warnings(), 1u);
  EXPECT_EQ(PHOPT_RETIME::get_min_lut_delay(), delay);
}

TEST_F(RetimePassObject, NoWarningWithoutPartialReconfiguration) {
  build();
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass.Init();
  pass.UnInit();
  for (const auto& m : host_record::messages())
    EXPECT_NE(m.id, FITAPI_MSGS_COMMON::FITAPI_PHOPT_RTM_DISABLED_FOR_PR_ID);
}

// New flops join the manager's changed atoms and get records at the next refresh; a deleted flop's
// record expires at once; the counters follow.
TEST_F(RetimePassObject, ObserversKeepTheFlopRecordsInStep) {
  build();
  start(25, PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass.Init();
  EXPECT_TRUE(pass.observers_attached());
  PHOPT_RTM_FLOP_MGR* mgr = pass.get_flop_mgr();
  ASSERT_NE(mgr, nullptr);
  EXPECT_TRUE(mgr->is_tracking());
  mgr->CollectFlops(100, INT_MAX, 0);
  PHOPT_RTM_FLOP* rec = mgr->GetFlop(f0);
  ASSERT_NE(rec, nullptr);
  AMM_ATOM_MOD_UTILITY* amu = PHOPT_DESIGN::Get()->get_amu();
  // Edits go through the design's own utility, the one the pass observes. The LUT counter is a net
  // count: 1 after this creation, 0 again after the deletion.
  CDB_ATOM_NODE* lut = amu->create_atom(CDB_BASIC_LCELL_COMB, DB_COMB_OUT, l, "l2");
  EXPECT_EQ(pass.m_luts_added, 1u);
  EXPECT_EQ(pass.m_flops_added, 0u);
  amu->delete_atom(lut);
  EXPECT_EQ(pass.m_luts_added, 0u);
  amu->delete_atom(f0);
  // The record outlives its atom, marked expired.
  EXPECT_TRUE(PHOPT_RTM_FLOP::IsExpired(rec));
  // Detaching also empties the manager's slots, so the expired record has to be examined before
  // this call.
  pass.UnInit();
  EXPECT_FALSE(pass.observers_attached());
  EXPECT_FALSE(mgr->is_tracking());
  EXPECT_EQ(mgr->get_slot_count(), 0u);
  // Detached: later edits reach no record.
  amu->delete_atom(l);
  EXPECT_EQ(pass.m_luts_added, 0u);
}

TEST_F(RetimePassObject, PerLutMoveRecords) {
  build();
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass.Init();
  RTM_LUT_INFO info;
  EXPECT_FALSE(pass.GetRetimeLUTInfo(l, true, &info));
  EXPECT_EQ(info.slack, INT_MAX);
  EXPECT_EQ(info.gain, INT_MAX);
  PHOPT_RETIME::RTM_PAIR pair;
  // The pair names the LUT by its output term, while the lookups take the LUT atom itself.
  pair.lut = b.out(l);
  pair.slack = -40;
  pair.gain = 12;
  pair.forward = true;
  pass.SetRetimeLUTInfo(pair);
  ASSERT_TRUE(pass.GetRetimeLUTInfo(l, true, &info));
  EXPECT_EQ(info.slack, -40);
  EXPECT_EQ(info.gain, 12);
  EXPECT_TRUE(info.direction);
  // Records are kept per direction: the forward one just stored is not found by a backward lookup.
  EXPECT_FALSE(pass.GetRetimeLUTInfo(l, false, &info));
  // Marking a failure needs an existing record in that direction that has not failed yet. The
  // repeat below breaks the second condition, and the backward call breaks the first.
  pass.SetFailedMove(l, true);
  ASSERT_TRUE(pass.GetRetimeLUTInfo(l, true, &info));
  EXPECT_TRUE(info.failed_move());
  try {
    pass.SetFailedMove(l, true);
    ADD_FAILURE() << "second failure accepted";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "found && !prev_info.failed_move()");
  }
  EXPECT_THROW(pass.SetFailedMove(l, false), MSG_INTERNAL_ERROR_EXCEPTION);
  bool direction = false;
  EXPECT_FALSE(pass.IsRetimedLUT(l, &direction));
  pass.SetRetimedLUT(l, true);
  EXPECT_TRUE(pass.IsRetimedLUT(l, &direction));
  EXPECT_TRUE(direction);
  // Marking the LUT as retimed dropped its forward record, failure included.
  EXPECT_FALSE(pass.GetRetimeLUTInfo(l, true, &info));
  EXPECT_FALSE(pass.IsRetimedLUT(f0, &direction));
  // A deleted LUT loses its records.
  pass.SetRetimeLUTInfo(pair);
  // The record was stored again just above, so the miss that follows is due to the deletion and
  // not to SetRetimedLUT.
  PHOPT_DESIGN::Get()->get_amu()->delete_atom(l);
  EXPECT_FALSE(pass.GetRetimeLUTInfo(l, true, &info));
  // The map is keyed by atom id. A flop absent from it counts as unchanged, but with a null map
  // even f0 counts as changed.
  std::map<int, CDB_ATOM_NODE*> changed = {{static_cast<int>(f1->get_id()), f1}};
  EXPECT_TRUE(pass.IsChangedFlop(f1, &changed));
  EXPECT_FALSE(pass.IsChangedFlop(f0, &changed));
  EXPECT_TRUE(pass.IsChangedFlop(f0, nullptr));
  pass.UnInit();
}

TEST_F(RetimePassObject, SlackContinuityCheck) {
  build();
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  start(25);
  {
    // The option is still unset here, so this call must leave no text and must not advance the try
    // count expected below.
    PHOPT_RETIME off(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    off.check_slack();
  }
  cfg_set_value("phopt_check_slack_discontinuity", "on");
  PHOPT_RETIME on(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  on.check_slack();
  std::vector<std::string> texts;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text != "LevelDbg") texts.push_back(line.text);
  EXPECT_EQ(texts, std::vector<std::string>{"Check-slack OK (try_cnt: 1)"});
}

}  // namespace
