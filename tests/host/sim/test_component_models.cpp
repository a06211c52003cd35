// The cycle evaluator and the memory component models: register-level designs against the models
// under random stimulus.
#include <gtest/gtest.h>

#include <map>

#include "fio_file_system.h"
#include "mif_file.h"
#include "sim_compare.h"
#include "sim_component_models.h"
#include "test_support.h"

namespace {

// Named input and output buses of a circuit under construction.
struct BUILDER {
  SIM_CIRCUIT c;
  std::map<std::string, std::vector<int>> bus;
  int clk = -1;

  explicit BUILDER(bool with_clock = true) {
    if (with_clock) {
      clk = c.add_net("clk");
      c.add_input("clk", clk, true);
    }
  }
  // Makes one net per bit, least significant first, and always puts an index in the port name,
  // even at width 1. The returned reference points into a std::map, so it stays valid while
  // further buses are added.
  std::vector<int>& in(const std::string& name, int width) {
    auto& nets = bus[name];
    for (int b = 0; b < width; ++b) {
      nets.push_back(c.add_net());
      c.add_input(name + "[" + std::to_string(b) + "]", nets.back());
    }
    return nets;
  }
  void out(const std::string& name, const std::vector<int>& nets) {
    for (size_t b = 0; b < nets.size(); ++b) c.add_output(name + "[" + std::to_string(b) + "]", SIM_REF{nets[b]});
  }
  std::vector<int> nets(size_t n) {
    std::vector<int> v;
    for (size_t i = 0; i < n; ++i) v.push_back(c.add_net());
    return v;
  }
  // Returns the number of the output net, so registers can be chained by passing one result on as
  // the next data input.
  int dff(SIM_REF d, SIM_REF ce = {}) {
    SIM_DFF f;
    f.d = d;
    f.clk = SIM_REF{clk};
    f.ce = ce;
    f.q = c.add_net();
    c.add_dff(f);
    return f.q;
  }
  static std::vector<SIM_REF> refs(const std::vector<int>& nets) {
    std::vector<SIM_REF> r;
    for (int n : nets) r.push_back(SIM_REF{n});
    return r;
  }
  void pins(SIM_COMPONENT_SPEC& spec, const std::string& port, const std::vector<int>& nets) {
    for (size_t b = 0; b < nets.size(); ++b) spec.inputs.push_back({port, static_cast<int>(b), SIM_REF{nets[b]}});
  }
  // Creates the nets the component will drive and records them in the spec. It has to run before
  // add(), which builds the model from the spec as it then stands.
  std::vector<int> outs(SIM_COMPONENT_SPEC& spec, const std::string& port, size_t width) {
    std::vector<int> q = nets(width);
    for (size_t b = 0; b < width; ++b) spec.outputs.push_back({port, static_cast<int>(b), q[b]});
    return q;
  }
  void add(const SIM_COMPONENT_SPEC& spec) {
    std::string error;
    auto block = sim_make_component_model(spec, &error);
    ASSERT_NE(block, nullptr) << error;
    c.add_block(std::move(block));
  }
};

// Two address bits give 1 << 2 = 4 words, so every address the stimulus can form names an existing
// word.
constexpr int AW = 2, DW = 3, DEPTH = 1 << AW;

// The ports of a simple dual-port RAM: write enable, write and read address, write data.
struct RAM_INPUTS {
  std::vector<int> we, wa, ra, wd;
  // Members are initialised in declaration order (we, wa, ra, wd), so each circuit that uses this
  // struct gets the same input names in the same order.
  explicit RAM_INPUTS(BUILDER& b)
      : we(b.in("we", 1)), wa(b.in("waddr", AW)), ra(b.in("raddr", AW)), wd(b.in("wdata", DW)) {}
};

// A RAM built from registers: a write decoder enables one word's registers, the read address is
// registered and a wide multiplexer reads the registers, so a read of a word written at the same
// edge shows the new data.
void register_array_ram(BUILDER& b) {
  RAM_INPUTS pins(b);
  auto &we = pins.we, &wa = pins.wa, &ra = pins.ra, &wd = pins.wd;
  std::vector<int> dec = b.nets(DEPTH);
  b.c.add_decoder(BUILDER::refs(wa), dec);
  std::vector<std::vector<int>> word(DEPTH);
  for (int w = 0; w < DEPTH; ++w) {
    // A word loads only when it is addressed and the write enable is high; with the decoder output
    // alone, the addressed word would be overwritten in every cycle.
    int en = b.c.add_net();
    b.c.add_comb(SIM_COMB_OP::AND, {SIM_REF{dec[static_cast<size_t>(w)]}, SIM_REF{we[0]}}, en);
    for (int k = 0; k < DW; ++k) word[static_cast<size_t>(w)].push_back(b.dff(SIM_REF{wd[static_cast<size_t>(k)]}, SIM_REF{en}));
  }
  // The address passes a register, but the multiplexer behind it has none. With we = 1, both
  // addresses 2 and data 5, the edge loads 5 into word 2 and 2 into ra_q, so q shows 5 right after
  // it.
  std::vector<int> ra_q;
  for (int k = 0; k < AW; ++k) ra_q.push_back(b.dff(SIM_REF{ra[static_cast<size_t>(k)]}));
  std::vector<int> q;
  for (int k = 0; k < DW; ++k) {
    std::vector<SIM_REF> data;
    for (int w = 0; w < DEPTH; ++w) data.push_back(SIM_REF{word[static_cast<size_t>(w)][static_cast<size_t>(k)]});
    q.push_back(b.c.add_net());
    b.c.add_muxn(BUILDER::refs(ra_q), data, q.back());
  }
  b.out("q", q);
}

// Has the same ports as register_array_ram. The read address is registered and the output is not,
// as in the array, so what is left to vary is mixed_mode: the result of reading a word while it is
// written.
void orvsyncram_dual_port(BUILDER& b, const std::string& mixed_mode) {
  RAM_INPUTS pins(b);
  auto &we = pins.we, &wa = pins.wa, &ra = pins.ra, &wd = pins.wd;
  SIM_COMPONENT_SPEC s;
  s.type = 2;
  s.name = "ram";
  s.parameters = {{"OPERATION_MODE", "DUAL_PORT"}, {"WIDTH_A", std::to_string(DW)},
                  {"WIDTHAD_A", std::to_string(AW)}, {"NUMWORDS_A", std::to_string(DEPTH)},
                  {"WIDTH_B", std::to_string(DW)},  {"WIDTHAD_B", std::to_string(AW)},
                  {"NUMWORDS_B", std::to_string(DEPTH)}, {"ADDRESS_REG_B", "CLOCK0"},
                  {"OUTDATA_REG_B", "UNREGISTERED"}, {"READ_DURING_WRITE_MODE_MIXED_PORTS", mixed_mode}};
  b.pins(s, "clock0", {b.clk});
  b.pins(s, "wren_a", we);
  b.pins(s, "address_a", wa);
  b.pins(s, "data_a", wd);
  b.pins(s, "address_b", ra);
  b.out("q", b.outs(s, "q_b", DW));
  b.add(s);
}

// Predicts the differences from the stimulus itself: the observer keeps a copy of the memory and
// notes which bits of the old word differ from the new one. The comparison has to report this set
// and nothing more.
TEST(ComponentModels, OldDataRamDiffersFromRegisterArrayExactlyOnSameAddressReadDuringWrite) {
  BUILDER array, ram;
  register_array_ram(array);
  orvsyncram_dual_port(ram, "OLD_DATA");
  // Reference memory of the test: which sampled bits must differ, and where.
  std::vector<std::vector<int>> mem(DEPTH, std::vector<int>(DW, 0));
  std::map<int, std::vector<int>> expected;  // sampled cycle -> differing data bits
  const auto& inputs = array.c.get_inputs();
  // Reassembles a bus from the stimulus vector, whose entry i belongs to input i of the circuit.
  // Bits are looked up by name, so the order in which the inputs were added does not matter.
  auto field = [&](const std::vector<uint8_t>& v, const std::string& name, int width) {
    int x = 0;
    for (int k = 0; k < width; ++k)
      for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i].name == name + "[" + std::to_string(k) + "]" && v[i]) x |= 1 << k;
    return x;
  };
  int same_address_writes = 0;
  auto observe = [&](int cycle, std::vector<uint8_t>& v) {
    int we = field(v, "we", 1), wa = field(v, "waddr", AW), ra = field(v, "raddr", AW), wd = field(v, "wdata", DW);
    if (!we) return;
    if (wa == ra) {
      // Only bits that the write changes can differ. If the word holds 5 (101) and 6 (110) is
      // written, bits 0 and 1 are noted and bit 2 is not. They go under cycle + 1 because the read
      // address is registered at this edge and its data is sampled one cycle later.
      ++same_address_writes;
      for (int k = 0; k < DW; ++k)
        if (mem[static_cast<size_t>(wa)][static_cast<size_t>(k)] != ((wd >> k) & 1)) expected[cycle + 1].push_back(k);
    }
    // Must follow the comparison above, which needs the word as it was before this write.
    for (int k = 0; k < DW; ++k) mem[static_cast<size_t>(wa)][static_cast<size_t>(k)] = (wd >> k) & 1;
  };
  SIM_COMPARE_RESULT r = sim_compare_random(array.c, ram.c, 400, 17, observe);
  ASSERT_TRUE(r.ports_match) << r.error;
  // Guards against a run that hardly meets the case. With uniform bits, one cycle in eight writes
  // the address it reads, about 50 of 400.
  EXPECT_GT(same_address_writes, 20);
  std::map<int, std::vector<int>> seen;
  for (const auto& d : r.differences) {
    if (d.cycle >= r.cycles_run) continue;
    // Takes the bit number out of a name such as "q[1]": substr(2) leaves "1]" and stoi stops at
    // the bracket.
    seen[d.cycle].push_back(std::stoi(d.output.substr(2)));
  }
  expected.erase(r.cycles_run);  // a write in the last cycle is never sampled
  EXPECT_EQ(seen, expected);
  // The lines below dereference begin(), so an empty prediction has to end the test here.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(r.first_cycle(), expected.begin()->first);
  EXPECT_EQ(r.first_output(), "q[" + std::to_string(expected.begin()->second[0]) + "]");
}

