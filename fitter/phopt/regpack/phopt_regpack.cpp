#include "phopt_regpack.h"

#include "cfg.h"
#include "phopt_msg.h"

PHOPT_REGPACK::PHOPT_REGPACK(PHOPT_STRATEGY* strategy) : PHOPT_ALGORITHM_BASE(strategy, all_domains(), "Flow RegPack") {}

PHOPT_REGPACK::~PHOPT_REGPACK() = default;

bool PHOPT_REGPACK::Run() {
  if (!cfg_is_on("phopt_regpack", false)) return true;
  phopt_msg_debug("Start PHOPT DSP register unpacking\n");
  report_no_body("DSP register unpacking");
  return true;
}
