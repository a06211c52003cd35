// Report-table helpers of the synthesis steps.
#pragma once

#include <string>
#include <vector>

#include "rdb_report.h"

// The table of that title in the folder, created with the given column headings when the folder has
// none (an existing table keeps its own headings). Null for a null folder.
RDB_TABLE_OBJECT* kcu_get_table_object(RDB_FOLDER_OBJECT* folder, const std::string& title,
                                       const std::vector<std::string>& columns);
// Appends a row; a row shorter than the header leaves its last cells empty. A row longer than the
// header is a recorded host error and is not added. Nothing happens for a null table.
void kcu_add_data_row_to_report_table(const std::vector<std::string>& row, RDB_TABLE_OBJECT* table);
// Removes a table without rows from its folder, deletes it and nulls the pointer; a table with rows
// stays.
void kcu_check_and_remove_empty_table(RDB_TABLE_OBJECT*& table);
