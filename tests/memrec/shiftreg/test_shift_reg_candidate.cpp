// The shift-register candidate: sizes, block counts and utilisation as the selection sees them, the
// least-utilisation break, the criticality order, the recognition option of its first registers,
// and conversion with repair of bits that lost a first register.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cdb_sgate_component.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_wysiwyg.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "infer_potential_split_candidates.h"
#include "infer_resource_count_info.h"
#include "msg_post.h"
#include "opt_ram_block_info.h"
#include "opt_shift_reg_candidate.h"
#include "opt_shift_reg_inference.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "sim_from_sgate.h"
#include "sutil_cone_info.h"

namespace {

// Bits of real chains: per bit, `taps` x `distance` registers fed from a buffer of its input pin,
// each tap also driving an output pin; one record per bit, as recognition makes them.
struct CHAINS {
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  CMP_FACADE facade{static_cast<DEV_FAMILY_ENUM>(47)};
  RTL_FAMILY_INFO family_info{static_cast<DEV_FAMILY_ENUM>(47)};
  CDB_SGATE_HIERARCHY hierarchy;
  std::list<MSG_POST*> messages;
  OPT_SHIFT_REG_INFERENCE sr;
  std::vector<std::vector<CDB_SGATE_DFF*>> regs;  // [bit][stage]

