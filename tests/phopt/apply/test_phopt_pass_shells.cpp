// Gates, kinds and settings of the passes the strategies build.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cfg.h"
#include "dev_device.h"
#include "fmain_placer_facade.h"
#include "gen_profile_bins.h"
#include "hdb_derived_option.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_dispatch.h"
#include "phopt_qdup.h"
#include "phopt_regpack.h"
#include "phopt_retime.h"
#include "phopt_sdup.h"
#include "phopt_shiftreg.h"
#include "phopt_strategy.h"
#include "strategy_inputs.h"
#include "phopt_tarv_retime.h"
#include "phopt_unit.h"
#include "place_lab_manager.h"

namespace {

// Leaves out the "LevelDbg" records, which are probes of the channel level, so that tests can
// compare the remaining texts exactly.
std::vector<std::string> lines(const char* channel) {
  std::vector<std::string> out;
  for (const auto& l : host_record::debug_lines(channel))
    if (l.text != "LevelDbg") out.push_back(l.text);
  return out;
}

// The facade carries a null lab manager, so the stage is the only thing it tells the passes. It
// stays installed after the call; tests that use it install nullptr at their end.
void install_facade(int stage) {
  FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::unique_ptr<HOST_LAB_MANAGER>(), stage));
}

// One row of the gate table: the phase number that is cast to the strategy type, the settings to
// apply, and whether the pass should get past its gate.
struct RETIME_GATE {
  int phase;
  std::vector<std::pair<const char*, const char*>> settings;
  int stage;  // 0: no facade
  bool runs;
};

TEST(RetimePass, GatesByPhaseSwitchAndPlacerStage) {
  // Phase 8 follows phopt_run_late_retime and phase 16 follows phopt_run_pre_apl_retime. Phase 1
  // needs phopt_run_early_retime and a placer stage that the run mask admits: with the mask unset
  // stage 1 runs and stage 2 does not, with mask "2" it is the other way round, and without a
  // facade it stays off. Phases 2 and 32 stay off even with these switches on.
  const std::vector<RETIME_GATE> cases = {
      {8, {}, 0, false},
      {8, {{"phopt_run_late_retime", "on"}}, 0, true},
      {16, {}, 0, false},
      {16, {{"phopt_run_pre_apl_retime", "on"}}, 0, true},
      {1, {{"phopt_run_pre_apl_retime", "on"}}, 1, false},
      {1, {{"phopt_run_early_retime", "on"}}, 1, true},
      {1, {{"phopt_run_early_retime", "on"}}, 2, false},
      {1, {{"phopt_run_early_retime", "on"}, {"phopt_early_retime_run_mask", "2"}}, 2, true},
      {1, {{"phopt_run_early_retime", "on"}, {"phopt_early_retime_run_mask", "2"}}, 1, false},
      {1, {{"phopt_run_early_retime", "on"}}, 0, false},
      {2, {{"phopt_run_late_retime", "on"}, {"phopt_run_pre_apl_retime", "on"}}, 0, false},
      {32, {{"phopt_run_late_retime", "on"}}, 0, false},
  };
  for (const RETIME_GATE& c : cases) {
    // Settings and records outlive a loop pass, so without this a switch or a text of the previous
    // row would decide the next one.
    cfg_clear_all();
    host_record::clear();
    MSG_D::set_channel_level("PHOPT", 2);
    MSG_D::set_channel_level("PHOPT::Retime", 2);
    for (const auto& [k, v] : c.settings) cfg_set_value(k, v);
    // Stage 0 has to remove the facade that an earlier row may have installed.
    if (c.stage) install_facade(c.stage);
    else FMAIN_ENV::install_placer_facade(nullptr);
    PHOPT_STRATEGY s(static_cast<PHOPT_STRATEGY_TYPE>(c.phase), no_domains());
    PHOPT_RETIME r(&s, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_TRUE(r.Run());
    // Run() returns true whether the gate is open or closed, so the text is the evidence: exactly
    // one "disabled" line means the pass did not run.
    const bool disabled = lines("PHOPT::Retime") == std::vector<std::string>{"PHOPT Retime disabled."};
    EXPECT_EQ(!disabled, c.runs) << "phase " << c.phase << " stage " << c.stage;
    // Rows that get past the gate also report zero moves, and with nothing tried the success rate
    // is 0.0 and not a division by zero.
    EXPECT_EQ(r.get_moves_tried(), 0);
    EXPECT_EQ(r.SuccessRate(), 0.0f);
  }
  FMAIN_ENV::install_placer_facade(nullptr);
}

TEST(RetimePass, FieldsFromSettingsAndFamilies) {
  cfg_set_value("phopt_rtm_crit_range", "40");
  cfg_set_value("phopt_retime_flop_range", "7");
  cfg_set_value("phopt_run_late_retime", "on");
  for (int family : {15, 25, 45, 47}) {
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(family));
    // A null strategy is enough here, because the ranges and the switch come from the settings and
    // the domain from the argument.
    PHOPT_RETIME r(nullptr, TDC_INCR_WNS_DOMAIN(1, 2));
    EXPECT_EQ(r.type(), 0);
    EXPECT_STREQ(r.get_name(), "phopt_retime");
    EXPECT_EQ(r.get_crit_range(), 40);
    EXPECT_EQ(r.get_flop_range(), 7);
    EXPECT_TRUE(r.get_late_retime());
    EXPECT_EQ(r.get_domain(), TDC_INCR_WNS_DOMAIN(1, 2));
  }
  // Families without device rules get a disabled pass, so the phase-1 and phase-16 strategies
  // still build and run, with the retiming gates on or off.
  cfg_set_value("phopt_run_early_retime", "on");
  cfg_set_value("phopt_run_pre_apl_retime", "on");
  MSG_D::set_channel_level("PHOPT::Retime", 1);
  install_facade(1);
  for (int family : {8, 56}) {
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(family));
    host_record::clear();
    PHOPT_RETIME r(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_EQ(r.get_device(), nullptr);
    EXPECT_TRUE(r.Run());
    EXPECT_EQ(lines("PHOPT::Retime"), std::vector<std::string>{"PHOPT Retime disabled."}) << family;
    // With interleave off the phase-1 list holds an all-domain retiming pass; otherwise the
    // per-domain list is built. Both have to be constructible without device rules.
    for (bool interleave : {false, true}) {
      cfg_set_value("phopt_run_early_interleave", interleave ? "on" : "off");
      EXPECT_NO_THROW(PHOPT_STRATEGY(PHOPT_STRATEGY_POST_APL_BLE, no_domains())) << family;
    }
    EXPECT_NO_THROW(PHOPT_STRATEGY(PHOPT_STRATEGY_PRE_APL_BLE, no_domains())) << family;
  }
  FMAIN_ENV::install_placer_facade(nullptr);
  // The current device outlives the test, so it is cleared for the tests that follow.
  DMGR_UTILITY::clear_current_device();
}

