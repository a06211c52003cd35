// Per-instance options by number (the host's assignments): a value text set on a hierarchical
// instance path. A lookup with inheritance takes the instance's own value, else the nearest parent
// instance's, else the design-wide value (set on the empty path).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hdb_instance_name.h"

class HDB_DERIVED_OPTION {
 public:
  HDB_DERIVED_OPTION(int option, std::string value) : m_option(option), m_value(std::move(value)) {}
  int get_option() const { return m_option; }
  const std::string& get_value() const { return m_value; }
  // The value as an integer (C syntax; 0 when it does not parse) and as a boolean (on/true/yes/1).
  long long get_int_value() const;
  bool get_bool_value() const;

  // The option on the instance (null when not set there, or, with inherit, on no parent either).
  // The pointer stays valid until the option is set again or the store is cleared.
  static const HDB_DERIVED_OPTION* get_single_option(const HDB_INSTANCE_NAME& instance, int option, bool inherit);
  static const HDB_DERIVED_OPTION* get_single_option(const std::string& hpath, int option, bool inherit);

  // Sets / clears an option on an instance path ("" = design-wide).
  static void set_option(const std::string& hpath, int option, const std::string& value);
  static void clear_option(const std::string& hpath, int option);
  // Every option set, in (path, option) order.
  static std::vector<std::pair<std::pair<std::string, int>, std::string>> all_options();

 private:
  int m_option;
  std::string m_value;
};

class HDB_OPTION_TARGET {
 public:
  // Copies every option set on from to to (a duplicate gets its original's assignments).
  static void duplicate_option(const HDB_INSTANCE_NAME& from, const HDB_INSTANCE_NAME& to);
};

// A string assignment (section, variable, value) attached to an instance; recorded in order and
// also set as option number `variable` on the instance. (The synthesis namespaces hold their own
// assignment objects, HDB_ASSIGNMENT; one library holds both, so the names must differ.)
struct HDB_STRING_ASSIGNMENT {
  int section = 0;
  int variable = 0;
  std::string value;
  std::string instance;
  int flags = 0;
};

class HDB_ASSIGNMENTS {
 public:
  static HDB_STRING_ASSIGNMENT* add(int section, int variable, const std::string& value, const std::string& instance);
  static std::vector<const HDB_STRING_ASSIGNMENT*> all();
};

// The host's display name of an option ("Maximum Fanout" ...; "Option <n>" for others).
const char* acf_get_variable_ui_name_string(int option);

// Interned ids of instance names: the same path always gets the same id (from 1), in first-use order.
class HDB_NAME_MGR {
 public:
  static unsigned get_iname_id(const HDB_INSTANCE_NAME& name);
};
