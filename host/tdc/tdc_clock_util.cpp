/*
 * Answers clock queries from the accessories' current timer, looked up anew on each call. Ids and
 * names fall back to the domains saved by set_timer once no timer is set. Periods, minimum times
 * and a node's clocks need a timer and come back as 0 or empty without one.
 */
#include "tdc_clock_util.h"

#include <climits>
#include <set>

#include "tdc_accessories.h"
#include "tdc_incr.h"
#include "tdc_setup_analysis.h"
#include "tdc_timing_constraints.h"

namespace {
const TDC_TIMING_CONSTRAINTS* constraints() {
  const TDC_INCR* timer = tdc_get_accessories()->get_timer();
  return timer ? timer->get_analysis().get_constraints() : nullptr;
}
}  // namespace

std::vector<int> TDC_CLOCK_UTIL::get_clock_domain_ids() const {
  std::vector<int> ids;
  if (const TDC_TIMING_CONSTRAINTS* tc = constraints()) {
    for (int c = 0; c < tc->get_clock_count(); ++c) ids.push_back(tc->get_clock(c).m_id);
  } else if (!tdc_get_accessories()->get_timer()) {
    for (const auto& [id, name] : tdc_get_accessories()->get_last_clock_domains()) ids.push_back(id);
  }
  return ids;
}

std::string TDC_CLOCK_UTIL::get_clock_domain_name(int id) const {
  // With constraints present the id serves as the clock's index, hence the range check; the saved
  // list below is searched by id instead.
  if (const TDC_TIMING_CONSTRAINTS* tc = constraints())
    return id < 0 || id >= tc->get_clock_count() ? std::string() : tc->get_clock(id).m_name;
  if (!tdc_get_accessories()->get_timer())
    for (const auto& [known, name] : tdc_get_accessories()->get_last_clock_domains())
      if (known == id) return name;
  return std::string();
}

int TDC_CLOCK_UTIL::get_clock_period(int id) const {
  const TDC_TIMING_CONSTRAINTS* tc = constraints();
  if (!tc || id < 0 || id >= tc->get_clock_count() || !tc->has_setup_relation(id, id)) return 0;
  return tc->get_setup_relation(id, id);
}

std::vector<CLOCK_TMIN_INFO> TDC_CLOCK_UTIL::get_clock_tmin_info() const {
  std::vector<CLOCK_TMIN_INFO> out;
  const TDC_INCR* timer = tdc_get_accessories()->get_timer();
  if (!timer) return out;
  const TDC_INCR::WNS_MAP map = timer->get_wns_map();
  for (int id : get_clock_domain_ids()) {
    const int period = get_clock_period(id);
    auto it = map.find(TDC_INCR_WNS_DOMAIN(id, id));
    // Skips clocks without a usable period (get_clock_period gives 0 for no setup relation) and
    // those whose slack is still INT_MAX. Otherwise period 8000 with slack 1500 gives 6500, and
    // slack -500 gives 8500.
    if (period <= 0 || it == map.end() || it->second.m_real_worst_slack == INT_MAX) continue;
    out.push_back({id, period - it->second.m_real_worst_slack});
  }
  return out;
}

std::vector<int> TDC_CLOCK_UTIL::get_clocks_of_node(const TDB_NODE* node) const {
  // A set, because one clock can occur in several domains or as both launch and capture; the
  // result is also in ascending order.
  std::set<int> clocks;
  const TDC_INCR* timer = tdc_get_accessories()->get_timer();
  if (!timer || !node) return {};
  TDC_INCR::WNS_MAP values;
  timer->get_node_domain_values(node, values, false);
  for (const auto& [domain, v] : values) {
    // A negative id stands for no clock on that side, so each side is tested separately.
    if (domain.m_launch >= 0) clocks.insert(domain.m_launch);
    if (domain.m_capture >= 0) clocks.insert(domain.m_capture);
  }
  // A clock input that no register's timing uses (a block's clock pin) carries no domain values:
  // its clocks are those whose sources drive it.
  const TDC_TIMING_CONSTRAINTS* tc = constraints();
  if (clocks.empty() && tc)
    for (auto it = node->begin_fanin_edges(); !it.at_end(); ++it)
      if (const int c = tc->get_clock_of_source((*it)->get_src_id()); c >= 0) clocks.insert(c);
  return {clocks.begin(), clocks.end()};
}

TDC_CLOCK_UTIL* tdc_get_clock_util() {
  static TDC_CLOCK_UTIL s_util;
  return &s_util;
}
