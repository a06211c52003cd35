// A design in the fitter environment with the design model and the editing singleton of one phase,
// on a chosen device family, for the retiming pass's rules and records.
#pragma once

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "dev_device.h"
#include "phopt_retime.h"
#include "sim_from_atoms.h"

// The retimer's debug lines, without the level probes.
inline std::vector<std::string> retime_lines() {
  std::vector<std::string> out;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text != "LevelDbg") out.push_back(line.text);
  return out;
}

class RETIME_FIXTURE : public APPLY_FIXTURE {
 protected:
  // The margin tests' design (one clock, period 5000, worst slack 4191): a -> l.DATAA, m.DATAA;
  // b -> l.DATAB; l -> q -> o; m -> r -> ro; only b and l placed. b.Q and l.DATAB are on the worst
  // path (margin 0); a.Q, l.DATAA and m.DATAA are 26 shorter.
  struct MARGIN_DESIGN {
    CDB_ATOM_NODE *clk, *a, *b, *l, *m, *q, *r;
  };
  MARGIN_DESIGN build_margin_design() {
    MARGIN_DESIGN x;
    x.clk = b.input("clk");
    CDB_ATOM_OTERM* d = b.out(b.input("d"));
    x.a = b.ff("a", d, b.out(x.clk));
    x.b = b.ff("b", d, b.out(x.clk));
    x.l = b.lut("l", {b.out(x.a), b.out(x.b)}, 0x8);
    x.m = b.lut("m", {b.out(x.a)}, 0x1);
    x.q = b.ff("q", b.out(x.l), b.out(x.clk));
    x.r = b.ff("r", b.out(x.m), b.out(x.clk));
    b.output("o", b.out(x.q));
    b.output("ro", b.out(x.r));
    b.place(x.b, 1.0f, 1.0f);
    b.place(x.l, 3.0f, 1.0f);
    return x;
  }
  // Makes the family's device current, then the design model and the editing singleton.
  void start(int family = 25, PHOPT_STRATEGY_TYPE phase = PHOPT_STRATEGY_POST_APL_BLE) {
    DMGR_UTILITY::set_current_device(family);
    init(phase);
    start_editing(false);
  }
  void TearDown() override {
    APPLY_FIXTURE::TearDown();
    DMGR_UTILITY::clear_current_device();
  }
};

// One move on a design built twice (the copy `ref` stays as built): the pass with fresh records
// and costs, the queue's record of the pair, and the checks the move tests share.
class RETIME_MOVE_FIXTURE : public RETIME_FIXTURE {
 protected:
  void SetUp() override {
    RETIME_FIXTURE::SetUp();
    cfg_set_value("tdc_clock_period", "300");
  }
  void TearDown() override {
    if (pass) pass->UnInit();
    pass.reset();
    RETIME_FIXTURE::TearDown();
  }
  // Starts the family's design model and the pass, then refresh().
  void start_pass(int family, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* flop, bool forward) {
    start(family);
    pass = std::make_unique<PHOPT_RETIME>(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    pass->Init();
    refresh(*pass, lut, flop, forward);
  }
  // The pass's view (reference map, records, costs) and the queue's record of the pair, which a
  // failed move marks; the pair's flop record.
  PHOPT_RTM_FLOP* refresh(PHOPT_RETIME& p, CDB_ATOM_NODE* lut, CDB_ATOM_NODE* flop, bool forward) {
    tdb_api()->update_timing_graph();
    p.m_wns_map = tdb_api()->get_wns_map();
    PHOPT_RTM_FLOP_MGR* mgr = p.get_flop_mgr();
    mgr->CollectFlops(100, INT_MAX, 0);
    for (CDB_ATOM_NODE* a : netlist()->nodes())
      if (PHOPT_RTM_FLOP* f = mgr->GetFlop(a)) f->ComputeCostInt(p.m_wns_map, true, true, false);
    PHOPT_RETIME::RTM_PAIR pair;
    pair.lut = b.out(lut);
    pair.flop = mgr->GetFlop(flop);
    pair.forward = forward;
    p.SetRetimeLUTInfo(pair);
    return pair.flop;
  }
  // Every record costed as the flop manager does it (the fold then knows the critical pin).
  void cost_by_manager() {
    PHOPT_RTM_FLOP_MGR* mgr = pass->get_flop_mgr();
    for (CDB_ATOM_NODE* a : netlist()->nodes())
      if (PHOPT_RTM_FLOP* f = mgr->GetFlop(a)) mgr->RtmParallelComputeCost(f, pass->m_wns_map, true);
  }
  void expect_equal(const char* what) {
    const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 400, 5);
    EXPECT_TRUE(r.ports_match) << what << ": " << r.error;
    EXPECT_TRUE(r.equal()) << what << ": output " << r.first_output();
  }
  // After a move's transaction went without being kept: the fingerprint and the logic are back, and
  // so they stay after going back to the outer marker (freed here).
  void expect_undone(const std::string& before, PHOPT_CTREE_MARKER* outer) {
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
    expect_equal("after undo");
    expect_back_at(outer, before);
  }
  // Goes back to the outer marker (freed here): the netlist is the one it was before the edits.
  void expect_back_at(PHOPT_CTREE_MARKER* outer, const std::string& before) {
    PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
    tree->goto_marker(outer);
    tree->free_marker(outer);
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  }
  PHOPT_RTM_FLOP* rec(const char* n) { return pass->get_flop_mgr()->GetFlop(b[n]); }
  int live_flops() {
    int n = 0;
    for (CDB_ATOM_NODE* a : netlist()->nodes())
      if (a->is_ff() && !PHOPT_AMU::Get()->is_deleted(a)) ++n;
    return n;
  }
  bool has_atom_named(const std::string& prefix) {
    for (CDB_ATOM_NODE* a : netlist()->nodes())
      if (a->get_name().rfind(prefix, 0) == 0 && !PHOPT_AMU::Get()->is_deleted(a)) return true;
    return false;
  }
  // Committed deletions free the atom, so it is looked up by name.
  bool present(const std::string& name) {
    const CDB_ATOM_NODE* a = netlist()->find_atom_by_name(name);
    return a && !PHOPT_AMU::Get()->is_deleted(a);
  }

  CDB_TEST_BUILDER ref;
  std::unique_ptr<PHOPT_RETIME> pass;
};
