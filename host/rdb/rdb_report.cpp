/*
 * Builds a tree of folders and tables in which each folder owns its children through unique_ptr,
 * and prints it as indented text. Additions go through adopt, which sets the parent link; lookups
 * scan direct children and return the first match. One process-wide report is made on first use
 * and replaced on reset, so pointers into it do not outlive a reset.
 */
#include "rdb_report.h"

#include <algorithm>

#include "host_test.h"

bool RDB_TABLE_OBJECT::add_row(std::vector<std::string> row) {
  // Tables from rdb_create_table have no columns and so take rows of any length. With three
  // columns, a row of two cells is stored and one of four is refused.
  if (!m_columns.empty() && row.size() > m_columns.size()) return false;
  m_rows.push_back(std::move(row));
  return true;
}

std::vector<RDB_OBJECT*> RDB_FOLDER_OBJECT::get_children() const {
  std::vector<RDB_OBJECT*> out;
  for (const auto& c : m_children) out.push_back(c.get());
  return out;
}

RDB_FOLDER_OBJECT* RDB_FOLDER_OBJECT::find_folder(const std::string& name) const {
  // A folder and a table may share a name: the is_folder test keeps them apart and makes the
  // static_cast valid.
  for (const auto& c : m_children)
    if (c->is_folder() && c->get_name() == name) return static_cast<RDB_FOLDER_OBJECT*>(c.get());
  return nullptr;
}

RDB_TABLE_OBJECT* RDB_FOLDER_OBJECT::find_table(const std::string& title) const {
  for (const auto& c : m_children)
    if (!c->is_folder() && c->get_name() == title) return static_cast<RDB_TABLE_OBJECT*>(c.get());
  return nullptr;
}

RDB_OBJECT* RDB_FOLDER_OBJECT::adopt(std::unique_ptr<RDB_OBJECT> child) {
  if (!child) return nullptr;
  // The link is set before the move, which leaves child null.
  child->m_parent = this;
  m_children.push_back(std::move(child));
  return m_children.back().get();
}

RDB_FOLDER_OBJECT* RDB_FOLDER_OBJECT::add_folder(std::unique_ptr<RDB_FOLDER_OBJECT> folder) {
  return static_cast<RDB_FOLDER_OBJECT*>(adopt(std::move(folder)));
}

RDB_TABLE_OBJECT* RDB_FOLDER_OBJECT::add_table(std::unique_ptr<RDB_TABLE_OBJECT> table) {
  return static_cast<RDB_TABLE_OBJECT*>(adopt(std::move(table)));
}

void RDB_FOLDER_OBJECT::prepare_table(const std::string& name) {
  // This destroys the old table, so pointers to it dangle afterwards; a sub-folder of the same
  // name stays.
  if (RDB_TABLE_OBJECT* old = find_table(name)) remove_child(old);
}

bool RDB_FOLDER_OBJECT::remove_child(RDB_OBJECT* child) {
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [child](const auto& c) { return c.get() == child; });
  if (it == m_children.end()) return false;
  m_children.erase(it);
  return true;
}

// m_root is declared before m_current, so the root already exists when the current folder is
// pointed at it.
RDB_REPORT::RDB_REPORT(const std::string& root_name)
    : m_root(std::make_unique<RDB_FOLDER_OBJECT>(root_name)), m_current(m_root.get()) {}

namespace {

void dump_object(const RDB_OBJECT* o, int depth, std::string& out) {
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  if (o->is_folder()) {
    out += indent + "folder " + o->get_name() + "\n";
    for (const RDB_OBJECT* c : static_cast<const RDB_FOLDER_OBJECT*>(o)->get_children())
      dump_object(c, depth + 1, out);
    return;
  }
  auto join = [](const std::vector<std::string>& cells) {
    std::string s;
    // The separator precedes each cell but the first, so empty cells stay visible: "a", "", "c"
    // gives "a||c".
    for (size_t i = 0; i < cells.size(); ++i) s += (i ? "|" : "") + cells[i];
    return s;
  };
  const auto* t = static_cast<const RDB_TABLE_OBJECT*>(o);
  out += indent + "table " + t->get_name() + "\n";
  out += indent + "  # " + join(t->get_columns()) + "\n";
  for (const auto& r : t->get_rows()) out += indent + "  " + join(r) + "\n";
}

struct DEFAULT_REPORT {
  std::unique_ptr<RDB_REPORT> report;
  DEFAULT_REPORT() {
    report = std::make_unique<RDB_REPORT>();
    // The holder is a function-local static, so the hook is registered once, at first use; a reset
    // swaps the report inside the holder.
    host_test::add_reset_hook(&RDB_REPORT::reset_default_report);
  }
};

DEFAULT_REPORT& default_report() {
  static DEFAULT_REPORT r;
  return r;
}

}  // namespace

std::string RDB_REPORT::dump() const {
  std::string out;
  dump_object(m_root.get(), 0, out);
  return out;
}

RDB_REPORT* RDB_REPORT::get_default_report() { return default_report().report.get(); }

void RDB_REPORT::reset_default_report() { default_report().report = std::make_unique<RDB_REPORT>(); }

RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* parent, const std::string& name,
                                          bool create) {
  if (!parent) return nullptr;
  if (RDB_FOLDER_OBJECT* f = parent->find_folder(name)) return f;
  if (!create) return nullptr;
  return parent->add_folder(std::make_unique<RDB_FOLDER_OBJECT>(name));
}

RDB_TABLE_OBJECT* rdb_create_table(const std::string& name) {
  return new RDB_TABLE_OBJECT(name, {});
}

std::vector<std::string> rdb_create_row(const std::vector<std::string>& cells) { return cells; }
