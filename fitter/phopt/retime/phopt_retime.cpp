#include "phopt_retime.h"

#include "cfg.h"
#include "fmain_placer_facade.h"
#include "msg_internal_error.h"
#include "phopt_host_info.h"
#include "phopt_msg.h"

int PHOPT_RETIME::device_rules_of(int family) {
  if (family == 25 || family == 45) return 1;
  if (family == 15 || family == 47) return 2;
  return 0;
}

PHOPT_RETIME::PHOPT_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "phopt_retime"),
      m_device_rules(device_rules_of(phopt_host_family())),
      m_crit_range(cfg_get_int_value("phopt_rtm_crit_range", 0)),
      m_flop_range(cfg_get_int_value("phopt_retime_flop_range", 5)),
      m_late_retime(cfg_is_on("phopt_run_late_retime", false)),
      m_moves_tried(0),
      m_moves_succeeded(0) {
  if (m_device_rules == 0)
    MSG_INTERNAL_ERROR::report("Unsupported family in PHOPT_RETIME.", "PHOPT", __FILE__, __LINE__);
}

PHOPT_RETIME::~PHOPT_RETIME() = default;

float PHOPT_RETIME::SuccessRate() const {
  if (m_moves_tried == 0) return 0.0f;
  return static_cast<float>(m_moves_succeeded) / static_cast<float>(m_moves_tried);
}

bool PHOPT_RETIME::gate_open() const {
  switch (phase()) {
    case PHOPT_STRATEGY_POST_QUENCH: return m_late_retime;
    case PHOPT_STRATEGY_PRE_APL_BLE: return cfg_is_on("phopt_run_pre_apl_retime", false);
    case PHOPT_STRATEGY_POST_APL_BLE: {
      if (!cfg_is_on("phopt_run_early_retime", false)) return false;
      const FMAIN_PLACER_FACADE* facade = FMAIN_ENV::get_placer_facade();
      const int stage = facade ? facade->get_placer_stage() : 0;
      const unsigned mask = static_cast<unsigned>(cfg_get_int_value("phopt_early_retime_run_mask", 1));
      // A stage outside 1..32 has no bit in the mask.
      return stage >= 1 && stage <= 32 && ((mask >> (stage - 1)) & 1u) != 0;
    }
    default: return false;
  }
}

bool PHOPT_RETIME::Run() {
  if (!gate_open()) {
    PHOPT_MSG("Retime").printf(0, "PHOPT Retime disabled.\n");
    return true;
  }
  if (stopped_by_earlier_retime()) return true;
  report_no_body("register retiming");
  return true;
}
