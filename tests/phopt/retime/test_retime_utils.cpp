// The netlist utilities of the retiming moves: buffer removal, flop creation, merging and
// deletion, proven by the clocked random comparison and undone exactly under a marker; and the
// search for an existing flop with its cache of wide fanouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_retime.h"
#include "phopt_rtm_flop.h"
#include "retime_fixture.h"
#include "sim_from_atoms.h"

namespace {

class RetimeUtils : public RETIME_FIXTURE {
 protected:
  // clk, d -> f0; f0 -> buf (a buffer in the family's polarity) -> q1; f0 -> inv -> q2; f0 -> binv
  // (buffer mask on an inverted input) -> q3; f0, e -> and2 -> q4. f0's first load is the buffer,
  // so undoing its removal must give f0 back its fanout order. The same design is built into
  // `into`, so a copy stays as the reference.
  static void build_buffers(CDB_TEST_BUILDER& x, bool active_high) {
    CDB_ATOM_OTERM* c = x.out(x.input("clk"));
    CDB_ATOM_NODE* f0 = x.ff("f0", x.out(x.input("d")), c);
    const unsigned long long buf = active_high ? 0x2 : 0x1, inv = active_high ? 0x1 : 0x2;
    x.output("o1", x.out(x.ff("q1", x.out(x.lut("buf", {x.out(f0)}, buf)), c)));
    x.output("o2", x.out(x.ff("q2", x.out(x.lut("inv", {x.out(f0)}, inv)), c)));
    CDB_ATOM_NODE* binv = x.lut("binv", {x.out(f0)}, buf);
    binv->get_input_term_by_type(DB_DATAA)->set_inverted(true);
    x.output("o3", x.out(x.ff("q3", x.out(binv), c)));
    x.output("o4", x.out(x.ff("q4", x.out(x.lut("and2", {x.out(f0), x.out(x.input("e"))}, 0x8)), c)));
  }
  // clk, d, en -> f1, f2 (equal flops with enable) -> o1, o2; f2 is in LAB 0.
  static void build_twins(CDB_TEST_BUILDER& x) {
    CDB_ATOM_OTERM* c = x.out(x.input("clk"));
    CDB_ATOM_OTERM* d = x.out(x.input("d"));
    CDB_ATOM_OTERM* en = x.out(x.input("en"));
    x.output("o1", x.out(x.ff("f1", d, c, en)));
    x.output("o2", x.out(x.ff("f2", d, c, en)));
  }
  void expect_equal_to(const CDB_TEST_BUILDER& ref, const char* what) {
    const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ref.netlist(), *netlist(), 300, 11);
    EXPECT_TRUE(r.ports_match) << what << ": " << r.error;
    EXPECT_TRUE(r.equal()) << what << ": output " << r.first_output();
  }
};

// Family 25 counts mask inputs active-high, family 15 active-low.
class RetimeGobble : public RetimeUtils, public ::testing::WithParamInterface<int> {};

TEST_P(RetimeGobble, RemovesOnlyTrueBuffers) {
  const int family = GetParam();
  const bool active_high = family == 25;
  MSG_D::set_channel_level("PHOPT::Retime", 1);
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(family));
  CDB_TEST_BUILDER ref;
  build_buffers(ref, active_high);
  build_buffers(b, active_high);
  start(family);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  PHOPT_RETIME::SINGLE_INPUT_MAP nodes;
  for (const char* n : {"buf", "inv", "binv"}) nodes[b[n]] = DB_DATAA;
  const std::string before = cdb_netlist_fingerprint(*netlist());
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  PHOPT_CTREE_MARKER* m = tree->get_marker();
  host_record::clear();
  EXPECT_TRUE(pass.GobbleBuffers(nodes));
  EXPECT_EQ(retime_lines(), (std::vector<std::string>{"GobbleBuffers: Cleaned 1 buffers."}));
  EXPECT_TRUE(PHOPT_AMU::Get()->is_deleted(b["buf"]));
  EXPECT_FALSE(PHOPT_AMU::Get()->is_deleted(b["inv"]));
  EXPECT_FALSE(PHOPT_AMU::Get()->is_deleted(b["binv"]));
  EXPECT_EQ(b["q1"]->get_input_term_by_type(DB_FF_DATA)->get_source(), b.out(b["f0"]));
  expect_equal_to(ref, "after removal");
  // Nothing left to remove: no text.
  host_record::clear();
  PHOPT_RETIME::SINGLE_INPUT_MAP rest{{b["inv"], DB_DATAA}, {b["binv"], DB_DATAA}};
  EXPECT_FALSE(pass.GobbleBuffers(rest));
  EXPECT_TRUE(retime_lines().empty());
  tree->goto_marker(m);
  tree->free_marker(m);
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  expect_equal_to(ref, "after undo");
}

