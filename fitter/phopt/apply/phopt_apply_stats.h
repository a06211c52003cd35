// Trial counts of the apply engines per trick, for the host's run report: drivers offered to the
// trick's generator and taken by it, solutions tried, kept and undone, the summed change of the WNS
// cost over kept trials, and how many kept trials that had an acceptance test left the cost worse
// than before the trial (the engine's rule keeps this at 0). A trial run inside another trial (the
// steps of a BI-DUP) has its gain counted in the outer trial's too: that part is kept apart as well,
// so the gains of the outermost trials add up to the change they made. Counts run from the last reset; a
// trick is named by its script word (the generator's m_trick), or "other" without one. Only the
// optimiser's thread calls these.
#pragma once

#include <map>
#include <string>

struct PHOPT_TRICK_STATS {
  long long offered = 0;
  long long taken = 0;
  long long tried = 0;
  long long accepted = 0;
  long long undone = 0;
  long long cost_gain = 0;   // sum over kept trials of cost after minus cost before (ps)
  long long kept_worse = 0;  // kept checked trials whose cost after is below the cost before
  long long nested_cost_gain = 0;  // the part of cost_gain from trials run inside another trial
};

class PHOPT_SOLN_GENERATOR;

class PHOPT_APPLY_STATS {
 public:
  static PHOPT_TRICK_STATS& of(const PHOPT_SOLN_GENERATOR* gen);
  static const std::map<std::string, PHOPT_TRICK_STATS>& all();
  static void reset();
  // Trials in progress on the optimiser's thread, outermost first: one of them is open while its
  // solution is implemented and judged.
  class TRIAL_SCOPE {
   public:
    TRIAL_SCOPE() { ++s_open; }
    ~TRIAL_SCOPE() { --s_open; }
    TRIAL_SCOPE(const TRIAL_SCOPE&) = delete;
    TRIAL_SCOPE& operator=(const TRIAL_SCOPE&) = delete;
    // Whether the trial of this scope runs inside another one.
    bool nested() const { return s_open > 1; }

   private:
    static int s_open;
  };
};

// The counts since the last reset as a JSON object keyed by trick name; the text stays valid until
// the next call.
extern "C" const char* phopt_report_trick_stats();
extern "C" void phopt_reset_trick_stats();
