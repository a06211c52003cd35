// The host's A2C interface: present only in a compile that carries atom-to-cell directives
// (a rapid recompile of such a design) or once a pass asked for it to be created. It keeps
// metadata (key -> value texts) per atom, by atom id, so a deleted atom's entries cannot reach a
// new one. Switched off and emptied between tests.
#pragma once

#include <map>
#include <string>

class CDB_ATOM_NODE;
class KSYM;

class A2C_INTERFACE {
 public:
  // The instance, or null when the compile has none.
  static A2C_INTERFACE* get_instance();
  // The instance, made present when it was not.
  static A2C_INTERFACE* get_or_create_instance();
  // Host and test control: makes the instance exist or not.
  static void set_present(bool on);

  // Sets (replaces) one metadata entry of the atom.
  void set_atom_metadata(const CDB_ATOM_NODE* atom, const KSYM& key, const KSYM& value);
  // The entry's value; false when the atom has none under the key.
  bool get_atom_metadata(const CDB_ATOM_NODE* atom, const std::string& key, std::string* value) const;

 private:
  std::map<unsigned, std::map<std::string, std::string>> m_metadata;
};
