/*
 * Runs a pass between its start and end messages and tells it which phase it works in and whether
 * earlier retiming did too little to go on. The look-back depends on the strategy's pass list and
 * index, so the index must stand on the running pass when it is asked.
 */
#include "phopt_algorithm_base.h"

#include <vector>

#include "phopt_design.h"
#include "phopt_msg.h"
#include "phopt_strategy.h"

PHOPT_ALGORITHM_BASE::PHOPT_ALGORITHM_BASE(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain, const char* name)
    : m_strategy(strategy), m_domain(domain), m_name(name) {}

PHOPT_ALGORITHM_BASE::~PHOPT_ALGORITHM_BASE() = default;

bool PHOPT_ALGORITHM_BASE::Prelude() {
  phopt_msg_debug("Starting %s\n", m_name);
  return true;
}

bool PHOPT_ALGORITHM_BASE::Postlude() {
  phopt_msg_debug("Done running %s\n", m_name);
  return true;
}

bool PHOPT_ALGORITHM_BASE::Execute() {
  Prelude();
  const bool result = Run();
  Postlude();
  return result;
}

bool PHOPT_ALGORITHM_BASE::stopped_by_earlier_retime() const {
  if (!m_strategy) return false;
  // A copy: a pass may not rely on the list staying as it is while it runs.
  const std::vector<PHOPT_ALGORITHM_BASE*> list = m_strategy->get_algorithms();
  const size_t index = m_strategy->get_index();
  // Starts at the entry before the running one, or at the last entry when the index is past the
  // end; index 0 finds nothing.
  for (size_t i = index < list.size() ? index : list.size(); i-- > 0;) {
    const PHOPT_ALGORITHM_BASE* pass = list[i];
    if (!pass || pass->type() != PHOPT_ALGO_RETIME) continue;
    if (pass->get_domain() != m_domain) return false;
    // A negated > because <= would be false for NaN.
    return !(pass->SuccessRate() > m_strategy->get_min_success_rate());
  }
  return false;
}

PHOPT_STRATEGY_TYPE PHOPT_ALGORITHM_BASE::phase() const {
  if (m_strategy) return m_strategy->get_type();
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  return design ? design->get_strategy() : static_cast<PHOPT_STRATEGY_TYPE>(0);
}

void PHOPT_ALGORITHM_BASE::report_no_body(const char* what) const {
  phopt_msg_debug("%s: %s is not available.\n", m_name, what);
}
