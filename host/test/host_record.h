// What the stand-in host saw: every message posted, debug line printed, profile bin opened or closed,
// setting changed, internal error reported and host error noted. Tests read it through these
// functions; the host programs print it. Everything here is serialised by one lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host_record {

struct POSTED_MESSAGE {
  unsigned id = 0;
  int type = 0;  // 0 error, 1 info, 2 warning (the host's post types)
  std::string text;
  std::vector<POSTED_MESSAGE> sub_messages;
  std::string location;
  // Set when the message was given a source location with its identifier and gate or unit name.
  std::string location_file;
  int location_line = 0;
  std::string location_name;
};

struct DEBUG_LINE {
  std::string channel;
  int level = 0;
  std::string text;
};

struct PROFILE_EVENT {
  bool open = false;  // false: close
  std::string module;
  std::string name;   // "" for close(nullptr): every open bin closed
  std::string tag;
};

struct SETTING_CHANGE {
  std::string name;
  std::string value;
};

struct INTERNAL_ERROR {
  std::string text, module, file;
  int line = 0;
};

void add_message(POSTED_MESSAGE m);  // kept by moving it in
void add_debug_line(const DEBUG_LINE& d);
void add_profile_event(const PROFILE_EVENT& e);
void add_setting_change(const std::string& name, const std::string& value);
void add_internal_error(const INTERNAL_ERROR& e);
// A problem the host noticed in its own input (a bad setting value, ...), not an internal error.
void add_error(const std::string& text);

std::vector<POSTED_MESSAGE> messages();
// How many messages were posted; each message from the `first`-th on, handed to `visit` in posting
// order without a copy (under the record's lock: `visit` must not call back into host_record).
size_t message_count();
void visit_messages_from(size_t first, const std::function<void(const POSTED_MESSAGE&)>& visit);
std::vector<DEBUG_LINE> debug_lines();
std::vector<DEBUG_LINE> debug_lines(const std::string& channel);
std::vector<PROFILE_EVENT> profile_events();
std::vector<SETTING_CHANGE> setting_changes();
std::vector<INTERNAL_ERROR> internal_errors();
std::vector<std::string> errors();

// Echo debug lines and posted messages to standard error as they arrive (the host programs).
void set_echo(bool on);
// Where echoed records go instead of the default lines on standard error (a host program's own
// format and filter). Called under the record's lock: a sink must not call back into host_record.
struct ECHO_SINK {
  void (*message)(const POSTED_MESSAGE& m);
  void (*debug_line)(const DEBUG_LINE& d);
  void (*error)(const std::string& text);
};
void set_echo_sink(const ECHO_SINK* sink);
// Forget everything recorded (settings, debug levels and suppressions are reset by host_test::reset).
void clear();

}  // namespace host_record
