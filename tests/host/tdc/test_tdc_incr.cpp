// The incremental timer's facade and the timing accessories over a generated timing graph.
#include <gtest/gtest.h>

#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_format.h"
#include "msg_internal_error.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"
#include "tdc_synthetic_graph.h"

namespace {

// A source over a generated graph; atom-terminal edits do not occur in these tests.
class GRAPH_SOURCE : public TDC_TIMING_SOURCE {
 public:
  explicit GRAPH_SOURCE(std::unique_ptr<TDC_SYNTHETIC_GRAPH> g) : m_g(std::move(g)) {}
  TDB_NETLIST* get_tdb_netlist() override { return m_g->m_netlist.get(); }
  const TDC_TIMING_CONSTRAINTS* get_constraints() override { return &m_g->m_constraints; }
  CDB_ATOM_NODE* get_atom(uint32_t) override { return nullptr; }
  void connect(CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) override { unexpected(); }
  void connect(TDB_NODE*, CDB_ATOM_ITERM*) override { unexpected(); }
  void disconnect(CDB_ATOM_ITERM*) override { unexpected(); }
  void move_load(CDB_ATOM_OTERM*, CDB_ATOM_ITERM*) override { unexpected(); }
  void dup_oterm(CDB_ATOM_OTERM*, CDB_ATOM_OTERM*) override { unexpected(); }
  void delete_atom(CDB_ATOM_NODE*) override { unexpected(); }
  void delete_iterm(TDB_NODE*, CDB_ATOM_ITERM*) override { unexpected(); }
  void inherit_iterm_delay(CDB_ATOM_ITERM*, CDB_ATOM_ITERM*) override { unexpected(); }
  TDC_SYNTHETIC_GRAPH& graph() { return *m_g; }

