// Backward moves across a LUT: the edit keeps the logic and the power-up values (the clocked random
// comparison against a copy of the design), undoes to the same fingerprint, picks the cheapest
// inversions of the new flops, reuses equivalent flops, and a sequence of kept moves written as
// BLIF is proven equivalent to the input by berkeley-abc.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "host_record.h"
#include "lblk_lab.h"
#include "msg_debug.h"
#include "phopt_retime.h"
#include "phopt_rtm_state.h"
#include "retime_fixture.h"
#include "sim_from_atoms.h"
#include "test_support.h"

namespace {

// A mask over the LUT's inputs written active-high, in the family's own form.
unsigned long long mask_for(int family, unsigned long long active_high, int inputs = 2) {
  if (!CDB_LUTMASK::family_has_active_low_inputs(family)) return active_high;
  CDB_LUTMASK m(active_high, inputs);
  m.complement_inputs();
  return m.get_value();
}

struct CASE {
  const char* name;
  int family;
  // Builds the design around the LUT "l" whose output feeds the flop "q".
  std::function<void(CDB_TEST_BUILDER&, int family)> build;
  bool moves;           // MoveBack succeeds
  int new_flops;        // flops the move creates
  int flops_after;      // live flops after the move
  bool inverter;        // an "RTINV" cell is created
  bool create_inv = true;
  const char* gone = "";  // an atom the move removes besides the fanout flops
  int muxes = 0;          // demultiplexing LUTs the move leaves
  bool costed = false;    // records costed by the manager, so a fold may merge a driver LUT
  int merged = 0;         // merged demultiplexing LUTs ("ROT") the move leaves
};

CDB_ATOM_OTERM* clock_of(CDB_TEST_BUILDER& x) { return x.out(x.input("clk")); }

// An input pin at the edge (inverter cells are placed by their driver).
CDB_ATOM_OTERM* pin(CDB_TEST_BUILDER& x, const char* name) {
  CDB_ATOM_NODE* p = x.input(name);
  x.place(p, 0.0f, 1.0f);
  return x.out(p);
}

// l = f(a, b) from pins, l -> q -> o.
void pins_lut(CDB_TEST_BUILDER& x, int family, unsigned long long f) {
  CDB_ATOM_OTERM* clk = clock_of(x);
  CDB_ATOM_NODE* l = x.lut("l", {pin(x, "a"), pin(x, "b")}, mask_for(family, f));
  CDB_ATOM_NODE* q = x.ff("q", x.out(l), clk);
  x.place(l, 12.0f, 1.0f);
  x.place(q, 12.0f, 1.0f);
  x.output("o", x.out(q));
}

// l = NOR(n, b) with n = !a -> q -> o.
void nor_after_inverter(CDB_TEST_BUILDER& x, int family) {
  CDB_ATOM_OTERM* clk = clock_of(x);
  CDB_ATOM_NODE* n = x.lut("n", {pin(x, "a")}, mask_for(family, 0x1, 1));
  CDB_ATOM_NODE* l = x.lut("l", {x.out(n), pin(x, "b")}, mask_for(family, 0x1));
  CDB_ATOM_NODE* q = x.ff("q", x.out(l), clk);
  x.place(n, 4.0f, 1.0f);
  x.place(l, 12.0f, 1.0f);
  x.place(q, 12.0f, 1.0f);
  x.output("o", x.out(q));
}

const CASE kCases[] = {
    // AND reads 0 with both inputs low: nothing inverted; q's other load (a LUT) reads l.
    {"and", 25,
     [](CDB_TEST_BUILDER& x, int fam) {
       pins_lut(x, fam, 0x8);
       CDB_ATOM_NODE* m = x.lut("m", {x.out(x["q"])}, mask_for(fam, 0x1, 1));
       x.place(m, 12.0f, 1.0f);
       x.output("om", x.out(m));
     },
     true, 2, 2, false},
    // NAND reads 1 with both inputs low and the pins cannot be inverted: inverter cells.
    {"nand_pins", 25, [](CDB_TEST_BUILDER& x, int fam) { pins_lut(x, fam, 0x7); }, true, 2, 2, true},
    {"nand_pins_active_low", 15, [](CDB_TEST_BUILDER& x, int fam) { pins_lut(x, fam, 0x7); }, true, 2, 2, true},
    {"nand_pins_no_inverters", 25, [](CDB_TEST_BUILDER& x, int fam) { pins_lut(x, fam, 0x7); }, false, 0, 1, false,
     false},
    // NOR(n, b) with n = !a: inverting n's flop costs nothing (n turns into a buffer and goes).
    {"nor_after_inverter", 25, nor_after_inverter, true, 2, 2, false, true, "n"},
    {"nor_after_inverter_active_low", 15, nor_after_inverter, true, 2, 2, false, true, "n"},
    // One driver LUT on both inputs of a NOR: neither input may be inverted, so the move fails.
    {"nor_shared_driver", 25,
     [](CDB_TEST_BUILDER& x, int fam) {
       CDB_ATOM_OTERM* clk = clock_of(x);
       CDB_ATOM_NODE* n = x.lut("n", {pin(x, "a"), pin(x, "b")}, mask_for(fam, 0x6));
       CDB_ATOM_NODE* l = x.lut("l", {x.out(n), x.out(n)}, mask_for(fam, 0x1));
       CDB_ATOM_NODE* q = x.ff("q", x.out(l), clk);
       x.place(n, 4.0f, 1.0f);
       x.place(l, 12.0f, 1.0f);
       x.place(q, 12.0f, 1.0f);
       x.output("o", x.out(q));
     },
     false, 0, 1, false},
    // q feeds l back (a counter-like loop): the new flop on that input samples l itself.
    {"loop", 25,
     [](CDB_TEST_BUILDER& x, int fam) {
       pins_lut(x, fam, 0x6);
       x.netlist()->connect(x["l"]->get_input_term_by_type(DB_DATAB), x.out(x["q"]));
     },
     true, 2, 2, false},
    // a already feeds an equal flop e: input A reuses it, only B gets a new flop.
    {"reuse_existing", 25,
     [](CDB_TEST_BUILDER& x, int fam) {
       pins_lut(x, fam, 0x8);
       CDB_ATOM_NODE* e = x.ff("e", x.out(x["a"]), x.out(x["clk"]));
       x.place(e, 2.0f, 1.0f);
       x.output("oe", x.out(e));
     },
     true, 1, 2, false},
    // Two equal flops on l: merged, then moved; their enable is kept on the new flops.
    {"two_enabled_fanout_flops", 25,
     [](CDB_TEST_BUILDER& x, int fam) {
       CDB_ATOM_OTERM* clk = clock_of(x);
       CDB_ATOM_OTERM* en = x.out(x.input("en"));
       CDB_ATOM_NODE* l = x.lut("l", {pin(x, "a"), pin(x, "b")}, mask_for(fam, 0xE));
       CDB_ATOM_NODE* q = x.ff("q", x.out(l), clk, en);
       CDB_ATOM_NODE* q2 = x.ff("q2", x.out(l), clk, en);
       x.place(l, 12.0f, 1.0f);
       x.place(q, 12.0f, 1.0f);
       x.place(q2, 12.0f, 1.0f);
       x.output("o", x.out(q));
       x.output("o2", x.out(q2));
     },
     true, 2, 2, false},
    // Two flops on l with their own enables: each is folded into a multiplexer LUT with a
    // feedback and moved back across it, then the two flops on l merge and move across l.
    {"two_flops_own_enables", 25,
     [](CDB_TEST_BUILDER& x, int fam) {
       CDB_ATOM_OTERM* clk = clock_of(x);
       CDB_ATOM_NODE* l = x.lut("l", {pin(x, "a"), pin(x, "b")}, mask_for(fam, 0x6));
       CDB_ATOM_NODE* q = x.ff("q", x.out(l), clk, pin(x, "en"));
       CDB_ATOM_NODE* q2 = x.ff("q2", x.out(l), clk, pin(x, "en2"));
       x.place(l, 12.0f, 1.0f);
       x.place(q, 12.0f, 1.0f);
       x.place(q2, 12.0f, 1.0f);
       x.output("o", x.out(q));
       x.output("o2", x.out(q2));
     },
     true, 7, 6, false, true, "", 2},
    // The same with enables from LUTs of their own: each fold merges its enable LUT (not l, which
    // feeds both), the flop goes back across the merged LUT, then the flops on l merge and move.
    {"two_flops_enables_from_luts", 25,
     [](CDB_TEST_BUILDER& x, int fam) {
       CDB_ATOM_OTERM* clk = clock_of(x);
       CDB_ATOM_NODE* l = x.lut("l", {pin(x, "a"), pin(x, "b")}, mask_for(fam, 0x6));
       x.place(l, 12.0f, 1.0f);
       for (const char* n : {"", "2"}) {
         const std::string k = n;
         CDB_ATOM_NODE* e = x.lut("e" + k, {pin(x, ("x" + k).c_str()), pin(x, ("y" + k).c_str())}, mask_for(fam, 0x8));
         CDB_ATOM_NODE* q = x.ff("q" + k, x.out(l), clk, x.out(e));
         x.place(e, 12.0f, 1.0f);
         x.place(q, 12.0f, 1.0f);
         x.output("o" + k, x.out(q));
       }
     },
     true, 9, 8, false, true, "e", 0, true, 2},
};

class RetimeBackward : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<CASE> {
 protected:
  void prepare(const CASE& c) {
    c.build(ref, c.family);
    c.build(b, c.family);
    if (!c.create_inv) cfg_set_value("phopt_rtm_create_inv_luts", "off");
    start_pass(c.family, b["l"], b["q"], false);
    if (c.costed) cost_by_manager();
  }
};

TEST_P(RetimeBackward, MoveKeepsLogicAndPowerUpAndUndoesExactly) {
  const CASE& c = GetParam();
  prepare(c);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  {
    CDB_ATOM_OTERM* lut_out = b.out(b["l"]);
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["l"], pass.get(), false);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFanoutFlops(lut_out, state, &mask, nullptr));
    EXPECT_EQ(mask != 0, c.muxes + c.merged != 0);
    state.BeginOperation(false, 0);
    // The fanout made equal (folded where it differs), then merged into the reference.
    PHOPT_RTM_FLOP* q = pass->DemuxFanout(state, mask, rec("q"), lut_out, nullptr);
    ASSERT_NE(q, nullptr);
    std::vector<CDB_ATOM_NODE*> others;
    for (CDB_ATOM_ITERM* t : lut_out->fanout())
      if (t->get_my_node() != q->get_node()) others.push_back(t->get_my_node());
    for (CDB_ATOM_NODE* o : others) pass->MergeFlops(q->get_node(), o);
    std::vector<CDB_ATOM_NODE*> used;
    const bool moved = pass->MoveBack(q, state, lut_out, pass->get_create_inv_luts(), true, &used, nullptr, nullptr,
                                      nullptr);
    ASSERT_EQ(moved, c.moves);
    if (moved) {
      EXPECT_EQ(static_cast<int>(state.new_flops().size()), c.new_flops);
      EXPECT_EQ(used.size(), 2u);
      for (CDB_ATOM_NODE* ff : state.new_flops()) EXPECT_EQ(ff->get_name().rfind("RTM", 0), 0u);
      EXPECT_EQ(live_flops(), c.flops_after);
      EXPECT_EQ(has_atom_named("RTINV"), c.inverter);
      if (*c.gone) {
        EXPECT_TRUE(PHOPT_AMU::Get()->is_deleted(b[c.gone]));
      }
      if (c.muxes + c.merged == 0) {
        EXPECT_EQ(state.reused_flop_inputs().size(), static_cast<size_t>(2 - c.new_flops));
      }
      int muxes = 0;
      for (CDB_ATOM_NODE* a : netlist()->nodes())
        if (a->get_name().rfind("RTMUX", 0) == 0 && !PHOPT_AMU::Get()->is_deleted(a)) ++muxes;
      EXPECT_EQ(muxes, c.muxes);
      int merged = 0;
      for (CDB_ATOM_NODE* a : netlist()->nodes())
        if (a->get_name().rfind("ROT", 0) == 0 && !PHOPT_AMU::Get()->is_deleted(a)) ++merged;
      EXPECT_EQ(merged, c.merged);
      expect_equal("after the move");
    }
  }
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  expect_equal("after undo");
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimeBackward, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

