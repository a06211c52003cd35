// The facade of one compilation as the synthesis passes see it: the device family and device, the
// design's namespace, the current report (may be absent), the assignment sections, project-wide
// options, the optimisation goal per instance, the project folder, and for structured-ASIC
// migration the companion devices by family with the families migration is enabled for.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "hdb_namespace.h"
#include "sutil_device_description.h"

class RDB_REPORT;

class CMP_FACADE {
 public:
  // Optimisation goal value meaning speed.
  static constexpr int OPTIMIZATION_GOAL_SPEED = 54;

  explicit CMP_FACADE(DEV_FAMILY_ENUM family = 45);
  CMP_FACADE(const CMP_FACADE&) = delete;
  CMP_FACADE& operator=(const CMP_FACADE&) = delete;

  DEV_FAMILY_ENUM get_family() const { return m_device.family; }
  void set_family(DEV_FAMILY_ENUM family) { m_device.family = family; }
  SUTIL_DEVICE_DESCRIPTION& device() { return m_device; }
  const SUTIL_DEVICE_DESCRIPTION& device() const { return m_device; }

  HDB_NAMESPACE* get_namespace() const { return m_namespace.get(); }
  void set_namespace(HDB_SGATE_NAME_TABLE* names, HDB_INSTANCE_NAME* root);

  RDB_REPORT* get_report() const { return m_report; }
  void set_report(RDB_REPORT* report) { m_report = report; }

  // Sections by type and name; the default section (12, "") exists from construction.
  HDB_SECTION* find_section(int type, const std::string& name) const;
  HDB_SECTION* get_or_create_section(int type, const std::string& name);
  void remove_section(int type, const std::string& name);
  HDB_SECTION* get_default_section() const { return find_section(HDB_SECTION::DEFAULT_SECTION_TYPE, ""); }

  // Project-wide options (e.g. 464, 530); null when unset.
  const HDB_SGATE_OPTION* get_project_option(int option) const;
  void set_project_option(int option, int value, const std::string& text = "");

  // Optimisation goal of an instance: its own, else its nearest enclosing instance's, else the
  // project's (0 when nothing is set).
  int get_optimization_goal(const HDB_INSTANCE_NAME* name) const;
  void set_optimization_goal(const HDB_INSTANCE_NAME* name, int goal);  // null: the project's

  const std::string& get_project_dir() const { return m_project_dir; }
  void set_project_dir(const std::string& dir) { m_project_dir = dir; }

  // Structured-ASIC migration: companion devices by family, families with migration enabled.
  void set_companion_device(DEV_FAMILY_ENUM family, const SUTIL_DEVICE_DESCRIPTION& device);
  const SUTIL_DEVICE_DESCRIPTION* find_companion_device(DEV_FAMILY_ENUM family) const;
  void set_migration_enabled(DEV_FAMILY_ENUM family, bool on);
  bool is_migration_enabled(DEV_FAMILY_ENUM family) const { return m_migration.count(family) != 0; }
  const std::set<DEV_FAMILY_ENUM>& get_migration_families() const { return m_migration; }

 private:
  SUTIL_DEVICE_DESCRIPTION m_device;
  std::unique_ptr<HDB_NAMESPACE> m_namespace;
  RDB_REPORT* m_report = nullptr;
  std::map<std::pair<int, std::string>, std::unique_ptr<HDB_SECTION>> m_sections;
  std::map<int, HDB_SGATE_OPTION> m_project_options;
  std::map<unsigned, int> m_goals;  // by instance-name id
  int m_project_goal = 0;
  std::string m_project_dir = ".";
  std::map<DEV_FAMILY_ENUM, SUTIL_DEVICE_DESCRIPTION> m_companions;
  std::set<DEV_FAMILY_ENUM> m_migration;
};
