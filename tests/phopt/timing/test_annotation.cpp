// Delay annotation and interconnect estimates: deltas, the set-up and per-atom passes, the
// routing-register rule, the estimate sources and the cell delays.
#include <climits>
#include <cmath>
#include <vector>

#include "cdb_atom_node.h"
#include "cfg.h"
#include "csu_table_timing_model.h"
#include "dev_device.h"
#include "fdi_timing_model.h"
#include "fmain_placer_facade.h"
#include "host_record.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_ctree.h"
#include "phopt_tdb_cell_delay.h"
#include "phopt_unit.h"
#include "pti_dem.h"
#include "rapid_recompile_op.h"
#include "tdb_netlist.h"
#include "timing_test_util.h"

namespace {

std::vector<std::vector<int>> all_edge_delays(const TDB_NETLIST& nl) {
  std::vector<std::vector<int>> out;
  for (uint32_t id = 0; id < nl.get_edge_count(); ++id)
    if (const TDB_EDGE* e = nl.get_edge(id)) {
      int d[4];
      e->get_4_delays(d);
      out.push_back({d[0], d[1], d[2], d[3]});
    }
  return out;
}

// clk, d -> a (FF) -> l (LUT) -> q (FF), r (FF), s (FF); placed along a row.
class Annotation : public DESIGN_FIXTURE {
 protected:
  void build(bool same_place = false) {
    clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    a = b.ff("a", b.out(d), b.out(clk));
    l = b.lut("l", {b.out(a)}, 0x1);
    q = b.ff("q", b.out(l), b.out(clk));
    r = b.ff("r", b.out(l), b.out(clk));
    s = b.ff("s", b.out(l), b.out(clk));
    int x = 1;
    for (CDB_ATOM_NODE* atom : {clk, d, a, l, q, r, s}) b.place(atom, same_place ? 1.0f : static_cast<float>(x++), 1.0f);
  }
  CDB_ATOM_ITERM* data(CDB_ATOM_NODE* ff) { return ff->get_input_term_by_type(ff->is_ff() ? DB_FF_DATA : DB_DATAA); }
  TDB_EDGE* ic_edge(CDB_ATOM_NODE* load) {
    return PHOPT_TDB_API::get_input_ic_edge_clk_ok(tdb_api()->get_tdb_node_from_iterm(data(load)));
  }
  PHOPT_ANNO* anno() { return tdb_api()->get_anno(); }
  PHOPT_DELAY_HINT hint(CDB_ATOM_NODE* load, int x1, int y1, int x2, int y2) {
    PHOPT_DELAY_HINT h;
    h.x1 = x1, h.y1 = y1, h.x2 = x2, h.y2 = y2;
    h.iterm = data(load);
    return h;
  }
  // The model's estimate in the four-delay mode for a connection at this distance into an unknown pin.
  // Connections into a register's data input (an unanswered port is the load terminal's own).
  static int dem_max_rise(int distance) {
    return PTI_DEM::estimate_ps(25, distance, distance == 0, false, DB_FF_DATA);
  }

