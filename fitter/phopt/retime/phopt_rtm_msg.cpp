/*
 * Keeps the channel in a function-local static, which C++ initializes once even with several
 * threads, and checks the level before formatting any text.
 */
#include "phopt_rtm_msg.h"

#include <cstdarg>

PHOPT_MSG& GetMSG() {
  static PHOPT_MSG s_channel("Retime");
  return s_channel;
}

void phopt_rtm_printf(MSG_D_LEVEL level, const char* format, ...) {
  if (!phopt_rtm_msg_enabled(level)) return;
  va_list ap;
  va_start(ap, format);
  GetMSG().vprintf(level, format, ap);
  va_end(ap);
}

bool phopt_rtm_msg_enabled(MSG_D_LEVEL level) { return level <= GetMSG().get_level(); }

PHOPT_MSG& phopt_rtm_msg() { return GetMSG(); }
