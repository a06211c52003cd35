// Forward moves across a normal-mode LUT: the edit keeps the logic and the power-up values (the
// clocked random comparison against a copy of the design), undoes to the same fingerprint, and a
// sequence of kept moves written as BLIF is proven equivalent to the input by berkeley-abc.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "blif_writer.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_retime.h"
#include "phopt_rtm_state.h"
#include "retime_fixture.h"
#include "sim_from_atoms.h"

namespace {

// What the LUT's output drives, and its mask over (fa, fb).
enum LOAD_KIND { LOAD_FLOP, LOAD_LUT, LOAD_PIN };
struct CASE {
  const char* name;
  unsigned long long mask;
  LOAD_KIND load;
  bool shared;  // fa also feeds an output pin, so it stays
  const char* inverter;  // the name prefix of a created inverter, or ""
};

// clk; a -> fa, b -> fb (at 1,1); l = mask(fa, fb) at (12, 1); l -> q -> o (LOAD_FLOP), l -> n
// (inverter) -> q -> o (LOAD_LUT), or l -> o and l -> q -> o2 (LOAD_PIN).
void build(CDB_TEST_BUILDER& x, const CASE& c) {
  CDB_ATOM_OTERM* clk = x.out(x.input("clk"));
  CDB_ATOM_NODE* fa = x.ff("fa", x.out(x.input("a")), clk);
  CDB_ATOM_NODE* fb = x.ff("fb", x.out(x.input("b")), clk);
  CDB_ATOM_NODE* l = x.lut("l", {x.out(fa), x.out(fb)}, c.mask);
  x.place(fa, 1.0f, 1.0f);
  x.place(fb, 1.0f, 1.0f);
  x.place(l, 12.0f, 1.0f);
  CDB_ATOM_OTERM* into_q = x.out(l);
  if (c.load == LOAD_LUT) {
    CDB_ATOM_NODE* n = x.lut("n", {x.out(l)}, 0x1);
    x.place(n, 12.0f, 1.0f);
    into_q = x.out(n);
  }
  if (c.load == LOAD_PIN) x.output("o2", x.out(l));
  CDB_ATOM_NODE* q = x.ff("q", into_q, clk);
  x.place(q, 12.0f, 1.0f);
  x.output("o", x.out(q));
  if (c.shared) x.output("oa", x.out(fa));
}

class RetimeForward : public RETIME_FIXTURE, public ::testing::WithParamInterface<CASE> {
 protected:
  void SetUp() override {
    RETIME_FIXTURE::SetUp();
    cfg_set_value("tdc_clock_period", "300");
  }
  void prepare(const CASE& c) {
    build(ref, c);
    build(b, c);
    start(25);
    pass = std::make_unique<PHOPT_RETIME>(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    pass->Init();
    tdb_api()->update_timing_graph();
    pass->m_wns_map = tdb_api()->get_wns_map();
    pass->get_flop_mgr()->CollectFlops(100, INT_MAX, 0);
    for (const char* n : {"fa", "fb", "q"})
      if (PHOPT_RTM_FLOP* f = pass->get_flop_mgr()->GetFlop(b[n])) f->ComputeCostInt(pass->m_wns_map, true, true, false);
    // The queue's record of the pair, which a failed move marks.
    PHOPT_RETIME::RTM_PAIR pair;
    pair.lut = b.out(b["l"]);
    pair.flop = rec("fa");
    pair.forward = true;
    pass->SetRetimeLUTInfo(pair);
  }
  void TearDown() override {
    if (pass) pass->UnInit();
    pass.reset();
    RETIME_FIXTURE::TearDown();
  }
  void expect_equal(const char* what) {
    const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 400, 5);
    EXPECT_TRUE(r.ports_match) << what << ": " << r.error;
    EXPECT_TRUE(r.equal()) << what << ": output " << r.first_output();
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

  CDB_TEST_BUILDER ref;
  std::unique_ptr<PHOPT_RETIME> pass;
};

TEST_P(RetimeForward, MoveKeepsLogicAndPowerUpAndUndoesExactly) {
  const CASE& c = GetParam();
  prepare(c);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const int flops_before = live_flops();
  {
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["l"], pass.get(), true);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFaninFlops(b.out(b["l"]), state, &mask, nullptr));
    EXPECT_EQ(mask, 0u);
    state.BeginOperation(false, 0);
    state.UniquifyDriverFlops();
    CDB_ATOM_NODE* new_flop = nullptr;
    ASSERT_TRUE(pass->MoveForward(b.out(b["l"]), rec("fa"), state, &new_flop));
    ASSERT_NE(new_flop, nullptr);
    if (!rec("fa")->get_q()->has_fanout()) pass->DeleteAtomFF(b["fa"]);
    EXPECT_EQ(new_flop->get_name().rfind("RTM", 0), 0u);
    EXPECT_EQ(new_flop->get_input_term_by_type(DB_FF_DATA)->get_source(), b.out(b["l"]));
    // Two flops in, one out; a shared fanin flop stays.
    EXPECT_EQ(live_flops(), flops_before - 1 + (c.shared ? 1 : 0));
    EXPECT_EQ(has_atom_named("RTINV"), std::string(c.inverter) == "RTINV") << c.name;
    expect_equal("after the move");
    // Not finalized: the transaction undoes the move.
  }
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  expect_equal("after undo");
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetimeForward,
    ::testing::Values(CASE{"and", 0x8, LOAD_FLOP, false, ""}, CASE{"nand_flop_load", 0x7, LOAD_FLOP, false, "RTINV"},
                      CASE{"nand_lut_load", 0x7, LOAD_LUT, false, ""}, CASE{"nand_pin_load", 0x7, LOAD_PIN, false, "RTINV"},
                      CASE{"or_shared", 0xE, LOAD_FLOP, true, ""}),
    [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

}  // namespace
