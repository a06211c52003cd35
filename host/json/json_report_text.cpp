/*
 * Dumps the report directly and only when the library throws a type error builds an escaped copy
 * of the whole tree and dumps that, so well-formed reports are not copied.
 */
#include "json_report_text.h"

#include "json_utf8_escape.h"

namespace {

nlohmann::json escaped(const nlohmann::json& j) {
  if (j.is_string()) return json::escape_invalid_utf8(j.get_ref<const std::string&>());
  if (j.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : j) out.push_back(escaped(e));
    return out;
  }
  if (j.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : j.items()) out[json::escape_invalid_utf8(key)] = escaped(value);
    return out;
  }
  // Numbers, booleans and null hold no text to escape.
  return j;
}

}  // namespace

std::string json_report_text(const nlohmann::json& report, int indent) {
  try {
    return report.dump(indent);
  } catch (const nlohmann::json::type_error&) {
    // Some string holds bytes that are not UTF-8: the copy escapes them.
    return escaped(report).dump(indent);
  }
}
