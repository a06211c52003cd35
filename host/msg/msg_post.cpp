/*
 * Builds messages, copies them into the host's log, and keeps the suppressed ids and the
 * registered ids. Text flows from fill_args through placeholder substitution into the message, and
 * post() then turns the message and its sub-messages into a record. The id registry is shared by
 * all registrars and guarded by one mutex; the suppression list has no lock.
 */
#include "msg_post.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "host_record.h"

// Sub-messages are owned, so deleting a message deletes the whole tree below it.
MSG_POST::~MSG_POST() {
  for (MSG_POST* s : m_subs) delete s;
}

// Only the letter after the last slash decides: "Bad pin/E_PIN" shows as "Bad pin", while "a/b"
// and a text ending in a slash stay whole.
std::string MSG_POST::get_display_text() const {
  size_t slash = m_text.rfind('/');
  if (slash == std::string::npos || slash + 1 >= m_text.size()) return m_text;
  char c = m_text[slash + 1];
  if (c != 'E' && c != 'I' && c != 'W') return m_text;
  return m_text.substr(0, slash);
}

void MSG_POST::set_location(const MSG_LOCATION& location, const std::string& file_identifier,
                            const std::string& text, const std::string& name) {
  m_location_file = file_identifier.empty() ? location.file : file_identifier;
  m_location_line = location.line;
  m_location_text = text;
  m_location_name = name;
  m_location = m_location_file;
  if (location.line > 0) m_location += ":" + std::to_string(location.line);
}

void MSG_POST::add_sub_message(MSG_POST* sub) {
  if (sub) m_subs.push_back(sub);
}

namespace {

// Copies the message recursively, so the record does not depend on the object's lifetime. A null
// form among the sub-messages is dropped together with everything below it.
host_record::POSTED_MESSAGE to_record(const MSG_POST& m) {
  host_record::POSTED_MESSAGE r;
  r.id = m.get_id();
  r.type = m.get_type();
  r.text = m.get_text();
  r.location = m.get_location();
  r.location_file = m.get_location_file();
  r.location_line = m.get_location_line();
  r.location_name = m.get_location_name();
  r.sub_messages.reserve(m.get_sub_messages().size());  // the record keeps this vector as it is
  for (const MSG_POST* s : m.get_sub_messages())
    if (!s->is_null()) r.sub_messages.push_back(to_record(*s));
  return r;
}

}  // namespace

void MSG_POST::post() const {
  if (is_null()) return;
  host_record::add_message(to_record(*this));
}

// Null pointers in the list are tolerated. The list is cleared at the end because its pointers are
// dangling after the deletes.
void msg_post_and_delete_list(std::list<MSG_POST*>& list) {
  for (MSG_POST* m : list) {
    if (m) m->post();
    delete m;
  }
  list.clear();
}

// Replaces by number and ignores the conversion letter. A placeholder whose number exceeds the
// list is copied as it stands: with one argument, "%1!s! %2!s!" keeps "%2!s!".
std::string msg_substitute_args(const char* format, const std::vector<std::string>& args) {
  std::string out;
  if (!format) return out;
  for (const char* p = format; *p;) {
    // %N!c!
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[2] == '!' && p[3] && p[4] == '!') {
      size_t n = static_cast<size_t>(p[1] - '1');
      if (n < args.size()) {
        out += args[n];
        p += 5;
        continue;
      }
    }
    out += *p++;
  }
  return out;
}

// Works in two passes because va_arg needs the type of each argument in number order, while a
// format may use "%2!s!" before "%1!d!". If a number appears twice, its last conversion letter
// counts.
void MSG_BASE::vfill_args(const char* format, va_list args) {
  // Find the conversion of each argument number used.
  char conv[9] = {0};
  int max_n = 0;
  for (const char* p = format; p && *p; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[2] == '!' && p[3] && p[4] == '!') {
      int n = p[1] - '0';
      conv[n - 1] = p[3];
      max_n = std::max(max_n, n);
    }
  }
  std::vector<std::string> texts;
  for (int i = 0; i < max_n; ++i) {
    switch (conv[i]) {
      case 'd':
        texts.push_back(std::to_string(va_arg(args, int)));
        break;
      case 'u':
        texts.push_back(std::to_string(va_arg(args, unsigned)));
        break;
      // Every letter but d and u is read as const char*. So is a number skipped below the highest
      // one used, which still consumes an argument.
      default: {
        const char* s = va_arg(args, const char*);
        texts.push_back(s ? s : "");
      }
    }
  }
  m_text = msg_substitute_args(format, texts);
}

void MSG_BASE::fill_args(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfill_args(format, ap);
  va_end(ap);
}

MSG_INDEX* MSG_INDEX::get_default_index() {
  static MSG_INDEX index;
  return &index;
}

bool MSG_INDEX::is_suppressed(unsigned id) const {
  return std::find(m_suppressed.begin(), m_suppressed.end(), id) != m_suppressed.end();
}

// An id is stored at most once, so a single erase is enough to lift the suppression.
void MSG_INDEX::suppress(unsigned id, bool on) {
  auto it = std::find(m_suppressed.begin(), m_suppressed.end(), id);
  if (on && it == m_suppressed.end()) m_suppressed.push_back(id);
  if (!on && it != m_suppressed.end()) m_suppressed.erase(it);
}

void MSG_INDEX::clear() { m_suppressed.clear(); }

namespace {

struct REGISTRY {
  std::mutex lock;
  std::map<unsigned, int> types;
};

// Created on first use, so a registrar that is itself a static object in another file finds it
// ready.
REGISTRY& registry() {
  static REGISTRY r;
  return r;
}

}  // namespace

MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const unsigned* ids, const int* types, int count) {
  REGISTRY& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (int i = 0; i < count; ++i) {
    if (!r.types.emplace(ids[i], types[i]).second) {
      // The lock is held here and is not recursive, so this call must not lead back into the
      // registry.
      host_record::add_error("message id " + std::to_string(ids[i]) + " registered twice");
      continue;
    }
    // Only ids this registrar really added are remembered, so its destructor leaves the first
    // owner's entry of a duplicate id in place.
    m_ids.push_back(ids[i]);
  }
}

MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR() {
  REGISTRY& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  for (unsigned id : m_ids) r.types.erase(id);
}

int MSG_ID_REGISTRAR::registered_type(unsigned id) {
  REGISTRY& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.types.find(id);
  return it == r.types.end() ? -1 : it->second;
}

int MSG_ID_REGISTRAR::registered_count() {
  REGISTRY& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  return static_cast<int>(r.types.size());
}
