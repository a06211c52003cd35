// The exported entries of the physical-synthesis optimiser.
#pragma once

// Phase of a phopt call.
enum PHOPT_STRATEGY_TYPE : int {
  PHOPT_STRATEGY_POST_APL_BLE = 1,
  PHOPT_STRATEGY_POST_CLUSTER = 2,
  PHOPT_STRATEGY_POST_LEGALIZER = 4,
  PHOPT_STRATEGY_POST_QUENCH = 8,
  PHOPT_STRATEGY_PRE_APL_BLE = 16,
  PHOPT_STRATEGY_POST_ROUTE = 32,
};

// One optimisation phase; 1, or 0 when the phase was skipped.
int phopt(PHOPT_STRATEGY_TYPE type);
