/*
 * Turns the table delay of a LUT input into eight floats in seconds, scaled for a device family,
 * and builds the shared model object that carries that family number.
 */
#include "fdi_timing_model.h"

#include "csu_table_timing_model.h"
#include "dev_device.h"

bool FDI::lut_cell_delays(int family, FDI_CELL_DELAY_TYPE type, FDI_CELL_DELAY_SUBTYPE subtype, bool max_first,
                          float out[8]) {
  if (type < 0 || type > 5 || subtype != FDI_CELL_DELAY_SUBTYPE_LUT) return false;
  int q[4];
  CSU::delay_quad_ps(CSU::scale_ps(CSU::lut_cell_delay_ps(type), family), q);
  // Even quad entries feed the maximum group and odd ones the minimum: q = {100, 80, 120, 90}
  // gives maxima of 100, 120, 100, 120 ps, in seconds.
  const float max_group[4] = {q[0] * 1e-12f, q[2] * 1e-12f, q[0] * 1e-12f, q[2] * 1e-12f};
  const float min_group[4] = {q[1] * 1e-12f, q[3] * 1e-12f, q[1] * 1e-12f, q[3] * 1e-12f};
  for (int i = 0; i < 4; ++i) {
    out[i] = max_first ? max_group[i] : min_group[i];
    out[i + 4] = max_first ? min_group[i] : max_group[i];
  }
  return true;
}

std::shared_ptr<FDI_TIMING_MODEL> FDI_TIMING_MODEL::get_timing_model(const DEV_DEVICE* device, int, int, const void*,
                                                                     const void*, bool, bool, bool) {
  if (!device) device = DMGR_UTILITY::get_current_device();
  return std::make_shared<FDI_TIMING_MODEL>(device ? device->get_family() : 0);
}
