#include "place_route_ends.h"

#include "dev_device.h"
#include "dygr_die_info.h"

void place_route_ends(const std::vector<PLACE_NET>& nets, const FITCC_DEVICE& device, const PLACE_RESULT& r,
                      const PLACE_ROUTE_ENDS_SINK& sink) {
  const DYGR_ROUTE_INFO info(&device);
  const size_t nx = static_cast<size_t>(device.get_nx()), ny = static_cast<size_t>(device.get_ny());
  // Cells with routing, and their running counts along each row and each column, so that a
  // straight stretch's count is one difference.
  std::vector<char> routable(nx * ny, 0);
  std::vector<uint32_t> in_row((nx + 1) * ny, 0), in_column((ny + 1) * nx, 0);
  for (size_t y = 0; y < ny; ++y)
    for (size_t x = 0; x < nx; ++x)
      routable[y * nx + x] = info.get_route_gid(static_cast<int>(x), static_cast<int>(y), 0) != DEV_ILLEGAL_GLOBAL_ID;
  for (size_t y = 0; y < ny; ++y)
    for (size_t x = 0; x < nx; ++x) in_row[y * (nx + 1) + x + 1] = in_row[y * (nx + 1) + x] + routable[y * nx + x];
  for (size_t x = 0; x < nx; ++x)
    for (size_t y = 0; y < ny; ++y) in_column[x * (ny + 1) + y + 1] = in_column[x * (ny + 1) + y] + routable[y * nx + x];
  // Cells with routing from a to b (inclusive, a <= b) of row y, or of column x.
  const auto row_count = [&](int y, int a, int b) {
    const size_t base = static_cast<size_t>(y) * (nx + 1);
    return in_row[base + static_cast<size_t>(b) + 1] - in_row[base + static_cast<size_t>(a)];
  };
  const auto column_count = [&](int x, int a, int b) {
    const size_t base = static_cast<size_t>(x) * (ny + 1);
    return in_column[base + static_cast<size_t>(b) + 1] - in_column[base + static_cast<size_t>(a)];
  };
  const auto has_routing = [&](int x, int y) { return routable[static_cast<size_t>(y) * nx + static_cast<size_t>(x)] != 0; };
  for (size_t k = 0; k < nets.size(); ++k) {
    const PLACE_NET& net = nets[k];
    if (net.global || net.atoms.size() < 2) continue;
    const int wire = static_cast<int>(k % DYGR_WIRES_PER_CELL);
    const size_t d = static_cast<size_t>(net.atoms[0]);
    const int x0 = r.x[d], y0 = r.y[d];
    for (size_t i = 1; i < net.atoms.size(); ++i) {
      const int l = net.atoms[i];
      const int x1 = r.x[static_cast<size_t>(l)], y1 = r.y[static_cast<size_t>(l)];
      if (x0 == x1 && y0 == y1) continue;
      // The driver's cell is not on the way; the load's is.
      uint32_t cells = 0;
      if (x1 > x0) cells += row_count(y0, x0 + 1, x1);
      if (x1 < x0) cells += row_count(y0, x1, x0 - 1);
      if (y1 > y0) cells += column_count(x1, y0 + 1, y1);
      if (y1 < y0) cells += column_count(x1, y1, y0 - 1);
      if (cells == 0) {
        sink(static_cast<int>(k), l, DEV_ILLEGAL_GLOBAL_ID, DEV_ILLEGAL_GLOBAL_ID, 0);
        continue;
      }
      // The first cell with routing going forward, the last going back from the load.
      int x = x0, y = y0;
      do {
        if (x != x1)
          x += x < x1 ? 1 : -1;
        else
          y += y < y1 ? 1 : -1;
      } while (!has_routing(x, y));
      const uint32_t first = info.get_route_gid(x, y, wire);
      x = x1, y = y1;
      while (!has_routing(x, y)) {
        if (y != y0)
          y += y < y0 ? 1 : -1;
        else
          x += x < x0 ? 1 : -1;
      }
      sink(static_cast<int>(k), l, first, info.get_route_gid(x, y, wire), cells);
    }
  }
}
