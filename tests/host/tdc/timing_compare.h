// Compares the results of two analyses of the same netlist, node by node, and their worst slacks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tdc_setup_analysis.h"

inline ::testing::AssertionResult same_timing(const TDC_SETUP_ANALYSIS& a, const TDC_SETUP_ANALYSIS& b) {
  std::string where;
  if (a.same_results(b, &where)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where;
}