  ~CHAINS() {
    for (MSG_POST* m : messages) delete m;
  }
  // Bit names "<prefix>b<bit>_r<i>"; a prefix "h|" puts the bits into hierarchy h.
  OPT_SHIFT_REG_CANDIDATE::BIT_LIST* bits(int width, int taps, int distance,
                                          const std::vector<std::string>& prefixes = {}) {
    auto* list = new OPT_SHIFT_REG_CANDIDATE::BIT_LIST();
    for (int bit = 0; bit < width; ++bit) {
      const std::string prefix = prefixes.empty() ? "" : prefixes[static_cast<size_t>(bit) % prefixes.size()];
      SGATE_SIG d = b.buffer(b.input("d" + std::to_string(bit)));
      regs.emplace_back();
      std::vector<CDB_SGATE_OTERM*> tap_outputs;
      for (int i = 0; i < taps * distance; ++i) {
        d = b.dff(d, clk, {}, prefix + "b" + std::to_string(bit) + "_r" + std::to_string(i));
        regs.back().push_back(b.last_dff());
        if ((i + 1) % distance == 0) {
          b.output("t" + std::to_string(bit) + "_" + std::to_string(i), b.buffer(d));
          tap_outputs.push_back(d.oterm);
        }
      }
      auto* record = new OPT_SHIFT_REG_POTENTIAL_CANDIDATE();
      record->set_first_dff(regs.back().front());
      record->set_tap_distance(distance);
      record->set_number_of_taps(taps);
      record->set_tap_oterm_vec(tap_outputs);
      list->push_back(record);
    }
    return list;
  }
  std::unique_ptr<OPT_SHIFT_REG_CANDIDATE> candidate(int width, int taps, int distance,
                                                     const std::vector<std::string>& prefixes = {}) {
    auto c = std::make_unique<OPT_SHIFT_REG_CANDIDATE>(bits(width, taps, distance, prefixes), nullptr, &facade,
                                                       &netlist, &family_info, &hierarchy, &sr);
    c->set_infer_msg_list(&messages);
    return c;
  }
  std::vector<std::string> shapes() {
    std::vector<std::string> v;
    for (CDB_SGATE_NODE* n : netlist.get_nodes()) {
      if (n->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM) continue;
      const auto& p = static_cast<CDB_SGATE_COMPONENT*>(n)->get_int_parameters();
      v.push_back(std::to_string(p.at("WIDTH")) + "x" + std::to_string(p.at("TAP_DISTANCE")));
    }
    return v;
  }
};

TEST(ShiftRegCandidate, SizesAndBlockCounts) {
  CHAINS c;
  auto k = c.candidate(8, 2, 16);
  EXPECT_EQ(k->get_data_width(), 16);
  EXPECT_EQ(k->get_ram_depth(), 16);
  EXPECT_EQ(k->get_actual_depth(), 16);
  EXPECT_EQ(k->get_n_bits(), 256);
  EXPECT_EQ(k->get_n_regs_in_netlist(), 256);
  EXPECT_EQ(k->get_address_width(), 0);
  EXPECT_TRUE(k->is_shift_reg());
  EXPECT_EQ(k->get_string_name(), std::string("b0_r0"));
  EXPECT_EQ(k->get_n_blocks_used(4096, 16), 1);
  k->set_block_info(nullptr, 4096, 16);
  for (int count : {0, 1, 2}) EXPECT_FALSE(k->can_break(count));
  k->set_block_info(nullptr, 64, 4);
  EXPECT_EQ(k->get_n_blocks_used(64, 4), 4);
  EXPECT_TRUE(k->can_break(3));
  EXPECT_FALSE(k->can_break(4));
}

TEST(ShiftRegCandidate, MinimumUtilizationOfTheLastBlock) {
  struct CASE {
    int width, taps, distance, block_bits, block_width;
    double utilization;
    int blocks, registers;
  };
  const std::vector<CASE> cases = {
      // The 5-bit 3-tap candidate: four blocks of port width 4; the last holds one bit.
      {5, 3, 16, 4096, 4, 48.0 / 4096, 1, 48},
      // One block: the whole utilisation, all registers.
      {8, 2, 16, 4096, 16, 256.0 / 4096, 1, 256},
      // Data width a multiple of the port width: one block of a full port's registers.
      {8, 1, 16, 64, 4, 128.0 / (64 * 2), 1, 64},
      // A legal shape where a bit is deeper than a block: the whole utilisation stands.
      {5, 1, 8192, 4096, 4, 1.0, 1, 8192},
  };
  for (const CASE& t : cases) {
    CHAINS c;
    auto k = c.candidate(t.width, t.taps, t.distance);
    int blocks = 0, registers = 0;
    EXPECT_DOUBLE_EQ(k->get_min_memory_utilization(t.block_bits, t.block_width, blocks, registers), t.utilization)
        << t.width << "x" << t.taps << "x" << t.distance;
    EXPECT_EQ(blocks, t.blocks);
    EXPECT_EQ(registers, t.registers);
  }
}

TEST(ShiftRegCandidate, LeastUtilizationBreakAndTheCriticalityOrder) {
  CHAINS c;
  auto k = c.candidate(5, 3, 16);
  k->set_block_info(nullptr, 4096, 4);
  k->is_timing_critical_prepare_state();
  EXPECT_EQ(k->get_most_critical_1bit_wide_sh_reg(), k->get_bits().front());
  int blocks = 0, registers = 0;
  k->break_least_util(blocks, registers);
  EXPECT_EQ(k->get_shift_reg_width(), 4);
  EXPECT_EQ(registers, 48);
  EXPECT_EQ(blocks, 1);
  // The order held the removed bit: it must be prepared again.
  expect_infer_internal_error([&] { k->get_most_critical_1bit_wide_sh_reg(); },
                              "SHOULD INITIALIZE STATE FIRST, CALL *PREPARE_STATE");
  // Data width 12 fills three ports: the last port's bits are cut, two bits of three taps.
  k->break_least_util(blocks, registers);
  EXPECT_EQ(k->get_shift_reg_width(), 2);
  EXPECT_EQ(registers, 6 * 16);
  // Data width within one port: nothing changes.
  auto narrow = c.candidate(1, 3, 16);
  narrow->set_block_info(nullptr, 4096, 4);
  narrow->break_least_util(blocks, registers);
  EXPECT_EQ(narrow->get_shift_reg_width(), 1);
  EXPECT_EQ(registers, 48);
  EXPECT_EQ(blocks, 1);
  // Neither candidate is critical: the smaller ranks first.
  auto small = c.candidate(1, 1, 8);
  EXPECT_TRUE(small->is_more_timing_critical_than_other(k.get()));
  EXPECT_FALSE(k->is_more_timing_critical_than_other(small.get()));
}

TEST(ShiftRegCandidate, RecognitionOptionOfTheFirstRegisters) {
  {
    CHAINS c;
    auto* list = c.bits(2, 1, 4);
    c.b.option("b1_r0", HDB_OPTION_SHIFT_REGISTER_RECOGNITION, 94);
    OPT_SHIFT_REG_CANDIDATE k(list, nullptr, &c.facade, &c.netlist, &c.family_info, &c.hierarchy, &c.sr);
    EXPECT_TRUE(k.has_to_go_to_block_ram());
    EXPECT_TRUE(k.is_auto_and_set_shift_reg_recognition_option(c.regs[0][0]));
    expect_infer_internal_error([&] { k.is_auto_and_set_shift_reg_recognition_option(nullptr); }, "dff != NULL");
  }
  struct CASE {
    int width, value_of_last;
    bool merge_by_user_option;
    const char* error;
  };
  for (const CASE& t : {CASE{1, 3, false, "We should not have a candidate if this is off"},
                        CASE{2, 94, true, "Shift registers should not have different auto/always dffs"}}) {
    cfg_set_value("opt_shift_reg_merge_based_on_user_option", t.merge_by_user_option ? "on" : "off");
    CHAINS c;
    auto* list = c.bits(t.width, 1, 4);
    c.b.option("b" + std::to_string(t.width - 1) + "_r0", HDB_OPTION_SHIFT_REGISTER_RECOGNITION, t.value_of_last);
    expect_infer_internal_error(
        [&] { OPT_SHIFT_REG_CANDIDATE k(list, nullptr, &c.facade, &c.netlist, &c.family_info, &c.hierarchy, &c.sr); },
        t.error);
  }
}

TEST(ShiftRegCandidate, ConversionRepairsLostFirstRegisters) {
  struct CASE {
    int distance;
    std::vector<std::string> made;  // width x tap distance, in creation order
  };
  // Two of eight bits lost their first register: with tap distance 5 they are shortened by one and
  // converted on their own first; with 3 they are dropped.
  for (const CASE& t : {CASE{5, {"2x4", "6x5"}}, CASE{3, {"6x3"}}}) {
    CHAINS c;
    auto k = c.candidate(8, 1, t.distance);
    for (int bit : {2, 5}) c.regs[static_cast<size_t>(bit)][0]->get_slot(0)->disconnect();
    k->convert_to_component();
    EXPECT_EQ(c.shapes(), t.made) << t.distance;
    EXPECT_EQ(c.sr.get_shift_registers_created(), static_cast<int>(t.made.size()));
  }
}

TEST(ShiftRegCandidate, MiddleOrBothEndLossesPreventConversion) {
  CHAINS c;
  auto k = c.candidate(2, 3, 4);
  // A tap register that now also feeds logic from its predecessor: that tap's driver is no longer
  // packed into the chain.
  c.b.output("extra", c.b.buffer(c.regs[0][2]->get_oterm(0)));
  k->convert_to_component();
  EXPECT_TRUE(c.shapes().empty());
  EXPECT_EQ(c.sr.get_shift_registers_created(), 0);
}

TEST(ShiftRegCandidate, IntactCandidateConvertsWithBlockTypeAndMessage) {
  CHAINS c;
  auto* list = c.bits(3, 2, 4);
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* r : *list) r->set_ramstyle(ACF_RAMSTYLE_LUMTAB);
  OPT_SHIFT_REG_CANDIDATE k(list, nullptr, &c.facade, &c.netlist, &c.family_info, &c.hierarchy, &c.sr);
  k.set_infer_msg_list(&c.messages);
  k.convert_to_component();
  ASSERT_EQ(c.shapes(), std::vector<std::string>{"3x4"});
  CDB_SGATE_COMPONENT* made = nullptr;
  for (CDB_SGATE_NODE* n : c.netlist.get_nodes())
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) made = static_cast<CDB_SGATE_COMPONENT*>(n);
  EXPECT_EQ(made->get_string_parameters().at("RAM_BLOCK_TYPE"), "LUMTAB");
  EXPECT_EQ(c.sr.get_shift_registers_created(), 1);
  ASSERT_EQ(c.messages.size(), 1u);
  expect_infer_internal_error([&] { OPT_SHIFT_REG_CANDIDATE::infer_set_ram_block_type(0, made, nullptr); },
                              "ramstyle");
}

}  // namespace

