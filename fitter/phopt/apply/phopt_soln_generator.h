// One optimisation technique as the apply engine sees it: it is offered drivers, may decline them
// (null from visit_driver) and generates candidate edits for the drivers it takes. Neither call
// edits the netlist; both may read timing, the engine's WNS map and its marked set. The creator
// owns a generator; the engine borrows it for one run.
#pragma once

#include <string>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class PHOPT_APPLY;
class PHOPT_APPLY_DRIVER;
class PHOPT_APPLY_SOLN;

class PHOPT_SOLN_GENERATOR {
 public:
  PHOPT_SOLN_GENERATOR() = default;
  PHOPT_SOLN_GENERATOR(const PHOPT_SOLN_GENERATOR&) = delete;
  PHOPT_SOLN_GENERATOR& operator=(const PHOPT_SOLN_GENERATOR&) = delete;
  virtual ~PHOPT_SOLN_GENERATOR() = default;

  // True: an unchanged local cost passes the acceptance test's local rule.
  virtual bool neutral_ok() { return false; }
  // True: a driver is marked before its solutions are tried; false: only after a failed trial.
  virtual bool always_mark() { return true; }
  // True: a raised margin of the critical load passes the local rule.
  virtual bool use_local_margin() { return false; }
  // Appends the driver's candidate edits to the list, best first; the engine takes them over.
  virtual void generate_solutions(PHOPT_APPLY* apply, PHOPT_APPLY_DRIVER* driver,
                                  std::vector<PHOPT_APPLY_SOLN*>& solns) = 0;
  // A new driver object for the offer, or null to decline it; the base takes every driver.
  virtual PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm);

  int m_min_margin_improve = 0;  // "-mi": above 0, the margin of the critical load must rise by this much
  bool m_per_driver = true;      // false with "-bob": a sweep's solutions are tried as one batch
  int m_max_accepts = 0;         // "-ma": above 0, accepted solutions after which a run stops
  std::string m_trick;           // name under which the engines count this generator's trials
};
