// Register eligibility: which registers may join the chain being traced.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cdb_sgate_hierarchy.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "hdb_sgate_option.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "sgate_test_builder.h"
#include "tag_usage.h"

namespace {

// The cast is unchecked, so q must be the output of a register; passing an input or buffer signal
// would treat another kind of node as a CDB_SGATE_DFF.
CDB_SGATE_DFF* dff_of(const SGATE_SIG& q) { return static_cast<CDB_SGATE_DFF*>(q.oterm->get_my_node()); }

// in -> buf -> r0 -> r1 -> r2 -> buf -> out, one clock and enable; r1 is checked against r0.
struct CHAIN {
  // Declaration order matters here: the builder takes the netlist's address, and the signals below
  // are created through the builder while the members are being initialised.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  SGATE_SIG ena = b.input("ena");
  SGATE_SIG other_ena = b.input("ena2");
  SGATE_SIG in = b.input("d");
  // Outputs in chain order, so q[1] belongs to r1. The list is empty until build() has run, and
  // check() indexes it without a bounds test.
  std::vector<SGATE_SIG> q;
  std::unique_ptr<OPT_SHIFT_REG_INFERENCE> sr = std::make_unique<OPT_SHIFT_REG_INFERENCE>();
  // build() reads this while creating the registers, so it must be set beforehand; -1 matches no
  // index and leaves all three clocks upright.
  int inverted_clock_at = -1;  // the register clocked on the falling edge

