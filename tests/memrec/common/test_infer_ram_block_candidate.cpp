// The candidate protocol: defaults of a new candidate, marks and reasons, the neutral and the
// refusing operations, and the conversion loop over a candidate vector.
#include <gtest/gtest.h>

#include <functional>

#include "../expect_internal_error.h"
#include "cdb_sgate_ram.h"
#include "cfg.h"
#include "fake_candidate.h"
#include "opt_ram_block_info.h"

namespace {

// A candidate no setter has touched must answer every query in this test without failing, because
// the base class supplies a neutral answer for each one. The set operations come last: run any
// earlier, they would change the defaults being checked.
TEST(RamBlockCandidate, NewCandidateDefaults) {
  MINIMAL_CANDIDATE c;
  EXPECT_TRUE(c.get_implement_in_block_ram());
  EXPECT_EQ(c.get_reason(), "");
  EXPECT_EQ(c.get_block_info(), nullptr);
  // Block bits start at 1, not 0. A utilisation asked for before a kind is chosen then comes out
  // as the plain bit count, for example 256 x 36 / 1 = 9216 in the utilisation test below.
  EXPECT_EQ(c.get_block_bits(), 1);
  EXPECT_EQ(c.get_block_width(), 1);
  EXPECT_TRUE(c.get_use_block_info());
  EXPECT_EQ(c.get_messages(), nullptr);
  EXPECT_FALSE(c.is_assigned_to_large_ram());
  EXPECT_FALSE(c.is_assigned_to_lumtab());
  EXPECT_FALSE(c.is_for_full_design());
  // Kind tests: only read-during-write "don't care" is true.
  EXPECT_TRUE(c.is_read_during_write_dont_care());
  EXPECT_FALSE(c.is_true_dual_port());
  EXPECT_FALSE(c.is_mixed_width());
  EXPECT_FALSE(c.has_mif());
  EXPECT_FALSE(c.is_rom());
  EXPECT_FALSE(c.is_shift_reg());
  EXPECT_FALSE(c.is_single_port());
  EXPECT_FALSE(c.is_timing_critical());
  EXPECT_FALSE(c.is_timing_critical_prepare_state());
  EXPECT_FALSE(c.can_break(3));
  EXPECT_FALSE(c.can_break_for_timing());
  EXPECT_FALSE(c.stop_trying_to_improve_candidate());
  EXPECT_FALSE(c.has_to_go_to_block_ram());
  EXPECT_FALSE(c.has_ram_node(nullptr));
  // Widths and depths fall back on the single data width and depth.
  EXPECT_EQ(c.get_read_data_width(), 4);
  EXPECT_EQ(c.get_write_data_width(), 4);
  EXPECT_EQ(c.get_ram_read_depth(), 32);
  EXPECT_EQ(c.get_ram_write_depth(), 32);
  // 128 is the data width times the depth checked above, 4 x 32. Both minimum-break queries give
  // this full register count.
  EXPECT_EQ(c.get_n_regs_of_min_break(), 128);
  EXPECT_EQ(c.get_n_regs_of_min_break_for_speed(), 128);
  // Both variables start at the opposite of the expected result, so the checks prove that
  // try_min_breaking writes each of them.
  int registers = 0;
  bool stays = true;
  c.try_min_breaking(registers, stays);
  EXPECT_EQ(registers, 128);
  EXPECT_FALSE(stays);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> none;
  bool changed = false;
  EXPECT_FALSE(c.update_for_critical_components(none, 0, changed));
  EXPECT_FALSE(c.update_for_mult_large_shift_reg(none));
  // The two marks are independent: setting the second leaves the first in place.
  c.set_assigned_to_large_ram();
  c.set_assigned_to_lumtab();
  EXPECT_TRUE(c.is_assigned_to_large_ram());
  EXPECT_TRUE(c.is_assigned_to_lumtab());
}

// Both candidates are checked after the setting has changed twice. The first one still answers
// false, which shows that the value is stored at construction and not looked up again by the
// getter.
TEST(RamBlockCandidate, UseBlockInfoIsReadAtEachConstruction) {
  cfg_set_value("opt_resource_aware_use_ram_info", "off");
  MINIMAL_CANDIDATE off;
  cfg_set_value("opt_resource_aware_use_ram_info", "on");
  MINIMAL_CANDIDATE on;
  EXPECT_FALSE(off.get_use_block_info());
  EXPECT_TRUE(on.get_use_block_info());
}

TEST(RamBlockCandidate, NullReasonKeepsTheEarlierReason) {
  MINIMAL_CANDIDATE c;
  c.set_implement_in_block_ram(false, "Too small");
  EXPECT_FALSE(c.get_implement_in_block_ram());
  EXPECT_EQ(c.get_reason(), "Too small");
  // A null reason changes the mark alone. The stored text stays even while the mark is true, so
  // the next refusal without a reason shows "Too small" again.
  c.set_implement_in_block_ram(true, nullptr);
  EXPECT_TRUE(c.get_implement_in_block_ram());
  c.set_implement_in_block_ram(false, nullptr);
  EXPECT_FALSE(c.get_implement_in_block_ram());
  EXPECT_EQ(c.get_reason(), "Too small");
  c.set_implement_in_block_ram(false, "Timing");
  EXPECT_EQ(c.get_reason(), "Timing");
}

// Shift-register and single-port operations called on a candidate of neither kind must stop with
// an internal error that carries the given text, and must not return a neutral value.
TEST(RamBlockCandidate, OperationsOfOtherKindsAreInternalErrors) {
  MINIMAL_CANDIDATE c;
  // These are dummy arguments. The lambdas in the table capture them by reference, so they must be
  // declared before it and outlive the loop that runs the calls.
  int a = 0, b = 0;
  bool flag = false;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> v;
  OPT_RAM_BLOCK_CANDIDATE* made = nullptr;
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { c.break_least_util(); }, "Cannot break ROM or RAM candidates into pieces"},
      {[&] { c.break_least_util(a, b); }, "Cannot break ROM or RAM candidates into pieces"},
      {[&] { c.get_number_of_taps(); }, "Only shift-registers can have taps"},
      {[&] { c.break_for_timing(); }, "For timing only shift-regs can be split"},
      {[&] { c.try_heuristic_config_and_update_ndffs(a, flag, v, &made, 0); },
       "For timing only shift-regs can be split"},
      {[&] { c.compute_critical_bits_number(a, b); }, "Can only call this for shift registers"},
      {[&] { c.try_split_hierarchies(&v, nullptr); }, "Can only call this for shift registers"},
      {[&] { c.pack_with(nullptr); }, "Only sp rams can be packed"},
      {[&] { c.is_represented(); }, "Only sp rams can be packed"},
      {[&] { c.is_representative(); }, "Only sp rams can be packed"},
      {[&] { c.is_packed_with_other_sp(); }, "Only sp rams can be packed"},
      {[&] { c.pack_with_and_make_representative(nullptr); }, "Only sp rams can be packed"},
      {[&] { c.reset_packing(); }, "Only sp rams can be packed"},
  };
  for (const auto& [call, text] : cases) expect_infer_internal_error(call, text);
}

