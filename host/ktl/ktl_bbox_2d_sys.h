// An axis-aligned box of the placement grid with inclusive corners {x low, y low, x high, y high}.
// A default box holds no point (high below low).
#pragma once

namespace KTL {

template <class T>
struct BBOX_2D {
  T xlo{0}, ylo{0}, xhi{-1}, yhi{-1};  // inclusive
  bool contains(T x, T y) const { return x >= xlo && x <= xhi && y >= ylo && y <= yhi; }
};

}  // namespace KTL
