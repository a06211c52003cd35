// The shift-register inferencer's frame: family defaults, settings, usage tags, the settings
// decision and the older flow's dispatch.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cdb_sgate_hierarchy.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "host_record.h"
#include "opt_shift_reg_inference.h"
#include "sgate_test_builder.h"
#include "ssc_timing.h"
#include "sutil_sr_services.h"
#include "msg_debug.h"
#include "tag_usage.h"

namespace {

std::vector<std::string> tag_values(int tag) {
  std::vector<TAG_RECORD> r = tag_recorded(tag);
  return r.empty() ? std::vector<std::string>{"<none>"} : r.front().values;
}

// Members are destroyed in reverse order, so the inferencer, declared last, goes away before the
// netlist, hierarchy, facade and message list that recognize() hands to it.
struct RUN {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  CDB_SGATE_HIERARCHY hierarchy;
  std::unique_ptr<CMP_FACADE> facade;
  std::list<MSG_POST*> messages;
  std::unique_ptr<OPT_SHIFT_REG_AI> ai{infer_create_shift_reg_inferencer()};
  // The tests read results through getters of the concrete class. The unchecked cast relies on the
  // factory returning an OPT_SHIFT_REG_INFERENCE.
  OPT_SHIFT_REG_INFERENCE* sr() { return static_cast<OPT_SHIFT_REG_INFERENCE*>(ai.get()); }

