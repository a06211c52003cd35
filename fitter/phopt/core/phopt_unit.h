// The unit-command interpreter as a pass: a strategy whose "phopt_run_unit_script" is set runs the
// script through it. At most one interpreter exists at a time; IsEnabled() is true while one does.
#pragma once

#include <string>

#include "phopt_algorithm_base.h"

class PHOPT_UNIT : public PHOPT_ALGORITHM_BASE {
 public:
  // The script text is copied; null means none. A second interpreter while one exists is the
  // internal error "!s_is_enabled".
  PHOPT_UNIT(PHOPT_STRATEGY* strategy, std::string* script);
  ~PHOPT_UNIT() override;
  int type() const override { return PHOPT_ALGO_UNIT; }
  // Always true.
  bool Run() override;

  static bool IsEnabled() { return s_is_enabled; }
  const std::string& get_script() const { return m_script; }

 private:
  std::string m_script;
  static bool s_is_enabled;
};
