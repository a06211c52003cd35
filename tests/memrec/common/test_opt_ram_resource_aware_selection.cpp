// The resource-aware choice of memory blocks: the medium-block loop that takes the least-utilised
// candidates out, the switches that stop the choice, the utilisation orders and their ties,
// single-port packing, and the timing-driven budget and loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../expect_internal_error.h"
#include "cdb_sgate_wysiwyg.h"
#include "cfg.h"
#include "fake_candidate.h"
#include "host_record.h"
#include "msg_debug.h"
#include "opt_ram_resource_aware_selection.h"
#include "opt_ram_resource_constraints.h"
#include "opt_ram_timing_decision.h"
#include "opt_ram_wysiwyg_group.h"
#include "rtl_family_info.h"
#include "sutil_device.h"

namespace {

// Copies only the text of the captured lines, so tests can compare whole sequences, including
// order and extra lines. The copy no longer depends on the record, which a later
// host_record::clear() empties.
std::vector<std::string> debug_texts() {
  std::vector<std::string> out;
  for (const auto& l : host_record::debug_lines()) out.push_back(l.text);
  return out;
}

// Matches a complete line, not a part of one, so leading spaces and full stops count: " Most
// critical candidate slower" needs its first space.
bool has_line(const std::string& text) {
  const auto lines = debug_texts();
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// A single-port candidate that records its packing.
class SP_CANDIDATE : public FAKE_CANDIDATE {
 public:
  SP_CANDIDATE(std::string name, FAKE_CANDIDATE_SHAPE shape) : FAKE_CANDIDATE(std::move(name), nullptr, shape) {}
  // Sets this side only. It must not call back into the partner, because
  // pack_with_and_make_representative already does that for both sides.
  void pack_with(OPT_RAM_BLOCK_CANDIDATE* p) override { m_partner = p; }
  // As the single-port candidate does: the partner is packed with this one too.
  void pack_with_and_make_representative(OPT_RAM_BLOCK_CANDIDATE* p) override {
    m_partner = p;
    m_representative = true;
    // Plain pack_with leaves the partner without the representative mark, so a pair ends with one
    // representative (this) and one represented (p).
    p->pack_with(this);
  }
  // An unpacked candidate is neither represented nor representative. Of a packed pair, only the
  // one without the representative mark is represented.
  bool is_represented() const override { return m_partner != nullptr && !m_representative; }
  bool is_representative() const override { return m_representative; }
  bool is_packed_with_other_sp() const override { return m_partner != nullptr; }
  // Clears this side alone; the former partner still points here until it is reset too, so a fresh
  // packing has to reset both members of a pair.
  void reset_packing() override {
    m_partner = nullptr;
    m_representative = false;
  }
  OPT_RAM_BLOCK_CANDIDATE* partner() const { return m_partner; }

 private:
  OPT_RAM_BLOCK_CANDIDATE* m_partner = nullptr;
  bool m_representative = false;
};

// A candidate whose timing answers are set by the test.
class TIMED_CANDIDATE : public FAKE_CANDIDATE {
 public:
  // A smaller slack means more critical; breaks is the answer handed back through the broken
  // argument of the configuration attempt.
  TIMED_CANDIDATE(std::string name, int slack, bool breaks) : FAKE_CANDIDATE(std::move(name), nullptr), m_slack(slack), m_breaks(breaks) {}
  bool is_timing_critical_prepare_state() override { return true; }
  bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE* o) const override {
    // The cast is unchecked, so a list compared this way may hold TIMED_CANDIDATE objects only.
    // With slacks of -900 and -500, the -900 one is the more critical.
    return m_slack < static_cast<const TIMED_CANDIDATE*>(o)->m_slack;
  }
  bool try_heuristic_config_and_update_ndffs(int& left, bool& broken, std::vector<OPT_RAM_BLOCK_CANDIDATE*>&,
                                             OPT_RAM_BLOCK_CANDIDATE**, int) override {
    // There is no floor at zero: the budget may go negative, and a negative value tells the caller
    // by how much the last candidate overdrew it.
    left -= get_n_regs_in_netlist();
    broken = m_breaks;
    // The attempt reports success even when broken is set, so the two answers reach the caller
    // separately.
    return true;
  }
  bool stop_trying_to_improve_candidate() const override { return true; }

 private:
  int m_slack;
  bool m_breaks;
};

// Gives the read and write sides the same depth and width, so the bit count is simply depth times
// width: shape(16, 8) holds 128 bits. Other fields keep their defaults until a test sets them.
FAKE_CANDIDATE_SHAPE shape(int depth, int width) {
  FAKE_CANDIDATE_SHAPE s;
  s.read_depth = s.write_depth = depth;
  s.read_width = s.write_width = width;
  return s;
}

// A device with a chosen number of medium blocks and registers, and with the resource-aware option
// already on. Resource counts that are not set stay absent, which the summary prints as -1 rather
// than 0.
struct DEVICE_SETUP {
  explicit DEVICE_SETUP(DEV_FAMILY_ENUM family, int medium_blocks, int registers)
      : facade(family), family_info(family) {
    facade.device().family = family;
    facade.device().resources[262] = medium_blocks;
    facade.device().resources[643] = registers;
    // Without this option the choice ends at once with "assignment is off", so a test of that path
    // has to set it back to 0.
    facade.get_default_section()->set_option(OPT_RAM_OPTION_RESOURCE_AWARE, 1);
  }
  CMP_FACADE facade;
  RTL_FAMILY_INFO family_info;
};

}  // namespace

