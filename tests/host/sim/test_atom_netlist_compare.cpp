// The atom netlist in the cycle evaluator: flip-flop control priority, LUT polarity per family,
// and the clocked random comparison that proves an edit kept the logic.
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "blif_reader.h"
#include "cdb_atom_node.h"
#include "cdb_test_builder.h"
#include "dev_device.h"
#include "sim_from_atoms.h"

namespace {

// A LUT that reproduces the flip-flop's controls in front of a plain flip-flop: the value loaded is
// ena ? (sclr ? 0 : sload ? sdata : d) : q. Inputs A = d, B = ena, C = sclr, D = sload, E = sdata,
// F = q (active-high masks, family 25).
unsigned long long control_mask(bool ena_first) {
  unsigned long long m = 0;
  for (unsigned r = 0; r < 64; ++r) {
    const bool d = r & 1, ena = r & 2, sclr = r & 4, sload = r & 8, sdata = r & 16, q = r & 32;
    const bool loaded = sclr ? false : sload ? sdata : d;
    // The wrong order lets the clear act while the enable is low.
    const bool v = ena_first ? (ena ? loaded : q) : (sclr ? false : ena ? (sload ? sdata : d) : q);
    if (v) m |= 1ull << r;
  }
  return m;
}

std::unique_ptr<CDB_ATOM_NETLIST> controlled_ff() {
  CDB_TEST_BUILDER b;
  CDB_TEST_FF_PINS p;
  p.clk = b.out(b.input("clk"));
  p.d = b.out(b.input("d"));
  p.ena = b.out(b.input("ena"));
  p.sclr = b.out(b.input("sclr"));
  p.sload = b.out(b.input("sload"));
  p.sdata = b.out(b.input("sdata"));
  b.output("q", b.out(b.ff("r", p)));
  return b.release();
}

std::unique_ptr<CDB_ATOM_NETLIST> plain_ff_with_lut(bool ena_first) {
  CDB_TEST_BUILDER b;
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  std::vector<CDB_ATOM_OTERM*> ins;
  for (const char* n : {"d", "ena", "sclr", "sload", "sdata"}) ins.push_back(b.out(b.input(n)));
  CDB_ATOM_NODE* r = b.ff("r", nullptr, clk);
  ins.push_back(b.out(r));
  CDB_ATOM_NODE* l = b.lut("ctl", ins, control_mask(ena_first));
  b.netlist()->connect(r->get_input_term_by_type(DB_FF_DATA), b.out(l));
  b.output("q", b.out(r));
  return b.release();
}

TEST(AtomNetlistEvaluation, FlipFlopControlsActInPriorityOrder) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  auto ff = controlled_ff();
  auto good = plain_ff_with_lut(true);
  auto wrong = plain_ff_with_lut(false);
  EXPECT_TRUE(sim_compare_atom_netlists(*ff, *good, 200, 7).equal());
  const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*ff, *wrong, 200, 7);
  EXPECT_TRUE(r.ports_match);
  EXPECT_FALSE(r.equal());
  EXPECT_EQ(r.first_output(), "q");
  // A clear tied low and an enable tied high are the plain flip-flop.
  CDB_TEST_BUILDER t;
  CDB_ATOM_OTERM* clk = t.out(t.input("clk"));
  CDB_ATOM_NODE* r1 = t.ff("r", t.out(t.input("d")), clk);
  t.tie(r1, DB_SCLR, false);
  t.tie(r1, DB_ENA, true);
  t.output("q", t.out(r1));
  CDB_TEST_BUILDER u;
  u.output("q", u.out(u.ff("r", u.out(u.input("d")), u.out(u.input("clk")))));
  EXPECT_TRUE(sim_compare_atom_netlists(*t.netlist(), *u.netlist(), 100, 3).equal());
  DMGR_UTILITY::clear_current_device();
}

