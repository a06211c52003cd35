// Relocation of flops along their wires: the target at the share of the wire that matches the
// imbalance, the refusals and snaps at the distance limit, the copy for a flop with many
// non-critical loads, and the undo of a relocation that made timing worse.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "gen_pipeline_netlist.h"
#include "phopt_amu.h"
#include "phopt_ctree.h"
#include "phopt_retime.h"
#include "retime_fixture.h"

namespace {

class RtmRelocate : public RETIME_FIXTURE {
 protected:
  void prepare() {
    start(25, PHOPT_STRATEGY_POST_QUENCH);
    pass = std::make_unique<PHOPT_RETIME>(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    pass->Init();
    refresh();
  }
  void refresh() {
    tdb_api()->update_timing_graph();
    pass->m_wns_map = tdb_api()->get_wns_map();
    PHOPT_RTM_FLOP_MGR* mgr = pass->get_flop_mgr();
    if (mgr->get_slot_count() == 0) mgr->CollectFlops(100, INT_MAX, 0);
    for (CDB_ATOM_NODE* x : netlist()->nodes())
      if (PHOPT_RTM_FLOP* f = mgr->GetFlop(x)) f->ComputeCostInt(pass->m_wns_map, true, true, false);
  }
  PHOPT_RTM_FLOP* rec(CDB_ATOM_NODE* x) { return pass->get_flop_mgr()->GetFlop(x); }
  std::pair<float, float> loc(const CDB_ATOM_NODE* x) const { return {x->get_eplace_x(), x->get_eplace_y()}; }
  void TearDown() override {
    if (pass) pass->UnInit();
    pass.reset();
    RETIME_FIXTURE::TearDown();
  }
  std::unique_ptr<PHOPT_RETIME> pass;
};

// A flop at (10, 10), its one load at (30, 10), 400 ps between them and a distance limit of 8:
// 140 ps of imbalance gives (17, 10), too close to the flop; 200 ps gives (20, 10); 300 ps gives
// (25, 10), which snaps onto the load.
TEST_F(RtmRelocate, ForwardTargetsOnTheWireToTheCriticalLoad) {
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* f = b.ff("f", b.out(b.input("d")), clk);
  CDB_ATOM_NODE* k = b.lut("k", {b.out(f)}, 0x1);
  b.output("o", b.out(b.ff("q", b.out(k), clk)));
  b.place(f, 10.0f, 10.0f);
  b.place(k, 30.0f, 10.0f);
  prepare();
  tdb_api()->set_fdi(10, 10, 30, 10, 400);
  struct ROW {
    int delay;
    bool moved;
    float x;
  };
  const ROW rows[] = {{140, false, 10.0f}, {200, true, 20.0f}, {300, true, 30.0f}, {500, true, 30.0f}};
  for (const ROW& r : rows) {
    PHOPT_CTREE_MARKER* marker = nullptr;
    EXPECT_EQ(pass->FlopMoveForward(*rec(f), r.delay, 10, 10, &marker), r.moved) << r.delay;
    EXPECT_EQ(marker, nullptr);
    EXPECT_EQ(loc(f), std::make_pair(r.x, 10.0f)) << r.delay;
    PHOPT_AMU::Get()->set_location(f, -1, 10.0f, 10.0f, true);
  }
}

// Two loads on the critical path three units apart refuse the relocation.
TEST_F(RtmRelocate, CriticalLoadsApartRefuse) {
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* f = b.ff("f", b.out(b.input("d")), clk);
  CDB_ATOM_NODE* k1 = b.lut("k1", {b.out(f)}, 0x1);
  CDB_ATOM_NODE* k2 = b.lut("k2", {b.out(f)}, 0x1);
  b.output("o1", b.out(b.ff("q1", b.out(k1), clk)));
  b.output("o2", b.out(b.ff("q2", b.out(k2), clk)));
  b.place(f, 10.0f, 10.0f);
  b.place(k1, 30.0f, 10.0f);
  b.place(k2, 30.0f, 13.0f);
  prepare();
  PHOPT_CTREE_MARKER* marker = nullptr;
  EXPECT_FALSE(pass->FlopMoveForward(*rec(f), 300, 10, 10, &marker));
  EXPECT_EQ(loc(f), std::make_pair(10.0f, 10.0f));
}

// Backward: the driver of the critical pin at (10, 10), the flop at (30, 10), 400 ps between them
// and a distance limit of 8: 140 ps gives (23, 10), too close to the flop; 200 ps gives (20, 10);
// 300 ps gives (15, 10), five units from the driver, which snaps onto it.
TEST_F(RtmRelocate, BackwardTargetsOnTheWireFromTheDriver) {
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* g = b.ff("g", b.out(b.input("d")), clk);
  CDB_ATOM_NODE* k = b.lut("k", {b.out(g)}, 0x1);
  CDB_ATOM_NODE* f = b.ff("f", b.out(k), clk);
  b.output("o", b.out(f));
  b.place(g, 10.0f, 10.0f);
  b.place(k, 10.0f, 10.0f);
  b.place(f, 30.0f, 10.0f);
  prepare();
  ASSERT_EQ(rec(f)->get_crit_pin(), PHOPT_RTM_FLOP::DATA);
  tdb_api()->set_fdi(10, 10, 30, 10, 400);
  struct ROW {
    int delay;
    bool moved;
    float x;
  };
  for (const ROW& r : {ROW{140, false, 30.0f}, ROW{200, true, 20.0f}, ROW{300, true, 10.0f}}) {
    EXPECT_EQ(pass->FlopMoveBackward(*rec(f), r.delay, 30, 10), r.moved) << r.delay;
    EXPECT_EQ(loc(f), std::make_pair(r.x, 10.0f)) << r.delay;
    PHOPT_AMU::Get()->set_location(f, -1, 30.0f, 10.0f, true);
  }
}

// Many loads off the critical path: only the critical ones follow a copy of the flop, under a
// marker the caller frees or goes back to.
TEST_F(RtmRelocate, ManyNonCriticalLoadsMoveToACopy) {
  cfg_set_value("phopt_wire_retime_margin_diff", "5");
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* f = b.ff("f", b.out(b.input("d")), clk);
  b.place(f, 10.0f, 10.0f);
  std::vector<CDB_ATOM_NODE*> near, far;
  for (int i = 0; i < 8; ++i) {
    CDB_ATOM_NODE* k = b.lut("near" + std::to_string(i), {b.out(f)}, 0x1);
    b.place(k, 10.0f, 10.0f);
    b.output("on" + std::to_string(i), b.out(b.ff("qn" + std::to_string(i), b.out(k), clk)));
    near.push_back(k);
  }
  CDB_ATOM_NODE* k = b.lut("far", {b.out(f)}, 0x1);
  b.place(k, 30.0f, 10.0f);
  b.output("of", b.out(b.ff("qf", b.out(k), clk)));
  prepare();
  tdb_api()->set_fdi(10, 10, 30, 10, 400);
  PHOPT_CTREE_MARKER* marker = nullptr;
  const size_t atoms = netlist()->get_atom_count();
  ASSERT_TRUE(pass->FlopMoveForward(*rec(f), 200, 10, 10, &marker));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(loc(f), std::make_pair(10.0f, 10.0f));
  EXPECT_EQ(netlist()->get_atom_count(), atoms + 1);
  const CDB_ATOM_NODE* copy = k->get_input_term_by_type(DB_DATAA)->get_source()->get_my_node();
  EXPECT_NE(copy, f);
  EXPECT_EQ(loc(copy), std::make_pair(20.0f, 10.0f));
  for (CDB_ATOM_NODE* n : near) EXPECT_EQ(n->get_input_term_by_type(DB_DATAA)->get_source()->get_my_node(), f);
  PHOPT_AMU::Get()->ctree()->goto_marker(marker);
  PHOPT_AMU::Get()->ctree()->free_marker(marker);
  EXPECT_EQ(k->get_input_term_by_type(DB_DATAA)->get_source()->get_my_node(), f);
  EXPECT_EQ(netlist()->get_atom_count(), atoms);
}

// The whole relocation step: every flop ends where it was, to the last bit, or at a kept integer
// target, and the WNS cost is never worse.
TEST_F(RtmRelocate, KeptOrLeftWhereItWas) {
  cfg_set_value("phopt_retime_along_wire", "on");
  cfg_set_value("phopt_wire_retime_margin_diff", "0");
  cfg_set_value("phopt_wire_retime_distant", "0");
  cfg_set_value("tdc_clock_period", "1000");
  GEN_PIPELINE_PARAMS p;
  p.lanes = 6;
  p.depths = {1, 4, 2};
  p.pitch = 4;
  gen_pipeline_netlist(b, p);
  // Off-grid coordinates, so that a rounded restore would show.
  std::vector<std::pair<CDB_ATOM_NODE*, std::pair<float, float>>> flops;
  for (CDB_ATOM_NODE* x : netlist()->nodes())
    if (x->is_ff()) {
      b.place(x, x->get_eplace_x() + 0.3f, x->get_eplace_y() + 0.2f);
      flops.push_back({x, loc(x)});
    }
  prepare();
  const int cost0 = PHOPT_TDB_API::get_wns_cost(pass->m_wns_map);
  pass->RetimeFlopsAlongWire(false);
  const unsigned tried = pass->m_fwd_wire_moves + pass->m_bwd_wire_moves;
  unsigned moved = 0;
  for (const auto& [x, at] : flops) {
    if (loc(x) == at) continue;
    ++moved;
    EXPECT_EQ(std::floor(loc(x).first), loc(x).first) << x->get_name();
  }
  EXPECT_GT(moved, 0u);
  EXPECT_GE(tried, moved);
  EXPECT_GE(PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()), cost0);
}

// A relocation that makes the WNS cost worse is undone to the exact coordinates the flop had, and
// still counted. The flop's record says its output side is the tight one; then its driver moves
// far away, so that the input side is what a relocation lengthens.
TEST_F(RtmRelocate, WorseRelocationRestoresExactCoordinates) {
  cfg_set_value("tdc_clock_period", "300");
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* g = b.ff("g", b.out(b.input("d")), clk);
  CDB_ATOM_NODE* f = b.ff("f", b.out(g), clk);
  CDB_ATOM_NODE* k = b.lut("k", {b.out(f)}, 0x1);
  b.output("o", b.out(b.ff("q", b.out(k), clk)));
  b.place(g, 10.0f, 10.0f);
  b.place(f, 10.3f, 10.2f);
  b.place(k, 30.0f, 10.0f);
  prepare();
  ASSERT_LT(rec(f)->get_out_margin(), rec(f)->get_in_margin());
  PHOPT_AMU::Get()->set_location(g, -1, 0.0f, 30.0f, true);
  pass->MoveFlopLocation(rec(f), false);
  EXPECT_EQ(pass->m_fwd_wire_moves, 1u);
  EXPECT_EQ(loc(f), std::make_pair(10.3f, 10.2f));
}

}  // namespace
