// Host debug channels. A channel is a name ("PHOPT", "PHOPT::Retime", "INFER", ...) with the highest
// level at which it prints (0-4; -1 or absent: off). Printed lines are recorded per channel.
#pragma once

#include <cstdarg>
#include <map>
#include <string>
#include <utility>

// Debug level, 0 to 4; higher is more detailed.
using MSG_D_LEVEL = int;

// Prints the formatted line on the channel when the channel is enabled at that level; returns
// whether it printed.
bool msg_local_vdebug(const char* channel, MSG_D_LEVEL level, const char* format, va_list args);
bool msg_local_debug(const char* channel, MSG_D_LEVEL level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A debug message: one line bound to a channel and level. It prints when print() is called and the
// channel is enabled at that level. The statics control and query the channels.
class MSG_D {
 public:
  MSG_D() = default;
  MSG_D(const char* channel, MSG_D_LEVEL level, std::string text)
      : m_channel(channel ? channel : ""), m_level(level), m_text(std::move(text)) {}
  const std::string& get_channel() const { return m_channel; }
  MSG_D_LEVEL get_level() const { return m_level; }
  const std::string& get_text() const { return m_text; }
  // Prints the line on its channel; returns whether it printed.
  bool print() const;

  // True when the channel prints at any level.
  static bool debug_messages_enabled(const char* channel);
  // Stand-in control: enable a channel up to a level (-1 switches it off).
  static void set_channel_level(const char* channel, int level);
  static int get_channel_level(const char* channel);
  // Every enabled channel with its level, by name.
  static std::map<std::string, int> all_channel_levels();
  static void reset_channels();

 private:
  std::string m_channel;
  MSG_D_LEVEL m_level = 0;
  std::string m_text;
};
