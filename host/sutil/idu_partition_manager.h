// Design partitions: each has a name and the short hierarchical path of its root instance. The root
// partition ("" path) always exists and holds everything no other partition holds; a path belongs to
// the partition with the longest root path that is the path or encloses it.
#pragma once

#include <string>
#include <vector>

struct IDU_PARTITION {
  std::string name;
  std::string short_hpath;
};

class IDU_PARTITION_MANAGER {
 public:
  // The manager; null while a test has turned it off. The arguments are accepted for the host's
  // signature.
  static IDU_PARTITION_MANAGER* get_instance(int kind = 1, bool create = false, bool unused = false);
  static void set_available(bool on);

  const IDU_PARTITION* get_partition_for_short_hpath(const std::string& short_hpath) const;
  void add_partition(const std::string& name, const std::string& short_hpath);
  void clear();

 private:
  IDU_PARTITION_MANAGER();
  std::vector<IDU_PARTITION> m_partitions;
};
