/*
 * Runs a Verilog design in Icarus Verilog and the same stimulus through a SIM_CIRCUIT, so that the
 * two can be compared bit by bit. Stimulus and samples are one map per cycle, keyed by the bit
 * names from hdl_bit_names, and that shared naming is what lets the two results be matched. A
 * typical run takes a design from the table, makes random stimulus within its bit limits, collects
 * samples from hdl_simulate and hdl_evaluate, and passes both to hdl_differences. Unknown bits in
 * the reference are skipped there, so hdl_known_fraction tells how much of a comparison carries
 * weight.
 */
#include "hdl_reference.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sim_compare.h"

namespace {

// Builds a sized binary literal with the highest bit first, so a 3 bit port with bits 0 and 2 set
// gives 3'b101. A bit that is missing from the map or is not SIM_1 is written as 0, so an unknown
// never reaches the simulator as x.
std::string verilog_bits(const HDL_PORT& p, const HDL_VALUES& v) {
  std::string s = std::to_string(p.width) + "'b";
  auto names = hdl_bit_names(p);
  for (int i = p.width - 1; i >= 0; --i) {
    auto it = v.find(names[static_cast<size_t>(i)]);
    s += it != v.end() && it->second == SIM_1 ? '1' : '0';
  }
  return s;
}

}  // namespace

// Index 0 is the lowest bit. A port of width 1 uses its bare name without an index, and circuits
// compared with the reference must name their bits the same way.
std::vector<std::string> hdl_bit_names(const HDL_PORT& port) {
  std::vector<std::string> names;
  for (int i = 0; i < port.width; ++i)
    names.push_back(port.width == 1 ? port.name : port.name + "[" + std::to_string(i) + "]");
  return names;
}

bool hdl_simulator_available() {
  // The shell returns 0 only when both the compiler and the runtime are found.
  return std::system("command -v iverilog >/dev/null 2>&1 && command -v vvp >/dev/null 2>&1") == 0;
}

// Writes a testbench, compiles and runs it, and reads one line of samples per stimulus cycle. On
// failure it returns false and fills error if one was given. outputs is cleared only after a
// successful run, so after an earlier failure it still holds what the caller passed in.
bool hdl_simulate(const HDL_DESIGN& design, const std::vector<HDL_VALUES>& stimulus, const std::string& workdir,
                  std::vector<HDL_VALUES>& outputs, std::string* error) {
  std::ostringstream tb;
  tb << "`timescale 1ns/1ns\nmodule hdl_reference_tb;\n";
  // Clocks start at 0 so that the first time they are raised is a clean rising edge. Signals get
  // the prefix "s_", and the design's own port names are used just for the connection.
  for (const HDL_PORT& p : design.ports)
    tb << (p.input ? "  reg " : "  wire ") << (p.width > 1 ? "[" + std::to_string(p.width - 1) + ":0] " : "") << "s_"
       << p.name << (p.input && p.clock ? " = 1'b0" : "") << ";\n";
  tb << "  " << design.top;
  if (!design.parameters.empty()) {
    tb << " #(";
    for (size_t i = 0; i < design.parameters.size(); ++i)
      tb << (i ? ", " : "") << "." << design.parameters[i].first << "(" << design.parameters[i].second << ")";
    tb << ")";
  }
  tb << " dut(";
  for (size_t i = 0; i < design.ports.size(); ++i)
    tb << (i ? ", " : "") << "." << design.ports[i].name << "(s_" << design.ports[i].name << ")";
  tb << ");\n  initial begin\n";
  // One "%b " per output port, in the order of design.ports. The parser below walks the ports in
  // the same order, so the two loops must stay in step.
  std::string display = "    $display(\"";
  std::string args;
  for (const HDL_PORT& p : design.ports) {
    if (p.input) continue;
    display += "%b ";
    args += ", s_" + p.name;
  }
  display += "\"" + args + ");\n";
  for (const HDL_VALUES& cycle : stimulus) {
    for (const HDL_PORT& p : design.ports)
      if (p.input && !p.clock) tb << "    s_" << p.name << " = " << verilog_bits(p, cycle) << ";\n";
    // Outputs are printed after the new inputs have settled but before the clock rises. A sample
    // therefore shows the effect of earlier edges, and a registered result appears one cycle after
    // its inputs.
    tb << "    #1;\n" << display;
    // All clocks rise together and later fall together, so a design with several clocks sees them
    // as one.
    for (const HDL_PORT& p : design.ports)
      if (p.clock) tb << "    s_" << p.name << " = 1'b1;\n";
    tb << "    #1;\n";
    for (const HDL_PORT& p : design.ports)
      if (p.clock) tb << "    s_" << p.name << " = 1'b0;\n";
    tb << "    #1;\n";
  }
  tb << "    $finish;\n  end\nendmodule\n";
  const std::string tb_file = workdir + "/hdl_reference_tb.v", exe = workdir + "/hdl_reference.vvp",
                    log = workdir + "/hdl_reference.log";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the compiler reads it.
  std::ofstream(tb_file) << tb.str();
  // The design file is passed as given and not looked up in workdir, so a relative name is
  // resolved against the current directory.
  std::string compile = "iverilog -g2012 -o '" + exe + "' -s hdl_reference_tb '" + tb_file + "' '" + design.file +
                        "' >'" + log + "' 2>&1";
  if (std::system(compile.c_str()) != 0) {
    std::ifstream in(log);
    if (error) *error = "iverilog failed: " + std::string(std::istreambuf_iterator<char>(in), {});
    return false;
  }
  // The -n option makes $stop end the run instead of waiting for input. The log is reused, so the
  // compiler's messages are overwritten by the samples.
  std::string run = "vvp -n '" + exe + "' >'" + log + "' 2>&1";
  if (std::system(run.c_str()) != 0) {
    if (error) *error = "vvp failed";
    return false;
  }
  std::ifstream in(log);
  std::string line;
  outputs.clear();
  while (std::getline(in, line) && outputs.size() < stimulus.size()) {
    std::istringstream fields(line);
    HDL_VALUES values;
    bool ok = true;
    for (const HDL_PORT& p : design.ports) {
      if (p.input) continue;
      std::string bits;
      // A line with a missing field or a field of the wrong width is taken for a message from the
      // simulator and dropped. If a sample is lost this way, the count check at the end fails.
      if (!(fields >> bits) || bits.size() != static_cast<size_t>(p.width)) {
        ok = false;
        break;
      }
      auto names = hdl_bit_names(p);
      for (int i = 0; i < p.width; ++i) {
        // The text has the highest bit first, so for width 8 bit 0 is the character at position 7.
        // Anything other than 0 or 1, such as z, becomes SIM_X.
        char c = bits[static_cast<size_t>(p.width - 1 - i)];
        values[names[static_cast<size_t>(i)]] = c == '1' ? SIM_1 : c == '0' ? SIM_0 : SIM_X;
      }
    }
    if (ok) outputs.push_back(std::move(values));
  }
  if (outputs.size() != stimulus.size()) {
    if (error) *error = "vvp printed " + std::to_string(outputs.size()) + " samples for " +
                        std::to_string(stimulus.size()) + " cycles";
    return false;
  }
  return true;
}