namespace {

TEST(ShiftRegCandidate, BitsNextToComplicatedLogicAreShortenedIntoCandidatesOfOneShape) {
  struct CASE {
    const char* name;
    int distance;
    bool stop;
    std::vector<std::string> made;  // the new candidates' width x tap distance
    int kept;
  };
  // Bit 1 starts behind complicated logic, bit 2 ends in front of it, bit 3 both.
  const std::vector<CASE> cases = {
      {"adjustable", 8, false, {"2x6", "1x4"}, 1},
      // After a depth break the first end gives up one register only: two one-end shapes.
      {"stop_flag", 8, true, {"1x7", "1x6", "1x5"}, 1},
      {"too_short", 5, false, {}, 1},
  };
  for (const CASE& t : cases) {
    SCOPED_TRACE(t.name);
    CHAINS c;
    // The family's minimum tap distance (3) comes with a recognition call.
    CDB_SGATE_NETLIST empty;
    c.sr.recognize_shift_registers(nullptr, &empty, &c.facade, &c.hierarchy, nullptr, &c.messages, false, false);
    auto k = c.candidate(4, 1, t.distance);
    k->set_stop_trying_to_improve(t.stop);
    sutil_cone_info_script(nullptr, -1, -1);
    for (int bit = 0; bit < 4; ++bit) {
      sutil_cone_info_script(c.regs[static_cast<size_t>(bit)].front()->get_oterm(0), bit == 1 || bit == 3, 0);
      sutil_cone_info_script(c.regs[static_cast<size_t>(bit)].back()->get_oterm(0), 0, bit == 2 || bit == 3);
    }
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> made;
    bool emptied = true;
    EXPECT_TRUE(k->update_for_critical_components(made, 0, emptied));
    EXPECT_FALSE(emptied);
    EXPECT_EQ(k->get_shift_reg_width(), t.kept);
    std::vector<std::string> shapes;
    for (OPT_RAM_BLOCK_CANDIDATE* m : made) {
      auto* s = static_cast<OPT_SHIFT_REG_CANDIDATE*>(m);
      shapes.push_back(std::to_string(s->get_shift_reg_width()) + "x" + std::to_string(s->get_tap_distance()));
      for (const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* r : s->get_bits())
        EXPECT_EQ(r->get_tap_distance(), s->get_tap_distance());
      delete m;
    }
    EXPECT_EQ(shapes, t.made);
  }
}

TEST(ShiftRegCandidate, ConeRuleCountsGatesWithinTwoLevels) {
  sutil_cone_info_script(nullptr, -1, -1);
  CDB_SGATE_NETLIST netlist;
  SGATE_TEST_BUILDER b{&netlist};
  SGATE_SIG clk = b.input("clk");
  std::vector<SGATE_SIG> in = b.input_bus("a", 8);
  // Simple: one two-input gate in front, one buffer behind.
  SGATE_SIG simple = b.dff(b.and2(in[0], in[1]), clk, {}, "simple");
  b.output("o1", b.buffer(simple));
  // Complicated: five gates within two levels in front, a five-input gate behind.
  SGATE_SIG tree = b.comb(CDB_COMB_OR, {b.and2(in[0], in[1]), b.and2(in[2], in[3]), b.xor2(in[4], in[5]),
                                        b.and2(in[6], in[7])});
  SGATE_SIG busy = b.dff(tree, clk, {}, "busy");
  b.output("o2", b.comb(CDB_COMB_AND, {busy, in[0], in[1], in[2], in[3]}));
  EXPECT_FALSE(SUTIL_CONE_INFO(simple.oterm).has_complicated_two_level_fanin());
  EXPECT_FALSE(SUTIL_CONE_INFO(simple.oterm).has_complicated_two_level_fanout());
  EXPECT_TRUE(SUTIL_CONE_INFO(busy.oterm).has_complicated_two_level_fanin());
  EXPECT_TRUE(SUTIL_CONE_INFO(busy.oterm).has_complicated_two_level_fanout());
}

}  // namespace

