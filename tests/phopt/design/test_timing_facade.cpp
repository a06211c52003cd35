// The timing facade: WNS costs and map comparison, frequency reports, timing dont-touch marks,
// the tracker's changed nodes, and the delay annotation's settings per phase.
#include "amm_atom_mod_utility.h"
#include "blif_reader.h"
#include "cfg.h"
#include "design_fixture.h"
#include "msg_debug.h"
#include "phopt_anno.h"
#include "phopt_tdb_api.h"
#include "phopt_tracker.h"
#include "phopt_wns_report.h"
#include "rapid_recompile_op.h"
#include "tdb_atom_timing_source.h"
#include "tdb_netlist_cell.h"
#include "tdc_incr.h"

namespace {

// ---------------------------------------------------------------- costs

PHOPT_WNS_MAP wns(std::initializer_list<std::tuple<int, int, int, int>> entries) {
  // Each entry gives the two domain numbers, then the worst slack, then the second value. A
  // repeated domain overwrites the earlier entry.
  PHOPT_WNS_MAP m;
  for (const auto& [l, c, s, r] : entries) m[TDC_INCR_WNS_DOMAIN(l, c)] = TDC_INCR_DOMAIN_VALUES(s, r);
  return m;
}

TEST(WnsCost, SumsTheNegativeWorstSlacks) {
  EXPECT_EQ(PHOPT_TDB_API::get_wns_cost(PHOPT_WNS_MAP()), 0);
  // Worst slacks of 0 and 40 add nothing, and the negative second values -3 and -9 do not count
  // towards this cost.
  EXPECT_EQ(PHOPT_TDB_API::get_wns_cost(wns({{0, 0, 0, -3}, {1, 1, 40, -9}})), 0);
  // Positive slack does not offset negative slack: -5 + 0 - 7 = -12, with the 3 counted as 0.
  EXPECT_EQ(PHOPT_TDB_API::get_wns_cost(wns({{0, 0, -5, 1}, {1, 1, 3, -2}, {-1, -1, -7, -7}})), -12);
  // The real sum applies the same rule to the second values: 1 counts as 0, so 0 - 2 - 7 = -9.
  EXPECT_EQ(PHOPT_TDB_API::get_real_wns_sum(wns({{0, 0, -5, 1}, {1, 1, 3, -2}, {-1, -1, -7, -7}})), -9);
  EXPECT_EQ(PHOPT_TDB_API::get_real_wns_sum(PHOPT_WNS_MAP()), 0);
}

// The subset and superset cases hold the same two maps in opposite order. A comparison that walked
// only one of the maps would miss an extra domain in the other.
struct COMPARE_CASE {
  const char* name;
  PHOPT_WNS_MAP a, b;
  bool equal;
};

class WnsCompare : public ::testing::TestWithParam<COMPARE_CASE> {};

TEST_P(WnsCompare, ComparesDomainsAndWorstSlacksOnly) {
  EXPECT_EQ(PHOPT_TDB_API::compare_wns_map(GetParam().a, GetParam().b), GetParam().equal) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WnsCompare,
    ::testing::Values(COMPARE_CASE{"both empty", {}, {}, true},
                      COMPARE_CASE{"second values differ", wns({{0, 0, -5, 1}, {1, 1, 3, 2}}),
                                   wns({{0, 0, -5, 7}, {1, 1, 3, -4}}), true},
                      COMPARE_CASE{"subset", wns({{0, 0, -5, 1}}), wns({{0, 0, -5, 1}, {1, 1, 3, 2}}), false},
                      COMPARE_CASE{"superset", wns({{0, 0, -5, 1}, {1, 1, 3, 2}}), wns({{0, 0, -5, 1}}), false},
                      COMPARE_CASE{"worst slack differs", wns({{0, 0, -5, 1}}), wns({{0, 0, -4, 1}}), false},
                      COMPARE_CASE{"other domain", wns({{0, 0, -5, 1}}), wns({{0, 1, -5, 1}}), false}));

// ---------------------------------------------------------------- facade on a design

class TimingFacade : public DESIGN_FIXTURE {
 protected:
  // d -> a (FF) -> l (LUT) -> q (FF) -> o; one clock.
  void build() {
    // The LUT sits between two registers on the same clock, which gives the tests a
    // register-to-register path whose slack depends on the clock period.
    clk = b.input("clk");
    a = b.ff("a", b.out(b.input("d")), b.out(clk));
    l = b.lut("l", {b.out(a)}, 0x1);
    q = b.ff("q", b.out(l), b.out(clk));
    b.output("o", b.out(q));
  }
  // Builds the timing netlist ahead of the facade, so a test can flag edges and nodes first.
  void prebuild_timing() { TDB_ATOM_TIMING_SOURCE pre(netlist(), &m_tdb); }
  // Goes through the design's timing facade, so init() must have run. cell() and input_node() read
  // the timing netlist directly and already work after prebuild_timing().
  TDB_NODE* node(CDB_ATOM_ITERM* t) { return PHOPT_DESIGN::Get()->get_tdb_api()->get_tdb_node_from_iterm(t); }
  const TDB_NETLIST_CELL* cell(const CDB_ATOM_NODE* atom) { return m_tdb.get_cell_from_atom_id(atom->get_id()); }
  // Finds the timing node of one input by comparing its terminal with that of each input node in
  // the atom's cell. The atom must have a timing cell; null means that no node matched.
  TDB_NODE* input_node(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
    for (uint32_t id : cell(atom)->get_input_nodes())
      if (m_tdb.get_node(id)->get_iterm() == atom->get_input_term_by_type(port)) return m_tdb.get_node(id);
    return nullptr;
  }
  PHOPT_TDB_API::TIMING_DONT_TOUCH_REASON reason(const CDB_ATOM_NODE* atom) {
    return PHOPT_DESIGN::Get()->get_tdb_api()->get_timing_dont_touch_reason(atom);
  }
  std::vector<std::string> reports() { return tdc_get_accessories()->get_reports(); }

