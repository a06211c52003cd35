// Namespaces, assignment sections and assignment creation of the synthesis side.
//   HDB_NAMESPACE: the instance names under one root (the design's top instance).
//   HDB_SECTION: a section of assignments by type and name; the default section is type 12, "".
//   hdb_create_assignment: makes a per-instance assignment from a creation record; the assignment is
//   kept and its value becomes readable as that option on the target name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hdb_sgate_option.h"

class HDB_NAMESPACE {
 public:
  HDB_NAMESPACE(HDB_SGATE_NAME_TABLE* names, HDB_INSTANCE_NAME* root) : m_names(names), m_root(root) {}
  // The namespace with its root in place (this host keeps every namespace rooted).
  HDB_NAMESPACE* get_rooted_at() { return m_root != nullptr ? this : nullptr; }
  HDB_INSTANCE_NAME* get_root() const { return m_root; }
  // The name at '|'-separated `path` below `from` (the root when null); null when absent. The flag
  // and the depth argument are accepted for the host's signature.
  HDB_INSTANCE_NAME* find_in_descendants(const std::string& path, bool unused = false, int depth = 1,
                                         HDB_INSTANCE_NAME* from = nullptr) const;
  HDB_SGATE_NAME_TABLE* get_name_table() const { return m_names; }

 private:
  HDB_SGATE_NAME_TABLE* m_names;
  HDB_INSTANCE_NAME* m_root;
};

class CMP_FACADE;

class HDB_SECTION {
 public:
  static constexpr int DEFAULT_SECTION_TYPE = 12;
  HDB_SECTION(int type, std::string name) : m_type(type), m_name(std::move(name)) {}
  int get_type() const { return m_type; }
  const std::string& get_name() const { return m_name; }
  // Options set on the section; null when unset.
  const HDB_SGATE_OPTION* get_single_option(int option) const;
  void set_option(int option, int value, const std::string& text = "");

  // The facade's section of that type and name, or null.
  static HDB_SECTION* find_section(const CMP_FACADE* facade, int type, const char* name);

 private:
  int m_type;
  std::string m_name;
  std::map<int, HDB_SGATE_OPTION> m_options;
};

// What a created assignment is: record kind, option, target instance, value text and two settings.
struct HDB_CREATE_ASGN_INFO {
  int record_kind = 0;
  int option = 0;
  HDB_INSTANCE_NAME* target = nullptr;
  std::string value;
  bool flag_a = false;
  bool flag_b = false;
  std::string section_name;
  std::string entity;
};
struct HDB_ASGN_ARGUMENTS {
  std::string tag;
};

class HDB_ASSIGNMENT {
 public:
  explicit HDB_ASSIGNMENT(HDB_CREATE_ASGN_INFO info) : m_info(std::move(info)) {}
  const HDB_CREATE_ASGN_INFO& get_info() const { return m_info; }
  void set_flag(int flag, HDB_NAMESPACE* ns);
  bool has_flag(int flag) const { return flag >= 0 && flag < 32 && ((m_flags >> flag) & 1u); }

 private:
  HDB_CREATE_ASGN_INFO m_info;
  unsigned m_flags = 0;
};

// Creates the assignment in `ns` (owned by the host) and sets its value as the option on the target
// (a value text that is a number becomes that number; "BLACKBOX" and other texts become 1 with the
// text kept). Null when there is no target.
HDB_ASSIGNMENT* hdb_create_assignment(HDB_NAMESPACE* ns, const HDB_CREATE_ASGN_INFO& info,
                                      const HDB_ASGN_ARGUMENTS& args = HDB_ASGN_ARGUMENTS());
// Every assignment created since the last reset, in creation order (for tests and reports).
std::vector<const HDB_ASSIGNMENT*> hdb_created_assignments();
