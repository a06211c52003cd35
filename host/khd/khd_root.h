// The design's hierarchical partitions. Each partition roots at an instance path (the root
// partition at ""), may be a partial-reconfiguration partition, and has a parent (the partition of
// the nearest enclosing root). An instance belongs to the partition with the longest root path that
// is the instance's path or one of its parents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hdb_instance_name.h"

class CDB_ATOM_NODE;

class KHD_PARTITION {
 public:
  KHD_PARTITION(int id, std::string name, std::string root_hpath, bool pr)
      : m_id(id), m_name(std::move(name)), m_root(std::move(root_hpath)), m_pr(pr) {}
  int get_id() const { return m_id; }
  const std::string& get_name() const { return m_name; }
  const std::string& get_root_hpath() const { return m_root; }
  bool is_pr_partition() const { return m_pr; }
  KHD_PARTITION* get_parent() const { return m_parent; }
  bool is_root_partition() const { return m_parent == nullptr; }
  // Directory of memory-initialisation files written for the partition: "<name>/mifs".
  std::string get_mif_directory_path() const { return m_name + "/mifs"; }

 private:
  friend class KHD_ROOT;
  int m_id;
  std::string m_name;
  std::string m_root;
  bool m_pr;
  KHD_PARTITION* m_parent = nullptr;
};

class KHD_ROOT {
 public:
  // The process's hierarchy root; it always holds the root partition "root" (id 0).
  static KHD_ROOT* get();
  static void reset();

  // Adds a partition rooted at an instance path; ids follow in creation order.
  KHD_PARTITION* add_partition(const std::string& name, const std::string& root_hpath, bool pr);
  // Partitions in creation order, the root partition first.
  std::vector<KHD_PARTITION*> get_partitions() const;
  KHD_PARTITION* get_partition_of(const HDB_INSTANCE_NAME& instance) const;
  KHD_PARTITION* get_root_partition() const { return m_partitions.front().get(); }

 private:
  KHD_ROOT();
  void relink();
  std::vector<std::unique_ptr<KHD_PARTITION>> m_partitions;
};

class KHD_UTILS {
 public:
  // A wire LUT at the input of a partial-reconfiguration partition: a LUT inside such a partition
  // with one connected data input whose function passes that input through and whose driver lies
  // outside the partition.
  static bool is_pr_partition_input_wirelut(const CDB_ATOM_NODE* atom);
};

// Directory path of a partition's memory-initialisation files.
inline std::string sutil_get_mif_directory_path(const KHD_PARTITION* partition) {
  return partition ? partition->get_mif_directory_path() : std::string("mifs");
}