  CDB_ATOM_NODE *clk = nullptr, *a = nullptr, *l = nullptr, *q = nullptr;
};

TEST_F(TimingFacade, WnsMapAndCostsOfTheDesign) {
  // The short period makes the register path miss its requirement. The checks for a negative sum
  // and a negative pin cost below depend on it.
  cfg_set_value("tdc_clock_period", "200");
  build();
  PHOPT_TDB_API* t = init(PHOPT_STRATEGY_POST_QUENCH)->get_tdb_api();
  const PHOPT_WNS_MAP map = t->get_wns_map();
  ASSERT_FALSE(map.empty());
  // Recomputes the cost by hand from the map, so the facade's answer is checked against the
  // individual domain values.
  int sum = 0;
  for (const auto& [domain, values] : map)
    if (values.m_worst_slack < 0) sum += values.m_worst_slack;
  EXPECT_LT(sum, 0);
  EXPECT_EQ(PHOPT_TDB_API::get_wns_cost(map), sum);
  std::vector<TDC_INCR_WNS_DOMAIN> domains;
  t->get_wns_domains(domains);
  EXPECT_EQ(domains.size(), map.size());
  // The register input at the end of the path carries the domain's worst slack.
  CDB_ATOM_ITERM* qd = q->get_input_term_by_type(DB_FF_DATA);
  ASSERT_NE(node(qd), nullptr);
  EXPECT_LT(t->get_wns_cost(qd), 0);
  // The cast picks the terminal overload, since a bare null would not say which one is meant. A
  // null terminal costs 0.
  EXPECT_EQ(t->get_wns_cost(static_cast<const CDB_ATOM_ITERM*>(nullptr)), 0);
  EXPECT_EQ(t->get_real_wns_sum(qd, true), t->get_wns_cost(qd));  // no clock uncertainty
  // Reading the costs and domains must leave the timing unchanged, so a map fetched again equals
  // the first.
  EXPECT_TRUE(PHOPT_TDB_API::compare_wns_map(map, t->get_wns_map()));
}

TEST_F(TimingFacade, ShowFmaxUsesThePhoptTitleUnlessSuppressed) {
  build();
  PHOPT_TDB_API* t = init(PHOPT_STRATEGY_POST_QUENCH)->get_tdb_api();
  t->show_fmax(nullptr);
  // Exactly one report also means that init() wrote none of its own.
  ASSERT_EQ(reports().size(), 1u);
  // rfind with position 0 is a prefix test: the text must begin with this title, and the first
  // line after it must name the clock.
  EXPECT_EQ(reports()[0].rfind("Fmax (PHOPT)\n  clk: ", 0), 0u) << reports()[0];
  t->show_fmax("after");
  EXPECT_EQ(reports().back().rfind("Fmax (after)", 0), 0u);
}

TEST_F(TimingFacade, NoShowFmaxReportsNothing) {
  cfg_set_value("phopt_no_show_fmax", "on");
  build();
  init(PHOPT_STRATEGY_POST_QUENCH)->get_tdb_api()->show_fmax(nullptr);
  EXPECT_TRUE(reports().empty());
}

TEST_F(TimingFacade, CriticalPathReportNeedsChannelAndSetting) {
  cfg_set_value("report_fmax_per_phase", "on");
  build();
  PHOPT_TDB_API* t = init(PHOPT_STRATEGY_POST_QUENCH)->get_tdb_api();
  t->show_fmax_crit_path("x");
  EXPECT_TRUE(reports().empty());  // channel "PHOPT" off
  MSG_D::set_channel_level("PHOPT", 0);
  // With the channel on but the critical path setting still off, only the frequency report is
  // added.
  t->show_fmax_crit_path("x");
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].rfind("Fmax (x)", 0), 0u);
  cfg_set_value("phopt_fmax_show_crit_path", "on");
  // With both switches on, one call adds two reports, the frequency first and the critical path
  // second, so the total goes from 1 to 3.
  phopt_show_fmax();
  ASSERT_EQ(reports().size(), 3u);
  EXPECT_EQ(reports()[1].rfind("Fmax (debug)", 0), 0u);
  EXPECT_EQ(reports()[2].rfind("Critical path (PHOPT)", 0), 0u);
}

