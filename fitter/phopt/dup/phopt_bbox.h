// A bounding box of points in the device plane with the number of points it was grown by.
#pragma once

#include <cstdint>

struct PHOPT_BBOX {
  float m_max_x = 0.0f;
  float m_max_y = 0.0f;
  float m_min_x = 0.0f;
  float m_min_y = 0.0f;
  int32_t m_count = 0;

  PHOPT_BBOX() = default;
  // A box holding one point.
  PHOPT_BBOX(float x, float y) : m_max_x(x), m_max_y(y), m_min_x(x), m_min_y(y), m_count(1) {}

  // The first point sets the box; later points widen it. The count grows by one either way.
  void add_point(float x, float y);
};
