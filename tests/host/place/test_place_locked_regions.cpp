// Locked regions in the placer: flip-flops locked to a far corner of the device end up inside it
// at every placed stage, the LABs stay legal, and an early placement keeps them inside too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_atom_netlist_sys.h"
#include "fitcc_design.h"
#include "fitcc_env.h"
#include "gen_atom_netlist.h"
#include "place_design.h"

namespace {

struct REGION {
  int xl, yl, xh, yh;
  bool holds(const CDB_ATOM_NODE* a) const {
    int x = -1, y = -1;
    return a->get_eplace_location(&x, &y) && x >= xl && x <= xh && y >= yl && y <= yh;
  }
};

TEST(PlaceLockedRegions, LockedFlipFlopsArePlacedInsideTheirRegions) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = gen_atom_netlist(300, 5);
  std::vector<CDB_ATOM_NODE*> ffs;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::LOCAL))
    if (a->is_ff() && ffs.size() < 3) ffs.push_back(a);
  ASSERT_EQ(ffs.size(), 3u);
  // Two share a region in the far corner, one has a region of its own elsewhere.
  const REGION regions[] = {{100, 80, 105, 85}, {100, 80, 105, 85}, {60, 10, 63, 13}};
  FITCC_DESIGN* design = FITCC_ENV::get()->get_design();
  for (size_t i = 0; i < ffs.size(); ++i) {
    const REGION& r = regions[i];
    design->add_atom_location_constraint(
        ffs[i]->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(r.xl, r.yl, r.xh, r.yh),
                                                    FMAIN_LOCATION_CONSTRAINT::SOURCE_OPTIMISER));
  }
  std::string error;
  for (PLACE_STAGE stage : {PLACE_STAGE::EARLY, PLACE_STAGE::LEGAL, PLACE_STAGE::ROUTED}) {
    SCOPED_TRACE(static_cast<int>(stage));
    PLACE_SUMMARY s;
    ASSERT_TRUE(place_netlist(n.get(), place_default_options(), stage, &s, &error)) << error;
    for (size_t i = 0; i < ffs.size(); ++i) EXPECT_TRUE(regions[i].holds(ffs[i])) << ffs[i]->get_name();
    if (stage == PLACE_STAGE::EARLY) continue;
    EXPECT_TRUE(place_all_labs_legal(&error)) << error;
    EXPECT_NE(ffs[0]->get_location_index(), ffs[1]->get_location_index());
  }
  // Unconstrained, the same design keeps them nearer its logic: the regions changed the placement.
  for (CDB_ATOM_NODE* ff : ffs) design->clear_atom_constraints(ff);
  PLACE_SUMMARY s;
  ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &error)) << error;
  EXPECT_FALSE(regions[0].holds(ffs[0]));
}

}  // namespace
