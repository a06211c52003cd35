// A fold whose folded pin is driven by a LUT with no other load merges that LUT into the
// multiplexer LUT: one reordered LUT "ROT" replaces both, the design behaves as before (clocked
// random comparison, power-up included) and an undo restores it exactly. A merge that needs more
// inputs than a LUT has, or a driver with another load, leaves the plain "RTMUX" LUT.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_netlist_fingerprint.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_design.h"
#include "place_lab_manager.h"
#include "phopt_rtm_flop.h"
#include "phopt_rtm_state.h"
#include "retime_fixture.h"
#include "test_support.h"

namespace {

struct CASE {
  const char* name;
  int family;
  int data_width;    // inputs of the LUT g driving DATA
  bool sclr;         // the flop has a synchronous clear
  bool fold_enable;  // fold by ENABLE (else by SYNCH_CLEAR)
  bool ena_lut;      // ENABLE driven by the LUT e = AND(e1, e2)
  bool g_shared;     // g also drives an output
  bool merges;
};

// g (parity of the first data_width of a, b, c, d, h) -> f (enable, maybe clear) -> o.
void build(CDB_TEST_BUILDER& x, const CASE& c) {
  CDB_ATOM_OTERM* clk = x.out(x.input("clk"));
  auto pin = [&](const std::string& n) {
    CDB_ATOM_NODE* p = x.input(n);
    x.place(p, 0.0f, 1.0f);
    return x.out(p);
  };
  std::vector<CDB_ATOM_OTERM*> ins;
  for (int i = 0; i < c.data_width; ++i) ins.push_back(pin(std::string(1, "abcdh"[i])));
  unsigned long long parity = 0;
  for (unsigned r = 0; r < (1u << c.data_width); ++r)
    if (__builtin_popcount(r) & 1) parity |= 1ull << r;
  CDB_ATOM_NODE* g = x.lut("g", ins, parity);
  x.place(g, 6.0f, 1.0f);
  if (c.g_shared) x.output("og", x.out(g));
  CDB_TEST_FF_PINS p;
  p.d = x.out(g);
  p.clk = clk;
  if (c.ena_lut) {
    CDB_ATOM_NODE* e = x.lut("e", {pin("e1"), pin("e2")}, 0x8);
    x.place(e, 6.0f, 1.0f);
    p.ena = x.out(e);
  } else {
    p.ena = pin("en");
  }
  if (c.sclr) p.sclr = pin("sc");
  CDB_ATOM_NODE* f = x.ff("f", p);
  x.place(f, 12.0f, 1.0f);
  x.output("o", x.out(f));
}

class RtmMerge : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<CASE> {};

TEST_P(RtmMerge, MergedFoldBehavesAsBeforeAndUndoesExactly) {
  const CASE& c = GetParam();
  build(ref, c);
  build(b, c);
  start_pass(c.family, b["g"], b["f"], false);
  cost_by_manager();
  PHOPT_RTM_FLOP* f = rec("f");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->m_cost_computed);
  const uint16_t crit = f->get_crit_pin();
  ASSERT_LT(crit, PHOPT_RTM_FLOP::MAX_INPUT_PINS);
  // The sort keys the fold sees: each driver's margin at the terminal it feeds.
  std::map<const CDB_ATOM_OTERM*, int> margin;
  for (const char* n : {"g", "e", "f"}) {
    if (!netlist()->find_atom_by_name(n)) continue;
    for (const CDB_ATOM_ITERM* t : b[n]->iterms())
      if (t->get_source()) margin[t->get_source()] = tdb_api()->get_min_margin(t, pass->m_wns_map);
  }
  margin[f->get_q()] = f->get_out_margin();
  const int domain = f->get_domain_id();
  ASSERT_NE(domain, -1);
  ASSERT_TRUE(PHOPT_DESIGN::Get()->ccycle_report());
  PHOPT_DESIGN::Get()->set_ccycle_cnt(b["g"], domain, 3);

  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  const int slot = c.fold_enable ? PHOPT_RTM_FLOP::ENABLE : PHOPT_RTM_FLOP::SYNCH_CLEAR;
  bool merged = !c.merges;
  CDB_ATOM_NODE* lut = f->DeMux(pass->m_wns_map, f->get_pin(slot)->get_source(), &merged);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(merged, c.merges);
  EXPECT_EQ(lut->get_name().rfind(c.merges ? "ROT" : "RTMUX", 0), 0u) << lut->get_name();
  EXPECT_EQ(b["f"]->get_input_term_by_type(DB_FF_DATA)->get_source(), lut->get_output_term_by_type(DB_COMB_OUT));
  EXPECT_EQ(has_atom_named("RTMUX"), !c.merges);
  EXPECT_EQ(has_atom_named("MERGE"), false);
  if (c.merges) {
    // The critical pin's driver LUT is offered first; one merge is made.
    const bool e_critical = c.ena_lut && crit == PHOPT_RTM_FLOP::ENABLE;
    EXPECT_EQ(present("g"), e_critical);
    if (c.ena_lut) {
      EXPECT_EQ(present("e"), !e_critical);
    }
    EXPECT_EQ(PHOPT_DESIGN::Get()->get_ccycle_cnt(lut, domain), e_critical ? 0 : 3);
    // Inputs ordered by their drivers' margins, the most critical last; F is left empty when
    // an input is free.
    int last = INT_MAX, used = 0;
    for (int k = 0; k < 6; ++k) {
      const CDB_ATOM_ITERM* t = lut->get_input_term_by_type(DB_DATAA + k);
      if (!t || !t->is_connected()) continue;
      ++used;
      ASSERT_TRUE(margin.count(t->get_source())) << k;
      EXPECT_LE(margin[t->get_source()], last) << "input " << k;
      last = margin[t->get_source()];
    }
    const CDB_ATOM_ITERM* in_f = lut->get_input_term_by_type(DB_DATAF);
    EXPECT_EQ(in_f && in_f->is_connected(), used == 6);
    // Where the driver was.
    int x = -1, y = -1;
    EXPECT_TRUE(lut->get_eplace_location(&x, &y));
    EXPECT_EQ(x, 6);
  } else {
    EXPECT_TRUE(present("g"));
  }
  expect_equal("after the fold");
  expect_back_at(marker, before);
  expect_equal("after undo");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtmMerge,
    ::testing::Values(CASE{"enable", 25, 2, false, true, false, false, true},
                      CASE{"enable_active_low", 15, 2, false, true, false, false, true},
                      CASE{"enable_and_clear", 25, 2, true, true, false, false, true},
                      CASE{"clear_fold", 25, 3, true, false, false, false, true},
                      CASE{"exactly_six_inputs", 25, 4, false, true, false, false, true},
                      CASE{"seven_inputs_refused", 25, 4, true, true, false, false, false},
                      CASE{"shared_driver_refused", 25, 2, false, true, false, true, false},
                      CASE{"critical_pin_first", 25, 2, false, true, true, false, true}),
    [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

// A forward move whose enabled fanin flop is folded and merged with the LUT in front of it; the
// kept result is proven equal to the input by an outside tool.
class RtmMergeKept : public RETIME_MOVE_FIXTURE {};

TEST_F(RtmMergeKept, MergedFoldInAKeptForwardMoveIsProvenByAbc) {
  for (CDB_TEST_BUILDER* x : {&ref, &b}) {
    CDB_ATOM_OTERM* clk = x->out(x->input("clk"));
    CDB_ATOM_NODE* g = x->lut("g", {x->out(x->input("a")), x->out(x->input("c"))}, 0x6);
    CDB_ATOM_NODE* fa = x->ff("fa", x->out(g), clk, x->out(x->input("en")));
    CDB_ATOM_NODE* fb = x->ff("fb", x->out(x->input("b")), clk);
    CDB_ATOM_NODE* l = x->lut("l", {x->out(fa), x->out(fb)}, 0x8);
    x->output("o", x->out(x->ff("q", x->out(l), clk)));
    for (const char* n : {"g", "fa", "fb"}) x->place((*x)[n], 1.0f, 1.0f);
    x->place((*x)["l"], 12.0f, 1.0f);
    x->place((*x)["q"], 36.0f, 1.0f);
  }
  start_pass(25, b["l"], b["fa"], true);
  cost_by_manager();
  EXPECT_TRUE(pass->ForwardRetimeComb(b.out(b["l"]), rec("fa")));
  EXPECT_EQ(pass->get_moves_succeeded(), 1);
  EXPECT_FALSE(present("g"));
  EXPECT_TRUE(has_atom_named("ROT"));
  expect_equal("after the kept move");
  pass->UnInit();
  pass.reset();
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  // BLIF has no enabled latch: the input is written with fa's enable as a feedback multiplexer
  // m = en ? g : fa in front of a plain fa.
  CDB_TEST_BUILDER plain;
  CDB_ATOM_OTERM* clk = plain.out(plain.input("clk"));
  CDB_ATOM_NODE* g = plain.lut("g", {plain.out(plain.input("a")), plain.out(plain.input("c"))}, 0x6);
  CDB_ATOM_OTERM* en = plain.out(plain.input("en"));
  CDB_ATOM_NODE* m = plain.lut("m", {plain.out(g), en, plain.out(g)}, 0xB8);
  CDB_ATOM_NODE* fa = plain.ff("fa", plain.out(m), clk);
  plain.netlist()->connect(m->get_input_term_by_type(DB_DATAC), plain.out(fa));
  CDB_ATOM_NODE* fb = plain.ff("fb", plain.out(plain.input("b")), clk);
  CDB_ATOM_NODE* l = plain.lut("l", {plain.out(fa), plain.out(fb)}, 0x8);
  plain.output("o", plain.out(plain.ff("q", plain.out(l), clk)));
  EXPECT_TRUE(sim_compare_atom_netlists(*ref.netlist(), *plain.netlist(), 400, 5).equal());
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*plain.netlist(), *netlist(), "rtm_merge", &log)) << log;
}

