// The retimable-flop record and the flop manager: pins and validity, costs on a hand-computed
// design, the candidate order, equality, and the manager's lists, queue sizes and record lifetime.
#include <algorithm>
#include <climits>
#include <random>

#include <gtest/gtest.h>

#include "cfg.h"
#include "cga_interface.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_rtm_flop.h"
#include "phopt_rtm_flop_mgr.h"
#include "put_processor_manager.h"
#include "retime_fixture.h"

namespace {

// The design of the margin tests (one clock, period 5000): a -> l.DATAA, m.DATAA; b -> l.DATAB;
// l -> q -> o; m -> r. Hand-computed: b.Q and l.DATAB are on the worst path (margin 0), a.Q, l.DATAA
// and m.DATAA are 288 shorter (margin 288); q's data input has margin 0 and r's 288; the input
// pin's paths into a and b are 1082 and 1350 shorter than the worst path (b's clock arrives 268
// later), and the paths to the output pins 1042.
class RtmFlop : public RETIME_FIXTURE {
 protected:
  void build() {
    const MARGIN_DESIGN x = build_margin_design();
    clk = x.clk;
    a = x.a;
    bb = x.b;
    l = x.l;
    m = x.m;
    q = x.q;
    r = x.r;
  }
  void SetUp() override {
    RETIME_FIXTURE::SetUp();
    build();
  }
  // The design model and timing, after a test has added its atoms.
  void begin() {
    start(25, PHOPT_STRATEGY_POST_QUENCH);
    map = tdb_api()->get_wns_map();
  }
  PHOPT_RTM_FLOP costed(CDB_ATOM_NODE* ff) {
    PHOPT_RTM_FLOP f(ff);
    f.ComputeCostInt(map, true, true, false);
    f.m_cost_computed = true;
    return f;
  }

