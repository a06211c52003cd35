// Eight cell delays in picoseconds: the minimum delays of the four cell-arc transitions (host
// transitions 3, 5, 4, 6 in that order), then their maximum delays.
#pragma once

struct PHOPT_TDB_CELL_DELAY {
  int delays[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  bool operator==(const PHOPT_TDB_CELL_DELAY&) const = default;
};