TEST_F(TimingFacade, FlaggedEdgeMarksBothEndsAndTheFirstNodeDecides) {
  build();
  // The black box hangs on the output of l, which gets marked, but it has no timing cell and so
  // must stay unmarked.
  CDB_ATOM_NODE* box = b.black_box("box", {b.out(l)}, 0);
  // The marks are collected when init() builds the facade, so the flag and the skew must be on the
  // timing netlist before that.
  prebuild_timing();
  // The edge into q's data input is flagged; q's clock edge carries a skew as well.
  TDB_NODE* qd = input_node(q, DB_FF_DATA);
  ASSERT_NE(qd, nullptr);
  (*qd->begin_fanin_edges())->set_flags(0x1);
  const TDB_NODE* keeper = m_tdb.get_node(cell(a)->get_internal_nodes()[0]);
  // The skew goes on the first clock edge of an internal node of a, with the same 25 in all four
  // delays. That is why a reports the skew reason, while q and l report the flagged edge.
  const int skew[4] = {25, 25, 25, 25};
  m_tdb.set_4_delays((*keeper->begin_clock_edges())->get_id(), skew);
  init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_EQ(reason(q), PHOPT_TDB_API::TDT_FLAGGED);
  EXPECT_EQ(reason(l), PHOPT_TDB_API::TDT_FLAGGED);  // the edge's source
  EXPECT_EQ(reason(a), PHOPT_TDB_API::TDT_MAX_SKEW);
  EXPECT_EQ(reason(clk), PHOPT_TDB_API::TDT_NONE);
  EXPECT_EQ(reason(box), PHOPT_TDB_API::TDT_NONE);  // no timing cell
  const char* why = nullptr;
  // The design's general dont-touch check must pass the mark on: duplicating q is refused, with
  // the timing text as the reason.
  EXPECT_TRUE(PHOPT_DESIGN::Get()->is_atom_dont_touch(q, AMM_OP_DUPLICATE, false, false, false, nullptr, &why));
  EXPECT_STREQ(why, RDB_DUP_DT_REASON_TIMING);
  // Deleting an atom drops its mark; atoms made later are never marked.
  const size_t marked = PHOPT_DESIGN::Get()->get_tdb_api()->get_dont_touch_attr()->size();
  PHOPT_DESIGN::Get()->get_amu()->delete_atom(q);
  EXPECT_EQ(PHOPT_DESIGN::Get()->get_tdb_api()->get_dont_touch_attr()->size(), marked - 1);
  // The new LUT is fed by l, which is marked, yet gets no mark itself, because marks are not
  // worked out again for atoms added after init().
  CDB_ATOM_NODE* later = b.lut("later", {b.out(l)}, 0x1);
  EXPECT_EQ(reason(later), PHOPT_TDB_API::TDT_NONE);
}