std::vector<std::string> bwd_lines() {
  std::vector<std::string> texts;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text.rfind("Bwd", 0) == 0) texts.push_back(line.text);
  return texts;
}

// Why a backward move is refused, as the pass prints it.
struct FAIL_CASE {
  const char* name;
  std::function<void(CDB_TEST_BUILDER&)> build;
  const char* text;  // after "BwdFailed[<id>]: "
};

// l = OR(a, b) -> q -> o, plus the case's changes.
void or_to_q(CDB_TEST_BUILDER& x, CDB_ATOM_OTERM* ena = nullptr) {
  CDB_ATOM_OTERM* clk = clock_of(x);
  CDB_ATOM_NODE* l = x.lut("l", {pin(x, "a"), pin(x, "b")}, 0xE);
  CDB_ATOM_NODE* q = x.ff("q", x.out(l), clk, ena);
  x.place(l, 12.0f, 1.0f);
  x.place(q, 12.0f, 1.0f);
  x.output("o", x.out(q));
}

// n flops on l, flop i enabled by its own pin.
void differing_flops(CDB_TEST_BUILDER& x, int n) {
  or_to_q(x, pin(x, "en0"));
  for (int i = 1; i < n; ++i) {
    const std::string k = std::to_string(i);
    CDB_ATOM_NODE* f = x.ff("q" + k, x.out(x["l"]), x.out(x["clk"]), pin(x, ("en" + k).c_str()));
    x.place(f, 12.0f, 1.0f);
    x.output("o" + k, x.out(f));
  }
}