TEST(ComponentModels, NewDataRamAgreesWithRegisterArrayAndDontCareOnlyLeavesWrittenBitsOpen) {
  BUILDER array, fresh, open;
  register_array_ram(array);
  orvsyncram_dual_port(fresh, "NEW_DATA");
  orvsyncram_dual_port(open, "DONT_CARE");
  EXPECT_TRUE(sim_compare_random(array.c, fresh.c, 400, 3).equal());
  // The model with open behaviour differs only where it gives X, and the array never depends on it.
  SIM_COMPARE_RESULT r = sim_compare_random(array.c, open.c, 400, 3);
  ASSERT_FALSE(r.equal());
  for (const auto& d : r.differences) EXPECT_EQ(d.second, SIM_X);
  // With the roles swapped, the X bits are on the reference side and do not count as differences,
  // so this checks that the bits the open model does define match the array.
  EXPECT_TRUE(sim_compare_random(open.c, array.c, 400, 3).equal());
}

TEST(ComponentModels, ShiftTapsModelMatchesRegisterChains) {
  // Each of the two data bits passes through TAPS * DIST = 6 registers. The model's text
  // parameters below repeat these numbers and have to be changed with them.
  constexpr int W = 2, TAPS = 3, DIST = 2;
  BUILDER chain, taps;
  auto& en = chain.in("en", 1);
  auto& si = chain.in("si", W);
  std::vector<int> tap_nets(W * TAPS);
  for (int i = 0; i < W; ++i) {
    int prev = si[static_cast<size_t>(i)];
    for (int s = 1; s <= TAPS * DIST; ++s) {
      prev = chain.dff(SIM_REF{prev}, SIM_REF{en[0]});
      // A tap follows every DIST registers, and the bits of one tap lie side by side. For i = 1
      // and s = 4 the index is 1 + (2 - 1) * 2 = 3, the upper bit of the second tap.
      if (s % DIST == 0) tap_nets[static_cast<size_t>(i + (s / DIST - 1) * W)] = prev;
    }
  }
  chain.out("taps", tap_nets);
  auto& en2 = taps.in("en", 1);
  auto& si2 = taps.in("si", W);
  SIM_COMPONENT_SPEC s;
  s.type = 5;
  s.name = "sr";
  s.parameters = {{"NUMBER_OF_TAPS", "3"}, {"TAP_DISTANCE", "2"}, {"WIDTH", "2"}};
  taps.pins(s, "clock", {taps.clk});
  taps.pins(s, "clken", en2);
  taps.pins(s, "shiftin", si2);
  taps.out("taps", taps.outs(s, "taps", W * TAPS));
  taps.add(s);
  SIM_COMPARE_RESULT r = sim_compare_random(chain.c, taps.c, 300, 9);
  EXPECT_TRUE(r.equal()) << r.first_cycle() << " " << r.first_output();
}

