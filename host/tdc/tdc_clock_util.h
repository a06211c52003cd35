// The host's clock utility: the clock domains of the design's timing and their names. In the
// stand-in a clock domain is a clock of the timing constraints under the design's timer
// (TDC_ACCESSORIES::get_timer), its id the clock id; with no timer, the domains of the timer the
// accessories last had (the clock domains belong to the compile, not to one timer).
#pragma once

#include <string>
#include <vector>

class TDC_CLOCK_UTIL {
 public:
  // Clock-domain ids in ascending order.
  std::vector<int> get_clock_domain_ids() const;
  // The domain's name, "" for an unknown id.
  std::string get_clock_domain_name(int id) const;
};

// The clock utility of the process (stateless: every answer is looked up when asked).
TDC_CLOCK_UTIL* tdc_get_clock_util();
