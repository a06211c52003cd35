/*
 * Answers device questions from a private copy of a description, and keeps a process-wide set of
 * families whose resources are turned off. The basic info repeats the family and name of the
 * description, so both are updated together whenever the description changes. Because the set
 * holds only the exceptions, a family nobody touched counts as usable.
 */
#include "sutil_device.h"

#include <mutex>
#include <set>

#include "host_test.h"

namespace {

std::mutex s_lock;
std::set<DEV_FAMILY_ENUM> s_resources_off;

void reset_resources() {
  std::lock_guard<std::mutex> g(s_lock);
  s_resources_off.clear();
}

}  // namespace

// A null facade gives a device with the default description.
SUTIL_DEVICE::SUTIL_DEVICE(const CMP_FACADE* facade)
    : SUTIL_DEVICE(facade != nullptr ? facade->device() : SUTIL_DEVICE_DESCRIPTION()) {}

SUTIL_DEVICE::SUTIL_DEVICE(const SUTIL_DEVICE_DESCRIPTION& description) : m_device(description) {
  m_basic.family = m_device.family;
  m_basic.name = m_device.name;
}

int SUTIL_DEVICE::get_resource_count(DEV_ELEMENT_ENUM element) const {
  auto i = m_device.resources.find(element);
  // Keeps an unlisted resource (-1) apart from one listed with a count of 0; has_resource() is
  // false for both.
  return i == m_device.resources.end() ? -1 : i->second;
}

bool SUTIL_DEVICE::select_last_auto_device() {
  if (!m_device.is_auto || m_device.auto_choices.empty()) return false;
  // Copied out first, because the choice lives inside m_device, which is overwritten below. With
  // its choices cleared, a second call returns false.
  SUTIL_DEVICE_DESCRIPTION chosen = m_device.auto_choices.back();
  chosen.is_auto = false;
  chosen.auto_choices.clear();
  m_device = chosen;
  m_basic.family = m_device.family;
  m_basic.name = m_device.name;
  return true;
}

bool sutil_device_resources_can_be_used(DEV_FAMILY_ENUM family) {
  std::lock_guard<std::mutex> g(s_lock);
  return s_resources_off.count(family) == 0;
}

void sutil_set_device_resources_can_be_used(DEV_FAMILY_ENUM family, bool on) {
  static const bool hooked = [] {
    host_test::add_reset_hook(&reset_resources);
    return true;
  }();
  (void)hooked;
  std::lock_guard<std::mutex> g(s_lock);
  if (on)
    s_resources_off.erase(family);
  else
    s_resources_off.insert(family);
}

bool sutil_stampel_migration_enabled(const CMP_FACADE* facade, DEV_FAMILY_ENUM companion_family) {
  return facade != nullptr && facade->is_migration_enabled(companion_family);
}

SUTIL_DEVICE* sutil_get_companion_device_for_stampel(const CMP_FACADE* facade) {
  if (facade == nullptr) return nullptr;
  // An enabled family without a companion description is passed over and the next one is tried.
  for (DEV_FAMILY_ENUM family : facade->get_migration_families())
    if (const SUTIL_DEVICE_DESCRIPTION* d = facade->find_companion_device(family)) return new SUTIL_DEVICE(*d);
  return nullptr;
}
