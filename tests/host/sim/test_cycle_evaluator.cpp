// The cycle evaluator's cells: unknown values, asynchronous controls, latches, loops and port
// matching of the comparison.
#include <gtest/gtest.h>

#include "host_record.h"
#include "sim_compare.h"

namespace {

TEST(CycleEvaluator, RegisterControlsAndPowerUp) {
  SIM_CIRCUIT c;
  int clk = c.add_net("clk"), d = c.add_net(), ce = c.add_net(), clr = c.add_net(), sclr = c.add_net();
  c.add_input("clk", clk, true);
  c.add_input("d", d);
  c.add_input("ce", ce);
  c.add_input("clr", clr);
  c.add_input("sclr", sclr);
  SIM_DFF f;
  f.d = {d};
  f.clk = {clk};
  f.ce = {ce};
  f.aclr = {clr};
  f.sclr = {sclr};
  f.q = c.add_net();
  f.power_up = SIM_1;
  c.add_dff(f);
  // A second register on the falling edge (inverted clock) behind the first.
  SIM_DFF g;
  g.d = {f.q};
  g.clk = {clk, true};
  g.q = c.add_net();
  c.add_dff(g);
  c.add_output("q", {f.q});
  c.add_output("qn", {g.q});
  c.reset();
  struct STEP {
    uint8_t d, ce, clr, sclr, q, qn;  // inputs, then the outputs sampled in that cycle
  } steps[] = {
      {0, 0, 0, 0, 1, 0},      // power-up 1 (the falling-edge register powers up 0)
      {0, 1, 0, 0, 1, 1},      // held with ce 0 in the previous cycle; falls through to qn
      {1, 1, 0, 1, 0, 0},      // d 0 taken
      {1, 1, 1, 0, 0, 0},      // sync clear won over d 1; now async clear holds it
      {1, 1, 0, 0, 0, 0},      // clear held through the edge
      {0, SIM_X, 0, 0, 1, 1},  // d 1 taken
      {0, 1, 0, 0, SIM_X, SIM_X},  // unknown enable with d != q
  };
  for (const STEP& s : steps) {
    c.set_input(1, s.d);
    c.set_input(2, s.ce);
    c.set_input(3, s.clr);
    c.set_input(4, s.sclr);
    auto out = c.cycle();
    EXPECT_EQ(out[0], s.q) << int(s.d) << int(s.ce) << int(s.clr);
    EXPECT_EQ(out[1], s.qn);
  }
}

TEST(CycleEvaluator, CombinationalCellsPropagateUnknownsOnlyWhereTheyMatter) {
  SIM_CIRCUIT c;
  int a = c.add_net(), b = c.add_net(), s = c.add_net();
  c.add_input("a", a);
  c.add_input("b", b);
  c.add_input("s", s);
  int and_o = c.add_net(), or_o = c.add_net(), xor_o = c.add_net(), mux = c.add_net(), same = c.add_net();
  c.add_comb(SIM_COMB_OP::AND, {{a}, {b, true}}, and_o);
  c.add_comb(SIM_COMB_OP::OR, {{a}, {b}}, or_o);
  c.add_comb(SIM_COMB_OP::XOR, {{a}, {b}}, xor_o);
  c.add_mux2({s}, {a}, {b}, mux);
  c.add_mux2({s}, {a}, {a}, same);
  std::vector<int> dec = {c.add_net(), c.add_net(), c.add_net(), c.add_net()};
  c.add_decoder({{a}, {s}}, dec);
  for (int n : {and_o, or_o, xor_o, mux, same, dec[0], dec[1], dec[2], dec[3]}) c.add_output(std::to_string(n), {n});
  c.reset();
  struct CASE {
    uint8_t a, b, s;
    std::vector<uint8_t> out;
  } cases[] = {
      {1, 0, 0, {1, 1, 1, 1, 1, 0, 1, 0, 0}},
      {0, SIM_X, SIM_X, {0, SIM_X, SIM_X, SIM_X, 0, SIM_X, 0, SIM_X, 0}},
      {SIM_X, 1, 1, {0, 1, SIM_X, 1, SIM_X, 0, 0, SIM_X, SIM_X}},
  };
  for (const CASE& k : cases) {
    c.set_input(0, k.a);
    c.set_input(1, k.b);
    c.set_input(2, k.s);
    EXPECT_EQ(c.cycle(), k.out) << int(k.a) << int(k.b) << int(k.s);
  }
}

TEST(CycleEvaluator, LatchIsTransparentWhileEnabled) {
  SIM_CIRCUIT c;
  int d = c.add_net(), en = c.add_net(), q = c.add_net();
  c.add_input("d", d);
  c.add_input("en", en);
  c.add_latch({d}, {en}, {}, q);
  c.add_output("q", {q});
  c.reset();
  const uint8_t seq[][3] = {{1, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}};
  for (const auto& s : seq) {
    c.set_input(0, s[0]);
    c.set_input(1, s[1]);
    EXPECT_EQ(c.cycle()[0], s[2]);
  }
}

TEST(CycleEvaluator, OscillatingLoopIsReportedAndStableLoopSettles) {
  // a = !(en & b), b = a: stable while en is 0, oscillates once en is 1.
  SIM_CIRCUIT ring;
  int en = ring.add_net(), a = ring.add_net(), b = ring.add_net(), na = ring.add_net();
  ring.add_input("en", en);
  ring.add_comb(SIM_COMB_OP::AND, {{en}, {b}}, na);
  ring.add_buffer({na, true}, a);
  ring.add_buffer({a}, b);
  ring.add_output("a", {a});
  ring.reset();
  ring.set_input(0, 0);
  EXPECT_EQ(ring.cycle()[0], SIM_1);
  EXPECT_TRUE(host_record::errors().empty());
  ring.set_input(0, 1);
  EXPECT_EQ(ring.cycle()[0], SIM_X);
  ASSERT_EQ(host_record::errors().size(), 1u);
  EXPECT_EQ(host_record::errors()[0], "cycle evaluator: combinational loop does not settle");

  // A set-reset pair from two ORs with inverted feedback settles.
  SIM_CIRCUIT sr;
  int set = sr.add_net(), rst = sr.add_net(), q = sr.add_net(), qn = sr.add_net();
  sr.add_input("s", set);
  sr.add_input("r", rst);
  sr.add_comb(SIM_COMB_OP::AND, {{rst, true}, {qn, true}}, q);   // q = !r & !qn
  sr.add_comb(SIM_COMB_OP::AND, {{set, true}, {q, true}}, qn);   // qn = !s & !q
  sr.add_output("q", {q});
  sr.reset();
  sr.set_input(0, 1);
  sr.set_input(1, 0);
  EXPECT_EQ(sr.cycle()[0], SIM_1);
  sr.set_input(0, 0);
  EXPECT_EQ(sr.cycle()[0], SIM_1);
}

TEST(CycleEvaluator, ComparisonNeedsTheSamePorts) {
  SIM_CIRCUIT a, b;
  a.add_input("x", a.add_net());
  b.add_input("y", b.add_net());
  SIM_COMPARE_RESULT r = sim_compare_random(a, b, 10, 1);
  EXPECT_FALSE(r.ports_match);
  EXPECT_EQ(r.error, "input \"x\" missing in the second circuit");
  EXPECT_THROW(a.add_buffer({SIM_CIRCUIT::NET_GND}, SIM_CIRCUIT::NET_VCC), std::invalid_argument);
}

}  // namespace
