// The timing graph's default delays are the device model's; the post-placement path (taint
// manager, U2B2, delay annotator) and the cell-delay models give the same numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "cdb_test_builder.h"
#include "csu_table_timing_model.h"
#include "dev_device.h"
#include "dygr_die_info.h"
#include "fdi_timing_model.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "place_lab_manager.h"
#include "pti_delay_annotator.h"
#include "pti_placed_connection_callbacks.h"
#include "tdb_atom_timing_source.h"
#include "tdc_accessories.h"
#include "tdc_atom_netlist_taint_manager.h"
#include "tdc_incr.h"
#include "u2b2_director.h"

namespace {

// The order is that of get_4_delays, which the tests take as maximum rise, minimum rise, maximum
// fall, minimum fall; ps() returns the same order, so the two vectors compare element by element.
std::vector<int> quad(const TDB_EDGE* e) {
  int d[4];
  e->get_4_delays(d);
  return {d[0], d[1], d[2], d[3]};
}

// Gives the first interconnect edge in the fanin list, or null for an unconnected input. quad()
// dereferences its argument, so callers pass only terminals that are connected.
const TDB_EDGE* interconnect_into(const TDB_NODE* in) {
  for (auto it = in->begin_fanin_edges(); !it.at_end(); ++it)
    if ((*it)->is_interconnect()) return *it;
  return nullptr;
}

// Rounds the estimator's seconds back to picoseconds.
std::vector<int> ps(const PTI_DEM_RESULT& r) {
  // Rounding matters: a float near 150e-12 times 1e12 can land just under 150, and a plain cast
  // would then give 149.
  auto p = [](float s) { return static_cast<int>(std::lround(s * 1e12)); };
  return {p(r.max_rise), p(r.min_rise), p(r.max_fall), p(r.min_fall)};
}

TEST(DeviceDelays, UnchangedConnectionReestimatesToTheGraphDelay) {
  struct CASE {
    int family;
    float distance;
  };
  // Distance 0 puts x, y and the LUT on one spot; the others give each driver its own distance.
  for (const CASE& c : {CASE{25, 0}, CASE{25, 1}, CASE{25, 4}, CASE{8, 7}, CASE{56, 12}}) {
    SCOPED_TRACE(testing::Message() << "family " << c.family << " distance " << c.distance);
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(c.family));
    CDB_TEST_BUILDER b;
    auto* x = b.input("x");
    auto* y = b.input("y");
    // x and y alternate over the six pins, so even pins see the far driver and odd pins the near
    // one.
    auto* l = b.lut("l", {b.out(x), b.out(y), b.out(x), b.out(y), b.out(x), b.out(y)}, 0x1);
    b.place(x, 1, 2);
    b.place(y, 1 + c.distance, 2);
    // The LUT is off by the distance in both axes from x but only in one from y. With distance 4,
    // x is at (1,2), y at (5,2) and the LUT at (5,6): 8 steps from x, 4 from y.
    b.place(l, 1 + c.distance, 2 + c.distance);
    // Built after the placement, because the delays compared below are taken from the locations
    // the atoms have at this point.
    TDB_ATOM_TIMING_SOURCE source(b.netlist(), nullptr);
    for (int pin = 0; pin < 6; ++pin) {
      CDB_ATOM_ITERM* t = l->get_input_term_by_type(cdb_lut_data_port(pin));
      const TDB_NODE* in = source.get_node(t);
      const CDB_ATOM_NODE* driver = t->get_source()->get_my_node();
      PTI_DEM_RESULT r;
      PTI_PLACED_CONNECTION_CALLBACKS cb(driver);
      ASSERT_TRUE(PTI_DEM::get_instance(nullptr, 0)->get_connection_delay(&r, t, cb));
      EXPECT_EQ(quad(interconnect_into(in)), ps(r)) << "pin " << pin;
      // Independently: the table's delay at the distance (at least one hop: pins are not in LABs)
      // into the terminal's physical pin, with the family's speed.
      const int d = static_cast<int>(driver == x ? 2 * c.distance : c.distance);
      int want[4];
      PTI_DEM::estimate_4_ps(c.family, d, false, false, cdb_lut_data_port(pin), want, PTI_DEM::INPUT_PAD);
      EXPECT_EQ(quad(interconnect_into(in)), std::vector<int>(want, want + 4)) << "pin " << pin;
      // The pin's cell arc is the table's LUT cell delay of that pin.
      CSU::delay_quad_ps(CSU::scale_ps(CSU::lut_cell_delay_ps(pin), c.family), want);
      // An input node's first fanout edge is its arc through the LUT; want has been refilled with
      // the cell delay by now.
      EXPECT_EQ(quad(*in->begin_fanout_edges()), std::vector<int>(want, want + 4)) << "pin " << pin;
    }
  }
}

