#include "phopt_unit.h"

#include "msg_internal_error.h"

bool PHOPT_UNIT::s_is_enabled = false;

PHOPT_UNIT::PHOPT_UNIT(PHOPT_STRATEGY* strategy, std::string* script)
    : PHOPT_ALGORITHM_BASE(strategy, all_domains(), "Unit Tester") {
  if (s_is_enabled) MSG_INTERNAL_ERROR::report("!s_is_enabled", "PHOPT", __FILE__, __LINE__);
  s_is_enabled = true;
  if (script) m_script = *script;
}

PHOPT_UNIT::~PHOPT_UNIT() { s_is_enabled = false; }

bool PHOPT_UNIT::Run() {
  report_no_body("the unit-command interpreter");
  return true;
}