INSTANTIATE_TEST_SUITE_P(Polarity, RetimeGobble, ::testing::Values(25, 15));

TEST_F(RetimeUtils, MergeAndDeleteFlopsKeepTheLogicAndUndoExactly) {
  CDB_TEST_BUILDER ref;
  build_twins(ref);
  build_twins(b);
  HOST_LAB_MANAGER* labs = install_facade(1);
  ASSERT_TRUE(labs->add_atom_to_lab(b["f2"], 0, 0, 0));
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  const std::string before = cdb_netlist_fingerprint(*netlist());
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* m = tree->get_marker();
  CDB_ATOM_NODE* f2 = b["f2"];
  pass.MergeFlops(b["f1"], f2);
  EXPECT_TRUE(PHOPT_AMU::Get()->is_deleted(f2));
  EXPECT_EQ(labs->get_lab(f2, nullptr, nullptr), -1);
  EXPECT_EQ(b["o2"]->get_input_term_by_type(DB_DATAIN)->get_source(), b.out(b["f1"]));
  expect_equal_to(ref, "after merge");
  tree->goto_marker(m);
  tree->free_marker(m);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  EXPECT_EQ(labs->get_lab(f2, nullptr, nullptr), 0);
  expect_equal_to(ref, "after undo");
}

class RetimeCreateFF : public RetimeUtils, public ::testing::WithParamInterface<PHOPT_STRATEGY_TYPE> {};

TEST_P(RetimeCreateFF, CopiesTheControlsButNotData) {
  build_twins(b);
  start(25, GetParam());
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  CDB_ATOM_NODE* f1 = b["f1"];
  CDB_ATOM_NODE* ff = pass.CreateAtomFF(f1);
  ASSERT_NE(ff, nullptr);
  EXPECT_TRUE(ff->is_ff());
  const std::string name = GetParam() == PHOPT_STRATEGY_POST_QUENCH ? "LRTM" : "RTM";
  EXPECT_EQ(ff->get_name().rfind(name, 0), 0u) << ff->get_name();
  for (DB_INPUT_PORT_TYPE p : {DB_CLOCK, DB_ENA})
    EXPECT_EQ(ff->get_input_term_by_type(p)->get_source(), f1->get_input_term_by_type(p)->get_source()) << p;
  const CDB_ATOM_ITERM* data = ff->get_input_term_by_type(DB_FF_DATA);
  EXPECT_TRUE(!data || !data->is_connected());
}

INSTANTIATE_TEST_SUITE_P(Phase, RetimeCreateFF,
                         ::testing::Values(PHOPT_STRATEGY_POST_APL_BLE, PHOPT_STRATEGY_POST_QUENCH));

TEST_F(RetimeUtils, RetimableCellsAndSharedInputs) {
  CDB_ATOM_OTERM* c = b.out(b.input("clk"));
  CDB_ATOM_OTERM* d = b.out(b.input("d"));
  CDB_ATOM_OTERM* s = b.out(b.input("s"));
  CDB_ATOM_NODE* inv = b.lut("inv", {d}, 0x1);
  CDB_ATOM_NODE* and2 = b.lut("and2", {d, s}, 0x8);
  CDB_ATOM_NODE* sum = b.arith("sum", {s}, nullptr, 0x2);
  b.output("os", sum->get_output_term_by_type(DB_SUM_OUT));
  CDB_ATOM_OTERM* g = b.out(b.input("g"));
  CDB_ATOM_NODE* solo = b.lut("solo", {g}, 0x2);
  CDB_ATOM_NODE* f = b.ff("f", g, c);
  b.output("o4", b.out(solo));
  b.output("o1", b.out(inv));
  b.output("o2", b.out(and2));
  b.output("o3", b.out(f));
  start(25);
  struct ROW {
    CDB_ATOM_NODE* node;
    bool arith, extended, inverter, expected;
  };
  const ROW rows[] = {{and2, false, false, true, true}, {inv, false, false, true, false},
                      {inv, false, false, false, true}, {sum, false, true, false, false},
                      {sum, true, true, false, true},   {f, true, true, false, false}};
  for (const ROW& r : rows)
    EXPECT_EQ(PHOPT_RETIME::IsRetimableComb(r.node, r.arith, r.extended, r.inverter), r.expected)
        << r.node->get_name() << r.arith << r.inverter;
  EXPECT_TRUE(PHOPT_RETIME::IsRetimableComb(sum, false, false));
  // d feeds inv and and2, s feeds and2 and sum: shared; g feeds one LUT and a flop: the LUT does not share it.
  EXPECT_TRUE(PHOPT_RETIME::IsSharedArithInput(inv->get_input_term_by_type(DB_DATAA)));
  EXPECT_TRUE(PHOPT_RETIME::IsSharedArithInput(and2->get_input_term_by_type(DB_DATAB)));
  EXPECT_FALSE(PHOPT_RETIME::IsSharedArithInput(solo->get_input_term_by_type(DB_DATAA)));
  // Seen from the flop, the LUT on the same driver is the other load.
  EXPECT_TRUE(PHOPT_RETIME::IsSharedArithInput(f->get_input_term_by_type(DB_FF_DATA)));
}

