/*
 * Keeps a level for each debug channel and records the messages that the level lets through. The
 * levels sit in one process-wide map behind a mutex, shared by the setters, the queries and the
 * message functions. The variadic function and MSG_D::print both end in msg_local_vdebug, which
 * decides, formats and records.
 */
#include "msg_debug.h"

#include <map>
#include <mutex>
#include <string>

#include "host_record.h"
#include "msg_format.h"

namespace {

struct CHANNELS {
  std::mutex lock;
  std::map<std::string, int> levels;
};

// Built on first use, so it also works when called during static initialisation.
CHANNELS& channels() {
  static CHANNELS c;
  return c;
}

}  // namespace

int MSG_D::get_channel_level(const char* channel) {
  CHANNELS& c = channels();
  std::lock_guard<std::mutex> g(c.lock);
  auto it = c.levels.find(channel ? channel : "");
  // -1 means off, while level 0 is on and passes messages of level 0.
  return it == c.levels.end() ? -1 : it->second;
}

void MSG_D::set_channel_level(const char* channel, int level) {
  if (!channel) return;
  CHANNELS& c = channels();
  std::lock_guard<std::mutex> g(c.lock);
  if (level < 0)
    c.levels.erase(channel);
  else
    c.levels[channel] = level > 4 ? 4 : level;
}

std::map<std::string, int> MSG_D::all_channel_levels() {
  // Returns a copy made under the lock.
  CHANNELS& c = channels();
  std::lock_guard<std::mutex> g(c.lock);
  return c.levels;
}

void MSG_D::reset_channels() {
  CHANNELS& c = channels();
  std::lock_guard<std::mutex> g(c.lock);
  c.levels.clear();
}

bool MSG_D::debug_messages_enabled(const char* channel) { return get_channel_level(channel) >= 0; }

bool msg_local_vdebug(const char* channel, MSG_D_LEVEL level, const char* format, va_list args) {
  if (!channel || !format) return false;
  int enabled = MSG_D::get_channel_level(channel);
  // A channel at 2 passes levels 0 to 2. Formatting waits until after this test.
  if (enabled < 0 || level > enabled || level < 0) return false;
  std::string text = msg_vformat(format, args);
  // Lines arrive with or without their newline; store them without.
  while (!text.empty() && text.back() == '\n') text.pop_back();
  host_record::add_debug_line({channel, level, text});
  return true;
}

bool msg_local_debug(const char* channel, MSG_D_LEVEL level, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  bool printed = msg_local_vdebug(channel, level, format, ap);
  va_end(ap);
  return printed;
}

// Passed through "%s" so that a '%' in the text is printed as it stands.
bool MSG_D::print() const { return msg_local_debug(m_channel.c_str(), m_level, "%s", m_text.c_str()); }
