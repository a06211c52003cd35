// Timing built from a small placed atom netlist, and the timer's edit notices on it.
#include <gtest/gtest.h>

#include <cmath>

#include "cdb_test_builder.h"
#include "cfg.h"
#include "tdb_atom_timing_source.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {

// A fixed table (ps) that keeps the hand computations below short: FF clock edge 0, D 60, ENA 70,
// SCLR and SDATA 60, CLR asynchronous 0, clock-to-output 150; LUT data input i 100 + 25 i; other
// cells 300; interconnect 50 + 30 per unit of distance between early-placement locations, 150
// when either end is unplaced. The device's own model is tested in test_device_delays.cpp.
struct TABLE_MODEL : TDB_DELAY_MODEL {
  bool cell_arc(const CDB_ATOM_NODE* atom, int port, uint32_t* kind, int* delay) const override {
    *kind = TDB_EDGE_FANIN_TYPE_DATA;
    if (atom->is_ff()) {
      switch (port) {
        case DB_CLOCK: *kind = TDB_EDGE_FANIN_TYPE_CLOCK; *delay = 0; return true;
        case DB_FF_DATA: case DB_SCLR: case DB_SDATA: *delay = 60; return true;
        case DB_ENA: *delay = 70; return true;
        case DB_CLR: *kind = TDB_EDGE_FANIN_TYPE_ASYNC; *delay = 0; return true;
        default: return false;
      }
    }
    *delay = atom->is_lcell_comb() ? (cdb_is_lut_data_port(port) ? 100 + 25 * (port - DB_DATAA) : 50) : 300;
    return true;
  }
  int clock_to_output(const CDB_ATOM_NODE*) const override { return 150; }
  void interconnect(const CDB_ATOM_NODE* d, const CDB_ATOM_NODE* l, int q[4]) const override {
    int v = 150;
    if (d && l && d->get_eplace_x() >= 0 && l->get_eplace_x() >= 0)
      v = 50 + static_cast<int>(std::lround(30.0 * (std::fabs(d->get_eplace_x() - l->get_eplace_x()) +
                                                    std::fabs(d->get_eplace_y() - l->get_eplace_y()))));
    q[0] = q[1] = q[2] = q[3] = v;
  }
};

// d -> a (FF) -> l (LUT) -> q (FF), l -> o (output pin); one clock "clk" of period 5000.
// Placement along x: clk, d at 0; a 1; l 2; q 4; o 5. Delays of TABLE_MODEL.
//   clock at a: 80, at q: 170.
//   a.Q 80 + 150 = 230; l.DATAA 230 + 80 = 310; l out 410; q.D 410 + 110 = 520;
//   required at q.D 170 + 5000 - 60 = 5110: slack 4590.
//   o: 410 + 140 = 550 against 5000: slack 4450.  a.D: 0 + 80 against 80 + 5000 - 60: slack 4940.
struct DESIGN {
  CDB_TEST_BUILDER b;
  TDB_NETLIST tdb;
  std::unique_ptr<TDC_INCR> incr;
  TDB_ATOM_TIMING_SOURCE* source = nullptr;

  DESIGN() {
    auto* clk = b.input("clk");
    auto* d = b.input("d");
    auto* a = b.ff("a", b.out(d), b.out(clk));
    auto* l = b.lut("l", {b.out(a)}, 0x1);
    b.ff("q", b.out(l), b.out(clk));
    b.output("o", b.out(l));
    const std::pair<const char*, float> xs[] = {{"clk", 0}, {"d", 0}, {"a", 1}, {"l", 2}, {"q", 4}, {"o", 5}};
    for (const auto& [name, x] : xs) b.place(b[name], x, 0);
    incr.reset(TDC_INCR::create_tdc_incr(
        std::make_unique<TDB_ATOM_TIMING_SOURCE>(b.netlist(), &tdb, std::make_shared<TABLE_MODEL>())));
    source = static_cast<TDB_ATOM_TIMING_SOURCE*>(incr->get_source());
    incr->update();
  }
  CDB_ATOM_ITERM* in(const char* atom, DB_INPUT_PORT_TYPE port) { return b[atom]->get_input_term_by_type(port); }
  int slack(CDB_ATOM_ITERM* iterm) {
    TDC_INCR::WNS_MAP values;
    incr->get_node_domain_values(source->get_node(iterm), values, true);
    return values.at(TDC_INCR_WNS_DOMAIN(0, 0)).m_worst_slack;
  }
  int wns() { return incr->get_wns_map().at(TDC_INCR_WNS_DOMAIN(0, 0)).m_worst_slack; }
  // A new LUT m (placed at 3) between l and q, in the netlist only: q.D then arrives at
  // 410 + 80 + 100 + 80 = 670 against 5110.
  CDB_ATOM_NODE* insert_lut_before_q() {
    CDB_ATOM_NODE* m = b.lut("m", {b.out(b["l"])}, 0x2);
    b.place(m, 3, 0);
    b.netlist()->connect(in("q", DB_FF_DATA), b.out(m));
    return m;
  }
};

