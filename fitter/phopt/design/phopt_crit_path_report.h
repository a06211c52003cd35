// The most critical path of each clock domain, as the timing facade sees it: the margin-0 nodes of
// the domain walked from a start point (no margin-0 fanin) along the first margin-0 fanout, each
// with the delay of the edge that reaches it.
#pragma once

#include <string>
#include <vector>

#include "tdc_incr_types.h"

class PHOPT_TDB_API;

struct PHOPT_CRIT_PATH_NODE {
  unsigned id = 0;
  std::string name;
  int edge_delay = 0;  // the largest set maximum delay of the edge from the previous node; 0 first
  int margin = 0;
};

struct PHOPT_CRIT_PATH {
  TDC_INCR_WNS_DOMAIN domain;
  int worst_slack = 0;
  std::vector<PHOPT_CRIT_PATH_NODE> nodes;
};

// Brings timing up to date, then one path per domain of the WNS map, in domain order.
std::vector<PHOPT_CRIT_PATH> phopt_get_critical_paths(PHOPT_TDB_API& api);

// For host programs: the paths of the design model's facade (a model of phase 8 is made for the call
// when none exists) as JSON text: [{"domain":[l,c],"worst_slack":s,"nodes":[{"id":..,"name":..,
// "edge_delay":..,"margin":..}, ...]}, ...]. The text stays valid until the next call.
extern "C" const char* phopt_report_critical_paths();
