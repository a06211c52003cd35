// Host debug channels. A channel is a name ("PHOPT", "PHOPT::Retime", "INFER", ...) with the highest
// level at which it prints (0-4; -1 or absent: off). Printed lines are recorded per channel.
#pragma once

#include <cstdarg>
#include <map>
#include <string>

// Debug level, 0 to 4; higher is more detailed.
using MSG_D_LEVEL = int;

// Prints the formatted line on the channel when the channel is enabled at that level; returns
// whether it printed.
bool msg_local_vdebug(const char* channel, MSG_D_LEVEL level, const char* format, va_list args);
bool msg_local_debug(const char* channel, MSG_D_LEVEL level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

class MSG_D {
 public:
  // True when the channel prints at any level.
  static bool debug_messages_enabled(const char* channel);
  // Stand-in control: enable a channel up to a level (-1 switches it off).
  static void set_channel_level(const char* channel, int level);
  static int get_channel_level(const char* channel);
  // Every enabled channel with its level, by name.
  static std::map<std::string, int> all_channel_levels();
  static void reset_channels();
};
