// Clock sectors of a device: the grid cut into sector_w x sector_h rectangles (the last row and
// column of sectors may be smaller). The clock region of a sector is its rectangle of cells; the
// sector and the clock sector containing a coordinate are the same sector on this device.
#pragma once

#include <utility>

class FITCC_DEVICE;
class DEV_DEVICE;

namespace CLK {

class BLOCK_DB {
 public:
  explicit BLOCK_DB(const FITCC_DEVICE* dev);
  int get_nx() const { return m_nx; }  // sector columns
  int get_ny() const { return m_ny; }  // sector rows
  // Inclusive cell rectangle of sector (sx, sy); false (all -1) for a sector outside the grid.
  bool get_dygr_clock_region_for_sector(int sx, int sy, int* xl, int* yl, int* xh, int* yh) const;
  // The sector holding cell (x, y); coordinates outside the grid are clamped onto it when clamp is
  // set, else (-1, -1).
  std::pair<int, int> get_sector_containing_device_coord(int x, int y, bool clamp) const;
  std::pair<int, int> get_clk_sector_containing_device_coord(int x, int y, bool clamp) const {
    return get_sector_containing_device_coord(x, y, clamp);
  }

 private:
  int m_dev_nx, m_dev_ny, m_w, m_h, m_nx, m_ny;
};

// The clock block database of a device (owned by the device); null for a null device.
BLOCK_DB* obtain_block_db(DEV_DEVICE* device, bool create);

}  // namespace CLK
