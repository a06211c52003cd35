// A bounding box of points in the device plane with the number of points it was grown by. A new or
// cleared box has all fields 0; while it has no point its corners mean nothing.
#pragma once

#include <cstdint>

struct PHOPT_BBOX {
  float m_max_x = 0.0f;  // upper right x
  float m_max_y = 0.0f;  // upper right y
  float m_min_x = 0.0f;  // lower left x
  float m_min_y = 0.0f;  // lower left y
  int32_t m_count = 0;

  PHOPT_BBOX() = default;
  // A box holding one point.
  PHOPT_BBOX(float x, float y) : m_max_x(x), m_max_y(y), m_min_x(x), m_min_y(y), m_count(1) {}

  void clear() { *this = PHOPT_BBOX(); }
  // The first point sets the box; later points widen it. The count grows by one either way.
  void add_point(float x, float y) {
    if (m_count == 0) {
      m_min_x = m_max_x = x;
      m_min_y = m_max_y = y;
    } else {
      if (x < m_min_x) m_min_x = x;
      if (x > m_max_x) m_max_x = x;
      if (y < m_min_y) m_min_y = y;
      if (y > m_max_y) m_max_y = y;
    }
    ++m_count;
  }

  int num_points() const { return m_count; }
  float urx() const { return m_max_x; }
  float ury() const { return m_max_y; }
  float llx() const { return m_min_x; }
  float lly() const { return m_min_y; }
  float xdist() const { return m_max_x - m_min_x; }
  float ydist() const { return m_max_y - m_min_y; }
  float half_perim() const { return ydist() + xdist(); }
  float cx() const { return (m_min_x + m_max_x) * 0.5f; }
  float cy() const { return (m_min_y + m_max_y) * 0.5f; }
};
