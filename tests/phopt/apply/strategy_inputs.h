// Strategy inputs for tests that build a strategy without a timing analysis: no clock domains and
// no placer stage.
#pragma once

#include <vector>

#include "phopt_strategy.h"

inline PHOPT_STRATEGY::INPUTS no_domains() {
  PHOPT_STRATEGY::INPUTS in;
  in.domains = [] { return std::vector<TDC_INCR_WNS_DOMAIN>(); };
  in.placer_stage = [] { return 0; };
  return in;
}
