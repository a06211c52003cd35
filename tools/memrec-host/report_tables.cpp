/*
 * Flattens a tree of report folders into one JSON array by recursion, carrying the folder path
 * down and appending tables in child order.
 */
#include "report_tables.h"

#include <string>

#include "rdb_report.h"

namespace memrec_host {
namespace {

void collect(const RDB_FOLDER_OBJECT* folder, const std::string& path, nlohmann::json* out) {
  for (const RDB_OBJECT* child : folder->get_children()) {
    if (child->is_folder()) {
      // Under "A", a child folder "B" gets the path "A/B"; an empty path adds no leading slash.
      collect(static_cast<const RDB_FOLDER_OBJECT*>(child), path.empty() ? child->get_name() : path + "/" + child->get_name(),
              out);
      continue;
    }
    // Whatever is not a folder is taken to be a table, without a check.
    const auto* table = static_cast<const RDB_TABLE_OBJECT*>(child);
    out->push_back({{"folder", path}, {"table", table->get_name()}, {"columns", table->get_columns()},
                    {"rows", table->get_rows()}});
  }
}

}  // namespace

nlohmann::json report_tables(const RDB_FOLDER_OBJECT* folder) {
  nlohmann::json out = nlohmann::json::array();
  if (folder != nullptr) collect(folder, folder->get_name(), &out);
  return out;
}

}  // namespace memrec_host
