/*
 * Sends printf-style debug text to the host printer, either on the shared module channel or on a
 * named channel. A PHOPT_MSG probes its level once when built, and its print calls compare against
 * that stored level first, so a silent channel costs no call to the host.
 */
#include "phopt_msg.h"

namespace {

const char* const k_module_channel = "PHOPT";

}  // namespace

void phopt_msg_debug(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  msg_local_vdebug(k_module_channel, 2, format, ap);
  va_end(ap);
}

void phopt_msg_debug(MSG_D_LEVEL level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  msg_local_vdebug(k_module_channel, level, format, ap);
  va_end(ap);
}

PHOPT_MSG::PHOPT_MSG(const char* name)
    : m_level(-1), m_name(std::string(k_module_channel) + "::" + (name ? name : "")) {
  if (!MSG_D::debug_messages_enabled(m_name.c_str())) return;
  // Going down from 4, the first level accepted is the highest: with 4 and 3 refused and 2
  // accepted, m_level is 2.
  for (MSG_D_LEVEL level = 4; level >= 0; --level) {
    if (msg_local_debug(m_name.c_str(), level, "LevelDbg")) {
      m_level = level;
      return;
    }
  }
}

int PHOPT_MSG::vprintf(MSG_D_LEVEL level, const char* format, va_list args) {
  if (level > m_level) return 0;
  return msg_local_vdebug(m_name.c_str(), level, format, args) ? 1 : 0;
}

int PHOPT_MSG::printf(MSG_D_LEVEL level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vprintf(level, format, ap);
  va_end(ap);
  return r;
}

int PHOPT_MSG::vprintf(const char* format, va_list args) {
  if (m_level <= 1) return 0;
  return msg_local_vdebug(m_name.c_str(), 2, format, args) ? 1 : 0;
}

void PHOPT_MSG::printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
}
