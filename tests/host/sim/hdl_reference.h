// Running a Verilog design under iverilog with the evaluator's cycle protocol, as the referee of
// the evaluator. Ports are flattened to bits named "<port>" (width 1) or "<port>[i]" (i = 0 the
// least significant bit, whatever the declared range).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim_circuit.h"

struct HDL_PORT {
  std::string name;
  int width = 1;
  bool input = true;
  bool clock = false;
};

struct HDL_DESIGN {
  std::string file;  // Verilog source
  std::string top;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::vector<HDL_PORT> ports;
};

// The flattened bit names of a port.
std::vector<std::string> hdl_bit_names(const HDL_PORT& port);

// Stimulus: per cycle, a value per non-clock input bit name. Output: per cycle, a value (SIM_0,
// SIM_1, SIM_X) per output bit name.
using HDL_VALUES = std::map<std::string, uint8_t>;

// True when iverilog and vvp are on the path.
bool hdl_simulator_available();
// Simulates in `workdir`; false with *error when compiling or running fails.
bool hdl_simulate(const HDL_DESIGN& design, const std::vector<HDL_VALUES>& stimulus, const std::string& workdir,
                  std::vector<HDL_VALUES>& outputs, std::string* error);
// The same stimulus through a circuit of the evaluator whose ports carry the flattened names.
std::vector<HDL_VALUES> hdl_evaluate(SIM_CIRCUIT& circuit, const std::vector<HDL_VALUES>& stimulus);
// Random stimulus for the design's non-clock inputs; bits of a port at or above its limit (by port
// name) are held 0.
std::vector<HDL_VALUES> hdl_random_stimulus(const HDL_DESIGN& design, int cycles, uint64_t seed,
                                            const std::map<std::string, int>& bit_limits = {});
// The share of sampled bits that are 0 or 1 (an agreement means little when most are X).
double hdl_known_fraction(const std::vector<HDL_VALUES>& samples);
// Bits where the reference is 0 or 1 and the evaluator differs: "cycle <c> <bit>: expected <v>, got <w>".
std::vector<std::string> hdl_differences(const std::vector<HDL_VALUES>& reference, const std::vector<HDL_VALUES>& evaluated);

// The external memory designs (file names relative to the designs folder) with their ports and
// the address bits the stimulus uses (the others held 0, so that reads meet writes).
struct HDL_MEMORY_DESIGN {
  HDL_DESIGN design;
  std::map<std::string, int> limits;
};
std::vector<HDL_MEMORY_DESIGN> hdl_memory_designs();
// One of them by file and top module (empty when unknown).
HDL_MEMORY_DESIGN hdl_memory_design(const std::string& file, const std::string& top);
