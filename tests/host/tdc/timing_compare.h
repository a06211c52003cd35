// Compares the results of two analyses of the same netlist, node by node, and their worst slacks.
#pragma once

#include <gtest/gtest.h>

#include "tdc_setup_analysis.h"

inline ::testing::AssertionResult same_timing(const TDC_SETUP_ANALYSIS& a, const TDC_SETUP_ANALYSIS& b) {
  const TDB_NETLIST* nl = a.get_netlist();
  for (uint32_t id = 0; id < nl->get_node_count(); ++id) {
    if (!nl->get_node(id)) continue;
    if (a.is_clock_network(id) != b.is_clock_network(id) || a.get_clock(id) != b.get_clock(id) ||
        a.get_clock_delay(id) != b.get_clock_delay(id))
      return ::testing::AssertionFailure() << "clock of node " << id;
    if (a.get_arrivals(id) != b.get_arrivals(id)) return ::testing::AssertionFailure() << "arrival of node " << id;
    if (a.get_required(id) != b.get_required(id)) return ::testing::AssertionFailure() << "required of node " << id;
  }
  if (a.get_wns_map() != b.get_wns_map()) return ::testing::AssertionFailure() << "WNS map";
  return ::testing::AssertionSuccess();
}
