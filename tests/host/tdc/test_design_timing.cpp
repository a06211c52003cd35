// Timing of a benchmark design read from BLIF: built from the atom netlist, then kept in step with
// moves and deletions; after each, the incremental answer equals a full analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "blif_reader.h"
#include "cdb_atom_netlist_sys.h"
#include "gen_atom_netlist.h"
#include "tdc_accessories.h"
#include "tdb_atom_timing_source.h"
#include "tdc_incr.h"
#include "test_support.h"

namespace {

TEST(DesignTiming, MovesAndDeletionsStayContinuous) {
  SKIP_WITHOUT_EXTERNAL();
  auto netlist = BLIF_READER::read_file(test_support::external_file("mcnc/s298.blif"));
  std::mt19937 rng(7);
  auto coord = [&] { return static_cast<float>(std::uniform_int_distribution<int>(0, 30)(rng)); };
  std::vector<CDB_ATOM_NODE*> luts;
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    atom->set_eplace_location(coord(), coord());
    if (atom->is_lcell_comb()) luts.push_back(atom);
  }
  std::unique_ptr<TDC_INCR> incr(TDC_INCR::create_tdc_incr(netlist.get(), nullptr, nullptr));
  incr->update();
  auto wns = incr->get_wns_map();
  ASSERT_EQ(wns.size(), 1u);
  EXPECT_EQ(wns.begin()->first, TDC_INCR_WNS_DOMAIN(0, 0));
  EXPECT_TRUE(incr->check_slack());
  auto* source = static_cast<TDB_ATOM_TIMING_SOURCE*>(incr->get_source());
  for (int step = 0; step < 120; ++step) {
    CDB_ATOM_NODE* atom = luts[std::uniform_int_distribution<size_t>(0, luts.size() - 1)(rng)];
    if (step % 4 == 3) {
      // Deleting an atom takes its timing with it; its loads lose their driver.
      netlist->delete_atom(atom);
      luts.erase(std::find(luts.begin(), luts.end(), atom));
    } else {
      atom->set_eplace_location(coord(), coord());
      std::vector<CDB_ATOM_OTERM*> outs;
      for (CDB_ATOM_OTERM* o : atom->oterms()) outs.push_back(o);
      source->rebuild_netlist_for_atoms({atom}, {}, outs);
    }
    incr->update();
    ASSERT_FALSE(incr->get_analysis().was_last_update_full());
    ASSERT_TRUE(incr->check_slack()) << "step " << step;
  }
}

}  // namespace

namespace {

// Host timers of the design's timing netlist one after the other: the second takes over the
// first's analysis and times only what changed in between; a timer over a new timing netlist
// starts afresh.
TEST(DesignTiming, SuccessiveHostTimersShareTheAnalysis) {
  auto netlist = gen_atom_netlist(400, 3);
  for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL))
    atom->set_eplace_location(static_cast<float>(atom->get_id() % 17), static_cast<float>(atom->get_id() % 13));
  TDB_NETLIST* tdb = tdc_get_accessories()->create_tdb_netlist();
  std::unique_ptr<TDC_INCR> first(TDC_INCR::create_tdc_incr(netlist.get(), tdb, nullptr));
  EXPECT_EQ(first->get_full_update_count(), 1u);
  const auto before = first->get_wns_map();
  first.reset();
  // An edit while no timer is there: a slower interconnect edge on a worst path.
  uint32_t edge = TDB_INVALID_ID;
  for (uint32_t e = 0; e < tdb->get_edge_count() && edge == TDB_INVALID_ID; ++e)
    if (const TDB_EDGE* te = tdb->get_edge(e); te && te->is_interconnect() && te->get_kind() == TDB_EDGE_FANIN_TYPE_DATA)
      edge = e;
  ASSERT_NE(edge, TDB_INVALID_ID);
  int q[4] = {90000, 90000, 90000, 90000};
  tdb->set_4_delays(edge, q);
  std::unique_ptr<TDC_INCR> second(TDC_INCR::create_tdc_incr(netlist.get(), tdb, nullptr));
  EXPECT_EQ(second->get_full_update_count(), 0u);
  EXPECT_GT(second->get_analysis().get_last_forward_count(), 0u);
  EXPECT_TRUE(second->check_slack());
  EXPECT_NE(second->get_wns_map(), before);
  // Nothing changed before the third: no work at all.
  second.reset();
  std::unique_ptr<TDC_INCR> third(TDC_INCR::create_tdc_incr(netlist.get(), tdb, nullptr));
  EXPECT_EQ(third->get_full_update_count(), 0u);
  EXPECT_EQ(third->get_analysis().get_reused_count(), 1u);
  third.reset();
  // A new timing netlist: the kept analysis (of the old one) is not used.
  TDB_NETLIST* fresh = tdc_get_accessories()->create_tdb_netlist();
  std::unique_ptr<TDC_INCR> fourth(TDC_INCR::create_tdc_incr(netlist.get(), fresh, nullptr));
  EXPECT_EQ(fourth->get_full_update_count(), 1u);
  EXPECT_EQ(fourth->get_wns_map(), before);
}

}  // namespace