TEST(RamBlockCandidate, ConvertCandidatesConvertsMarkedDeletesAllKeepsLength) {
  std::vector<std::string> log;
  // The candidates are made with new and never deleted here, because opt_convert_candidates
  // deletes them. The null at index 1 checks that gaps in the vector are skipped.
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> v = {new FAKE_CANDIDATE("a", &log), nullptr,
                                             new FAKE_CANDIDATE("b", &log),
                                             new FAKE_CANDIDATE("c", &log)};
  // Index 2 holds "b", since the null entry takes index 1.
  v[2]->set_implement_in_block_ram(false, "Logic");
  opt_convert_candidates(v);
  // Each candidate is converted and deleted before the next one is touched, so the log interleaves
  // the two steps. "b" is marked for logic and is deleted without being converted.
  EXPECT_EQ(log, (std::vector<std::string>{"convert a", "delete a", "delete b", "convert c",
                                           "delete c"}));
  ASSERT_EQ(v.size(), 4u);
  for (OPT_RAM_BLOCK_CANDIDATE* c : v) EXPECT_EQ(c, nullptr);
  opt_convert_candidates(v);  // a second pass finds only null entries
  // The log still has its five entries, so nothing was converted or deleted a second time. Setting
  // the entries to null in the first pass is what makes the repeat harmless.
  EXPECT_EQ(log.size(), 5u);
}

TEST(RamBlockCandidate, MarkAllAndFullDesign) {
  // These candidates live on the stack, so the two functions under test may change marks but must
  // not delete anything.
  FAKE_CANDIDATE a("a", nullptr), b("b", nullptr);
  a.set_implement_in_block_ram(false, "Speed");
  b.set_implement_in_block_ram(false, nullptr);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> v = {&a, nullptr, &b};
  opt_mark_all_candidates_for_ram(v);
  EXPECT_TRUE(a.get_implement_in_block_ram());
  EXPECT_TRUE(b.get_implement_in_block_ram());
  // Marking for block RAM behaves like a null reason: the mark turns true and the earlier text
  // survives.
  EXPECT_EQ(a.get_reason(), "Speed");
  opt_set_candidates_for_full_design(v);
  EXPECT_TRUE(a.is_for_full_design());
  EXPECT_TRUE(b.is_for_full_design());
}

