/*
 * Converts between clock sector indices and cell coordinates in both directions. The constructor
 * copies the grid and sector sizes, so later queries are plain arithmetic and do not go back to
 * the device.
 */
#include "clk_block_db.h"

#include <algorithm>

#include "dev_device.h"
#include "fitcc_device.h"

namespace CLK {

// Rounds up so that leftover cells get a smaller sector: 122 columns in sectors of 20 give (122 +
// 19) / 20 = 7. The sector counts use members set before them, so the declaration order matters.
BLOCK_DB::BLOCK_DB(const FITCC_DEVICE* dev)
    : m_dev_nx(dev->get_nx()),
      m_dev_ny(dev->get_ny()),
      m_w(dev->get_family_info().sector_w),
      m_h(dev->get_family_info().sector_h),
      m_nx((m_dev_nx + m_w - 1) / m_w),
      m_ny((m_dev_ny + m_h - 1) / m_h) {}

bool BLOCK_DB::get_dygr_clock_region_for_sector(int sx, int sy, int* xl, int* yl, int* xh, int* yh) const {
  // The upper edges are cut to the grid: in that example sector column 6 spans 120 to min(121,
  // 139) = 121.
  const bool ok = sx >= 0 && sy >= 0 && sx < m_nx && sy < m_ny;
  *xl = ok ? sx * m_w : -1;
  *yl = ok ? sy * m_h : -1;
  *xh = ok ? std::min(m_dev_nx - 1, (sx + 1) * m_w - 1) : -1;
  *yh = ok ? std::min(m_dev_ny - 1, (sy + 1) * m_h - 1) : -1;
  return ok;
}

std::pair<int, int> BLOCK_DB::get_sector_containing_device_coord(int x, int y, bool clamp) const {
  if (x < 0 || y < 0 || x >= m_dev_nx || y >= m_dev_ny) {
    if (!clamp) return {-1, -1};
    x = std::clamp(x, 0, m_dev_nx - 1);
    y = std::clamp(y, 0, m_dev_ny - 1);
  }
  return {x / m_w, y / m_h};
}

BLOCK_DB* obtain_block_db(DEV_DEVICE* device, bool) { return device ? device->get_clock_block_db() : nullptr; }

}  // namespace CLK
