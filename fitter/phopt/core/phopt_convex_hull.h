// Convex-hull flop placement: appended to the phase-1 list at placer stage 1; it works only while
// "phopt_convex_hull_placement" is on (read at every run).
#pragma once

#include "phopt_algorithm_base.h"

class PHOPT_CONVEX_HULL : public PHOPT_ALGORITHM_BASE {
 public:
  PHOPT_CONVEX_HULL(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_CONVEX_HULL() override;
  int type() const override { return PHOPT_ALGO_CONVEX_HULL; }
  // Always true.
  bool Run() override;
};
