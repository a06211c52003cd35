// Which registers qualify, the three tap tables (single runs, taps of one size, joins of divisible
// sizes), the scores, and the pass's switches read as booleans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "hdb_derived_option.h"
#include "host_record.h"
#include "shiftreg_fixture.h"

namespace {

struct TABLES {
  std::vector<CDB_ATOM_NODE*> regs;
  std::vector<int> size, count;
  std::vector<CDB_ATOM_OTERM*> tap;
};

TABLES build_tables(PHOPT_SHIFTREG& p) {
  TABLES t;
  p.collect_registers(t.regs);
  p.find_single_taps(t.regs, &t.size, &t.tap);
  p.find_multi_taps_of_one_size(t.regs, &t.size, &t.tap, &t.count);
  p.find_multi_taps(t.regs, &t.size, &t.tap, &t.count);
  return t;
}

int index_of(const TABLES& t, const CDB_ATOM_NODE* reg) {
  for (size_t i = 0; i < t.regs.size(); ++i)
    if (t.regs[i] == reg) return static_cast<int>(i);
  return -1;
}

// Registers ring0 .. ring<n-1>, each feeding the next and the last the first.
std::vector<CDB_ATOM_NODE*> ring(SR_DESIGN& d, int n) {
  auto regs = d.chain("ring", n, nullptr, 0, 0, nullptr, true);
  d.b().netlist()->connect(regs[0]->get_input_term_by_type(DB_FF_DATA), CDB_TEST_BUILDER::out(regs[n - 1]));
  return regs;
}

TEST(ShiftRegisterRecognition, ClearAndOptionRulesDecideWhichRegistersQualify) {
  // aclr: none, tied to its inactive level (GND), tied to VCC, driven by a signal; sclr likewise.
  SR_DESIGN d;
  auto* in = d.b().input("in");
  auto* sig = d.b().input("sig");
  auto* none = d.b().ff("none", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  auto* gnd = d.b().ff("gnd", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  d.b().netlist()->tie(gnd->add_iterm(DB_CLR), false);
  auto* vcc = d.b().ff("vcc", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  d.b().netlist()->tie(vcc->add_iterm(DB_CLR), true);
  auto* driven = d.b().ff("driven", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()), nullptr,
                          CDB_TEST_BUILDER::out(sig));
  auto* sclr_gnd = d.b().ff("sclr_gnd", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  d.b().netlist()->tie(sclr_gnd->add_iterm(DB_SCLR), false);
  auto* sclr_vcc = d.b().ff("sclr_vcc", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  d.b().netlist()->tie(sclr_vcc->add_iterm(DB_SCLR), true);
  auto* off462 = d.b().ff("off462", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  auto* logic579 = d.b().ff("logic579", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  auto* other462 = d.b().ff("other462", CDB_TEST_BUILDER::out(in), CDB_TEST_BUILDER::out(d.clk()));
  HDB_DERIVED_OPTION::set_option("off462", 462, "3");
  HDB_DERIVED_OPTION::set_option("logic579", 579, "110");
  HDB_DERIVED_OPTION::set_option("other462", 462, "2");
  d.start();
  auto p = d.pass();
  const std::vector<std::pair<CDB_ATOM_NODE*, bool>> cases = {
      {none, true},       {gnd, true},       {vcc, false},     {driven, false},   {sclr_gnd, true},
      {sclr_vcc, false}, {off462, false},   {logic579, false}, {other462, true}, {in, false}};
  for (auto [reg, valid] : cases) EXPECT_EQ(p->is_valid_dff(reg), valid) << reg->get_name();
  // The search's clear check is the same rule: a start whose clear is tied to GND is no clear issue.
  EXPECT_TRUE(PHOPT_SHIFTREG::is_clear_inactive(gnd->get_input_term_by_type(DB_CLR)));
  EXPECT_FALSE(PHOPT_SHIFTREG::is_clear_inactive(vcc->get_input_term_by_type(DB_CLR)));
}

TEST(ShiftRegisterRecognition, TwentyRegistersWithATapEveryFifth) {
  SR_DESIGN d(25, {{"phopt_shift_reg_min_tap_distance", "5"}});
  auto regs = d.chain("r", 20, CDB_TEST_BUILDER::out(d.b().input("in")));
  for (int t : {4, 9, 14}) d.b().output("tap" + std::to_string(t), CDB_TEST_BUILDER::out(regs[t]));
  d.start();
  auto p = d.pass();
  TABLES t = build_tables(*p);
  const int first = index_of(t, regs[0]);
  ASSERT_GE(first, 0);
  for (int seg = 0; seg < 4; ++seg) {
    const int i = index_of(t, regs[5 * seg]);
    EXPECT_EQ(t.size[i], 5) << seg;
    EXPECT_EQ(t.count[i], 4 - seg) << seg;
  }
  EXPECT_EQ(t.tap[first], CDB_TEST_BUILDER::out(regs[19]));
  const PHOPT_SHIFTREG_SCORES scores = p->score_registers(t.size, t.count);
  ASSERT_FALSE(scores.empty());
  EXPECT_EQ(scores.begin()->first, 30);
  EXPECT_EQ(scores.begin()->second, first);
  EXPECT_EQ(PHOPT_SHIFTREG::compute_metric(5, 4), 30);
}

TEST(ShiftRegisterRecognition, RingOfSingleFanoutRegistersIsReportedOnceAndMeasured) {
  SR_DESIGN d(25, {{"phopt_shiftreg_debug", "on"}});
  auto regs = ring(d, 10);
  d.start();
  auto p = d.pass();
  TABLES t = build_tables(*p);
  EXPECT_EQ(sr_debug_lines("Found loop of single-fanout registers containing DFF").size(), 1u);
  for (CDB_ATOM_NODE* r : regs) {
    const int i = index_of(t, r);
    EXPECT_GE(t.size[i], 1) << r->get_name();
    EXPECT_LE(t.size[i], 10) << r->get_name();
  }
  EXPECT_EQ(t.size[index_of(t, regs[0])], 10);
  // The pass itself ends: a ring of ten is too small for a memory.
  EXPECT_TRUE(p->Run());
  EXPECT_EQ(sr_debug_lines("Finish PHOPT shift-register inference").size(), 1u);
  EXPECT_EQ(p->get_groups_converted(), 0);
}

TEST(ShiftRegisterRecognition, ALongRingKeepsItsLoopThroughTheMemory) {
  SR_DESIGN d(25, {{"phopt_shift_reg_placement_aware_extra_regs", "off"}});
  auto regs = ring(d, 40);
  d.start();
  auto p = d.pass();
  EXPECT_TRUE(p->Run());
  ASSERT_EQ(p->get_groups_converted(), 1);
  // The first register now reads the ring back from the memory's data column.
  size_t columns = 0;
  const CDB_ATOM_NODE* driver = nullptr;
  for (CDB_ATOM_NODE* a : d.netlist()->nodes()) {
    columns += a->is_lutram();
    if (a->get_name() == "ring0") driver = a->get_input_term_by_type(DB_FF_DATA)->get_source()->get_my_node();
  }
  EXPECT_GT(columns, 0u);
  ASSERT_NE(driver, nullptr);
  EXPECT_TRUE(driver->is_ff() || driver->is_lutram());
}

// Two groups joined by find_multi_taps: the first group's tap feeds the second group's start.
TEST(ShiftRegisterRecognition, JoinTableOfMultiTapGroups) {
  struct CASE {
    int S, K, s, c;
    int size, count;
  };
  const std::vector<CASE> cases = {
      {9, 1, 18, 2, 9, 1 + 2 * 2},   // 9 divides 18: K + (s/S)c, and the walk goes on
      {18, 1, 9, 2, 9, 2 * 1 + 2},   // 9 divides 18: (S/s)K + c with the smaller size
      {12, 3, 10, 1, 12, 3},         // neither divides: stop, unchanged
      {10, 3, 12, 1, 10, 4},         // neither divides and S < s: one more tap, stop
      {10, 3, 8, 5, 10, 3},          // a size at the minimum is not joined
  };
  for (const CASE& c : cases) {
    SR_DESIGN d(25);
    auto* a = d.b().ff("a", CDB_TEST_BUILDER::out(d.b().input("in")), CDB_TEST_BUILDER::out(d.clk()));
    auto* bb = d.b().ff("b", CDB_TEST_BUILDER::out(a), CDB_TEST_BUILDER::out(d.clk()));
    d.b().output("o", CDB_TEST_BUILDER::out(bb));
    d.start();
    auto p = d.pass();
    std::vector<CDB_ATOM_NODE*> regs;
    p->collect_registers(regs);
    ASSERT_EQ(regs.size(), 2u);
    std::vector<int> size{c.S, c.s}, count{c.K, c.c};
    std::vector<CDB_ATOM_OTERM*> tap{CDB_TEST_BUILDER::out(a), CDB_TEST_BUILDER::out(bb)};
    p->find_multi_taps(regs, &size, &tap, &count);
    EXPECT_EQ(size[0], c.size) << c.S << "/" << c.s;
    EXPECT_EQ(count[0], c.count) << c.S << "/" << c.s;
    EXPECT_EQ(size[1], c.s);
    EXPECT_EQ(count[1], c.c);
  }
}

TEST(ShiftRegisterRecognition, SwitchesAreReadAsBooleans) {
  // "off" and "on" must act as written, not fall back to the default.
  {
    SR_DESIGN d(25, {{"phopt_shift_reg_placement_aware_extra_regs", "off"}});
    d.start();
    auto p = d.pass();
    int nri = -1, nro = -1;
    p->extra_register_counts(900, -900, 100, 50, 40, &nri, &nro);
    EXPECT_EQ(nri, 2);
    EXPECT_EQ(nro, 2);
  }
  for (auto [value, lines] : std::vector<std::pair<const char*, size_t>>{{"on", 1}, {"off", 0}}) {
    SR_DESIGN d(25, {{"phopt_shiftreg_debug", value}});
    host_record::clear();
    d.start();
    auto p = d.pass();
    std::vector<CDB_ATOM_NODE*> regs;
    std::vector<int> size, count;
    std::vector<CDB_ATOM_OTERM*> tap;
    p->find_single_taps(regs, &size, &tap);
    p->find_multi_taps_of_one_size(regs, &size, &tap, &count);
    EXPECT_EQ(sr_debug_lines("Finding multiple taps of the same size").size(), lines) << value;
  }
}

TEST(ShiftRegisterRecognition, ChainsStartWhereNoRegisterFeedsThem) {
  SR_DESIGN d;
  auto a = d.chain("a", 12, CDB_TEST_BUILDER::out(d.b().input("in")));
  d.chain("s", 5, CDB_TEST_BUILDER::out(d.b().input("in2")));
  d.start();
  auto p = d.pass();
  std::vector<CDB_ATOM_NODE*> regs;
  p->collect_registers(regs);
  std::vector<PHOPT_DFF_CHAIN> chains;
  p->find_dff_chains(regs, chains);
  ASSERT_EQ(chains.size(), 1u);  // the run of 5 is below the minimum tap distance
  EXPECT_EQ(chains[0].length, 12);
  EXPECT_EQ(chains[0].first, a.front());
  EXPECT_EQ(chains[0].last, a.back());
  EXPECT_TRUE(p->is_valid_starting_point(a.front()));
  EXPECT_FALSE(p->is_valid_starting_point(a[1]));
  int delay = -1;
  EXPECT_TRUE(p->find_output_wire_delay(0, 0, chains[0], delay));
  EXPECT_GE(delay, 0);
}

TEST(ShiftRegisterRecognition, ExtraRegisterCounts) {
  SR_DESIGN d(25);
  d.start();
  auto p = d.pass();
  struct CASE {
    int ti, to, wcdar, i_margin, length, nri, nro;
  };
  const std::vector<CASE> cases = {
      {250, -100, 600, 10, 40, 1, 2},   // the worked example
      {250, 1, 600, 10, 40, 1, 0},      // positive output side: nothing behind
      {250, 0, 600, 10, 40, 1, 2},      // To = 0: ceil(750 / 600)
      {900, -900, 600, -1, 40, 0, 0},   // negative input margin: none at all
      {250, -100, 0, 10, 40, 2, 2},     // no positive worst-case delay: the fixed counts
      {250, -100, -5, 10, 40, 2, 2},
      {100000, -100000, 1, 10, 12, 12, 12},  // clamped to the chain length
  };
  for (const CASE& c : cases) {
    int nri = -1, nro = -1;
    p->extra_register_counts(c.ti, c.to, c.wcdar, c.i_margin, c.length, &nri, &nro);
    EXPECT_EQ(nri, c.nri) << c.ti << " " << c.to << " " << c.wcdar;
    EXPECT_EQ(nro, c.nro) << c.ti << " " << c.to << " " << c.wcdar;
  }
}

}  // namespace