TEST(AtomTiming, HandComputedSlacks) {
  DESIGN t;
  auto wns = t.incr->get_wns_map();
  ASSERT_EQ(wns.size(), 1u);
  EXPECT_EQ(t.wns(), 4450);
  EXPECT_EQ(t.slack(t.in("q", DB_FF_DATA)), 4590);
  EXPECT_EQ(t.slack(t.in("a", DB_FF_DATA)), 4940);
  EXPECT_EQ(t.slack(t.in("o", DB_DATAIN)), 4450);
  EXPECT_EQ(t.incr->get_node_min_margin(t.source->get_node(t.in("o", DB_DATAIN)), wns, true), 0);
  EXPECT_TRUE(t.incr->is_node_in_clock_network(t.source->get_node(t.in("q", DB_CLOCK))));
  // The register's cell: inputs, then Q, then the keeper.
  const TDB_NETLIST_CELL* cell = t.tdb.get_cell_from_atom_id(t.b["q"]->get_id());
  ASSERT_EQ(cell->get_internal_nodes().size(), 1u);
  EXPECT_TRUE(t.tdb.get_node(cell->get_internal_nodes()[0])->is_keeper());
}

TEST(AtomTiming, LutPinsDiffer) {
  CDB_TEST_BUILDER b;
  auto* x = b.input("x");
  auto* l = b.lut("l", {b.out(x), b.out(x), b.out(x)}, 0x80);
  TDB_ATOM_TIMING_SOURCE source(b.netlist(), nullptr);
  int delays[3];
  for (int i = 0; i < 3; ++i) {
    const TDB_NODE* n = source.get_node(l->get_input_term_by_type(cdb_lut_data_port(i)));
    delays[i] = (*n->begin_fanout_edges())->get_max_delay();
  }
  // The device's LUT cell delays of pins A, B, C.
  EXPECT_EQ(std::vector<int>(delays, delays + 3), (std::vector<int>{398, 397, 263}));
}

TEST(AtomTiming, DelaysComeFromTheGivenModel) {
  struct FLAT : TDB_DEFAULT_DELAY_MODEL {
    void interconnect_to(const CDB_ATOM_NODE*, const CDB_ATOM_ITERM*, int d[4]) const override { d[0] = d[1] = d[2] = d[3] = 7; }
  };
  CDB_TEST_BUILDER b;
  auto* l = b.lut("l", {b.out(b.input("x"))}, 0x1);
  TDB_ATOM_TIMING_SOURCE source(b.netlist(), nullptr, std::make_shared<FLAT>());
  const TDB_NODE* in = source.get_node(l->get_input_term_by_type(DB_DATAA));
  EXPECT_EQ((*in->begin_fanin_edges())->get_max_delay(), 7);
  EXPECT_EQ((*in->begin_fanout_edges())->get_max_delay(), 398);  // LUT pin 0
}

TEST(AtomTiming, EditNoticesFollowTheNetlist) {
  cfg_set_value("tdc_clock_period", "5000");
  DESIGN t;
  CDB_ATOM_ITERM* qd = t.in("q", DB_FF_DATA);
  // q.D now from a.Q directly: 230 + 140 = 370 against 5110.
  t.b.netlist()->connect(qd, t.b.out(t.b["a"]));
  t.incr->move_load(t.b.out(t.b["a"]), qd);
  t.incr->update();
  EXPECT_EQ(t.slack(qd), 5110 - 370);
  EXPECT_TRUE(t.incr->check_slack());
  // The output pin goes: its timing goes with it.
  t.b.netlist()->delete_atom(t.b["o"]);
  t.incr->update();
  EXPECT_EQ(t.wns(), 5110 - 370);
  EXPECT_TRUE(t.incr->check_slack());
  t.b.netlist()->disconnect(qd);
  t.incr->disconnect(qd);
  t.incr->update();
  EXPECT_EQ(t.wns(), 4940);
  EXPECT_TRUE(t.incr->check_slack());
}

TEST(AtomTiming, NewAtomGetsTimingOnConnect) {
  DESIGN t;
  CDB_ATOM_NODE* m = t.insert_lut_before_q();
  CDB_ATOM_ITERM* qd = t.in("q", DB_FF_DATA);
  t.incr->connect(t.b.out(m), qd);
  t.incr->update();
  EXPECT_EQ(t.slack(qd), 5110 - 670);
  EXPECT_TRUE(t.incr->check_slack());
}

