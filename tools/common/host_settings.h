// The settings the host programs know: one table, from which the check of the command line's
// settings, --list-settings and the documentation come.
#pragma once

#include <string>
#include <vector>

namespace host_program {

// TRICKS: a trick script ("roll ; mdup -mi 30"), whose tricks each begin with a trick word.
enum class SETTING_TYPE { BOOL, INT, TEXT, TRICKS };

struct SETTING_INFO {
  const char* key;
  SETTING_TYPE type;
  const char* default_text;  // "depends" when the reader computes it
  const char* range;         // "" for any value of the type
  const char* meaning;
};

const std::vector<SETTING_INFO>& known_settings();
const SETTING_INFO* find_setting(const std::string& key);
// The known key nearest to key by edit distance.
std::string closest_setting(const std::string& key);
// "" when value suits the setting, else what was expected ("a boolean (on/off, ...)").
std::string check_setting_value(const SETTING_INFO& setting, const std::string& value);
// One line per setting: key, type, default, range, meaning.
std::string list_settings();

}  // namespace host_program