// In placed LABs: the driver g in LAB 0, the flop f in LAB 2. The merged LUT leaves g's LAB for
// f's, at that LAB's location, and every LAB stays legal by the host checker.
class RtmMergeLabs : public RETIME_MOVE_FIXTURE {};

TEST_F(RtmMergeLabs, MergedLutJoinsTheFlopsLab) {
  HOST_LAB_MANAGER* labs = install_facade(3);
  const CASE c{"labs", 25, 2, false, true, false, false, true};
  build(ref, c);
  build(b, c);
  b.place(b["g"], 1.0f, 1.0f);
  b.place(b["f"], 3.0f, 1.0f);
  ASSERT_TRUE(labs->add_atom_to_lab(b["g"], 0, 0, 0));
  ASSERT_TRUE(labs->add_atom_to_lab(b["f"], 2, 0, 1));
  start_pass(25, b["g"], b["f"], false);
  cost_by_manager();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  CDB_ATOM_NODE* lut = nullptr;
  bool merged = false;
  ASSERT_TRUE(pass->DeMuxFlop(rec("f"), nullptr, 1u << PHOPT_RTM_FLOP::ENABLE, false, &lut, &merged, nullptr));
  ASSERT_TRUE(merged);
  int ale = -1, frag = -1;
  EXPECT_EQ(labs->get_lab(lut, &ale, &frag), 2);
  EXPECT_FLOAT_EQ(lut->get_eplace_x(), 3.0f);
  EXPECT_TRUE(PHOPT_DESIGN::Get()->check_legal_labs());
  expect_equal("after the fold");
  expect_back_at(marker, before);
  EXPECT_EQ(labs->get_lab(b["g"], &ale, &frag), 0);
}

