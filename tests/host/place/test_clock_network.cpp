// The global clock network over a placed design: every register's clock arrives through its clock
// sector's spine, so the clock arrivals of the registers of one clock inside one sector spread by at
// most the sector's documented skew, wherever the placer put them, and sectors further from the
// device's centre see a later insertion.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist_sys.h"
#include "clk_block_db.h"
#include "dev_device.h"
#include "gen_atom_netlist.h"
#include "place_design.h"
#include "place_memo.h"
#include "pti_dem.h"
#include "pti_placed_connection_callbacks.h"
#include "tdb_atom_timing_source.h"
#include "tdb_netlist.h"

namespace {

TEST(ClockNetwork, ArrivalSpreadInsideASectorIsAtMostTheSectorSkew) {
  for (int family : {25, 56}) {
    SCOPED_TRACE(family);
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(family));
    std::unique_ptr<CDB_ATOM_NETLIST> n = gen_atom_netlist(12000, 7);
    PLACE_MEMO::get().clear();
    PLACE_SUMMARY s;
    std::string err;
    ASSERT_TRUE(place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) << err;
    TDB_NETLIST tdb;
    TDB_ATOM_TIMING_SOURCE source(n.get(), &tdb);
    const CLK::BLOCK_DB* sectors = DMGR_UTILITY::get_current_device()->get_clock_block_db();
    // (clock driver, sector) -> clock arrivals of its registers there
    std::map<std::pair<const CDB_ATOM_NODE*, std::pair<int, int>>, std::pair<int, int>> spread;
    size_t registers = 0;
    for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
      if (!a->is_ff()) continue;
      const CDB_ATOM_ITERM* clk = a->get_input_term_by_type(DB_CLOCK);
      if (!clk || !clk->get_source() || !clk->get_source()->get_my_node()->is_pin()) continue;
      const TDB_NODE* node = source.get_node(clk);
      ASSERT_NE(node, nullptr);
      int arrival = -1;
      for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it)
        if ((*it)->is_interconnect()) arrival = (*it)->get_max_delay();
      ASSERT_GT(arrival, 0);
      short x = 0, y = 0;
      ASSERT_TRUE(PTI_PLACED_CONNECTION_CALLBACKS::atom_cell(a, &x, &y));
      auto key = std::make_pair(clk->get_source()->get_my_node(), sectors->get_sector_containing_device_coord(x, y, true));
      auto [it, fresh] = spread.emplace(key, std::make_pair(arrival, arrival));
      it->second.first = std::min(it->second.first, arrival);
      it->second.second = std::max(it->second.second, arrival);
      ++registers;
    }
    ASSERT_GT(registers, 1000u);
    const int skew = PTI_DEM::sector_skew_ps(family);
    EXPECT_GT(skew, 0);
    EXPECT_LE(skew, 50);
    std::map<std::pair<int, int>, int> earliest;
    for (const auto& [key, range] : spread) {
      EXPECT_LE(range.second - range.first, skew) << "sector " << key.second.first << "," << key.second.second;
      earliest[key.second] = range.first;
    }
    // The design fills more than one sector, and their insertion delays differ.
    ASSERT_GT(earliest.size(), 1u);
    int lo = INT32_MAX, hi = 0;
    for (const auto& [sector, a] : earliest) lo = std::min(lo, a), hi = std::max(hi, a);
    EXPECT_GT(hi - lo, skew);
  }
}

}  // namespace
