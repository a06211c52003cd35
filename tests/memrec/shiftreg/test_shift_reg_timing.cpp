// Timing criteria of one-bit shift registers: slacks at a chain's inputs and taps from the timing
// map, criticality by slack and ratio, requirement criticality, the criticality order of chains and
// of a candidate's bits, and the family's threshold slack.
#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cdb_sgate_hierarchy.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "ssc_timing.h"

namespace {

// One chain of `taps` taps of 3 registers; each tap also drives an output buffer.
struct TIMED_CHAIN {
  // The builder is given the address of this member, so a chain must stay where it was
  // constructed; the tests below hold chains as locals, array elements or behind unique_ptr.
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  SSC_TIMING_MAP timing;
  SSC_REQUIREMENT_MAP requirements;
  std::vector<CDB_SGATE_DFF*> regs;
  std::vector<CDB_SGATE_ITERM*> tap_buffers;  // the buffer input behind each tap
  // Owned here until a test hands it to a candidate's bit list with release(); after that this
  // pointer is null and the chain no longer frees the record.
  std::unique_ptr<OPT_SHIFT_REG_POTENTIAL_CANDIDATE> record = std::make_unique<OPT_SHIFT_REG_POTENTIAL_CANDIDATE>();

  // Builds the registers and fills in the record by hand, so timing can be tested without running
  // recognition. With 2 taps of distance 3, registers 0 to 5 are made and registers 2 and 5 are
  // the taps.
  explicit TIMED_CHAIN(int taps, const std::string& prefix = "r", int distance = 3) {
    SGATE_SIG d = b.buffer(b.input(prefix + "d"));
    std::vector<CDB_SGATE_OTERM*> outs;
    for (int i = 0; i < distance * taps; ++i) {
      d = b.dff(d, clk, {}, prefix + std::to_string(i));
      regs.push_back(b.last_dff());
      if ((i + 1) % distance == 0) {
        SGATE_SIG buffered = b.buffer(d);
        // Must be read right after the buffer is made: its input is then the newest load of the
        // tap. One step later the next register joins the same net and would be the last fanout
        // instead.
        tap_buffers.push_back(d.oterm->get_fanouts().back());
        b.output(prefix + "t" + std::to_string(i), buffered);
        outs.push_back(d.oterm);
      }
    }
    record->set_first_dff(regs.front());
    record->set_tap_distance(distance);
    record->set_number_of_taps(taps);
    record->set_tap_oterm_vec(outs);
    // The maps are set for the whole record class, not for this record. The chain built last
    // therefore decides which maps compute_timing_info reads, and tests with several chains have
    // to set them again.
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(&timing, &requirements, 0);
  }
  void slack(CDB_SGATE_ITERM* at, int value, float ratio = 1.01f) { timing[at] = SSC_ITERM_TIMING_INFO{ratio, value}; }
};

TEST(ShiftRegTiming, RecordWithoutTimingData) {
  TIMED_CHAIN a(1), b(1);
  EXPECT_FALSE(a.record->is_timing_critical());
  EXPECT_FALSE(a.record->is_requirement_critical());
  EXPECT_EQ(a.record->get_most_critical_slack(), INT_MAX);
  // Only b gets timing data, and it comes from an empty map. A record with data ranks ahead of one
  // without, even though no slack is known for either.
  b.record->compute_timing_info();
  EXPECT_FALSE(a.record->is_more_timing_critical_than_other(b.record.get()));
  EXPECT_TRUE(b.record->is_more_timing_critical_than_other(a.record.get()));
}

TEST(ShiftRegTiming, CriticalBySlackAndRatio) {
  struct CASE {
    const char* threshold;
    float ratio;
    bool critical;
  };
  // The threshold is a percentage compared with the ratio, and the limit itself counts: 0.95
  // passes under 101, fails under 90, and 0.9 passes under 90. The slack is negative in all three
  // cases, so the ratio alone makes the difference.
  for (const CASE& t : {CASE{"101", 0.95f, true}, CASE{"90", 0.95f, false}, CASE{"90", 0.9f, true}}) {
    cfg_set_value("opt_shift_reg_slack_ratio_threshold", t.threshold);
    TIMED_CHAIN c(1);
    c.slack(c.regs[0]->get_ordered_input_term(0), -5, t.ratio);
    c.record->compute_timing_info();
    EXPECT_EQ(c.record->is_timing_critical(), t.critical) << t.threshold << " " << t.ratio;
    // The worst slack is reported as it stands, also in the case where the ratio keeps the chain
    // from being critical.
    EXPECT_EQ(c.record->get_most_critical_slack(), -5);
  }
}

TEST(ShiftRegTiming, RequirementAtTheThresholdIsCritical) {
  // The two values sit on either side of the limit: 3333 is still critical, 3334 no longer is.
  for (int requirement : {3333, 3334}) {
    TIMED_CHAIN c(1);
    c.requirements[c.regs[0]->get_ordered_input_term(0)] = SSC_ITERM_REQUIREMENT_INFO{requirement};
    c.record->compute_timing_info();
    EXPECT_EQ(c.record->is_requirement_critical(), requirement == 3333);
  }
}

TEST(ShiftRegTiming, InnerTapsDoNotCountTheChainsNextRegister) {
  TIMED_CHAIN c(2);
  // Tap 0 feeds register 3 of the chain (slack -100, not counted) and its buffer (50); the last
  // tap counts every load.
  c.slack(c.regs[3]->get_ordered_input_term(0), -100);
  c.slack(c.tap_buffers[0], 50);
  c.slack(c.tap_buffers[1], 20);
  c.record->compute_timing_info();
  ASSERT_NE(c.record->get_timing_info(), nullptr);
  // Kept in tap order, unlike the sorted list checked next. Counting register 3 would have made
  // the first entry -100.
  EXPECT_EQ(c.record->get_timing_info()->m_tap_oterm_slacks, (std::vector<int>{50, 20}));
  // Ascending, so the worst slack comes first. The two INT_MAX entries stand for the first
  // register's data and enable inputs, which have no entry in the map.
  EXPECT_EQ(c.record->get_timing_info()->m_sorted_slacks, (std::vector<int>{20, 50, INT_MAX, INT_MAX}));
}

TEST(ShiftRegTiming, LongerEqualSlackListIsMoreCritical) {
  // (-10, 5) against (-10, 5, 7): data-input and enable slacks, and a tap of 7 on the second.
  TIMED_CHAIN a(1, "a"), b(1, "b");
  // Without taps, a's list ends after its two input slacks, which makes it a strict prefix of b's
  // list.
  a.record->set_tap_oterm_vec({});
  for (TIMED_CHAIN* c : {&a, &b}) {
    c->slack(c->regs[0]->get_ordered_input_term(0), -10);
    c->slack(c->regs[0]->get_ordered_input_term(4), 5);
  }
  b.slack(b.tap_buffers[0], 7);
  // Building b left b's maps in force, so a's map has to be set before a is computed, and b's
  // again before b is.
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(&a.timing, nullptr, 0);
  a.record->compute_timing_info();
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(&b.timing, nullptr, 0);
  b.record->compute_timing_info();
  EXPECT_TRUE(b.record->is_more_timing_critical_than_other(a.record.get()));
  EXPECT_FALSE(a.record->is_more_timing_critical_than_other(b.record.get()));
}

TEST(ShiftRegTiming, ThresholdSlackPerFamily) {
  struct CASE {
    int family;
    bool relaxed, speed;
    const char* override_value;
    int threshold;
  };
  for (const CASE& t : {CASE{45, true, true, "0", 21650}, CASE{45, true, true, "500", 500}, CASE{17, false, false, "0", 1800},
                        CASE{35, true, false, "0", 1820}}) {
    // An override of 0 leaves the family's own threshold in force; another value replaces it, as
    // 500 does for family 45, which otherwise gives 21650.
    cfg_set_value("opt_tds_sr_slack_threshold", t.override_value);
    CMP_FACADE facade(static_cast<DEV_FAMILY_ENUM>(t.family));
    if (t.speed) facade.set_optimization_goal(nullptr, CMP_FACADE::OPTIMIZATION_GOAL_SPEED);
    int threshold = 0;
    opt_compute_threshold_slack_for_sr(&facade, nullptr, t.relaxed, &threshold);
    EXPECT_EQ(threshold, t.threshold) << t.family;
  }
  CMP_FACADE unknown(static_cast<DEV_FAMILY_ENUM>(99));
  int threshold = 0;
  expect_infer_internal_error([&] { opt_compute_threshold_slack_for_sr(&unknown, nullptr, false, &threshold); },
                              "Unexpected family");
}

TEST(ShiftRegTiming, CandidateOrdersItsBitsByCriticality) {
  // Three bits; the middle one has the worst slack and leads the order once prepared.
  CDB_SGATE_NETLIST netlist;
  TIMED_CHAIN bits[] = {TIMED_CHAIN(1, "p"), TIMED_CHAIN(1, "q"), TIMED_CHAIN(1, "s")};
  SSC_TIMING_MAP timing;
  int slack = 10;
  // The decrement runs before the value is stored, so the bits get 0, -10 and -20.
  for (TIMED_CHAIN& c : bits) timing[c.regs[0]->get_ordered_input_term(0)] = SSC_ITERM_TIMING_INFO{1.01f, slack -= 10};
  // Moves the worst slack from the last bit to the middle one, so neither the given order nor its
  // reverse would put the right bit first.
  timing[bits[1].regs[0]->get_ordered_input_term(0)].m_slack = -50;
  // Replaces the maps the three constructors set, so that all bits are computed from one shared
  // map.
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(&timing, nullptr, 0);
  auto* list = new OPT_SHIFT_REG_CANDIDATE::BIT_LIST();
  for (TIMED_CHAIN& c : bits) {
    c.record->compute_timing_info();
    list->push_back(c.record.release());
  }
  CMP_FACADE facade(static_cast<DEV_FAMILY_ENUM>(47));
  RTL_FAMILY_INFO family_info(static_cast<DEV_FAMILY_ENUM>(47));
  CDB_SGATE_HIERARCHY hierarchy;
  OPT_SHIFT_REG_CANDIDATE k(list, nullptr, &facade, &bits[0].netlist, &family_info, &hierarchy, nullptr);
  EXPECT_TRUE(k.is_timing_critical());
  EXPECT_TRUE(k.is_timing_critical_prepare_state());
  EXPECT_EQ(k.get_most_critical_1bit_wide_sh_reg()->get_most_critical_slack(), -50);
  // The map is a local of this test, so the class must not keep its address beyond the end of the
  // test.
  OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(nullptr, nullptr, 0);
}

}  // namespace