 private:
  // Records a failure without stopping the test or throwing into the timer, so an atom edit notice
  // fails whichever test caused it.
  static void unexpected() { ADD_FAILURE() << "atom edit notice"; }
  std::unique_ptr<TDC_SYNTHETIC_GRAPH> m_g;
};

// The source is only borrowed: its ownership goes to the timer in make_timer(), so the pointer and
// nl() are usable only while incr lives.
struct TIMER {
  GRAPH_SOURCE* source;
  std::unique_ptr<TDC_INCR> incr;
  TDB_NETLIST& nl() { return *source->get_tdb_netlist(); }
};

// Returns a timer that has already been updated once. Tests can query it at once, and those that
// count updates must include this one.
TIMER make_timer(int clocks = 1) {
  TDC_SYNTHETIC_GRAPH_OPTIONS o;
  o.m_luts_per_layer = 12;
  o.m_layers = 4;
  o.m_registers = 12;
  o.m_clocks = clocks;
  auto source = std::make_unique<GRAPH_SOURCE>(tdc_build_synthetic_graph(o));
  // The raw pointer has to be taken before the move on the next line, which leaves the local
  // unique_ptr null.
  TIMER t{source.get(), nullptr};
  t.incr.reset(TDC_INCR::create_tdc_incr(std::move(source)));
  t.incr->update();
  return t;
}

// Gives all four delays of the edge the same value. The tests call update() afterwards, before
// they look at the results.
void set_delay(TDB_NETLIST& nl, uint32_t edge, int d) {
  int q[4] = {d, d, d, d};
  nl.set_4_delays(edge, q);
}

TEST(TdcIncr, DomainsMarginsAndNodeLists) {
  TIMER t = make_timer(2);
  auto wns = t.incr->get_wns_map();
  std::vector<TDC_INCR_WNS_DOMAIN> domains;
  t.incr->get_wns_domains(domains);
  ASSERT_EQ(domains.size(), wns.size());
  EXPECT_EQ(domains.front(), TDC_INCR_WNS_DOMAIN(0, 0));
  std::vector<TDB_NODE*> crit;
  // A node listed here must carry the domain's overall worst slack itself, which the loop confirms
  // through the separate per-node query.
  t.incr->get_min_margin_nodes(&domains.front(), wns, crit);
  ASSERT_FALSE(crit.empty());
  for (TDB_NODE* n : crit) {
    TDC_INCR::WNS_MAP values;
    t.incr->get_node_domain_values(n, values, true);
    EXPECT_EQ(values.at(domains.front()).m_worst_slack, wns.at(domains.front()).m_worst_slack);
    EXPECT_TRUE(t.incr->has_domain(n, &domains.front(), true));
  }
  std::vector<std::pair<TDB_NODE*, int>> range;
  // The margins in this list must equal what get_node_min_margin() finds for the node alone, so
  // the two queries are held to agree.
  t.incr->get_crit_range_nodes(100, wns, range);
  for (const auto& [n, m] : range) {
    EXPECT_LE(m, 100);
    EXPECT_EQ(m, t.incr->get_node_min_margin(n, wns, true));
  }
  // A null node is a permitted argument: it yields INT_MAX, which can never win a minimum, and
  // belongs to no domain.
  EXPECT_EQ(t.incr->get_node_min_margin(nullptr, wns, true), INT_MAX);
  EXPECT_FALSE(t.incr->has_domain(nullptr, nullptr, true));
  std::vector<TDB_NODE*> endpoints;
  t.incr->get_timing_endpoints(endpoints);
  EXPECT_FALSE(endpoints.empty());
  EXPECT_TRUE(t.incr->is_node_in_clock_network(t.nl().get_node(0)));
  EXPECT_TRUE(t.incr->is_zm2_enabled());
}

TEST(TdcIncr, Zm2FollowsTheSetting) {
  // The setting is changed before the timer is built, and the expectation is on a timer created
  // afterwards.
  cfg_set_value("tdc_zm2_enabled", "off");
  EXPECT_FALSE(make_timer().incr->is_zm2_enabled());
}

TEST(TdcIncr, IncrementalModeSkewAndContinuity) {
  TIMER t = make_timer();
  uint32_t clock_edge = t.source->graph().m_clock_edges[3];
  TDB_NODE* keeper = t.nl().get_node(t.nl().get_edge(clock_edge)->get_dst_id());
  EXPECT_FALSE(t.incr->node_has_max_skew(keeper));
  // With the mode off, even a change to a single edge must lead to a full update. The same kind of
  // change after the mode is switched back on must be handled incrementally.
  t.incr->set_incremental_mode(false);
  set_delay(t.nl(), clock_edge, -120);
  t.incr->update();
  EXPECT_TRUE(t.incr->get_analysis().was_last_update_full());
  t.incr->set_incremental_mode(true);
  EXPECT_TRUE(t.incr->node_has_max_skew(keeper));
  set_delay(t.nl(), clock_edge, 35);
  t.incr->update();
  EXPECT_FALSE(t.incr->get_analysis().was_last_update_full());
  EXPECT_TRUE(t.incr->check_slack());
  // This call makes the following update full although the mode is on and no delay has changed
  // since. It does not count as an update of its own, as the totals below show.
  t.incr->update_clock_network();
  t.incr->update();
  EXPECT_TRUE(t.incr->get_analysis().was_last_update_full());
  // Creation's update, the full one with the mode off, one incremental, one clock-network one.
  EXPECT_EQ(t.incr->get_update_count(), 4u);
  // Of the four updates, only the one after the delay of 35 was incremental, which leaves three
  // full ones.
  EXPECT_EQ(t.incr->get_full_update_count(), 3u);
}

TEST(TdcIncr, ChangedFlopsTrackListResetAndHandBack) {
  TIMER t = make_timer();
  // Tracking starts after the update made by make_timer(), so the list reflects the delay change
  // below and not the initial analysis.
  t.incr->track_changed_flops(true);
  uint32_t clock_edge = t.source->graph().m_clock_edges[2];
  const TDB_NODE* keeper = t.nl().get_node(t.nl().get_edge(clock_edge)->get_dst_id());
  set_delay(t.nl(), clock_edge, 50);
  t.incr->update();
  auto flops = t.incr->get_changed_flops();
  EXPECT_EQ(flops.count(static_cast<int>(keeper->get_atom_id())), 1u);
  t.incr->reset_changed_flops();
  EXPECT_TRUE(t.incr->get_changed_flops().empty());
  // The set taken earlier is a copy, so it survives the reset and can be handed back. Switching
  // tracking off afterwards has to empty the list again.
  t.incr->set_changed_flops(flops);
  EXPECT_EQ(t.incr->get_changed_flops(), flops);
  t.incr->track_changed_flops(false);
  EXPECT_TRUE(t.incr->get_changed_flops().empty());
}

TEST(TdcIncr, ChangedFlopsOfAFullUpdate) {
  TIMER t = make_timer();
  t.incr->track_changed_flops(true);
  // Forces the full path, which must still report the flop whose clock delay changed, just as the
  // incremental one does.
  t.incr->set_incremental_mode(false);
  uint32_t clock_edge = t.source->graph().m_clock_edges[5];
  const TDB_NODE* keeper = t.nl().get_node(t.nl().get_edge(clock_edge)->get_dst_id());
  set_delay(t.nl(), clock_edge, -40);
  t.incr->update();
  EXPECT_EQ(t.incr->get_changed_flops().count(static_cast<int>(keeper->get_atom_id())), 1u);
}

TEST(TdcIncr, CombinationalLoopIsAnInternalError) {
  TIMER t = make_timer();
  const auto& g = t.source->graph();
  // A LUT output back into an input of its own cell.
  uint32_t out = g.m_drivers.back();
  uint32_t in = t.nl().get_cell_from_atom_id(g.m_lut_atoms.back())->get_input_nodes()[0];
  // The new edge closes a ring through the cell, from its input to its output and back. Creating
  // it is expected to succeed, as it stands outside the try block; the loop is reported by the
  // next update.
  t.nl().create_edge(out, in, TDB_EDGE_FANIN_TYPE_DATA);
  try {
    t.incr->update();
    FAIL();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "no combinational loop in the timing graph");
  }
}

