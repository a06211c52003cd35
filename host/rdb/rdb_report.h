// The compilation report: a tree of folders holding tables, in creation order. Folders and tables
// are owned by their parent folder; the report owns its root. The synthesis report's root folder is
// the current folder that synthesis steps add their sub-folders under.
#pragma once

#include <memory>
#include <string>
#include <vector>

class RDB_FOLDER_OBJECT;

class RDB_OBJECT {
 public:
  explicit RDB_OBJECT(std::string name) : m_name(std::move(name)) {}
  virtual ~RDB_OBJECT() = default;
  RDB_OBJECT(const RDB_OBJECT&) = delete;
  RDB_OBJECT& operator=(const RDB_OBJECT&) = delete;

  const std::string& get_name() const { return m_name; }
  RDB_FOLDER_OBJECT* get_parent() const { return m_parent; }
  const std::string& get_creator_module() const { return m_creator_module; }
  void set_creator_module(const std::string& module) { m_creator_module = module; }
  virtual bool is_folder() const = 0;

 private:
  friend class RDB_FOLDER_OBJECT;
  std::string m_name;
  std::string m_creator_module;
  RDB_FOLDER_OBJECT* m_parent = nullptr;
};

// A table: a title, column headings and rows of text cells. A row may be shorter than the header
// (missing trailing cells are empty); it may not be longer.
class RDB_TABLE_OBJECT : public RDB_OBJECT {
 public:
  RDB_TABLE_OBJECT(std::string title, std::vector<std::string> columns)
      : RDB_OBJECT(std::move(title)), m_columns(std::move(columns)) {}
  bool is_folder() const override { return false; }
  const std::vector<std::string>& get_columns() const { return m_columns; }
  const std::vector<std::vector<std::string>>& get_rows() const { return m_rows; }
  size_t get_row_count() const { return m_rows.size(); }
  // False (and nothing added) when the row has more cells than the table has columns; a table made
  // without columns takes any row.
  bool add_row(std::vector<std::string> row);

 private:
  std::vector<std::string> m_columns;
  std::vector<std::vector<std::string>> m_rows;
};

class RDB_FOLDER_OBJECT : public RDB_OBJECT {
 public:
  explicit RDB_FOLDER_OBJECT(std::string name) : RDB_OBJECT(std::move(name)) {}
  bool is_folder() const override { return true; }

  // Children in the order they were added.
  std::vector<RDB_OBJECT*> get_children() const;
  RDB_FOLDER_OBJECT* find_folder(const std::string& name) const;
  RDB_TABLE_OBJECT* find_table(const std::string& title) const;
  // Takes ownership; returns the object.
  RDB_FOLDER_OBJECT* add_folder(std::unique_ptr<RDB_FOLDER_OBJECT> folder);
  RDB_TABLE_OBJECT* add_table(std::unique_ptr<RDB_TABLE_OBJECT> table);
  // Takes ownership of a table made by rdb_create_table.
  RDB_TABLE_OBJECT* add_table(RDB_TABLE_OBJECT* table) { return add_table(std::unique_ptr<RDB_TABLE_OBJECT>(table)); }
  // Makes room for a table of that name: an earlier direct child table of the name is deleted, so a
  // step that reports again replaces its table instead of adding a second one.
  void prepare_table(const std::string& name);
  // Deletes a direct child; false when it is not one.
  bool remove_child(RDB_OBJECT* child);

 private:
  RDB_OBJECT* adopt(std::unique_ptr<RDB_OBJECT> child);
  std::vector<std::unique_ptr<RDB_OBJECT>> m_children;
};

class RDB_REPORT {
 public:
  explicit RDB_REPORT(const std::string& root_name = "Synthesis");
  RDB_FOLDER_OBJECT* get_root_folder() const { return m_root.get(); }
  // The folder synthesis steps report into; the root unless set otherwise.
  RDB_FOLDER_OBJECT* get_current_folder() const { return m_current; }
  void set_current_folder(RDB_FOLDER_OBJECT* folder) { m_current = folder ? folder : m_root.get(); }
  // The whole tree as indented text: folders by name, tables with their header and rows ("|"
  // between cells).
  std::string dump() const;

  // The process's report (the one the stand-in facade hands out). reset() empties it.
  static RDB_REPORT* get_default_report();
  static void reset_default_report();

 private:
  std::unique_ptr<RDB_FOLDER_OBJECT> m_root;
  RDB_FOLDER_OBJECT* m_current;
};

// The sub-folder of that name under parent; created when missing and create is set, else null.
RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* parent, const std::string& name,
                                          bool create = true);
// A free-standing table (the caller adds it to a folder or deletes it) and a row of cells.
RDB_TABLE_OBJECT* rdb_create_table(const std::string& name);
std::vector<std::string> rdb_create_row(const std::vector<std::string>& cells);
