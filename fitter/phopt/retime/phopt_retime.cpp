#include "phopt_retime.h"

#include "cfg.h"
#include "fmain_placer_facade.h"
#include "phopt_host_info.h"
#include "phopt_rtm_msg.h"

int PHOPT_RETIME::device_rules_of(int family) {
  if (family == 25 || family == 45) return 1;
  if (family == 15 || family == 47) return 2;
  return 0;
}

std::unique_ptr<PHOPT_RTM_DEVICE> PHOPT_RETIME::CreateDevice(int family) {
  switch (device_rules_of(family)) {
    case 1: return std::make_unique<PHOPT_RTM_DEVICE_OSL>(family);
    case 2: return std::make_unique<PHOPT_RTM_DEVICE_VRK>(family);
    default: return nullptr;
  }
}

PHOPT_RETIME::PHOPT_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "phopt_retime"),
      m_device(CreateDevice(phopt_host_family())),
      m_crit_range(cfg_get_int_value("phopt_rtm_crit_range", 0)),
      m_flop_range(cfg_get_int_value("phopt_retime_flop_range", 5)),
      m_late_retime(cfg_is_on("phopt_run_late_retime", false)),
      m_moves_tried(0),
      m_moves_succeeded(0) {}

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
  if (!m_device || !gate_open()) {
    phopt_rtm_printf(1, "PHOPT Retime disabled.\n");
    return true;
  }
  if (stopped_by_earlier_retime()) return true;
  report_no_body("register retiming");
  return true;
}