TEST(ComponentModels, LpmRomReadsItsMifLikeAConstantMultiplexer) {
  test_support::SCOPED_TEMP_DIR dir;
  // The spec names the file only as "rom.mif", so the project directory has to be the folder it is
  // written to before the model is made.
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  MIF_CONTENT content(DEPTH, DW);
  // Bit 0 of these words is 1, 0, 1, 0, so the multiplexer for q[0] gets VCC, GND, VCC, GND as its
  // data.
  const uint64_t words[DEPTH] = {5, 2, 7, 0};
  for (unsigned a = 0; a < DEPTH; ++a) content.set_word(a, words[a]);
  ASSERT_TRUE(MIF_FILE::write(dir.path() + "/rom.mif", content));
  for (const char* outdata : {"REGISTERED", "UNREGISTERED"}) {
    bool reg_out = std::string(outdata) == "REGISTERED";
    BUILDER logic, rom;
    auto& a = logic.in("a", AW);
    std::vector<int> ar;
    for (int k = 0; k < AW; ++k) ar.push_back(logic.dff(SIM_REF{a[static_cast<size_t>(k)]}));
    std::vector<int> q;
    for (int k = 0; k < DW; ++k) {
      std::vector<SIM_REF> data;
      for (int w = 0; w < DEPTH; ++w)
        data.push_back(SIM_REF{(words[w] >> k) & 1 ? SIM_CIRCUIT::NET_VCC : SIM_CIRCUIT::NET_GND});
      int m = logic.c.add_net();
      logic.c.add_muxn(BUILDER::refs(ar), data, m);
      // The output register adds a second cycle of latency after the address register, so the
      // reference is built anew for each setting.
      q.push_back(reg_out ? logic.dff(SIM_REF{m}) : m);
    }
    logic.out("q", q);
    auto& a2 = rom.in("a", AW);
    SIM_COMPONENT_SPEC s;
    s.type = 4;
    s.name = "rom";
    s.parameters = {{"LPM_WIDTH", "3"}, {"LPM_WIDTHAD", "2"}, {"LPM_NUMWORDS", "4"},
                    {"LPM_ADDRESS_CONTROL", "REGISTERED"}, {"LPM_OUTDATA", outdata}, {"LPM_FILE", "rom.mif"}};
    rom.pins(s, "address", a2);
    rom.pins(s, "inclock", {rom.clk});
    if (reg_out) rom.pins(s, "outclock", {rom.clk});
    rom.out("q", rom.outs(s, "q", DW));
    rom.add(s);
    SIM_COMPARE_RESULT r = sim_compare_random(logic.c, rom.c, 200, 4);
    EXPECT_TRUE(r.equal()) << outdata << ": " << r.error << r.first_cycle() << " " << r.first_output();
  }
}

