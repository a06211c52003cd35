#include "phopt_shiftreg.h"

#include "cfg.h"
#include "hdb_derived_option.h"
#include "phopt_host_info.h"
#include "phopt_msg.h"

namespace {

// The host's instance option 464 as set design-wide.
bool shift_register_option_set() {
  const HDB_DERIVED_OPTION* option = HDB_DERIVED_OPTION::get_single_option(std::string(), 464, false);
  return option && option->get_bool_value();
}

}  // namespace

PHOPT_SHIFTREG::PHOPT_SHIFTREG(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain)
    : PHOPT_ALGORITHM_BASE(strategy, domain, "Flow ShiftReg"),
      m_enabled(false),
      m_debug(cfg_get_int_value("phopt_shiftreg_debug", 0)),
      m_min_tap_distance(cfg_get_int_value("phopt_shift_reg_min_tap_distance", 8)),
      m_min_register_num(cfg_get_int_value("phopt_shift_reg_min_register_num", 32)),
      m_placement_aware_extra_regs(cfg_get_int_value("phopt_shift_reg_placement_aware_extra_regs", 1)),
      m_forward_extra_regs(cfg_get_int_value("phopt_shift_reg_forward_extra_regs", 2)),
      m_back_extra_regs(cfg_get_int_value("phopt_shift_reg_back_extra_regs", 2)),
      m_placement_aware_merge(cfg_get_int_value("phopt_shift_reg_placement_aware_merge", 0)),
      m_use_racad(cfg_get_int_value("phopt_shift_reg_use_racad", 1)) {
  const int family = phopt_host_family();
  m_enabled = (family == 25 || family == 45) && cfg_is_on("phopt_shiftreg", true) && shift_register_option_set();
}

PHOPT_SHIFTREG::~PHOPT_SHIFTREG() = default;

bool PHOPT_SHIFTREG::Run() {
  if (!m_enabled) return true;
  phopt_msg_debug("Start PHOPT shift-register inference\n");
  report_no_body("shift-register inference");
  phopt_msg_debug("Finish PHOPT shift-register inference\n");
  return true;
}