const FAIL_CASE kFailCases[] = {
    {"pin_load", [](CDB_TEST_BUILDER& x) { or_to_q(x); x.output("ol", x.out(x["l"])); },
     "Flops at fanout of LUT cannot be merged"},
    {"eleven_to_demux", [](CDB_TEST_BUILDER& x) { differing_flops(x, 11); }, "Too many fanouts need demuxing (11/10)."},
    {"demux_disabled",
     [](CDB_TEST_BUILDER& x) {
       differing_flops(x, 2);
       cfg_set_value("phopt_rtm_disable_demux", "on");
     },
     "Flops at fanout of LUT cannot be merged"},
    {"inverter",
     [](CDB_TEST_BUILDER& x) {
       CDB_ATOM_NODE* l = x.lut("l", {pin(x, "a")}, 0x1);
       CDB_ATOM_NODE* q = x.ff("q", x.out(l), clock_of(x));
       x.place(l, 12.0f, 1.0f);
       x.place(q, 12.0f, 1.0f);
       x.output("o", x.out(q));
     },
     "This is not a retimeable LUT"},
    {"loop_only",
     [](CDB_TEST_BUILDER& x) {
       CDB_ATOM_NODE* l = x.lut("l", {pin(x, "a"), pin(x, "b")}, 0xE);
       CDB_ATOM_NODE* q = x.ff("q", x.out(l), clock_of(x));
       x.place(l, 12.0f, 1.0f);
       x.place(q, 12.0f, 1.0f);
       x.netlist()->connect(l->get_input_term_by_type(DB_DATAB), x.out(q));
       x.output("o", x.out(x["b"]));
     },
     "Flop in a loop with comb."},
    {"nand_without_inverters",
     [](CDB_TEST_BUILDER& x) {
       pins_lut(x, 25, 0x7);
       cfg_set_value("phopt_rtm_create_inv_luts", "off");
     },
     "Could not move the flop backwards."},
};

