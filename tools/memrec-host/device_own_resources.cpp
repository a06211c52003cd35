// The stand-in device's own resource counts, for the counts --device does not give (kept apart
// from the gate-netlist code: the device headers bring the atom netlist's port types).
#include <memory>

#include "cfg.h"
#include "dev_device.h"
#include "dev_family_info.h"
#include "memory_block_report.h"

namespace memrec_host {

std::map<int, int> device_own_resources(int family) {
  std::map<int, int> out;
  const int device_enum = cfg_get_int_value("host_device", 0);
  if (DEV::dev_find_device(family, device_enum) == nullptr) return out;
  std::unique_ptr<DEV_DEVICE> device = DEV_DEVICE::create(family, device_enum);
  if (device == nullptr) return out;
  const FITCC_DEVICE* grid = device->get_fitcc_device();
  const std::vector<std::pair<int, int>>& labs = grid->cells_of_kind(DEV_CELL_KIND::LAB);
  int lutram_labs = 0;
  for (const auto& [x, y] : labs) lutram_labs += grid->get_physical_location_type(x, y, 0) == DEV_LOC_LAB_LUTRAM;
  const int les = static_cast<int>(labs.size()) * 10;  // 10 ALEs a LAB, 2 registers an ALE
  out[7] = les;
  out[557] = les;
  out[558] = 2 * les;
  out[643] = 2 * les;
  out[261] = 0;
  out[262] = static_cast<int>(grid->cells_of_kind(DEV_CELL_KIND::MEM).size());
  out[263] = 0;
  out[648] = lutram_labs * 10;  // the LUT-RAM cells of a LUT-RAM LAB: one LUMTAB block a pair of LABs
  return out;
}

}  // namespace memrec_host