// The disabled text is a run-level text (level 1) on the one process-wide "Retime" channel: a
// channel at level 0 does not show it, and the host's level is probed once however many passes run.
TEST(RetimePass, DisabledTextAtLevelOneOnOneChannel) {
  MSG_D::set_channel_level("PHOPT::Retime", 0);
  // Phase 8 with phopt_run_late_retime unset keeps the gate closed, so each of the three passes
  // reaches the disabled text.
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, no_domains());
  for (int i = 0; i < 3; ++i) {
    PHOPT_RETIME r(&s, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_TRUE(r.Run());
  }
  size_t probes = 0;
  // Reads the raw records, because lines() would drop the very probes being counted.
  for (const auto& l : host_record::debug_lines("PHOPT::Retime")) probes += l.text == "LevelDbg";
  EXPECT_EQ(probes, 1u);
  EXPECT_TRUE(lines("PHOPT::Retime").empty());
}

TEST(TarvRetimePass, OpensItsProfileBinAndReportsNothingTried) {
  PHOPT_TARV_RETIME t(nullptr, TDC_INCR_WNS_DOMAIN(0, 0));
  EXPECT_EQ(t.type(), 7);
  EXPECT_TRUE(t.Run());
  EXPECT_EQ(t.SuccessRate(), 0.0f);
  const auto events = host_record::profile_events();
  // One opening and one closing event are expected; the open count of 0 confirms that Run() left
  // no bin open.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].open);
  EXPECT_EQ(events[0].name, "Post Route Tarv Retime");
  EXPECT_FALSE(events[1].open);
  EXPECT_EQ(GEN_PROFILE_BINS::open_count(), 0);
}

// The pass is held as a factory, so that a new one can be built after the switch has been set for
// each round.
struct SWITCHED {
  const char* setting;
  std::function<std::unique_ptr<PHOPT_ALGORITHM_BASE>()> make;
  int kind;
  const char* name;
  std::vector<std::string> lines_when_on;
};