TEST(ResourceAwareSelection, LeastUtilisedCandidatesLeaveBlockRamUntilTheDeviceFits) {
  MSG_D::set_channel_level("INFER", 2);
  DEVICE_SETUP setup(17, 2, 100000);  // medium blocks only, two of them
  std::vector<std::unique_ptr<FAKE_CANDIDATE>> owned;
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
  // The list is deliberately out of utilisation order, so the result cannot come from position.
  // Against a block of 4608 bits, full fills 100 %, half 50 % (2304), quarter 25 % (1152) and tiny
  // under 1 % (32). Two blocks are too many, so tiny and quarter have to go.
  for (auto [name, depth, width] : {std::tuple{"half", 256, 9}, std::tuple{"full", 512, 9}, std::tuple{"tiny", 16, 2},
                                    std::tuple{"quarter", 128, 9}}) {
    owned.push_back(std::make_unique<FAKE_CANDIDATE>(name, nullptr, shape(depth, width)));
    // The raw pointer stays valid while owned grows, because the vector moves the unique_ptr and
    // not the candidate it points to.
    candidates.push_back(owned.back().get());
  }
  opt_decide_candidates_to_infer_resource_aware(candidates, nullptr, &setup.family_info, &setup.facade, nullptr, false,
                                                nullptr, nullptr);
  std::vector<std::pair<std::string, std::string>> marks;
  // The reason is read only for rejected candidates, so one comparison covers both the mark and
  // the reason, in insertion order.
  for (auto& c : owned) marks.emplace_back(c->get_string_name(), c->get_implement_in_block_ram() ? "kept" : c->get_reason());
  EXPECT_EQ(marks, (std::vector<std::pair<std::string, std::string>>{
                       {"half", "kept"}, {"full", "kept"}, {"tiny", "MIN MEM UTIL"}, {"quarter", "MIN MEM UTIL"}}));
  // Each of the four candidates needs one block, even tiny; with two on the device, 4 - 2 = 2 have
  // to be saved.
  EXPECT_TRUE(has_line("Design: The number of ram blocks required for all candidates is 4."));
  EXPECT_TRUE(has_line("Design+Device: Need to reduce the number of ram blocks required by the candidates by 2."));
  EXPECT_TRUE(has_line("Candidates rejected"));
  // Kept candidates carry the medium kind's geometry; the kind itself goes with the call, so no
  // candidate is left pointing at it.
  EXPECT_EQ(owned[0]->get_block_bits(), 4608);
  EXPECT_EQ(owned[0]->get_block_width(), 36);
  for (auto& c : owned) EXPECT_EQ(c->get_block_info(), nullptr) << c->get_string_name();
}