TEST(DeviceDelays, FdiDelaysPerLutInputDifferAndMatchTheTable) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(15));
  auto model = FDI_TIMING_MODEL::get_timing_model(nullptr, 0, 1, nullptr, nullptr, false, false, true);
  FMAIN_PLACER_FACADE facade(nullptr, 1);
  std::set<float> seen;
  for (int pin = 0; pin < 6; ++pin) {
    float fdi[8], placer[8];
    ASSERT_TRUE(model->get_cell_delays(pin, FDI_CELL_DELAY_SUBTYPE_LUT, fdi));
    ASSERT_TRUE(facade.get_cell_delays(pin, FDI_CELL_DELAY_SUBTYPE_LUT, placer));
    int q[4];
    // q holds maximum rise, minimum rise, maximum fall, minimum fall, hence the indices 0 and 2
    // for the maximum group and 1 and 3 for the minimum group below.
    CSU::delay_quad_ps(CSU::scale_ps(CSU::lut_cell_delay_ps(pin), 15), q);
    // Maximum group (rise, fall, alternate rise, alternate fall), then minimum group.
    const float want[8] = {q[0] * 1e-12f, q[2] * 1e-12f, q[0] * 1e-12f, q[2] * 1e-12f,
                           q[1] * 1e-12f, q[3] * 1e-12f, q[1] * 1e-12f, q[3] * 1e-12f};
    for (int i = 0; i < 8; ++i) {
      EXPECT_FLOAT_EQ(fdi[i], want[i]) << pin << " " << i;
      // The shift by four swaps the groups: placer[0] is held against want[4], the minimum rise,
      // and placer[5] against want[1], the maximum fall.
      EXPECT_FLOAT_EQ(placer[i], want[(i + 4) % 8]) << pin << " " << i;  // the facade: minimum first
    }
    seen.insert(fdi[0]);
  }
  // A set drops duplicates, so six entries mean that no two pins share a maximum rise delay.
  EXPECT_EQ(seen.size(), 6u);
  float out[8];
  // Pins run from 0 to 5, so 6 is refused, as is subtype 2 on a valid pin.
  EXPECT_FALSE(model->get_cell_delays(6, 1, out));
  EXPECT_FALSE(model->get_cell_delays(0, 2, out));
}

// A random registered design in the fitter environment, timed by the design's timer.
struct ENV_DESIGN {
  CDB_TEST_BUILDER b{FITCC_ENV::get()->get_atom_netlist()};
  TDB_NETLIST tdb;
  // Declared after tdb so that it is destroyed first; the timer works on that netlist.
  std::unique_ptr<TDC_INCR> incr;
  std::vector<CDB_ATOM_NODE*> luts;
  std::vector<CDB_ATOM_NODE*> drivers;
  std::map<unsigned, double> rank;  // by atom id: a LUT reads only lower ranks (no loops)
  std::mt19937 rng{7};

  ENV_DESIGN() {
    // The clock is not added to the drivers, so pick() cannot hand it out as a data source.
    auto* clk = b.input("clk");
    for (int i = 0; i < 4; ++i) add_driver(b.input("i" + std::to_string(i)), 0);
    for (int i = 0; i < 24; ++i) {
      // The LUT joins the drivers only after its inputs are picked, so it reads earlier atoms and
      // cannot read itself. One driver may be picked for several inputs.
      auto* l = b.lut("l" + std::to_string(i), {b.out(pick()), b.out(pick()), b.out(pick())}, 0x96);
      place(l);
      luts.push_back(l);
      add_driver(l, i + 1);
      // Every fourth LUT feeds a register, six in all. A register's output restarts at rank 0: a
      // path back through it is cut at the register and makes no combinational loop.
      if (i % 4 == 3) add_driver(b.ff("f" + std::to_string(i), b.out(l), b.out(clk)), 0);
    }
    b.output("o", b.out(luts.back()));
    for (CDB_ATOM_NODE* d : drivers) place(d);
    incr.reset(TDC_INCR::create_tdc_incr(b.netlist(), &tdb, nullptr));
    // The tests hand this timer neither to the U2B2 runs nor to the annotator, yet expect their
    // work in its netlist; registering it here is the link.
    tdc_get_accessories()->set_timer(incr.get());
    incr->update();
  }
  // Runs before the members are destroyed, so the accessories do not keep a pointer to a dead
  // timer.
  ~ENV_DESIGN() { tdc_get_accessories()->set_timer(nullptr); }
  void add_driver(CDB_ATOM_NODE* d, double r) {
    drivers.push_back(d);
    rank[d->get_id()] = r;
  }
  CDB_ATOM_NODE* pick() { return drivers[rng() % drivers.size()]; }
  // A driver ranked below the load.
  CDB_ATOM_NODE* pick_below(const CDB_ATOM_NODE* load) {
    // Ends only for a load ranked above 0, which the LUTs are: the four inputs at rank 0 then
    // qualify. A load of rank 0 would loop forever.
    for (;;) {
      CDB_ATOM_NODE* d = pick();
      if (rank.at(d->get_id()) < rank.at(load->get_id())) return d;
    }
  }
  void place(CDB_ATOM_NODE* a) { b.place(a, static_cast<float>(rng() % 9), static_cast<float>(rng() % 9)); }

