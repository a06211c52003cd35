/*
 * Holds what the synthesis passes ask about one compilation in ordered maps and hands out pointers
 * into them. Lookups of sections, options and companions return null for an absent key, while the
 * setters create or overwrite entries. The constructor adds the default section, so it can be
 * found from the start.
 */
#include "cmp_facade.h"

CMP_FACADE::CMP_FACADE(DEV_FAMILY_ENUM family) {
  m_device.family = family;
  get_or_create_section(HDB_SECTION::DEFAULT_SECTION_TYPE, "");
}

void CMP_FACADE::set_namespace(HDB_SGATE_NAME_TABLE* names, HDB_INSTANCE_NAME* root) {
  m_namespace = std::make_unique<HDB_NAMESPACE>(names, root);
}

HDB_SECTION* CMP_FACADE::find_section(int type, const std::string& name) const {
  auto i = m_sections.find({type, name});
  return i == m_sections.end() ? nullptr : i->second.get();
}

HDB_SECTION* CMP_FACADE::get_or_create_section(int type, const std::string& name) {
  auto& s = m_sections[{type, name}];
  // operator[] leaves a null pointer for a new key, which is filled here; an existing section
  // keeps its address.
  if (s == nullptr) s = std::make_unique<HDB_SECTION>(type, name);
  return s.get();
}

// Destroys the section, so pointers obtained earlier dangle; removing the default one makes
// get_default_section return null.
void CMP_FACADE::remove_section(int type, const std::string& name) { m_sections.erase({type, name}); }

const HDB_SGATE_OPTION* CMP_FACADE::get_project_option(int option) const {
  auto i = m_project_options.find(option);
  return i == m_project_options.end() ? nullptr : &i->second;
}

void CMP_FACADE::set_project_option(int option, int value, const std::string& text) {
  m_project_options[option] = HDB_SGATE_OPTION(option, value, text);
}

int CMP_FACADE::get_optimization_goal(const HDB_INSTANCE_NAME* name) const {
  // With goal 54 on a parent and none on its child, the child gets 54. A null name skips the loop
  // and gets the project's goal.
  for (const HDB_INSTANCE_NAME* n = name; n != nullptr; n = n->get_parent()) {
    auto i = m_goals.find(n->get_id());
    if (i != m_goals.end()) return i->second;
  }
  return m_project_goal;
}

void CMP_FACADE::set_optimization_goal(const HDB_INSTANCE_NAME* name, int goal) {
  if (name == nullptr)
    m_project_goal = goal;
  else
    m_goals[name->get_id()] = goal;
}

void CMP_FACADE::set_companion_device(DEV_FAMILY_ENUM family, const SUTIL_DEVICE_DESCRIPTION& device) {
  m_companions[family] = device;
  // The key decides the family, whatever the passed description carried, so entry and key agree.
  m_companions[family].family = family;
}

const SUTIL_DEVICE_DESCRIPTION* CMP_FACADE::find_companion_device(DEV_FAMILY_ENUM family) const {
  auto i = m_companions.find(family);
  return i == m_companions.end() ? nullptr : &i->second;
}

void CMP_FACADE::set_migration_enabled(DEV_FAMILY_ENUM family, bool on) {
  if (on)
    m_migration.insert(family);
  else
    m_migration.erase(family);
}
