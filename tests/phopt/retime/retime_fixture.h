// A design in the fitter environment with the design model and the editing singleton of one phase,
// on a chosen device family, for the retiming pass's rules and records.
#pragma once

#include <memory>

#include "../apply/apply_test_util.h"
#include "dev_device.h"

class RETIME_FIXTURE : public APPLY_FIXTURE {
 protected:
  // Makes the family's device current, then the design model and the editing singleton.
  void start(int family = 25, PHOPT_STRATEGY_TYPE phase = PHOPT_STRATEGY_POST_APL_BLE) {
    DMGR_UTILITY::set_current_device(family);
    init(phase);
    start_editing(false);
  }
  void TearDown() override {
    APPLY_FIXTURE::TearDown();
    DMGR_UTILITY::clear_current_device();
  }
};
