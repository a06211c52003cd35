// Random-stimulus comparison of two circuits with the same ports (matched by name): both start from
// power-up, get the same random values on their non-clock inputs each cycle, and their sampled
// outputs are compared cycle by cycle. An output bit differs when the first circuit's value is 0 or
// 1 and the second's is not the same (an X of the first circuit matches anything: behaviour it
// leaves open).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim_circuit.h"

struct SIM_DIFFERENCE {
  int cycle = 0;
  std::string output;
  uint8_t first = SIM_X, second = SIM_X;
};

struct SIM_COMPARE_RESULT {
  bool ports_match = true;
  std::string error;  // why the ports do not match
  int cycles_run = 0;
  std::vector<SIM_DIFFERENCE> differences;  // in cycle order, then output order
  bool equal() const { return ports_match && differences.empty(); }
  // The first differing cycle and output (-1 and "" when equal).
  int first_cycle() const { return differences.empty() ? -1 : differences[0].cycle; }
  std::string first_output() const { return differences.empty() ? "" : differences[0].output; }
};

// The stimulus generator: splitmix64 over the state.
uint64_t sim_splitmix64(uint64_t& state);

// Changes the random input values of a cycle (indexed like the first circuit's inputs; clock
// inputs are ignored) before they are applied, e.g. to hold a reset or narrow an address.
using SIM_STIMULUS_SHAPER = std::function<void(int cycle, std::vector<uint8_t>& inputs)>;

SIM_COMPARE_RESULT sim_compare_random(SIM_CIRCUIT& first, SIM_CIRCUIT& second, int cycles, uint64_t seed,
                                      const SIM_STIMULUS_SHAPER& shaper = nullptr);
