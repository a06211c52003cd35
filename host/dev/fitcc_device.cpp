/*
 * Lays out the device grid from its family table row. The constructor works out the type of each
 * cell once, stores it in a flat table and sorts the cells into lists by kind. Later queries read
 * that table and derive the kind from the type and the slot count from the kind, so a new location
 * type must also be given a kind.
 */
#include "fitcc_device.h"

#include "host_record.h"
#include "msg_format.h"

std::unique_ptr<FITCC_DEVICE> FITCC_DEVICE::create(int family, int device_enum) {
  const DEV::DEV_FAMILY_INFO* info = DEV::dev_find_device(family, device_enum);
  if (!info) {
    // Looks the family up again only to choose the message: a known family with a bad device
    // number is reported differently from an unknown family.
    if (DEV::dev_find_family(family))
      host_record::add_error(msg_format("unknown device %d of device family %d", device_enum, family));
    else
      host_record::add_error(msg_format("unknown device family %d", family));
    return nullptr;
  }
  return std::unique_ptr<FITCC_DEVICE>(new FITCC_DEVICE(info));
}

FITCC_DEVICE::FITCC_DEVICE(const DEV::DEV_FAMILY_INFO* info) : m_info(info) {
  const int nx = info->nx, ny = info->ny;
  m_types.resize(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      uint16_t t = compute_type(x, y);
      // The type must be stored before the next line, because get_cell_kind reads it back from the
      // already sized table; in the other order it would find 0, DEV_LOC_NONE, and file the cell
      // under NONE.
      m_types[static_cast<size_t>(y) * nx + x] = t;
      m_cells[static_cast<int>(get_cell_kind(x, y))].emplace_back(x, y);
    }
}

// The first and last columns belong to the I/O ring and are ruled out. With period 20, offset 10
// and 122 columns, the DSP columns are 10, 30, 50, 70, 90 and 110.
bool FITCC_DEVICE::is_dsp_column(int x) const {
  return x > 0 && x < get_nx() - 1 && (x - m_info->dsp_offset) % m_info->dsp_period == 0;
}

// A column that fits both patterns counts as DSP, so no column is ever both.
bool FITCC_DEVICE::is_mem_column(int x) const {
  return x > 0 && x < get_nx() - 1 && !is_dsp_column(x) && (x - m_info->mem_offset) % m_info->mem_period == 0;
}

uint16_t FITCC_DEVICE::compute_type(int x, int y) const {
  const int nx = get_nx(), ny = get_ny();
  const bool left = x == 0, right = x == nx - 1, bottom = y == 0, top = y == ny - 1;
  // Works from the outside in and the first match wins, so ring cells never reach the column
  // patterns.
  if ((left || right) && (bottom || top)) return DEV_LOC_NONE;
  if (left) return DEV_LOC_IO_LEFT;
  if (right) return DEV_LOC_IO_RIGHT;
  if (bottom) return DEV_LOC_IO_BOTTOM;
  if (top) return DEV_LOC_IO_TOP;
  if (is_dsp_column(x)) return DEV_LOC_DSP;
  if (is_mem_column(x)) return DEV_LOC_MEM;
  // A LAB: what it borders decides its type, in this order.
  if (x == 1 || x == nx - 2 || y == 1 || y == ny - 2) return DEV_LOC_LAB_BY_IO;
  // LUT-RAM comes before the neighbour tests: with period 4 and offset 3, column 11 is LUT-RAM
  // since (11 - 3) % 4 = 0, even beside DSP column 10, while column 9 on the other side becomes
  // DEV_LOC_LAB_BY_DSP.
  if ((x - m_info->lutram_offset) % m_info->lutram_period == 0) return DEV_LOC_LAB_LUTRAM;
  if (is_dsp_column(x - 1) || is_dsp_column(x + 1)) return DEV_LOC_LAB_BY_DSP;
  if (is_mem_column(x - 1) || is_mem_column(x + 1)) return DEV_LOC_LAB_BY_MEM;
  if (y % m_info->sector_h == 0) return DEV_LOC_LAB_SECTOR;
  return DEV_LOC_LAB;
}

uint16_t FITCC_DEVICE::get_physical_location_type(int x, int y, int sub) const {
  if (!is_inside(x, y)) return DEV_LOC_NONE;
  // Sub-location -1 passes for any cell inside the grid, even one without slots; other values must
  // be below the slot count, so 59 is accepted in a LAB and 60 is not.
  if (sub < -1 || sub >= (sub == -1 ? 1 : get_slot_count(x, y))) return DEV_LOC_NONE;
  return m_types[static_cast<size_t>(y) * get_nx() + x];
}

DEV_CELL_KIND FITCC_DEVICE::get_cell_kind(int x, int y) const {
  if (!is_inside(x, y)) return DEV_CELL_KIND::NONE;
  uint16_t t = m_types.empty() ? compute_type(x, y) : m_types[static_cast<size_t>(y) * get_nx() + x];
  if (dev_is_lab_type(t)) return DEV_CELL_KIND::LAB;
  switch (t) {
    case DEV_LOC_IO_LEFT:
    case DEV_LOC_IO_RIGHT:
    case DEV_LOC_IO_TOP:
    case DEV_LOC_IO_BOTTOM:
      return DEV_CELL_KIND::IO;
    case DEV_LOC_DSP:
      return DEV_CELL_KIND::DSP;
    case DEV_LOC_MEM:
      return DEV_CELL_KIND::MEM;
    default:
      return DEV_CELL_KIND::NONE;
  }
}

int FITCC_DEVICE::get_slot_count(int x, int y) const {
  switch (get_cell_kind(x, y)) {
    case DEV_CELL_KIND::LAB:
      return DEV_LAB_SLOTS;
    case DEV_CELL_KIND::IO:
      return DEV_IO_SLOTS;
    case DEV_CELL_KIND::DSP:
    case DEV_CELL_KIND::MEM:
      return 1;
    default:
      return 0;
  }
}

const std::vector<std::pair<int, int>>& FITCC_DEVICE::cells_of_kind(DEV_CELL_KIND k) const {
  // The enumerator value is the index, so the array needs one list for each value of
  // DEV_CELL_KIND. The reference stays valid as long as the device.
  return m_cells[static_cast<int>(k)];
}
