// The routes of a placement as the route stage lays them (PLACE_ENGINE::route_each: from the
// driver's cell to the load's, x first, then y, on wire net % DYGR_WIRES_PER_CELL, through every
// cell with routing on the way), told by their ends only: per connection between cells, net by net
// and in each net's atom order, (net, load atom, first wire gid, last wire gid, cells with routing
// on the way). A route over no cell with routing gives 0 cells and illegal gids. Needs only the
// nets and the atoms' cells; a long route costs as little as a short one.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fitcc_device.h"
#include "place_problem.h"
#include "place_result.h"

using PLACE_ROUTE_ENDS_SINK = std::function<void(int net, int load, uint32_t first, uint32_t last, uint32_t cells)>;

void place_route_ends(const std::vector<PLACE_NET>& nets, const FITCC_DEVICE& device, const PLACE_RESULT& r,
                      const PLACE_ROUTE_ENDS_SINK& sink);