namespace {

TEST(ShiftRegTiming, SmallestBreakOfThreeEquallyCriticalBits) {
  // Width 4, tap distance 10; bits 0 to 2 share the worst slack: a width break costs 30 registers,
  // a depth break 8.
  for (bool stop : {false, true}) {
    // Held by pointer so that growth of the vector moves only the pointers, never a chain whose
    // builder refers to its own netlist.
    std::vector<std::unique_ptr<TIMED_CHAIN>> chains;
    SSC_TIMING_MAP timing;
    auto* list = new OPT_SHIFT_REG_CANDIDATE::BIT_LIST();
    for (int bit = 0; bit < 4; ++bit) {
      chains.push_back(std::make_unique<TIMED_CHAIN>(1, "c" + std::to_string(bit) + "_", 10));
      timing[chains.back()->regs[0]->get_ordered_input_term(0)] = SSC_ITERM_TIMING_INFO{1.01f, bit < 3 ? -10 : 5};
    }
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(&timing, nullptr, 0);
    for (auto& c : chains) {
      c->record->compute_timing_info();
      list->push_back(c->record.release());
    }
    CMP_FACADE facade(static_cast<DEV_FAMILY_ENUM>(47));
    RTL_FAMILY_INFO family_info(static_cast<DEV_FAMILY_ENUM>(47));
    CDB_SGATE_HIERARCHY hierarchy;
    OPT_SHIFT_REG_CANDIDATE k(list, nullptr, &facade, &chains[0]->netlist, &family_info, &hierarchy, nullptr);
    k.set_stop_trying_to_improve(stop);
    k.is_timing_critical_prepare_state();
    int most = 0, critical = 0, requirement = 0;
    k.compute_critical_bits_number(most, critical, requirement);
    EXPECT_EQ(most, 3);
    EXPECT_EQ(critical, 3);
    // The width break takes out 3 critical bits of 10 registers, 30 in all. The depth break
    // shortens all 4 bits from 10 to 8, which is 4 x 2 = 8 and wins unless the stop flag is set.
    EXPECT_EQ(k.get_n_regs_of_min_break(), stop ? 30 : 8);
    EXPECT_TRUE(k.can_break_for_timing());
    k.break_for_timing();
    if (stop) {
      // The three critical bits have left; only bit 3, with slack 5, remains.
      EXPECT_EQ(k.get_shift_reg_width(), 1);
    } else {
      EXPECT_EQ(k.get_shift_reg_width(), 4);
      EXPECT_EQ(k.get_tap_distance(), 8);
      // The flag was set to false above, so the steps since then have raised it.
      EXPECT_TRUE(k.stop_trying_to_improve_candidate());
    }
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(nullptr, nullptr, 0);
  }
}

}  // namespace

