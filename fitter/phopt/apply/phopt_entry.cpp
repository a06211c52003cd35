// The exported phase entry: brackets one phase call with its profile bin, the start and end
// messages and the two host debug settings it overrides, and runs the phase object in between.
#include <exception>
#include <memory>
#include <string>

#include "cfg.h"
#include "fitapi_msgs_common.h"
#include "gen_profile_bins.h"
#include "phopt.h"
#include "phopt_phase.h"

namespace {

const char* profile_bin_name(PHOPT_STRATEGY_TYPE type) {
  switch (type) {
    case PHOPT_STRATEGY_POST_QUENCH: return "PHOPT Post Quench";
    case PHOPT_STRATEGY_POST_APL_BLE: return "PHOPT Post APL-BLE";
    case PHOPT_STRATEGY_PRE_APL_BLE: return "PHOPT Pre APL-BLE";
    case PHOPT_STRATEGY_POST_ROUTE: return "PHOPT Post Route Tarv";
    default: return "PHOPT Unknown";
  }
}

// One host setting saved when the phase begins and put back when it ends. A setting that was not
// set is unset again rather than set to an empty text, which a later boolean read would refuse.
class PHOPT_SAVED_SETTING {
 public:
  explicit PHOPT_SAVED_SETTING(const char* name)
      : m_name(name), m_was_set(cfg_has_value(name)), m_value(cfg_get_value(name)) {}
  void restore() const {
    if (m_was_set) cfg_set_value(m_name, m_value.c_str());
    else cfg_unset_value(m_name);
  }

 private:
  const char* m_name;
  bool m_was_set;
  std::string m_value;
};

// Everything around the phase, undone on every way out: the host debug settings are restored and
// the profile bins closed also when an exception leaves the phase; the end message is posted only
// when the phase returns.
class PHOPT_PHASE_BRACKET {
 public:
  explicit PHOPT_PHASE_BRACKET(PHOPT_STRATEGY_TYPE type) : m_exceptions(std::uncaught_exceptions()) {
    GEN_PROFILE_BINS::open_with_tag("PHOPT", profile_bin_name(type), 0x7fffffff, "PHOPT");
    FITAPI_MSGS_COMMON::FITAPI_PHOPT_START().post();
    if (cfg_is_on("phopt_disable_pti_messages", type != PHOPT_STRATEGY_POST_ROUTE)) {
      m_subsystem = std::make_unique<PHOPT_SAVED_SETTING>("msg_debug_per_subsystem");
      m_pti_level = std::make_unique<PHOPT_SAVED_SETTING>("pti_debug_msg_level");
      cfg_set_value("msg_debug_per_subsystem", "on");
      cfg_set_value("pti_debug_msg_level", "1");
    }
  }
  ~PHOPT_PHASE_BRACKET() {
    if (m_subsystem) m_subsystem->restore();
    if (m_pti_level) m_pti_level->restore();
    if (std::uncaught_exceptions() == m_exceptions) {
      const int elapsed = static_cast<int>(GEN_PROFILE_BINS::get_elapsed_time(1, 0));
      FITAPI_MSGS_COMMON::FITAPI_PHOPT_END(elapsed).post();
    }
    GEN_PROFILE_BINS::close(nullptr);
  }
  PHOPT_PHASE_BRACKET(const PHOPT_PHASE_BRACKET&) = delete;
  PHOPT_PHASE_BRACKET& operator=(const PHOPT_PHASE_BRACKET&) = delete;

 private:
  int m_exceptions;
  std::unique_ptr<PHOPT_SAVED_SETTING> m_subsystem;
  std::unique_ptr<PHOPT_SAVED_SETTING> m_pti_level;
};

}  // namespace

int phopt(PHOPT_STRATEGY_TYPE type) {
  PHOPT_PHASE_BRACKET bracket(type);
  if (type == PHOPT_STRATEGY_POST_APL_BLE && !check_ble_placement()) return 0;
  PHOPT phase(type);
  return phase.phopt();
}
