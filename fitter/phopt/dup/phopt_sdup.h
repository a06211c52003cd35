// Per-clock-sector duplication of the emulation write-back flip-flops: a pass of no particular
// domain that the strategy puts first in every list. It works only with "phopt_emulation_flow" on.
#pragma once

#include "phopt_algorithm_base.h"

class PHOPT_SDUP : public PHOPT_ALGORITHM_BASE {
 public:
  explicit PHOPT_SDUP(PHOPT_STRATEGY* strategy);
  ~PHOPT_SDUP() override;
  int type() const override { return PHOPT_ALGO_SDUP; }
  // Always true.
  bool Run() override;
};