  // Taking a plain int lets the case tables list families as numbers, including one the inferencer
  // does not expect. The facade exists from here on, so project options can be set before
  // recognize().
  explicit RUN(int family) : facade(std::make_unique<CMP_FACADE>(static_cast<DEV_FAMILY_ENUM>(family))) {}
  // Configuration values and facade options must be in place before this call; they may still be
  // set after RUN is constructed, as the critical clock test does.
  void recognize(bool reduced = false) {
    ai->recognize_shift_registers(nullptr, &netlist, facade.get(), &hierarchy, nullptr, &messages, true, reduced);
  }
};

struct FAMILY_CASE {
  int family;
  // Without a value, project option 464 is left untouched, which differs from setting it to 0.
  std::optional<int> option_464;
  int min_tap, min_tap_aclr, extra_in, extra_out;
};

class FAMILY_DEFAULTS : public testing::TestWithParam<FAMILY_CASE> {};

TEST_P(FAMILY_DEFAULTS, SetDistancesAndExtraRegisters) {
  const FAMILY_CASE& c = GetParam();
  RUN run(c.family);
  if (c.option_464) run.facade->set_project_option(464, *c.option_464);
  run.recognize();
  EXPECT_EQ(run.sr()->get_min_tap_distance(), c.min_tap);
  EXPECT_EQ(run.sr()->get_min_tap_distance_with_aclr(), c.min_tap_aclr);
  EXPECT_EQ(run.sr()->get_extra_input_regs(), c.extra_in);
  EXPECT_EQ(run.sr()->get_extra_output_regs(), c.extra_out);
  // A normal run records tag 15 once; the older flow further down records it twice.
  EXPECT_EQ(tag_recorded(15).size(), 1u);
  // Tag 23 carries both distances in one record, the plain one first and the one with a clear
  // second.
  EXPECT_EQ(tag_values(23), (std::vector<std::string>{std::to_string(c.min_tap), std::to_string(c.min_tap_aclr)}));
  EXPECT_EQ(tag_values(24), std::vector<std::string>{std::to_string(c.extra_in)});
  EXPECT_EQ(tag_values(25), std::vector<std::string>{std::to_string(c.extra_out)});
}

// Option 464 affects the plain distance only: at 0 it drops from 32 to 8 for families 25 and 45,
// while the distance with a clear stays 8. Family 45 with the option at 1 gives the same numbers
// as family 25 without it.
INSTANTIATE_TEST_SUITE_P(Families, FAMILY_DEFAULTS,
                         testing::Values(FAMILY_CASE{47, std::nullopt, 3, 3, 0, 1},
                                         FAMILY_CASE{25, std::nullopt, 32, 8, 2, 2},
                                         FAMILY_CASE{45, 1, 32, 8, 2, 2}, FAMILY_CASE{45, 0, 8, 8, 2, 2},
                                         FAMILY_CASE{25, 0, 8, 8, 2, 2}));

TEST(ShiftRegInference, UnexpectedFamilyIsAnInternalErrorBeforeAnything) {
  RUN run(56);
  SGATE_SIG clk = run.b.input("clk");
  // The netlist holds a register on purpose, so the empty register list checked below shows that
  // the run stopped before collecting any.
  run.b.dff(run.b.input("d"), clk, {}, "r0");
  expect_infer_internal_error([&] { run.recognize(); }, "Unexpected family");
  EXPECT_TRUE(tag_recorded().empty());
  EXPECT_TRUE(run.sr()->get_registers().empty());
}

TEST(ShiftRegInference, UserMinimumTapDistanceSetsBoth) {
  // Family 25 would otherwise use 32 and 8 as distances and 2 extra input registers, so 5, 5 and 3
  // can come only from these settings.
  cfg_set_value("opt_shift_reg_min_tap_distance", "5");
  cfg_set_value("infer_shift_reg_extra_input_regs", "3");
  RUN run(25);
  run.recognize();
  EXPECT_EQ(run.sr()->get_min_tap_distance(), 5);
  EXPECT_EQ(run.sr()->get_min_tap_distance_with_aclr(), 5);
  EXPECT_EQ(run.sr()->get_extra_input_regs(), 3);
}

TEST(ShiftRegInference, RegistersAreIndexedInNetlistOrderAndNothingIsReported) {
  RUN run(47);
  SGATE_SIG clk = run.b.input("clk");
  SGATE_SIG q0 = run.b.dff(run.b.input("d"), clk, {}, "r0");
  // The gate is created between the two registers to show that other nodes take no number: r1
  // still gets index 1, not 2.
  SGATE_SIG g = run.b.and2(q0, clk);
  SGATE_SIG q1 = run.b.dff(g, clk, {}, "r1");
  run.b.output("o", q1);
  run.recognize();
  ASSERT_EQ(run.sr()->get_registers().size(), 2u);
  EXPECT_EQ(run.sr()->get_registers()[0]->get_name(), "r0");
  EXPECT_EQ(q0.oterm->get_scratch_index(), 0);
  EXPECT_EQ(q1.oterm->get_scratch_index(), 1);
  EXPECT_EQ(run.ai->get_shift_registers_created(), 0);
  // Besides the zero counter, no debug line on the INFER channel may mention a creation.
  for (const auto& l : host_record::debug_lines("INFER"))
    EXPECT_EQ(l.text.find("Created"), std::string::npos) << l.text;
}

TEST(ShiftRegInference, TimingMapAndCounterTravelThroughTheInterface) {
  RUN run(47);
  SSC_TIMING_MAP map;
  run.ai->set_timing_info(&map, 17);
  // The netlist is empty, so the run creates nothing and the starting count of 4 must come back
  // unchanged; a run that reset the counter would return 0.
  run.ai->reset_number_of_created_sh_regs(4);
  run.recognize(true);
  int value = 0;
  // The map is the return value, while the number set with it comes back through the pointer
  // argument.
  EXPECT_EQ(run.ai->get_timing_info(&value), &map);
  EXPECT_EQ(value, 17);
  EXPECT_EQ(run.ai->get_shift_registers_created(), 4);
}

TEST(ShiftRegInference, CriticalClockOutputsAreCollectedUnlessIgnored) {
  for (bool ignore : {false, true}) {
    RUN run(47);
    if (ignore) cfg_set_value("opt_shift_reg_ignore_synth_critical_clock", "on");
    else cfg_unset_value("opt_shift_reg_ignore_synth_critical_clock");
    SGATE_SIG clk = run.b.input("clk");
    SGATE_SIG q0 = run.b.dff(run.b.input("d"), clk, {}, "r0");
    // Marking the clock is enough: the run has to find the registers it drives and collect their
    // outputs, here q0. With the ignore setting on, the same netlist yields no entry.
    sutil_add_critical_clock(clk.oterm);
    run.recognize();
    EXPECT_EQ(run.sr()->get_critical_oterms().count(q0.oterm), ignore ? 0u : 1u);
  }
}

TEST(ShiftRegInference, OldVersionRunsTheOlderFlow) {
  cfg_set_value("opt_shift_reg_old_version", "on");
  cfg_set_value("rtl_report_shift_registers_found", "on");
  MSG_D::set_channel_level("INFER", 3);
  RUN run(47);
  SGATE_SIG clk = run.b.input("clk");
  // r0 takes its data straight from the pin, without the buffer an accepted first register would
  // need, so the expected log is that of a rejection.
  SGATE_SIG q0 = run.b.dff(run.b.input("d"), clk, {}, "r0");
  run.b.output("o", q0);
  run.recognize();
  // The older flow neither indexes the registers nor decides leave-out mode.
  EXPECT_TRUE(run.sr()->get_registers().empty());
  EXPECT_FALSE(run.sr()->is_leave_out_reg_enabled());
  // The whole list is compared in order, so any extra or reworded message on this channel at level
  // 3 fails the test.
  std::vector<std::string> lines;
  for (const auto& l : host_record::debug_lines("INFER")) lines.push_back(l.text);
  // A register fed by an input pin is refused.
  EXPECT_EQ(lines, (std::vector<std::string>{"Processing register: r0", "  Secondary signals or other settings not acceptable",
                                             " Register will not be processed: - structure rejected"}));
  EXPECT_EQ(tag_recorded(15).size(), 2u);
}

struct SETTINGS_CASE {
  const char* name;
  // These fields, the goal, option 530 and the increase flag are inputs; the last row of the
  // struct holds the expected decisions.
  bool reduced, timing_setting, can_run;
  int goal;
  std::optional<int> option_530;
  bool increase_dffs_for_speed;
  bool timing_driven, requirement, infer_auto, required_for_speed;
};

class DETERMINE_SETTINGS : public testing::TestWithParam<SETTINGS_CASE> {};

TEST_P(DETERMINE_SETTINGS, DecidesTimingAndAutomaticInference) {
  const SETTINGS_CASE& c = GetParam();
  if (!c.timing_setting) cfg_set_value("opt_timing_driven_shift_registers", "off");
  if (c.increase_dffs_for_speed) cfg_set_value("opt_ram_ra_increase_dffs_for_speed", "on");
  // This is static state shared by all cases, so each one sets it explicitly, whether true or
  // false.
  SSC_TIMING_CONTROL::set_can_run(c.can_run);
  RUN run(45);
  // The goal and option 530 live in the facade, so they can be set only after RUN is constructed,
  // and must be set before the run reads them.
  run.facade->set_optimization_goal(nullptr, c.goal);
  if (c.option_530) run.facade->set_project_option(530, *c.option_530);
  run.recognize(c.reduced);
  EXPECT_EQ(run.sr()->is_timing_driven(), c.timing_driven);
  EXPECT_EQ(run.sr()->uses_requirement_info(), c.requirement);
  EXPECT_EQ(run.sr()->infers_auto(), c.infer_auto);
  EXPECT_EQ(run.sr()->is_timing_required_for_speed(), c.required_for_speed);
  // No case turns these checks on, so they must stay off by default, in full runs as well as
  // reduced ones.
  EXPECT_FALSE(run.sr()->checks_compatible_registers());
}

// Timing is used only if the run is not reduced, the setting is on and timing can run. With goal
// 54, timing becomes required when available. When it is not, automatic inference is switched off,
// unless the increase setting is on or option 530 is 102, as the last two rows show.
INSTANTIATE_TEST_SUITE_P(
    Cases, DETERMINE_SETTINGS,
    testing::Values(SETTINGS_CASE{"reduced", true, true, true, 0, std::nullopt, false, false, false, true, false},
                    SETTINGS_CASE{"timing_off", false, false, true, 0, std::nullopt, false, false, false, true, false},
                    SETTINGS_CASE{"balanced", false, true, true, 0, std::nullopt, false, true, true, true, false},
                    SETTINGS_CASE{"speed_timed", false, true, true, 54, std::nullopt, false, true, true, true, true},
                    SETTINGS_CASE{"speed_untimed", false, true, false, 54, std::nullopt, false, false, false, false,
                                  false},
                    SETTINGS_CASE{"speed_untimed_increase", false, true, false, 54, std::nullopt, true, false, false,
                                  true, false},
                    SETTINGS_CASE{"speed_option_530", false, true, false, 54, 102, false, false, false, true,
                                  false}),
    [](const testing::TestParamInfo<SETTINGS_CASE>& i) { return std::string(i.param.name); });

TEST(ShiftRegInference, CompatibleRegisterChecksFollowTheirSettings) {
  // The settings are phrased as "ignore", so turning them off is what enables the checks.
  cfg_set_value("opt_shift_reg_ignore_compatible_registers", "off");
  cfg_set_value("opt_shift_reg_ignore_synchronizers", "off");
  RUN run(47);
  run.recognize();
  EXPECT_TRUE(run.sr()->checks_compatible_registers());
  EXPECT_TRUE(run.sr()->checks_synchronizers());
  // The run also leaves the compatible register data on the netlist, where it can be read
  // afterwards.
  EXPECT_NE(run.netlist.get_compatible_registers(), nullptr);
  // The same configuration is still in force, so the result shows that a reduced run overrides
  // both settings.
  RUN reduced(47);
  reduced.recognize(true);
  EXPECT_FALSE(reduced.sr()->checks_compatible_registers());
  EXPECT_FALSE(reduced.sr()->checks_synchronizers());
}

TEST(ShiftRegInference, LeaveOutModeByFamilyAndSettings) {
  struct CASE {
    int family;
    const char* key;
    bool expected;
  };
  // A null key means defaults only. Families 25 and 47 then enable the mode, while for family 45
  // the ignore setting turns it off.
  for (const CASE& c : {CASE{25, nullptr, true}, CASE{45, "infer_ignore_leave_reg_out_dsp_ram", false},
                        CASE{47, nullptr, true}}) {
    cfg_clear_all();
    if (c.key) cfg_set_value(c.key, "on");
    RUN run(c.family);
    run.recognize();
    EXPECT_EQ(run.sr()->is_leave_out_reg_enabled(), c.expected) << c.family;
  }
}

}  // namespace

