// Equivalence by yosys for the tests: a source design against the Verilog written from the gate
// netlist, memories mapped to registers on both sides, a miter, and a bounded sequential SAT proof.
#pragma once

#include <string>

namespace test_support {

bool yosys_available();
// Runs yosys on `script`, written to "<name>.ys" in the current folder (log in "<name>.log").
bool run_yosys(const std::string& script, const std::string& name);
// The commands that read `source` (Verilog, or RTLIL when it ends in ".il"; `prepare` after
// reading) up to the top being found.
std::string yosys_read_source(const std::string& source, const std::string& prepare);
// True when yosys proves `written` equivalent to the source for `steps` cycles (log in "prove.log").
bool yosys_prove_written_equivalent(const std::string& source, const std::string& prepare, const std::string& written,
                                    int steps);

}  // namespace test_support
