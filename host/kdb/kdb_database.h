// The project database of partition states and their models. The stand-in keeps it on the file
// system: the state of a partition is the folder named after the partition inside the project
// directory, a database path is that folder plus child names, and a directory model is a real
// directory at that path. Only plain partition and child names (no "/", not "." or "..", no
// control characters) make a path, so nothing a design names reaches outside the project folder.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fio_path.h"
#include "kdb_path_sys.h"

class KHD_PARTITION;

// A model trait; 1 is the partition's own models.
using KDB_MODEL_TRAIT = int;

// A database path: a root folder and child names, each checked by KDB_PATH::set_checks for its
// namespace. A path with a name that is not plain is invalid and names no model.
class KDB_DB_PATH {
 public:
  KDB_DB_PATH() = default;
  explicit KDB_DB_PATH(std::string root) : m_root(std::move(root)), m_valid(true) {}
  void set_checks(KDB_PATH::NAMESPACE ns, const std::string& name);
  bool is_valid() const { return m_valid; }
  // The folder on disk: the root and the children joined with "/"; empty when invalid.
  std::string get_directory() const;
  // The folders from the partition folder down to the path's own, outermost first; empty when invalid.
  std::vector<std::string> get_levels() const;

 private:
  std::string m_root;
  std::vector<std::string> m_children;
  bool m_valid = false;
};

class KDB_STATE {
 public:
  explicit KDB_STATE(std::string partition_name) : m_partition(std::move(partition_name)) {}
  const std::string& get_partition_name() const { return m_partition; }
  // "<project directory>/<partition name>" for trait 1; invalid for another trait or a partition
  // name that is not plain.
  KDB_DB_PATH get_path(KDB_MODEL_TRAIT trait) const;

 private:
  std::string m_partition;
};

// The state descriptor the host passes when no particular state is asked for.
struct KDB_STATE_DESCRIPTOR {
  static const KDB_STATE_DESCRIPTOR* unspecified();
};

// A partition's database state (the descriptor selects among states; the stand-in has one each).
KDB_STATE khd_get_partition_state(const KHD_PARTITION* partition, const KDB_STATE_DESCRIPTOR* descriptor);

enum KDB_MODEL_TYPE : int { KDB_MODEL_OTHER = 0, KDB_MODEL_DIRECTORY = 1 };

class KDB_DIRECTORY_MODEL : public KDB_MODEL {
 public:
  explicit KDB_DIRECTORY_MODEL(std::string directory) : KDB_MODEL(KDB_MODEL_DIRECTORY), m_path(std::move(directory), "") {}
  const FIO_PATH& get_fio_path() const { return m_path; }

 private:
  FIO_PATH m_path;
};

class KDB_DATABASE {
 public:
  static KDB_DATABASE* get();
  // The model at the path: a directory model for a real directory (never a link), a model of
  // another kind for anything else that exists there, null when nothing exists or the path is
  // invalid. The database owns what it returns; get_type() tells a directory model
  // (KDB_MODEL_DIRECTORY).
  KDB_MODEL* find_model(const KDB_DB_PATH& path);
  // Creates the directory (and the partition folder above it) when nothing is there; null when the
  // path is invalid, something else is in the way or the folder cannot be made.
  KDB_DIRECTORY_MODEL* create_directory_model(const KDB_DB_PATH& path);

 private:
  // Kept apart: the host's model base has no virtual destructor.
  std::vector<std::unique_ptr<KDB_DIRECTORY_MODEL>> m_directories;
  std::vector<std::unique_ptr<KDB_MODEL>> m_others;
};
