// The host's clock utility: the clock domains of the design's timing and their names. In the
// stand-in a clock domain is a clock of the timing constraints under the design's timer
// (TDC_ACCESSORIES::get_timer), its id the clock id; with no timer, the domains of the timer the
// accessories last had (the clock domains belong to the compile, not to one timer).
#pragma once

#include <string>
#include <vector>

class TDB_NODE;

// One clock's achieved minimum period: its constrained period less the real worst slack of its
// own domain (launch and capture on that clock), in picoseconds.
struct CLOCK_TMIN_INFO {
  int m_clock_id = -1;
  int m_tmin = 0;
};

class TDC_CLOCK_UTIL {
 public:
  // Clock-domain ids in ascending order.
  std::vector<int> get_clock_domain_ids() const;
  // The domain's name, "" for an unknown id.
  std::string get_clock_domain_name(int id) const;
  // The constrained period of a clock in picoseconds (its own setup relation); 0 when the clock is
  // unknown or has none.
  int get_clock_period(int id) const;
  // Achieved Tmin of every clock with a period and analysed paths of its own, in clock-id order.
  std::vector<CLOCK_TMIN_INFO> get_clock_tmin_info() const;
  // The clocks that launch or capture at a timing node (from its per-domain values; a node without
  // any, such as a block's clock input, gets the clocks whose sources drive it), ascending.
  std::vector<int> get_clocks_of_node(const TDB_NODE* node) const;
};

// The clock utility of the process (stateless: every answer is looked up when asked).
TDC_CLOCK_UTIL* tdc_get_clock_util();
