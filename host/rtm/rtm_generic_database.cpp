/*
 * Keeps one stored retiming database that each write replaces with a fresh copy, so the caller
 * keeps its own; a test reset drops it.
 */
#include "rtm_generic_database.h"

#include <memory>
#include <mutex>

#include "host_test.h"

namespace {
std::unique_ptr<RTM_GENERIC_DATABASE>& stored() {
  static std::unique_ptr<RTM_GENERIC_DATABASE> s_db;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook([] { stored().reset(); }); });
  return s_db;
}

void copy_table(const RTM_GENERIC_DATABASE::TABLE& from, RTM_GENERIC_DATABASE::TABLE& to) {
  for (auto it = from.begin(); it != from.end(); ++it) to.set(it->key(), it->value());
}
}  // namespace

void RTM_GENERIC_DATABASE::copy_from(const RTM_GENERIC_DATABASE& other) {
  copy_table(other.m_ints, m_ints);
  copy_table(other.m_other, m_other);
}

RTM_GENERIC_DATABASE* rtm_get_generic_rtm_db() { return stored().get(); }

void rtm_write_to_generic_rtm_db(const RTM_GENERIC_DATABASE* db) {
  // Skipping the stored database itself keeps pointers from rtm_get_generic_rtm_db valid; any
  // other write destroys the object they point to.
  if (!db || db == stored().get()) return;
  auto copy = std::make_unique<RTM_GENERIC_DATABASE>();
  copy->copy_from(*db);
  stored() = std::move(copy);
}
