// Margins, slacks and critical terminals of the timing facade on a hand-computed design.
#include <climits>

#include "cdb_atom_node.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"
#include "timing_test_util.h"

namespace {

// One clock, period 5000; only b (x 1) and l (x 3) placed, so b -> l.DATAB spans distance 2 and
// every other connection is unplaced (distance 1). Rise and fall delays are equal: interconnect
// 192 + 31.5 d plus the load pin's offset (LUT A 70, B 60, register data 10), so 294 into LUT A at
// distance 1 (min 235), 234 into register data, and 315 into LUT B at distance 2; LUT A 398, B 397;
// clock-to-output 144; setup 66. The clock network reaches unplaced registers at the centre
// sector's centre, with no delay, and b in the corner sector (0, 0) 268 later (6 sector steps of
// 40 and 14 cells of 2 from the sector's centre).
//   d -> a (FF) -> l.DATAA, m.DATAA      b (FF) -> l.DATAB
//   l -> q (FF) -> o                     m -> r (FF)
// Launch at a.Q 144, at b.Q 268 + 144. The worst path is b -> l.DATAB (315 + 397) -> q (234 + 66):
// 1424 against 5000, slack 3576. Through l.DATAA (294 + 398) the path from a is 288 shorter, and
// so is a -> m -> r, so a.Q, l.DATAA and m.DATAA have margin 288 (slack 3864).
class Margins : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    clk = b.input("clk");
    CDB_ATOM_OTERM* d = b.out(b.input("d"));
    a = b.ff("a", d, b.out(clk));
    bb = b.ff("b", d, b.out(clk));
    l = b.lut("l", {b.out(a), b.out(bb)}, 0x8);
    m = b.lut("m", {b.out(a)}, 0x1);
    q = b.ff("q", b.out(l), b.out(clk));
    b.ff("r", b.out(m), b.out(clk));
    b.output("o", b.out(q));
    b.place(bb, 1.0f, 1.0f);
    b.place(l, 3.0f, 1.0f);
    init(PHOPT_STRATEGY_POST_QUENCH);
    map = tdb_api()->get_wns_map();
  }
  CDB_ATOM_ITERM* in(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE p) { return atom->get_input_term_by_type(p); }

  CDB_ATOM_NODE *clk, *a, *bb, *l, *m, *q;
  PHOPT_WNS_MAP map;
};

TEST_F(Margins, HandComputedSlacksAndMargins) {
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->second.m_worst_slack, 3576);
  PHOPT_TDB_API* api = tdb_api();
  EXPECT_EQ(api->get_min_margin(in(l, DB_DATAB), map), 0);
  EXPECT_EQ(api->get_min_margin(b.out(bb), map), 0);
  EXPECT_EQ(api->get_min_margin(in(l, DB_DATAA), map), 288);
  EXPECT_EQ(api->get_min_margin(b.out(a), map), 288);
  EXPECT_EQ(api->get_min_margin(in(m, DB_DATAA), map), 288);
  // The LUT's inputs: the smaller; its output is on the worst path.
  EXPECT_EQ(api->get_iterms_min_margin(l, map), 0);
  EXPECT_EQ(api->get_oterms_min_margin(l, map), 0);
  // A flip-flop counts its data input but not its clock.
  EXPECT_EQ(api->get_ff_input_margin(q, map), 0);
  EXPECT_EQ(api->get_atom_min_margin(a, map), 288);
  EXPECT_EQ(api->get_min_slack(in(q, DB_FF_DATA)), 3576);
  EXPECT_EQ(api->get_min_slack(in(l, DB_DATAA)), 3864);
  EXPECT_EQ(api->get_min_slack(l), 3576);
  EXPECT_EQ(api->get_min_input_slack(m), 3864);
  EXPECT_EQ(api->get_node_min_margin(nullptr, map), INT_MAX);
  EXPECT_EQ(api->get_min_slack(static_cast<CDB_ATOM_ITERM*>(nullptr)), INT_MAX);
}

