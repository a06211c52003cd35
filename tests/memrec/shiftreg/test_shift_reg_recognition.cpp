// Shift-register recognition and conversion: which chains are found, how their taps are split or
// adjusted, how bits merge into one orvshift_taps component, and that the converted netlist behaves
// as the registers did.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cdb_sgate_component.h"
#include "cdb_sgate_hierarchy.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "host_record.h"
#include "host_test.h"
#include "msg_debug.h"
#include "msg_post.h"
#include "opt_shift_reg_inference.h"
#include "rtl_component_builder.h"
#include "rdb_report.h"
#include "rtl_family_info.h"
#include "sfv_blackbox.h"
#include "sfv_run_state.h"
#include "sgate_test_builder.h"
#include "sim_from_sgate.h"
#include "ssc_timing.h"

namespace {

// A one-bit chain: segment lengths, each segment's last register a tap that also drives an output
// pin through a buffer; the chain is fed from a buffer of the data input.
struct CHAIN_SHAPE {
  std::vector<int> segments;
  bool ring = false;  // the last register feeds the first (no data input)
};

struct DESIGN {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");

  // Bits of the same shape sharing the clock; register names "b<bit>_r<i>".
  void chains(const CHAIN_SHAPE& shape, int bits, SGATE_DFF_CONTROLS controls = {}) {
    for (int bit = 0; bit < bits; ++bit) {
      SGATE_SIG d = b.buffer(b.input("d" + std::to_string(bit)));
      CDB_SGATE_DFF* first = nullptr;
      int index = 0, tap = 0;
      for (size_t s = 0; s < shape.segments.size(); ++s) {
        for (int i = 0; i < shape.segments[s]; ++i) {
          d = b.dff(d, clk, controls, "b" + std::to_string(bit) + "_r" + std::to_string(index++));
          if (!first) first = b.last_dff();
        }
        b.output("t" + std::to_string(bit) + "_" + std::to_string(tap++), b.buffer(d));
      }
      if (shape.ring) first->get_slot(0)->connect(d.oterm);
    }
  }
};

struct RUN {
  std::unique_ptr<CMP_FACADE> facade;
  std::unique_ptr<RTL_FAMILY_INFO> family_info;
  CDB_SGATE_HIERARCHY hierarchy;
  std::list<MSG_POST*> messages;
  OPT_SHIFT_REG_INFERENCE sr;

