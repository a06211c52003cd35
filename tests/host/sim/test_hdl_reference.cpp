// The evaluator's component models against iverilog on the external memory designs: each design is
// rebuilt from the memory component it describes, and both get the same random stimulus.
#include <gtest/gtest.h>

#include <functional>

#include "fio_file_system.h"
#include "hdl_reference.h"
#include "mif_file.h"
#include "sgate_test_builder.h"
#include "sim_component_models.h"
#include "sim_from_sgate.h"
#include "test_support.h"

namespace {

// A circuit with the design's ports (flattened bit names) and named nets per port.
struct PORTED {
  // Inputs are added in the order of the design's ports, bit by bit, as the constructor walks
  // them.
  SIM_CIRCUIT c;
  // Net numbers keyed by port name. Element i is the i-th name from hdl_bit_names, and pin() and
  // drive() use that same i as the bit number on the component port.
  std::map<std::string, std::vector<int>> nets;

  // Output ports get nets here as well, but they stay undriven and undeclared until drive() or a
  // build function connects them and outputs() declares them.
  explicit PORTED(const HDL_DESIGN& d) {
    for (const HDL_PORT& p : d.ports) {
      auto& v = nets[p.name];
      for (const std::string& bit : hdl_bit_names(p)) {
        v.push_back(c.add_net(bit));
        if (p.input) c.add_input(bit, v.back(), p.clock);
      }
    }
  }
  // Drives the design's output port from nets the caller connects.
  void outputs(const HDL_DESIGN& d) {
    // Expects the same design the constructor saw, so each output name is already a key in nets
    // and operator[] does not insert an empty vector.
    for (const HDL_PORT& p : d.ports) {
      if (p.input) continue;
      auto names = hdl_bit_names(p);
      for (size_t i = 0; i < names.size(); ++i) c.add_output(names[i], SIM_REF{nets[p.name][i]});
    }
  }
  // Appends one input per bit to the spec; nothing reaches the circuit until add(). A name that is
  // not a port of the design makes at() throw instead of leaving the component port silently
  // unconnected.
  void pin(SIM_COMPONENT_SPEC& s, const std::string& port, const std::string& net_port) {
    const auto& v = nets.at(net_port);
    for (size_t i = 0; i < v.size(); ++i) s.inputs.push_back({port, static_cast<int>(i), SIM_REF{v[i]}});
  }
  // The component output drives the nets of a design output port (through buffers).
  void drive(SIM_COMPONENT_SPEC& s, const std::string& port, const std::string& net_port) {
    // Each bit goes through a fresh net: the component drives the new net and a buffer carries it
    // to the port's net. An 8-bit q_a thus adds eight nets and eight buffers.
    const auto& v = nets.at(net_port);
    for (size_t i = 0; i < v.size(); ++i) {
      int n = c.add_net();
      s.outputs.push_back({port, static_cast<int>(i), n});
      c.add_buffer(SIM_REF{n}, v[i]);
    }
  }
  // Call this last, once the spec holds all its pins and outputs, because the model is built from
  // the spec here. ASSERT_NE returns from the enclosing function and needs it to return void, so a
  // failed build is recorded as a fatal failure and no null block is added.
  void add(const SIM_COMPONENT_SPEC& s) {
    std::string error;
    auto block = sim_make_component_model(s, &error);
    ASSERT_NE(block, nullptr) << error;
    c.add_block(std::move(block));
  }
};

// A design rebuilt from one memory component: its type and parameters, which design input drives
// each component input port and which component output drives each design output.
struct COMPONENT_CASE {
  // Selects the component model. The cases below pair 2 with the OPERATION_MODE parameters and 4
  // with the LPM_ ones; types 3 and 5 are set directly in build functions.
  int type = 2;
  std::vector<std::pair<std::string, std::string>> parameters;
  std::vector<std::pair<std::string, std::string>> pins;    // component port <- design port
  std::vector<std::pair<std::string, std::string>> drives;  // component port -> design port
};

// One design with its rebuild recipe. The entries in cases() are brace-initialised by position, so
// reordering the members here or in COMPONENT_CASE changes what those entries mean.
struct CASE {
  HDL_MEMORY_DESIGN memory;
  COMPONENT_CASE component;
  std::function<void(PORTED&)> build;  // instead of the component, when set
};

// Turns the name pairs into a spec, then hands it to the circuit in one go.
void build_component(PORTED& p, const COMPONENT_CASE& k) {
  SIM_COMPONENT_SPEC s;
  s.type = k.type;
  s.name = "memory";
  s.parameters = k.parameters;
  for (const auto& [port, from] : k.pins) {
    // "VCC" is not a design port but a marker for a one-bit input tied high. It has to be caught
    // before pin(), where the lookup of that name would throw.
    if (from == "VCC")
      s.inputs.push_back({port, 0, SIM_REF{SIM_CIRCUIT::NET_VCC}});
    else
      p.pin(s, port, from);
  }
  for (const auto& [port, to] : k.drives) p.drive(s, port, to);
  p.add(s);
}

std::vector<uint8_t> rom_words() {
  // The content the ROM design computes at start-up, as its initial block does in 32-bit integers.
  std::vector<uint8_t> words;
  // Unsigned, so the right shifts below bring in zeros and the left shift drops what passes bit 31
  // without undefined behaviour.
  uint32_t j = 0x27865242u;
  for (int i = 0; i < 8; ++i) {
    // The word is taken before j moves on, so word 0 comes from the start value itself: 0x42 *
    // 0x1D = 0x77A, cut to 8 bits gives 0x7A.
    words.push_back(static_cast<uint8_t>((j & 0xFF) * 0x1Du));
    // Each of the three steps reads the j left by the one before, so their order is part of the
    // sequence.
    j ^= j >> 12;
    j ^= j << 25;
    j ^= j >> 27;
  }
  return words;
}

// In a component entry the braces hold the type, the parameters, the input pins and the output
// drives, in that order. Widths must fit the design's ports, since pin() and drive() connect as
// many bits as the port has.
std::vector<CASE> cases() {
  // Parameters shared by several cases. reg_b puts the port B address register on CLOCK0, the one
  // clock that the dual-port cases connect.
  const std::pair<std::string, std::string> dual = {"OPERATION_MODE", "DUAL_PORT"},
                                            single = {"OPERATION_MODE", "SINGLE_PORT"},
                                            reg_b = {"ADDRESS_REG_B", "CLOCK0"};
  std::vector<CASE> v;
  // Three address bits give 8 words. OLD_DATA makes a read of the address being written return the
  // word from before the write.
  v.push_back({hdl_memory_design("blockram.v", "sync_ram_sp"),
               {2,
                {single, {"WIDTH_A", "8"}, {"WIDTHAD_A", "3"}, {"READ_DURING_WRITE_MODE_PORT_A", "OLD_DATA"}},
                {{"clock0", "clk"}, {"wren_a", "write_enable"}, {"data_a", "data_in"}, {"address_a", "address_in"}},
                {{"q_a", "data_out"}}},
               nullptr});
  // Writing uses port A and reading port B, so the collision rule is the mixed-ports parameter and
  // not the port A one.
  v.push_back({hdl_memory_design("blockram.v", "sync_ram_sdp"),
               {2,
                {dual, {"WIDTH_A", "8"}, {"WIDTHAD_A", "3"}, reg_b, {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}},
                {{"clock0", "clk"}, {"wren_a", "write_enable"}, {"data_a", "data_in"}, {"address_a", "address_in_w"},
                 {"address_b", "address_in_r"}},
                {{"q_b", "data_out"}}},
               nullptr});
  // NEW_DATA is the opposite collision rule: reading the address being written returns the
  // incoming word.
  v.push_back({hdl_memory_design("trans_sdp.v", "top"),
               {2,
                {dual, {"WIDTH_A", "8"}, {"WIDTHAD_A", "8"}, reg_b, {"READ_DURING_WRITE_MODE_MIXED_PORTS", "NEW_DATA"}},
                {{"clock0", "clk"}, {"wren_a", "we"}, {"rden_b", "re"}, {"data_a", "wd"}, {"address_a", "wa"},
                 {"address_b", "ra"}},
                {{"q_b", "rd"}}},
               nullptr});
  v.push_back({hdl_memory_design("trans_sp.v", "top"),
               {2,
                {single, {"WIDTH_A", "8"}, {"WIDTHAD_A", "8"}, {"READ_DURING_WRITE_MODE_PORT_A", "NEW_DATA_WITH_NBE_READ"}},
                {{"clock0", "clk"}, {"wren_a", "we"}, {"rden_a", "re"}, {"data_a", "wd"}, {"address_a", "addr"}},
                {{"q_a", "rd"}}},
               nullptr});
  // Write and read share addr_a, so a single port is enough. Six address bits give 64 words.
  v.push_back({hdl_memory_design("lutram.v", "lutram_1w1r"),
               {2,
                {single, {"WIDTH_A", "8"}, {"WIDTHAD_A", "6"}, {"READ_DURING_WRITE_MODE_PORT_A", "OLD_DATA"}},
                {{"clock0", "clk"}, {"wren_a", "we_a"}, {"data_a", "data_a"}, {"address_a", "addr_a"}},
                {{"q_a", "q_a"}}},
               nullptr});
  // The two ports see the same 2048 bits in different shapes: 256 words of 8 on port A, 64 words
  // of 32 on port B. Read address 5 covers write addresses 20 to 23.
  v.push_back({hdl_memory_design("wide_read_sync.v", "test"),
               {2,
                {dual, {"WIDTH_A", "8"}, {"WIDTHAD_A", "8"}, {"WIDTH_B", "32"}, {"WIDTHAD_B", "6"}, reg_b,
                 {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}},
                {{"clock0", "clk"}, {"wren_a", "we"}, {"rden_b", "re"}, {"data_a", "wd"}, {"address_a", "wa"},
                 {"address_b", "ra"}},
                {{"q_b", "rd"}}},
               nullptr});
  // A 32-bit word with BYTE_SIZE 8 needs 32 / 8 = 4 enable bits, which must agree with
  // WIDTH_BYTEENA_A. A byte is written when both wren_a and its enable bit are high.
  v.push_back({hdl_memory_design("simple_sram_byte_en.v", "generic_sram_byte_en"),
               {2,
                {single, {"WIDTH_A", "32"}, {"WIDTHAD_A", "4"}, {"WIDTH_BYTEENA_A", "4"}, {"BYTE_SIZE", "8"},
                 {"READ_DURING_WRITE_MODE_PORT_A", "OLD_DATA"}},
                {{"clock0", "i_clk"}, {"wren_a", "i_write_enable"}, {"byteena_a", "i_byte_enable"},
                 {"data_a", "i_write_data"}, {"address_a", "i_address"}},
                {{"q_a", "o_read_data"}}},
               nullptr});
  // This design has no separate write enable. With wren_a tied high the byte enables alone decide,
  // and wr_en 0 leaves the word unchanged.
  v.push_back({hdl_memory_design("implicit_en.v", "test"),
               {2,
                {dual, {"WIDTH_A", "32"}, {"WIDTHAD_A", "4"}, {"WIDTH_BYTEENA_A", "4"}, {"BYTE_SIZE", "8"}, reg_b,
                 {"READ_DURING_WRITE_MODE_MIXED_PORTS", "OLD_DATA"}},
                {{"clock0", "clk"}, {"wren_a", "VCC"}, {"byteena_a", "wr_en"}, {"data_a", "wr_data"},
                 {"address_a", "wr_addr"}, {"address_b", "rd_addr"}},
                {{"q_b", "rd_data"}}},
               nullptr});
  // The component stays empty because the build function replaces it; the reversed tap order
  // cannot be expressed as a plain drives pair.
  v.push_back({hdl_memory_design("shifter.v", "top"), {},
               [](PORTED& p) {
                 SIM_COMPONENT_SPEC s;
                 s.type = 5;
                 s.name = "sr";
                 s.parameters = {{"NUMBER_OF_TAPS", "8"}, {"TAP_DISTANCE", "1"}, {"WIDTH", "1"}};
                 p.pin(s, "clock", "clk");
                 p.pin(s, "shiftin", "in");
                 // With WIDTH 1 the bit number on "taps" equals the tap number. Tap 0 goes to
                 // out[7] and tap 7 to out[0], so a bit shifted in reaches out[0] on the eighth
                 // clock edge.
                 for (int k = 0; k < 8; ++k) {
                   int n = p.c.add_net();
                   s.outputs.push_back({"taps", k, n});
                   p.c.add_buffer(SIM_REF{n}, p.nets["out"][static_cast<size_t>(7 - k)]);  // out[7] is the first stage
                 }
                 p.add(s);
               }});
  // The address is unregistered and the output registered, so data follows the address by one edge
  // of outclock. The test sets the project directory and writes rom.mif before this component is
  // built.
  v.push_back({hdl_memory_design("blockrom.v", "sync_rom"),
               {4,
                {{"LPM_WIDTH", "8"}, {"LPM_WIDTHAD", "3"}, {"LPM_ADDRESS_CONTROL", "UNREGISTERED"},
                 {"LPM_OUTDATA", "REGISTERED"}, {"LPM_FILE", "rom.mif"}},
                {{"address", "address_in"}, {"outclock", "clk"}},
                {{"q", "data_out"}}},
               nullptr});
  v.push_back({hdl_memory_design("read_arst.v", "top"),
               {},
               [](PORTED& p) {
                 // An asynchronous-read memory written on the clock, read into registers with an
                 // enable, an asynchronous reset to 0x5A and power-up 0x3C.
                 SIM_COMPONENT_SPEC s;
                 s.type = 3;
                 s.name = "mem";
                 // Neither the read address nor the output is registered here, so q follows the
                 // address without a clock; the registers added below supply the clocked read.
                 s.parameters = {{"WIDTH", "8"}, {"WIDTHAD", "8"}, {"RDADDRESS_REG", "UNREGISTERED"},
                                 {"OUTDATA_REG", "UNREGISTERED"}};
                 p.pin(s, "inclock", "clk");
                 p.pin(s, "wren", "we");
                 p.pin(s, "data", "wdata");
                 p.pin(s, "wraddress", "addr");
                 p.pin(s, "rdaddress", "addr");
                 std::vector<int> q;
                 for (int b = 0; b < 8; ++b) {
                   // Kept as plain nets instead of calling drive(), because registers have to sit
                   // between the memory and rdata.
                   q.push_back(p.c.add_net());
                   s.outputs.push_back({"q", b, q.back()});
                 }
                 p.add(s);
                 // Bits 1, 3, 4 and 6 are set in 0x5A and get the reset as a preset, the others as
                 // a clear. Power-up is chosen separately: bit 1 starts at 0 and resets to 1, bit
                 // 2 starts at 1 and resets to 0.
                 for (int b = 0; b < 8; ++b) {
                   SIM_DFF f;
                   f.d = {q[static_cast<size_t>(b)]};
                   f.clk = {p.nets["clk"][0]};
                   f.ce = {p.nets["re"][0]};
                   ((0x5A >> b) & 1 ? f.apre : f.aclr) = SIM_REF{p.nets["reset"][0]};
                   f.power_up = (0x3C >> b) & 1 ? SIM_1 : SIM_0;
                   f.q = p.c.add_net();
                   p.c.add_dff(f);
                   p.c.add_buffer(SIM_REF{f.q}, p.nets["rdata"][static_cast<size_t>(b)]);
                 }
               }});
  return v;
}

TEST(HdlReference, ComponentModelsAgreeWithIverilogOnTheMemoryDesigns) {
  SKIP_WITHOUT_EXTERNAL();
  if (!hdl_simulator_available()) GTEST_SKIP() << "iverilog not installed";
  test_support::SCOPED_TEMP_DIR dir;
  // Needed before the cases are built, since the ROM case names its content file without a
  // directory.
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  MIF_CONTENT rom(8, 8);
  std::vector<uint8_t> words = rom_words();
  for (unsigned a = 0; a < 8; ++a) rom.set_word(a, words[a]);
  ASSERT_TRUE(MIF_FILE::write(dir.path() + "/rom.mif", rom));
  for (CASE& k : cases()) {
    SCOPED_TRACE(k.memory.design.file + " " + k.memory.design.top);
    // The cases carry bare file names; the full path must be in place before hdl_simulate reads
    // the design. The trace above was made first and so shows the short name.
    k.memory.design.file = test_support::external_file("yosys-memories/" + k.memory.design.file);
    PORTED circuit(k.memory.design);
    if (k.build)
      k.build(circuit);
    else
      build_component(circuit, k.component);
    // Both ways of building connect the output nets by port name, so one call declares the outputs
    // for either.
    circuit.outputs(k.memory.design);
    auto stimulus = hdl_random_stimulus(k.memory.design, 300, 11, k.memory.limits);
    std::vector<HDL_VALUES> reference;
    std::string error;
    // A design that cannot be simulated ends the whole test, while the EXPECT checks below let the
    // remaining designs run.
    ASSERT_TRUE(hdl_simulate(k.memory.design, stimulus, dir.path(), reference, &error)) << error;
    auto evaluated = hdl_evaluate(circuit.c, stimulus);
    auto diffs = hdl_differences(reference, evaluated);
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences, first: " << diffs[0];
    // Guards against an empty success: a reference made mostly of unknown values would say little
    // about the models.
    EXPECT_GT(hdl_known_fraction(reference), 0.5);
  }
}

// The same designs as gate netlists (register arrays, decoders, wide multiplexers, registers with
// controls) through the netlist translation.
struct GATE_CASE {
  HDL_MEMORY_DESIGN memory;
  // Builds the whole netlist, using the same port names as the component cases above.
  std::function<void(SGATE_TEST_BUILDER&)> build;
};

std::vector<GATE_CASE> gate_cases() {
  // The registered read of a register array: the output register samples the read multiplexer
  // before the edge, so a read during a write sees the old word.
  auto registered_read = [](SGATE_TEST_BUILDER& b, const SGATE_REGISTER_RAM& ram, const SGATE_SIG& clk) {
    std::vector<SGATE_SIG> q;
    // One register per read bit, in bit order, so the result can go straight to an output bus.
    for (const SGATE_SIG& s : ram.q) q.push_back(b.dff(s, clk));
    return q;
  };
  std::vector<GATE_CASE> v;
  // The builder captures by copy because it runs in the test, after gate_cases() has returned and
  // its local registered_read is gone. register_ram takes the write address before the read
  // address; this design has one address for both.
  v.push_back({hdl_memory_design("blockram.v", "sync_ram_sp"),
               [=](SGATE_TEST_BUILDER& b) {
                 SGATE_SIG we = b.input("write_enable"), clk = b.input("clk");
                 auto d = b.input_bus("data_in", 8), a = b.input_bus("address_in", 3);
                 b.output_bus("data_out", registered_read(b, b.register_ram("mem", a, a, d, we, clk, false), clk));
               }});
  v.push_back({hdl_memory_design("blockram.v", "sync_ram_sdp"),
               [=](SGATE_TEST_BUILDER& b) {
                 SGATE_SIG clk = b.input("clk"), we = b.input("write_enable");
                 auto d = b.input_bus("data_in", 8), ra = b.input_bus("address_in_r", 3),
                      wa = b.input_bus("address_in_w", 3);
                 b.output_bus("data_out", registered_read(b, b.register_ram("mem", wa, ra, d, we, clk, true), clk));
               }});
  v.push_back({hdl_memory_design("shifter.v", "top"),
               [](SGATE_TEST_BUILDER& b) {
                 SGATE_SIG clk = b.input("clk"), s = b.input("in");
                 std::vector<SGATE_SIG> stages(8);
                 // s is replaced by each new register's output, so the next pass registers that.
                 // Stage 7 samples the input first and stage 0 holds it eight edges later, hence
                 // the downward loop.
                 for (int k = 7; k >= 0; --k) stages[static_cast<size_t>(k)] = s = b.dff(s, clk);
                 b.output_bus("out", stages);
               }});
  v.push_back({hdl_memory_design("blockrom.v", "sync_rom"),
               [](SGATE_TEST_BUILDER& b) {
                 SGATE_SIG clk = b.input("clk");
                 auto a = b.input_bus("address_in", 3);
                 std::vector<uint8_t> words = rom_words();
                 std::vector<SGATE_SIG> q;
                 // Each output bit is a multiplexer of constants selected by the address, followed
                 // by a register. Data input n is this bit of word n: word 0 is 0x7A, so it gives
                 // gnd for bit 0 and vcc for bit 1.
                 for (int bit = 0; bit < 8; ++bit) {
                   std::vector<SGATE_SIG> data;
                   for (uint8_t w : words) data.push_back((w >> bit) & 1 ? SGATE_SIG::vcc() : SGATE_SIG::gnd());
                   q.push_back(b.dff(b.op_mux(a, data)->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(0), clk));
                 }
                 b.output_bus("data_out", q);
               }});
  v.push_back({hdl_memory_design("read_arst.v", "top"),
               [](SGATE_TEST_BUILDER& b) {
                 SGATE_SIG clk = b.input("clk"), we = b.input("we"), re = b.input("re"), reset = b.input("reset");
                 auto a = b.input_bus("addr", 8), d = b.input_bus("wdata", 8);
                 SGATE_REGISTER_RAM ram = b.register_ram("bram", a, a, d, we, clk, true);
                 std::vector<SGATE_SIG> q;
                 for (int bit = 0; bit < 8; ++bit) {
                   // Declared inside the loop so that each bit starts with no controls; otherwise
                   // a preset set for one bit would remain when the next one sets a clear.
                   SGATE_DFF_CONTROLS c;
                   c.ena = re;
                   ((0x5A >> bit) & 1 ? c.apreset : c.aclr) = reset;
                   q.push_back(b.dff(ram.q[static_cast<size_t>(bit)], clk, c));
                   // last_dff() refers to the register just created, so this must directly follow
                   // the dff() call. Bits 2 to 5, set in 0x3C, get 0x5 and the others 0x4.
                   b.last_dff()->set_power_up((0x3C >> bit) & 1 ? 0x5 : 0x4);
                 }
                 b.output_bus("rdata", q);
               }});
  return v;
}

// Takes the same route as the component test, but the circuit comes from translating a gate
// netlist. No content file is needed, as the ROM words are constants in the netlist.
TEST(HdlReference, GateNetlistsAgreeWithIverilogOnTheMemoryDesigns) {
  SKIP_WITHOUT_EXTERNAL();
  if (!hdl_simulator_available()) GTEST_SKIP() << "iverilog not installed";
  test_support::SCOPED_TEMP_DIR dir;
  for (GATE_CASE& k : gate_cases()) {
    SCOPED_TRACE(k.memory.design.file + " " + k.memory.design.top);
    k.memory.design.file = test_support::external_file("yosys-memories/" + k.memory.design.file);
    // A fresh netlist per design, declared before the builder that holds a pointer to it.
    // Translation comes after the build function has finished adding gates.
    CDB_SGATE_NETLIST netlist;
    SGATE_TEST_BUILDER b(&netlist);
    k.build(b);
    std::string error;
    auto circuit = sim_translate_netlist(netlist, &error);
    ASSERT_NE(circuit, nullptr) << error;
    // One stimulus feeds both sides, so any difference comes from the circuits and not from the
    // inputs.
    auto stimulus = hdl_random_stimulus(k.memory.design, 300, 5, k.memory.limits);
    std::vector<HDL_VALUES> reference;
    ASSERT_TRUE(hdl_simulate(k.memory.design, stimulus, dir.path(), reference, &error)) << error;
    auto diffs = hdl_differences(reference, hdl_evaluate(*circuit, stimulus));
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences, first: " << diffs[0];
    EXPECT_GT(hdl_known_fraction(reference), 0.5);
  }
}

}  // namespace
