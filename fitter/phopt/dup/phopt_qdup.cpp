#include "phopt_qdup.h"

#include "cfg.h"

PHOPT_QDUP::PHOPT_QDUP(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow QDUP"),
      m_skip_margin(cfg_get_int_value("phopt_qdup_skip_margin", 10000)),
      m_cdup_skip_margin(cfg_get_int_value("phopt_cdup_skip_margin", 1000)),
      m_trigger_dist(cfg_get_int_value("phopt_qdup_trigger_dist", 0)),
      m_cluster_dist(cfg_get_int_value("phopt_qdup_cluster_dist", 0)),
      m_slide_dist(cfg_get_int_value("phopt_qdup_slide_dist", 0)),
      m_early_hff_dup(cfg_is_on("phopt_early_hff_dup", false)),
      m_iter(cfg_get_int_value("phopt_qdup_iter", 1)),
      m_only_comb(cfg_is_on("phopt_qdup_only_comb", false)),
      m_only_ff(cfg_is_on("phopt_qdup_only_ff", false)),
      m_verbosity(cfg_get_int_value("phopt_qdup_verbosity", 0)),
      m_cluster_method(cfg_get_int_value("phopt_qdup_cluster_method", 0)),
      m_report_fmax(cfg_is_on("report_fmax_per_phase", false)) {}

PHOPT_QDUP::~PHOPT_QDUP() = default;

bool PHOPT_QDUP::Run() {
  if (m_early_hff_dup) report_no_body("early high-fanout duplication");
  return true;
}

bool PHOPT_QDUP::run_early_qdup(int max_fanout, bool comb_only, bool /*user_max_fanout*/, bool /*user_dup*/) {
  if (max_fanout < 1) {
    if (m_trigger_dist < 1 || (m_only_comb && m_only_ff)) return false;
  } else if (!comb_only) {
    m_only_comb = false;
    m_only_ff = true;
  }
  if (comb_only) {
    m_only_comb = true;
    m_only_ff = false;
  }
  report_no_body("early high-fanout duplication");
  return false;
}
