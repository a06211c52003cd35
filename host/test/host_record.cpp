/*
 * Keeps one process-wide record of what the host was told, one list for each kind of event, and
 * can echo messages, debug lines and errors as they arrive. Writers append and then echo while
 * still holding the lock, so echoed output has the order of the record. Getters return copies,
 * which stay valid while other threads add entries. Clearing empties the lists but leaves the echo
 * switch and the sink as they were.
 */
#include "host_record.h"

#include "msg_format.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace host_record {
namespace {

// The lock guards the echo settings as well as the lists, so the sink cannot be swapped in the
// middle of an echo.
struct LOG {
  std::mutex lock;
  std::vector<POSTED_MESSAGE> messages;
  std::vector<DEBUG_LINE> debug;
  std::vector<PROFILE_EVENT> profile;
  std::vector<SETTING_CHANGE> settings;
  std::vector<INTERNAL_ERROR> internal;
  std::vector<std::string> errors;
  bool echo = false;
  // Not owned: the pointed-to sink must outlive its use here. Null selects the default lines on
  // standard error.
  const ECHO_SINK* sink = nullptr;
};

// The record is created on the first call, so it is also usable from static initialisers
// elsewhere.
LOG& log() {
  static LOG l;
  return l;
}

// Any code other than 0 and 2 is shown as Info.
const char* type_letter(int type) { return type == 0 ? "Error" : type == 2 ? "Warning" : "Info"; }

// Prints a message and then its sub-messages recursively, indented by four spaces a level, so a
// sub-message of a sub-message starts at column eight.
void echo_message(const POSTED_MESSAGE& m, int depth) {
  std::fprintf(stderr, "%*s%s (%u): %s\n", depth * 4, "", type_letter(m.type), m.id, m.text.c_str());
  for (const auto& s : m.sub_messages) echo_message(s, depth + 1);
}

}  // namespace

void add_message(POSTED_MESSAGE m) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.messages.push_back(std::move(m));
  // The parameter has been moved from, so the echo must read the stored copy. The reference holds
  // because the lock keeps other additions out.
  const POSTED_MESSAGE& kept = l.messages.back();
  // A sink receives nothing while echo is off.
  if (l.echo && l.sink) l.sink->message(kept);
  else if (l.echo) echo_message(kept, 0);
}

void add_debug_line(const DEBUG_LINE& d) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.debug.push_back(d);
  if (l.echo && l.sink) l.sink->debug_line(d);
  else if (l.echo) std::fprintf(stderr, "[%s:%d] %s\n", d.channel.c_str(), d.level, d.text.c_str());
}

void add_profile_event(const PROFILE_EVENT& e) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.profile.push_back(e);
}

void add_setting_change(const std::string& name, const std::string& value) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.settings.push_back({name, value});
}

void add_internal_error(const INTERNAL_ERROR& e) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.internal.push_back(e);
}

void add_error(const std::string& text) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  // The text is kept as msg_shorten_quotes returns it, and the echo shows that same form.
  l.errors.push_back(msg_shorten_quotes(text));
  if (l.echo && l.sink) l.sink->error(l.errors.back());
  else if (l.echo) std::fprintf(stderr, "Error: %s\n", l.errors.back().c_str());
}

// Each getter copies its whole list, and the copy is finished before the guard releases the lock.
#define HOST_RECORD_GETTER(type, fn, field) \
  std::vector<type> fn() {                  \
    LOG& l = log();                         \
    std::lock_guard<std::mutex> g(l.lock);  \
    return l.field;                         \
  }
HOST_RECORD_GETTER(POSTED_MESSAGE, messages, messages)
HOST_RECORD_GETTER(DEBUG_LINE, debug_lines, debug)
HOST_RECORD_GETTER(PROFILE_EVENT, profile_events, profile)
HOST_RECORD_GETTER(SETTING_CHANGE, setting_changes, settings)
HOST_RECORD_GETTER(INTERNAL_ERROR, internal_errors, internal)
HOST_RECORD_GETTER(std::string, errors, errors)
#undef HOST_RECORD_GETTER

size_t message_count() {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  return l.messages.size();
}

// A caller can note message_count() and pass it later to see only newer messages. A start at or
// past the end visits nothing, and clear() makes a noted position stale.
void visit_messages_from(size_t first, const std::function<void(const POSTED_MESSAGE&)>& visit) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  for (size_t i = first; i < l.messages.size(); ++i) visit(l.messages[i]);
}

std::vector<DEBUG_LINE> debug_lines(const std::string& channel) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  std::vector<DEBUG_LINE> out;
  for (const auto& d : l.debug)
    if (d.channel == channel) out.push_back(d);
  return out;
}

void set_echo(bool on) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.echo = on;
}

void set_echo_sink(const ECHO_SINK* sink) {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.sink = sink;
}

void clear() {
  LOG& l = log();
  std::lock_guard<std::mutex> g(l.lock);
  l.messages.clear();
  l.debug.clear();
  l.profile.clear();
  l.settings.clear();
  l.internal.clear();
  l.errors.clear();
}

}  // namespace host_record