  CDB_ATOM_NODE *clk, *a, *l, *q, *r, *s;
};

TEST_F(Annotation, EdgeModesGuardEqualDelays) {
  build();
  init(PHOPT_STRATEGY_POST_APL_BLE);
  ASSERT_FALSE(anno()->anno_4_delays());
  ASSERT_FALSE(anno()->anno_rf());
  expect_internal_error([&] { anno()->annotate_edge(ic_edge(q), 100, 100, 90, 90, true); },
                        "m_anno_rf || m_anno_4_delays || (max_rise == min_rise)");
  anno()->annotate_edge(ic_edge(q), 100, 100, 100, 100, true);
  EXPECT_EQ(ic_edge(q)->get_delay(TDB_MIN_RISE), 100);
  PHOPT_DESIGN::Delete();
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_TRUE(anno()->anno_4_delays());
  anno()->annotate_edge(ic_edge(q), 100, 110, 90, 95, false);
  int d[4];
  ic_edge(q)->get_4_delays(d);
  EXPECT_EQ(std::vector<int>(d, d + 4), (std::vector<int>{100, 90, 110, 95}));
}

// A tracked (maximum, minimum) delta pair where all four delays are equal keeps the maximum for
// all four, and the next annotation of the edge goes through; undo restores the old delta.
TEST_F(Annotation, DeltaPairInAnEqualDelayModeKeepsItsMaximum) {
  build(true);
  cfg_set_value("phopt_pti_dem", "off");
  init(PHOPT_STRATEGY_POST_APL_BLE);
  ASSERT_TRUE(anno()->use_curr_anno());
  ASSERT_FALSE(anno()->anno_rf() || anno()->anno_4_delays());
  anno()->set_fdi(1, 1, 1, 1, 77);
  PHOPT_AMU_DESIGN_UPKEEP upkeep(PHOPT_DESIGN::Get());
  PHOPT_AMU::Init(true, &upkeep);
  PHOPT_TDB_4_DELAY before;
  anno()->get_edge_delta(ic_edge(r)->get_dst_node(), before);
  PHOPT_CTREE_MARKER* m = PHOPT_AMU::Get()->ctree()->get_marker();
  PHOPT_AMU::Get()->set_annotation_delta(data(r), -500, 0);
  PHOPT_TDB_4_DELAY delta;
  anno()->get_edge_delta(ic_edge(r)->get_dst_node(), delta);
  EXPECT_EQ(delta, (PHOPT_TDB_4_DELAY{-500, -500, -500, -500}));
  EXPECT_EQ(anno()->annotate_input_edge_delays(r, nullptr, false), 2);
  EXPECT_TRUE(host_record::internal_errors().empty());
  int d[4];
  ic_edge(r)->get_4_delays(d);
  EXPECT_EQ(std::vector<int>(d, d + 4), (std::vector<int>{77 - 500, 77 - 500, 77 - 500, 77 - 500}));
  PHOPT_AMU::Get()->ctree()->goto_marker(m);
  PHOPT_AMU::Get()->ctree()->free_marker(m);
  anno()->get_edge_delta(ic_edge(r)->get_dst_node(), delta);
  EXPECT_EQ(delta, before);
  PHOPT_AMU::Delete();
}

// Current annotation without the model: every connection is in the fixed-delay table.
TEST_F(Annotation, SetUpPassStoresDeltasSoUnchangedConnectionsKeepTheHostDelay) {
  build(true);
  cfg_set_value("phopt_pti_dem", "off");
  init(PHOPT_STRATEGY_POST_APL_BLE);
  ASSERT_TRUE(anno()->use_curr_anno());
  anno()->set_fdi(1, 1, 1, 1, 77);
  const int host = ic_edge(r)->get_max_delay();
  const auto before = all_edge_delays(m_tdb);
  anno()->annotate_edge_delays();
  EXPECT_EQ(all_edge_delays(m_tdb), before);
  PHOPT_TDB_4_DELAY delta;
  anno()->get_edge_delta(ic_edge(r)->get_dst_node(), delta);
  EXPECT_EQ(delta, (PHOPT_TDB_4_DELAY{host - 77, host - 77, host - 77, host - 77}));
  EXPECT_EQ(anno()->annotate_input_edge_delays(r, nullptr, false), 2);  // data and clock
  EXPECT_EQ(ic_edge(r)->get_max_delay(), host);
  EXPECT_EQ(anno()->annotate_output_edge_delays(l, nullptr, nullptr), 3);
  EXPECT_EQ(ic_edge(q)->get_max_delay(), host);
  // A node past the end of the deltas reads zero; saving grows them.
  TDB_NODE* fresh = m_tdb.create_node(0, "fresh");
  anno()->get_edge_delta(fresh, delta);
  EXPECT_EQ(delta, PHOPT_TDB_4_DELAY());
  anno()->set_annotation_delta(fresh, 9);
  EXPECT_EQ(anno()->get_annotation_delta(fresh), 9);
}

TEST_F(Annotation, RoutingRegisterEdgesKeepTheirDelaysAndLoadListsFilter) {
  build();
  q->set_phys_impl(DEV_PHYS_IMPL_TARV_FF);
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_TRUE(anno()->preserve_tarv());
  const int kept = ic_edge(q)->get_max_delay();
  const int before_s = ic_edge(s)->get_max_delay();
  std::vector<CDB_ATOM_ITERM*> loads{data(q), data(r)};
  EXPECT_EQ(anno()->annotate_output_edge_delays(l, nullptr, &loads), 1);
  EXPECT_EQ(ic_edge(q)->get_max_delay(), kept);
  EXPECT_EQ(ic_edge(r)->get_delay(TDB_MAX_RISE), dem_max_rise(2));  // l at x 4, r at x 6
  EXPECT_EQ(ic_edge(s)->get_max_delay(), before_s);
  EXPECT_EQ(anno()->annotate_input_edge_delays(q, nullptr, false), 0);
  EXPECT_EQ(ic_edge(q)->get_max_delay(), kept);
  // Edges between two atoms with location indices are left alone.
  l->set_location_index(3);
  s->set_location_index(4);
  EXPECT_EQ(anno()->annotate_output_edge_delays(l, nullptr, nullptr), 1);
  EXPECT_EQ(ic_edge(s)->get_max_delay(), before_s);
}

TEST_F(Annotation, EstimateSources) {
  build();
  install_facade(1);  // LAB 0 at (1, 1)
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_TDB_4_DELAY out;
  // The delay-estimation model, four delays.
  EXPECT_EQ(anno()->get_ic_delay(hint(q, 1, 1, 4, 1), out), dem_max_rise(3));
  EXPECT_EQ(out.max_rise, dem_max_rise(3));
  EXPECT_EQ(out.max_fall, out.max_rise);
  EXPECT_LT(out.min_rise, out.max_rise);
  // A fixed-delay table entry: the same delay in all four places; the first entry stays.
  anno()->set_fdi(1, 1, 4, 1, 333);
  anno()->set_fdi(1, 1, 4, 1, 444);
  EXPECT_EQ(anno()->get_ic_delay(hint(q, 1, 1, 4, 1), out), 333);
  EXPECT_EQ(out, (PHOPT_TDB_4_DELAY{333, 333, 333, 333}));
  // A driver LAB stands for its location.
  PHOPT_DELAY_HINT h = hint(q, 9, 9, 4, 1);
  h.src_lab = 0;
  EXPECT_EQ(anno()->get_ic_delay(h, out), 333);
  // No driver: all zero.
  netlist()->disconnect(data(s));
  EXPECT_EQ(anno()->get_ic_delay(hint(s, 1, 1, 4, 1), out), 0);
  EXPECT_EQ(out, PHOPT_TDB_4_DELAY());
  expect_internal_error([&] { anno()->get_ic_delay(hint(q, -1, 1, 4, 1), out); },
                        "x1 != -1 && y1 != -1 && x2 != -1 && y2 != -1");
  // While a unit-command interpreter exists a missing coordinate counts as 0.
  {
    PHOPT_UNIT unit(nullptr, nullptr);
    anno()->set_fdi(0, 1, 4, 1, 777);
    EXPECT_EQ(anno()->get_ic_delay(hint(q, -1, 1, 4, 1), out), 777);
  }
  expect_internal_error([&] { anno()->get_ic_delay(PHOPT_DELAY_HINT(), out); }, "delay_hint.iterm");
  // The intra-LAB delay: the table's (0, 0, 0, 0) entry before the placement facade's.
  EXPECT_EQ(anno()->get_intra_lab_delay(),
            static_cast<int>(std::lround(FMAIN_ENV::get_placer_facade()->get_intra_lab_delay() * 1e12)));
  anno()->set_fdi(0, 0, 0, 0, 5);
  EXPECT_EQ(anno()->get_intra_lab_delay(), 5);
  EXPECT_EQ(tdb_api()->get_fdi_delay(hint(q, 1, 1, 4, 1)), 333);
  int rise = 0, fall = 0;
  tdb_api()->get_fdi_delay_rf(hint(q, 1, 1, 4, 1), rise, fall);
  EXPECT_EQ(rise, 333);
  EXPECT_EQ(fall, 333);
}

// After the fit, a register input fed from its own ALE (any register data input in family 47) is
// dedicated exactly when the ALE lists it; a family-47 data input that is not must come in through
// the synchronous-data port when it cannot use a wire-LUT, or when the other half's LUT has no
// partner register for it (or the setting asks for it). LAB 0 at (1, 1):
//   ALE 0: l (frag 0) -> q (frag 1), r (frag 4), t (frag 5); ALE 1: m (frag 0), s (frag 1), fed by l.
struct POST_FIT_CASE {
  const char* name;
  int family;
  const char* load;
  bool prefer_sdata;
  bool dedicated;
  int port;
};

class PostFitEstimate : public Annotation, public ::testing::WithParamInterface<POST_FIT_CASE> {};

TEST_P(PostFitEstimate, AsksTheAleOfTheLoad) {
  const POST_FIT_CASE& c = GetParam();
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(c.family));
  cfg_set_value("route_prefer_sdata_promotion", c.prefer_sdata ? "on" : "off");
  build();
  CDB_ATOM_NODE* t = b.ff("t", b.out(l), b.out(clk));
  CDB_ATOM_NODE* m = b.lut("m", {b.out(a)}, 0x1);
  for (CDB_ATOM_NODE* atom : {t, m}) b.place(atom, 1.0f, 1.0f);
  HOST_LAB_MANAGER* labs = install_facade(1);
  const std::pair<CDB_ATOM_NODE*, std::pair<int, int>> slots[] = {
      {l, {0, 0}}, {q, {0, 1}}, {r, {0, 4}}, {t, {0, 5}}, {m, {1, 0}}, {s, {1, 1}}};
  for (const auto& [atom, where] : slots) ASSERT_TRUE(labs->add_atom_to_lab(atom, 0, where.first, where.second));
  PHOPT_DESIGN* design = init(PHOPT_STRATEGY_POST_QUENCH);
  CDB_ATOM_NODE* load = netlist()->find_atom_by_name(c.load);
  PHOPT_DELAY_HINT h = hint(load, 1, 1, 1, 1);
  h.skip_regpack = true;
  h.src_lab = design->get_real_lab_id(l, &h.src_ale, nullptr);
  h.dst_lab = design->get_real_lab_id(load, &h.dst_ale, nullptr);
  PHOPT_TDB_4_DELAY out;
  int want[4];
  // A port left unknown is the load terminal's own.
  const int port = c.port == DB_MAX_INPUT_PORT_TYPE ? static_cast<int>(h.iterm->get_port_type()) : c.port;
  PTI_DEM::estimate_4_ps(c.family, 0, true, c.dedicated, port, want);
  EXPECT_EQ(anno()->get_ic_delay(h, out), std::lround((want[0] + want[2]) * 0.5));
}

