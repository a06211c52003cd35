#include "phopt_tarv_retime.h"

#include <climits>

#include "cfg.h"
#include "gen_profile_bins.h"

PHOPT_TARV_RETIME::PHOPT_TARV_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "phopt_tarv_retime"),
      m_msg_level(cfg_is_on("phopt_rtm_debug_msg", false) ? 2 : 3),
      m_max_non_crit_accepts(cfg_get_int_value("phopt_retime_max_non_crit_accepts", 250)),
      m_max_queue_size(cfg_get_int_value("phopt_retime_max_queue_size", INT_MAX)),
      m_crit_range(cfg_get_int_value("phopt_rtm_crit_range", 0)),
      m_flop_range(cfg_get_int_value("phopt_retime_flop_range", 5)) {}

PHOPT_TARV_RETIME::~PHOPT_TARV_RETIME() = default;

bool PHOPT_TARV_RETIME::Run() {
  GEN_PROFILE_BINS::open_with_tag("PHOPT", "Post Route Tarv Retime", 0x7fffffff, "PHOPT");
  report_no_body("routing-register retiming");
  GEN_PROFILE_BINS::close("Post Route Tarv Retime");
  return true;
}