namespace {

// A candidate of `width` single-tap bits with the given data-input slacks and requirements.
struct TIMED_CANDIDATE {
  std::vector<std::unique_ptr<TIMED_CHAIN>> chains;
  SSC_TIMING_MAP timing;
  SSC_REQUIREMENT_MAP requirements;
  CMP_FACADE facade{static_cast<DEV_FAMILY_ENUM>(47)};
  RTL_FAMILY_INFO family_info{static_cast<DEV_FAMILY_ENUM>(47)};
  CDB_SGATE_HIERARCHY hierarchy;
  std::unique_ptr<OPT_SHIFT_REG_CANDIDATE> k;

  // Both vectors are indexed by bit without a check, so each needs at least width entries.
  TIMED_CANDIDATE(int width, int distance, const std::vector<int>& slacks, const std::vector<int>& reqs) {
    auto* list = new OPT_SHIFT_REG_CANDIDATE::BIT_LIST();
    for (int bit = 0; bit < width; ++bit) {
      chains.push_back(std::make_unique<TIMED_CHAIN>(1, "c" + std::to_string(bit) + "_", distance));
      CDB_SGATE_ITERM* in = chains.back()->regs[0]->get_ordered_input_term(0);
      timing[in] = SSC_ITERM_TIMING_INFO{1.01f, slacks[static_cast<size_t>(bit)]};
      requirements[in] = SSC_ITERM_REQUIREMENT_INFO{reqs[static_cast<size_t>(bit)]};
    }
    // Has to come after the loop above, since each chain's constructor sets its own empty maps for
    // the class.
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(&timing, &requirements, 0);
    for (auto& c : chains) {
      c->record->compute_timing_info();
      list->push_back(c->record.release());
    }
    k = std::make_unique<OPT_SHIFT_REG_CANDIDATE>(list, nullptr, &facade, &chains[0]->netlist, &family_info,
                                                  &hierarchy, nullptr);
    // Puts the bits in criticality order here, so that tests can go straight to the break
    // heuristics.
    k->is_timing_critical_prepare_state();
  }
  // The candidate goes first, while the chains, maps and facade it was given still exist; the
  // class then drops the addresses of maps that are about to be destroyed.
  ~TIMED_CANDIDATE() {
    k.reset();
    OPT_SHIFT_REG_POTENTIAL_CANDIDATE::set_timing_info_map(nullptr, nullptr, 0);
  }
};

TEST(ShiftRegTiming, HeuristicChoosesOneBreak) {
  struct CASE {
    const char* name;
    int distance;
    std::vector<int> slacks, requirements;
    const char* depth_for_requirement;
    bool changed;
    int registers_left, width, tap_distance;
  };
  // Seen against the limit of 3333, 5000 is not requirement-critical and 3000 is, so the second
  // vector marks bits 0 to 2.
  const std::vector<int> none(8, 5000), three = {3000, 3000, 3000, 5000, 5000, 5000, 5000, 5000};
  const std::vector<CASE> cases = {
      {"nothing_critical", 8, std::vector<int>(8, 5), none, "on", false, 100, 8, 8},
      // All bits critical: the move into a second candidate is refused (all bits would go), the
      // depth break costs 16.
      {"depth_break", 8, std::vector<int>(8, -10), none, "on", true, 84, 8, 6},
      // Requirement-critical bits of a deep shift register are not width-broken ...
      {"requirement_deep", 12, std::vector<int>(8, 5), three, "on", false, 100, 8, 12},
      // ... unless the setting allows it: 3 bits of 12 registers leave.
      {"requirement_width", 12, std::vector<int>(8, 5), three, "off", true, 64, 5, 12},
  };
  for (const CASE& t : cases) {
    SCOPED_TRACE(t.name);
    cfg_set_value("infer_check_depth_for_req_critical", t.depth_for_requirement);
    TIMED_CANDIDATE c(8, t.distance, t.slacks, t.requirements);
    // An arbitrary starting count from which the heuristic subtracts the registers a break costs.
    int registers_left = 100;
    bool broken = false;
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> made;
    OPT_RAM_BLOCK_CANDIDATE* new_candidate = nullptr;
    EXPECT_EQ(c.k->try_heuristic_config_and_update_ndffs(registers_left, broken, made, &new_candidate, 0), t.changed);
    // The depth break shortens 8 bits from 8 to 6 and leaves 100 - 16 = 84; the width break
    // removes 3 bits of 12 and leaves 100 - 36 = 64. Unchanged cases keep 100.
    EXPECT_EQ(registers_left, t.registers_left);
    EXPECT_EQ(c.k->get_shift_reg_width(), t.width);
    EXPECT_EQ(c.k->get_tap_distance(), t.tap_distance);
    // Holds for the width break as well: its three bits leave without forming a second candidate.
    EXPECT_TRUE(made.empty());
  }
}

}  // namespace
