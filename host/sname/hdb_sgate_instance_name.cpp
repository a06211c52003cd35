/*
 * Builds hierarchy paths by following parent pointers, and keeps one object per pair of parent and
 * text. The table hands out ids as it creates names and uses the parent's id in its lookup key, so
 * a parent must come from the same table.
 */
#include "hdb_sgate_instance_name.h"

#include "hdb_namespace.h"
#include "hdb_sgate_option.h"

HDB_SGATE_INSTANCE_NAME::HDB_SGATE_INSTANCE_NAME(std::string name, HDB_SGATE_INSTANCE_NAME* parent,
                                                 std::string unit_name)
    : m_name(std::move(name)), m_parent(parent), m_unit(std::move(unit_name)) {}

std::string HDB_SGATE_INSTANCE_NAME::get_hierarchy_path(const HDB_NAMESPACE* root, bool, int) const {
  const HDB_SGATE_INSTANCE_NAME* top = root != nullptr ? root->get_root() : nullptr;
  if (top != nullptr) {
    std::string below;
    // For "c" in a|b|c with root "a", below grows from "c" to "b|c" before the root is met.
    for (const HDB_SGATE_INSTANCE_NAME* n = this; n != nullptr; n = n->m_parent) {
      if (n == top) return below;
      below = below.empty() ? n->m_name : n->m_name + "|" + below;
    }
  }
  if (m_parent == nullptr) return m_name;
  return m_parent->get_hierarchy_path() + "|" + m_name;
}

// The top yields an empty string, which is why its direct child adds no separator.
std::string HDB_SGATE_INSTANCE_NAME::get_short_hpath(int) const {
  if (m_parent == nullptr) return "";
  std::string up = m_parent->get_short_hpath();
  return up.empty() ? m_name : up + "|" + m_name;
}

void HDB_SGATE_INSTANCE_NAME::set_location(const std::string& file, int line) {
  m_location = std::make_unique<MSG_LOCATION_SCHEMA>(file, line);
}

HDB_SGATE_INSTANCE_NAME* HDB_SGATE_NAME_TABLE::get_or_create(const std::string& name, HDB_SGATE_INSTANCE_NAME* parent,
                                                             const std::string& unit_name) {
  // An existing name is returned as it is; unit_name then has no effect.
  if (HDB_SGATE_INSTANCE_NAME* found = find(name, parent)) return found;
  m_names.push_back(std::make_unique<HDB_SGATE_INSTANCE_NAME>(name, parent, unit_name));
  HDB_SGATE_INSTANCE_NAME* made = m_names.back().get();
  made->m_id = static_cast<unsigned>(m_names.size() - 1);
  // Ids start at 0, so -1 can stand for "no parent" without a clash.
  m_index[{parent != nullptr ? static_cast<long long>(parent->m_id) : -1LL, name}] = made;
  return made;
}

HDB_SGATE_INSTANCE_NAME* HDB_SGATE_NAME_TABLE::find(const std::string& name, HDB_SGATE_INSTANCE_NAME* parent) const {
  auto i = m_index.find({parent != nullptr ? static_cast<long long>(parent->m_id) : -1LL, name});
  return i == m_index.end() ? nullptr : i->second;
}