TEST(AtomTiming, TaintedAtomsAndModifiedNetsAreRetimed) {
  DESIGN t;
  // Netlist edits without notices: the new LUT before q, and o fed from a.
  CDB_ATOM_NODE* m = t.insert_lut_before_q();
  CDB_ATOM_ITERM* qd = t.in("q", DB_FF_DATA);
  CDB_ATOM_ITERM* od = t.in("o", DB_DATAIN);
  t.b.netlist()->connect(od, t.b.out(t.b["a"]));
  TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
  taint->indicate_that_atom_netlist_is_modified(m->get_id());
  EXPECT_FALSE(taint->does_tdc_reflect_atom_netlist_exactly());
  t.source->retime_tainted(*taint);
  t.source->rebuild_netlist_for_atoms({}, {}, {t.b.out(t.b["a"]), t.b.out(t.b["l"])});
  taint->clear_tainted_atom_ids();
  taint->indicate_tdc_reflects_atom_netlist_exactly();
  t.incr->update();
  EXPECT_EQ(t.slack(qd), 5110 - 670);
  // o from a.Q: 230 + 50 + 30 * 4 = 400 against 5000; l no longer drives o.
  EXPECT_EQ(t.slack(od), 5000 - 400);
  const TDB_NODE* l_out = t.source->get_node(t.b.out(t.b["l"]));
  int loads = 0;
  for (auto it = l_out->begin_fanout_edges(); !it.at_end(); ++it) ++loads;
  EXPECT_EQ(loads, 1);  // only m
  EXPECT_TRUE(t.incr->check_slack());
}

// Observer of duplicated edges (as the clock-skew manager attaches: events 5, 3 and 9).
class DUP_WATCH : public TDB_CALLBACK_INTERFACE {
 public:
  std::vector<std::pair<uint32_t, uint32_t>> dups;
  void tdb_callback_edge_was_marked_as_duplicate(const TDB_EDGE* a, TDB_EDGE* b) override {
    dups.push_back({a->get_id(), b->get_id()});
  }
};

TEST(AtomTiming, DuplicatedRegisterGetsTheClockDelaysAndTheNotice) {
  DESIGN t;
  CDB_ATOM_NODE* a = t.b["a"];
  const TDB_NODE* ka = t.tdb.get_node(t.tdb.get_cell_from_atom_id(a->get_id())->get_internal_nodes()[0]);
  uint32_t clock_edge = (*ka->begin_clock_edges())->get_id();
  int skew[4] = {25, 25, 25, 25};
  t.tdb.set_4_delays(clock_edge, skew);
  DUP_WATCH watch;
  t.tdb.attach_or_detach_observer(&watch, {5, 3, 9}, true);
  CDB_ATOM_NODE* copy = t.b.ff("a~dup", t.b.out(t.b["d"]), t.b.out(t.b["clk"]));
  t.b.place(copy, 1, 1);
  t.incr->dup_oterm(t.b.out(a), t.b.out(copy));
  t.incr->update();
  const TDB_NODE* kc = t.tdb.get_node(t.tdb.get_cell_from_atom_id(copy->get_id())->get_internal_nodes()[0]);
  const TDB_EDGE* copy_edge = *kc->begin_clock_edges();
  EXPECT_EQ(copy_edge->get_max_delay(), 25);
  EXPECT_EQ(watch.dups, (std::vector<std::pair<uint32_t, uint32_t>>{{clock_edge, copy_edge->get_id()}}));
  EXPECT_TRUE(t.incr->check_slack());
}

}  // namespace

namespace {

TEST(AtomTiming, TwoClocksAreSeparateDomains) {
  CDB_TEST_BUILDER b;
  auto* ca = b.input("clka");
  auto* cb = b.input("clkb");
  auto* a1 = b.ff("a1", nullptr, b.out(ca));
  auto* la = b.lut("la", {b.out(a1)}, 0x1);
  b.ff("a2", b.out(la), b.out(ca));
  auto* b1 = b.ff("b1", nullptr, b.out(cb));
  auto* lb = b.lut("lb", {b.out(b1)}, 0x1);
  b.ff("b2", b.out(lb), b.out(cb));
  TDC_ACCESSORIES* acc = tdc_get_accessories();
  // The host's timing netlist, built by the timer created over it.
  std::unique_ptr<TDC_INCR> incr(TDC_INCR::create_tdc_incr(b.netlist(), acc->create_tdb_netlist(), nullptr));
  EXPECT_GT(acc->get_tdb_netlist()->get_live_node_count(), 0u);
  incr->update();
  std::vector<TDC_INCR_WNS_DOMAIN> domains;
  incr->get_wns_domains(domains);
  EXPECT_EQ(domains, (std::vector<TDC_INCR_WNS_DOMAIN>{{0, 0}, {1, 1}}));
  acc->set_timer(incr.get());
  EXPECT_TRUE(acc->nodes_are_part_of_same_subdomain(b.out(a1), b.out(la)));
  EXPECT_FALSE(acc->nodes_are_part_of_same_subdomain(b.out(a1), b.out(lb)));
  // The device model, both unplaced (one hop): Q 144 + interconnect 224 + pin A offset 70 + LUT pin A
  // 398 + interconnect 224 + register data offset 10 + setup 66.
  EXPECT_EQ(incr->get_wns_map().at(TDC_INCR_WNS_DOMAIN(1, 1)).m_worst_slack, 5000 - 1136);
  acc->set_timer(nullptr);
}

}  // namespace