namespace {

TEST(ShiftRegInference, ExtraRegisterSettingsAreKeptInRange) {
  struct CASE {
    const char* input;
    const char* output;
    int extra_in, extra_out;
  };
  // Values are limited to 0 through 8: "3" and "4" pass unchanged, "-5" and "-1" become 0, and
  // "1000000" and "64" become 8.
  for (const CASE& t : {CASE{"3", "4", 3, 4}, CASE{"-5", "-1", 0, 0}, CASE{"1000000", "64", 8, 8}}) {
    cfg_clear_all();
    cfg_set_value("infer_shift_reg_extra_input_regs", t.input);
    cfg_set_value("infer_shift_reg_extra_output_regs", t.output);
    RUN run(25);
    run.recognize();
    EXPECT_EQ(run.sr()->get_extra_input_regs(), t.extra_in) << t.input;
    EXPECT_EQ(run.sr()->get_extra_output_regs(), t.extra_out) << t.output;
    // The newest record is read because earlier passes of the loop may have left theirs. It must
    // hold the limited number, such as 8, not the configured text.
    EXPECT_EQ(tag_recorded(24).back().values, std::vector<std::string>{std::to_string(t.extra_in)});
    EXPECT_EQ(tag_recorded(25).back().values, std::vector<std::string>{std::to_string(t.extra_out)});
  }
}

}  // namespace