  // Every terminal's slacks per domain and the WNS map, by atom name.
  static std::string values(CDB_ATOM_NETLIST* nl, TDC_INCR* timer) {
    std::ostringstream s;
    for (CDB_ATOM_NODE* a : nl->nodes(CDB_TRAVERSE::HIERARCHICAL))
      for (CDB_ATOM_ITERM* t : a->iterms()) {
        const TDB_NODE* n = timer->get_source()->get_node(t);
        if (!n) continue;
        TDC_INCR::WNS_MAP m;
        timer->get_node_domain_values(n, m, true);
        // Keyed by name and port, not by node id, since an edited netlist and a new build may
        // number their nodes differently.
        s << a->get_name() << "|" << t->get_wysiwyg_port_name();
        for (const auto& [k, v] : m) s << " " << v.m_worst_slack << "/" << v.m_real_worst_slack;
        // The edge delay is listed as well, so a wrong delay shows even where it does not change a
        // slack.
        if (const TDB_EDGE* e = interconnect_into(n)) s << " ic " << e->get_max_delay();
        s << "\n";
      }
    for (const auto& [k, v] : timer->get_wns_map()) s << "wns " << v.m_worst_slack << "\n";
    return s.str();
  }
  // Times the same atoms in a timing netlist of its own, leaving tdb and its timer untouched; this
  // is the reference for the incremental results.
  std::string fresh() {
    TDB_NETLIST other;
    std::unique_ptr<TDC_INCR> full(TDC_INCR::create_tdc_incr(b.netlist(), &other, nullptr));
    full->update();
    return values(b.netlist(), full.get());
  }
};

TEST(DeviceDelays, TaintedEditsRetimedByU2b2EqualAFreshBuild) {
  ENV_DESIGN t;
  TDC_ATOM_NETLIST_TAINT_MANAGER* taint = tdc_get_atom_netlist_taint_manager();
  CDB_ATOM_NETLIST* nl = t.b.netlist();
  int names = 0;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 5; ++k) {
      CDB_ATOM_NODE* l = t.luts[t.rng() % t.luts.size()];
      switch (t.rng() % 4) {
        case 0: {  // re-source one input
          CDB_ATOM_NODE* d = t.pick_below(l);
          CDB_ATOM_ITERM* in = l->get_input_term_by_type(cdb_lut_data_port(static_cast<int>(t.rng() % 3)));
          nl->connect(in, t.b.out(d));
          taint->indicate_that_atom_netlist_is_modified(l->get_id());
          break;
        }
        case 1:  // move
          t.place(l);
          taint->indicate_that_atom_netlist_is_modified(l->get_id());
          break;
        case 2: {  // a new LUT in front of one input
          // The edits never open this port, so it has a source to pass on to the new LUT.
          CDB_ATOM_ITERM* in = l->get_input_term_by_type(DB_DATAB);
          CDB_ATOM_NODE* m = t.b.lut("n" + std::to_string(names++), {in->get_source(), t.b.out(t.pick_below(l))}, 0x6);
          // Keeps the new LUT between its sources and its load. In front of a load of rank 5 the
          // first gets 5 - 0.5/2 = 4.75 and the second 5 - 0.5/3 = 4.83, so a later one may read
          // an earlier one on the same input.
          t.rank[m->get_id()] = t.rank.at(l->get_id()) - 0.5 / (names + 1);
          t.place(m);
          // Comes after the new LUT has taken over the old source; the other way round it would
          // read its own output.
          nl->connect(in, t.b.out(m));
          taint->indicate_that_atom_netlist_is_modified(m->get_id());
          taint->indicate_that_atom_netlist_is_modified(l->get_id());
          break;
        }
        default:  // open one input
          nl->disconnect(l->get_input_term_by_type(DB_DATAC));
          taint->indicate_that_atom_netlist_is_modified(l->get_id());
      }
    }
    // Five edits gather before one run, and an atom may be marked more than once.
    ASSERT_TRUE(FITCC_ENV::get()->run_u2b2(taint));
    // Cleared after the run, so the next round starts with its own edits alone.
    taint->clear_tainted_atom_ids();
    taint->indicate_tdc_reflects_atom_netlist_exactly();
    t.incr->update();
    ASSERT_EQ(ENV_DESIGN::values(nl, t.incr.get()), t.fresh()) << "round " << round;
  }
}

