/*
 * Each query goes to the host again and nothing is cached here, so a caller sees a change of
 * current device at once.
 */
#include "phopt_host_info.h"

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

