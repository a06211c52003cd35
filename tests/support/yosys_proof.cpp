/*
 * Builds yosys scripts as text and runs them through the shell. The equivalence proof joins the
 * pieces: the source's read commands give the gold design, the written netlist with its memory
 * models gives the gate design, and one script compares the two. The verdict is yosys's exit
 * status. Scripts and logs go to the current folder under a fixed name, so two proofs there
 * overwrite each other's files.
 */
#include "yosys_proof.h"

#include <cstdlib>

#include "test_support.h"

namespace test_support {

bool yosys_available() { return std::system("command -v yosys > /dev/null 2>&1") == 0; }

bool run_yosys(const std::string& script, const std::string& name) {
  write_file(name + ".ys", script);
  const std::string cmd = "yosys -q -l " + name + ".log " + name + ".ys > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string yosys_read_source(const std::string& source, const std::string& prepare) {
  // The length check keeps the subtraction from wrapping on shorter names. "a.il" is read as
  // RTLIL, a bare ".il" as Verilog.
  const bool rtlil = source.size() > 3 && source.compare(source.size() - 3, 3, ".il") == 0;
  return (rtlil ? "read_rtlil " : "read_verilog ") + source + "\n" + prepare + "\nhierarchy -auto-top\n";
}

// The Verilog models of the memory components a written netlist instantiates, read with it.
std::string yosys_read_component_models(const std::string& written) {
  const std::string text = read_file(written);
  std::string out;
  // The space after the name keeps out longer identifiers that merely begin with it, such as
  // "lpm_rom_x".
  for (const char* model : {"orvsyncram", "orvdpram", "orvshift_taps", "lpm_rom"})
    if (text.find(std::string(model) + " ") != std::string::npos)
      out += std::string("read_verilog -DSYNTHESIS ") + TEST_SOURCE_DIR + "/host/sim/models/" + model + ".v\n";
  return out;
}

bool yosys_prove_written_equivalent(const std::string& source, const std::string& prepare, const std::string& written,
                                    int steps) {
  // Stashing gold empties the current design, so the second read starts clean and its top can be
  // found on its own.
  const std::string proof = yosys_read_source(source, prepare) +
                            "proc\nflatten\nmemory\nopt_clean\nrename -top gold\ndesign -stash gold\n"
                            "read_verilog " + written + "\n" + yosys_read_component_models(written) +
                            "hierarchy -auto-top\nproc\nflatten\nmemory\nopt_clean\n"
                            "rename -top gate\ndesign -stash gate\n"
                            "design -copy-from gold -as gold gold\ndesign -copy-from gate -as gate gate\n"
                            "async2sync\nmiter -equiv -flatten -make_assert -ignore_gold_x gold gate miter\n"
                            "hierarchy -top miter\nflatten\nopt -fast\n"
                            "sat -verify -seq " +
                            std::to_string(steps) + " -prove-asserts -set-init-zero miter\n";
  // With -verify a failed proof makes yosys exit with an error, which turns the result false.
  return run_yosys(proof, "prove");
}

}  // namespace test_support