  CDB_ATOM_NODE *clk, *a, *bb, *l, *m, *q, *r;
  PHOPT_WNS_MAP map;
};

TEST_F(RtmFlop, MarginsAndCostTextOnTheHandComputedDesign) {
  begin();
  struct ROW {
    CDB_ATOM_NODE* atom;
    int in, out;
    int crit_pin;
    const char* cost;
  };
  const ROW rows[] = {
      {a, 1082, 288, PHOPT_RTM_FLOP::DATA, "[1082::0][288::0]"},
      {bb, 1350, 0, PHOPT_RTM_FLOP::DATA, "[1350::0][0::0]"},
      {q, 0, 1042, PHOPT_RTM_FLOP::DATA, "[0::0][1042::0]"},
      {r, 288, 1042, PHOPT_RTM_FLOP::DATA, "[288::0][1042::0]"},
  };
  for (const ROW& row : rows) {
    PHOPT_RTM_FLOP f(row.atom);
    ASSERT_TRUE(f.m_is_valid) << row.atom->get_name();
    EXPECT_EQ(f.CostStr(), "[NA]");
    f.ComputeCostInt(map, true, true, false);
    f.m_cost_computed = true;
    EXPECT_EQ(f.get_in_margin(), row.in) << row.atom->get_name();
    EXPECT_EQ(f.get_out_margin(), row.out) << row.atom->get_name();
    if (row.in != INT_MAX) {
      EXPECT_EQ(f.get_crit_pin(), row.crit_pin);
    }
    EXPECT_EQ(f.CostStr(), row.cost);
    EXPECT_EQ(f.get_domain_id(), static_cast<int>(map.begin()->first.m_launch));
  }
  // Order: the smaller of the two margins first: b and q (0) before a and r (288); among equals the
  // larger margin difference first: b (1350) before q (1042), a (794) before r (754).
  std::vector<PHOPT_RTM_FLOP> all = {costed(r), costed(q), costed(a), costed(bb)};
  std::sort(all.begin(), all.end());
  std::vector<CDB_ATOM_NODE*> order;
  for (const PHOPT_RTM_FLOP& f : all) order.push_back(f.get_node());
  EXPECT_EQ(order, (std::vector<CDB_ATOM_NODE*>{bb, q, a, r}));
}

TEST_F(RtmFlop, ControlPinsFiledAndValidityRules) {
  CDB_ATOM_OTERM* c = b.out(clk);
  CDB_ATOM_OTERM* d = b.out(b.input("d2"));
  struct ROW {
    const char* name;
    std::function<void(CDB_ATOM_NODE*)> shape;
    bool valid;
    int filed_slot;  // a slot that must hold a terminal (-1: none checked)
    int empty_slot;  // a slot that must be empty (-1: none checked)
  };
  const std::vector<ROW> rows = {
      {"enable tied high", [&](CDB_ATOM_NODE* f) { b.tie(f, DB_ENA, true); }, true, -1, PHOPT_RTM_FLOP::ENABLE},
      {"sync clear tied low", [&](CDB_ATOM_NODE* f) { b.tie(f, DB_SCLR, false); }, true, -1, PHOPT_RTM_FLOP::SYNCH_CLEAR},
      {"async clear tied low", [&](CDB_ATOM_NODE* f) { b.tie(f, DB_CLR, false); }, true, -1, PHOPT_RTM_FLOP::ASYNCH_CLEAR},
      {"sync load tied low", [&](CDB_ATOM_NODE* f) { b.tie(f, DB_SLOAD, false); }, true, -1, PHOPT_RTM_FLOP::SYNCH_LOAD},
      {"driven enable", [&](CDB_ATOM_NODE* f) { netlist()->connect(f->get_or_add_iterm(DB_ENA), d); }, true,
       PHOPT_RTM_FLOP::ENABLE, -1},
      {"async clear tied high", [&](CDB_ATOM_NODE* f) { b.tie(f, DB_CLR, true); }, false, -1, -1},
      {"enable tied low", [&](CDB_ATOM_NODE* f) { b.tie(f, DB_ENA, false); }, false, -1, -1},
      {"sync load without sync data", [&](CDB_ATOM_NODE* f) { netlist()->connect(f->get_or_add_iterm(DB_SLOAD), d); },
       false, -1, -1},
      {"sync load high, no data, sync data",
       [&](CDB_ATOM_NODE* f) {
         netlist()->disconnect(f->get_input_term_by_type(DB_FF_DATA));
         b.tie(f, DB_SLOAD, true);
         netlist()->connect(f->get_or_add_iterm(DB_SDATA), d);
       },
       true, PHOPT_RTM_FLOP::SYNCH_DATA, PHOPT_RTM_FLOP::DATA},
      {"no data", [&](CDB_ATOM_NODE* f) { netlist()->disconnect(f->get_input_term_by_type(DB_FF_DATA)); }, false, -1, -1},
      {"no clock", [&](CDB_ATOM_NODE* f) { netlist()->disconnect(f->get_input_term_by_type(DB_CLOCK)); }, false, -1, -1},
  };
  std::vector<CDB_ATOM_NODE*> made;
  for (size_t i = 0; i < rows.size(); ++i) {
    CDB_ATOM_NODE* f = b.ff("f" + std::to_string(i), d, c);
    b.output("o" + std::to_string(i), b.out(f));
    rows[i].shape(f);
    made.push_back(f);
  }
  CDB_ATOM_NODE* lonely = b.ff("lonely", d, c);
  CDB_ATOM_NODE* cleared = b.ff("cleared", d, c, nullptr, d);
  b.output("co", b.out(cleared));
  begin();
  for (size_t i = 0; i < rows.size(); ++i) {
    const ROW& row = rows[i];
    PHOPT_RTM_FLOP rec(made[i]);
    EXPECT_EQ(rec.m_is_valid, row.valid) << row.name;
    if (row.filed_slot >= 0) {
      EXPECT_NE(rec.get_pin(row.filed_slot), nullptr) << row.name;
    }
    if (row.empty_slot >= 0) {
      EXPECT_EQ(rec.get_pin(row.empty_slot), nullptr) << row.name;
    }
  }
  // Without fanout, and in post-route mode with an asynchronous clear, a flop is not retimable.
  EXPECT_FALSE(PHOPT_RTM_FLOP(lonely).m_is_valid);
  EXPECT_TRUE(PHOPT_RTM_FLOP(cleared).m_is_valid);
  PHOPT_RTM_FLOP::set_post_route_mode(true);
  EXPECT_FALSE(PHOPT_RTM_FLOP(cleared).m_is_valid);
  PHOPT_RTM_FLOP::set_post_route_mode(false);
}

TEST_F(RtmFlop, EqualityAndDemultiplexableMismatch) {
  CDB_ATOM_OTERM* c = b.out(clk);
  CDB_ATOM_OTERM* d = b.out(b.input("d2"));
  CDB_ATOM_OTERM* e = b.out(b.input("e"));
  auto flop = [&](const std::string& n, CDB_ATOM_OTERM* ena, CDB_ATOM_OTERM* ck) {
    CDB_ATOM_NODE* f = b.ff(n, d, ck, ena);
    b.output(n + "_o", b.out(f));
    return f;
  };
  CDB_ATOM_NODE* plain = flop("p", nullptr, c);
  CDB_ATOM_NODE* twin = flop("t", nullptr, c);
  CDB_ATOM_NODE* enabled = flop("en", e, c);
  CDB_ATOM_NODE* other_clock = flop("oc", nullptr, b.out(b.input("clk2")));
  CDB_ATOM_NODE* unlisted = b.ff("x", d, c);
  begin();
  PHOPT_RTM_FLOP rp(plain), rt(twin), re(enabled), ro(other_clock);
  bool demux = true;
  unsigned mismatch = 99;
  EXPECT_TRUE(rp.IsEqual(rt, false, false, &demux, &mismatch));
  EXPECT_FALSE(demux);
  EXPECT_EQ(mismatch, 0u);
  EXPECT_FALSE(rp.IsEqual(re, false, false, &demux, &mismatch));
  EXPECT_TRUE(demux);
  EXPECT_EQ(mismatch, 32u);
  EXPECT_FALSE(rp.IsEqual(ro, false, false, &demux, &mismatch));
  EXPECT_FALSE(demux);
  EXPECT_TRUE(rp.IsEqual(twin, false, false));
  EXPECT_FALSE(rp.IsEqual(enabled, false, false));
  // The power-up-don't-care attribute must agree unless ignored.
  cga_current_interface()->set_bool_data(twin, CGA_BOOL_POWER_UP_DONT_CARE, true);
  EXPECT_FALSE(rp.IsEqual(twin, false, false));
  EXPECT_TRUE(rp.IsEqual(twin, false, true));
  try {
    PHOPT_RTM_FLOP invalid(unlisted);
    (void)(invalid < rp);
    ADD_FAILURE() << "invalid record ordered";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& ex) {
    EXPECT_EQ(ex.text(), "m_is_valid && other.m_is_valid");
  }
}

// ---------------------------------------------------------------- flop manager

// A generated chain-rich design of n flip-flops, each feeding a LUT of the next stage.
class RtmFlopMgr : public RETIME_FIXTURE {
 protected:
  void build(int n, uint64_t seed = 11) {
    std::mt19937_64 rng(seed);
    CDB_ATOM_OTERM* c = b.out(b.input("clk"));
    std::vector<CDB_ATOM_OTERM*> signals;
    for (int i = 0; i < 4; ++i) signals.push_back(b.out(b.input("in" + std::to_string(i))));
    CDB_ATOM_OTERM* prev = signals[0];
    for (int i = 0; i < n; ++i) {
      std::vector<CDB_ATOM_OTERM*> ins = {prev};
      const int extra = static_cast<int>(rng() % 3);
      for (int j = 0; j < extra; ++j) ins.push_back(signals[rng() % signals.size()]);
      CDB_ATOM_NODE* lut = b.lut("l" + std::to_string(i), ins, rng() & 0xFF);
      CDB_ATOM_NODE* ff = b.ff("f" + std::to_string(i), b.out(lut), c);
      b.place(ff, static_cast<float>(rng() % 20), static_cast<float>(rng() % 20));
      flops.push_back(ff);
      prev = b.out(ff);
      signals.push_back(prev);
    }
    b.output("o", prev);
  }
  std::unique_ptr<PHOPT_RTM_FLOP_MGR> manager(int threads) {
    cfg_set_value("phopt_run_multi_thread", threads > 1 ? "on" : "off");
    PUT_PROCESSOR_MANAGER::set_max_threads(threads);
    // A negative smallest LUT delay lists every valid flop.
    auto mgr = std::make_unique<PHOPT_RTM_FLOP_MGR>(TDC_INCR_WNS_DOMAIN::no_domain(), 3, -1);
    EXPECT_EQ(mgr->get_thread_count(), threads);
    return mgr;
  }
  std::vector<unsigned> ids(const std::vector<PHOPT_RTM_FLOP*>& list) {
    std::vector<unsigned> out;
    for (const PHOPT_RTM_FLOP* f : list) out.push_back(f->get_node()->get_id());
    return out;
  }
  std::vector<CDB_ATOM_NODE*> flops;
};

TEST_F(RtmFlopMgr, QueueSizesFromRangeAndLimits) {
  MSG_D::set_channel_level("PHOPT::Retime", 1);
  build(30);
  start();
  struct ROW {
    int range, max_size, min_size;
    unsigned expected;
  };
  // 30 flops: 5 % is 1.5, truncated to 1; a minimum above the flop count gives all flops.
  const ROW rows[] = {{5, INT_MAX, 0, 1},  {5, INT_MAX, 250, 30}, {50, INT_MAX, 0, 15}, {100, 10, 0, 10},
                      {100, 10, 20, 20},   {-5, INT_MAX, 0, 0},   {5, -1, 0, 0},       {5, INT_MAX, -3, 1}};
  for (const ROW& r : rows) {
    PHOPT_RTM_FLOP_MGR mgr(TDC_INCR_WNS_DOMAIN::no_domain(), 3, 0);
    mgr.CollectFlops(r.range, r.max_size, r.min_size);
    EXPECT_EQ(mgr.get_slot_count(), 30u);
    EXPECT_EQ(mgr.get_queue_size(), r.expected) << r.range << " " << r.max_size << " " << r.min_size;
  }
  // The run-level texts.
  host_record::clear();
  PHOPT_RTM_FLOP_MGR mgr(TDC_INCR_WNS_DOMAIN::no_domain(), 3, 0);
  mgr.CollectFlops(5, INT_MAX, 250);
  std::vector<std::string> texts;
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text != "LevelDbg") texts.push_back(line.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Collected 30 retime-able flops.", "Queue size set to 30."}));
}

TEST_F(RtmFlopMgr, SortedListIsTheSameOnOneAndEightThreads) {
  build(300);
  start();
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  std::vector<std::vector<unsigned>> lists;
  for (int threads : {1, 8}) {
    std::unique_ptr<PHOPT_RTM_FLOP_MGR> mgr = manager(threads);
    mgr->Init();
    mgr->CollectFlops(100, INT_MAX, 0);
    std::vector<PHOPT_RTM_FLOP*> list;
    EXPECT_TRUE(mgr->GetRetimeFlops(list, map, 0, true, true, 0));
    ASSERT_EQ(list.size(), 300u);
    for (size_t i = 1; i < list.size(); ++i) EXPECT_TRUE(*list[i - 1] < *list[i]) << i;
    for (const PHOPT_RTM_FLOP* f : list) EXPECT_TRUE(f->m_cost_computed);
    // The margins vary, so the order is not just the atom order.
    EXPECT_NE(list.front()->get_in_margin(), list.back()->get_in_margin());
    EXPECT_EQ(mgr->get_list_size(), static_cast<int>(list.size()));
    lists.push_back(ids(list));
    mgr->UnInit();
  }
  EXPECT_EQ(lists[0], lists[1]);
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
}

TEST_F(RtmFlopMgr, EligibilityByCritRangeAndMinLutDelay) {
  build(40);
  start();
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  PHOPT_RTM_FLOP_MGR probe(TDC_INCR_WNS_DOMAIN::no_domain(), 3, 0);
  probe.CollectFlops(100, INT_MAX, 0);
  std::vector<PHOPT_RTM_FLOP*> list;
  probe.GetRetimeFlops(list, map, 0, true, true, 0);
  ASSERT_GE(list.size(), 2u);
  // A flop whose two margins differ by exactly the smallest LUT delay is not listed; by one less
  // it is. Crit range lists only flops whose smaller margin is within it.
  const PHOPT_RTM_FLOP* f = list.front();
  const long long gap = std::llabs(static_cast<long long>(f->get_out_margin()) - f->get_in_margin());
  ASSERT_LT(gap, INT_MAX);
  PHOPT_RTM_FLOP_MGR at_gap(TDC_INCR_WNS_DOMAIN::no_domain(), 3, static_cast<int>(gap));
  PHOPT_RTM_FLOP_MGR below_gap(TDC_INCR_WNS_DOMAIN::no_domain(), 3, static_cast<int>(gap) - 1);
  EXPECT_FALSE(at_gap.is_eligible(f, 0));
  EXPECT_TRUE(below_gap.is_eligible(f, 0));
  const int smaller = std::min(f->get_in_margin(), f->get_out_margin());
  EXPECT_TRUE(probe.is_eligible(f, std::max(1, smaller)));
  if (smaller > 1) {
    EXPECT_FALSE(probe.is_eligible(f, smaller - 1));
  }
}

// Expired records stay alive while a list can refer to them: the sweep waits for the next rebuild
// of the candidate list and then drops them from every list and from the map.
TEST_F(RtmFlopMgr, SweepWaitsForTheRebuildAndDropsFreedRecords) {
  cfg_set_value("phopt_flop_free_threshold", "0");
  build(20);
  start();
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  // A negative smallest LUT delay lists every valid flop.
  PHOPT_RTM_FLOP_MGR mgr(TDC_INCR_WNS_DOMAIN::no_domain(), 3, -1);
  mgr.Init();
  mgr.CollectFlops(100, INT_MAX, 0);
  std::vector<PHOPT_RTM_FLOP*> list;
  ASSERT_TRUE(mgr.GetRetimeFlops(list, map, 0, true, true, 0));
  ASSERT_GE(list.size(), 4u);
  CDB_ATOM_NODE* x = list[0]->get_node();
  CDB_ATOM_NODE* y = list[1]->get_node();
  // x's record expires; the next full sort frees its slot for reuse and drops it from the list.
  mgr.ExpireFlop(x);
  ASSERT_TRUE(mgr.GetRetimeFlops(list, map, 1000, true, false, 0));
  EXPECT_EQ(std::count(list.begin(), list.end(), mgr.GetFlop(x)), 0);
  // A new record for x takes that slot and displaces the old one; y expires while listed.
  PHOPT_RTM_FLOP* old_y = mgr.GetFlop(y);
  mgr.AddChangedAtom(x);
  mgr.ExpireFlop(y);
  EXPECT_FALSE(mgr.GetRetimeFlops(list, map, 0, false, false, 0));
  EXPECT_EQ(mgr.get_expired_count(), 1u);
  // Still listed and still readable: nothing was freed without a rebuild.
  ASSERT_NE(std::find(list.begin(), list.end(), old_y), list.end());
  EXPECT_TRUE(PHOPT_RTM_FLOP::IsExpired(old_y));
  // The rebuild sweeps: no list, slot or map entry keeps a freed record.
  ASSERT_TRUE(mgr.GetRetimeFlops(list, map, 1000, true, false, 0));
  EXPECT_EQ(mgr.get_expired_count(), 0u);
  EXPECT_EQ(mgr.GetFlop(y), nullptr);
  EXPECT_EQ(std::find(list.begin(), list.end(), old_y), list.end());
  for (const PHOPT_RTM_FLOP* f : mgr.get_flop_list()) EXPECT_FALSE(PHOPT_RTM_FLOP::IsExpired(f));
  for (const PHOPT_RTM_FLOP* f : mgr.get_flops()) EXPECT_TRUE(!f || !PHOPT_RTM_FLOP::IsExpired(f));
  ASSERT_NE(mgr.GetFlop(x), nullptr);
  EXPECT_FALSE(PHOPT_RTM_FLOP::IsExpired(mgr.GetFlop(x)));
  mgr.UnInit();
}

}  // namespace

