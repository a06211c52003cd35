/*
 * Collects trial counters per trick in one process-wide map and prints them as a JSON object.
 * Callers count by writing through the reference they get for a generator, and the report later
 * walks the same map in name order. A reset destroys the entries, so a reference obtained before
 * it must not be used afterwards.
 */
#include "phopt_apply_stats.h"

#include "phopt_soln_generator.h"

#include <cctype>

namespace {
std::map<std::string, PHOPT_TRICK_STATS>& table() {
  static std::map<std::string, PHOPT_TRICK_STATS> s_table;
  return s_table;
}
}  // namespace

PHOPT_TRICK_STATS& PHOPT_APPLY_STATS::of(const PHOPT_SOLN_GENERATOR* gen) {
  // Looking up a new name inserts zeroed counters, so a trick that was only looked up still
  // appears in the report.
  return table()[gen && !gen->m_trick.empty() ? gen->m_trick : std::string("other")];
}

const std::map<std::string, PHOPT_TRICK_STATS>& PHOPT_APPLY_STATS::all() { return table(); }

void PHOPT_APPLY_STATS::reset() { table().clear(); }

int PHOPT_APPLY_STATS::TRIAL_SCOPE::s_open = 0;

const char* phopt_report_trick_stats() {
  static std::string s_text;
  s_text = "{";
  bool first = true;
  for (const auto& [name, s] : table()) {
    // Trick names are script words or fixed names: letters, digits, "_" and "/" only.
    std::string key;
    for (char c : name)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '/') key += c;
    s_text += (first ? "\"" : ",\"") + key + "\":{\"drivers_visited\":" + std::to_string(s.offered) +
              ",\"drivers_taken\":" + std::to_string(s.taken) + ",\"solutions_tried\":" + std::to_string(s.tried) +
              ",\"accepted\":" + std::to_string(s.accepted) + ",\"undone\":" + std::to_string(s.undone) +
              ",\"cost_gain\":" + std::to_string(s.cost_gain) + ",\"kept_worse\":" + std::to_string(s.kept_worse) +
              ",\"nested_cost_gain\":" + std::to_string(s.nested_cost_gain) + "}";
    first = false;
  }
  s_text += "}";
  return s_text.c_str();
}

void phopt_reset_trick_stats() { PHOPT_APPLY_STATS::reset(); }
