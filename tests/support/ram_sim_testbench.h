// Random-stimulus simulation of a source design against the Verilog written from the gate netlist,
// with iverilog: both get the same random inputs, the clocks toggle every cycle, and every output
// bit the source defines (not X) must agree.
#pragma once

#include <string>
#include <vector>

namespace test_support {

bool tool_available(const char* tool);
// Runs a shell command with its output discarded; true when it succeeds.
bool run_quiet(const std::string& command);

struct SIM_PORT {
  std::string name;
  int width;
  bool input;
};

// The top module's ports, from the JSON netlist yosys wrote.
std::vector<SIM_PORT> sim_ports_of(const std::string& json_path, const std::string& top);
// A testbench driving modules `gold` and `gate` for `cycles` cycles; it prints "AGREE <bits
// checked>" or "DISAGREE <mismatches>".
std::string sim_testbench(const std::string& gold, const std::string& gate, const std::vector<SIM_PORT>& ports,
                          int cycles);
// Builds and runs the testbench over the given Verilog files (in the current folder); the number of
// output bits checked when gold and gate agree, -1 (with the log in *log) otherwise.
long sim_agreeing_bits(const std::string& gold, const std::string& gate, const std::vector<SIM_PORT>& ports,
                       int cycles, const std::string& verilog_files, std::string* log);

}  // namespace test_support
