// Re-timing unchanged atoms through the post-placement timing set-up changes nothing: every
// timing edge keeps its delays and every atom its slack, and the timer's incremental answer
// equals a full analysis.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "../retime/retime_fixture.h"
#include "gen_atom_netlist.h"
#include "phopt_u2b2_update.h"
#include "place_design.h"

namespace {

using EDGE_KEY = std::tuple<std::string, std::string, uint32_t>;
using DELAYS = std::tuple<int, int, int, int>;

// Takes a snapshot of the delays of the valid edges, keyed by the names of both end nodes and the
// edge kind. No ids are in the key, so two snapshots can be compared even if an edge gets another
// id.
std::map<EDGE_KEY, DELAYS> edge_delays() {
  std::map<EDGE_KEY, DELAYS> out;
  TDB_NETLIST* nl = tdb_api()->get_tdb_netlist();
  for (uint32_t id = 0; id < nl->get_edge_count(); ++id) {
    const TDB_EDGE* e = nl->get_edge(id);
    // Edge ids can have gaps, so an id may give null or an edge that is no longer valid; both are
    // skipped.
    if (!e || !e->is_valid()) continue;
    int d[4];
    e->get_4_delays(d);
    EDGE_KEY key{nl->get_node(e->get_src_id())->get_string_name(), nl->get_node(e->get_dst_id())->get_string_name(),
                 e->get_kind()};
    // Two edges with the same key would overwrite each other in the map and could hide a changed
    // delay, so a duplicate fails the test.
    EXPECT_EQ(out.count(key), 0u) << std::get<0>(key) << " -> " << std::get<1>(key);
    out[key] = DELAYS{d[0], d[1], d[2], d[3]};
  }
  return out;
}

class U2b2Rerun : public RETIME_FIXTURE {
 protected:
  // Re-times every atom alone, then all of them at once: no edge delay and no slack may move, and
  // the timer's incremental answer stays that of a full analysis.
  void expect_rerun_changes_nothing() {
    // Brings the timing up to date first; otherwise changes still pending would appear as
    // differences caused by the re-timing.
    tdb_api()->update_timing_graph();
    const auto delays0 = edge_delays();
    const auto slacks0 = slacks();
    // Comparing two empty maps would always succeed, so the snapshot must contain edges.
    ASSERT_FALSE(delays0.empty());
    std::set<unsigned> all;
    for (CDB_ATOM_NODE* a : netlist()->nodes()) all.insert(a->get_id());
    for (unsigned id : all) {
      phopt_run_u2b2_for_atoms({id});
      // Each step is compared with the first snapshot, not with the previous step, so small shifts
      // cannot add up unnoticed. The assertion stops at the first atom that moves something and
      // names it.
      ASSERT_EQ(edge_delays(), delays0) << "after atom " << netlist()->find_atom_by_id(id)->get_name();
      ASSERT_EQ(slacks(), slacks0) << "after atom " << netlist()->find_atom_by_id(id)->get_name();
    }
    // One call with all the ids covers neighbouring atoms being re-timed together, which the loop
    // above does not.
    phopt_run_u2b2_for_atoms(all);
    EXPECT_EQ(edge_delays(), delays0);
    EXPECT_EQ(slacks(), slacks0);
    // This check compares the timer's incremental slacks with a full analysis, which would reveal
    // an error that both snapshots share.
    EXPECT_TRUE(tdb_api()->check_slack());
  }
  std::map<std::string, int> slacks() {
    std::map<std::string, int> out;
    for (CDB_ATOM_NODE* a : netlist()->nodes()) out[a->get_name()] = tdb_api()->get_min_slack(a);
    return out;
  }
};

TEST_F(U2b2Rerun, RetimingUnchangedAtomsChangesNoDelayAndNoSlack) {
  cfg_set_value("tdc_clock_period", "1000");
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  CDB_ATOM_NODE* f = b.ff("f", b.out(b.input("x")), clk);
  CDB_ATOM_NODE* g = b.ff("g", b.out(b.input("y")), clk);
  // The paths split and meet again: f drives both LUTs, and l0 drives both l1 and the register r.
  // Re-timing one atom therefore touches edges shared with others.
  CDB_ATOM_NODE* l0 = b.lut("l0", {b.out(f), b.out(g)}, 0x6);
  CDB_ATOM_NODE* l1 = b.lut("l1", {b.out(l0), b.out(f)}, 0x8);
  CDB_ATOM_NODE* q = b.ff("q", b.out(l1), clk);
  CDB_ATOM_NODE* r = b.ff("r", b.out(l0), clk);
  b.output("o", b.out(q));
  b.output("p", b.out(r));
  // The atoms lie at uneven distances from each other, so the connections differ in length.
  b.place(f, 1.0f, 1.0f);
  b.place(g, 2.0f, 5.0f);
  b.place(l0, 6.0f, 2.0f);
  b.place(l1, 9.0f, 4.0f);
  b.place(q, 3.0f, 8.0f);
  // Starts only after the clock period, the netlist and the locations are set.
  start(25);
  expect_rerun_changes_nothing();
}

// A generated design placed to the stage the phase sees.
struct PLACED_CASE {
  PHOPT_STRATEGY_TYPE phase;
  PLACE_STAGE stage;
};

class U2b2RerunPlaced : public U2b2Rerun, public ::testing::WithParamInterface<PLACED_CASE> {};

TEST_P(U2b2RerunPlaced, RetimingEveryUnchangedAtomChangesNothing) {
  cfg_set_value("tdc_clock_period", "2000");
  // The device is set before the netlist is generated and placed, and it is the same family 25
  // that start() gets.
  DMGR_UTILITY::set_current_device(25);
  FITCC_ENV::get()->set_atom_netlist(gen_atom_netlist(200, 5));
  std::string error;
  // A failed placement ends the test here with the placer's message, before any timing is built on
  // it.
  ASSERT_TRUE(place_netlist(netlist(), place_default_options(), GetParam().stage, nullptr, &error)) << error;
  start(25, GetParam().phase);
  expect_rerun_changes_nothing();
}

// Each phase gets the placement stage that goes with it: early after APL, legal after the quench
// and routed after routing.
INSTANTIATE_TEST_SUITE_P(Phases, U2b2RerunPlaced,
                         ::testing::Values(PLACED_CASE{PHOPT_STRATEGY_POST_APL_BLE, PLACE_STAGE::EARLY},
                                           PLACED_CASE{PHOPT_STRATEGY_POST_QUENCH, PLACE_STAGE::LEGAL},
                                           PLACED_CASE{PHOPT_STRATEGY_POST_ROUTE, PLACE_STAGE::ROUTED}));

}  // namespace