class RetimeBackwardFails : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<FAIL_CASE> {};

TEST_P(RetimeBackwardFails, RefusedMovePrintsWhyAndLeavesTheDesign) {
  const FAIL_CASE& c = GetParam();
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  cfg_set_value("phopt_retime_fanout_threshold", "10");
  c.build(b);
  start_pass(25, b["l"], b["q"], false);
  PHOPT_RTM_FLOP* q = rec("q");
  ASSERT_NE(q, nullptr);
  const std::string before = cdb_netlist_fingerprint(*netlist());
  host_record::clear();
  EXPECT_FALSE(pass->BackwardRetimeComb(b.out(b["l"]), q));
  char expected[160];
  std::snprintf(expected, sizeof expected, "BwdFailed[%8d]: %s", static_cast<int>(b["l"]->get_id()), c.text);
  const std::vector<std::string> texts = bwd_lines();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(expected, 0), 0u) << texts[0];
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimeBackwardFails, ::testing::ValuesIn(kFailCases),
                         [](const ::testing::TestParamInfo<FAIL_CASE>& info) { return std::string(info.param.name); });

// Two pipelines on one clock, the registers after long wires: fa, fb (at 1,1) -> l (at 24,1, pipeline 2 at 12,1) ->
// q -> o. Pipeline 1 is an AND, pipeline 2 a NOR behind an inverter LUT (at 1,1) on its A input.
void build_pipes(CDB_TEST_BUILDER& x) {
  CDB_ATOM_OTERM* clk = clock_of(x);
  for (int i = 1; i <= 2; ++i) {
    const std::string n = std::to_string(i);
    CDB_ATOM_NODE* fa = x.ff("fa" + n, pin(x, ("a" + n).c_str()), clk);
    CDB_ATOM_NODE* fb = x.ff("fb" + n, pin(x, ("b" + n).c_str()), clk);
    CDB_ATOM_OTERM* first = x.out(fa);
    if (i == 2) {
      CDB_ATOM_NODE* inv = x.lut("n" + n, {x.out(fa)}, 0x1);
      x.place(inv, 1.0f, 1.0f);
      first = x.out(inv);
    }
    CDB_ATOM_NODE* l = x.lut("l" + n, {first, x.out(fb)}, i == 1 ? 0x8 : 0x1);
    CDB_ATOM_NODE* q = x.ff("q" + n, x.out(l), clk);
    x.output("o" + n, x.out(q));
    x.place(fa, 1.0f, 1.0f);
    x.place(fb, 1.0f, 1.0f);
    x.place(l, i == 1 ? 24.0f : 12.0f, 1.0f);
    x.place(q, i == 1 ? 24.0f : 12.0f, 1.0f);
  }
}