  explicit RUN(int family, bool with_family_info = true)
      : facade(std::make_unique<CMP_FACADE>(static_cast<DEV_FAMILY_ENUM>(family))) {
    if (with_family_info) family_info = std::make_unique<RTL_FAMILY_INFO>(static_cast<DEV_FAMILY_ENUM>(family));
  }
  ~RUN() {
    for (MSG_POST* m : messages) delete m;
  }
  void recognize(DESIGN& d) {
    sr.recognize_shift_registers(nullptr, &d.netlist, facade.get(), &hierarchy, family_info.get(), &messages, false,
                                 false);
  }
};

std::vector<std::string> lines_starting(const std::string& prefix) {
  std::vector<std::string> v;
  for (const auto& l : host_record::debug_lines("INFER"))
    if (l.text.rfind(prefix, 0) == 0) v.push_back(l.text);
  return v;
}

std::vector<std::string> found_chains() { return lines_starting(" 1bit wide shift register found."); }

std::string found(const std::string& first, int distance, int taps) {
  return " 1bit wide shift register found. First dff " + first + " - tap distance: " + std::to_string(distance) +
         " - number of taps: " + std::to_string(taps);
}

std::vector<CDB_SGATE_COMPONENT*> components(CDB_SGATE_NETLIST& netlist) {
  std::vector<CDB_SGATE_COMPONENT*> v;
  for (CDB_SGATE_NODE* n : netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) v.push_back(static_cast<CDB_SGATE_COMPONENT*>(n));
  return v;
}

std::vector<std::string> shapes_made(CDB_SGATE_NETLIST& netlist) {
  std::vector<std::string> v;
  for (CDB_SGATE_COMPONENT* c : components(netlist)) {
    const auto& p = c->get_int_parameters();
    v.push_back(std::to_string(p.at("NUMBER_OF_TAPS")) + "x" + std::to_string(p.at("TAP_DISTANCE")) + "x" +
                std::to_string(p.at("WIDTH")));
  }
  return v;
}

class ShiftRegRecognition : public testing::Test {
 protected:
  void SetUp() override {
    // The ends of a chain stay inside it: leave-out mode has its own tests.
    cfg_set_value("infer_ignore_leave_reg_out_dsp_ram", "on");
    cfg_set_value("rtl_report_shift_registers_found", "on");
    MSG_D::set_channel_level("INFER", 3);
  }
};

struct TRACE_CASE {
  const char* name;
  int family;
  bool old_flow;
  CHAIN_SHAPE shape;
  std::vector<std::string> expected;  // the chains found, in order
  std::vector<std::string> made;      // components as "taps x distance x width"
};

std::vector<std::string> shapes_made(CDB_SGATE_NETLIST& netlist);

TEST_F(ShiftRegRecognition, ChainsFoundAndTheirTaps) {
  const std::vector<TRACE_CASE> cases = {
      {"run_of_40", 25, false, {{40}}, {found("b0_r0", 40, 1)}, {"1x40x1"}},
      {"run_of_31_below_minimum", 25, false, {{31}}, {}, {}},
      // Taps 8, 8, 8 and a last segment of 4: the earlier segments are split into taps of 4.
      {"split_8_8_8_4", 47, false, {{8, 8, 8, 4}}, {found("b0_r0", 4, 7)}, {"7x4x1"}},
      // The default flow ends the chain at the first tap; the rest is a chain of its own once the
      // register behind the tap (used as the chain's neighbour) is left out.
      {"default_10_4", 47, false, {{10, 4}}, {found("b0_r0", 10, 1), found("b0_r11", 3, 1)}, {"1x10x1", "1x3x1"}},
      // The older flow drops the first two registers and gives three taps of 4.
      {"old_flow_10_4", 47, true, {{10, 4}}, {}, {"3x4x1"}},
      {"equal_taps", 47, false, {{5, 5, 5}}, {found("b0_r0", 5, 3)}, {"3x5x1"}},
      {"short_segment_ends_the_chain", 47, false, {{6, 2}}, {found("b0_r0", 6, 1)}, {"1x6x1"}},
  };
  for (const TRACE_CASE& t : cases) {
    SCOPED_TRACE(t.name);
    host_record::clear();
    cfg_set_value("opt_shift_reg_old_version", t.old_flow ? "on" : "off");
    DESIGN d;
    d.chains(t.shape, 1);
    RUN run(t.family, false);
    run.recognize(d);
    EXPECT_EQ(found_chains(), t.expected);
    EXPECT_EQ(shapes_made(d.netlist), t.made);
  }
}

TEST_F(ShiftRegRecognition, RingsOfRegistersEndWithALoopLine) {
  // A plain ring, and a ring of two tapped segments whose estimate walk comes round into the ring's
  // middle.
  for (const CHAIN_SHAPE& shape : {CHAIN_SHAPE{{6}, true}, CHAIN_SHAPE{{4, 4}, true}, CHAIN_SHAPE{{3, 3, 3}, true}}) {
    host_record::clear();
    DESIGN d;
    d.chains(shape, 1);
    RUN run(47, false);
    run.recognize(d);
    EXPECT_FALSE(lines_starting("Found loop").empty() && lines_starting("Detected loop").empty());
    EXPECT_LE(found_chains().size(), 1u);
  }
}

TEST_F(ShiftRegRecognition, BitsMergeIntoOneComponentWithTapsInterleaved) {
  DESIGN d;
  d.chains({{8, 8, 8}}, 4);
  RUN run(47);
  run.recognize(d);
  d.netlist.sweep();
  std::vector<CDB_SGATE_COMPONENT*> made = components(d.netlist);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(run.sr.get_shift_registers_created(), 1);
  const auto& p = made[0]->get_int_parameters();
  EXPECT_EQ(p.at("NUMBER_OF_TAPS"), 3);
  EXPECT_EQ(p.at("TAP_DISTANCE"), 8);
  EXPECT_EQ(p.at("WIDTH"), 4);
  EXPECT_EQ(made[0]->get_component_type(), 5);
  // Tap k of bit i drives output pin t<i>_<k> through taps[i + 4k].
  for (int bit = 0; bit < 4; ++bit)
    for (int k = 0; k < 3; ++k) {
      CDB_SGATE_OTERM* tap = made[0]->find_port_output("taps", bit + 4 * k);
      ASSERT_NE(tap, nullptr);
      ASSERT_EQ(tap->get_fanout_count(), 1);
    }
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_NE(run.messages.front()->get_text().find("Inferred orvshift_taps component"), std::string::npos);
  EXPECT_EQ(lines_starting("Created 1 out of 1 candidate shift registers."),
            std::vector<std::string>{"Created 1 out of 1 candidate shift registers. Rejected 0 for size, 0 for family "
                                     "constraints, 0 for timing, 0 for fv, 0 for failure to run timing analysis"});
}

TEST_F(ShiftRegRecognition, BitsOnOtherControlsOrDistancesStayApart) {
  struct CASE {
    const char* name;
    std::function<void(DESIGN&)> build;
    size_t components;
  };
  const std::vector<CASE> cases = {
      {"distances_differ_by_one",
       [](DESIGN& d) {
         d.chains({{6}}, 1);
         DESIGN& e = d;
         SGATE_SIG x = e.b.buffer(e.b.input("x"));
         for (int i = 0; i < 7; ++i) x = e.b.dff(x, e.clk, {}, "x" + std::to_string(i));
         e.b.output("xo", e.b.buffer(x));
       },
       2},
      {"inverted_enable",
       [](DESIGN& d) {
         SGATE_SIG ena = d.b.input("ena");
         SGATE_DFF_CONTROLS c;
         c.ena = ena;
         d.chains({{6}}, 1, c);
         c.ena = !ena;
         SGATE_SIG x = d.b.buffer(d.b.input("x"));
         for (int i = 0; i < 6; ++i) x = d.b.dff(x, d.clk, c, "x" + std::to_string(i));
         d.b.output("xo", d.b.buffer(x));
       },
       2},
  };
  for (const CASE& t : cases) {
    SCOPED_TRACE(t.name);
    DESIGN d;
    t.build(d);
    RUN run(47);
    run.recognize(d);
    EXPECT_EQ(components(d.netlist).size(), t.components);
  }
}

TEST_F(ShiftRegRecognition, FamilyRefusalAndClearsAreReported) {
  // Family 47 refuses driven clears on shift registers: the chain is not taken.
  DESIGN d;
  SGATE_DFF_CONTROLS c;
  c.aclr = d.b.input("clr");
  d.chains({{6}}, 1, c);
  RUN run(47);
  run.recognize(d);
  EXPECT_TRUE(components(d.netlist).empty());
  EXPECT_FALSE(lines_starting("  Aclear issues").empty());
}

TEST_F(ShiftRegRecognition, ConvertedNetlistBehavesAsTheRegisters) {
  struct CASE {
    CHAIN_SHAPE shape;
    int bits;
    bool enable;
  };
  for (const CASE& t : {CASE{{{8, 8, 8}}, 3, false}, CASE{{{8, 8, 8, 4}}, 2, true}, CASE{{{40}}, 1, true},
                        CASE{{{5, 5}}, 5, false}}) {
    auto build = [&](DESIGN& d) {
      SGATE_DFF_CONTROLS c;
      if (t.enable) c.ena = d.b.input("ena");
      d.chains(t.shape, t.bits, c);
    };
    DESIGN before, after;
    build(before);
    build(after);
    RUN run(47);
    run.recognize(after);
    ASSERT_EQ(components(after.netlist).size(), 1u);
    after.netlist.sweep();
    // The component's stages power up unknown on this family: every known output value must match.
    SIM_COMPARE_RESULT r = sim_compare_netlists(after.netlist, before.netlist, 200, 5);
    EXPECT_TRUE(r.equal()) << r.error << " first difference at cycle " << r.first_cycle() << " on "
                           << r.first_output();
  }
}

}  // namespace