constexpr int k_unknown_port = DB_MAX_INPUT_PORT_TYPE;
const POST_FIT_CASE k_post_fit_cases[] = {
    {"f47_listed", 47, "q", false, true, k_unknown_port},
    {"f47_wire_lut_with_partner", 47, "r", false, false, k_unknown_port},
    {"f47_wire_lut_setting_prefers_sdata", 47, "r", true, false, DB_SDATA},
    {"f47_no_wire_lut", 47, "s", false, false, DB_SDATA},
    {"f25_listed", 25, "q", false, true, k_unknown_port},
    {"f25_same_ale_not_listed", 25, "r", false, false, k_unknown_port},
    {"f25_other_ale_not_asked", 25, "s", false, false, k_unknown_port},
};
INSTANTIATE_TEST_SUITE_P(Cases, PostFitEstimate, ::testing::ValuesIn(k_post_fit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Annotation, TableModelAsksNoLocation) {
  build();
  init(PHOPT_STRATEGY_PRE_APL_BLE);
  ASSERT_TRUE(anno()->is_tambre());
  CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES> model;
  model.init(anno()->get_family(), 0, false, false, false);
  const CSU_IC_KEY key{l->get_type(), DB_COMB_OUT, q->get_type(), DB_FF_DATA};
  PHOPT_TDB_4_DELAY out;
  PHOPT_DELAY_HINT h;
  h.iterm = data(q);
  EXPECT_EQ(anno()->get_ic_delay(h, out), model.get_ic_delay(key));
  EXPECT_EQ(out.min_fall, model.get_ic_delay(key));
  a->set_eplace_location(-1, -1);
  EXPECT_EQ(anno()->annotate_input_edge_delays(l, nullptr, false), 1);
}

TEST_F(Annotation, NoModelAndNoTableEntryIsAnInternalError) {
  build();
  cfg_set_value("phopt_pti_dem", "off");
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_EQ(anno()->get_pti_dem(), nullptr);
  PHOPT_TDB_4_DELAY out;
  expect_internal_error([&] { anno()->get_ic_delay(hint(q, 1, 1, 4, 1), out); }, "m_pti_dem");
}

// The quad kept for undo restores all four delays exactly.
TEST_F(Annotation, DeltaQuadRestoresExactly) {
  build();
  cfg_set_value("phopt_pti_dem", "off");
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_TRUE(anno()->use_curr_anno());
  TDB_NODE* n = ic_edge(q)->get_dst_node();
  anno()->save_edge_delta(n, PHOPT_TDB_4_DELAY{1, 2, 3, 4});
  PHOPT_TDB_4_DELAY old;
  anno()->get_edge_delta(n, old);
  tdb_api()->set_annotation_delta(n, 7, 8, false);
  PHOPT_TDB_4_DELAY now;
  anno()->get_edge_delta(n, now);
  EXPECT_EQ(now, (PHOPT_TDB_4_DELAY{7, 2, 8, 4}));
  EXPECT_EQ(tdb_api()->get_annotation_delta(n, false), 7);
  anno()->save_edge_delta(n, old);
  anno()->get_edge_delta(n, now);
  EXPECT_EQ(now, (PHOPT_TDB_4_DELAY{1, 2, 3, 4}));
  // get_fdi_delay2 adds the delta to both maximum delays and halves the sum, in 64 bits.
  anno()->set_fdi(1, 1, 4, 1, 333);
  tdb_api()->set_annotation_delta(n, 10, 20, false);
  EXPECT_EQ(tdb_api()->get_fdi_delay2(hint(q, 1, 1, 4, 1), n), (333 + 10 + 333 + 20) / 2);
  EXPECT_EQ(tdb_api()->get_fdi_delay2(hint(q, 1, 1, 4, 1), nullptr), 333);
  anno()->set_fdi(2, 1, 4, 1, 2000000000);
  tdb_api()->set_annotation_delta(n, 2000000000, 2000000000, false);
  EXPECT_EQ(tdb_api()->get_fdi_delay2(hint(q, 2, 1, 4, 1), n), INT_MAX - 1);
}

TEST_F(Annotation, OutsideCurrentAnnotationDeltasAreZero) {
  build();
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_FALSE(anno()->use_curr_anno());
  TDB_NODE* n = ic_edge(q)->get_dst_node();
  tdb_api()->set_annotation_delta(n, 7, 8, false);
  tdb_api()->set_annotation_delta(n, 7, false);
  EXPECT_EQ(tdb_api()->get_annotation_delta(n, false), 0);
  expect_internal_error([&] { anno()->save_edge_delta(n, PHOPT_TDB_4_DELAY()); }, "m_use_curr_anno");
}

// On a place-fix-up recompile the set-up pass stores present minus estimate per delay; an unset
// present delay gives no delta instead of a wrapped difference.
TEST_F(Annotation, PlaceFixupDeltasSkipUnsetDelays) {
  build();
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(true);
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_TRUE(anno()->anno_rf());
  const int partly[4] = {200, TDB_UNSET_MIN_DELAY, 220, TDB_UNSET_MIN_DELAY};
  ic_edge(r)->set_4_delays(partly);
  anno()->annotate_edge_delays();
  PHOPT_TDB_4_DELAY q4;
  PHOPT_DELAY_HINT h = hint(r, 4, 1, 6, 1);
  anno()->get_ic_delay(h, q4);
  PHOPT_TDB_4_DELAY delta;
  anno()->get_edge_delta(ic_edge(r)->get_dst_node(), delta);
  EXPECT_EQ(delta, (PHOPT_TDB_4_DELAY{200 - q4.max_rise, 0, 220 - q4.max_fall, 0}));
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(false);
}

TEST_F(Annotation, CellDelaysInPicosecondsInBothOrders) {
  build();
  install_facade(1);
  init(PHOPT_STRATEGY_POST_QUENCH);
  float v[8];
  ASSERT_TRUE(FMAIN_ENV::get_placer_facade()->get_cell_delays(2, 1, v));
  auto ps = [](float s) { return static_cast<int>(s * 999999995904.0f); };
  PHOPT_TDB_CELL_DELAY plain, swapped;
  tdb_api()->get_fdi_cell_delay(2, 1, plain, false);
  tdb_api()->get_fdi_cell_delay(2, 1, swapped, true);
  EXPECT_EQ(std::vector<int>(plain.delays, plain.delays + 4), (std::vector<int>{ps(v[0]), ps(v[2]), ps(v[1]), ps(v[3])}));
  EXPECT_EQ(std::vector<int>(swapped.delays, swapped.delays + 4),
            (std::vector<int>{ps(v[3]), ps(v[1]), ps(v[2]), ps(v[0])}));
  const std::vector<int>& comb = tdb_api()->get_comb_max_delays();
  ASSERT_EQ(static_cast<int>(comb.size()), PHOPT_DESIGN::Get()->get_lut_max_data_ports());
  // The largest of pin C's eight delays: the maximum group (second, the facade gives the minimum
  // group first), its fall delay, equal to the rise delay: 263.
  EXPECT_EQ(comb[2], ps(v[5]));
  EXPECT_EQ(comb[2], 263);
  EXPECT_EQ(&tdb_api()->get_comb_max_delays(), &comb);
}

// After routing the loaded cell-delay model answers (its maximum group first, so the groups change
// places), not the placement facade.
TEST_F(Annotation, PostRouteCellDelaysComeFromTheLoadedModel) {
  build();
  install_facade(1);
  init(PHOPT_STRATEGY_POST_ROUTE);
  float m[8];
  auto model = FDI_TIMING_MODEL::get_timing_model(nullptr, 0, 0, nullptr, nullptr, false, false, true);
  ASSERT_TRUE(model && model->get_cell_delays(2, 1, m));
  auto ps = [](float s) { return static_cast<int>(s * 999999995904.0f); };
  PHOPT_TDB_CELL_DELAY d;
  tdb_api()->get_fdi_cell_delay(2, 1, d, false);
  EXPECT_EQ(std::vector<int>(d.delays, d.delays + 8),
            (std::vector<int>{ps(m[4]), ps(m[6]), ps(m[5]), ps(m[7]), ps(m[0]), ps(m[2]), ps(m[1]), ps(m[3])}));
  EXPECT_GT(d.delays[4], d.delays[0]);  // maximum above minimum
  PHOPT_TDB_CELL_DELAY none;
  tdb_api()->get_fdi_cell_delay(7, 1, none, false);  // no such LUT input
  EXPECT_EQ(std::vector<int>(none.delays, none.delays + 8), std::vector<int>(8, 0));
}

}  // namespace

