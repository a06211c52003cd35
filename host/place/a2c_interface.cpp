#include "a2c_interface.h"

#include <mutex>

#include "cdb_atom_node.h"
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
  std::call_once(hook, [] {
    host_test::add_reset_hook([] {
      present() = false;
      instance() = A2C_INTERFACE();
    });
  });
  return s_present;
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