namespace {

// A set domain collects only its flops, the same ones on one thread and on eight; the all-ones
// domain collects every flop.
TEST_F(RtmFlopMgr, DomainCollectsItsFlopsOnAnyThreadCount) {
  CDB_ATOM_OTERM* ca = b.out(b.input("clka"));
  CDB_ATOM_OTERM* cb = b.out(b.input("clkb"));
  // Two separate chains: 25 flops on clock a, 15 on clock b.
  std::vector<CDB_ATOM_NODE*> in_a, in_b;
  for (int chain = 0; chain < 2; ++chain) {
    CDB_ATOM_OTERM* prev = b.out(b.input(chain ? "db" : "da"));
    for (int i = 0; i < (chain ? 15 : 25); ++i) {
      const std::string n = std::to_string(chain) + "_" + std::to_string(i);
      CDB_ATOM_NODE* lut = b.lut("l" + n, {prev}, 0x2);
      CDB_ATOM_NODE* ff = b.ff("f" + n, b.out(lut), chain ? cb : ca);
      (chain ? in_b : in_a).push_back(ff);
      prev = b.out(ff);
    }
    b.output(chain ? "ob" : "oa", prev);
  }
  start();
  TDC_INCR_WNS_DOMAIN domain_a;
  for (const auto& [domain, values] : tdb_api()->get_wns_map())
    if (domain.clock_index() >= 0 && tdb_api()->ff_in_domain(in_a[1], &domain, false)) domain_a = domain;
  ASSERT_TRUE(domain_a.is_valid());
  std::vector<std::vector<unsigned>> collected;
  for (int threads : {1, 8}) {
    cfg_set_value("phopt_run_multi_thread", threads > 1 ? "on" : "off");
    PUT_PROCESSOR_MANAGER::set_max_threads(threads);
    PHOPT_RTM_FLOP_MGR mgr(domain_a, 3, -1);
    mgr.CollectFlops(100, INT_MAX, 0);
    std::vector<unsigned> got;
    for (const PHOPT_RTM_FLOP* f : mgr.get_flops()) got.push_back(f->get_node()->get_id());
    collected.push_back(got);
  }
  EXPECT_EQ(collected[0], collected[1]);
  // Each collected flop is in the domain, and no flop of chain b past its first.
  ASSERT_FALSE(collected[0].empty());
  for (unsigned id : collected[0]) {
    CDB_ATOM_NODE* f = netlist()->find_atom_by_id(id);
    EXPECT_TRUE(tdb_api()->ff_in_domain(f, &domain_a, false)) << id;
  }
  EXPECT_GE(collected[0].size(), 24u);
  // (The first flop of chain b reads an input pin, whose paths the host times against clock a too.)
  for (size_t i = 1; i < in_b.size(); ++i)
    EXPECT_EQ(std::count(collected[0].begin(), collected[0].end(), in_b[i]->get_id()), 0) << in_b[i]->get_name();
  PHOPT_RTM_FLOP_MGR all(TDC_INCR_WNS_DOMAIN(-1, -1), 3, -1);
  all.CollectFlops(100, INT_MAX, 0);
  EXPECT_EQ(all.get_slot_count(), 40u);
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
}

}  // namespace