class RetimeBackwardKept : public RETIME_MOVE_FIXTURE {};

TEST_F(RetimeBackwardKept, KeptMovesAreProvenEquivalentByAbc) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  build_pipes(ref);
  build_pipes(b);
  start_pass(25, b["l1"], b["q1"], false);
  host_record::clear();
  for (const char* n : {"1", "2"}) {
    SCOPED_TRACE(n);
    CDB_ATOM_NODE* lut = b[std::string("l") + n];
    PHOPT_RTM_FLOP* q = refresh(*pass, lut, b[std::string("q") + n], false);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(pass->BackwardRetimeComb(b.out(lut), q));
    EXPECT_FALSE(present(std::string("q") + n));
  }
  // The inverter LUT of pipeline 2 became a buffer and went.
  EXPECT_FALSE(present("n2"));
  const std::vector<std::string> texts = bwd_lines();
  ASSERT_EQ(texts.size(), 2u);
  for (const std::string& t : texts) EXPECT_EQ(t.rfind("BwdSucess[", 0), 0u) << t;
  EXPECT_EQ(pass->get_moves_succeeded(), 2);
  const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 400, 9);
  EXPECT_TRUE(r.equal()) << r.error << " " << r.first_output();
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*ref.netlist(), *netlist(), "rtm_bwd", &log)) << log;
}

// In placed LABs: fa, fb in LAB 0, l and q in LAB 2. After the move and the deferred legalisation
// every new flop sits in a LAB and every LAB is legal by the host checker.
class RetimeBackwardLabs : public RETIME_MOVE_FIXTURE {};