namespace {

// The connections of one ALE between its LUT and flip-flop are estimated again after quench only.
class AleDelays : public Annotation, public ::testing::WithParamInterface<PHOPT_STRATEGY_TYPE> {};

TEST_P(AleDelays, OnlyAfterQuenchAndOnlyLutFlipFlopConnections) {
  build();
  HOST_LAB_MANAGER* mgr = install_facade(1);
  ASSERT_TRUE(mgr->add_atom_to_lab(l, 0, 0, 0));
  ASSERT_TRUE(mgr->add_atom_to_lab(q, 0, 0, 4));
  init(GetParam());
  const int unset[4] = {1000, 1000, 1000, 1000};
  // a (unplaced FF) -> l.DATAA is re-estimated; l -> q lies inside the LAB (both have location
  // indices) and q's clock comes from a pin.
  TDB_EDGE* lut_edge = ic_edge(l);
  TDB_EDGE* d_edge = ic_edge(q);
  TDB_EDGE* clk_edge =
      PHOPT_TDB_API::get_input_ic_edge_clk_ok(tdb_api()->get_tdb_node_from_iterm(q->get_input_term_by_type(DB_CLOCK)));
  for (TDB_EDGE* e : {lut_edge, d_edge, clk_edge}) e->set_4_delays(unset);
  tdb_api()->update_ale_delays({0, -1});
  EXPECT_EQ(lut_edge->get_max_delay(), 1000);
  tdb_api()->update_ale_delays({0, 0});
  EXPECT_EQ(lut_edge->get_max_delay() != 1000, GetParam() == PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_EQ(d_edge->get_max_delay(), 1000);
  EXPECT_EQ(clk_edge->get_max_delay(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Phases, AleDelays, ::testing::Values(PHOPT_STRATEGY_POST_QUENCH, PHOPT_STRATEGY_POST_APL_BLE));

}  // namespace

namespace {

TEST_F(Annotation, DuplicatedOutputInheritsTheInputDeltasAndDeletionClearsThem) {
  build();
  cfg_set_value("phopt_pti_dem", "off");
  init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_TRUE(anno()->use_curr_anno());
  TDB_NODE* d = tdb_api()->get_tdb_node_from_iterm(data(q));
  anno()->save_edge_delta(d, PHOPT_TDB_4_DELAY{5, 6, 7, 8});
  CDB_ATOM_NODE* copy = b.ff("q_dup", b.out(l), b.out(clk));
  tdb_api()->dup_oterm(b.out(q), b.out(copy));
  PHOPT_TDB_4_DELAY got;
  anno()->get_edge_delta(tdb_api()->get_tdb_node_from_iterm(data(copy)), got);
  EXPECT_EQ(got, (PHOPT_TDB_4_DELAY{5, 6, 7, 8}));
  anno()->inherit_edge_delta(data(q), data(r));
  anno()->get_edge_delta(tdb_api()->get_tdb_node_from_iterm(data(r)), got);
  EXPECT_EQ(got, (PHOPT_TDB_4_DELAY{5, 6, 7, 8}));
  anno()->clear_edge_deltas(q);
  anno()->get_edge_delta(d, got);
  EXPECT_EQ(got, PHOPT_TDB_4_DELAY());
}

}  // namespace

namespace {

struct DEDICATED_CASE {
  PHOPT_STRATEGY_TYPE strategy;
  bool same_place;
  int delay;  // the mean of the max rise and max fall delays (which are equal)
};

class PhaseOneDedicated : public Annotation, public ::testing::WithParamInterface<DEDICATED_CASE> {};

// In phase 1 a LUT feeding a flip-flop's data input at the same early-placement location is a
// dedicated connection.
TEST_P(PhaseOneDedicated, SamePlaceLutToFlipFlopData) {
  build(GetParam().same_place);
  init(GetParam().strategy);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  PHOPT_DESIGN::Get()->get_oterm_location(b.out(l), &x1, &y1);
  PHOPT_DESIGN::Get()->get_iterm_location(data(q), &x2, &y2);
  ASSERT_EQ(std::abs(x1 - x2) + std::abs(y1 - y2), GetParam().same_place ? 0 : 1);
  PHOPT_TDB_4_DELAY out;
  EXPECT_EQ(anno()->get_ic_delay(hint(q, x1, y1, x2, y2), out), GetParam().delay);
}

// Dedicated: a direct wire, 0. Distance 1 into register data: 192 + 32 + 10 = 234. Same place, not
// dedicated: inside the LAB 100 + 10 = 110.
INSTANTIATE_TEST_SUITE_P(Cases, PhaseOneDedicated,
                         ::testing::Values(DEDICATED_CASE{PHOPT_STRATEGY_POST_APL_BLE, true, 0},
                                           DEDICATED_CASE{PHOPT_STRATEGY_POST_APL_BLE, false, 234},
                                           DEDICATED_CASE{PHOPT_STRATEGY_POST_CLUSTER, true, 110}));

}  // namespace