// No vector, an empty vector and a candidate that holds no RAM node must all give false, also when
// the node itself is null.
TEST(RamBlockCandidate, NodeAlreadyACandidateOnEmptyInput) {
  EXPECT_FALSE(opt_ram_node_already_a_candidate(nullptr, nullptr));
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> empty;
  EXPECT_FALSE(opt_ram_node_already_a_candidate(nullptr, &empty));
  FAKE_CANDIDATE a("a", nullptr);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> one = {&a};
  EXPECT_FALSE(opt_ram_node_already_a_candidate(nullptr, &one));
}

TEST(RamBlockCandidate, NodeAlreadyACandidateStopsAtTheFirstHolder) {
  CDB_SGATE_SYNCHRONOUS_RAM held("held", 2, 2, 1, 1, 0, 0), free_ram("free", 2, 2, 1, 1, 0, 0);
  std::vector<std::string> log;
  FAKE_CANDIDATE_SHAPE holds;
  holds.ram = &held;
  // Both "b" and "c" hold the node. A search that went on after the first match would add
  // "has_ram_node c" to the log.
  FAKE_CANDIDATE a("a", &log), b("b", &log, holds), c("c", &log, holds);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> v = {&a, &b, &c};
  EXPECT_TRUE(opt_ram_node_already_a_candidate(&held, &v));
  EXPECT_EQ(log, (std::vector<std::string>{"has_ram_node a", "has_ram_node b"}));
  // Without this the two earlier entries would be counted in the size check below.
  log.clear();
  // No candidate holds this node, so all three have to be asked before the answer can be false.
  EXPECT_FALSE(opt_ram_node_already_a_candidate(&free_ram, &v));
  EXPECT_EQ(log.size(), 3u);
}

TEST(RamBlockCandidate, UtilisationComesFromTheChosenKindOrTheCandidate) {
  OPT_RAM_BLOCK_INFO *small, *medium, *large;
  // Family 52 has only a medium kind, so small and large come back null and deleting them at the
  // end does nothing.
  ASSERT_TRUE(opt_ram_get_ram_block_info_for_family_number(small, medium, large, 52, nullptr));
  // 256 x 36 fills one FENNIK block exactly.
  FAKE_CANDIDATE_SHAPE shape;
  shape.read_depth = shape.write_depth = 256;
  shape.read_width = shape.write_width = 36;
  FAKE_CANDIDATE c("c", nullptr, shape);
  int blocks = 0, registers = 0;
  // No kind chosen: the candidate's own form with block bits 1.
  EXPECT_DOUBLE_EQ(c.get_min_memory_utilization(), 9216.0);
  // The block bits passed here are twice the kind's own 9216, which makes the two sources of
  // utilisation distinguishable: the kind gives 9216 / 9216 = 1.0, while the candidate's own form
  // gives 9216 / 18432 = 0.5.
  c.set_block_info(medium, 18432, 36);
  EXPECT_DOUBLE_EQ(c.get_min_memory_utilization(), 1.0);
  EXPECT_DOUBLE_EQ(c.get_min_memory_utilization(blocks, registers), 1.0);
  EXPECT_EQ(blocks, 1);
  // The register count is the number of stored bits, 256 x 36.
  EXPECT_EQ(registers, 9216);
  // A ROM with a chosen kind: the kind's utilisation from the first form, its own from the second.
  shape.rom = true;
  FAKE_CANDIDATE rom("rom", nullptr, shape);
  rom.set_block_info(medium, 18432, 36);
  EXPECT_DOUBLE_EQ(rom.get_min_memory_utilization(), 1.0);
  EXPECT_DOUBLE_EQ(rom.get_min_memory_utilization(blocks, registers), 0.5);
  // With the use-block-info setting off, both come from the candidate.
  cfg_set_value("opt_resource_aware_use_ram_info", "off");
  FAKE_CANDIDATE own("own", nullptr, shape);
  own.set_block_info(medium, 18432, 36);
  EXPECT_DOUBLE_EQ(own.get_min_memory_utilization(), 0.5);
  // The kinds belong to the caller. The medium one was lent to three candidates and is still
  // deleted exactly once, after its last use.
  delete small;
  delete medium;
  delete large;
}

}  // namespace
