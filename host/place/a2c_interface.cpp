#include "a2c_interface.h"

#include <mutex>

#include "host_test.h"

namespace {
bool& present() {
  static bool s_present = false;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook([] { present() = false; }); });
  return s_present;
}
}  // namespace

A2C_INTERFACE* A2C_INTERFACE::get_instance() {
  static A2C_INTERFACE s_instance;
  return present() ? &s_instance : nullptr;
}

void A2C_INTERFACE::set_present(bool on) { present() = on; }