namespace {

// A control pin is the input side only while the output side is not the more critical one: f's
// synchronous clear comes through a chain of `clear_luts` LUTs, its data straight from a register,
// and its output goes through `out_luts` LUTs to a register.
class RtmFlopCritPin : public RETIME_FIXTURE {
 protected:
  CDB_ATOM_NODE* build(int clear_luts, int out_luts) {
    CDB_ATOM_OTERM* c = b.out(b.input("clk"));
    CDB_ATOM_OTERM* src = b.out(b.ff("src", b.out(b.input("d")), c));
    CDB_ATOM_OTERM* clr = src;
    for (int i = 0; i < clear_luts; ++i) clr = b.out(b.lut("c" + std::to_string(i), {clr}, 0x2));
    CDB_TEST_FF_PINS p;
    p.d = src;
    p.clk = c;
    p.sclr = clr;
    CDB_ATOM_NODE* f = b.ff("f", p);
    CDB_ATOM_OTERM* out = b.out(f);
    for (int i = 0; i < out_luts; ++i) out = b.out(b.lut("o" + std::to_string(i), {out}, 0x2));
    b.output("q", b.out(b.ff("dst", out, c)));
    start(25, PHOPT_STRATEGY_POST_QUENCH);
    return f;
  }
  // The costed record of f and the margins of its clear and data inputs.
  PHOPT_RTM_FLOP costed(CDB_ATOM_NODE* f, int* clear_margin, int* data_margin) {
    const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
    PHOPT_RTM_FLOP r(f);
    EXPECT_TRUE(r.m_is_valid);
    r.ComputeCostInt(map, true, true, false);
    *clear_margin = tdb_api()->get_min_margin(f->get_input_term_by_type(DB_SCLR), map);
    *data_margin = tdb_api()->get_min_margin(f->get_input_term_by_type(DB_FF_DATA), map);
    EXPECT_LT(*clear_margin, *data_margin);
    return r;
  }
};

TEST_F(RtmFlopCritPin, ClearCountsWhileTheOutputIsLessCritical) {
  int clear_margin = 0, data_margin = 0;
  const PHOPT_RTM_FLOP r = costed(build(6, 0), &clear_margin, &data_margin);
  ASSERT_LT(clear_margin, r.get_out_margin());
  EXPECT_EQ(r.get_crit_pin(), PHOPT_RTM_FLOP::SYNCH_CLEAR);
  EXPECT_EQ(r.get_in_margin(), clear_margin);
}

TEST_F(RtmFlopCritPin, DataTakesOverWhenTheOutputIsMoreCritical) {
  int clear_margin = 0, data_margin = 0;
  const PHOPT_RTM_FLOP r = costed(build(3, 6), &clear_margin, &data_margin);
  ASSERT_LT(r.get_out_margin(), clear_margin);
  EXPECT_EQ(r.get_crit_pin(), PHOPT_RTM_FLOP::DATA);
  EXPECT_EQ(r.get_in_margin(), data_margin);
}

}  // namespace