class RetimeFlopReuse : public RETIME_FIXTURE {
 protected:
  // clk; a -> l -> r -> o (the reference flop); d feeds `fillers` LUTs, then e1 (with an enable, so
  // not equal to r yet) and e2 (equal to r), each with an output.
  void build(int fillers) {
    CDB_ATOM_OTERM* c = b.out(b.input("clk"));
    CDB_ATOM_OTERM* d = b.out(b.input("d"));
    r = b.ff("r", b.out(b.lut("l", {b.out(b.input("a"))}, 0x2)), c);
    b.output("o", b.out(r));
    for (int i = 0; i < fillers; ++i) b.lut("x" + std::to_string(i), {d}, 0x2);
    e1 = b.ff("e1", d, c, b.out(b.input("en")));
    e2 = b.ff("e2", d, c);
    b.output("o1", b.out(e1));
    b.output("o2", b.out(e2));
    driver = d;
  }
  CDB_ATOM_NODE *r = nullptr, *e1 = nullptr, *e2 = nullptr;
  CDB_ATOM_OTERM* driver = nullptr;
};

struct CACHE_ROW {
  const char* threshold;  // "phopt_min_fanout_flopterm_caching"
  int loads;
  bool cached;
};

class RetimeFlopCache : public RetimeFlopReuse, public ::testing::WithParamInterface<CACHE_ROW> {};

// With the threshold at 5000 a driver of 5000 loads is scanned every time; one of 5001 is answered
// from the cache after the first hit; a negative threshold switches the cache off.
TEST_P(RetimeFlopCache, WideFanoutsAreAnsweredFromTheCache) {
  const CACHE_ROW row = GetParam();
  cfg_set_value("phopt_min_fanout_flopterm_caching", row.threshold);
  build(row.loads - 2);
  ASSERT_EQ(driver->get_fanout_count(), static_cast<size_t>(row.loads));
  start(25);
  PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  pass.Init();
  pass.get_flop_mgr()->CollectFlops(100, INT_MAX, 0);
  const PHOPT_RTM_FLOP* ref = pass.get_flop_mgr()->GetFlop(r);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(pass.FindExistingFlop(driver, *ref), e2);
  ASSERT_EQ(pass.GetDriverToFlopIterms(driver) != nullptr, row.cached);
  // e1 loses its enable and becomes equal to r, ahead of e2 in the fanout order: a scan finds it,
  // the cache still answers e2.
  AMM_ATOM_MOD_UTILITY* amu = PHOPT_DESIGN::Get()->get_amu();
  amu->disconnect(e1->get_input_term_by_type(DB_ENA));
  EXPECT_EQ(pass.FindExistingFlop(driver, *ref), row.cached ? e2 : e1);
  if (row.cached) {
    // Deleting the cached flop purges it (another load keeps the fanout above the threshold); the
    // scan then finds e1 and caches it.
    amu->delete_atom(e2);
    b.lut("x_more", {driver}, 0x2);
    const std::vector<CDB_ATOM_ITERM*>* terms = pass.GetDriverToFlopIterms(driver);
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(*terms, std::vector<CDB_ATOM_ITERM*>{nullptr});
    EXPECT_EQ(pass.FindExistingFlop(driver, *ref), e1);
    EXPECT_EQ(pass.GetDriverToFlopIterms(driver)->back(), e1->get_input_term_by_type(DB_FF_DATA));
    // A cached terminal moved to another driver is passed over.
    netlist()->connect(e1->get_input_term_by_type(DB_FF_DATA), b.out(b["a"]));
    EXPECT_EQ(pass.FindExistingFlop(driver, *ref), nullptr);
  }
  pass.UnInit();
  EXPECT_EQ(pass.GetDriverToFlopIterms(driver), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Loads, RetimeFlopCache,
                         ::testing::Values(CACHE_ROW{"5000", 5000, false}, CACHE_ROW{"5000", 5001, true},
                                           CACHE_ROW{"-1", 5, false}),
                         [](const ::testing::TestParamInfo<CACHE_ROW>& info) {
                           return std::to_string(info.param.loads) + (info.param.cached ? "_cached" : "_scanned");
                         });

}  // namespace