// A generated network of LUTs and flip-flops; `names` turns the builder's names into the netlist's.
// LUT 17 always drives an output, so a change of its function shows.
std::unique_ptr<CDB_ATOM_NETLIST> generated(uint64_t seed, const std::function<std::string(std::string)>& names,
                                            int change_lut = -1) {
  std::mt19937_64 rng(seed);
  CDB_TEST_BUILDER b;
  CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
  std::vector<CDB_ATOM_OTERM*> signals;
  for (int i = 0; i < 6; ++i) signals.push_back(b.out(b.input("in" + std::to_string(i))));
  for (int i = 0; i < 40; ++i) {
    const int k = 1 + static_cast<int>(rng() % 4);
    std::vector<CDB_ATOM_OTERM*> ins;
    for (int j = 0; j < k; ++j) ins.push_back(signals[rng() % signals.size()]);
    unsigned long long mask = rng() & ((1ull << (1u << k)) - 1);
    if (i == change_lut) mask ^= (1ull << (1u << k)) - 1;  // the complement of the function
    CDB_ATOM_NODE* l = b.lut(names("lut" + std::to_string(i)), ins, mask);
    signals.push_back(b.out(l));
    if (i % 3 == 0) signals.push_back(b.out(b.ff(names("reg" + std::to_string(i)), b.out(l), clk)));
    if (i % 4 == 0 || i == 17) b.output("out" + std::to_string(i), b.out(l));
  }
  return b.release();
}

TEST(AtomNetlistCompare, CatchesOneLutChangeAndAcceptsRenaming) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  const auto same = [](std::string s) { return s; };
  const auto renamed = [](std::string s) { return "top|moved_" + s; };
  for (uint64_t seed : {1u, 2u, 3u}) {
    auto base = generated(seed, same);
    EXPECT_TRUE(sim_compare_atom_netlists(*base, *generated(seed, renamed), 300, seed).equal()) << seed;
    const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*base, *generated(seed, same, 17), 300, seed);
    EXPECT_TRUE(r.ports_match) << seed;
    EXPECT_FALSE(r.equal()) << seed;
  }
  // A renamed pin is a port mismatch, not an equal netlist.
  auto base = generated(1, same);
  CDB_ATOM_NODE* pin = base->find_atom_by_name("out0");
  auto other = generated(1, same);
  other->find_atom_by_name("out0")->set_name("out0_renamed");
  ASSERT_NE(pin, nullptr);
  EXPECT_FALSE(sim_compare_atom_netlists(*base, *other, 10, 1).ports_match);
  DMGR_UTILITY::clear_current_device();
}

// The same cover stored under either polarity evaluates the same.
TEST(AtomNetlistCompare, MasksCountAsTheFamilyCountsThem) {
  const char* text = ".model m\n.inputs a b c\n.outputs y\n.names a b c y\n1-0 1\n011 1\n.end\n";
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  auto high = BLIF_READER::read_string(text, "t.blif", BLIF_OPTIONS::for_current_device());
  std::string error;
  auto high_circuit = sim_translate_atom_netlist(*high, &error);
  ASSERT_TRUE(high_circuit) << error;
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(15));
  auto low = BLIF_READER::read_string(text, "t.blif", BLIF_OPTIONS::for_current_device());
  EXPECT_NE(low->find_atom_by_name("y")->get_lutmask_value(), high->find_atom_by_name("y")->get_lutmask_value());
  auto low_circuit = sim_translate_atom_netlist(*low, &error);
  ASSERT_TRUE(low_circuit) << error;
  EXPECT_TRUE(sim_compare_random(*high_circuit, *low_circuit, 64, 5).equal());
  DMGR_UTILITY::clear_current_device();
}

TEST(AtomNetlistCompare, UnmodelledAtomsAreRefusedByName) {
  CDB_TEST_BUILDER b;
  CDB_ATOM_OTERM* a = b.out(b.input("a"));
  CDB_ATOM_NODE* ext = b.lut("adder", {a}, 0x2);
  ext->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, true);
  b.output("s", b.out(ext));
  std::string error;
  EXPECT_EQ(sim_translate_atom_netlist(*b.netlist(), &error), nullptr);
  EXPECT_NE(error.find("\"adder\""), std::string::npos) << error;
  CDB_TEST_BUILDER ok;
  ok.output("y", ok.out(ok.input("a")));
  const SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*b.netlist(), *ok.netlist(), 4, 1);
  EXPECT_FALSE(r.ports_match);
  EXPECT_NE(r.error.find("first netlist"), std::string::npos) << r.error;
}

}  // namespace
