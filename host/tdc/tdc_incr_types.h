// Value types of the host incremental timer, and the definitions every timing answer rests on.
//
// Delay unit: the host's integer delay unit (picoseconds for designs; a golden-file reader may load
// a finer unit, the engine does not care).
//
// Domain key: a clock domain is named by (launch clock id, capture clock id), the clocks that launch
// and capture the data of a path; a single-clock design has the one domain (c, c). Both ids all ones
// (-1, -1) stand for no particular domain: in queries it means every domain. Keys order by the
// launch id, then the capture id.
//
// Setup slack of a node in a domain: required time minus arrival time, where arrival is the latest
// data arrival launched by the launch clock and required is the earliest time the data must be there
// for every capturing endpoint of the capture clock downstream: capture clock arrival + the setup
// relation of the pair (the period for one clock) - the pair's setup uncertainty - the setup time
// (carried by the data edge into the register's keeper) or the output constraint.
//
// Real slack: the slack without the clock uncertainty of the pair (slack + uncertainty): what the
// path has on the clock edges themselves. With no uncertainty (the default) both are equal.
//
// Margin of a node over a WNS map: the minimum, over the node's domains that the map holds, of
// (node slack in that domain - the map's worst slack of that domain). The most critical nodes of a
// domain have margin 0; larger is safer; INT_MAX when nothing is measured. The flag of the timer's
// read queries selects slack (true) or real slack (false) for both terms.
#pragma once

#include <climits>
#include <tuple>

struct TDC_INCR_WNS_DOMAIN {
  int m_launch = -1;
  int m_capture = -1;

  TDC_INCR_WNS_DOMAIN() = default;
  TDC_INCR_WNS_DOMAIN(int launch, int capture) : m_launch(launch), m_capture(capture) {}
  bool is_valid() const { return m_launch != -1 || m_capture != -1; }
  static TDC_INCR_WNS_DOMAIN no_domain() { return TDC_INCR_WNS_DOMAIN(); }
  // The clock of the domain: the key keeps two words, so a domain names one clock only when its
  // launch and capture clocks agree (that clock's id), otherwise -1.
  int clock_index() const { return m_launch == m_capture ? m_launch : -1; }
  bool operator<(const TDC_INCR_WNS_DOMAIN& o) const {
    return std::tie(m_launch, m_capture) < std::tie(o.m_launch, o.m_capture);
  }
  bool operator==(const TDC_INCR_WNS_DOMAIN& o) const { return m_launch == o.m_launch && m_capture == o.m_capture; }
  bool operator!=(const TDC_INCR_WNS_DOMAIN& o) const { return !(*this == o); }
};

struct TDC_INCR_DOMAIN_VALUES {
  int m_worst_slack = INT_MAX;       // first: slack
  int m_real_worst_slack = INT_MAX;  // second: real slack
  TDC_INCR_DOMAIN_VALUES() = default;
  TDC_INCR_DOMAIN_VALUES(int slack, int real_slack) : m_worst_slack(slack), m_real_worst_slack(real_slack) {}
  bool operator==(const TDC_INCR_DOMAIN_VALUES& o) const {
    return m_worst_slack == o.m_worst_slack && m_real_worst_slack == o.m_real_worst_slack;
  }
};
