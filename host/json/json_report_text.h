// The text of a JSON report whose strings and keys may hold any bytes (names from designs): bytes
// that are not well-formed UTF-8 are escaped as "\xNN" (json_utf8_escape.h) instead of ending the
// run in the JSON library's error.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

std::string json_report_text(const nlohmann::json& report, int indent);
