// Conversion of register chains into LUT-RAM shift registers: appended to the phase-1 list at placer
// stage 1. Enabled only for families 25 and 45 with "phopt_shiftreg" on and the design-wide option
// 464 set; it reads its settings when built.
#pragma once

#include "phopt_algorithm_base.h"

class PHOPT_SHIFTREG : public PHOPT_ALGORITHM_BASE {
 public:
  PHOPT_SHIFTREG(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_SHIFTREG() override;
  int type() const override { return PHOPT_ALGO_SHIFTREG; }
  // Always true.
  bool Run() override;
  bool is_enabled() const { return m_enabled; }

 private:
  bool m_enabled;
  int m_debug;
  int m_min_tap_distance;
  int m_min_register_num;
  int m_placement_aware_extra_regs;
  int m_forward_extra_regs;
  int m_back_extra_regs;
  int m_placement_aware_merge;
  int m_use_racad;
};
