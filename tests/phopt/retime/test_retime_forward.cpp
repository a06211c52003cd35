// Forward moves across a normal-mode LUT: the edit keeps the logic and the power-up values (the
// clocked random comparison against a copy of the design), undoes to the same fingerprint, and a
// sequence of kept moves written as BLIF is proven equivalent to the input by berkeley-abc.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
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

class RetimeForward : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<CASE> {
 protected:
  void prepare(const CASE& c) {
    build(ref, c);
    build(b, c);
    start_pass(25, b["l"], b["fa"], true);
  }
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

// Two pipelines on one clock: a1, b1 -> fa1, fb1 (at 1,1) -> l1 = AND at (12, 1) -> q1 -> o1, and
// a2, b2 -> fa2, fb2 -> l2 = NAND (1 at power-up, so its mask is inverted) -> q2 -> o2.
void build_pipes(CDB_TEST_BUILDER& x) {
  CDB_ATOM_OTERM* clk = x.out(x.input("clk"));
  for (int i = 1; i <= 2; ++i) {
    const std::string n = std::to_string(i);
    CDB_ATOM_NODE* fa = x.ff("fa" + n, x.out(x.input("a" + n)), clk);
    CDB_ATOM_NODE* fb = x.ff("fb" + n, x.out(x.input("b" + n)), clk);
    CDB_ATOM_NODE* l = x.lut("l" + n, {x.out(fa), x.out(fb)}, i == 1 ? 0x8 : 0x7);
    CDB_ATOM_NODE* q = x.ff("q" + n, x.out(l), clk);
    x.output("o" + n, x.out(q));
    x.place(fa, 1.0f, 1.0f);
    x.place(fb, 1.0f, 1.0f);
    x.place(l, 12.0f, 1.0f);
    x.place(q, 12.0f, 1.0f);
  }
}

class RetimeForwardKept : public RETIME_MOVE_FIXTURE {};

TEST_F(RetimeForwardKept, KeptMovesAreProvenEquivalentByAbc) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  build_pipes(ref);
  build_pipes(b);
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass.Init();
  const int cost_before = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
  host_record::clear();
  for (const char* n : {"1", "2"}) {
    SCOPED_TRACE(n);
    CDB_ATOM_NODE* lut = b[std::string("l") + n];
    PHOPT_RTM_FLOP* fa = refresh(pass, lut, b[std::string("fa") + n], true);
    ASSERT_NE(fa, nullptr);
    EXPECT_TRUE(pass.ForwardRetimeComb(b.out(lut), fa));
    const CDB_ATOM_NODE* q = b[std::string("q") + n];
    const CDB_ATOM_NODE* rtm = q->get_input_term_by_type(DB_FF_DATA)->get_source()->get_my_node();
    // The NAND's output is inverted in front of q (a flip-flop's data input cannot invert).
    EXPECT_EQ(rtm->get_name().rfind(*n == '1' ? "RTM" : "RTINV", 0), 0u) << rtm->get_name();
  }
  std::vector<std::string> texts;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text.rfind("Fwd", 0) == 0) texts.push_back(line.text);
  EXPECT_EQ(texts.size(), 2u);
  for (const std::string& t : texts) EXPECT_EQ(t.rfind("FwdSucess[", 0), 0u) << t;
  EXPECT_EQ(pass.get_moves_succeeded(), 2);
  EXPECT_GT(PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()), cost_before);
  pass.UnInit();
  const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 400, 9);
  EXPECT_TRUE(r.equal()) << r.error << " " << r.first_output();
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*ref.netlist(), *netlist(), "rtm_fwd", &log)) << log;
}

// An extended-mode LUT (not simulated) is checked with the family's extended rows: with its flops
// at 0 it must read 0, else its output is turned over and the LUT it drives absorbs the inversion.
struct EXT_CASE {
  const char* name;
  int family;
  unsigned long long mask;  // host mask, 64 bits
  bool inverted;
};

class RetimeForwardExtended : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<EXT_CASE> {};

