// The report tables synthesis wrote (formal-verification suggestions, black boxes ...) as JSON, for
// the program's report.
#pragma once

#include <nlohmann/json.hpp>

class RDB_FOLDER_OBJECT;

namespace memrec_host {

// Every table under the folder, depth first: its folder path from the folder itself ("/" between
// folder names), name, column headings and rows.
nlohmann::json report_tables(const RDB_FOLDER_OBJECT* folder);

}  // namespace memrec_host