namespace {

std::vector<int> widths(const std::list<INFER_POTENTIAL_SPLIT_CANDIDATES>& groups) {
  std::vector<int> v;
  for (const auto& g : groups) v.push_back(static_cast<int>(g.m_bits.size()));
  return v;
}

TEST(ShiftRegCandidate, SizeMergeOfSplitGroups) {
  struct CASE {
    std::vector<int> before, after;
  };
  // A minimum width of 8: equal narrow groups join in the first pass, any narrow ones in the second.
  const std::vector<CASE> cases = {{{3, 3, 3, 5, 12}, {9, 5, 12}}, {{2, 3, 4, 20}, {9, 20}}, {{8, 9}, {8, 9}}};
  cfg_set_value("infer_sr_split_min_width", "8");
  for (const CASE& t : cases) {
    CHAINS c;
    auto k = c.candidate(32, 1, 4);
    std::list<INFER_POTENTIAL_SPLIT_CANDIDATES> groups;
    for (int w : t.before) {
      INFER_POTENTIAL_SPLIT_CANDIDATES g;
      g.m_bits.assign(static_cast<size_t>(w), nullptr);
      groups.push_back(g);
    }
    EXPECT_TRUE(k->merge_bits_for_size(&groups));
    EXPECT_EQ(widths(groups), t.after);
  }
}

TEST(ShiftRegCandidate, SplitByHierarchyWithinTheFreeBlocks) {
  cfg_set_value("infer_sr_split_min_width", "2");
  CHAINS c;
  OPT_RAM_BLOCK_INFO *small = nullptr, *medium = nullptr, *large = nullptr;
  ASSERT_TRUE(opt_ram_get_ram_block_info_for_family_number(small, medium, large, 47, &c.family_info));
  std::unique_ptr<OPT_RAM_BLOCK_INFO> owned[] = {std::unique_ptr<OPT_RAM_BLOCK_INFO>(small),
                                                std::unique_ptr<OPT_RAM_BLOCK_INFO>(medium),
                                                std::unique_ptr<OPT_RAM_BLOCK_INFO>(large)};
  INFER_RESOURCE_COUNT_INFO resources;
  resources.m_small_kind = small;
  resources.m_medium_kind = medium;
  resources.m_large_kind = large;
  for (int& n : resources.m_ram_available) n = 10;
  resources.m_dffs_available = 100;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> made;
  {
    // One hierarchy: nothing to split.
    auto k = c.candidate(4, 1, 16, {"h1|"});
    EXPECT_FALSE(k->try_split_hierarchies(&made, &resources));
    EXPECT_EQ(k->get_shift_reg_width(), 4);
  }
  {
    // A tap distance no family width takes: the width search ends at the candidate's width.
    auto k = c.candidate(4, 1, 2, {"h1|", "h2|"});
    EXPECT_FALSE(k->try_split_hierarchies(&made, &resources));
  }
  auto k = c.candidate(6, 1, 16, {"h1|", "h1|", "h2|"});
  ASSERT_TRUE(k->try_split_hierarchies(&made, &resources));
  ASSERT_EQ(made.size(), 1u);
  auto* other = static_cast<OPT_SHIFT_REG_CANDIDATE*>(made[0]);
  EXPECT_EQ(k->get_shift_reg_width(), 4);
  EXPECT_EQ(other->get_shift_reg_width(), 2);
  EXPECT_TRUE(other->get_implement_in_block_ram());
  // The split candidate's own medium blocks are credited back; each group takes the kind it fills best.
  // Both groups fill a small block best: two small blocks taken, the medium one given back.
  EXPECT_EQ((std::vector<int>{resources.m_ram_available[0], resources.m_ram_available[1], resources.m_ram_available[2]}),
            (std::vector<int>{8, 11, 10}));
  EXPECT_EQ(resources.m_dffs_available, 100);
  EXPECT_TRUE(k->is_assigned_to_lumtab());
  EXPECT_TRUE(other->is_assigned_to_lumtab());
  delete other;
}

}  // namespace

