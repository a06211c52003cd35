/*
 * Keeps one process-wide store of per-atom constraints, terminal mappings and metadata, with a
 * separate flag that says whether callers may see it. get_instance() returns null while the flag
 * is off, although the object and its data may still exist. The first use of the flag also
 * registers a test reset hook that switches it off and clears the data.
 */
#include "a2c_interface.h"

#include <mutex>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "ksym.h"
#include "host_test.h"

namespace {
A2C_INTERFACE& instance() {
  static A2C_INTERFACE s_instance;
  return s_instance;
}

bool& present() {
  static bool s_present = false;
  static std::once_flag hook;
  // The hook is registered once, however often the flag is read.
  std::call_once(hook, [] {
    host_test::add_reset_hook([] {
      present() = false;
      instance().clear();
    });
  });
  return s_present;
}

// The second element is 0 for inputs and 1 for outputs, so an input and an output with equal port
// type and index get different keys. The terminal must not be null.
std::tuple<unsigned, int, int, int> key(const CDB_ATOM_ITERM* t) {
  return {t->get_my_node()->get_id(), 0, t->get_port_type(), t->get_port_index()};
}
std::tuple<unsigned, int, int, int> key(const CDB_ATOM_OTERM* t) {
  return {t->get_my_node()->get_id(), 1, t->get_port_type(), t->get_port_index()};
}
}  // namespace

A2C_INTERFACE* A2C_INTERFACE::get_instance() { return present() ? &instance() : nullptr; }

A2C_INTERFACE* A2C_INTERFACE::get_or_create_instance() {
  present() = true;
  return &instance();
}

void A2C_INTERFACE::set_atom_metadata(const CDB_ATOM_NODE* atom, const KSYM& key, const KSYM& value) {
  if (atom) m_metadata[atom->get_id()][key.cname()] = value.cname();
}

// Lookups use find, so asking for a missing entry creates nothing. value may be null to test only
// for presence, and it is left untouched on failure.
bool A2C_INTERFACE::get_atom_metadata(const CDB_ATOM_NODE* atom, const std::string& key, std::string* value) const {
  if (!atom) return false;
  auto a = m_metadata.find(atom->get_id());
  if (a == m_metadata.end()) return false;
  auto e = a->second.find(key);
  if (e == a->second.end()) return false;
  if (value) *value = e->second;
  return true;
}

void A2C_INTERFACE::set_present(bool on) { present() = on; }

std::string A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_ITERM* iterm) const {
  auto it = m_mappings.find(key(iterm));
  return it == m_mappings.end() ? std::string() : it->second;
}

std::string A2C_INTERFACE::get_atom_mapping(const CDB_ATOM_OTERM* oterm) const {
  auto it = m_mappings.find(key(oterm));
  return it == m_mappings.end() ? std::string() : it->second;
}

void A2C_INTERFACE::set_atom_constraints(unsigned atom_id, bool on) {
  if (on) m_constrained.insert(atom_id);
  else m_constrained.erase(atom_id);
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_ITERM* iterm, const std::string& mapping) {
  m_mappings[key(iterm)] = mapping;
}

void A2C_INTERFACE::set_atom_mapping(const CDB_ATOM_OTERM* oterm, const std::string& mapping) {
  m_mappings[key(oterm)] = mapping;
}

// Empties the data only; the presence flag keeps its state.
void A2C_INTERFACE::clear() {
  m_constrained.clear();
  m_mappings.clear();
  m_metadata.clear();
}
