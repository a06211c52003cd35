// Early high-fanout duplication by load clustering: the pass the phase-1 strategy runs after register
// packing. It reads its settings when built and works only with "phopt_early_hff_dup" on.
#pragma once

#include "phopt_algorithm_base.h"

class PHOPT_QDUP : public PHOPT_ALGORITHM_BASE {
 public:
  PHOPT_QDUP(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_QDUP() override;
  int type() const override { return PHOPT_ALGO_QDUP; }
  // Always true.
  bool Run() override;
  // One duplication round. A max_fanout below 1 works by fanout distance: false at once when the
  // trigger distance is below 1 or only-comb and only-ff are both on. In fanout mode the only-comb
  // and only-ff flags are set for the call and kept. True when a copy was made.
  bool run_early_qdup(int max_fanout, bool comb_only, bool user_max_fanout, bool user_dup);

 private:
  int m_skip_margin;
  int m_cdup_skip_margin;
  int m_trigger_dist;
  int m_cluster_dist;
  int m_slide_dist;
  bool m_early_hff_dup;
  int m_iter;
  bool m_only_comb;
  bool m_only_ff;
  int m_verbosity;
  int m_cluster_method;
  bool m_report_fmax;
};
