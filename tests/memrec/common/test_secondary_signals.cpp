// Register-group signals compared by source and polarity: the same source read inverted is another
// signal, while constants compare by value.
#include <gtest/gtest.h>

#include "infer_utility.h"
#include "sgate_test_builder.h"

namespace {

struct SIGNAL_CASE {
  const char* name;
  int control;      // 0 clock, 1 enable, 2 clear
  bool invert;      // the second group reads the same source inverted
  bool constant;    // both read constants (VCC for the first, `invert` gives GND for the second)
  bool equal;
};

class SecondarySignals : public testing::TestWithParam<SIGNAL_CASE> {};

TEST_P(SecondarySignals, ComparedBySourceAndInversion) {
  const SIGNAL_CASE& p = GetParam();
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b(&netlist);
  SGATE_SIG src = b.input("s");
  SGATE_SIG clk = b.input("clk"), ena = b.input("ena"), clr = b.input("clr");
  auto group = [&](bool second) {
    SGATE_SIG sig = p.constant ? SGATE_SIG::vcc() : src;
    if (second && p.invert) sig = !sig;
    SGATE_DFF_CONTROLS c;
    c.ena = p.control == 1 ? sig : ena;
    c.aclr = p.control == 2 ? sig : clr;
    b.dff(b.input(second ? "d2" : "d1"), p.control == 0 ? sig : clk, c);
    CDB_SGATE_DFF* r = b.last_dff();
    RAM_SECONDARY_SIGNALS s;
    s.m_clock = r->get_ordered_input_term(1);
    s.m_clock_enable = r->get_ordered_input_term(4);
    s.m_clear = r->get_ordered_input_term(2);
    return s;
  };
  const RAM_SECONDARY_SIGNALS first = group(false), second = group(true);
  EXPECT_EQ(first == second, p.equal);
  EXPECT_EQ(first != second, !p.equal);
  EXPECT_EQ(infer_iterms_same_signal(nullptr, nullptr), true);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondarySignals,
                         testing::Values(SIGNAL_CASE{"same_clock", 0, false, false, true},
                                         SIGNAL_CASE{"inverted_clock", 0, true, false, false},
                                         SIGNAL_CASE{"same_enable", 1, false, false, true},
                                         SIGNAL_CASE{"inverted_enable", 1, true, false, false},
                                         SIGNAL_CASE{"same_clear", 2, false, false, true},
                                         SIGNAL_CASE{"inverted_clear", 2, true, false, false},
                                         SIGNAL_CASE{"same_constant", 1, false, true, true},
                                         SIGNAL_CASE{"other_constant", 1, true, true, false}),
                         [](const testing::TestParamInfo<SIGNAL_CASE>& i) { return std::string(i.param.name); });

}  // namespace
