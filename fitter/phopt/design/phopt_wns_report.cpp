/*
 * Flattens the timer's worst-slack map into parallel arrays, building a temporary design when none
 * exists and deleting it again at the end.
 */
#include "phopt_wns_report.h"

#include "phopt_design.h"
#include "phopt_tdb_api.h"

int phopt_report_wns(int phase, int max, int* launch, int* capture, int* slack, int* real_slack, int* cost) {
  const bool own = PHOPT_DESIGN::Get() == nullptr;
  if (own) PHOPT_DESIGN::Init(static_cast<PHOPT_STRATEGY_TYPE>(phase), true);
  PHOPT_TDB_API* tdb = PHOPT_DESIGN::Get()->get_tdb_api();
  const PHOPT_WNS_MAP map = tdb->get_wns_map();
  tdb->show_fmax("PHOPT");
  int n = 0;
  for (const auto& [domain, values] : map) {
    if (n < max) {
      launch[n] = domain.m_launch;
      capture[n] = domain.m_capture;
      slack[n] = values.m_worst_slack;
      real_slack[n] = values.m_real_worst_slack;
    }
    // Counts on past max, so a result above max tells the caller how many entries did not fit.
    ++n;
  }
  if (cost) *cost = PHOPT_TDB_API::get_wns_cost(map);
  if (own) PHOPT_DESIGN::Delete();
  return n;
}