// Without any flagged edge or node, a skewed clock alone still marks its keeper; without either,
// nothing is marked.
TEST_F(TimingFacade, SkewAloneMarksItsKeeper) {
  build();
  prebuild_timing();
  init(PHOPT_STRATEGY_POST_QUENCH);
  // This is the baseline: a timing netlist with no flag and no skew gives no marks at all.
  EXPECT_EQ(PHOPT_DESIGN::Get()->get_tdb_api()->get_dont_touch_attr()->size(), 0u);
  // The model has to go before the second init() so that marks are collected anew. The timing
  // netlist belongs to the fixture and survives, so the skew can still be put on it.
  PHOPT_DESIGN::Delete();
  const TDB_NODE* keeper = m_tdb.get_node(cell(a)->get_internal_nodes()[0]);
  const int skew[4] = {25, 25, 25, 25};
  m_tdb.set_4_delays((*keeper->begin_clock_edges())->get_id(), skew);
  init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_EQ(reason(a), PHOPT_TDB_API::TDT_MAX_SKEW);
  // q is on the same clock but its own edge has no skew, so it stays unmarked: the mark follows
  // the skewed edge, not the clock.
  EXPECT_EQ(reason(q), PHOPT_TDB_API::TDT_NONE);
  EXPECT_EQ(reason(l), PHOPT_TDB_API::TDT_NONE);
}

TEST_F(TimingFacade, FlaggedNodesAndTheKeepDestinationBit) {
  // Each LUT gets its own input pin and none feeds another, so the only links between them are the
  // timing edges made below.
  CDB_ATOM_NODE* x = b.lut("x", {b.out(b.input("i"))}, 0x1);
  CDB_ATOM_NODE* y = b.lut("y", {b.out(b.input("j"))}, 0x1);
  CDB_ATOM_NODE* u = b.lut("u", {b.out(b.input("k"))}, 0x1);
  CDB_ATOM_NODE* v = b.lut("v", {b.out(b.input("m"))}, 0x1);
  prebuild_timing();
  // x -> y from a source with bits 29 and 27: only x; u -> v from a source with bit 29: both.
  TDB_NODE* sx = m_tdb.create_node((1u << 29) | (1u << 27), "sx", x->get_id(), TDB_NETLIST::CELL_INTERNAL);
  // This edge exists in the timing netlist alone. Its source node carries the atom id of x, which
  // is how a flag on the node turns into a mark on x.
  m_tdb.create_edge(sx->get_id(), input_node(y, DB_DATAA)->get_id(), TDB_EDGE_FANIN_TYPE_DATA);
  TDB_NODE* su = m_tdb.create_node(1u << 29, "su", u->get_id(), TDB_NETLIST::CELL_INTERNAL);
  m_tdb.create_edge(su->get_id(), input_node(v, DB_DATAA)->get_id(), TDB_EDGE_FANIN_TYPE_DATA);
  init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_EQ(reason(x), PHOPT_TDB_API::TDT_FLAGGED);
  EXPECT_EQ(reason(y), PHOPT_TDB_API::TDT_NONE);
  EXPECT_EQ(reason(u), PHOPT_TDB_API::TDT_FLAGGED);
  EXPECT_EQ(reason(v), PHOPT_TDB_API::TDT_FLAGGED);
}

TEST_F(TimingFacade, TrackerKnowsChangesOnlyAfterAReset) {
  build();
  PHOPT_TDB_API* t = init(PHOPT_STRATEGY_POST_QUENCH)->get_tdb_api();
  PHOPT_TRACKER* tracker = t->get_tracker();
  EXPECT_FALSE(tracker->is_tracking());
  // Switching tracking on does not start a list yet: the changed nodes stay null until the first
  // reset, which gives an empty map.
  t->track_changed_flops(true);
  EXPECT_TRUE(tracker->is_tracking());
  EXPECT_EQ(tracker->get_changed_nodes(), nullptr);
  t->reset_changed_flops();
  ASSERT_NE(tracker->get_changed_nodes(), nullptr);
  EXPECT_TRUE(tracker->get_changed_nodes()->empty());
  TDB_NODE* n = m_tdb.create_node(0, "extra");
  // Uses the enable input of q if it has a timing node, and otherwise the data input of l, so the
  // new edge has a real destination either way.
  const uint32_t dst = input_node(q, DB_ENA) ? input_node(q, DB_ENA)->get_id() : input_node(l, DB_DATAA)->get_id();
  m_tdb.create_edge(n->get_id(), dst, TDB_EDGE_FANIN_TYPE_DATA);
  // Takes a copy, because deleting the node below changes the tracker's own map.
  const std::map<int, int> changed = *tracker->get_changed_nodes();
  // Adding the edge records both of its ends. The value for the new node is 1 even though the node
  // was first created and then connected.
  EXPECT_EQ(changed, (std::map<int, int>{{static_cast<int>(n->get_id()), 1}, {static_cast<int>(dst), 1}}));
  m_tdb.delete_node(n->get_id());
  // A deleted node must leave the list, so that no id in it refers to a node that is gone.
  EXPECT_EQ(tracker->get_changed_nodes()->count(static_cast<int>(n->get_id())), 0u);
  t->track_changed_flops(false);
  EXPECT_FALSE(tracker->is_tracking());
  // Switching tracking off discards the list, so the pointer is null again, as it was before the
  // first reset.
  EXPECT_EQ(tracker->get_changed_nodes(), nullptr);
}

