// Usage tagging: a module reports that a feature was used, with a tag number and a few values
// (texts or numbers). The stand-in records every call in order.
#pragma once

#include <string>
#include <vector>

struct TAG_RECORD {
  int tag = 0;
  std::vector<std::string> values;
};

void tag_record_values(int tag, std::vector<std::string> values);

inline std::string tag_value_text(const char* v) { return v ? v : ""; }
inline std::string tag_value_text(const std::string& v) { return v; }
inline std::string tag_value_text(bool v) { return v ? "true" : "false"; }
inline std::string tag_value_text(int v) { return std::to_string(v); }
inline std::string tag_value_text(unsigned v) { return std::to_string(v); }
inline std::string tag_value_text(long v) { return std::to_string(v); }
inline std::string tag_value_text(unsigned long v) { return std::to_string(v); }
inline std::string tag_value_text(long long v) { return std::to_string(v); }
inline std::string tag_value_text(double v) { return std::to_string(v); }

template <typename... VALUES>
void tag_it(int tag, const VALUES&... values) {
  tag_record_values(tag, {tag_value_text(values)...});
}

// Stand-in queries.
std::vector<TAG_RECORD> tag_recorded();
std::vector<TAG_RECORD> tag_recorded(int tag);
