// Hierarchical instance name of an atom: the path from the root, components separated by '|'
// ("top|sub|reg"). The short path is the last component. Names need not be unique in a netlist.
#pragma once

#include <string>

class HDB_NAMESPACE;

class HDB_INSTANCE_NAME {
 public:
  HDB_INSTANCE_NAME() = default;
  explicit HDB_INSTANCE_NAME(std::string hpath) : m_hpath(std::move(hpath)) {}

  // Full path from the root.
  const std::string& get_hpath_to_root() const { return m_hpath; }
  // Last path component.
  std::string get_short_hpath() const;
  // Path of the parent instance ("" at the root).
  std::string get_parent_hpath() const;
  bool is_empty() const { return m_hpath.empty(); }
  void set(std::string hpath) { m_hpath = std::move(hpath); }

  // Path of a child of this instance.
  HDB_INSTANCE_NAME make_child(const std::string& leaf) const;

  bool operator==(const HDB_INSTANCE_NAME& o) const { return m_hpath == o.m_hpath; }

  static constexpr char SEPARATOR = '|';

 private:
  std::string m_hpath;
};
