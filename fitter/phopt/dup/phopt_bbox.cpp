/*
 * Widens the box by plain comparisons once the first point has replaced the zero limits.
 */
#include "phopt_bbox.h"

void PHOPT_BBOX::add_point(float x, float y) {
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
