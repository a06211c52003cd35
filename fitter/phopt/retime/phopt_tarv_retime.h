// Post-route retiming: moves plain flip-flops backwards into register slots of the routing fabric.
// The phase-32 strategy builds one per clock domain.
#pragma once

#include "phopt_algorithm_base.h"

class PHOPT_TARV_RETIME : public PHOPT_ALGORITHM_BASE {
 public:
  PHOPT_TARV_RETIME(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_TARV_RETIME() override;
  int type() const override { return PHOPT_ALGO_TARV_RETIME; }
  // Opens the profile bin "Post Route Tarv Retime" for its work; always true.
  bool Run() override;

 private:
  int m_msg_level;
  int m_max_non_crit_accepts;
  int m_max_queue_size;
  int m_crit_range;
  int m_flop_range;
};
