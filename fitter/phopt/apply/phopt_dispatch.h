// The pass that runs the apply-loop tricks of a phase: one over all domains in phases 2, 4 and 8 and
// at the end of phase 1, one per domain and iteration in phases 1 and 16. Its four phase switches
// are read when it is built; each flow reads its own settings when it runs and is a fixed sequence of
// trick scripts (preset by flow number), register duplication, late retiming and LAB checks.
#pragma once

#include <string>

#include "phopt_algorithm_base.h"

class PHOPT_DISPATCH : public PHOPT_ALGORITHM_BASE {
 public:
  PHOPT_DISPATCH(PHOPT_STRATEGY* strategy, TDC_INCR_WNS_DOMAIN domain);
  ~PHOPT_DISPATCH() override;
  int type() const override { return PHOPT_ALGO_DISPATCH; }
  // ZM2 off: "Skip Phopt because ZM2 is not enabled."; a family outside the set: nothing. Then the
  // flow of the phase. Always true.
  bool Run() override;
  // The two gates of Run as a predicate (prints the ZM2 line when that gate refuses).
  bool supported_family();
  // Internal family 15, 25, 45 or 47.
  static bool family_supported(int family);

  // Domain flow of the per-domain dispatchers (phases 1 and 16).
  void RunDomain();
  // All-domain flow of phase 1.
  void run_apl_ble();
  // Post-quench flow of phase 8.
  void run_post_quench();
  // Post-route flow (place-fixup recompile mode).
  void run_post_route();

  // Register duplication: mode 1 early, 2 late; runs when "phopt_run_rdup" is the mode or 3.
  virtual void run_rdup(int mode);
  // Late retiming over all domains with the crit range; true when it ran and a move succeeded.
  virtual bool run_retime(int crit_range);
  // One trick script through one apply engine (crit range above 0: one new-form TNS iteration).
  virtual void apply_tricks(std::string& script, int crit_range, TDC_INCR_WNS_DOMAIN* domain);

 protected:
  // Input rolling before the post-quench tricks: post-DFS order (crit range 0) or one TNS iteration.
  virtual void run_roller(int crit_range, bool new_tns);

 private:
  // "phopt_dispatch_check_legal" at the entry and exit of the post-quench flow.
  void check_labs(int mode);

  bool m_run_post_quench;
  bool m_run_post_route;
  bool m_run_post_ble;
  bool m_run_pre_apl;
};