namespace {

TEST_F(ShiftRegRecognition, InternalErrorLeavesNoRecordsBehind) {
  // The second chain's last register carries an unknown merge-across-hierarchies value: the error
  // comes while the first chain's record waits in the list; the inferencer is then deleted.
  DESIGN d;
  d.chains({{12}}, 1);
  SGATE_SIG x = d.b.buffer(d.b.input("x"));
  for (int i = 0; i < 6; ++i) x = d.b.dff(x, d.clk, {}, "x" + std::to_string(i));
  d.b.output("xo", d.b.buffer(x));
  d.b.option("x5", HDB_OPTION_SHIFT_REGISTER_ACROSS_HIERARCHIES, 7);
  CMP_FACADE facade(static_cast<DEV_FAMILY_ENUM>(47));
  CDB_SGATE_HIERARCHY hierarchy;
  std::list<MSG_POST*> messages;
  auto sr = std::make_unique<OPT_SHIFT_REG_INFERENCE>();
  expect_infer_internal_error(
      [&] { sr->recognize_shift_registers(nullptr, &d.netlist, &facade, &hierarchy, nullptr, &messages, false, false); },
      "Unexpected value for shift-register-merge-across-hierarchies");
  EXPECT_EQ(sr->get_shift_reg_list().size(), 1u);
  sr.reset();
  EXPECT_TRUE(components(d.netlist).empty());
}

}  // namespace

