// The host's A2C interface: present only in a compile that carries atom-to-cell directives (a rapid
// recompile of such a design) or once a pass asked for it to be created. It holds the per-atom A2C
// data: which atoms carry A2C constraints and, per terminal, the atom mapping of its directive; and
// metadata (key -> value texts) per atom. Switched off, with its data cleared, between tests.
//
// Host choice: the data is keyed by atom id and the terminal's direction, port type and index (stable,
// never an address), so a deleted atom's entries cannot reach a new one; a mapping is the
// directive's text, empty when the terminal has none.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class KSYM;

class A2C_INTERFACE {
 public:
  // The instance, or null when the compile has none.
  static A2C_INTERFACE* get_instance();
  // The instance, made present when it was not.
  static A2C_INTERFACE* get_or_create_instance();
  // Host and test control: makes the instance exist or not (its data is kept).
  static void set_present(bool on);

  bool has_atom_constraints(unsigned atom_id) const { return m_constrained.count(atom_id) != 0; }
  bool atom_has_a2c_constraints(unsigned atom_id) const { return has_atom_constraints(atom_id); }
  // The terminal's atom mapping, "" when none.
  std::string get_atom_mapping(const CDB_ATOM_ITERM* iterm) const;
  std::string get_atom_mapping(const CDB_ATOM_OTERM* oterm) const;

  // Sets (replaces) one metadata entry of the atom.
  void set_atom_metadata(const CDB_ATOM_NODE* atom, const KSYM& key, const KSYM& value);
  // The entry's value; false when the atom has none under the key.
  bool get_atom_metadata(const CDB_ATOM_NODE* atom, const std::string& key, std::string* value) const;

  // Host and test control.
  void set_atom_constraints(unsigned atom_id, bool on);
  void set_atom_mapping(const CDB_ATOM_ITERM* iterm, const std::string& mapping);
  void set_atom_mapping(const CDB_ATOM_OTERM* oterm, const std::string& mapping);
  void clear();

 private:
  using KEY = std::tuple<unsigned, int, int, int>;
  std::set<unsigned> m_constrained;
  std::map<KEY, std::string> m_mappings;
  std::map<unsigned, std::map<std::string, std::string>> m_metadata;
};
