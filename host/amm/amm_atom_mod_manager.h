// Process-wide registry of named per-atom attributes. Attributes register on construction and
// unregister on destruction; the registry lists them in registration order.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "gen_attr.h"

class CDB_ATOM_NODE;

class AMM_ATOM_MOD_MANAGER {
 public:
  // The process's manager. It always exists; the flag is the host's and is not used here.
  static AMM_ATOM_MOD_MANAGER* get(bool create_new = false);

  void register_attribute(GEN_ATTR<CDB_ATOM_NODE>* attr);
  // Does nothing when the attribute is not registered.
  void unregister_attribute(GEN_ATTR<CDB_ATOM_NODE>* attr);
  bool is_registered(const GEN_ATTR<CDB_ATOM_NODE>* attr) const;
  // First registered attribute of that name, null when none.
  GEN_ATTR<CDB_ATOM_NODE>* find_attribute(const std::string& name) const;
  const std::vector<GEN_ATTR<CDB_ATOM_NODE>*>& get_attributes() const { return m_attributes; }
  // Every registered attribute's dump for the atom, in registration order.
  void dump_attributes(std::ostream& os, const CDB_ATOM_NODE* atom) const;

 private:
  std::vector<GEN_ATTR<CDB_ATOM_NODE>*> m_attributes;
};

// User text of an atom-modification flag bit, null when the bit has none.
const char* amm_get_flag_user_str(int bit);
