// The DSP (MAC) block in the cycle evaluator and in written BLIF: A x B + C after its register
// stages, the gate-level BLIF of the block read back as the same logic, and blocks whose logic is
// not modelled refused by name.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "blif_reader.h"
#include "blif_writer.h"
#include "sim_from_atoms.h"

namespace {

// a (3 bits, port 408) x b (2 bits, 409) + c (2 bits, 3043) on output port 363 (5 bits), the
// block's controls and parameters as given; a latch of o0 keeps clk a clock without registers in
// the block.
std::string mac_design(const std::string& controls, const std::string& params) {
  std::string text = ".model top\n.inputs clk a0 a1 a2 b0 b1 c0 c1 e r\n.outputs o0 o1 o2 o3 o4 q\n"
                     ".latch o0 q re clk 0\n"
                     ".subckt dsp_mac clk0=clk in408_0=a0 in408_1=a1 in408_2=a2 in409_0=b0 in409_1=b1 "
                     "in3043_0=c0 in3043_1=c1 out363_0=o0 out363_1=o1 out363_2=o2 out363_3=o3 out363_4=o4" +
                     controls + "\n" + params + ".end\n";
  return text;
}

struct STAGES {
  int a, b, c, s1, s2, out;  // registers (0 or 1) on each path
};

std::string params_of(const STAGES& s) {
  std::string p;
  auto add = [&](const char* name, int v) {
    if (v) p += std::string(".param ") + name + " 1\n";
  };
  add("INPUT_CLOCK_408", s.a);
  add("INPUT_CLOCK_409", s.b);
  add("INPUT_CLOCK_3043", s.c);
  add("STAGE1_CLOCK", s.s1);
  add("STAGE2_CLOCK", s.s2);
  add("OUTPUT_CLOCK_363", s.out);
  return p;
}

const std::vector<STAGES>& stage_cases() {
  static const std::vector<STAGES> s_cases = {
      {0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 0}, {1, 1, 1, 1, 0, 1}, {1, 0, 1, 0, 1, 1},
  };
  return s_cases;
}

TEST(MacModel, MultiplyAddComesOutAfterTheRegisterStagesOfEachPath) {
  for (const STAGES& s : stage_cases()) {
    SCOPED_TRACE(params_of(s));
    const auto n = BLIF_READER::read_string(mac_design("", params_of(s)), "mac.blif");
    std::string error;
    const auto c = sim_translate_atom_netlist(*n, &error);
    ASSERT_NE(c, nullptr) << error;
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < c->get_inputs().size(); ++i) index[c->get_inputs()[i].name] = i;
    c->reset();
    const int tail = s.s1 + s.s2 + s.out;
    std::mt19937 rng(5);
    std::vector<std::map<char, int>> history;
    for (int t = 0; t < 40; ++t) {
      std::map<char, int> v = {{'a', static_cast<int>(rng() % 8)}, {'b', static_cast<int>(rng() % 4)},
                               {'c', static_cast<int>(rng() % 4)}};
      history.push_back(v);
      for (char port : {'a', 'b', 'c'})
        for (int k = 0; k < (port == 'a' ? 3 : 2); ++k)
          c->set_input(index.at(std::string(1, port) + std::to_string(k)), (v[port] >> k) & 1);
      c->set_input(index.at("e"), 0);
      c->set_input(index.at("r"), 0);
      const std::vector<uint8_t> out = c->cycle();
      // Each operand as it was its path's register count ago (0 before the first cycle).
      auto past = [&](char port, int regs) { return t - regs - tail >= 0 ? history[t - regs - tail][port] : 0; };
      const int want = (past('a', s.a) * past('b', s.b) + past('c', s.c)) % 32;
      int got = 0;
      for (int k = 0; k < 5; ++k) got |= (out[k] & 1) << k;
      ASSERT_EQ(got, want) << "cycle " << t;
    }
  }
}

// The block's BLIF (gates and latches) read back is the same logic as the block, with and without
// a clock enable and a synchronous clear on its registers.
TEST(MacModel, WrittenBlifOfTheBlockReadsBackAsTheSameLogic) {
  struct CASE {
    std::string controls;
    STAGES stages;
  };
  std::vector<CASE> cases;
  for (const STAGES& s : stage_cases()) cases.push_back({"", s});
  cases.push_back({" ena0=e clr1=r", {1, 1, 0, 1, 0, 1}});
  cases.push_back({" ena0=e clr0=r", {1, 1, 1, 0, 1, 0}});
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.controls + " " + params_of(k.stages));
    const auto n = BLIF_READER::read_string(mac_design(k.controls, params_of(k.stages)), "mac.blif");
    const std::string text = BLIF_WRITER::write_string(*n);
    EXPECT_EQ(text.find(".subckt"), std::string::npos);
    const auto back = BLIF_READER::read_string(text, "back.blif");
    const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*n, *back, 300, 3);
    EXPECT_TRUE(r.equal()) << r.error << " " << r.first_output() << "\n" << text;
  }
}

TEST(MacModel, BlocksOutsideTheModelAreRefusedByName) {
  struct CASE {
    std::string controls, params, sim, blif;  // empty: accepted
  };
  const std::vector<CASE> cases = {
      {"", ".param ACCUM_CLOCK 1\n", "accumulator and load-constant pipelines are not modelled",
       "accumulator and load-constant pipelines are not modelled"},
      {"", ".param CHAINOUT_ACCUM 1\n", "the chainout is not modelled", "the chainout is not modelled"},
      {" in3045_0=e", "", "input port 3045 is not modelled", "input port 3045 is not modelled"},
      {" in244_0=e", "", "input port 244 is not modelled", "input port 244 is not modelled"},
      {" clr1=r", ".param STAGE1_CLOCK 1\n.param CLEAR_TYPE 2\n", "", "an asynchronous clear in use"},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.controls + " " + k.params);
    const auto n = BLIF_READER::read_string(mac_design(k.controls, k.params), "mac.blif");
    std::string error;
    const auto c = sim_translate_atom_netlist(*n, &error);
    if (k.sim.empty()) {
      EXPECT_NE(c, nullptr) << error;
    } else {
      EXPECT_EQ(c, nullptr);
      EXPECT_NE(error.find("\"dsp_mac_inst0\""), std::string::npos) << error;
      EXPECT_NE(error.find(k.sim), std::string::npos) << error;
    }
    try {
      BLIF_WRITER::write_string(*n);
      ADD_FAILURE() << "written";
    } catch (const IO_FILE_ERROR& e) {
      EXPECT_EQ(e.text(), "atom 'dsp_mac_inst0' cannot be written as BLIF: " + k.blif);
    }
  }
}

}  // namespace