TEST_F(Margins, CriticalLoadsAndTiesKeepTheFirst) {
  PHOPT_TDB_API* api = tdb_api();
  TDB_NODE* node = nullptr;
  // a drives l.DATAA and m.DATAA, both at margin 288: the first load in fanout order wins.
  EXPECT_EQ(api->get_critical_iterm(b.out(a), &node, map), in(l, DB_DATAA));
  EXPECT_EQ(node, api->get_tdb_node_from_iterm(in(l, DB_DATAA)));
  EXPECT_EQ(api->get_critical_iterm(api->get_tdb_node_from_oterm(b.out(a)), &node, map), in(l, DB_DATAA));
  EXPECT_EQ(api->get_critical_oterm(l, &node, map), b.out(l));
  EXPECT_EQ(node, api->get_tdb_node_from_oterm(b.out(l)));
  // A pin without timing output: null and null.
  EXPECT_EQ(api->get_critical_oterm(b["o"], &node, map), nullptr);
  EXPECT_EQ(node, nullptr);
}

TEST_F(Margins, MarginsRefuseWhileAddedAtomsWait) {
  PHOPT_TDB_API* api = tdb_api();
  CDB_ATOM_NODE* n = b.lut("n", {b.out(a)}, 0x1);
  api->notify_add_atom(n);
  expect_internal_error([&] { api->get_min_margin(in(l, DB_DATAA), map); }, "m_new_atoms.empty()");
  expect_internal_error([&] { api->get_node_min_margin(nullptr, map); }, "m_new_atoms.empty()");
  expect_internal_error([&] { api->has_domain(nullptr, nullptr, true); }, "m_new_atoms.empty()");
  // Slacks carry no such check.
  EXPECT_EQ(api->get_min_slack(in(l, DB_DATAA)), 3864);
  api->update_timing_graph();
  EXPECT_EQ(api->get_min_margin(in(l, DB_DATAA), tdb_api()->get_wns_map()), 288);
  EXPECT_NE(api->get_tdb_node_from_iterm(in(n, DB_DATAA)), nullptr);
}

TEST_F(Margins, AnnotatedDelaysSkipUnsetValues) {
  PHOPT_TDB_API* api = tdb_api();
  EXPECT_EQ(api->get_annotated_delay(in(l, DB_DATAA)), 294);  // rise and fall
  EXPECT_EQ(api->get_annotated_min_delay(in(l, DB_DATAA)), 235);  // 80 % of 294
  TDB_EDGE* e = PHOPT_TDB_API::get_input_ic_edge_clk_ok(api->get_tdb_node_from_iterm(in(m, DB_DATAA)));
  const int unset[4] = {TDB_UNSET_MAX_DELAY, TDB_UNSET_MIN_DELAY, TDB_UNSET_MAX_DELAY, TDB_UNSET_MIN_DELAY};
  e->set_4_delays(unset);
  EXPECT_EQ(api->get_annotated_delay(in(m, DB_DATAA)), INT_MAX);
  EXPECT_EQ(api->get_annotated_min_delay(in(m, DB_DATAA)), -2147483647);
  const int partly[4] = {TDB_UNSET_MAX_DELAY, 40, 90, TDB_UNSET_MIN_DELAY};
  e->set_4_delays(partly);
  EXPECT_EQ(api->get_annotated_delay(in(m, DB_DATAA)), 90);
  EXPECT_EQ(api->get_annotated_min_delay(in(m, DB_DATAA)), 40);
}