TEST(ResourceAwareSelection, SwitchesThatEndTheChoiceQuietly) {
  MSG_D::set_channel_level("INFER", 2);
  // One row for each way out that rejects nothing. In the last row the two candidates need one
  // block each, well under the ten available; the other rows stop for a reason that has nothing to
  // do with fit.
  struct CASE {
    const char* what;
    DEV_FAMILY_ENUM family;
    bool resource_aware;
    int medium_blocks;
    const char* line;  // null: no particular line
  } cases[] = {{"option 570 unset", 17, false, 2, "Will not choose candidates; assignment is off"},
               {"no medium blocks on the device", 17, true, 0, nullptr},
               {"family outside the block table", 2, true, 2, nullptr},
               {"enough blocks", 17, true, 10, "Design+Device: Device has enough RAM blocks to fit design."}};
  for (const CASE& k : cases) {
    // Drops the lines of the previous row, which could otherwise satisfy has_line for this one.
    host_record::clear();
    DEVICE_SETUP setup(k.family, k.medium_blocks, 100000);
    if (!k.resource_aware) setup.facade.get_default_section()->set_option(OPT_RAM_OPTION_RESOURCE_AWARE, 0);
    FAKE_CANDIDATE a("a", nullptr, shape(16, 2)), b("b", nullptr, shape(512, 9));
    // Starting with the mark cleared shows that the call marks candidates again before it stops,
    // and does not merely leave them as they were.
    a.set_implement_in_block_ram(false, "earlier");
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{&a, &b};
    opt_decide_candidates_to_infer_resource_aware(candidates, nullptr, &setup.family_info, &setup.facade, nullptr,
                                                  false, nullptr, nullptr);
    EXPECT_TRUE(a.get_implement_in_block_ram() && b.get_implement_in_block_ram()) << k.what;
    if (k.line) {
      EXPECT_TRUE(has_line(k.line)) << k.what;
    }
  }
}

TEST(ResourceAwareSelection, UtilisationOrdersAndTies) {
  // Equal keys: the element inserted last comes first; higher keys before lower ones.
  OPT_RAM_CANDIDATE_UTIL_MAP map;
  FAKE_CANDIDATE a("a", nullptr), b("b", nullptr), c("c", nullptr);
  // Traced through: a is alone, b with the same 0.5 goes in front of it, and c with 0.9 goes in
  // front of both, giving c, b, a.
  opt_ram_util_map_insert(map, 0.5, &a);
  opt_ram_util_map_insert(map, 0.5, &b);
  opt_ram_util_map_insert(map, 0.9, &c);
  std::vector<std::string> order;
  for (const auto& [u, x] : map) order.push_back(x->get_string_name());
  EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));

  // With types: a ROM counts at 75 %, a true dual-port memory at 125 %; equal ones keep their order.
  FAKE_CANDIDATE_SHAPE rom = shape(16, 8), tdp = shape(16, 8);
  // The shapes all hold 16 x 8 = 128 bits, so only the type weight separates them: 96 for the ROM,
  // 128 for the plain ones and 160 for the true dual-port one.
  rom.rom = true;
  tdp.true_dual_port = true;
  FAKE_CANDIDATE r("rom", nullptr, rom), t("tdp", nullptr, tdp), p1("plain1", nullptr, shape(16, 8)),
      p2("plain2", nullptr, shape(16, 8));
  OPT_RAM_CANDIDATE_SET set;
  // The set runs from the lowest weighted utilisation upwards, so its first element is the next to
  // leave block RAM. plain1 and plain2 weigh the same, yet both must stay in it: a set that
  // dropped equal keys would lose a candidate.
  for (OPT_RAM_BLOCK_CANDIDATE* x : std::vector<OPT_RAM_BLOCK_CANDIDATE*>{&t, &p1, &r, &p2}) set.insert(x);
  order.clear();
  for (auto* x : set) order.push_back(x->get_string_name());
  EXPECT_EQ(order, (std::vector<std::string>{"rom", "plain1", "plain2", "tdp"}));

  // Taking out a candidate that cannot break clears its mark and lowers the blocks required.
  int consumed = 0, required = 5;
  // The ROM is first and adds its 128 registers to consumed. That is within the 1000 available, so
  // the result is false, and required falls from 5 to 4.
  EXPECT_FALSE(opt_ram_remove_first_choice(set, consumed, 1000, required));
  EXPECT_FALSE(r.get_implement_in_block_ram());
  EXPECT_EQ(r.get_reason(), "MIN MEM UTIL");
  EXPECT_EQ(required, 4);
  EXPECT_EQ(consumed, 128);
  // The next candidate holds 128 registers as well, so consumed reaches 256 and passes the limit
  // of 200. True is the signal that the registers have run out.
  EXPECT_TRUE(opt_ram_remove_first_choice(set, consumed, 200, required)) << "more registers than available";
}

