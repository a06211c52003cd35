// The loaded cell-delay model of a device: LUT input delays per pin in the numbers of the device's
// table model (csu_table_timing_model.h), the same ones the timing graph's default model uses.
#pragma once

#include <memory>

#include "fdi_cell_delay_types.h"

class DEV_DEVICE;

class FDI_TIMING_MODEL {
 public:
  // The model of a device (null: the current device; without any, the default speed). The other
  // arguments select corners and caches the stand-in does not have; they are accepted and unused.
  static std::shared_ptr<FDI_TIMING_MODEL> get_timing_model(const DEV_DEVICE* device, int corner, int timing_model_enum,
                                                            const void* a, const void* b, bool c, bool d, bool e);

  explicit FDI_TIMING_MODEL(int family) : m_family(family) {}
  int get_family() const { return m_family; }
  // Eight delays in seconds: the maximum group of four, then the minimum group, each (rise, fall,
  // alternate rise, alternate fall). False for a type outside 0..5 or a subtype other than 1.
  bool get_cell_delays(FDI_CELL_DELAY_TYPE type, FDI_CELL_DELAY_SUBTYPE subtype, float out[8]) const {
    return FDI::lut_cell_delays(m_family, type, subtype, true, out);
  }

 private:
  int m_family;
};
