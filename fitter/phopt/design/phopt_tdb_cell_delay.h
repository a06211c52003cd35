// Eight cell delays in picoseconds: the minimum delays of the four cell-arc transitions (host
// transitions 3, 5, 4, 6 in that order), then their maximum delays.
#pragma once

struct PHOPT_TDB_CELL_DELAY {
  int delays[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool operator==(const PHOPT_TDB_CELL_DELAY&) const = default;
};

class TDB_EDGE;

// Host choice: a host timing edge keeps one rise and one fall delay per bound, so transitions 3 and
// 5 read the rise delay and 4 and 6 the fall delay; writing in the order 3, 5, 4, 6 leaves the
// later value of each pair. Reading then writing an edge's cell delay leaves the edge as it was.
PHOPT_TDB_CELL_DELAY phopt_read_cell_delay(const TDB_EDGE* edge);
void phopt_write_cell_delay(TDB_EDGE* edge, const PHOPT_TDB_CELL_DELAY& delay);
