// The abstract base of every pass a strategy runs: the owning strategy, the clock domain the pass
// works on (the all-ones domain (-1, -1) stands for all domains) and a static display name. Every pass
// can run parallel loops through its first base. A pass of a particular domain can ask the strategy's
// list, through the look-back rule, whether earlier retiming of its domain did well enough to go on.
#pragma once

#include "phopt.h"
#include "phopt_multithreading.h"
#include "tdc_incr_types.h"

class PHOPT_STRATEGY;

// Kinds returned by PHOPT_ALGORITHM_BASE::type().
enum PHOPT_ALGORITHM_KIND {
  PHOPT_ALGO_RETIME = 0,
  PHOPT_ALGO_DISPATCH = 1,
  PHOPT_ALGO_UNIT = 2,
  PHOPT_ALGO_SHIFTREG = 3,
  PHOPT_ALGO_REGPACK = 4,
  PHOPT_ALGO_CONVEX_HULL = 5,
  PHOPT_ALGO_QDUP = 6,
  PHOPT_ALGO_TARV_RETIME = 7,
  PHOPT_ALGO_SDUP = 8,
};

class PHOPT_ALGORITHM_BASE : public PHOPT_MULTITHREADING {
 public:
  PHOPT_ALGORITHM_BASE(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain, const char* name);
  virtual ~PHOPT_ALGORITHM_BASE();

  virtual int type() const = 0;
  // Success of the pass's moves; only retiming reports anything but 0.0.
  virtual float SuccessRate() const { return 0.0f; }
  // The pass's work; every pass returns true and the strategy ignores the result.
  virtual bool Run() = 0;

  bool Prelude();   // "Starting %s"
  bool Postlude();  // "Done running %s"
  bool Execute();   // Prelude, Run, Postlude; Run's result

  PHOPT_STRATEGY* get_strategy() const { return m_strategy; }
  const TDC_INCR_WNS_DOMAIN& get_domain() const { return m_domain; }
  const char* get_name() const { return m_name; }

  // The domain of a pass that works on every domain.
  static TDC_INCR_WNS_DOMAIN all_domains() { return TDC_INCR_WNS_DOMAIN(-1, -1); }
  // Look-back rule: true when the nearest earlier retiming pass (kind 0) in the strategy's list
  // before the running one has this pass's domain and a success rate not above the strategy's
  // minimum (NaN counts as not above). False without a strategy, without an earlier retiming pass,
  // or when the nearest one belongs to another domain.
  bool stopped_by_earlier_retime() const;

 protected:
  // The phase: the strategy's type, or the design model's for a pass built without a strategy.
  PHOPT_STRATEGY_TYPE phase() const;
  // A pass whose gate is open but whose optimisation is not part of this library says so on the
  // module channel: "<name>: <what> is not available."
  void report_no_body(const char* what) const;

  PHOPT_STRATEGY* m_strategy;
  TDC_INCR_WNS_DOMAIN m_domain;
  const char* m_name;
};
