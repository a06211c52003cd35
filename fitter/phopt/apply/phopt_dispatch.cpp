#include "phopt_dispatch.h"

#include "cfg.h"
#include "msg_internal_error.h"
#include "phopt_design.h"
#include "phopt_host_info.h"

PHOPT_DISPATCH::PHOPT_DISPATCH(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow Dispatch"),
      m_run_post_quench(cfg_is_on("phopt_run_post_quench", true)),
      m_run_post_route(cfg_is_on("phopt_run_post_route", true)),
      m_run_post_ble(cfg_is_on("phopt_run_post_ble", true)),
      m_run_pre_apl(cfg_is_on("phopt_run_pre_apl", true)) {}

PHOPT_DISPATCH::~PHOPT_DISPATCH() = default;

bool PHOPT_DISPATCH::family_supported(int family) {
  return family >= 0 && family <= 47 && ((0xa00002008000ull >> family) & 1ull) != 0;
}

bool PHOPT_DISPATCH::Run() {
  if (!family_supported(phopt_host_family())) return true;
  const PHOPT_STRATEGY_TYPE type = phase();
  const bool domain_flow = (type == PHOPT_STRATEGY_PRE_APL_BLE && m_run_pre_apl) ||
                           (type == PHOPT_STRATEGY_POST_APL_BLE && m_run_post_ble && m_domain.is_valid());
  if (type == PHOPT_STRATEGY_PRE_APL_BLE && m_run_pre_apl && !m_domain.is_valid())
    MSG_INTERNAL_ERROR::report("m_domain.is_valid()", "PHOPT", __FILE__, __LINE__);
  if (domain_flow) {
    if (stopped_by_earlier_retime()) return true;
    report_no_body("the domain trick flow");
    return true;
  }
  if (type == PHOPT_STRATEGY_POST_APL_BLE && m_run_post_ble) {
    report_no_body("the post-BLE trick flow");
    return true;
  }
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (design && design->is_recompile_place_fixup() && m_run_post_route) report_no_body("the place-fixup trick flow");
  else if (type == PHOPT_STRATEGY_POST_QUENCH && m_run_post_quench) report_no_body("the post-quench trick flow");
  return true;
}
