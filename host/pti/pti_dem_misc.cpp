#include "pti_dem_misc.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "cdb_atom_iterm.h"
#include "host_test.h"

namespace {

struct STORE {
  std::mutex lock;
  std::unordered_map<const CDB_ATOM_ITERM*, int> ports;  // looked up only, never iterated
};

STORE& store() {
  static STORE s;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook(&PTI_DEM_MISC::clear); });
  return s;
}

}  // namespace

int PTI_DEM_MISC::get_saved_pin_rotation(const CDB_ATOM_ITERM* iterm) {
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.ports.find(iterm);
  return it == s.ports.end() ? NO_PORT : it->second;
}

void PTI_DEM_MISC::save_pin_rotation(const CDB_ATOM_ITERM* iterm, int port_type) {
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  if (port_type == NO_PORT)
    s.ports.erase(iterm);
  else
    s.ports[iterm] = port_type;
}

int PTI_DEM_MISC::get_rotated_lut_input(const CDB_ATOM_ITERM* iterm, int) {
  int p = get_saved_pin_rotation(iterm);
  if (p != NO_PORT) return p;
  return iterm ? static_cast<int>(iterm->get_port_type()) : NO_PORT;
}

void PTI_DEM_MISC::forget(const CDB_ATOM_ITERM* iterm) { save_pin_rotation(iterm, NO_PORT); }

void PTI_DEM_MISC::clear() {
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  s.ports.clear();
}
