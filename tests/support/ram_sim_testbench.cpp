/*
 * Checks by simulation that two Verilog modules behave alike. The ports come from a JSON netlist,
 * sim_testbench() writes a testbench that instantiates both modules on shared inputs, and
 * sim_agreeing_bits() compiles it, runs it and reads the verdict from the log. The printed verdict
 * is the only link between the simulation and the C++ side, so its wording and the parser must
 * change together.
 */
#include "ram_sim_testbench.h"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "test_support.h"

namespace test_support {

bool tool_available(const char* tool) {
  return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0;
}

bool run_quiet(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

std::vector<SIM_PORT> sim_ports_of(const std::string& json_path, const std::string& top) {
  nlohmann::json j = nlohmann::json::parse(read_file(json_path));
  std::vector<SIM_PORT> ports;
  // Width is the number of entries in "bits". Any direction other than "input" is treated as an
  // output and gets compared.
  for (auto& [name, p] : j["modules"][top]["ports"].items())
    ports.push_back({name, static_cast<int>(p["bits"].size()), p["direction"] == "input"});
  return ports;
}

namespace {

// "clk" matches as a prefix, so "clk2" is a clock too, while "clock" must be the whole name.
bool is_clock(const std::string& name) { return name == "clk" || name == "clock" || name.rfind("clk", 0) == 0; }

}  // namespace

std::string sim_testbench(const std::string& gold, const std::string& gate, const std::vector<SIM_PORT>& ports,
                          int cycles) {
  std::ostringstream tb;
  tb << "module tb;\n";
  // An 8-bit input din becomes "reg [7:0] din;", while a 4-bit output q becomes "wire [3:0]
  // q_gold, q_gate;", one wire per module.
  for (const SIM_PORT& p : ports)
    tb << "  " << (p.input ? "reg" : "wire") << " [" << p.width - 1 << ":0] " << p.name
       << (p.input ? "" : "_gold, " + p.name + "_gate") << ";\n";
  auto instance = [&](const std::string& module, const char* suffix) {
    tb << "  " << module << " u" << suffix << " (";
    for (size_t i = 0; i < ports.size(); ++i)
      tb << (i ? ", " : "") << "." << ports[i].name << "(" << ports[i].name
         << (ports[i].input ? "" : std::string("_") + suffix) << ")";
    tb << ");\n";
  };
  instance(gold, "gold");
  instance(gate, "gate");
  tb << "  integer c, k, errors, checked;\n  initial begin\n    errors = 0;\n    checked = 0;\n";
  // Inputs start at 0 rather than X, so the first clock change to 1 is a clean rising edge.
  for (const SIM_PORT& p : ports)
    if (p.input) tb << "    " << p.name << " = 0;\n";
  // Each cycle sets the data, waits, raises the clocks, waits, lowers them, waits, and then
  // compares. Data thus settles one time unit before the rising edge. Four $random words give 128
  // bits; wider ports get zeros above that.
  tb << "    for (c = 0; c < " << cycles << "; c = c + 1) begin\n";
  for (const SIM_PORT& p : ports)
    if (p.input && !is_clock(p.name)) tb << "      " << p.name << " = {$random, $random, $random, $random};\n";
  tb << "      #1;\n";
  for (const SIM_PORT& p : ports)
    if (p.input && is_clock(p.name)) tb << "      " << p.name << " = 1;\n";
  tb << "      #1;\n";
  for (const SIM_PORT& p : ports)
    if (p.input && is_clock(p.name)) tb << "      " << p.name << " = 0;\n";
  tb << "      #1;\n";
  // !== compares X literally: a bit that is X in gold is skipped, but X in gate against a defined
  // gold bit is an error. Only the first five mismatches are printed, though all are counted.
  for (const SIM_PORT& p : ports) {
    if (p.input) continue;
    tb << "      for (k = 0; k < " << p.width << "; k = k + 1)\n"
       << "        if (" << p.name << "_gold[k] !== 1'bx) checked = checked + 1;\n"
       << "        if (" << p.name << "_gold[k] !== 1'bx && " << p.name << "_gold[k] !== " << p.name << "_gate[k]) begin\n"
       << "          if (errors < 5) $display(\"cycle %0d: " << p.name << "[%0d] gold %b gate %b\", c, k, " << p.name
       << "_gold[k], " << p.name << "_gate[k]);\n"
       << "          errors = errors + 1;\n        end\n";
  }
  tb << "    end\n    if (errors == 0) $display(\"AGREE %0d\", checked); else $display(\"DISAGREE %0d\", errors);\n"
        "    $finish;\n  end\nendmodule\n";
  return tb.str();
}

long sim_agreeing_bits(const std::string& gold, const std::string& gate, const std::vector<SIM_PORT>& ports,
                       int cycles, const std::string& verilog_files, std::string* log) {
  write_file("tb.v", sim_testbench(gold, gate, ports, cycles));
  if (!run_quiet("iverilog -g2005 -o sim tb.v " + verilog_files)) {
    *log = "iverilog could not build the testbench";
    return -1;
  }
  std::system("vvp -n sim > sim.log 2>&1");
  *log = read_file("sim.log");
  const size_t at = log->find("AGREE ");
  // "DISAGREE 3" also contains "AGREE ", found at index 3 after an 'S', so the preceding character
  // tells the two apart. No verdict at all, as after a crash, also gives -1. A result of 0 means
  // no gold bit was defined, not a mismatch.
  if (at == std::string::npos || (at > 0 && (*log)[at - 1] == 'S')) return -1;
  return std::stol(log->substr(at + 6));
}

}  // namespace test_support
