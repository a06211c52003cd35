// The pass that runs the apply-loop tricks of a phase: one over all domains in phases 2, 4 and 8 and
// at the end of phase 1, one per domain and iteration in phases 1 and 16. Its four phase switches
// are read when it is built.
#pragma once

#include "phopt_algorithm_base.h"

class PHOPT_DISPATCH : public PHOPT_ALGORITHM_BASE {
 public:
  PHOPT_DISPATCH(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_DISPATCH() override;
  int type() const override { return PHOPT_ALGO_DISPATCH; }
  // Families 15, 25, 45 and 47 only; a per-domain dispatcher stops by the look-back rule before
  // anything else. Always true.
  bool Run() override;
  // Internal family 15, 25, 45 or 47.
  static bool family_supported(int family);

 private:
  bool m_run_post_quench;
  bool m_run_post_route;
  bool m_run_post_ble;
  bool m_run_pre_apl;
};