TEST(ResourceAwareSelection, SinglePortCandidatesPairWithTheFirstThatFits) {
  RTL_FAMILY_INFO info(17);
  OPT_RAM_BLOCK_INFO *small = nullptr, *medium = nullptr, *large = nullptr;
  // Has to be an ASSERT: the rest of the test uses medium, which would still be null after a
  // failed lookup.
  ASSERT_TRUE(opt_ram_get_ram_block_info_for_family(small, medium, large, &info));
  // The test owns the block kind it looked up, and this pointer deletes it at the end.
  std::unique_ptr<OPT_RAM_BLOCK_INFO> owner(medium);
  FAKE_CANDIDATE_SHAPE sp = shape(64, 4);
  sp.single_port = true;
  SP_CANDIDATE a("a", sp), b("b", sp), c("c", sp), big("big", shape(512, 9)), d("d", sp);
  // An odd number of equal candidates leaves one over. Two of them together hold 2 x 64 x 4 = 512
  // bits, a small part of a 4608-bit block.
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{&a, &b, &c};
  opt_ram_do_sp_ram_packing(candidates, medium);
  EXPECT_EQ(a.partner(), &b);
  EXPECT_EQ(b.partner(), &a);
  // The earlier candidate in the list becomes the representative of the pair, and the one found
  // for it is represented.
  EXPECT_TRUE(a.is_representative() && b.is_represented());
  EXPECT_EQ(c.partner(), nullptr) << "a third stays alone";
  candidates.push_back(&d);
  // The second run gets candidates that still carry the first run's packing. Unless it is reset, a
  // and b would count as taken, and the result would depend on earlier calls.
  opt_ram_do_sp_ram_packing(candidates, medium);
  EXPECT_EQ(c.partner(), &d);
  EXPECT_EQ(a.partner(), &b) << "packing is made afresh in the same order";
}

TEST(ResourceAwareTiming, RegisterBudget) {
  // The candidates' own registers are part of the design count and are taken out before the free
  // ones are found. First row: 10000 - (9000 - 1000) = 2000 free, and 88 % is 1760. Second row:
  // 10000 - (2000 - 1000) = 9000, and 70 % is 6300. The third row differs from the second only in
  // the flag: 1000 is over a tenth of 2000, but that brings the budget to 0 only when possible is
  // true.
  struct CASE {
    const char* what;
    int device, design, in_candidates;
    bool possible;
    int budget;
  } cases[] = {{"nearly full design: 88 % of the free registers", 10000, 9000, 1000, false, 1760},
               {"roomy design: 70 %", 10000, 2000, 1000, false, 6300},
               {"candidates hold over a tenth of the design's registers", 10000, 2000, 1000, true, 0}};
  for (const CASE& k : cases) {
    CMP_FACADE facade(45);
    facade.device().resources[643] = k.device;
    RTL_FAMILY_INFO info(45);
    SUTIL_DEVICE device(&facade);
    OPT_RAM_RESOURCE_CONSTRAINTS constraints(&device, &info, &facade, nullptr);
    // A depth of 100 turns the wanted register count into a width, 1000 giving 100 x 10.
    // in_candidates must be a multiple of 100, or the integer division loses the remainder.
    FAKE_CANDIDATE c("c", nullptr, shape(100, k.in_candidates / 100));
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{&c};
    EXPECT_EQ(opt_ram_get_n_dffs_available_for_timing(candidates, k.design, &constraints, k.possible), k.budget) << k.what;
  }
  CMP_FACADE facade(45);
  facade.device().resources[643] = 100;
  RTL_FAMILY_INFO info(45);
  SUTIL_DEVICE device(&facade);
  OPT_RAM_RESOURCE_CONSTRAINTS constraints(&device, &info, &facade, nullptr);
  // This candidate alone holds 1000 registers while the call below claims 10 for the whole design.
  // Taking one from the other would go negative, so an internal error is expected instead of a
  // budget.
  FAKE_CANDIDATE c("c", nullptr, shape(100, 10));
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{&c};
  expect_infer_internal_error([&] { opt_ram_get_n_dffs_available_for_timing(candidates, 10, &constraints, false); },
                              "Number of registers overestimated.");
}

