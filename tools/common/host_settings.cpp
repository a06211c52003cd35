#include "host_settings.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "cfg.h"

namespace host_program {
namespace {

size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The words a trick begins with: a trick is the first of them its text begins with.
constexpr const char* k_trick_words[] = {"rdup", "roll", "move", "dup", "mdup", "bdup", "resyn"};

std::string trimmed(const std::string& text) {
  const size_t from = text.find_first_not_of(' ');
  return from == std::string::npos ? std::string() : text.substr(from, text.find_last_not_of(' ') + 1 - from);
}

// "" when every trick of the script (separated by ';', blanks around it and empty tricks ignored,
// one leading quote dropped) begins with a trick word, else what was expected, naming the first
// word of the first trick that does not (a long word by its beginning only).
std::string check_tricks(const std::string& value) {
  const std::string text = !value.empty() && value.front() == '"' ? value.substr(1) : value;
  for (size_t from = 0; from <= text.size();) {
    const size_t end = std::min(text.find(';', from), text.size());
    const std::string trick = trimmed(text.substr(from, end - from));
    from = end + 1;
    if (trick.empty() || std::any_of(std::begin(k_trick_words), std::end(k_trick_words),
                                     [&](const char* w) { return trick.rfind(w, 0) == 0; }))
      continue;
    const std::string word = trick.substr(0, trick.find(' '));
    std::string expected = "a list of tricks (\"" + (word.size() > 40 ? word.substr(0, 40) + "..." : word) + "\" is none of";
    for (const char* w : k_trick_words) expected += std::string(w == k_trick_words[0] ? " " : ", ") + w;
    return expected + ")";
  }
  return "";
}

const char* type_name(SETTING_TYPE type) {
  return type == SETTING_TYPE::BOOL ? "bool" : type == SETTING_TYPE::INT ? "int" : "text";
}

}  // namespace

const SETTING_INFO* find_setting(const std::string& key) {
  for (const SETTING_INFO& s : known_settings())
    if (key == s.key) return &s;
  return nullptr;
}

std::string closest_setting(const std::string& key) {
  std::string best;
  size_t best_distance = SIZE_MAX;
  for (const SETTING_INFO& s : known_settings()) {
    const size_t d = edit_distance(key, s.key);
    if (d < best_distance) {
      best_distance = d;
      best = s.key;
    }
  }
  return best;
}

std::string check_setting_value(const SETTING_INFO& setting, const std::string& value) {
  if (setting.type == SETTING_TYPE::BOOL) {
    bool b = false;
    return cfg_parse_bool(value, &b) ? "" : "a boolean (on/off, true/false, yes/no, 1/0)";
  }
  if (setting.type == SETTING_TYPE::INT) {
    int v = 0;
    // A range is "lo..hi", or "..hi" for an upper bound only.
    int lo = INT_MIN, hi = INT_MAX;
    const bool ranged = std::sscanf(setting.range, "%d..%d", &lo, &hi) == 2;
    const bool capped = !ranged && std::sscanf(setting.range, "..%d", &hi) == 1;
    const bool ok = cfg_parse_int(value, &v) && v >= lo && v <= hi;
    if (ok) return "";
    if (capped) return "an integer of at most " + std::to_string(hi);
    return ranged ? "an integer from " + std::to_string(lo) + " to " + std::to_string(hi) : "an integer";
  }
  if (setting.type == SETTING_TYPE::TRICKS) return check_tricks(value);
  return "";
}

std::string list_settings() {
  std::string out;
  for (const SETTING_INFO& s : known_settings()) {
    out += s.key;
    out += "  ";
    out += type_name(s.type);
    out += "  default ";
    out += *s.default_text ? s.default_text : "(empty)";
    if (*s.range && s.type != SETTING_TYPE::BOOL) out += std::string("  range ") + s.range;
    out += "  " + std::string(s.meaning) + "\n";
  }
  return out;
}

}  // namespace host_program
