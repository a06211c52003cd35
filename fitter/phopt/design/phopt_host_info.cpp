#include "phopt_host_info.h"

#include "cdb_atom_node.h"
#include "dev_device.h"
#include "rapid_recompile_op.h"

int phopt_host_family() {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  return device ? device->get_family() : 0;
}

int phopt_host_device_enum() {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  return device ? device->get_device_enum() : 0;
}

bool phopt_host_is_recompile_place_fixup() { return RAPID_RECOMPILE_OP::is_recompile_place_fixup_phopt(); }

bool phopt_host_atom_mod_allowed(const CDB_ATOM_OTERM* oterm, int, unsigned long long* flags) {
  if (flags) *flags = 0;
  if (oterm && !oterm->get_my_node()->is_modifiable()) {
    if (flags) *flags = 1ull;
    return false;
  }
  return true;
}

const char* phopt_host_flag_user_str(int bit) { return bit == 0 ? "Atom is not modifiable" : nullptr; }
