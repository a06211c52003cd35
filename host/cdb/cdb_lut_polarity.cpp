/*
 * Answers from the current device's family alone, so the result follows a change of device.
 */
#include "cdb_lut_polarity.h"

#include "cdb_lutmask.h"
#include "dev_device.h"

int cdb_lut_input_polarity(const CDB_ATOM_NODE*, DB_INPUT_PORT_TYPE) {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (!device) return 1;
  return CDB_LUTMASK::family_has_active_low_inputs(device->get_family()) ? 0 : 1;
}
