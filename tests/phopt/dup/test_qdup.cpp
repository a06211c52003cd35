// Early high-fanout duplication: a register driving 1,000 loads spread over the die is split into
// quadrant clusters with one copy each at its cluster's centre of mass, the worst slack gets
// better, the duplication table lists the register, and the result is proven equivalent to the
// input by berkeley-abc; the same through the phase entry's dispatch step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "cdb_atom_netlist.h"
#include "cfg.h"
#include "dup_hub_design.h"
#include "fitcc_env.h"
#include "msg_debug.h"
#include "phopt.h"
#include "phopt_qdup.h"
#include "rdb_dup_texts.h"
#include "rdb_report.h"
#include "test_support.h"

namespace {

// The loads' atoms of every driver named "hub" or made from it (copies are named after it).
std::vector<CDB_ATOM_NODE*> hub_family(CDB_ATOM_NETLIST* netlist) {
  std::vector<CDB_ATOM_NODE*> out;
  for (CDB_ATOM_NODE* a : netlist->get_atoms())
    if (a->is_ff() && a->get_name().rfind("hub", 0) == 0) out.push_back(a);
  return out;
}

const RDB_TABLE_OBJECT* dup_table() {
  return FITCC_ENV::get()->get_report()->get_current_folder()->find_table(RDB_FITTER_DUPLICATION_TABLE_NAME);
}

class EarlyDup : public APPLY_FIXTURE {
 protected:
  void build(int stage) {
    std::string error;
    m_design = build_dup_hub_design(b, 1000, stage, &error);
    ASSERT_TRUE(error.empty()) << error;
    m_before = dup_write_blif(*netlist(), "dup_before.blif");
  }
  DUP_HUB_DESIGN m_design;
  std::string m_before;
};

TEST_F(EarlyDup, QuadrantCopiesAtCentresOfMassImproveSlackAndAreReported) {
  build(1);
  cfg_set_value("phopt_early_hff_dup", "on");
  cfg_set_value("phopt_flop_dup_max_fanout", "500");
  cfg_set_value("phopt_pre_flop_dup_max_fanout", "500");
  init(PHOPT_STRATEGY_POST_APL_BLE);
  start_editing();
  PHOPT_TDB_API* api = tdb_api();
  api->full_update_timing(true);
  const int cost_before = PHOPT_TDB_API::get_wns_cost(api->get_wns_map());
  MSG_D::set_channel_level("PHOPT", 2);
  host_record::clear();
  {
    PHOPT_QDUP qdup(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_TRUE(qdup.Run());
  }
  // Four quadrants of the 40 x 25 grid (the centre row counts to the lower half): the hub keeps
  // the first, three copies take the others, each at its loads' centre of mass.
  const std::vector<CDB_ATOM_NODE*> family = hub_family(netlist());
  ASSERT_EQ(family.size(), 4u);
  std::map<size_t, int> sizes;
  for (CDB_ATOM_NODE* n : family) {
    const CDB_ATOM_OTERM* o = PHOPT_DESIGN::single_oterm(n);
    ASSERT_NE(o, nullptr);
    double sx = 0, sy = 0;
    for (const CDB_ATOM_ITERM* t : o->get_raw_fanout()) {
      sx += t->get_my_node()->get_eplace_x();
      sy += t->get_my_node()->get_eplace_y();
    }
    const double cnt = static_cast<double>(o->get_raw_fanout().size());
    EXPECT_NEAR(n->get_eplace_x(), sx / cnt, 0.01) << n->get_name();
    EXPECT_NEAR(n->get_eplace_y(), sy / cnt, 0.01) << n->get_name();
    ++sizes[o->get_raw_fanout().size()];
  }
  EXPECT_EQ(sizes, (std::map<size_t, int>{{240, 2}, {260, 2}}));
  EXPECT_EQ(phopt_debug_lines("QDUP Added 3 duplicates").size(), 1u);
  EXPECT_EQ(phopt_debug_lines("cvec[").size(), 4u);

  api->full_update_timing(true);
  EXPECT_GT(PHOPT_TDB_API::get_wns_cost(api->get_wns_map()), cost_before);

  const RDB_TABLE_OBJECT* table = dup_table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->get_creator_module(), "FIT");
  ASSERT_EQ(table->get_row_count(), 2u);
  EXPECT_EQ(table->get_rows()[0],
            (std::vector<std::string>{RDB_REC_NODE_NAME, RDB_DUP_CANDIDATE_REASON_HDR, RDB_DUP_STATUS_HDR,
                                      RDB_TOTAL_FANOUT, RDB_DUP_NUMBER_OF_DUPLICATES_HDR,
                                      RDB_DUP_AVERAGE_DUPLICATE_FANOUT_HDR}));
  EXPECT_EQ(table->get_rows()[1],
            (std::vector<std::string>{"hub", RDB_DUP_REASON_HIGH_FANOUT, RDB_DUP_STATUS_ACCEPTED, "1000", "4", "250.00"}));
  dup_expect_equivalent(m_before, *netlist());
}

// The phase-1 flow through the phase entry with "phopt_run_rdup" 1: the dispatch's early step
// splits the hub by load distance (k-means here), without a report table.
TEST_F(EarlyDup, PhaseEntryDispatchStepSplitsByDistance) {
  build(1);
  cfg_set_value("phopt_run_rdup", "1");
  cfg_set_value("phopt_early_rdup_use_qdup", "on");
  cfg_set_value("phopt_qdup_trigger_dist", "10");
  cfg_set_value("phopt_qdup_cluster_method", "3");
  cfg_set_value("phopt_domain_max_iter", "0");
  MSG_D::set_channel_level("PHOPT", 2);
  host_record::clear();
  EXPECT_EQ(phopt(PHOPT_STRATEGY_POST_APL_BLE), 1);
  EXPECT_EQ(hub_family(netlist()).size(), 4u);
  EXPECT_FALSE(phopt_debug_lines("QDUP i=1  Added 3 duplicates").empty());
  EXPECT_EQ(dup_table(), nullptr);
  dup_expect_equivalent(m_before, *netlist());
}

}  // namespace
