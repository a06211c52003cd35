/*
 * Keeps the process-wide settings as a map from name to text plus origin, behind one mutex. Typed
 * getters copy an entry out under the lock and parse the copy; text that does not parse adds a
 * host error and yields the caller's default. Settings files and KEY=VALUE texts are split and
 * checked here, then stored through the same setter as direct calls, which also notes the change
 * in the host record.
 */
#include "cfg.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "fio_file_system.h"
#include "host_record.h"
#include "msg_format.h"

namespace {

struct SETTING {
  std::string value;
  std::string origin;
};

struct STORE {
  std::mutex lock;
  std::map<std::string, SETTING> values;
};

STORE& store() {
  static STORE s;
  return s;
}

std::string trim(const std::string& s) {
  // The casts below matter: std::isspace is undefined for negative values, which a plain char can
  // hold for bytes above 127.
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Copies the entry instead of returning a pointer, so callers can parse and report after the lock
// is released, whatever other threads then set or erase. On a null or unset name, out is left
// untouched.
bool lookup(const char* name, SETTING* out) {
  if (!name) return false;
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.values.find(name);
  if (it == s.values.end()) return false;
  *out = it->second;
  return true;
}

void report_bad_value(const char* name, const SETTING& st, const char* expected) {
  std::string where = st.origin.empty() ? std::string() : st.origin + ": ";
  host_record::add_error(where + "setting \"" + name + "\" has the value \"" + st.value + "\", which is not " +
                         expected + "; the default is used");
}

}  // namespace

// Writes value only on success, which lets callers pass an uninitialised variable. Text such as "
// Yes " is trimmed and lowered to "yes" first.
bool cfg_parse_bool(const std::string& text, bool* value) {
  std::string t = trim(text);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  if (t == "on" || t == "true" || t == "yes" || t == "1") {
    *value = true;
    return true;
  }
  if (t == "off" || t == "false" || t == "no" || t == "0") {
    *value = false;
    return true;
  }
  return false;
}

bool cfg_parse_int(const std::string& text, int* value) {
  std::string t = trim(text);
  // Without this test an empty text would pass as 0, because strtol converts nothing and leaves
  // end on the terminator.
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 takes the radix from the prefix: "0x10" gives 16 and "010" gives 8, not 10. A
  // successful strtol does not clear errno, hence the reset above.
  long v = std::strtol(t.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool cfg_is_on(const char* name, bool default_value) {
  SETTING st;
  if (!lookup(name, &st)) return default_value;
  bool v;
  if (cfg_parse_bool(st.value, &v)) return v;
  report_bad_value(name, st, "a boolean (on/off, true/false, yes/no, 1/0)");
  return default_value;
}

int cfg_get_int_value(const char* name, int default_value) {
  SETTING st;
  if (!lookup(name, &st)) return default_value;
  int v;
  if (cfg_parse_int(st.value, &v)) return v;
  report_bad_value(name, st, "an integer");
  return default_value;
}

int cfg_get_int_in_range(const char* name, int default_value, int lo, int hi) {
  SETTING st;
  if (!lookup(name, &st)) return default_value;
  int v;
  // Malformed and out-of-range text share one report: with lo 1 and hi 8, both "9" and "x" give
  // the default. The default itself is not checked against the range.
  if (cfg_parse_int(st.value, &v) && v >= lo && v <= hi) return v;
  const std::string expected = "an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
  report_bad_value(name, st, expected.c_str());
  return default_value;
}

CFG_FILE_ERROR::CFG_FILE_ERROR(const std::string& text) : std::runtime_error(msg_shorten_quotes(text)) {}

void cfg_report_bad_value(const char* name, const char* expected) {
  SETTING st;
  if (lookup(name, &st)) report_bad_value(name, st, expected);
}

std::string cfg_get_value(const char* name) {
  SETTING st;
  return lookup(name, &st) ? st.value : std::string();
}

std::string cfg_get_origin(const char* name) {
  SETTING st;
  return lookup(name, &st) ? st.origin : std::string();
}

bool cfg_has_value(const char* name) {
  SETTING st;
  return lookup(name, &st);
}

void cfg_set_value_from(const char* name, const char* value, const std::string& origin) {
  if (!name) return;
  {
    STORE& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    // Replaces text and origin together, so an old origin does not outlive its value. A null value
    // is stored as empty text and still counts as set.
    s.values[name] = SETTING{value ? value : "", origin};
  }
  // Runs after the inner block has released the lock, so the store is not held while the change is
  // recorded.
  host_record::add_setting_change(name, value ? value : "");
}

void cfg_set_value(const char* name, const char* value) { cfg_set_value_from(name, value, std::string()); }

void cfg_unset_value(const char* name) {
  if (!name) return;
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.values.erase(name);
}

std::map<std::string, std::string> cfg_all_values() {
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  std::map<std::string, std::string> out;
  for (auto& [k, v] : s.values) out[k] = v.value;
  return out;
}

void cfg_clear_all() {
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.values.clear();
}

namespace {

bool valid_key(const std::string& key) {
  if (key.empty()) return false;
  for (unsigned char c : key)
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == ':' || c == '-')) return false;
  return true;
}

}  // namespace

void cfg_set_from_assignment(const std::string& assignment, const std::string& origin) {
  // Splits at the first '=', so "a=b=c" sets a to "b=c". A '#' is kept here, unlike in a settings
  // file.
  size_t eq = assignment.find('=');
  std::string key = eq == std::string::npos ? std::string() : trim(assignment.substr(0, eq));
  if (eq == std::string::npos || !valid_key(key))
    throw CFG_FILE_ERROR(origin + ": expected KEY=VALUE, got \"" + assignment + "\"");
  cfg_set_value_from(key.c_str(), trim(assignment.substr(eq + 1)).c_str(), origin);
}

void cfg_load_settings_file(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw CFG_FILE_ERROR(path + ": is a directory, not a settings file");
  std::string text, what;
  int at = 0;
  if (!FIO_FILE_SYSTEM::read_text_file(path, &text, &what, &at)) {
    if (what == "cannot open the file") throw CFG_FILE_ERROR(path + ": cannot open settings file");
    throw CFG_FILE_ERROR(path + (at > 0 ? ":" + std::to_string(at) : std::string()) + ": " + what);
  }
  std::istringstream in(text);
  // Lines are collected first and stored only after the whole file has parsed, so a malformed line
  // throws before the store changes.
  std::vector<std::pair<std::string, std::string>> parsed;
  std::vector<std::string> origins;
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    size_t hash = line.find('#');
    // Cuts at the first '#' even inside a value: "c = a#b" sets c to "a".
    if (hash != std::string::npos) line.erase(hash);
    std::string t = trim(line);
    if (t.empty()) continue;
    std::string origin = path + ":" + std::to_string(lineno);
    size_t eq = t.find('=');
    std::string key = eq == std::string::npos ? std::string() : trim(t.substr(0, eq));
    if (eq == std::string::npos || !valid_key(key))
      throw CFG_FILE_ERROR(origin + ": expected \"key = value\", got \"" + t + "\"");
    parsed.emplace_back(key, trim(t.substr(eq + 1)));
    origins.push_back(origin);
  }
  // Applied in file order, so the last line wins when a key repeats.
  for (size_t i = 0; i < parsed.size(); ++i)
    cfg_set_value_from(parsed[i].first.c_str(), parsed[i].second.c_str(), origins[i]);
}
