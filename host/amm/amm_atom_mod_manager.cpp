/*
 * Keeps one list of attribute pointers for the whole process; lookup by name and dumping walk it
 * in registration order. The pointers are not owned, so an attribute must unregister before it
 * dies.
 */
#include "amm_atom_mod_manager.h"

#include <algorithm>

#include "cdb_atom_node.h"

AMM_ATOM_MOD_MANAGER* AMM_ATOM_MOD_MANAGER::get(bool) {
  // Built on the first call, so a static attribute that registers in its constructor is destroyed
  // before the manager.
  static AMM_ATOM_MOD_MANAGER s_manager;
  return &s_manager;
}

void AMM_ATOM_MOD_MANAGER::register_attribute(GEN_ATTR<CDB_ATOM_NODE>* attr) {
  // Null and repeated registrations are dropped, so dump_attributes prints an attribute once.
  if (attr && !is_registered(attr)) m_attributes.push_back(attr);
}

void AMM_ATOM_MOD_MANAGER::unregister_attribute(GEN_ATTR<CDB_ATOM_NODE>* attr) { std::erase(m_attributes, attr); }

bool AMM_ATOM_MOD_MANAGER::is_registered(const GEN_ATTR<CDB_ATOM_NODE>* attr) const {
  return std::find(m_attributes.begin(), m_attributes.end(), attr) != m_attributes.end();
}

GEN_ATTR<CDB_ATOM_NODE>* AMM_ATOM_MOD_MANAGER::find_attribute(const std::string& name) const {
  for (auto* a : m_attributes)
    if (a->get_name() == name) return a;
  return nullptr;
}

void AMM_ATOM_MOD_MANAGER::dump_attributes(std::ostream& os, const CDB_ATOM_NODE* atom) const {
  for (auto* a : m_attributes) a->dump(os, atom);
}

// Flag bits of the host's modification checker that carry a user-facing reason.
const char* amm_get_flag_user_str(int bit) {
  // Bits without a case, such as 4, give null, which callers must test for.
  switch (bit) {
    case 0: return "Atom is locked by a user assignment";
    case 1: return "Atom is marked as dont-touch";
    case 2: return "Atom belongs to a reconfigurable partition";
    case 3: return "Atom is a hierarchy boundary";
    case 17: return "Atom has a user duplication assignment";
    default: return nullptr;
  }
}