TEST(SwitchedPasses, DoNothingUnlessTheirSwitchIsOn) {
  const std::vector<SWITCHED> cases = {
      {"phopt_emulation_flow", [] { return std::make_unique<PHOPT_SDUP>(nullptr); }, 8, "phopt_sdup", {}},
      {"phopt_early_hff_dup",
       [] { return std::make_unique<PHOPT_QDUP>(nullptr, PHOPT_ALGORITHM_BASE::all_domains()); }, 6, "Flow QDUP",
       {}},
      // Without a design there is no family 25 or 45: the pass stays silent.
      {"phopt_regpack", [] { return std::make_unique<PHOPT_REGPACK>(nullptr); }, 4, "Flow RegPack", {}},
  };
  for (const SWITCHED& c : cases) {
    for (bool on : {false, true}) {
      cfg_clear_all();
      host_record::clear();
      MSG_D::set_channel_level("PHOPT", 2);
      if (on) cfg_set_value(c.setting, "on");
      auto pass = c.make();
      EXPECT_EQ(pass->type(), c.kind);
      EXPECT_STREQ(pass->get_name(), c.name);
      // An invalid domain is how a pass says that it covers all domains.
      EXPECT_FALSE(pass->get_domain().is_valid());
      EXPECT_TRUE(pass->Run());
      EXPECT_EQ(pass->SuccessRate(), 0.0f);
      EXPECT_EQ(lines("PHOPT"), on ? c.lines_when_on : std::vector<std::string>()) << c.name << " " << on;
    }
  }
}

TEST(ShiftRegisterPass, EnabledOnlyForItsFamiliesWithSwitchAndOption) {
  struct CASE {
    int family;
    const char* shiftreg;
    bool option;
    bool enabled;
  };
  // A null shiftreg leaves the setting unset, which enables family 25 as long as the option is on.
  // "off" or a missing option disables it, and families 15 and 47 stay disabled, 47 even with
  // "on".
  const std::vector<CASE> cases = {{25, nullptr, true, true},  {45, "on", true, true},  {25, "off", true, false},
                                   {25, nullptr, false, false}, {15, nullptr, true, false}, {47, "on", true, false}};
  for (const CASE& c : cases) {
    cfg_clear_all();
    host_record::clear();
    MSG_D::set_channel_level("PHOPT", 2);
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(c.family));
    if (c.shiftreg) cfg_set_value("phopt_shiftreg", c.shiftreg);
    // Each row sets or clears the option explicitly, since the row before may have left it on.
    if (c.option) HDB_DERIVED_OPTION::set_option("", 464, "on");
    else HDB_DERIVED_OPTION::clear_option("", 464);
    PHOPT_SHIFTREG s(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_EQ(s.type(), 3);
    EXPECT_EQ(s.is_enabled(), c.enabled) << c.family;
    EXPECT_TRUE(s.Run());
    const auto got = lines("PHOPT");
    // Without a design there is nothing to search: the pass stops after its start line.
    EXPECT_EQ(got.size(), c.enabled ? 2u : 0u) << c.family;
    if (c.enabled) {
      EXPECT_EQ(got.front(), "Start PHOPT shift-register inference");
      EXPECT_EQ(got.back(), "No shift-register candidates found. Stop shift-register inference");
    }
  }
  HDB_DERIVED_OPTION::clear_option("", 464);
}

// all_domains() is not a valid domain, so a dispatcher under a phase-16 strategy raises an
// internal error whose text is the failed condition.
TEST(DispatchPass, PhaseSixteenNeedsADomain) {
  cfg_clear_all();
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  PHOPT_STRATEGY s(PHOPT_STRATEGY_PRE_APL_BLE, no_domains());
  PHOPT_DISPATCH all(&s, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_EQ(all.type(), 1);
  EXPECT_STREQ(all.get_name(), "Flow Dispatch");
  try {
    all.Run();
    // Without this a Run() that returns normally would let the test pass.
    ADD_FAILURE() << "no error";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "m_domain.is_valid()");
  }
}

// The enabled flag is static: building a PHOPT_UNIT sets it and the end of the inner block, which
// destroys the object, clears it.
TEST(UnitPass, OneInterpreterAtATime) {
  std::string script = "x.txt";
  {
    PHOPT_UNIT u(nullptr, &script);
    EXPECT_TRUE(PHOPT_UNIT::IsEnabled());
    EXPECT_EQ(u.get_script(), "x.txt");
    EXPECT_EQ(u.type(), 2);
    EXPECT_STREQ(u.get_name(), "Unit Tester");
    try {
      // The constructor throws, so the destructor of this second object never runs, and the flag
      // of the first one has to be still set afterwards.
      PHOPT_UNIT second(nullptr, nullptr);
      ADD_FAILURE() << "second interpreter built";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      EXPECT_EQ(e.text(), "!s_is_enabled");
    }
    EXPECT_TRUE(PHOPT_UNIT::IsEnabled());
  }
  EXPECT_FALSE(PHOPT_UNIT::IsEnabled());
}

}  // namespace
