#include "phopt_sdup.h"

#include "cfg.h"

PHOPT_SDUP::PHOPT_SDUP(PHOPT_STRATEGY* strategy) : PHOPT_ALGORITHM_BASE(strategy, all_domains(), "phopt_sdup") {}

PHOPT_SDUP::~PHOPT_SDUP() = default;

bool PHOPT_SDUP::Run() {
  if (!cfg_is_on("phopt_emulation_flow", false)) return true;
  const PHOPT_STRATEGY_TYPE type = phase();
  if (type == PHOPT_STRATEGY_POST_APL_BLE) report_no_body("per-sector flip-flop duplication");
  if (type == PHOPT_STRATEGY_POST_QUENCH) report_no_body("the per-sector load check");
  return true;
}
