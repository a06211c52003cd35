// Device families the stand-in knows, one table row per device (a family's first row is its default
// device). Every family has LABs of 10 ALEs x 6 fragments; the rows differ in grid size, column
// pattern, clock-sector size, LAB input lines and traits. Numbers outside the table are refused.
#pragma once

namespace DEV {

struct DEV_FAMILY_INFO {
  int family;            // internal family number
  int device_enum;       // the device's number (family * 1000 + 1, + 2, ...)
  int nx, ny;            // grid width and height, I/O ring included
  int dsp_period, dsp_offset;    // interior column x is a DSP column when (x - offset) % period == 0
  int mem_period, mem_offset;    // the same for memory-block columns
  int lutram_period, lutram_offset;  // LAB columns able to hold LUT-RAM
  int sector_w, sector_h;        // clock sector size in cells
  int max_lut_inputs;            // LUT mask inputs
  int lab_input_lines;           // distinct LAB inputs the LAB's input lines carry
  bool trait_121;
  bool trait_202;                // the c-cycle report is possible
};

// The row of a family's default device, or null for a number the host does not know.
const DEV_FAMILY_INFO* dev_find_family(int family);
// The row of one device of the family (0: the default device); null when the family has no such device.
const DEV_FAMILY_INFO* dev_find_device(int family, int device_enum);

}  // namespace DEV

class DEV_FAMILY_MANAGER {
 public:
  // Whether the family has the trait (false for an unknown family or trait).
  static bool test_trait_of(int family, int trait);
  static bool is_known_family(int family) { return DEV::dev_find_family(family) != nullptr; }
};

class CUT_LCELL_UTIL {
 public:
  // LUT mask inputs of the family; 0 for an unknown family.
  static int max_lutmask_inputs(int family);
};
