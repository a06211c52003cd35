// Host settings variables: a process-wide store of name -> text, read by name with a default.
//
// The store is usable from a library's static initialiser (it is a function-local static), so a
// deliverable can read its load-time settings while it is being loaded. Boolean syntax accepted:
// on/off, true/false, yes/no, 1/0 (case-insensitive). A value that does not parse as the type asked
// for is reported as a host error message naming where the value came from, and the default is used.
#pragma once

#include <map>
#include <string>

bool cfg_is_on(const char* name, bool default_value);
int cfg_get_int_value(const char* name, int default_value);
// An integer setting that must lie in [lo, hi]; a malformed or out-of-range value is a host error
// naming the setting and where it was set, and the default is used.
int cfg_get_int_in_range(const char* name, int default_value, int lo, int hi);
// Reports a set value that its reader cannot use, as the typed getters do: a host error naming the
// setting, its value and where it was set, ending "the default is used".
void cfg_report_bad_value(const char* name, const char* expected);
// The setting's text, or "" when it is not set.
std::string cfg_get_value(const char* name);
void cfg_set_value(const char* name, const char* value);

// Stand-in extensions used by the host programs and the tests.
bool cfg_has_value(const char* name);
void cfg_unset_value(const char* name);
// Sets a value and records where it came from ("file:line" or "--set"), for error reports.
void cfg_set_value_from(const char* name, const char* value, const std::string& origin);
// Where the setting's value came from ("file:line", "--set"); "" when unset or set without one.
std::string cfg_get_origin(const char* name);
// Reads "key = value" lines ('#' starts a comment). Throws CFG_FILE_ERROR naming file and line on a
// malformed line; nothing of the file is applied then.
void cfg_load_settings_file(const std::string& path);
// Parses "KEY=VALUE"; throws CFG_FILE_ERROR with the origin on a malformed text.
void cfg_set_from_assignment(const std::string& assignment, const std::string& origin);
bool cfg_parse_bool(const std::string& text, bool* value);
bool cfg_parse_int(const std::string& text, int* value);
std::map<std::string, std::string> cfg_all_values();
void cfg_clear_all();

#include <stdexcept>
// The text is shown with long quoted values shortened (msg_shorten_quotes).
class CFG_FILE_ERROR : public std::runtime_error {
 public:
  explicit CFG_FILE_ERROR(const std::string& text);
};