TEST_F(Margins, ClockTests) {
  PHOPT_TDB_API* api = tdb_api();
  EXPECT_TRUE(api->iterm_is_clock(in(q, DB_CLOCK)));
  EXPECT_TRUE(api->iterm_is_clock(q, DB_CLOCK));
  EXPECT_FALSE(api->iterm_is_clock(in(q, DB_FF_DATA)));
  EXPECT_FALSE(api->iterm_is_clock(l, DB_DATAF));
  EXPECT_TRUE(api->any_iterm_is_clock(q));
  EXPECT_FALSE(api->any_iterm_is_clock(l));
  EXPECT_FALSE(api->is_clock_path(l));
  EXPECT_FALSE(api->is_clock_path(q));
}

TEST_F(Margins, LabOutputNodeMustBeSingle) {
  TDB_NODE* out = tdb_api()->get_tdb_node_from_oterm(b.out(m));
  EXPECT_EQ(PHOPT_TDB_API::get_labout_edge(out), nullptr);
  TDB_NODE* lab1 = m_tdb.create_node(0, "lab_out_1");
  TDB_NODE* lab2 = m_tdb.create_node(0, "lab_out_2");
  TDB_NODE* free_out = m_tdb.create_node(0, "driver");
  m_tdb.create_edge(free_out->get_id(), lab1->get_id(), TDB_EDGE_FANIN_TYPE_DATA);
  EXPECT_EQ(PHOPT_TDB_API::get_labout_edge(free_out)->get_dst_id(), lab1->get_id());
  m_tdb.create_edge(free_out->get_id(), lab2->get_id(), TDB_EDGE_FANIN_TYPE_DATA);
  expect_internal_error([&] { PHOPT_TDB_API::get_labout_edge(free_out); }, "cnt < 2");
}

// A DSP with two equal outputs, a LUT in a clock path and a DSP fed by the clock.
class CriticalOutputs : public DESIGN_FIXTURE {};

TEST_F(CriticalOutputs, EqualMarginsGiveTheFirstOutputAndClockPathsAreFound) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
  CDB_ATOM_NODE* p = b.dsp("p", {b.out(a)}, 2);
  CDB_ATOM_OTERM* p0 = p->get_output_term_by_type(DB_DATAOUT, 0);
  CDB_ATOM_OTERM* p1 = p->get_output_term_by_type(DB_DATAOUT, 1);
  b.ff("s", p0, b.out(clk));
  b.ff("t", p1, b.out(clk));
  CDB_ATOM_NODE* g = b.lut("g", {b.out(clk)}, 0x2);
  b.ff("gq", b.out(a), b.out(g));
  CDB_ATOM_NODE* dsp = b.dsp("dsp", {b.out(clk)}, 1);
  init(PHOPT_STRATEGY_POST_QUENCH);
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(tdb_api()->get_min_margin(p0, map), 0);
  EXPECT_EQ(tdb_api()->get_min_margin(p1, map), 0);
  TDB_NODE* node = nullptr;
  EXPECT_EQ(tdb_api()->get_critical_oterm(p, &node, map), p0);
  EXPECT_EQ(node, tdb_api()->get_tdb_node_from_oterm(p0));
  EXPECT_TRUE(tdb_api()->is_clock_path(g));
  EXPECT_FALSE(tdb_api()->is_clock_path(dsp));
  EXPECT_FALSE(tdb_api()->is_clock_path(a));
}

}  // namespace

#include "phopt_crit_path_report.h"

namespace {

TEST_F(Margins, CriticalPathPerDomain) {
  const std::vector<PHOPT_CRIT_PATH> paths = phopt_get_critical_paths(*tdb_api());
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].worst_slack, 3576);
  std::vector<std::string> names;
  std::vector<int> delays;
  for (const PHOPT_CRIT_PATH_NODE& n : paths[0].nodes) {
    names.push_back(n.name);
    delays.push_back(n.edge_delay);
    EXPECT_EQ(n.margin, 0) << n.name;
  }
  // From b's keeper (where its clock launches) to q's data input; the edges: clock-to-output,
  // interconnect, LUT input B, interconnect.
  EXPECT_EQ(names, (std::vector<std::string>{"b|keeper", "b|Q", "l|DATAB", "l|COMBOUT", "q|D"}));
  EXPECT_EQ(delays, (std::vector<int>{0, 144, 315, 397, 234}));
  const std::string json = phopt_report_critical_paths();
  EXPECT_EQ(json.rfind("[{\"domain\":[", 0), 0u) << json;
  EXPECT_NE(json.find("\"name\":\"l|DATAB\""), std::string::npos) << json;
  // Without a design model the call makes one for itself and leaves none behind.
  PHOPT_DESIGN::Delete();
  EXPECT_EQ(std::string(phopt_report_critical_paths()), json);
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
}

}  // namespace