// A flop that always loads its synchronous data (load tied to 1): the data moves to DATA before the
// fold, and the LUT driving it is merged like a DATA driver.
class RtmMergeFold : public RETIME_MOVE_FIXTURE {};

TEST_F(RtmMergeFold, AlwaysLoadingFlopMergesItsSynchronousDataLut) {
  for (CDB_TEST_BUILDER* x : {&ref, &b}) {
    CDB_ATOM_OTERM* clk = x->out(x->input("clk"));
    CDB_ATOM_NODE* g = x->lut("g", {x->out(x->input("a")), x->out(x->input("c"))}, 0x6);
    CDB_TEST_FF_PINS p;
    p.clk = clk;
    p.ena = x->out(x->input("en"));
    p.sdata = x->out(g);
    CDB_ATOM_NODE* f = x->ff("f", p);
    x->tie(f, DB_SLOAD, true);
    x->output("o", x->out(f));
    x->place(g, 6.0f, 1.0f);
    x->place(f, 12.0f, 1.0f);
  }
  start_pass(25, b["g"], b["f"], false);
  cost_by_manager();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  bool merged = false;
  CDB_ATOM_NODE* lut = rec("f")->DeMux(pass->m_wns_map, 1u << PHOPT_RTM_FLOP::ENABLE, &merged);
  ASSERT_NE(lut, nullptr);
  EXPECT_TRUE(merged);
  EXPECT_FALSE(present("g"));
  EXPECT_EQ(b["f"]->get_input_term_by_type(DB_FF_DATA)->get_source(), lut->get_output_term_by_type(DB_COMB_OUT));
  const CDB_ATOM_ITERM* sload = b["f"]->get_input_term_by_type(DB_SLOAD);
  EXPECT_TRUE(!sload || !sload->is_connected() || sload->is_logical_gnd());
  expect_equal("after the fold");
  expect_back_at(marker, before);
  expect_equal("after undo");
}

