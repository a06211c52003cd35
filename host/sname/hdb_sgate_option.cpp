/*
 * Stores options as owned copies on each instance name and resolves them by climbing the parents
 * until one has the option set.
 */
#include "hdb_sgate_option.h"

// Defined here because the map's unique_ptr needs the complete option type, which the name's
// header only declares.
HDB_SGATE_INSTANCE_NAME::~HDB_SGATE_INSTANCE_NAME() = default;

const HDB_SGATE_OPTION* HDB_SGATE_INSTANCE_NAME::find_own_option(int option) const {
  auto i = m_options.find(option);
  return i == m_options.end() ? nullptr : i->second.get();
}

void HDB_SGATE_INSTANCE_NAME::set_own_option(const HDB_SGATE_OPTION& value) {
  // Replaces and destroys an earlier value, so pointers to it from find_own_option become invalid.
  m_options[value.get_option()] = std::make_unique<HDB_SGATE_OPTION>(value);
}

void HDB_SGATE_INSTANCE_NAME::clear_own_option(int option) { m_options.erase(option); }

const HDB_SGATE_OPTION* get_single_option(const HDB_INSTANCE_NAME* name, int option, bool inherit) {
  for (const HDB_INSTANCE_NAME* n = name; n != nullptr; n = inherit ? n->get_parent() : nullptr)
    if (const HDB_SGATE_OPTION* o = n->find_own_option(option)) return o;
  return nullptr;
}

void hdb_set_option(HDB_INSTANCE_NAME* name, int option, int value, const std::string& text) {
  if (name != nullptr) name->set_own_option(HDB_SGATE_OPTION(option, value, text));
}

void hdb_clear_option(HDB_INSTANCE_NAME* name, int option) {
  if (name != nullptr) name->clear_own_option(option);
}