TEST_P(RetimeForwardExtended, PowerUpRowOfTheFamily) {
  const EXT_CASE& c = GetParam();
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* fa = b.ff("fa", b.out(b.input("a")), clk);
  CDB_ATOM_NODE* fb = b.ff("fb", b.out(b.input("b")), clk);
  CDB_ATOM_NODE* l = b.lut("l", {b.out(fa), b.out(fb)}, 0x8);
  l->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, true);
  l->set_lutmask(CDB_LUTMASK(c.mask, 6));
  CDB_ATOM_NODE* n = b.lut("n", {b.out(l), b.out(b.input("c"))}, 0x8);
  b.output("o", b.out(b.ff("q", b.out(n), clk)));
  for (const char* x : {"fa", "fb", "l", "n", "q"}) b.place(b[x], 2.0f, 1.0f);
  start_pass(c.family, l, fa, true);
  PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(l, pass.get(), true);
  state.BeginOperation(false, 0);
  const unsigned long long n_mask = n->get_lutmask_value();
  bool changed = true;
  ASSERT_TRUE(pass->AdjustMaskFwd(l, {n->get_input_term_by_type(DB_DATAA)}, &changed, state));
  EXPECT_FALSE(changed);
  EXPECT_EQ(l->get_lutmask_value(), c.inverted ? ~c.mask : c.mask);
  EXPECT_FALSE(n->get_input_term_by_type(DB_DATAA)->is_inverted());
  unsigned long long absorbed = n_mask;
  bool swap = false;
  ASSERT_TRUE(pass->get_device()->AtomAbsorbInv(n->get_input_term_by_type(DB_DATAA), &swap, &absorbed));
  EXPECT_EQ(n->get_lutmask_value(), c.inverted ? absorbed : n_mask);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimeForwardExtended,
                         ::testing::Values(EXT_CASE{"osl_reads_one", 25, 0x1ull, true},
                                           EXT_CASE{"osl_reads_zero", 25, 0x2ull, false},
                                           EXT_CASE{"vrk_reads_one", 15, 1ull << 63, true},
                                           EXT_CASE{"vrk_reads_zero", 15, 0x1ull, false}),
                         [](const ::testing::TestParamInfo<EXT_CASE>& info) { return std::string(info.param.name); });

// Fanin flops that differ in their enable: the enabled one is folded into a multiplexer LUT (it
// then loads every cycle) and both move across the LUT together.
TEST_F(RetimeForwardKept, FaninFlopsWithDifferentEnablesAreFoldedFirst) {
  for (CDB_TEST_BUILDER* x : {&ref, &b}) {
    CDB_ATOM_OTERM* clk = x->out(x->input("clk"));
    CDB_ATOM_NODE* fa = x->ff("fa", x->out(x->input("a")), clk, x->out(x->input("en")));
    CDB_ATOM_NODE* fb = x->ff("fb", x->out(x->input("b")), clk);
    CDB_ATOM_NODE* l = x->lut("l", {x->out(fa), x->out(fb)}, 0x6);
    x->output("o", x->out(x->ff("q", x->out(l), clk)));
    for (const char* n : {"fa", "fb", "l", "q"}) x->place((*x)[n], 2.0f, 1.0f);
  }
  start_pass(25, b["l"], b["fa"], true);
  const std::string before = cdb_netlist_fingerprint(*netlist());
  {
    CDB_ATOM_OTERM* lut_out = b.out(b["l"]);
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["l"], pass.get(), true);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFaninFlops(lut_out, state, &mask, nullptr));
    EXPECT_EQ(mask, 1u << PHOPT_RTM_FLOP::ENABLE);
    state.BeginOperation(false, 0);
    state.UniquifyDriverFlops();
    int folded = 0;
    for (PHOPT_RTM_FLOP* f : state.rtm_flops(lut_out)) {
      CDB_ATOM_NODE* lut = nullptr;
      ASSERT_TRUE(pass->DeMuxFlop(f, nullptr, mask, false, &lut, nullptr, &state));
      if (lut) ++folded;
    }
    EXPECT_EQ(folded, 1);
    expect_equal("after folding");
    CDB_ATOM_NODE* new_flop = nullptr;
    ASSERT_TRUE(pass->MoveForward(lut_out, rec("fa"), state, &new_flop));
    EXPECT_EQ(new_flop->get_input_term_by_type(DB_ENA), nullptr);
    expect_equal("after the move");
  }
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

}  // namespace
