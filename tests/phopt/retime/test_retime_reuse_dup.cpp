// Backward-move helpers around existing flops and LUT inputs: duplication of reused flops per
// group of equally critical loads (kept when timing improves, undone otherwise), clearing of a
// connection's delay delta by phase and driver kind, and the refusal of a LUT with unconstrained
// inputs before placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_design.h"
#include "place_lab_manager.h"
#include "phopt_amu_upkeep.h"
#include "phopt_rtm_state.h"
#include "retime_fixture.h"

namespace {

// ---------------------------------------------------------------- duplication of reused flops

struct DUP_CASE {
  const char* name;
  bool on;            // "phopt_rtm_dup_bwd_flops"
  bool two;           // l reads two reused flops (equal margins), else one and an input
  bool near_lut;      // the reused flops sit by l, their data comes from a LUT far away
  bool kept;
};

// di -> [si at (0, 1) when near_lut] -> ei -> li = XOR(ei, yi) at (20, 1) -> qi -> oi for i = 1 (and 2
// when two: both sides alike, so their reused inputs are equally critical); ei also drives an
// output, so it stays.
void build_dup(CDB_TEST_BUILDER& x, const DUP_CASE& c) {
  CDB_ATOM_OTERM* clk = x.out(x.input("clk"));
  for (int i = 1; i <= (c.two ? 2 : 1); ++i) {
    const std::string n = std::to_string(i);
    CDB_ATOM_OTERM* d = x.out(x.input("d" + n));
    if (c.near_lut) {
      CDB_ATOM_NODE* s = x.lut("s" + n, {d}, 0x2);
      x.place(s, 0.0f, 1.0f);
      d = x.out(s);
    }
    CDB_ATOM_NODE* e = x.ff("e" + n, d, clk);
    x.place(e, c.near_lut ? 20.0f : 0.0f, 1.0f);
    x.output("oe" + n, x.out(e));
    CDB_ATOM_NODE* l = x.lut(i == 1 ? "l" : "l" + n, {x.out(e), x.out(x.input("y" + n))}, 0x6);
    CDB_ATOM_NODE* q = x.ff("q" + n, x.out(l), clk);
    x.place(l, 20.0f, 1.0f);
    x.place(q, 20.0f, 1.0f);
    x.output("o" + n, x.out(q));
  }
}

class RetimeDupFlops : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<DUP_CASE> {};

TEST_P(RetimeDupFlops, ReusedFlopsAreDuplicatedPerGroupWhenTimingImproves) {
  const DUP_CASE& c = GetParam();
  cfg_set_value("phopt_rtm_dup_bwd_flops", c.on ? "on" : "off");
  build_dup(ref, c);
  build_dup(b, c);
  start_pass(25, b["l"], b["q1"], false);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const int flops_before = live_flops();
  CDB_ATOM_NODE* l = b["l"];
  std::vector<CDB_ATOM_ITERM*> reused{l->get_input_term_by_type(DB_DATAA)};
  if (c.two) reused.push_back(b["l2"]->get_input_term_by_type(DB_DATAA));
  {
    PHOPT_RTM_STATE<CDB_ATOM_NODE*> state(l, pass.get(), false);
    unsigned mask = 0;
    ASSERT_TRUE(pass->CollectFanoutFlops(b.out(l), state, &mask, nullptr));
    state.BeginOperation(false, 0);
    for (CDB_ATOM_ITERM* t : reused) state.AddReusedFlopInput(t);
    bool wns_changed = false;
    EXPECT_EQ(pass->DupExistingFlops(state, false, &wns_changed), c.kept);
    state.Finalize();
    EXPECT_EQ(state.operation_succeeded(), c.kept);
    if (c.kept) {
      // Every reused input now reads its own new flop, which samples what the old one samples.
      for (CDB_ATOM_ITERM* t : reused) {
        const CDB_ATOM_NODE* ff = t->get_source()->get_my_node();
        EXPECT_TRUE(ff->is_ff());
        EXPECT_EQ(ff->get_name().rfind("RTM", 0), 0u) << ff->get_name();
      }
      EXPECT_EQ(live_flops(), flops_before + static_cast<int>(reused.size()));
      EXPECT_TRUE(present("e1"));
    } else {
      EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
    }
  }
  expect_equal("after the duplication");
  if (!c.kept) {
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  }
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetimeDupFlops,
                         ::testing::Values(DUP_CASE{"one_far_flop", true, false, false, true},
                                           DUP_CASE{"two_equal_margins_one_group", true, true, false, true},
                                           DUP_CASE{"worse_is_undone", true, false, true, false},
                                           DUP_CASE{"setting_off", false, false, false, false}),
                         [](const ::testing::TestParamInfo<DUP_CASE>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- delay delta of a connection

enum DRIVER { PIN, LUT, FLOP, RAM };

struct ANNO_CASE {
  const char* name;
  PHOPT_STRATEGY_TYPE phase;
  bool early;  // "phopt_rtm_early_reset_anno"
  DRIVER driver;
  int delta;
  bool cleared;
};

class RetimeResetAnno : public RETIME_FIXTURE, public ::testing::WithParamInterface<ANNO_CASE> {};

TEST_P(RetimeResetAnno, DeltaClearedByPhaseAndDriver) {
  const ANNO_CASE& c = GetParam();
  cfg_set_value("phopt_pti_dem", "off");
  cfg_set_value("phopt_rtm_early_reset_anno", c.early ? "on" : "off");
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_OTERM* a = b.out(b.input("a"));
  CDB_ATOM_OTERM* src = nullptr;
  switch (c.driver) {
    case PIN: src = a; break;
    case LUT: src = b.out(b.lut("s", {a}, 0x2)); break;
    case FLOP: src = b.out(b.ff("s", a, clk)); break;
    case RAM: src = b.ram("s", {a}, 1, clk)->get_designated_output(); break;
  }
  CDB_ATOM_NODE* l = b.lut("l", {src}, 0x2);
  b.output("o", b.out(b.ff("q", b.out(l), clk)));
  start(25, c.phase);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass.Init();
  PHOPT_AMU_UPKEEP* up = PHOPT_AMU::Get()->upkeep();
  ASSERT_TRUE(up->use_curr_anno());
  CDB_ATOM_ITERM* load = l->get_input_term_by_type(DB_DATAA);
  PHOPT_AMU::Get()->set_annotation_delta(load, c.delta, 0);
  ASSERT_EQ(up->get_annotation_delta(up->get_tdb_node_from_iterm(load)).max_rise, c.delta);
  pass.ResetAnnoDelta(src, load);
  EXPECT_EQ(up->get_annotation_delta(up->get_tdb_node_from_iterm(load)).max_rise, c.cleared ? 0 : c.delta);
  pass.UnInit();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetimeResetAnno,
    ::testing::Values(ANNO_CASE{"late_pin_cleared", PHOPT_STRATEGY_POST_LEGALIZER, false, PIN, 500, true},
                      ANNO_CASE{"late_small_delta_cleared", PHOPT_STRATEGY_POST_LEGALIZER, false, PIN, 10, true},
                      ANNO_CASE{"late_lut_kept", PHOPT_STRATEGY_POST_LEGALIZER, false, LUT, 500, false},
                      ANNO_CASE{"late_flop_kept", PHOPT_STRATEGY_POST_LEGALIZER, false, FLOP, 500, false},
                      ANNO_CASE{"early_off_kept", PHOPT_STRATEGY_POST_APL_BLE, false, PIN, 500, false},
                      ANNO_CASE{"early_299_kept", PHOPT_STRATEGY_POST_APL_BLE, true, PIN, 299, false},
                      ANNO_CASE{"early_300_cleared", PHOPT_STRATEGY_POST_APL_BLE, true, PIN, 300, true},
                      ANNO_CASE{"early_minus_300_cleared", PHOPT_STRATEGY_POST_APL_BLE, true, PIN, -300, true},
                      ANNO_CASE{"early_ram_kept", PHOPT_STRATEGY_POST_APL_BLE, true, RAM, 500, false}),
    [](const ::testing::TestParamInfo<ANNO_CASE>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- unconstrained LUT inputs

struct LUT_INPUTS_CASE {
  const char* name;
  PHOPT_STRATEGY_TYPE phase;
  bool on;          // "phopt_rtm_check_lut_inputs"
  bool constant;    // l reads a constant LUT (no timing start: unconstrained), else only flops
  bool refused;
};

class RetimeCheckLutInputs : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<LUT_INPUTS_CASE> {};

TEST_P(RetimeCheckLutInputs, UnconstrainedInputRefusesTheBackwardMoveBeforePlacement) {
  const LUT_INPUTS_CASE& c = GetParam();
  cfg_set_value("phopt_rtm_check_lut_inputs", c.on ? "on" : "off");
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* fa = b.ff("fa", b.out(b.input("a")), clk);
  CDB_ATOM_OTERM* second =
      c.constant ? b.out(b.lut("one", std::vector<CDB_ATOM_OTERM*>{}, 0x1)) : b.out(b.ff("fx", b.out(b.input("x")), clk));
  CDB_ATOM_NODE* l = b.lut("l", {b.out(fa), second}, 0x6);
  b.lut("k", {b.out(fa)}, 0x2);  // a constant-free second load of fa
  CDB_ATOM_NODE* q = b.ff("q", b.out(l), clk);
  b.output("o", b.out(q));
  b.output("ok", b.out(b["k"]));
  for (CDB_ATOM_NODE* a : netlist()->nodes()) b.place(a, 2.0f, 1.0f);
  start(25, c.phase);
  pass = std::make_unique<PHOPT_RETIME>(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass->Init();
  refresh(*pass, l, q, false);
  EXPECT_EQ(pass->CheckLutInputs(l), !c.refused);
  host_record::clear();
  pass->BackwardRetimeComb(b.out(l), rec("q"));
  bool said = false;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    said = said || line.text.find("LUT failed CheckLutInputs") != std::string::npos;
  EXPECT_EQ(said, c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetimeCheckLutInputs,
    ::testing::Values(LUT_INPUTS_CASE{"pre_placement_constant_refused", PHOPT_STRATEGY_PRE_APL_BLE, true, true, true},
                      LUT_INPUTS_CASE{"pre_placement_flops_pass", PHOPT_STRATEGY_PRE_APL_BLE, true, false, false},
                      LUT_INPUTS_CASE{"setting_off_passes", PHOPT_STRATEGY_PRE_APL_BLE, false, true, false},
                      LUT_INPUTS_CASE{"placed_phase_passes", PHOPT_STRATEGY_POST_APL_BLE, true, true, false}),
    [](const ::testing::TestParamInfo<LUT_INPUTS_CASE>& info) { return std::string(info.param.name); });

}  // namespace

// ---------------------------------------------------------------- connecting an existing flop

namespace {

// LAB 0 holds e (register of ALE 1) and the ALE-0 LUT pair u = AND(a, b, c, d) and
// w = AND(a, f, g, h, i): eight distinct data nets, the most one ALE takes. Moving u's input a to
// e adds a ninth.
class RetimeExistingFlopConnect : public RETIME_MOVE_FIXTURE {
 protected:
  void build_lab() {
    labs = install_facade(1);
    CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
    auto pin = [&](const char* n) { return b.out(b.input(n)); };
    CDB_ATOM_OTERM* a = pin("a");
    e = b.ff("e", pin("d"), clk);
    u = b.lut("u", {a, pin("b"), pin("c"), pin("dd")}, 0x8000);
    w = b.lut("w", {a, pin("f"), pin("g"), pin("h"), pin("i")}, 0x80000000ull);
    v = b.lut("v", {pin("j")}, 0x2);
    for (CDB_ATOM_NODE* n : {e, u, w, v}) b.output("o" + n->get_name(), b.out(n));
    for (CDB_ATOM_NODE* n : {e, u, w, v}) b.place(n, 1.0f, 1.0f);
    ASSERT_TRUE(labs->add_atom_to_lab(u, 0, 0, 0));
    ASSERT_TRUE(labs->add_atom_to_lab(w, 0, 0, 3));
    ASSERT_TRUE(labs->add_atom_to_lab(e, 0, 1, 1));
    ASSERT_TRUE(labs->add_atom_to_lab(v, 0, 1, 0));
    start_pass(25, u, e, false);
    ASSERT_TRUE(PHOPT_DESIGN::Get()->check_legal(0, 0));
  }
  HOST_LAB_MANAGER* labs = nullptr;
  CDB_ATOM_NODE *e = nullptr, *u = nullptr, *w = nullptr, *v = nullptr;
};

TEST_F(RetimeExistingFlopConnect, IllegalConnectionIsUndoneAndScheduled) {
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  build_lab();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  CDB_ATOM_ITERM* ua = u->get_input_term_by_type(DB_DATAA);
  EXPECT_FALSE(pass->ExistingFlopConnectLegal(nullptr, {ua}));
  EXPECT_THROW(pass->ExistingFlopConnectLegal(e, {ua, u->get_input_term_by_type(DB_DATAB)}),
               MSG_INTERNAL_ERROR_EXCEPTION);
  // A ninth net in ALE 0: refused, undone, the LAB scheduled.
  host_record::clear();
  EXPECT_FALSE(pass->ExistingFlopConnectLegal(e, {ua}));
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  EXPECT_EQ(pass->get_dirty_labs().count(0), 1u);
  const std::vector<host_record::DEBUG_LINE> said = host_record::debug_lines("PHOPT::Retime");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "Schedule legalization of lab 0");
  // v's input in ALE 1 may take e.
  CDB_ATOM_ITERM* va = v->get_input_term_by_type(DB_DATAA);
  EXPECT_TRUE(pass->ExistingFlopConnectLegal(e, {va}));
  EXPECT_EQ(va->get_source(), b.out(e));
  EXPECT_TRUE(PHOPT_DESIGN::Get()->check_legal(0, 0));
}

}  // namespace