TEST_F(RetimeBackwardLabs, NewFlopsArePackedAndEveryLabStaysLegal) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  HOST_LAB_MANAGER* mgr = install_facade(3);
  for (CDB_TEST_BUILDER* x : {&ref, &b}) {
    CDB_ATOM_OTERM* clk = clock_of(*x);
    CDB_ATOM_NODE* fa = x->ff("fa", pin(*x, "a"), clk);
    CDB_ATOM_NODE* fb = x->ff("fb", pin(*x, "b"), clk);
    CDB_ATOM_NODE* l = x->lut("l", {x->out(fa), x->out(fb)}, 0x7);
    CDB_ATOM_NODE* q = x->ff("q", x->out(l), clk);
    x->output("o", x->out(q));
    x->place(fa, 1.0f, 1.0f);
    x->place(fb, 1.0f, 1.0f);
    x->place(l, 3.0f, 1.0f);
    x->place(q, 3.0f, 1.0f);
  }
  ASSERT_TRUE(mgr->add_atom_to_lab(b["fa"], 0, 0, 1));
  ASSERT_TRUE(mgr->add_atom_to_lab(b["fb"], 0, 0, 2));
  ASSERT_TRUE(mgr->add_atom_to_lab(b["l"], 2, 0, 0));
  ASSERT_TRUE(mgr->add_atom_to_lab(b["q"], 2, 0, 1));
  start_pass(25, b["l"], b["q"], false);
  CDB_ATOM_OTERM* lut_out = b.out(b["l"]);
  PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(b["l"], pass.get(), false);
  unsigned mask = 0;
  ASSERT_TRUE(pass->CollectFanoutFlops(lut_out, state, &mask, nullptr));
  state.BeginOperation(false, 0);
  ASSERT_TRUE(pass->MoveBack(rec("q"), state, lut_out, true, true, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(pass->LegalizeBwdRetime(lut_out, nullptr, state, false));
  EXPECT_EQ(pass->get_dirty_labs().count(2), 1u);
  EXPECT_TRUE(pass->LegalizeDirtyLabs({b["l"]}));
  EXPECT_TRUE(pass->get_dirty_labs().empty());
  ASSERT_EQ(state.new_flops().size(), 2u);
  for (CDB_ATOM_NODE* ff : state.new_flops()) {
    int ale = -1, frag = -1;
    EXPECT_NE(mgr->get_lab(ff, &ale, &frag), -1) << ff->get_name();
  }
  EXPECT_TRUE(PHOPT_DESIGN::Get()->check_legal_labs());
  expect_equal("after the move");
}

// The deferred legalisation at the end of a move: a LAB scheduled twice is announced once and
// legalised; then the LABs of the first atom's drivers are checked, each once, except the ones
// just legalised. An atom outside LABs checks no drivers.
TEST_F(RetimeBackwardLabs, DeferredLegalisationChecksEachDriverLabOnce) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  HOST_LAB_MANAGER* mgr = install_facade(3);
  CDB_ATOM_OTERM* clk = clock_of(b);
  CDB_ATOM_NODE* d0 = b.ff("d0", pin(b, "a"), clk);
  CDB_ATOM_NODE* d1 = b.ff("d1", pin(b, "b"), clk);
  CDB_ATOM_NODE* d2 = b.ff("d2", pin(b, "c"), clk);
  CDB_ATOM_NODE* d3 = b.lut("d3", {pin(b, "e")}, 0x2);
  CDB_ATOM_NODE* x = b.lut("x", {b.out(d0), b.out(d1), b.out(d2), b.out(d3)}, 0x8000);
  CDB_ATOM_NODE* y = b.lut("y", {b.out(d0), b.out(d2)}, 0x8);
  b.output("ox", b.out(x));
  b.output("oy", b.out(y));
  const int lab_of[] = {0, 0, 1, 2, 2};
  CDB_ATOM_NODE* atoms[] = {d0, d1, d2, d3, x};
  for (int i = 0; i < 5; ++i) {
    b.place(atoms[i], static_cast<float>(1 + lab_of[i]), 1.0f);
    ASSERT_TRUE(mgr->add_atom_to_lab(atoms[i], lab_of[i], i, i < 3 ? 1 : 0));
  }
  b.place(y, 5.0f, 1.0f);
  start_pass(25, x, d0, false);
  host_record::clear();
  pass->ScheduleLegalizeLab(2);
  pass->ScheduleLegalizeLab(2);
  int announced = 0;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text.rfind("Schedule legalization of lab 2", 0) == 0) ++announced;
  EXPECT_EQ(announced, 1);
  long long before = LBLK_LAB::num_calls();
  EXPECT_TRUE(pass->LegalizeDirtyLabs({x}));
  // LAB 2 legalised (one check, nothing new in it), then LABs 0 and 1 once each.
  EXPECT_EQ(LBLK_LAB::num_calls() - before, 3);
  EXPECT_TRUE(pass->get_dirty_labs().empty());
  pass->ScheduleLegalizeLab(2);
  before = LBLK_LAB::num_calls();
  EXPECT_TRUE(pass->LegalizeDirtyLabs({y}));
  EXPECT_EQ(LBLK_LAB::num_calls() - before, 1);
  // Nothing scheduled: nothing checked.
  before = LBLK_LAB::num_calls();
  EXPECT_TRUE(pass->LegalizeDirtyLabs({x}));
  EXPECT_EQ(LBLK_LAB::num_calls() - before, 0);
}

}  // namespace