TEST(ResourceAwareTiming, MostCriticalFirstUntilTheBudgetIsSpent) {
  MSG_D::set_channel_level("INFER", 3);
  // Listed out of order, so the loop has to find the most critical itself: slower at -900, then
  // slow at -500, then fine at -10.
  TIMED_CANDIDATE slow("slow", -500, false), slower("slower", -900, false), fine("fine", -10, false);
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{&slow, &slower, &fine};
  // Each takes 128 registers: the budget covers two.
  EXPECT_EQ(opt_ram_timing_decision_loop_refactored(candidates, 200, nullptr), -56);
  // Taking slower leaves 200 - 128 = 72. That is less than slow needs, but the budget is not yet
  // spent, so slow is taken too and the rest drops to -56. Only then does the loop stop, which
  // leaves fine in block RAM.
  EXPECT_FALSE(slower.get_implement_in_block_ram());
  EXPECT_EQ(slower.get_reason(), "Timing");
  EXPECT_FALSE(slow.get_implement_in_block_ram());
  EXPECT_TRUE(fine.get_implement_in_block_ram());
  EXPECT_TRUE(has_line(" Most critical candidate slower"));

  host_record::clear();
  // With no candidates, the budget must come back unchanged.
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> none;
  EXPECT_EQ(opt_ram_timing_decision_loop_refactored(none, 300, nullptr), 300);
  EXPECT_TRUE(has_line("it's empty!"));
}

TEST(ResourceAwareSelection, DecisionDumpFormats) {
  MSG_D::set_channel_level("INFER", 2);
  RTL_FAMILY_INFO info(17);
  OPT_RAM_BLOCK_INFO *small = nullptr, *medium = nullptr, *large = nullptr;
  ASSERT_TRUE(opt_ram_get_ram_block_info_for_family(small, medium, large, &info));
  // Declared before the candidates, so it is destroyed after them: kept holds a pointer to this
  // block kind.
  std::unique_ptr<OPT_RAM_BLOCK_INFO> owner(medium);
  FAKE_CANDIDATE kept("top|kept", nullptr, shape(512, 9)), out("top|out", nullptr, shape(64, 4)),
      broken("top|broken", nullptr, shape(32, 2));
  // The block kind lets the dump work out NB = 1 for this candidate; kept candidates without one
  // are listed with NB = 0 in the later dump test.
  kept.set_block_info(medium, medium->get_bits_with_parity(), medium->get_max_width());
  out.set_implement_in_block_ram(false, "MIN MEM UTIL");
  // A candidate rejected for this reason is listed with D = 0 and W = 0 whatever its shape, here
  // 32 x 2, whereas out keeps its 64 x 4 in the listing.
  broken.set_implement_in_block_ram(false, "Break Down");
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{&kept, &out, &broken};
  std::vector<OPT_WYSIWYG_ASSIGNMENT> groups;
  std::vector<OPT_CANDIDATE_ASSIGNMENT> assigned{{&kept, "Medium", 1}};
  host_record::clear();
  opt_ram_dump_decisions(groups, assigned, candidates, small, medium, large);
  EXPECT_EQ(debug_texts(), (std::vector<std::string>{"Candidate assignments",
                                                     "  0\t\tMedium\t\tNB =  1\t\tD = 512\t\tW =   9        \t\ttop|kept",
                                                     "Candidates rejected",
                                                     "0\t\tMIN MEM UTIL\t\tD = 64\t\tW =   4        \t\ttop|out",
                                                     "1\t\tBreak Down\t\tD = 0\t\tW =   0        \t\ttop|broken"}));
  EXPECT_TRUE(assigned.empty()) << "the new dump form clears the candidate assignments first";
}

namespace {

// A shift-register candidate of `bits` bits a tap and `taps` taps.
class SHIFT_CANDIDATE : public FAKE_CANDIDATE {
 public:
  // The shape stores bits as the depth and taps as the width. For 32 bits and 3 taps the dump
  // shows D = 32 and W = 3, then the total length by taps: 32 x 3 = 96, so (96x3).
  SHIFT_CANDIDATE(std::string name, int bits, int taps)
      : FAKE_CANDIDATE(std::move(name), nullptr, shape(bits, taps)), m_taps(taps) {}
  bool is_shift_reg() const override { return true; }
  int get_number_of_taps() const override { return m_taps; }

 private:
  int m_taps;
};

}  // namespace

