// The ordered list of passes one phase runs. The list is built from the phase type, a few settings,
// the clock domains of the incremental timer and the placer stage; the strategy owns the passes,
// runs them in order and keeps the index of the running pass so that a pass can look back at the
// passes before it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "phopt.h"
#include "tdc_incr_types.h"

class PHOPT_ALGORITHM_BASE;

class PHOPT_STRATEGY {
 public:
  // What list building asks of the design, asked only when the list needs it: the clock domains in
  // the timer's order and the placer stage of the host's placement facade.
  struct INPUTS {
    std::function<std::vector<TDC_INCR_WNS_DOMAIN>()> domains;
    std::function<int()> placer_stage;
    // From the design model's timing facade (no domains without a design model) and the placement
    // facade (stage 0 without one).
    static INPUTS from_design();
  };

  // Builds the list for the phase; needs the design model and its timing facade.
  explicit PHOPT_STRATEGY(PHOPT_STRATEGY_TYPE type);
  PHOPT_STRATEGY(PHOPT_STRATEGY_TYPE type, const INPUTS& inputs);
  ~PHOPT_STRATEGY();
  PHOPT_STRATEGY(const PHOPT_STRATEGY&) = delete;
  PHOPT_STRATEGY& operator=(const PHOPT_STRATEGY&) = delete;

  // Runs every pass in list order ("Starting %s", Run, "Done running %s"); with "phopt_no_op" runs
  // nothing ("Skipping PHOPT Optimizations"). The list's length is read again after each pass.
  bool Run();

  PHOPT_STRATEGY_TYPE get_type() const { return m_type; }
  bool is_no_op() const { return m_no_op; }
  float get_min_success_rate() const { return m_min_success_rate; }
  unsigned get_index() const { return m_index; }
  void set_index(unsigned index) { m_index = index; }
  const std::string& get_name() const { return m_name; }
  const std::vector<PHOPT_ALGORITHM_BASE*>& get_algorithms() const { return m_algorithms; }

  // Display name of a phase's strategy ("Unknown" for a type that is not a phase).
  static const char* name_of(PHOPT_STRATEGY_TYPE type);
  // "phopt_rtm_min_success_rate": 0.3 when empty, else the number the text holds. A text that is not
  // one number (optionally surrounded by blanks) or is out of range is an internal error naming the
  // setting and its value.
  static float read_min_success_rate();

 private:
  void build(const INPUTS& inputs);
  void append(PHOPT_ALGORITHM_BASE* pass) { m_algorithms.push_back(pass); }
  void delete_algorithms();

  PHOPT_STRATEGY_TYPE m_type;
  bool m_no_op;
  float m_min_success_rate;
  unsigned m_index;
  std::string m_name;
  std::vector<PHOPT_ALGORITHM_BASE*> m_algorithms;  // owned
};
