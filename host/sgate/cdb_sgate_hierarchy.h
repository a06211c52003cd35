// The hierarchy a netlist belongs to: its instance name (null at the top), the instance path text
// that gate names are shown under ("<path>|<gate name>"), and whether it uses a namespace.
#pragma once

#include <string>

#include "hdb_sgate_instance_name.h"

class CDB_HIERARCHY_BASE {
 public:
  explicit CDB_HIERARCHY_BASE(HDB_INSTANCE_NAME* name = nullptr) : m_name(name) {}
  virtual ~CDB_HIERARCHY_BASE() = default;
  HDB_INSTANCE_NAME* get_instance_name() const { return m_name; }
  void set_instance_name(HDB_INSTANCE_NAME* name) { m_name = name; }
  std::string get_instance_path() const { return m_name != nullptr ? m_name->get_hierarchy_path() : ""; }
  std::string get_short_hpath() const { return m_name != nullptr ? m_name->get_short_hpath() : ""; }
  bool uses_namespace() const { return m_uses_namespace; }
  void set_uses_namespace(bool on) { m_uses_namespace = on; }

 private:
  HDB_INSTANCE_NAME* m_name;
  bool m_uses_namespace = false;
};

class CDB_SGATE_HIERARCHY : public CDB_HIERARCHY_BASE {
 public:
  using CDB_HIERARCHY_BASE::CDB_HIERARCHY_BASE;
};