namespace {

TEST_F(Margins, FlipFlopDomains) {
  const TDC_INCR_WNS_DOMAIN domain = map.begin()->first;
  const TDC_INCR_WNS_DOMAIN other(domain.m_launch + 7, domain.m_capture + 7);
  EXPECT_TRUE(tdb_api()->ff_in_domain(q, &domain, true));
  EXPECT_FALSE(tdb_api()->ff_in_domain(q, &other, true));
  EXPECT_FALSE(tdb_api()->ff_in_domain(l, &domain, true));
  EXPECT_FALSE(tdb_api()->ff_in_domain(nullptr, &domain, true));
  EXPECT_TRUE(tdb_api()->has_domain(tdb_api()->get_tdb_node_from_iterm(in(l, DB_DATAA)), &domain, true));
  expect_internal_error([&] { tdb_api()->get_ff_input_margin(l, map); }, "atom->is_ff()");
}

}  // namespace

namespace {

struct REGPACK_CASE {
  int ff_ale, ff_frag;
  bool packed;
};

class RegisterPacking : public DESIGN_FIXTURE, public ::testing::WithParamInterface<REGPACK_CASE> {};

// A one-input LUT in fragment 0 of ALE 0 packs with a flip-flop in fragment 2 of the same ALE.
TEST_P(RegisterPacking, SameAleAndPairedFragment) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
  CDB_ATOM_NODE* l = b.lut("l", {b.out(a)}, 0x1);
  CDB_ATOM_NODE* q = b.ff("q", b.out(l), b.out(clk));
  HOST_LAB_MANAGER* mgr = install_facade(1);
  ASSERT_TRUE(mgr->add_atom_to_lab(l, 0, 0, 0));
  ASSERT_TRUE(mgr->add_atom_to_lab(q, 0, GetParam().ff_ale, GetParam().ff_frag));
  init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_EQ(PHOPT_TDB_API::is_regpack_connection(q->get_input_term_by_type(DB_FF_DATA), false), GetParam().packed);
  EXPECT_FALSE(PHOPT_TDB_API::is_regpack_connection(q->get_input_term_by_type(DB_CLOCK), false));
  CDB_ATOM_OTERM* lut_out = nullptr;
  CDB_ATOM_ITERM* ff_in = nullptr;
  EXPECT_EQ(PHOPT_TDB_API::is_ff_regpacked(q, &lut_out, &ff_in), GetParam().packed);
  if (GetParam().packed) {
    EXPECT_EQ(lut_out, b.out(l));
    EXPECT_EQ(ff_in, q->get_input_term_by_type(DB_FF_DATA));
  }
  CDB_ATOM_OTERM* ff_out = nullptr;
  EXPECT_EQ(PHOPT_TDB_API::is_lut_regpacked(l, &ff_in, &ff_out), GetParam().packed);
  EXPECT_EQ(PHOPT_TDB_API::is_atom_regpacked(l), GetParam().packed);
  EXPECT_FALSE(PHOPT_TDB_API::is_atom_regpacked(b["d"]));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegisterPacking,
                         ::testing::Values(REGPACK_CASE{0, 2, true}, REGPACK_CASE{0, 4, false},
                                           REGPACK_CASE{1, 2, false}));

}  // namespace
