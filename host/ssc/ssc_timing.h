// The synthesis timing analysis: an estimate of the slack at every driven input terminal of a gate
// netlist from its logic depth against one clock period.
//
// Delay model (picoseconds, the slack unit): paths start at input pins (0), register outputs (clock
// to output 100) and RAM-gate and component outputs (clock to output 300); a connection adds
// 100 + 10 x (loads of its driver, at most 50); a gate adds 250 per logic level: combinational gates
// ceil(log4(inputs)) levels, two-input multiplexers 1, op-9 multiplexers ceil(select bits / 2), op-11
// decoders ceil(log4(address bits)), latches 1, buffers 0 (inversions are free). Paths end at
// register inputs (setup 100), RAM-gate and component inputs (setup 150) and output pins, clock
// inputs excepted; the
// required time there is the period (relaxed: 1.1 x the period) minus the setup. The slack of an
// input terminal is its required time minus its arrival time, over every path through it; its slack
// ratio is required / arrival (at most 1.01), below 1 exactly when the slack is negative. Terminals
// no path end constrains get no entry. Combinational loops are cut where found.
#pragma once

#include <climits>
#include <map>
#include <utility>
#include <vector>

class CDB_SGATE_ITERM;
class CDB_SGATE_OTERM;
class CDB_SGATE_NODE;
class CDB_SGATE_NETLIST;
class CDB_SGATE_HIERARCHY;
class CMP_FACADE;

struct SSC_ITERM_TIMING_INFO {
  float m_slack_ratio = 1.01f;
  int m_slack = INT_MAX;
  float get_slack_ratio() const { return m_slack_ratio; }
  int get_slack() const { return m_slack; }
};

// The timing requirement of a register: the clock period it is timed against.
struct SSC_ITERM_REQUIREMENT_INFO {
  int m_requirement = INT_MAX;
  int get_requirement() const { return m_requirement; }
};

using SSC_TIMING_MAP = std::map<CDB_SGATE_ITERM*, SSC_ITERM_TIMING_INFO>;
using SSC_REQUIREMENT_MAP = std::map<CDB_SGATE_ITERM*, SSC_ITERM_REQUIREMENT_INFO>;
using SSC_OUTPUT_PAIRS = std::vector<std::pair<CDB_SGATE_OTERM*, CDB_SGATE_OTERM*>>;

// Whether the analysis can run for ROM and for shift-register inference (*possible, when given,
// receives the same answer). ROM inference is timed only on the families that have timing
// thresholds for it (6, 7, 8, 14, 17, 25, 34, 35, 36, 45, 47, 50, 52, 56, 59, 60); a facade of
// another family, such as 3, gets false.
bool sutil_ssc_can_run_timing_analysis_in_rom_inference(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy);
bool sutil_ssc_can_run_timing_analysis_in_sr_inference(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy,
                                                       bool* possible);

// Runs the analysis: fills the map (and the requirement map, when given: every register's data input
// with the period), writes the period used to *value and the worst slack ratio to *number (each when
// given); the output pairs are left as they are. False, with nothing filled, when the analysis fails.
bool sutil_ssc_perform_timing_analysis(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                                       SSC_TIMING_MAP* timing, SSC_OUTPUT_PAIRS* output_pairs, int* value,
                                       double* number, bool unused, SSC_REQUIREMENT_MAP* requirements, bool relaxed);
// The same analysis under its estimator name (argument order as the callers give it).
bool sutil_initialize_tambre_estimator(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                                       SSC_TIMING_MAP* timing, int* value, SSC_REQUIREMENT_MAP* requirements,
                                       bool relaxed, SSC_OUTPUT_PAIRS* output_pairs, double* number);

// True when the terminal has no entry (nothing constrains it) or its slack is at least the threshold.
bool opt_timing_okay(CDB_SGATE_ITERM* iterm, SSC_TIMING_MAP* timing, int threshold);
// The slack minus the threshold (negative: critical) and *ratio the slack ratio; INT_MAX and 1.01
// for a terminal without an entry or without a map.
int opt_get_slack(CDB_SGATE_ITERM* iterm, SSC_TIMING_MAP* timing, int threshold, double* ratio);
// A register's requirement from the map (looked up at its data input); INT_MAX when absent.
int sutil_get_requirement(CDB_SGATE_NODE* reg, SSC_REQUIREMENT_MAP* requirements);

// Stand-in controls for tests: availability, injected failure, the clock period (default 5000) and
// how many analyses ran. host_test::reset() restores the defaults.
class SSC_TIMING_CONTROL {
 public:
  static void set_can_run(bool on);
  static void set_fail_analysis(bool on);
  static void set_clock_period(int picoseconds);
  static int get_clock_period();
  static int get_analysis_count();
};