namespace {

// Formal verification: a chain becomes a component only inside a black box; outside one it stays
// registers with one warning and one suggested-table row per instance.
struct FV_RUN {
  RDB_REPORT report;
  CMP_FACADE facade{static_cast<DEV_FAMILY_ENUM>(47)};
  CDB_SGATE_HIERARCHY hierarchy;
  std::list<MSG_POST*> messages;
  OPT_SHIFT_REG_INFERENCE sr;

  FV_RUN() { facade.set_report(&report); }
  ~FV_RUN() {
    for (MSG_POST* m : messages) delete m;
  }
  // Each call is one more call of the same run (one inferencer).
  void recognize(CDB_SGATE_NETLIST& netlist) {
    sr.recognize_shift_registers(nullptr, &netlist, &facade, &hierarchy, nullptr, &messages, false, false);
  }
  RDB_TABLE_OBJECT* table(const char* title) {
    RDB_FOLDER_OBJECT* folder = report.get_current_folder()->find_folder("Synthesis Formal Verification");
    return folder ? folder->find_table(title) : nullptr;
  }
};

void sub_chain(DESIGN& d, const std::string& prefix, int length) {
  SGATE_SIG x = d.b.buffer(d.b.input(prefix + "in"));
  for (int i = 0; i < length; ++i) x = d.b.dff(x, d.clk, {}, prefix + "r" + std::to_string(i));
  d.b.output(prefix + "out", d.b.buffer(x));
}

TEST_F(ShiftRegRecognition, FormalVerificationKeepsChainsOutsideBlackBoxes) {
  sfv_set_formal_verification(true);
  DESIGN d;
  sub_chain(d, "free|", 6);
  d.b.name("free|r0")->set_location("chain.v", 12);
  FV_RUN run;
  run.recognize(d.netlist);
  run.recognize(d.netlist);  // the same instance again in the run: no second warning or row
  EXPECT_TRUE(components(d.netlist).empty());
  int warnings = 0;
  for (const auto& m : host_record::messages())
    if (m.id == 276033u) ++warnings;
  EXPECT_EQ(warnings, 1);
  RDB_TABLE_OBJECT* suggested = run.table("Shift Registers Suggested for Formal Verification");
  ASSERT_NE(suggested, nullptr);
  ASSERT_EQ(suggested->get_rows().size(), 1u);
  EXPECT_EQ(suggested->get_rows()[0], (std::vector<std::string>{"free|r0", "1", "6", "1", "chain.v", "12"}));
  EXPECT_EQ(run.table("Black Boxes for Formal Verification"), nullptr);
  EXPECT_FALSE(lines_starting("Created 0 out of 1 candidate shift registers. Rejected 0 for size, 0 for family "
                              "constraints, 0 for timing, 1 for fv")
                   .empty());
}

// A second run in the same process warns and lists the same instance again, as the first did.
TEST_F(ShiftRegRecognition, FormalVerificationWarnsAgainInANewRun) {
  sfv_set_formal_verification(true);
  for (int round = 1; round <= 2; ++round) {
    DESIGN d;
    sub_chain(d, "free|", 6);
    FV_RUN run;
    run.recognize(d.netlist);
    int warnings = 0;
    for (const auto& m : host_record::messages()) warnings += m.id == 276033u;
    EXPECT_EQ(warnings, round);
    RDB_TABLE_OBJECT* suggested = run.table("Shift Registers Suggested for Formal Verification");
    ASSERT_NE(suggested, nullptr);
    EXPECT_EQ(suggested->get_rows().size(), 1u);
  }
}

TEST_F(ShiftRegRecognition, FormalVerificationInfersInsideBlackBoxes) {
  sfv_set_formal_verification(true);
  SFV_BLACKBOX_DECISION::mark("boxed");
  DESIGN d;
  sub_chain(d, "boxed|", 6);
  FV_RUN run;
  run.recognize(d.netlist);
  EXPECT_EQ(components(d.netlist).size(), 1u);
  RDB_TABLE_OBJECT* boxed = run.table("Black Boxes for Formal Verification");
  ASSERT_NE(boxed, nullptr);
  EXPECT_EQ(boxed->get_rows(), (std::vector<std::vector<std::string>>{{"boxed", "Shift Register"}}));
  EXPECT_EQ(run.table("Shift Registers Suggested for Formal Verification"), nullptr);
}

}  // namespace

