// Late high-fanout register duplication: a copy per cluster of nearby loads, kept only when its
// timing-driven move is accepted; no copy when the clustering has nothing to split, nor one that
// would take every load; every result proven equivalent by berkeley-abc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "cdb_atom_netlist.h"
#include "cfg.h"
#include "dup_hub_design.h"
#include "hdb_derived_option.h"
#include "msg_debug.h"
#include "phopt_hfs.h"
#include "test_support.h"

namespace {

size_t ff_count(CDB_ATOM_NETLIST* n) {
  size_t c = 0;
  for (CDB_ATOM_NODE* a : n->get_atoms()) c += a->is_ff();
  return c;
}

class LateDup : public APPLY_FIXTURE {
 protected:
  void run_hfs(bool early) {
    MSG_D::set_channel_level("PHOPT", 2);
    host_record::clear();
    PHOPT_HFS(nullptr).run_hfs_rdup(early);
  }
};

// The hub of 1,000 spread loads after legalisation: copies take clusters of at most the limit,
// the hub keeps loads, the WNS cost does not get worse. Loads in LABs are clustered by LAB, at most
// the limit divided by the loads a LAB holds on average (whole LABs, rounded down) to a copy, so a
// copy takes at most that many LABs' loads.
TEST_F(LateDup, CopiesTakeBoundedClustersAndKeepTiming) {
  std::string error;
  DUP_HUB_DESIGN d = build_dup_hub_design(b, 1000, 2, &error);
  ASSERT_TRUE(error.empty()) << error;
  const std::string before = dup_write_blif(*netlist(), "hfs_before.blif");
  cfg_set_value("phopt_rdup_max_fanout", "200");
  cfg_set_value("phopt_rdup_bbox_limit", "0");
  cfg_set_value("phopt_late_rdup_use_hfs", "off");  // no margin-gap test
  init(PHOPT_STRATEGY_POST_QUENCH);
  start_editing();
  PHOPT_DESIGN::Get()->load_clusters(PHOPT_STRATEGY_POST_CLUSTER);
  tdb_api()->full_update_timing(true);
  const int cost_before = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
  const size_t ffs = ff_count(netlist());
  std::map<int, size_t> lab_loads;  // the hub's loads in each LAB
  for (CDB_ATOM_ITERM* l : PHOPT_DESIGN::single_oterm(d.hub)->get_raw_fanout()) {
    int ale = -1, frag = -1;
    ++lab_loads[PHOPT_DESIGN::Get()->get_lab_mgr()->get_lab(l->get_my_node(), &ale, &frag)];
  }
  ASSERT_FALSE(lab_loads.count(-1)) << "every load sits in a LAB";
  std::vector<size_t> sizes;
  for (auto [lab, count] : lab_loads) sizes.push_back(count);
  std::sort(sizes.rbegin(), sizes.rend());
  size_t total = 0;
  for (size_t c : sizes) total += c;
  const size_t per_lab = total / sizes.size();  // loads per LAB, rounded down
  size_t most = 0;  // the loads of the fullest LABs a copy may take
  for (size_t i = 0; i < sizes.size() && i < 200 / per_lab; ++i) most += sizes[i];
  run_hfs(false);
  const std::vector<std::string> created = phopt_debug_lines("Created ");
  ASSERT_EQ(created.size(), 1u);
  const int clusters = std::stoi(created[0].substr(8));
  EXPECT_EQ(ff_count(netlist()), ffs + clusters - 1);
  EXPECT_GT(clusters, 1);
  EXPECT_EQ(static_cast<int>(phopt_debug_lines("Loads: ").size()), clusters - 1);
  for (CDB_ATOM_NODE* a : netlist()->get_atoms()) {
    if (!a->is_ff() || a->get_name().rfind("hub", 0) != 0) continue;
    const size_t n = PHOPT_DESIGN::single_oterm(a) ? PHOPT_DESIGN::single_oterm(a)->get_raw_fanout().size() : 0;
    EXPECT_GT(n, 0u) << a->get_name();
    if (a != d.hub) {
      EXPECT_LE(n, most) << a->get_name();
    }
  }
  tdb_api()->full_update_timing(true);
  EXPECT_GE(PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()), cost_before);
  dup_expect_equivalent(before, *netlist());
}

// Small placed designs without LABs: a register selected by its load spread whose loads do not
// exceed the user's maximum fanout has nothing to split, and one whose loads all must join the
// first cluster (output pins) would hand the copy every load. Neither gets a copy.
class LateDupNoCopy : public LateDup, public ::testing::WithParamInterface<bool> {};

TEST_P(LateDupNoCopy, NoCopyWhenNothingToSplitOrTheClusterTakesEveryLoad) {
  const bool pins = GetParam();  // loads are output pins (always joined to the first cluster)
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* ff = b.ff("r", b.out(b.input("d")), b.out(clk));
  b.place(ff, 5, 5);
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i);
    CDB_ATOM_NODE* load = pins ? b.output("o" + n, b.out(ff)) : b.lut("l" + n, {b.out(ff)}, 0x1);
    b.place(load, static_cast<float>(i), static_cast<float>(2 * (i % 7)));
    if (!pins) b.place(b.output("o" + n, b.out(load)), static_cast<float>(i), 20.0f);
  }
  for (CDB_ATOM_NODE* a : netlist()->get_atoms())
    if (a->get_eplace_x() < 0) b.place(a, 0, 0);
  if (pins) {
    cfg_set_value("phopt_rdup_max_fanout", "10");
  } else {
    cfg_set_value("phopt_rdup_max_fanout", "0");
    cfg_set_value("phopt_rdup_max_fanout_bbox", "1");
    HDB_DERIVED_OPTION::set_option("r", PHOPT_OPTION_MAX_FANOUT, "50");
  }
  cfg_set_value("phopt_late_rdup_use_hfs", "off");
  init(PHOPT_STRATEGY_POST_QUENCH);
  start_editing();
  tdb_api()->full_update_timing(true);
  run_hfs(false);
  EXPECT_EQ(phopt_debug_lines("HFS oterm: r").size(), 1u);
  EXPECT_EQ(phopt_debug_lines(pins ? "  Cluster: fanout: 30  bbox: " : "  Cluster: fanout: 50  bbox: 0.0)").size(), 1u);
  EXPECT_EQ(phopt_debug_lines("Created 1 clusters").size(), 1u);
  EXPECT_EQ(PHOPT_DESIGN::single_oterm(ff)->get_raw_fanout().size(), 30u);
  EXPECT_EQ(ff_count(netlist()), 1u);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LateDupNoCopy, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "AllLoadsForced" : "NothingToSplit"; });

}  // namespace
