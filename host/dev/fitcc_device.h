// The device grid of one family: an I/O ring around columns of LABs with DSP and memory-block
// columns at the family's periods. Cell (x, y), 0 <= x < nx, 0 <= y < ny.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dev_family_info.h"
#include "dev_location_types.h"

class FITCC_DEVICE {
 public:
  // A device of a family (0: the family's default device); null (and a recorded host error) for an
  // unknown family or device number.
  static std::unique_ptr<FITCC_DEVICE> create(int family, int device_enum = 0);

  int get_nx() const { return m_info->nx; }
  int get_ny() const { return m_info->ny; }
  int get_family() const { return m_info->family; }
  const DEV::DEV_FAMILY_INFO& get_family_info() const { return *m_info; }
  bool is_inside(int x, int y) const { return x >= 0 && y >= 0 && x < get_nx() && y < get_ny(); }

  // The type of cell (x, y); sub-location 0 or -1 is the cell itself, I/O pads 0..3 share the
  // cell's type. DEV_LOC_NONE outside the grid or for a sub-location the cell does not have.
  uint16_t get_physical_location_type(int x, int y, int sub) const;
  DEV_CELL_KIND get_cell_kind(int x, int y) const;
  // Blocks the cell holds (60 for a LAB, 4 for I/O, 1 for DSP and memory, 0 otherwise).
  int get_slot_count(int x, int y) const;

  // Cells of one kind in row-major order (y, then x).
  const std::vector<std::pair<int, int>>& cells_of_kind(DEV_CELL_KIND k) const;

 private:
  explicit FITCC_DEVICE(const DEV::DEV_FAMILY_INFO* info);
  uint16_t compute_type(int x, int y) const;
  bool is_dsp_column(int x) const;
  bool is_mem_column(int x) const;

  const DEV::DEV_FAMILY_INFO* m_info;
  std::vector<uint16_t> m_types;  // y * nx + x
  std::vector<std::pair<int, int>> m_cells[5];
};
