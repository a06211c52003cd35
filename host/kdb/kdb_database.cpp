/*
 * Maps partitions and child names to folders under the project directory and wraps what lies there
 * as models. A state yields a path, set_checks extends it with child names, and the database then
 * looks it up or creates its folders. Refusal travels as an invalid path, whose empty directory
 * string makes both database calls return null.
 */
#include "kdb_database.h"

#include <sys/stat.h>

#include "fio_file_system.h"
#include "khd_root.h"

namespace {

bool plain_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

enum class ON_DISK { NOTHING, DIRECTORY, OTHER };

ON_DISK what_is_at(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a directory comes back as OTHER and
  // create_directory_model refuses it.
  if (::lstat(path.c_str(), &st) != 0) return ON_DISK::NOTHING;
  return S_ISDIR(st.st_mode) ? ON_DISK::DIRECTORY : ON_DISK::OTHER;
}

}  // namespace

void KDB_DB_PATH::set_checks(KDB_PATH::NAMESPACE ns, const std::string& name) {
  KDB_PATH::set_checks(ns, name);
  // Nothing here sets the flag back to true, so one bad name spoils the path even when later names
  // are plain.
  if (!plain_name(name)) m_valid = false;
  m_children.push_back(name);
}

std::string KDB_DB_PATH::get_directory() const {
  if (!m_valid) return std::string();
  std::string dir = m_root;
  for (const std::string& c : m_children) dir.append("/").append(c);
  return dir;
}

std::vector<std::string> KDB_DB_PATH::get_levels() const {
  std::vector<std::string> levels;
  if (!m_valid) return levels;
  levels.push_back(m_root);
  // Each level extends the one before: root "/p/top" with children "a" and "b" gives "/p/top",
  // "/p/top/a", "/p/top/a/b".
  for (const std::string& c : m_children) {
    std::string next = levels.back();
    next.append("/").append(c);
    levels.push_back(std::move(next));
  }
  return levels;
}

KDB_DB_PATH KDB_STATE::get_path(KDB_MODEL_TRAIT trait) const {
  if (trait != 1 || !plain_name(m_partition)) return KDB_DB_PATH();
  const std::string project = FIO_FILE_SYSTEM::get_project_directory();
  std::string root = project.empty() ? std::string(".") : project;
  // Dropping the trailing slash avoids a doubled one: "/work/" with partition "top" gives
  // "/work/top", and an empty project directory gives "./top".
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  root.append("/").append(m_partition);
  return KDB_DB_PATH(root);
}

const KDB_STATE_DESCRIPTOR* KDB_STATE_DESCRIPTOR::unspecified() {
  static const KDB_STATE_DESCRIPTOR s_unspecified;
  return &s_unspecified;
}

KDB_STATE khd_get_partition_state(const KHD_PARTITION* partition, const KDB_STATE_DESCRIPTOR*) {
  return KDB_STATE(partition ? partition->get_name() : KHD_ROOT::get()->get_root_partition()->get_name());
}

KDB_DATABASE* KDB_DATABASE::get() {
  static KDB_DATABASE s_db;
  return &s_db;
}

KDB_MODEL* KDB_DATABASE::find_model(const KDB_DB_PATH& path) {
  const std::string dir = path.get_directory();
  if (dir.empty()) return nullptr;
  switch (what_is_at(dir)) {
    case ON_DISK::NOTHING:
      return nullptr;
    case ON_DISK::DIRECTORY:
      // Each successful lookup adds a new model object, so two lookups of one path return
      // different pointers.
      m_directories.push_back(std::make_unique<KDB_DIRECTORY_MODEL>(dir));
      return m_directories.back().get();
    case ON_DISK::OTHER:
      break;
  }
  m_others.push_back(std::make_unique<KDB_MODEL>(KDB_MODEL_OTHER));
  return m_others.back().get();
}

KDB_DIRECTORY_MODEL* KDB_DATABASE::create_directory_model(const KDB_DB_PATH& path) {
  const std::string dir = path.get_directory();
  if (dir.empty()) return nullptr;
  // Each missing folder level is made; anything on the way that is not a real directory refuses.
  for (const std::string& level : path.get_levels()) {
    const ON_DISK kind = what_is_at(level);
    if (kind == ON_DISK::OTHER) return nullptr;
    if (kind == ON_DISK::NOTHING && !FIO_FILE_SYSTEM::mkdir(level.c_str())) return nullptr;
  }
  // Looks again after the loop, so a model is made only if a real directory now stands at the full
  // path.
  if (what_is_at(dir) != ON_DISK::DIRECTORY) return nullptr;
  m_directories.push_back(std::make_unique<KDB_DIRECTORY_MODEL>(dir));
  return m_directories.back().get();
}