// ---------------------------------------------------------------- delay annotation settings

struct ANNO_CASE {
  // The fields up to place_fixup are the set-up of a case; the booleans after it are the answers
  // expected from the annotation.
  const char* name;
  PHOPT_STRATEGY_TYPE phase;
  int family;
  const char* setting;  // "name=value" or null
  bool place_fixup;
  bool tambre, curr_anno, preserve_tarv, four_delays, rf, dem;
};

// DESIGN_FIXTURE is already a gtest fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would add a second Test base class.
class AnnotationSettings : public DESIGN_FIXTURE, public ::testing::WithParamInterface<ANNO_CASE> {};

TEST_P(AnnotationSettings, PerPhaseAndFamily) {
  const ANNO_CASE& c = GetParam();
  cfg_set_value("host_device_family", std::to_string(c.family).c_str());
  if (c.setting) {
    const std::string s = c.setting;
    // Splits at the first equals sign, so "phopt_pti_dem=off" sets phopt_pti_dem to off. The
    // string must contain one.
    cfg_set_value(s.substr(0, s.find('=')).c_str(), s.substr(s.find('=') + 1).c_str());
  }
  // Set in each case, false included, so the outcome does not depend on the value an earlier case
  // left in this static switch.
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(c.place_fixup);
  b.lut("l", {b.out(b.input("a"))}, 0x1);
  // The family, the setting and the fix-up switch must all be in place before this, since init()
  // builds the annotation that is checked below.
  const PHOPT_ANNO* anno = init(c.phase)->get_tdb_api()->get_anno();
  ASSERT_NE(anno, nullptr) << c.name;
  EXPECT_EQ(anno->is_tambre(), c.tambre) << c.name;
  EXPECT_EQ(anno->get_timing_model() != nullptr, c.tambre) << c.name;
  EXPECT_EQ(anno->use_curr_anno(), c.curr_anno) << c.name;
  EXPECT_EQ(anno->preserve_tarv(), c.preserve_tarv) << c.name;
  EXPECT_EQ(anno->anno_4_delays(), c.four_delays) << c.name;
  EXPECT_EQ(anno->anno_rf(), c.rf) << c.name;
  EXPECT_EQ(anno->get_pti_dem() != nullptr, c.dem) << c.name;
  EXPECT_EQ(anno->get_family(), c.family) << c.name;
  // The limit is 800 only if the fix-up and the pti_dem object are both present, which holds for
  // the last case alone; the other cases expect 0.
  EXPECT_EQ(anno->get_max_intra_lab(), c.place_fixup && c.dem ? 800 : 0) << c.name;
}