TEST(TdcIncr, AtomNetlistTimingNeedsANetlist) {
  try {
    TDC_INCR::create_tdc_incr(nullptr, nullptr, nullptr);
    FAIL();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "netlist");
  }
}

TEST(TdcAccessories, FmaxAndCriticalPathReports) {
  TIMER t = make_timer();
  TDC_ACCESSORIES* acc = tdc_get_accessories();
  acc->set_timer(t.incr.get());
  acc->update();
  MSG_D::set_channel_level("TDC", 0);
  auto wns = t.incr->get_wns_map().at(TDC_INCR_WNS_DOMAIN(0, 0));
  std::string fmax = acc->report_fmax("PHOPT", true);
  // The shortest workable period is the clock period less the worst slack, and 1e6 divided by
  // picoseconds gives MHz. A slack of 500 leaves 1500 and so 666.67 MHz; a slack of -500 needs
  // 2500 and gives 400.00 MHz.
  double mhz = 1e6 / (2000.0 - wns.m_worst_slack);
  char expect[160];
  snprintf(expect, sizeof expect, "Fmax (PHOPT)\n  clk0: %.2f MHz (period 2000, worst slack %d)", mhz, wns.m_worst_slack);
  EXPECT_EQ(fmax, expect);
  auto lines = host_record::debug_lines("TDC");
  // The report is one string holding a newline, but it reaches the debug channel as two separate
  // lines.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Fmax (PHOPT)");

  std::string path = acc->report_critical_path("PHOPT", false);
  EXPECT_EQ(path.rfind("Critical path (PHOPT)\n", 0), 0u);
  EXPECT_NE(path.find(msg_format("slack %d in domain 0-0", wns.m_worst_slack)), std::string::npos) << path;
  // Launching keeper, register output, four LUT levels (input and output node each), capturing
  // data input, then the slack line.
  EXPECT_EQ(std::count(path.begin(), path.end(), '\n'), 1 + 1 + 8 + 1 + 1) << path;
  // Both reports are kept, including the second, whose false flag only suppresses printing.
  EXPECT_EQ(acc->get_reports().size(), 2u);
  EXPECT_EQ(host_record::debug_lines("TDC").size(), 2u);  // flag off: nothing printed
}

TEST(TdcAccessories, StaCommandsAreRecordedNeverRun) {
  // The semicolon would separate two commands in Tcl; the recorded list must hold the text
  // unchanged as a single entry.
  const char* cmd = "exec rm -rf /; report_timing -npaths 1";
  tdc_get_accessories()->run_sta_tcl_cmd(cmd);
  EXPECT_EQ(tdc_get_accessories()->get_sta_commands(), std::vector<std::string>{cmd});
}

}  // namespace
