// DSP pipeline-register moves: the pass the phase-1 strategy builds for itself over all domains.
// It works only with "phopt_regpack" on.
#pragma once

#include "phopt_algorithm_base.h"

class PHOPT_REGPACK : public PHOPT_ALGORITHM_BASE {
 public:
  explicit PHOPT_REGPACK(PHOPT_STRATEGY* strategy);
  ~PHOPT_REGPACK() override;
  int type() const override { return PHOPT_ALGO_REGPACK; }
  // Always true.
  bool Run() override;
};