// Starts from a reset circuit, so repeated calls do not build on each other's state. Inputs
// without a value are set to 0, matching verilog_bits, and clock inputs are not set here.
std::vector<HDL_VALUES> hdl_evaluate(SIM_CIRCUIT& circuit, const std::vector<HDL_VALUES>& stimulus) {
  circuit.reset();
  std::vector<HDL_VALUES> out;
  for (const HDL_VALUES& cycle : stimulus) {
    const auto& inputs = circuit.get_inputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
      auto it = cycle.find(inputs[i].name);
      if (!inputs[i].is_clock) circuit.set_input(i, it != cycle.end() ? it->second : SIM_0);
    }
    std::vector<uint8_t> sample = circuit.cycle();
    HDL_VALUES values;
    // The sample has no names of its own: its positions follow get_outputs().
    for (size_t o = 0; o < sample.size(); ++o) values[circuit.get_outputs()[o].name] = sample[o];
    out.push_back(std::move(values));
  }
  return out;
}

// A limit gives the number of low bits left free: a limit of 2 on an 8 bit address keeps it within
// 0 to 3. The seed is taken by value, so the caller's copy does not advance.
std::vector<HDL_VALUES> hdl_random_stimulus(const HDL_DESIGN& design, int cycles, uint64_t seed,
                                            const std::map<std::string, int>& bit_limits) {
  std::vector<HDL_VALUES> stim;
  for (int c = 0; c < cycles; ++c) {
    HDL_VALUES v;
    for (const HDL_PORT& p : design.ports) {
      if (!p.input || p.clock) continue;
      auto limit = bit_limits.find(p.name);
      auto names = hdl_bit_names(p);
      for (int i = 0; i < p.width; ++i) {
        // The random bit is drawn before the limit is applied, so adding or changing a limit does
        // not shift the values of the other bits.
        uint8_t bit = static_cast<uint8_t>(sim_splitmix64(seed) & 1);
        if (limit != bit_limits.end() && i >= limit->second) bit = SIM_0;
        v[names[static_cast<size_t>(i)]] = bit;
      }
    }
    stim.push_back(std::move(v));
  }
  return stim;
}

double hdl_known_fraction(const std::vector<HDL_VALUES>& samples) {
  size_t known = 0, total = 0;
  for (const auto& c : samples)
    for (const auto& [bit, v] : c) {
      ++total;
      known += v != SIM_X;
    }
  // No samples give 0.0 rather than a division by zero, so an empty result counts as nothing
  // known.
  return total == 0 ? 0.0 : static_cast<double>(known) / static_cast<double>(total);
}