TEST(DeviceDelays, AnnotatorBuildsANewAtomsCellAndEdges) {
  ENV_DESIGN t;
  CDB_ATOM_NODE* l = t.luts[5];
  CDB_ATOM_ITERM* in = l->get_input_term_by_type(DB_DATAA);
  CDB_ATOM_NODE* m = t.b.lut("m", {in->get_source(), t.b.out(t.drivers[0])}, 0x8);
  t.b.place(m, 3, 3);
  t.b.netlist()->connect(in, t.b.out(m));
  // Editing the atom netlist does not by itself create a timing cell; the annotator call below has
  // to.
  EXPECT_EQ(t.tdb.get_cell_from_atom_id(m->get_id()), nullptr);
  PTI_DELAY_ANNOTATOR annotator(nullptr);
  // Only the new atom is named, yet the edge from it into the old LUT's input must be rebuilt too,
  // as checked further down.
  ASSERT_TRUE(annotator.rebuild_netlist_for_atoms({m}, {}, {}, 1));
  ASSERT_NE(t.tdb.get_cell_from_atom_id(m->get_id()), nullptr);
  TDB_ATOM_TIMING_SOURCE* source = static_cast<TDB_ATOM_TIMING_SOURCE*>(t.incr->get_source());
  for (CDB_ATOM_ITERM* i : m->iterms()) {
    const TDB_EDGE* e = interconnect_into(source->get_node(i));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_src_node(), source->get_node(i->get_source()));
    int want[4];
    PTI_DEM::estimate_placed_load_ps(i->get_source()->get_my_node(), i, want);
    EXPECT_EQ(quad(e), std::vector<int>(want, want + 4));
  }
  // Its output now drives l.DATAA; the atom's deletion is passed as an id.
  EXPECT_EQ(interconnect_into(source->get_node(in))->get_src_node(), source->get_node(CDB_TEST_BUILDER::out(m)));
  t.incr->update();
  EXPECT_EQ(ENV_DESIGN::values(t.b.netlist(), t.incr.get()), t.fresh());
}

TEST(DeviceDelays, SingleAtomLocationComesFromItsLocationIndex) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  CDB_TEST_BUILDER b;
  auto* l = b.lut("l", {b.out(b.input("x"))}, 0x1);
  b.place(l, 1, 1);
  // No location index is set yet, so the call fails and must leave the location at 1.
  EXPECT_FALSE(U2B2_CONFIG_CREATOR_MODULE::set_single_atom_location(l));
  EXPECT_FALSE(U2B2_CONFIG_CREATOR_MODULE::set_single_atom_location(nullptr));
  EXPECT_EQ(l->get_eplace_x(), 1.0f);
  const DYGR_PLACE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_place_info();
  // Column 4 and row 6 are encoded in the index and must come back as x and y.
  l->set_location_index(info->get_global_id(0, 4, 6, 0));
  ASSERT_TRUE(U2B2_CONFIG_CREATOR_MODULE::set_single_atom_location(l));
  EXPECT_EQ(l->get_eplace_x(), 4.0f);
  EXPECT_EQ(l->get_eplace_y(), 6.0f);
}

TEST(DeviceDelays, PostplaceIncrementalRetimesAtomsAtChangedLocations) {
  ENV_DESIGN t;
  CDB_ATOM_NODE* l = t.luts[7];
  // The last LUT has the highest rank, so the moved one does not read it and keeps all its input
  // edges when this one's cell goes.
  CDB_ATOM_NODE* gone = t.luts.back();
  const unsigned gone_id = gone->get_id();
  // The index only has to match the one passed to the run below, which finds the atom by it.
  l->set_location_index(1234);
  t.b.place(l, 8, 8);
  const std::string stale = ENV_DESIGN::values(t.b.netlist(), t.incr.get());
  ASSERT_TRUE(FITCC_ENV::get()->run_u2b2_postplace_incremental({1234}, {gone_id}));
  EXPECT_EQ(t.tdb.get_cell_from_atom_id(gone_id), nullptr);
  // The moved atom's edges carry the estimate from its new cell.
  TDB_ATOM_TIMING_SOURCE* source = static_cast<TDB_ATOM_TIMING_SOURCE*>(t.incr->get_source());
  for (CDB_ATOM_ITERM* i : l->iterms()) {
    int want[4];
    PTI_DEM::estimate_placed_load_ps(i->get_source()->get_my_node(), i, want);
    EXPECT_EQ(quad(interconnect_into(source->get_node(i))), std::vector<int>(want, want + 4));
  }
  t.incr->update();
  // Shows only that the results moved; the exact delays are checked edge by edge above.
  EXPECT_NE(ENV_DESIGN::values(t.b.netlist(), t.incr.get()), stale);
}

}  // namespace