// Several cases differ in one input to show its effect. For post-quench family 25, the fix-up
// turns the current annotation and rf on and the four delays off. The same tarv setting takes
// effect for family 45 but not for family 15. Without the pti_dem object, the current annotation
// is used instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotationSettings,
    ::testing::Values(
        ANNO_CASE{"post-quench 25", PHOPT_STRATEGY_POST_QUENCH, 25, nullptr, false, false, false, true, true, false, true},
        ANNO_CASE{"post-quench 47", PHOPT_STRATEGY_POST_QUENCH, 47, nullptr, false, false, false, false, false, false, true},
        ANNO_CASE{"post-quench without model", PHOPT_STRATEGY_POST_QUENCH, 15, "phopt_pti_dem=off", false, false, true,
                  false, true, false, false},
        ANNO_CASE{"pre-APL table model", PHOPT_STRATEGY_PRE_APL_BLE, 25, nullptr, false, true, false, false, false, false,
                  false},
        ANNO_CASE{"post-APL keeps tarv when asked", PHOPT_STRATEGY_POST_APL_BLE, 45,
                  "phopt_anno_pre_apl_preserve_tarv=on", false, false, false, true, false, false, true},
        ANNO_CASE{"post-APL other family", PHOPT_STRATEGY_POST_APL_BLE, 15, "phopt_anno_pre_apl_preserve_tarv=on",
                  false, false, false, false, false, false, true},
        ANNO_CASE{"place fix-up", PHOPT_STRATEGY_POST_QUENCH, 25, nullptr, true, false, true, true, false, true, true}));

TEST_F(DESIGN_FIXTURE, TableModelReadsItsLutInputSetting) {
  // The pre-APL phase is the one in the cases above that has the table model, so this setting is
  // checked there.
  cfg_set_value("phopt_tambre_lut_input", "3");
  const PHOPT_ANNO* anno = init(PHOPT_STRATEGY_PRE_APL_BLE)->get_tdb_api()->get_anno();
  EXPECT_EQ(anno->get_tambre_lut_input(), 3);
}

}  // namespace

namespace {

using WnsReport = DESIGN_FIXTURE;

TEST_F(WnsReport, ReportsEveryDomainAndTheCostWithoutLeavingAModel) {
  cfg_set_value("tdc_clock_period", "200");
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
  b.ff("q", b.out(b.lut("l", {b.out(a)}, 0x1)), b.out(clk));
  // The cost starts at 1, a value that a sum of negative slacks can never reach, so an output that
  // was not written would be noticed.
  int launch[4], capture[4], slack[4], real[4], cost = 1;
  const int n = phopt_report_wns(PHOPT_STRATEGY_POST_QUENCH, 4, launch, capture, slack, real, &cost);
  // The entry builds a design model for its own use and must have removed it again by the time it
  // returns.
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
  ASSERT_GE(n, 1);
  // The return value counts domains, not entries written, so it is checked against the array size
  // before the loop reads the arrays.
  ASSERT_LE(n, 4);
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += slack[i] < 0 ? slack[i] : 0;
  EXPECT_EQ(cost, sum);
  EXPECT_LT(cost, 0);
  ASSERT_FALSE(tdc_get_accessories()->get_reports().empty());
  EXPECT_EQ(tdc_get_accessories()->get_reports().back().rfind("Fmax (PHOPT)", 0), 0u);
  // With a capacity of 0 the arrays and the cost may be null, and the call still returns the
  // number of domains. A caller can use this to size its arrays.
  EXPECT_EQ(phopt_report_wns(PHOPT_STRATEGY_POST_QUENCH, 0, nullptr, nullptr, nullptr, nullptr, nullptr), n);
}

}  // namespace

namespace {

// The way a host program reports the WNS map of a design it read: BLIF into the fitter
// environment, a timing netlist in the accessories, then the exported entry.
TEST(WnsReportOfABlifDesign, OneDomainPerClock) {
  cfg_set_value("tdc_clock_period", "300");
  // Two latches on the one clock with logic between them: n1 feeds q, and q with a feeds y through
  // n2. One clock gives one domain, numbered 0 for both launch and capture.
  FITCC_ENV::get()->set_atom_netlist(BLIF_READER::read_string(
      ".model t\n.inputs a b clk\n.outputs y\n.names a b n1\n11 1\n.latch n1 q re clk 0\n"
      ".names q a n2\n10 1\n.latch n2 y re clk 0\n.end\n",
      "t.blif"));
  TDB_NETLIST tdb;
  // The accessories are given a pointer to the local netlist, so it must be registered before the
  // call and stay alive throughout it.
  tdc_get_accessories()->set_tdb_netlist(&tdb);
  int launch[8], capture[8], slack[8], real[8], cost = 1;
  const int n = phopt_report_wns(PHOPT_STRATEGY_POST_QUENCH, 8, launch, capture, slack, real, &cost);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::make_pair(launch[0], capture[0]), std::make_pair(0, 0));
  // With a single domain the total cost is just its slack, or 0 if the slack is not negative.
  EXPECT_EQ(cost, slack[0] < 0 ? slack[0] : 0);
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
}

}  // namespace
