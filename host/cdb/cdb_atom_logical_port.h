// The logical port of an input terminal: what names the terminal across compiles (atom ids do not
// survive a recompile, instance names do). Ordered by name, then port type, then port index.
#pragma once

#include <string>
#include <tuple>

class CDB_ATOM_ITERM;

struct CDB_ATOM_LOGICAL_PORT {
  std::string m_atom_name;  // the atom's hierarchical instance name
  int m_port_type = 0;
  int m_port_index = 0;

  bool operator<(const CDB_ATOM_LOGICAL_PORT& o) const {
    return std::tie(m_atom_name, m_port_type, m_port_index) < std::tie(o.m_atom_name, o.m_port_type, o.m_port_index);
  }
  bool operator==(const CDB_ATOM_LOGICAL_PORT& o) const = default;
};

CDB_ATOM_LOGICAL_PORT cdb_get_logical_port(const CDB_ATOM_ITERM* iterm);
