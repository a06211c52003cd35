// The move transaction: snapshots under markers, the acceptance rule, rollback to the last
// accepted snapshot inside an outer marker (exact fingerprint), the pass's counters and
// notifications, and the protocol's internal errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "msg_internal_error.h"
#include "phopt_rtm_state.h"
#include "retime_fixture.h"

namespace {

// A pass that counts its notifications.
struct STUB_PASS : PHOPT_RETIME_BASE<CDB_ATOM_NODE*> {
  void SetRetimedLUT(CDB_ATOM_NODE*, bool) override { ++retimed; }
  void SetFailedMove(CDB_ATOM_NODE*, bool) override { ++failed; }
  int retimed = 0;
  int failed = 0;
};

using STATE = PHOPT_RTM_STATE<CDB_ATOM_NODE*>;

class RtmState : public RETIME_FIXTURE {
 protected:
  // The margin design at a period it fails, with the reference map and records of b and q.
  void SetUp() override {
    RETIME_FIXTURE::SetUp();
    cfg_set_value("tdc_clock_period", "500");
    cfg_set_value("phopt_rtm_cost_check", "on");
    x = build_margin_design();
    start(25);
    pass = std::make_unique<STUB_PASS>();
    tdb_api()->update_timing_graph();
    pass->m_wns_map = tdb_api()->get_wns_map();
    ASSERT_LT(PHOPT_TDB_API::get_wns_cost(pass->m_wns_map), 0);
    fb = std::make_unique<PHOPT_RTM_FLOP>(x.b);
    fq = std::make_unique<PHOPT_RTM_FLOP>(x.q);
    for (PHOPT_RTM_FLOP* f : {fb.get(), fq.get()}) f->ComputeCostInt(pass->m_wns_map, true, true, false);
    tree = PHOPT_AMU::Get()->ctree();
  }
  void TearDown() override {
    fb.reset();
    fq.reset();
    pass.reset();
    RETIME_FIXTURE::TearDown();
  }
  CDB_ATOM_OTERM* key() { return b.out(x.l); }
  // The cell edge of l from DATAB, the input on the worst path.
  TDB_EDGE* worst_edge() {
    return PHOPT_TDB_API::get_fwd_cell_edge(tdb_api()->get_tdb_node_from_iterm(x.l->get_input_term_by_type(DB_DATAB)));
  }
  int lut_delay() { return phopt_read_cell_delay(worst_edge()).delays[0]; }
  // A tracked change of every delay of that edge.
  void add_worst_delay(int delta) {
    PHOPT_TDB_CELL_DELAY d = phopt_read_cell_delay(worst_edge());
    for (int& v : d.delays) v += delta;
    PHOPT_AMU::Get()->annotate_cell_edge(worst_edge(), d);
  }

