#include "tdc_clock_util.h"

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
  if (const TDC_TIMING_CONSTRAINTS* tc = constraints())
    return id < 0 || id >= tc->get_clock_count() ? std::string() : tc->get_clock(id).m_name;
  if (!tdc_get_accessories()->get_timer())
    for (const auto& [known, name] : tdc_get_accessories()->get_last_clock_domains())
      if (known == id) return name;
  return std::string();
}

TDC_CLOCK_UTIL* tdc_get_clock_util() {
  static TDC_CLOCK_UTIL s_util;
  return &s_util;
}
