// Test-only reader of the .tatum text format (timing graph, constraints, delay model, golden
// analysis results). It loads the graph straight into the timing core, without an atom netlist.
//
// Mapping onto the core: file node i becomes timing node i; a SOURCE launched by a clock-launch edge
// becomes a keeper (the launch edge, with its clock-to-output delay, is its clock edge); a SINK
// captured by a clock-capture edge gets a keeper node of its own (created after the file's nodes)
// fed by the SINK through a data edge carrying the setup time and by the clock pin through a clock
// edge of delay 0. Times are loaded in femtoseconds so the file's sub-picosecond values stay exact.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tdb_netlist.h"
#include "tdc_timing_constraints.h"

namespace tatum_test {

constexpr double UNITS_PER_SECOND = 1e15;

struct GOLDEN {
  // (node, launch) -> time
  std::map<std::pair<int, int>, double> m_arrival;
  // (node, launch, capture) -> time
  std::map<std::tuple<int, int, int>, double> m_required;
  std::map<std::tuple<int, int, int>, double> m_slack;
  // (node, launch or capture clock) -> clock arrival
  std::map<std::pair<int, int>, double> m_launch_clock;
  std::map<std::pair<int, int>, double> m_capture_clock;
};

struct TATUM_DESIGN {
  std::unique_ptr<TDB_NETLIST> m_netlist;
  TDC_TIMING_CONSTRAINTS m_constraints;
  int m_file_node_count = 0;
  // File edge id -> core edge id (for a capture edge: the core's data edge into the keeper).
  std::map<int, uint32_t> m_edges;
  GOLDEN m_golden;
};

// Throws std::runtime_error naming the file and line on malformed input.
std::unique_ptr<TATUM_DESIGN> read_tatum(const std::string& path);

// Seconds to core units, rounded.
int to_units(double seconds);

}  // namespace tatum_test
