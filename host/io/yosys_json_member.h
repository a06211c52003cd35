// A member of a JSON object by reference: `value(key, object())` would copy the member (the whole
// cell list of a module, every cell's connections on each port read).
#pragma once

#include <nlohmann/json.hpp>

// The member `key` of `obj`, or an empty object when it has none; throws as nlohmann's value() does
// when `obj` is not an object.
inline const nlohmann::json& yosys_json_member(const nlohmann::json& obj, const char* key) {
  static const nlohmann::json s_empty = nlohmann::json::object();
  if (!obj.is_object()) {
    (void)obj.value(key, nlohmann::json::object());  // throws the type error
    return s_empty;
  }
  auto it = obj.find(key);
  return it == obj.end() ? s_empty : *it;
}
