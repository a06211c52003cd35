// Four signed delays in picoseconds, in the order the timing edges store them: max rise, min rise,
// max fall, min fall.
#pragma once

struct PHOPT_TDB_4_DELAY {
  int max_rise = 0;
  int min_rise = 0;
  int max_fall = 0;
  int min_fall = 0;
  bool operator==(const PHOPT_TDB_4_DELAY&) const = default;
};
