// Location constraints of atoms: a locked rectangle (inclusive grid coordinates) and a floating
// region (a fence by region id), with the constraint's source code (16384 region assignments,
// 32768 constraints made by the optimiser).
#pragma once

// Plain value types that say where an atom may sit: in a locked rectangle, in a fence named by id,
// or both. FMAIN_LOCATION_CONSTRAINT holds one of each part with a shared source code, and counts
// as a constraint as soon as either part is set. Nothing here ties a fence id to its region's
// shape.
class FMAIN_LOCKED_CONSTRAINT {
 public:
  FMAIN_LOCKED_CONSTRAINT() = default;
  FMAIN_LOCKED_CONSTRAINT(int xmin, int ymin, int xmax, int ymax) : m_xmin(xmin), m_ymin(ymin), m_xmax(xmax), m_ymax(ymax), m_set(true) {}
  bool has_constraint() const { return m_set; }
  int get_xmin() const { return m_xmin; }
  int get_ymin() const { return m_ymin; }
  int get_xmax() const { return m_xmax; }
  int get_ymax() const { return m_ymax; }
  // An unset constraint restricts nothing, so it contains every point. With corners (2,3) and
  // (4,3), both (2,3) and (4,3) are inside and (5,3) is not.
  bool contains(int x, int y) const { return !m_set || (x >= m_xmin && x <= m_xmax && y >= m_ymin && y <= m_ymax); }
  bool operator==(const FMAIN_LOCKED_CONSTRAINT&) const = default;

 private:
  // The default maximum lies below the minimum, yet m_set alone decides whether the rectangle
  // applies.
  int m_xmin = 0, m_ymin = 0, m_xmax = -1, m_ymax = -1;
  bool m_set = false;
};

class FMAIN_FLOATING_CONSTRAINT {
 public:
  FMAIN_FLOATING_CONSTRAINT() = default;
  explicit FMAIN_FLOATING_CONSTRAINT(int fence_id) : m_fence_id(fence_id) {}
  // Fence id 0 is a real fence; a negative id means none.
  bool has_constraint() const { return m_fence_id >= 0; }
  int get_fencel_id() const { return m_fence_id; }
  bool operator==(const FMAIN_FLOATING_CONSTRAINT&) const = default;

 private:
  int m_fence_id = -1;
};

class FMAIN_LOCATION_CONSTRAINT {
 public:
  static constexpr int SOURCE_REGION = 16384;
  static constexpr int SOURCE_OPTIMISER = 32768;

  FMAIN_LOCATION_CONSTRAINT() = default;
  FMAIN_LOCATION_CONSTRAINT(const FMAIN_LOCKED_CONSTRAINT& locked, int source) : m_locked(locked), m_source(source) {}
  FMAIN_LOCATION_CONSTRAINT(const FMAIN_FLOATING_CONSTRAINT& floating, int source) : m_floating(floating), m_source(source) {}

  const FMAIN_LOCKED_CONSTRAINT& get_locked_constraint() const { return m_locked; }
  const FMAIN_FLOATING_CONSTRAINT& get_floating_constraint() const { return m_floating; }
  // Replaces this part alone: the floating part and the source code stay as they were.
  void set_locked_constraint(const FMAIN_LOCKED_CONSTRAINT& c) { m_locked = c; }
  void set_floating_constraint(const FMAIN_FLOATING_CONSTRAINT& c) { m_floating = c; }
  int get_source() const { return m_source; }
  bool has_constraint() const { return m_locked.has_constraint() || m_floating.has_constraint(); }
  // The source code takes part too, so equal areas from different sources compare unequal.
  bool operator==(const FMAIN_LOCATION_CONSTRAINT&) const = default;

 private:
  FMAIN_LOCKED_CONSTRAINT m_locked;
  FMAIN_FLOATING_CONSTRAINT m_floating;
  int m_source = 0;
};