TEST(ComponentModels, DpramWithRegisteredReadAddressGivesNewData) {
  // The read address is registered and the output is not, so a newly written word is visible right
  // after its edge and the register array can serve as the reference here as well.
  BUILDER array, dp;
  register_array_ram(array);
  RAM_INPUTS pins(dp);
  auto &we = pins.we, &wa = pins.wa, &ra = pins.ra, &wd = pins.wd;
  SIM_COMPONENT_SPEC s;
  s.type = 3;
  s.name = "dp";
  s.parameters = {{"WIDTH", "3"}, {"WIDTHAD", "2"}, {"NUMWORDS", "4"}, {"WRADDRESS_REG", "INCLOCK"},
                  {"WRCONTROL_REG", "INCLOCK"}, {"RDADDRESS_REG", "INCLOCK"}, {"INDATA_REG", "INCLOCK"},
                  {"OUTDATA_REG", "UNREGISTERED"}};
  dp.pins(s, "inclock", {dp.clk});
  dp.pins(s, "wren", we);
  dp.pins(s, "wraddress", wa);
  dp.pins(s, "rdaddress", ra);
  dp.pins(s, "data", wd);
  dp.out("q", dp.outs(s, "q", DW));
  dp.add(s);
  EXPECT_TRUE(sim_compare_random(array.c, dp.c, 400, 8).equal());
}

TEST(ComponentModels, BadModelsAreRefusedWithAReason) {
  test_support::SCOPED_TEMP_DIR dir;
  FIO_FILE_SYSTEM::set_project_directory(dir.path());
  // Four words of 2 bits, so the case that asks for WIDTH_A = 4 finds an existing file of the
  // wrong width.
  MIF_CONTENT content(4, 2);
  ASSERT_TRUE(MIF_FILE::write(dir.path() + "/w2.mif", content));
  struct CASE {
    int type;
    std::vector<std::pair<std::string, std::string>> params;
    // Part of the expected message, so a case fails if the spec is refused for some other reason.
    const char* error;
  } cases[] = {
      {9, {}, "m: component type 9 has no model"},
      {2, {{"OPERATION_MODE", "QUAD_PORT"}}, "OPERATION_MODE \"QUAD_PORT\" is not modelled"},
      {2, {{"WIDTH_A", "4"}, {"WIDTHAD_A", "2"}, {"INIT_FILE", "w2.mif"}}, "expected 4 words of 4 bits"},
      {4, {{"LPM_WIDTH", "2"}, {"LPM_WIDTHAD", "2"}, {"LPM_FILE", "absent.mif"}}, "cannot open"},
      {5, {{"TAP_DISTANCE", "x"}}, "TAP_DISTANCE = \"x\" is not a number"},
      {3, {{"WIDTHAD", "2"}, {"NUMWORDS", "5"}}, "NUMWORDS does not fit WIDTHAD"},
  };
  for (const CASE& k : cases) {
    SIM_COMPONENT_SPEC s;
    s.type = k.type;
    s.name = "m";
    s.parameters = k.params;
    std::string error;
    EXPECT_EQ(sim_make_component_model(s, &error), nullptr) << k.error;
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
  }
}

}  // namespace
