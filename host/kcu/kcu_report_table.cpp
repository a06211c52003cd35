/*
 * Finds or creates report tables, fills them and drops those left empty. A null folder yields a
 * null table, which the other two helpers accept and ignore, so callers can chain them unchecked.
 */
#include "kcu_report_table.h"

#include <memory>

#include "host_record.h"

RDB_TABLE_OBJECT* kcu_get_table_object(RDB_FOLDER_OBJECT* folder, const std::string& title,
                                       const std::vector<std::string>& columns) {
  if (!folder) return nullptr;
  if (RDB_TABLE_OBJECT* t = folder->find_table(title)) return t;
  return folder->add_table(std::make_unique<RDB_TABLE_OBJECT>(title, columns));
}

void kcu_add_data_row_to_report_table(const std::vector<std::string>& row, RDB_TABLE_OBJECT* table) {
  if (!table) return;
  if (!table->add_row(row))
    host_record::add_error("report table \"" + table->get_name() + "\": row of " +
                           std::to_string(row.size()) + " cells exceeds its " +
                           std::to_string(table->get_columns().size()) + " columns");
}

void kcu_check_and_remove_empty_table(RDB_TABLE_OBJECT*& table) {
  if (!table || table->get_row_count() > 0) return;
  if (RDB_FOLDER_OBJECT* parent = table->get_parent())
    parent->remove_child(table);
  else
    delete table;
  // The pointer is taken by reference, so the caller's own variable becomes null; other copies of
  // it are left dangling.
  table = nullptr;
}