  MARGIN_DESIGN x;
  std::unique_ptr<STUB_PASS> pass;
  std::unique_ptr<PHOPT_RTM_FLOP> fb, fq;
  PHOPT_CTREE* tree = nullptr;
};

TEST_F(RtmState, RejectedMoveRollsBackInsideAnOuterMarker) {
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  {
    STATE state(x.l, pass.get(), true);
    state.AddFlop(key(), fb.get());
    state.BeginOperation(false, 0);
    EXPECT_EQ(state.first_cost().m_flop_margin, std::min(fb->get_in_margin(), fb->get_out_margin()));
    add_worst_delay(300);
    bool changed = false;
    EXPECT_FALSE(state.SaveCost(&changed));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(state.IsCostImproved());
    state.Finalize();
    EXPECT_FALSE(state.operation_succeeded());
  }
  // Back to the state before the move; the outer marker is still open, the cost check passed.
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  EXPECT_EQ(tree->get_markers().size(), 1u);
  EXPECT_EQ(pass->m_moves_tried, 1u);
  EXPECT_EQ(pass->m_moves_succeeded, 0u);
  EXPECT_EQ(pass->retimed, 0);
  EXPECT_EQ(pass->failed, 0);
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

TEST_F(RtmState, CostCheckCatchesAReferenceMapThatUndoDoesNotRestore) {
  // The reference map is off by one: the rolled-back netlist cannot match it.
  pass->m_wns_map.begin()->second.m_worst_slack += 1;
  std::string text = "no error";
  try {
    STATE state(x.l, pass.get(), true);
    state.AddFlop(key(), fb.get());
    state.BeginOperation(false, 0);
    add_worst_delay(300);
    EXPECT_FALSE(state.SaveCost());
    state.Finalize();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    text = e.text();
  }
  EXPECT_EQ(text, "WNS Cost Mismatch");
  EXPECT_TRUE(tree->get_markers().empty());
}

TEST_F(RtmState, KeepsTheLastAcceptedSnapshot) {
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const int delay = lut_delay();
  std::string accepted;
  {
    STATE state(x.l, pass.get(), true);
    state.AddFlop(key(), fb.get());
    state.BeginOperation(false, 0);
    add_worst_delay(-100);
    EXPECT_TRUE(state.IsCostImproved());
    bool changed = false;
    EXPECT_TRUE(state.SaveCost(&changed));
    EXPECT_TRUE(changed);
    accepted = cdb_netlist_fingerprint(*netlist());
    // A later stage that makes timing worse is undone, the accepted one stays.
    add_worst_delay(250);
    EXPECT_FALSE(state.SaveCost());
    state.Finalize();
    EXPECT_TRUE(state.operation_succeeded());
    EXPECT_TRUE(state.cost_changed());
  }
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), accepted);
  EXPECT_EQ(lut_delay(), delay - 100);
  EXPECT_EQ(pass->m_moves_tried, 1u);
  EXPECT_EQ(pass->m_moves_succeeded, 1u);
  EXPECT_EQ(pass->m_fmax_moves, 1u);
  EXPECT_EQ(pass->m_non_crit_accepts, 0u);
  EXPECT_EQ(pass->retimed, 1);
  EXPECT_EQ(tree->get_markers().size(), 1u);
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

TEST_F(RtmState, EqualCostCountsNonCriticalAccepts) {
  // No flops and no new flops: the flop margin stays INT_MAX; an unchanged netlist is accepted.
  pass->m_non_crit_accepts = 3;
  {
    STATE state(x.l, pass.get(), false);
    state.AddFlop(key(), nullptr);
    state.BeginOperation(false, 0);
    EXPECT_EQ(state.first_cost().m_flop_margin, INT_MAX);
    EXPECT_TRUE(state.SaveCost());
    state.Finalize();
    EXPECT_TRUE(state.operation_succeeded());
    EXPECT_FALSE(state.cost_changed());
    // The LUT output is on the worst path: margin 0 resets the counter.
    EXPECT_EQ(state.first_cost().m_lut_margin, 0);
  }
  EXPECT_EQ(pass->m_non_crit_accepts, 0u);
  EXPECT_EQ(pass->m_fmax_moves, 0u);
  EXPECT_EQ(pass->m_moves_succeeded, 1u);
}

TEST_F(RtmState, UniquifyAndAbandonedMoves) {
  PHOPT_RTM_FLOP fa(x.a);
  {
    STATE state(x.l, pass.get(), true);
    for (PHOPT_RTM_FLOP* f : {fb.get(), fq.get(), fb.get(), &fa, fq.get()}) state.AddFlop(key(), f);
    state.UniquifyDriverFlops();
    EXPECT_EQ(state.rtm_flops(key()), (std::vector<PHOPT_RTM_FLOP*>{fb.get(), fq.get(), &fa}));
    EXPECT_TRUE(state.CheckPartition());
  }
  // Destroyed before BeginOperation: no marker, one tried and one failed move.
  EXPECT_TRUE(tree->get_markers().empty());
  EXPECT_EQ(pass->m_moves_tried, 1u);
  EXPECT_EQ(pass->failed, 1);
}

TEST_F(RtmState, ProtocolViolationsAreInternalErrors) {
  auto text_of = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      return e.text();
    }
    return std::string("no error");
  };
  struct ROW {
    std::function<void(STATE&)> act;
    const char* text;
  };
  const ROW rows[] = {
      {[&](STATE& s) {
         s.AddFlop(key(), nullptr);
         s.AddFlop(key(), nullptr);
       },
       "iter.second"},
      {[&](STATE& s) {
         s.BuildUniqueFlops();
         s.AddFlop(key(), fb.get());
       },
       "!m_finalized && !m_uniquified && !m_unique_flops_built"},
      {[&](STATE& s) { s.AddNewFlop(x.q); }, "!m_finalized && !m_saved_costs.empty()"},
      {[&](STATE& s) { s.rtm_flops(key()); }, "iter != m_rtm_flops.end()"},
      {[&](STATE& s) { s.power_up_dont_care(); }, "m_unique_flops_built"},
      {[&](STATE& s) {
         s.UniquifyDriverFlops();
         s.UniquifyDriverFlops();
       },
       "!m_uniquified"},
  };
  for (const ROW& r : rows) {
    STATE state(x.l, pass.get(), true);
    EXPECT_EQ(text_of([&] { r.act(state); }), r.text);
  }
  // A null flop then a real one appends the flop.
  STATE state(x.l, pass.get(), true);
  state.AddFlop(key(), nullptr);
  state.AddFlop(key(), fb.get());
  EXPECT_EQ(state.rtm_flops(key()), std::vector<PHOPT_RTM_FLOP*>{fb.get()});
  state.BeginOperation(false, 0);
  EXPECT_EQ(text_of([&] { state.BeginOperation(false, 0); }), "!m_finalized && m_saved_costs.empty()");
  state.Finalize();
  EXPECT_EQ(text_of([&] { state.Finalize(); }), "!m_finalized");
  EXPECT_EQ(text_of([&] { state.SaveCost(); }), "!m_finalized");
}

}  // namespace