// A backward move across l of a flop with a synchronous load: the load is folded first. Merged
// (records costed), the folding LUT absorbs l and the move goes on across the merged LUT; unmerged,
// the flop goes back across the folding LUT and the new flop on l is moved, which here costs a
// LUT level more than it gains and is undone.
struct BWD_CASE {
  const char* name;
  bool costed;
  bool merges;
  bool kept;
};

class RtmMergeBackward : public RETIME_MOVE_FIXTURE, public ::testing::WithParamInterface<BWD_CASE> {};

TEST_P(RtmMergeBackward, LoadedFlopMovesBackAcrossTheFoldedLut) {
  const BWD_CASE& c = GetParam();
  MSG_D::set_channel_level("PHOPT::Retime", 3);
  for (CDB_TEST_BUILDER* x : {&ref, &b}) {
    CDB_ATOM_OTERM* clk = x->out(x->input("clk"));
    CDB_ATOM_NODE* fa = x->ff("fa", x->out(x->input("a")), clk);
    CDB_ATOM_NODE* fb = x->ff("fb", x->out(x->input("b")), clk);
    CDB_ATOM_NODE* l = x->lut("l", {x->out(fa), x->out(fb)}, 0x8);
    CDB_TEST_FF_PINS p;
    p.d = x->out(l);
    p.clk = clk;
    p.sload = x->out(x->input("sl"));
    p.sdata = x->out(x->input("sd"));
    CDB_ATOM_NODE* q = x->ff("q", p);
    x->output("o", x->out(q));
    for (const char* n : {"fa", "fb"}) x->place((*x)[n], 1.0f, 1.0f);
    for (const char* n : {"l", "q"}) x->place((*x)[n], 18.0f, 1.0f);
    for (const char* n : {"sl", "sd"}) x->place((*x)[n], 18.0f, 1.0f);
  }
  start_pass(25, b["l"], b["q"], false);
  if (c.costed) cost_by_manager();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  host_record::clear();
  const bool moved = pass->BackwardRetimeComb(b.out(b["l"]), rec("q"));
  std::string said;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime")) said += line.text;
  EXPECT_EQ(moved, c.kept) << said;
  EXPECT_EQ(said.find(c.kept ? "BwdSucess[" : "Did not improve timing") != std::string::npos, true) << said;
  EXPECT_EQ(has_atom_named("ROT"), c.merges);
  EXPECT_EQ(present("q"), !c.kept);
  expect_equal("after the move");
  if (!moved) {
    EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
    return;
  }
  pass->UnInit();
  pass.reset();
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  // BLIF has no loading latch: the input is written with q's load as a multiplexer
  // m = sl ? sd : l in front of a plain q.
  CDB_TEST_BUILDER plain;
  CDB_ATOM_OTERM* clk = plain.out(plain.input("clk"));
  CDB_ATOM_NODE* fa = plain.ff("fa", plain.out(plain.input("a")), clk);
  CDB_ATOM_NODE* fb = plain.ff("fb", plain.out(plain.input("b")), clk);
  CDB_ATOM_NODE* l = plain.lut("l", {plain.out(fa), plain.out(fb)}, 0x8);
  CDB_ATOM_NODE* m = plain.lut("m", {plain.out(l), plain.out(plain.input("sd")), plain.out(plain.input("sl"))}, 0xCA);
  plain.output("o", plain.out(plain.ff("q", plain.out(m), clk)));
  EXPECT_TRUE(sim_compare_atom_netlists(*ref.netlist(), *plain.netlist(), 400, 5).equal());
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*plain.netlist(), *netlist(), "rtm_merge_bwd", &log)) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, RtmMergeBackward,
                         ::testing::Values(BWD_CASE{"merged", true, true, true},
                                           BWD_CASE{"hop", false, false, false}),
                         [](const ::testing::TestParamInfo<BWD_CASE>& info) { return std::string(info.param.name); });

}  // namespace
