// Debug output of the optimiser. phopt_msg_debug prints on the module channel "PHOPT"; PHOPT_MSG is a
// named channel "PHOPT::<name>" ("Retime", "Verify") whose level is probed once from the host when
// the object is built, so a later change of the host's debug settings is not seen by that object.
// All text goes through the host printer msg_local_vdebug; nothing here fails.
#pragma once

#include <cstdarg>
#include <string>

#include "msg_debug.h"

// The module channel at level 2.
void phopt_msg_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The module channel at the given level (the host decides whether it is shown).
void phopt_msg_debug(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));

class PHOPT_MSG {
 public:
  // Channel "PHOPT::" + name; its level is the highest of 4..0 at which the host prints the probe
  // text "LevelDbg", or -1 when the channel is off.
  explicit PHOPT_MSG(const char* name);
  ~PHOPT_MSG() = default;
  PHOPT_MSG(const PHOPT_MSG&) = delete;
  PHOPT_MSG& operator=(const PHOPT_MSG&) = delete;

  // Nothing (0) when level exceeds the channel's level; otherwise the printer's result (1 printed).
  int printf(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int vprintf(MSG_D_LEVEL level, const char* format, va_list args);
  // Level 2, when the channel's level is above 1.
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprintf(const char* format, va_list args);

  int get_level() const { return m_level; }
  const std::string& get_name() const { return m_name; }

 private:
  int m_level;
  std::string m_name;
};
