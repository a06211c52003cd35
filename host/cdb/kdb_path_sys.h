// Names of project-database paths. set_checks validates one name of a path for its namespace: the
// iteration namespace takes only canonical numbers, the model namespace never takes one.
#pragma once

#include <cstdio>
#include <string>

#include "msg_internal_error.h"

class KDB_PATH {
 public:
  enum NAMESPACE : int { NS_ROOT = 0, NS_ITERATION = 5, NS_MODEL = 6 };

  // A name of decimal digits only that is one digit long or does not start with "0".
  static bool is_canonical_number(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
      if (c < '0' || c > '9') return false;
    return name.size() == 1 || name[0] != '0';
  }

  static void set_checks(NAMESPACE ns, const std::string& name) {
    if (name.empty() || name == "*") return;
    char buf[4096];
    if (ns == NS_ITERATION && !is_canonical_number(name)) {
      std::snprintf(buf, sizeof buf, "Iteration is not numeric: \"%s\"", name.c_str());
      MSG_INTERNAL_ERROR::report(buf, "PHOPT", "kdb_path_sys.h", __LINE__);
    }
    if (ns == NS_MODEL && is_canonical_number(name)) {
      std::snprintf(buf, sizeof buf, "Cannot have numeric model: \"%s\"", name.c_str());
      MSG_INTERNAL_ERROR::report(buf, "PHOPT", "kdb_path_sys.h", __LINE__);
    }
  }
};

class KDB_MODEL_HEADER {
 public:
  explicit KDB_MODEL_HEADER(int type = 0) : m_type(type) {}
  int get_type() const { return m_type; }

 private:
  int m_type;
};

class KDB_MODEL {
 public:
  explicit KDB_MODEL(int type = 0) : m_header(type) {}
  int get_type() const { return m_header.get_type(); }

 private:
  KDB_MODEL_HEADER m_header;
};
