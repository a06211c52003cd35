// Timing of a benchmark design read from BLIF: built from the atom netlist, then kept in step with
// moves and deletions; after each, the incremental answer equals a full analysis.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "blif_reader.h"
#include "cdb_atom_netlist_sys.h"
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