// The device and design summary printed before the medium-block choice, and the decision dump with
// a user group (its level-3 lines), a shift register's shape, and the old form that dumps only the
// two assignment lists.
TEST(ResourceAwareSelection, DeviceSummaryAndAssignmentDumpFormats) {
  MSG_D::set_channel_level("INFER", 3);
  DEVICE_SETUP setup(17, 12, 5000);
  setup.facade.device().resources[7] = 900;
  setup.facade.device().resources[557] = 800;
  setup.facade.device().resources[642] = 7;
  SUTIL_DEVICE device(&setup.facade);
  OPT_RAM_RESOURCE_CONSTRAINTS constraints(&device, &setup.family_info, &setup.facade, nullptr);
  // Building the constraints may log lines of its own, and the comparison below is exact.
  host_record::clear();
  // The arguments tally with the device set up above: 12 medium blocks less 3 leave 9, 7 LUMTABs
  // less 2 leave 5, and 3 + 2 matches the 5 reported as taken. The large and small counts were not
  // set, so they print as -1.
  infer_ram_block_cand_print_debug_info(&constraints, 3, 9, 2, 5, 140, 60);
  EXPECT_EQ(debug_texts(), (std::vector<std::string>{"Device: The number of LEs in the device is 900.",
                                                     "Device: The number of LE Combs in the device is 800.",
                                                     "Device: The number of FFs in the device is 5000.",
                                                     "Device: The number of medium RAMs in the device is 12.",
                                                     "Device: The number of large RAMs in the device is -1.",
                                                     "Device: The number of small RAMs in the device is -1.",
                                                     "Device: The number of LUMTABs in the device is 7.",
                                                     "* BUT: 5 are already taken for wysiwigs",
                                                     "* So the number of available LUMTABs/small RAMs is 5",
                                                     "* So the number of available RAMs is 9",
                                                     "Design: The number of non-dff nodes is 140.",
                                                     "Design: The number of dffs is 60."}));

  CDB_SGATE_WYSIWYG_RAM_BLOCK atom(nullptr, "user_ram");
  // The two ports see the same 2048 bits in different shapes. The group's main line prints port
  // A's 256 x 8, and the address line shows both depths.
  atom.port(0).logical_depth = 256;
  atom.port(0).logical_width = 8;
  atom.port(1).logical_depth = 128;
  atom.port(1).logical_width = 16;
  OPT_RAM_WYSIWYG_GROUP group(&atom);
  SHIFT_CANDIDATE taps("top|taps", 32, 3);
  FAKE_CANDIDATE plain("top|plain", nullptr, shape(64, 4));
  std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates{&plain, &taps};
  std::vector<OPT_WYSIWYG_ASSIGNMENT> groups{{&group, "Medium", 1}};
  const std::vector<std::string> lists = {"Wysiwyg assignments",
                                          "0\t\tMedium\t\tNB = 1\t\tD = 256\t\tW = 8\t\tuser_ram",
                                          "Number of addresses on A: 256, on B: 128 ",
                                          "Candidate assignments",
                                          "0\t\tlumtab\t\tNB = 2\t\tD = 64\t\tW = 4\t\ttop|plain"};
  for (bool old_form : {false, true}) {
    SCOPED_TRACE(old_form);
    cfg_set_value("opt_shift_reg_old_dump", old_form ? "on" : "off");
    // Built again on each pass, because the new form empties this list; groups survives the dump
    // and can be shared by both passes.
    std::vector<OPT_CANDIDATE_ASSIGNMENT> assigned{{&plain, "lumtab", 2}};
    host_record::clear();
    opt_ram_dump_decisions(groups, assigned, candidates, nullptr, nullptr, nullptr);
    std::vector<std::string> expected = lists;
    if (!old_form) {
      // The entry taken off is the "lumtab" one; its heading stays. The lines that replace it come
      // from the candidates' marks, so they say Medium whatever the cleared list held.
      expected.pop_back();  // the new form clears the candidate assignments and lists the marked ones
      expected.push_back("  0\t\tMedium\t\tNB =  0\t\tD = 64\t\tW =   4        \t\ttop|plain");
      expected.push_back("  1\t\tMedium\t\tNB =  0\t\tD = 32\t\tW =   3  (96x3)\t\ttop|taps");
    }
    // Nothing was rejected, yet both forms still print this heading, with no lines below it.
    expected.push_back("Candidates rejected");
    EXPECT_EQ(debug_texts(), expected);
  }
}
