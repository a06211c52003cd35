/*
 * Keeps pin rotations in one mutex-guarded map shared by the process. Lookups fall back to NO_PORT
 * or the terminal's own port type, and the first access registers clear as a test reset hook.
 */
#include "pti_dem_misc.h"

#include <mutex>
#include <string>
#include <map>
#include <tuple>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "host_test.h"

namespace {

struct STORE {
  std::mutex lock;
  std::map<std::tuple<unsigned, int, int>, int> ports;  // (atom id, port type, index) -> physical port
};

STORE& store() {
  static STORE s;
  static std::once_flag hook;
  std::call_once(hook, [] { host_test::add_reset_hook(&PTI_DEM_MISC::clear); });
  return s;
}

// Terminals are known by stable ids (atom ids are never reused), so a deleted terminal's entry
// can never be read for another terminal.
std::tuple<unsigned, int, int> key_of(const CDB_ATOM_ITERM* t) {
  return {t->get_my_node()->get_id(), static_cast<int>(t->get_port_type()), t->get_port_index()};
}

}  // namespace

int PTI_DEM_MISC::get_saved_pin_rotation(const CDB_ATOM_ITERM* iterm) {
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  if (!iterm) return NO_PORT;
  auto it = s.ports.find(key_of(iterm));
  return it == s.ports.end() ? NO_PORT : it->second;
}

void PTI_DEM_MISC::save_pin_rotation(const CDB_ATOM_ITERM* iterm, int port_type) {
  STORE& s = store();
  std::lock_guard<std::mutex> g(s.lock);
  if (!iterm) return;
  // NO_PORT is never stored: saving it removes the entry, so a later lookup reads as if nothing
  // had been saved. forget relies on this.
  if (port_type == NO_PORT)
    s.ports.erase(key_of(iterm));
  else
    s.ports[key_of(iterm)] = port_type;
}

// Takes no lock here, because get_saved_pin_rotation locks the same non-recursive mutex and a
// second lock on this thread would be undefined behaviour.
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