  // The adjust callback runs just before register i is created, after the shared enable is filled
  // in, so it can replace that register's data signal or controls without touching the others.
  void build(const std::function<void(int, SGATE_SIG&, SGATE_DFF_CONTROLS&)>& adjust = {}, bool direct_input = false) {
    // The buffer keeps the input pin from feeding r0 directly, which would get r0 refused by the
    // I/O check; direct_input removes it to provoke exactly that.
    SGATE_SIG d = direct_input ? in : b.buffer(in);
    for (int i = 0; i < 3; ++i) {
      SGATE_DFF_CONTROLS c;
      c.ena = ena;
      if (adjust) adjust(i, d, c);
      d = b.dff(d, i == inverted_clock_at ? !clk : clk, c, "r" + std::to_string(i));
      q.push_back(d);
    }
    b.output("o", b.buffer(d));
    // The reference can be set only once r0 exists. Because r0 is also its own reference, check(0)
    // compares equal controls and can fail only for other reasons, such as its data source.
    sr->set_reference_dff(dff_of(q[0]));
  }
  bool check(int i) { return sr->check_dff(dff_of(q[i])); }
};

TEST(ShiftRegEligibility, PlainChainRegistersAreAccepted) {
  CHAIN c;
  c.build();
  EXPECT_TRUE(c.check(0));
  EXPECT_TRUE(c.check(1));
  EXPECT_TRUE(c.check(2));
  EXPECT_EQ(tag_recorded(16).at(0).values, std::vector<std::string>{"allowed"});
}

struct OPTION_CASE {
  const char* name;
  int recognition;  // -1 unset
  bool infer_auto;
  bool accepted;
};

class RECOGNITION_OPTION : public testing::TestWithParam<OPTION_CASE> {};

TEST_P(RECOGNITION_OPTION, DecidesWithAutomaticInference) {
  const OPTION_CASE& t = GetParam();
  CHAIN c;
  c.build();
  // With -1 the option is not written at all, so "unset" is tested separately from an explicit
  // "auto".
  if (t.recognition >= 0) c.b.option("r1", HDB_OPTION_SHIFT_REGISTER_RECOGNITION, t.recognition);
  c.sr->set_infer_auto(t.infer_auto);
  // Compared only against an equal automatic flag.
  c.sr->set_is_auto(c.sr->is_auto(dff_of(c.q[1])));
  EXPECT_EQ(c.check(1), t.accepted);
}

// An explicit setting outweighs the automatic flag: 3 refuses although inference is on, and 1
// accepts although it is off. With 52 the flag decides, and a register without the option is
// refused when the flag is off.
INSTANTIATE_TEST_SUITE_P(Cases, RECOGNITION_OPTION,
                         testing::Values(OPTION_CASE{"off", 3, true, false}, OPTION_CASE{"auto", 52, true, true},
                                         OPTION_CASE{"auto_no_infer", 52, false, false},
                                         OPTION_CASE{"unset_no_infer", -1, false, false},
                                         OPTION_CASE{"on", 1, false, true}),
                         [](const testing::TestParamInfo<OPTION_CASE>& i) { return std::string(i.param.name); });

TEST(ShiftRegEligibility, LogicRamstyleIsRefusedAndTaggedOnce) {
  CHAIN c;
  c.build();
  c.b.option("r1", HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_LOGIC);
  EXPECT_FALSE(c.check(1));
  // r2 passes, yet no second record appears: tag 16 holds the outcome of the inferencer's first
  // check, here the refusal of r1. Checking r2 first would change the expected value.
  EXPECT_TRUE(c.check(2));
  ASSERT_EQ(tag_recorded(16).size(), 1u);
  EXPECT_EQ(tag_recorded(16)[0].values, std::vector<std::string>{"not allowed"});
  // The next run (a new inferencer) tags its own first check.
  CHAIN next;
  next.build();
  // The logic ramstyle was set on the other chain's netlist, so this r1 is accepted and its record
  // is appended after the earlier one.
  EXPECT_TRUE(next.check(1));
  ASSERT_EQ(tag_recorded(16).size(), 2u);
  EXPECT_EQ(tag_recorded(16)[1].values, std::vector<std::string>{"allowed"});
}

TEST(ShiftRegEligibility, InputPinInFrontIsRefusedUnlessTheIoCheckIsSkipped) {
  for (bool skip : {false, true}) {
    // Clearing the configuration first keeps the skip setting from reaching the pass that expects
    // a refusal.
    cfg_clear_all();
    if (skip) cfg_set_value("opt_shift_reg_skip_io_check", "on");
    CHAIN c;
    c.build({}, true);
    // The expected result equals the flag: r0 is refused with the check active and accepted with
    // it skipped. r1 is fed by r0 rather than by a pin, so it passes both times.
    EXPECT_EQ(c.check(0), skip);
    EXPECT_TRUE(c.check(1));
  }
}

TEST(ShiftRegEligibility, DrivingAClockInputRefuses) {
  CHAIN c;
  c.build();
  // The second argument is the clock, so r1's output now clocks the extra register besides feeding
  // r2. The refusal falls on r1, the driver, and not on r2 behind it.
  c.b.dff(c.in, c.q[1], {}, "clocked");
  EXPECT_FALSE(c.check(1));
  EXPECT_TRUE(c.check(2));
}

struct ADJUST_CASE {
  const char* name;
  // The chain is passed in so that lambdas without captures can reach its signals. The callback
  // runs for all three registers, so a case meant for r1 alone has to test i == 1 itself.
  std::function<void(CHAIN&, int, SGATE_SIG&, SGATE_DFF_CONTROLS&)> adjust;
  bool accepted;
};

TEST(ShiftRegEligibility, MiddleRegisterVariants) {
  // The clear cases show that a clear is acceptable when r1 and r0 share it, but not when r1 alone
  // has one or uses the opposite polarity. The AND gate case shows that check_dff tolerates logic
  // between r0 and r1.
  std::vector<ADJUST_CASE> cases = {
      {"different_enable", [](CHAIN& c, int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { if (i == 1) k.ena = c.other_ena; },
       false},
      {"preset_driven", [](CHAIN& c, int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { if (i == 1) k.apreset = c.ena; },
       false},
      {"sclr_driven", [](CHAIN& c, int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { if (i == 1) k.sclr = c.ena; }, false},
      {"clear_differs", [](CHAIN& c, int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { if (i == 1) k.aclr = c.ena; },
       false},
      {"inverted_enable", [](CHAIN& c, int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { if (i == 1) k.ena = !c.ena; },
       false},
      {"inverted_clock", [](CHAIN&, int, SGATE_SIG&, SGATE_DFF_CONTROLS&) {}, false},
      {"same_clear", [](CHAIN& c, int, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { k.aclr = c.other_ena; }, true},
      {"inverted_clear",
       [](CHAIN& c, int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { k.aclr = i == 1 ? !c.other_ena : c.other_ena; }, false},
      {"and_gate_in_front", [](CHAIN& c, int i, SGATE_SIG& d, SGATE_DFF_CONTROLS&) { if (i == 1) d = c.b.and2(d, c.ena); },
       true},
  };
  for (const ADJUST_CASE& t : cases) {
    CHAIN c;
    // The clock is not among the controls handed to adjust, so this case works through the field,
    // set before build(), and its callback does nothing.
    if (std::string(t.name) == "inverted_clock") c.inverted_clock_at = 1;
    c.build([&](int i, SGATE_SIG& d, SGATE_DFF_CONTROLS& k) { t.adjust(c, i, d, k); });
    EXPECT_EQ(c.check(1), t.accepted) << t.name;
  }
}

TEST(ShiftRegEligibility, PowerUpHighRefusesLowOrUnspecifiedIsFine) {
  struct CASE {
    int power_up;  // 0 unspecified, 1 low, 2 high
    bool accepted;
  };
  for (const CASE& t : {CASE{0, true}, CASE{1, true}, CASE{2, false}}) {
    CHAIN c;
    c.build();
    // Power-up 0 calls neither setter, leaving r1 as the builder made it.
    if (t.power_up == 1) dff_of(c.q[1])->set_power_up_low();
    if (t.power_up == 2) dff_of(c.q[1])->set_power_up_high();
    EXPECT_EQ(c.check(1), t.accepted) << t.power_up;
  }
}

TEST(ShiftRegEligibility, UsedRegistersAreRefusedAndTheIndexIsChecked) {
  CHAIN c;
  c.build();
  // The check looks a register up in the used list by its output's scratch index. No recognition
  // run numbers the registers here, so the test does it by hand.
  for (int i = 0; i < 3; ++i) c.q[i].oterm->set_scratch_index(i);
  std::vector<bool> used = {false, true, false};
  // The inferencer gets the vector's address, so the vector has to outlive the checks that follow.
  c.sr->set_already_used(&used);
  EXPECT_TRUE(c.check(0));
  EXPECT_FALSE(c.check(1));
  // r2 has index 2 but the list has one entry, so 2 < 1 fails and the check ends in an internal
  // error instead of reading past the end.
  std::vector<bool> short_used = {false};
  c.sr->set_already_used(&short_used);
  expect_infer_internal_error([&] { c.check(2); },
                              "index >= 0 && static_cast<unsigned>(index) < m_already_used_ptr->size()");
}

TEST(ShiftRegEligibility, RamstyleMergingAndMinimumDistance) {
  CHAIN c;
  c.build([&](int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { if (i == 2) k.aclr = c.other_ena; });
  c.b.option("r1", HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_VASK);
  c.b.option("r2", HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_DROBE);
  // The calls follow the chain: r0 has no style and passes, r1 brings VASK and passes, and r2 is
  // refused because it asks for DROBE.
  EXPECT_TRUE(c.sr->check_and_adjust_ramstyle(dff_of(c.q[0])));
  EXPECT_TRUE(c.sr->check_and_adjust_ramstyle(dff_of(c.q[1])));
  EXPECT_FALSE(c.sr->check_and_adjust_ramstyle(dff_of(c.q[2])));
  EXPECT_EQ(c.sr->get_ramstyle(dff_of(c.q[1])), ACF_RAMSTYLE_VASK);
  // Accepting r1's VASK does not rewrite r0, which still reports AUTO because no option was set on
  // it.
  EXPECT_EQ(c.sr->get_ramstyle(dff_of(c.q[0])), ACF_RAMSTYLE_AUTO);
  // The input slot matters as well as the register: arriving at slot 0 of r1 continues the chain,
  // arriving at slot 1 does not.
  EXPECT_TRUE(c.sr->is_next_dff_in_shift_register(dff_of(c.q[1]), dff_of(c.q[1])->get_slot(0)));
  EXPECT_FALSE(c.sr->is_next_dff_in_shift_register(dff_of(c.q[1]), dff_of(c.q[1])->get_slot(1)));
  expect_infer_internal_error([&] { c.sr->is_auto(nullptr); }, "dff != NULL");
}

TEST(ShiftRegEligibility, NextRegisterOfARecord) {
  CHAIN c;
  // Set before build() so that r2 is clocked on the falling edge, while the callback inverts r1's
  // enable; both then differ from r0 in one control.
  c.inverted_clock_at = 2;
  c.build([&](int i, SGATE_SIG&, SGATE_DFF_CONTROLS& k) { if (i == 1) k.ena = !c.ena; });
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE record;
  record.set_first_dff(dff_of(c.q[0]));
  struct CASE {
    CDB_SGATE_ITERM* input;
    bool next;
  };
  CDB_SGATE_DFF* r0 = dff_of(c.q[0]);
  // The record's first register is r0, so r0's own slot 0 matches trivially and serves as the
  // positive case. A null input yields false, unlike is_auto, which raises an internal error for a
  // null register.
  for (const CASE& t : {CASE{r0->get_slot(0), true}, CASE{r0->get_slot(1), false},
                        CASE{dff_of(c.q[1])->get_slot(0), false},  // the inverted enable
                        CASE{dff_of(c.q[2])->get_slot(0), false},  // the falling clock edge
                        CASE{nullptr, false}})
    EXPECT_EQ(opt_next_dff_in_sr(&record, t.input), t.next);
}

}  // namespace
