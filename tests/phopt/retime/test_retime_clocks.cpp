// What retiming reads of the clocks: the clock of a domain key, the constrained periods, the
// achieved minimum periods and the clocks that reach a timing node.
#include <gtest/gtest.h>

#include "cdb_atom_node.h"
#include "retime_fixture.h"
#include "tdc_clock_util.h"

namespace {

TEST(RetimeClocks, DomainKeyNamesOneClockOnlyWhenLaunchAndCaptureAgree) {
  EXPECT_EQ(TDC_INCR_WNS_DOMAIN(3, 3).clock_index(), 3);
  EXPECT_EQ(TDC_INCR_WNS_DOMAIN(1, 2).clock_index(), -1);
  EXPECT_EQ(TDC_INCR_WNS_DOMAIN(-1, -1).clock_index(), -1);
  EXPECT_EQ(TDC_INCR_WNS_DOMAIN(0, 0).clock_index(), 0);
}

// One clock of period 5000 whose worst path leaves 3576 of slack (the margin tests' design): it
// achieves 809.
using RetimeClockUtil = RETIME_FIXTURE;

TEST_F(RetimeClockUtil, PeriodsAndAchievedTminOfTheClocks) {
  const MARGIN_DESIGN x = build_margin_design();
  start(25, PHOPT_STRATEGY_POST_QUENCH);
  TDC_CLOCK_UTIL* util = tdc_get_clock_util();
  const std::vector<int> ids = util->get_clock_domain_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(util->get_clock_period(ids[0]), 5000);
  EXPECT_EQ(util->get_clock_period(ids[0] + 1), 0);
  EXPECT_EQ(util->get_clock_period(-1), 0);
  const std::vector<CLOCK_TMIN_INFO> tmin = util->get_clock_tmin_info();
  ASSERT_EQ(tmin.size(), 1u);
  EXPECT_EQ(tmin[0].m_clock_id, ids[0]);
  EXPECT_EQ(tmin[0].m_tmin, 5000 - 3576);
  EXPECT_EQ(util->get_clocks_of_node(tdb_api()->get_tdb_node_from_oterm(b.out(x.b))), ids);
  EXPECT_TRUE(util->get_clocks_of_node(nullptr).empty());
}

}  // namespace
