// The clock-skew manager: applies the retiming utility's register clock skews to the timing netlist
// for a stretch of work and removes them again. One per phase, created by the phase entry after the
// design model and deleted before it. This host has no retiming utility, so the manager is built
// unavailable: applying and removing only set and clear the applied flag.
#pragma once

#include "phopt.h"

class PHOPT_RACAD_MGR {
 public:
  // Creates the singleton unless one exists.
  static void Init(PHOPT_STRATEGY_TYPE type);
  static PHOPT_RACAD_MGR* Get();
  // Destroys the singleton and clears the pointer.
  static void Delete();

  // Both do nothing without a manager. Apply when not applied; remove when applied.
  static void apply_racad(bool pre);
  static void remove_racad();
  static bool is_racad_enabled() { return s_racad_is_enabled; }

  explicit PHOPT_RACAD_MGR(PHOPT_STRATEGY_TYPE type);
  virtual ~PHOPT_RACAD_MGR();
  PHOPT_RACAD_MGR(const PHOPT_RACAD_MGR&) = delete;
  PHOPT_RACAD_MGR& operator=(const PHOPT_RACAD_MGR&) = delete;

  PHOPT_STRATEGY_TYPE get_type() const { return m_type; }
  bool is_available() const { return m_racad_available; }

 private:
  PHOPT_STRATEGY_TYPE m_type;
  bool m_racad_available;
  bool m_disengage_incremental;
  bool m_debug;
  static bool s_racad_is_enabled;
};
