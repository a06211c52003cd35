#include "phopt_convex_hull.h"

#include "cfg.h"

PHOPT_CONVEX_HULL::PHOPT_CONVEX_HULL(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow Convex Hull") {}

PHOPT_CONVEX_HULL::~PHOPT_CONVEX_HULL() = default;

bool PHOPT_CONVEX_HULL::Run() {
  if (cfg_is_on("phopt_convex_hull_placement", false)) report_no_body("convex-hull flop placement");
  return true;
}