namespace {

TEST(ShiftRegCandidate, DepthBreakTests) {
  CHAINS c;
  auto k = c.candidate(16, 1, 8);
  // Simple rule: all bits, or more registers in the critical bits than the two ends of every bit.
  EXPECT_TRUE(k->should_do_for_depth_breaking(16, 16, -1, false));
  EXPECT_TRUE(k->should_do_for_depth_breaking(5, 5, -1, false));
  EXPECT_FALSE(k->should_do_for_depth_breaking(4, 4, -1, false));
  for (int distance : {4, 5}) {
    CHAINS d;
    auto one = d.candidate(2, 1, distance);
    EXPECT_EQ(one->can_do_for_depth_breaking(100), distance == 5) << distance;
    one->set_stop_trying_to_improve(true);
    EXPECT_FALSE(one->can_do_for_depth_breaking(100));
  }
  bool broken = true;
  k->is_timing_critical_prepare_state();
  k->perform_width_break(broken, k->get_n_bits(), 16, INFER_ALL_CRITICAL);
  EXPECT_FALSE(broken);
  EXPECT_EQ(k->get_shift_reg_width(), 16);
  expect_infer_internal_error([&] { k->perform_width_break(broken, 0, 0, INFER_UNDEFINED); }, "type != INFER_UNDEFINED");
}

TEST(ShiftRegCandidate, MultiTapDepthBreakMakesSingleTapBits) {
  CHAINS c;
  auto k = c.candidate(2, 3, 6);
  k->depth_break_for_mult_large_shift_reg();
  EXPECT_EQ(k->get_shift_reg_width(), 6);
  EXPECT_EQ(k->get_number_of_taps(), 1);
  EXPECT_EQ(k->get_tap_distance(), 4);
  // Segment k of bit 0 keeps its registers 2 to 5: first register 6k+1, tap at register 6k+4.
  auto it = k->get_bits().begin();
  for (int seg = 0; seg < 3; ++seg, ++it) {
    EXPECT_EQ((*it)->get_first_dff(), c.regs[0][static_cast<size_t>(6 * seg + 1)]);
    EXPECT_EQ((*it)->get_tap_oterm(0), c.regs[0][static_cast<size_t>(6 * seg + 4)]->get_oterm(0));
  }
  CHAINS d;
  auto shallow = d.candidate(1, 2, 4);
  expect_infer_internal_error([&] { shallow->depth_break_for_mult_large_shift_reg(); }, "original_tap_distance >= 5");
}

}  // namespace