// The check goes one way: bits known in the reference must match, and bits found only in the
// evaluated samples are ignored.
std::vector<std::string> hdl_differences(const std::vector<HDL_VALUES>& reference, const std::vector<HDL_VALUES>& evaluated) {
  std::vector<std::string> out;
  auto text = [](uint8_t v) { return v == SIM_X ? std::string("X") : std::to_string(v); };
  for (size_t c = 0; c < reference.size(); ++c)
    for (const auto& [bit, v] : reference[c]) {
      if (v == SIM_X) continue;
      // A missing cycle or bit counts as X, so it is reported as a difference instead of being
      // passed over.
      uint8_t w = SIM_X;
      if (c < evaluated.size()) {
        auto it = evaluated[c].find(bit);
        if (it != evaluated[c].end()) w = it->second;
      }
      if (w != v) out.push_back("cycle " + std::to_string(c) + " " + bit + ": expected " + text(v) + ", got " + text(w));
    }
  return out;
}

std::vector<HDL_MEMORY_DESIGN> hdl_memory_designs() {
  auto in = [](const std::string& n, int w = 1) { return HDL_PORT{n, w, true, false}; };
  auto clock = [](const std::string& n) { return HDL_PORT{n, 1, true, true}; };
  auto out = [](const std::string& n, int w) { return HDL_PORT{n, w, false, false}; };
  // The limits keep addresses in a small range so that short random runs read words they have
  // written. In wide_read_sync one 32 bit read covers four 8 bit writes, so 1 free read bit, 2 x 4
  // bytes, goes with 3 free write bits, 8 bytes. Where ADDRESS_WIDTH is given, it has to agree
  // with the width of the address ports.
  return {
      {{"blockram.v", "sync_ram_sp", {{"ADDRESS_WIDTH", "3"}},
        {in("write_enable"), clock("clk"), in("data_in", 8), in("address_in", 3), out("data_out", 8)}},
       {}},
      {{"blockram.v", "sync_ram_sdp", {{"ADDRESS_WIDTH", "3"}},
        {clock("clk"), in("write_enable"), in("data_in", 8), in("address_in_r", 3), in("address_in_w", 3),
         out("data_out", 8)}},
       {}},
      {{"trans_sdp.v", "top", {},
        {clock("clk"), in("we"), in("re"), in("ra", 8), in("wa", 8), in("wd", 8), out("rd", 8)}},
       {{"ra", 2}, {"wa", 2}}},
      {{"trans_sp.v", "top", {}, {clock("clk"), in("we"), in("re"), in("addr", 8), in("wd", 8), out("rd", 8)}},
       {{"addr", 2}}},
      {{"lutram.v", "lutram_1w1r", {}, {in("data_a", 8), in("addr_a", 6), in("we_a"), clock("clk"), out("q_a", 8)}},
       {{"addr_a", 2}}},
      {{"lutram.v", "lutram_1w3r", {},
        {in("data_a", 8), in("data_b", 8), in("data_c", 8), in("addr_a", 5), in("addr_b", 5), in("addr_c", 5),
         in("we_a"), clock("clk"), out("q_a", 8), out("q_b", 8), out("q_c", 8)}},
       {{"addr_a", 2}, {"addr_b", 2}, {"addr_c", 2}}},
      {{"wide_read_sync.v", "test", {},
        {clock("clk"), in("re"), in("we"), in("ra", 6), in("wa", 8), in("wd", 8), out("rd", 32)}},
       {{"ra", 1}, {"wa", 3}}},
      {{"simple_sram_byte_en.v", "generic_sram_byte_en", {},
        {clock("i_clk"), in("i_write_data", 32), in("i_write_enable"), in("i_address", 4),
         in("i_byte_enable", 4), out("o_read_data", 32)}},
       {{"i_address", 2}}},
      {{"implicit_en.v", "test", {},
        {clock("clk"), in("rd_addr", 4), out("rd_data", 32), in("wr_addr", 4), in("wr_en", 4), in("wr_data", 32)}},
       {{"rd_addr", 2}, {"wr_addr", 2}}},
      {{"shifter.v", "top", {}, {out("out", 8), clock("clk"), in("in")}},
       {}},
      {{"blockrom.v", "sync_rom", {{"ADDRESS_WIDTH", "3"}}, {clock("clk"), in("address_in", 3), out("data_out", 8)}},
       {}},
      {{"read_arst.v", "top", {},
        {clock("clk"), in("we"), in("re"), in("reset"), in("addr", 8), in("wdata", 8), out("rdata", 8)}},
       {{"addr", 2}}},
  };
}

// File and module are both needed, since lutram.v holds two designs and several files have a
// module "top". An unknown pair gives an empty design and no error, so callers should check the
// result.
HDL_MEMORY_DESIGN hdl_memory_design(const std::string& file, const std::string& top) {
  for (HDL_MEMORY_DESIGN& d : hdl_memory_designs())
    if (d.design.file == file && d.design.top == top) return d;
  return {};
}