namespace {

struct GATE_CASE {
  const char* name;
  std::function<void(CMP_FACADE&)> set_up;
  bool inferred;
  std::string summary_tail;  // the summary line after "Created ..."
  int analyses;              // timing analyses run
};

TEST_F(ShiftRegRecognition, TimingGateOfAutomaticShiftRegisters) {
  const std::vector<GATE_CASE> cases = {
      {"met", [](CMP_FACADE&) {}, true, "0 for timing, 0 for fv, 0 for failure to run timing analysis", 1},
      {"critical_kept", [](CMP_FACADE&) { SSC_TIMING_CONTROL::set_clock_period(10); }, true,
       "0 for timing, 0 for fv, 0 for failure to run timing analysis", 1},
      {"critical_rejected",
       [](CMP_FACADE&) {
         SSC_TIMING_CONTROL::set_clock_period(10);
         cfg_set_value("opt_shift_reg_keep_critical", "off");
       },
       false, "1 for timing, 0 for fv, 0 for failure to run timing analysis", 1},
      {"analysis_fails_for_speed",
       [](CMP_FACADE& f) {
         SSC_TIMING_CONTROL::set_fail_analysis(true);
         f.set_optimization_goal(nullptr, CMP_FACADE::OPTIMIZATION_GOAL_SPEED);
       },
       false, "0 for timing, 0 for fv, 1 for failure to run timing analysis", 1},
  };
  for (const GATE_CASE& t : cases) {
    SCOPED_TRACE(t.name);
    host_test::reset();
    cfg_set_value("infer_ignore_leave_reg_out_dsp_ram", "on");
    MSG_D::set_channel_level("INFER", 3);
    DESIGN d;
    d.chains({{6}}, 1);
    RUN run(47);
    t.set_up(*run.facade);
    const int before = SSC_TIMING_CONTROL::get_analysis_count();
    run.recognize(d);
    EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count() - before, t.analyses);
    EXPECT_EQ(components(d.netlist).size(), t.inferred ? 1u : 0u);
    std::vector<std::string> summary = lines_starting("Created ");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_NE(summary[0].find(t.summary_tail), std::string::npos) << summary[0];
  }
}

TEST_F(ShiftRegRecognition, HandedInTimingMapIsUsedAndLeftToItsGiver) {
  cfg_set_value("opt_sr_use_requirement_info", "off");
  auto map = std::make_unique<SSC_TIMING_MAP>();
  DESIGN d;
  d.chains({{6}}, 1);
  RUN run(47);
  run.sr.set_timing_info(map.get(), 7);
  const int before = SSC_TIMING_CONTROL::get_analysis_count();
  run.recognize(d);
  EXPECT_EQ(SSC_TIMING_CONTROL::get_analysis_count(), before);
  int value = 0;
  EXPECT_EQ(run.sr.get_timing_info(&value), map.get());
  EXPECT_EQ(value, 7);
  EXPECT_EQ(components(d.netlist).size(), 1u);
}

}  // namespace