namespace {

TEST(ShiftRegCandidate, MergeRulesOfTwoBits) {
  struct CASE {
    const char* name;
    int distance_a, distance_b;
    int option_463_a, option_463_b;  // -1 unset
    bool disable_across;
    int max_distance;
    bool merge;
  };
  const std::vector<CASE> cases = {
      {"same_shape_other_hierarchy", 8, 8, -1, -1, false, -1, true},
      {"distance_differs_by_one", 8, 9, -1, -1, false, -1, false},
      {"one_bit_refuses_other_hierarchies", 8, 8, 3, -1, false, -1, false},
      {"both_allow_other_hierarchies", 8, 8, 94, 94, false, -1, true},
      {"across_disabled_up_to_16_deep_20", 20, 20, -1, -1, true, 16, true},
      {"across_disabled_up_to_16_deep_16", 16, 16, -1, -1, true, 16, false},
  };
  for (const CASE& t : cases) {
    SCOPED_TRACE(t.name);
    CHAINS c;
    auto* a = c.bits(1, 1, t.distance_a, {"ha|"});
    auto* b = c.bits(1, 1, t.distance_b, {"hb|"});
    if (t.option_463_a >= 0)
      c.b.option("ha|b0_r" + std::to_string(t.distance_a - 1), HDB_OPTION_SHIFT_REGISTER_ACROSS_HIERARCHIES, t.option_463_a);
    if (t.option_463_b >= 0)
      c.b.option("hb|b0_r" + std::to_string(t.distance_b - 1), HDB_OPTION_SHIFT_REGISTER_ACROSS_HIERARCHIES, t.option_463_b);
    // Without a facade the family rule (other hierarchies refused on these families) stays out.
    a->front()->set_allow_merge_across_hier(nullptr);
    b->front()->set_allow_merge_across_hier(nullptr);
    EXPECT_EQ(c.sr.can_combine_shift_registers(a->front(), b->front(), t.disable_across, t.max_distance), t.merge);
    for (auto* list : {a, b}) {
      delete list->front();
      delete list;
    }
  }
}

TEST(ShiftRegCandidate, SingleTapIntoADspBlockLosesItsLastRegister) {
  CHAINS c;
  auto* list = c.bits(2, 1, 4);
  // The tap of bit 1 feeds a DSP block: every bit gives up its last register.
  CDB_SGATE_WYSIWYG* dsp = c.b.add(new CDB_SGATE_WYSIWYG(c.b.name("dsp"), CDB_WYS_MAC));
  dsp->create_input_term(DB_IN_DATAIN)->connect(c.regs[1].back()->get_oterm(0));
  c.sr.check_output_destination_and_shrink(list);
  for (OPT_SHIFT_REG_POTENTIAL_CANDIDATE* r : *list) {
    EXPECT_EQ(r->get_tap_distance(), 3);
    delete r;
  }
  delete list;
}

}  // namespace
