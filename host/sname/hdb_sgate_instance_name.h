// Instance names of the synthesis gate netlist: a name text under a parent instance, an optional
// source location and an enclosing (bus) name. Names are owned by their HDB_SGATE_NAME_TABLE.
//
// The synthesis side names its class HDB_SGATE_INSTANCE_NAME and offers it as HDB_INSTANCE_NAME, so
// that it can live in one process with other netlists' name classes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ksym.h"

class HDB_SGATE_INSTANCE_NAME;
using HDB_INSTANCE_NAME = HDB_SGATE_INSTANCE_NAME;


// The identifier text of a source file.
class MSG_SOURCE_STRING {
 public:
  explicit MSG_SOURCE_STRING(std::string text) : m_text(std::move(text)) {}
  const char* get_string() const { return m_text.c_str(); }

 private:
  std::string m_text;
};

// A source location: kind 1 is a text location (file identifier and line).
class MSG_TEXT_LOCATION_SCHEMA {
 public:
  MSG_TEXT_LOCATION_SCHEMA(std::string file, int line) : m_file(file), m_source(std::move(file)), m_line(line) {}
  int get_kind() const { return 1; }
  const MSG_TEXT_LOCATION_SCHEMA* cast_to_text() const { return this; }
  const std::string& get_file() const { return m_file; }
  const MSG_SOURCE_STRING* get_unmodified_source() const { return &m_source; }
  int get_line() const { return m_line; }

 private:
  std::string m_file;
  MSG_SOURCE_STRING m_source;
  int m_line;
};
using MSG_LOCATION_SCHEMA = MSG_TEXT_LOCATION_SCHEMA;

class HDB_NAMESPACE;
class HDB_SGATE_OPTION;

class HDB_SGATE_INSTANCE_NAME {
 public:
  HDB_SGATE_INSTANCE_NAME(std::string name, HDB_SGATE_INSTANCE_NAME* parent, std::string unit_name);
  ~HDB_SGATE_INSTANCE_NAME();
  HDB_SGATE_INSTANCE_NAME(const HDB_SGATE_INSTANCE_NAME&) = delete;
  HDB_SGATE_INSTANCE_NAME& operator=(const HDB_SGATE_INSTANCE_NAME&) = delete;

  const std::string& get_name() const { return m_name; }
  HDB_SGATE_INSTANCE_NAME* get_parent() const { return m_parent; }
  // Entity (unit) name of the instance.
  const KSYM* get_unit_name_ksym() const { return &m_unit; }
  const char* get_unit_name_str() const { return m_unit.cname(); }
  // Unique per table, in creation order.
  unsigned get_id() const { return m_id; }

  // "a|b|c": the names from the top down, separated by '|'. With a namespace, the path below the
  // namespace's root instance: empty for the root itself, "b|c" for a name under root "a" (a name
  // outside the root keeps its whole path). The flag and the format are accepted for the host's
  // signature.
  std::string get_hierarchy_path(const HDB_NAMESPACE* root = nullptr, bool unused = false, int format = 0) const;
  void get_hierarchy_path(const HDB_NAMESPACE* root, std::string* out, bool unused, int format) const {
    *out = get_hierarchy_path(root, unused, format);
  }
  std::string get_hpath_to_root() const { return get_hierarchy_path(); }
  // The path below the top instance (the top's own name left out).
  std::string get_short_hpath(int format = 0) const;
  void get_short_hpath(std::string* out, int format) const { *out = get_short_hpath(format); }

  const MSG_LOCATION_SCHEMA* get_location() const { return m_location.get(); }
  void set_location(const std::string& file, int line);
  // The bus a bit belongs to ("q" for "q[3]"); none for a whole name.
  HDB_SGATE_INSTANCE_NAME* get_enclosing_name() const { return m_enclosing; }
  void set_enclosing_name(HDB_SGATE_INSTANCE_NAME* bus) { m_enclosing = bus; }

  // The hierarchy the name sits in (its parent instance; compared by identity). The argument is
  // accepted for the host's signature.
  const HDB_SGATE_INSTANCE_NAME* get_hierarchy(int = 0) const { return m_parent; }
  // A related name whose location stands in when this name has none (null unless set).
  HDB_SGATE_INSTANCE_NAME* get_related_name() const { return m_related; }
  void set_related_name(HDB_SGATE_INSTANCE_NAME* n) { m_related = n; }
  // The name of the component the instance was made from (e.g. a memory's MIF source), or empty.
  const std::string& get_source_component_name() const { return m_source_component; }
  void set_source_component_name(const std::string& n) { m_source_component = n; }

  // Options set on this name itself (see hdb_sgate_option.h).
  const HDB_SGATE_OPTION* find_own_option(int option) const;
  void set_own_option(const HDB_SGATE_OPTION& value);
  void clear_own_option(int option);

 private:
  friend class HDB_SGATE_NAME_TABLE;
  std::string m_name;
  HDB_SGATE_INSTANCE_NAME* m_parent;
  KSYM m_unit;
  unsigned m_id = 0;
  std::unique_ptr<MSG_LOCATION_SCHEMA> m_location;
  HDB_SGATE_INSTANCE_NAME* m_enclosing = nullptr;
  HDB_SGATE_INSTANCE_NAME* m_related = nullptr;
  std::string m_source_component;
  std::map<int, std::unique_ptr<HDB_SGATE_OPTION>> m_options;
};

// Owns the instance names of one design; a name is found again by its parent and text.
class HDB_SGATE_NAME_TABLE {
 public:
  HDB_SGATE_NAME_TABLE() = default;
  HDB_SGATE_NAME_TABLE(const HDB_SGATE_NAME_TABLE&) = delete;
  HDB_SGATE_NAME_TABLE& operator=(const HDB_SGATE_NAME_TABLE&) = delete;
  // The existing name under `parent` with this text, or a new one.
  HDB_SGATE_INSTANCE_NAME* get_or_create(const std::string& name, HDB_SGATE_INSTANCE_NAME* parent,
                                         const std::string& unit_name = "");
  HDB_SGATE_INSTANCE_NAME* find(const std::string& name, HDB_SGATE_INSTANCE_NAME* parent) const;
  int size() const { return static_cast<int>(m_names.size()); }

 private:
  std::vector<std::unique_ptr<HDB_SGATE_INSTANCE_NAME>> m_names;
  std::map<std::pair<long long, std::string>, HDB_SGATE_INSTANCE_NAME*> m_index;  // (parent id, text)
};
