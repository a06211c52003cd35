/*
 * Keeps a map from occupied routing-register slots to their clocks and limits how many distinct
 * clocks one cell carries. Placing runs the full check first, so a refusal leaves the map
 * untouched. Cell clocks are recomputed from the map on each check, so removing a slot needs no
 * other bookkeeping.
 */
#include "lchip_tarv_manager.h"

#include <algorithm>

#include "dev_device.h"

void LCHIP_TARV_MANAGER::initialize(bool, bool) {
  m_used.clear();
  m_initialized = true;
}

// With the flag bit masked off, the remainder is the element's index in its cell: at index 5 the
// scan covers gid-5 to gid+10.
std::vector<LCHIP_TARV_MANAGER::CLOCK> LCHIP_TARV_MANAGER::cell_clocks(unsigned gid, unsigned except) const {
  // Routing gids of one cell are consecutive: the cell's 16 elements.
  const unsigned first = gid - (gid & ~DYGR_ROUTE_GID_BIT) % DYGR_ROUTE_ELEMENTS_PER_CELL;
  std::vector<CLOCK> clocks;
  for (auto it = m_used.lower_bound(first); it != m_used.end() && it->first < first + DYGR_ROUTE_ELEMENTS_PER_CELL; ++it)
    if (it->first != except && std::find(clocks.begin(), clocks.end(), it->second) == clocks.end())
      clocks.push_back(it->second);
  return clocks;
}

bool LCHIP_TARV_MANAGER::can_place(unsigned gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_clock) const {
  DEV_DEVICE* dev = DMGR_UTILITY::get_current_device();
  if (!dev || !CUT_DEV_TARV_UTIL::is_tarv_gid(dev->get_die_info(), gid) || is_occupied(gid)) return false;
  if (!check_clock) return true;
  std::vector<CLOCK> clocks = cell_clocks(gid, gid);
  const CLOCK mine{clock, inverted};
  // A clock already in the cell adds nothing to the count, so it fits even at the limit.
  if (std::find(clocks.begin(), clocks.end(), mine) != clocks.end()) return true;
  return static_cast<int>(clocks.size()) < CLOCKS_PER_CELL;
}

bool LCHIP_TARV_MANAGER::place(unsigned gid, const CDB_ATOM_OTERM* clock, bool inverted, bool check_clock) {
  if (!can_place(gid, clock, inverted, check_clock)) return false;
  m_used[gid] = {clock, inverted};
  return true;
}

bool LCHIP_TARV_MANAGER::unplace(unsigned gid) { return m_used.erase(gid) != 0; }
