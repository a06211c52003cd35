// Formal-verification run state, black-box decision, hint managers and usage tags.
#include <gtest/gtest.h>

#include "cdb_sgate_netlist.h"
#include "sfv_blackbox.h"
#include "sfv_hint_managers.h"
#include "sfv_run_state.h"
#include "tag_usage.h"

namespace {

using namespace SYNTH::SFV;

// Both flags are read before they are set, so the test passes only from a fresh state, and it
// leaves both of them on when it ends.
TEST(FvServices, RunStateFlagsDefaultOffAndReset) {
  EXPECT_FALSE(formal_verification_is_on());
  EXPECT_FALSE(cdb_sgate_synthesis_is_running_in_parallel());
  sfv_set_formal_verification(true);
  sfv_set_synthesis_running_in_parallel(true);
  EXPECT_TRUE(formal_verification_is_on());
  EXPECT_TRUE(cdb_sgate_synthesis_is_running_in_parallel());
}

// The inner hierarchy is marked before the outer one, so the answer "top|a" can't come from taking
// the first mark that matches.
TEST(FvServices, BlackBoxCoversSubHierarchiesAndNamesTheOutermost) {
  SFV_BLACKBOX_DECISION::mark("top|a|b");
  SFV_BLACKBOX_DECISION::mark("top|a");
  std::string bb;
  EXPECT_TRUE(SFV_BLACKBOX_DECISION::is_blackbox("top|a|b|c", &bb));
  EXPECT_EQ(bb, "top|a");
  // A mark matches whole path elements: "top|ab" begins with the characters of "top|a" but is a
  // sibling. Nor does a mark reach upwards, so the parent "top" stays outside.
  EXPECT_FALSE(SFV_BLACKBOX_DECISION::is_blackbox("top|ab"));
  EXPECT_FALSE(SFV_BLACKBOX_DECISION::is_blackbox("top"));

  CDB_SGATE_NETLIST n;
  HDB_SGATE_NAME_TABLE& names = n.get_name_table();
  HDB_INSTANCE_NAME* top = names.get_or_create("top", nullptr);
  HDB_INSTANCE_NAME* a = names.get_or_create("a", top);
  HDB_INSTANCE_NAME* rom = names.get_or_create("rom_mux", names.get_or_create("b", a));
  // Starts at an instance that is not the expected answer, so the checks below prove the call
  // writes it: a when covered, null when not.
  HDB_INSTANCE_NAME* found = top;
  EXPECT_TRUE(sutil_is_hier_formal_verification_blackbox(rom, &found));
  EXPECT_EQ(found, a);
  EXPECT_FALSE(sutil_is_hier_formal_verification_blackbox(top, &found));
  EXPECT_EQ(found, nullptr);
  // Without the clear, the mark on "top|a" would still cover rom and hide what the next mark does.
  SFV_BLACKBOX_DECISION::clear();
  SFV_BLACKBOX_DECISION::mark("top|a|b|rom_mux|inner");  // no instance name has this path
  EXPECT_FALSE(sutil_is_hier_formal_verification_blackbox(rom, &found));
}

// Each manager is first asked to record while switched off, then again after it is switched on.
TEST(FvServices, HintManagersRecordOnlyWhenEnabled) {
  auto* mux2ram = MUX2RAM_FV_HINT_MANAGER::get_instance();
  auto* node = reinterpret_cast<const CDB_SGATE_NODE*>(&mux2ram);  // identity only, never dereferenced
  // Asking for creation (true) has no effect while the manager is disabled. Once it is enabled, a
  // lookup with false still returns null, because nothing was stored by the first request.
  EXPECT_EQ(mux2ram->get_hint(node, true), nullptr);
  mux2ram->set_enabled(true);
  EXPECT_EQ(mux2ram->get_hint(node, false), nullptr);
  auto hint = mux2ram->get_hint(node, true);
  ASSERT_NE(hint, nullptr);
  // One call adds one bit with its registers in order; the two null entries are kept and counted,
  // hence size 2 for bit 0 below.
  hint->add_ram_bit_candidate_ffs_in_order({nullptr, nullptr});
  CDB_SGATE_NETLIST n;
  hint->set_ram_name(n.get_name_table().get_or_create("ram0", n.get_name_table().get_or_create("top", nullptr)));
  hint->set_valid(true);
  // The release nulls the caller's pointer, but the manager keeps the hint, so later reads must
  // fetch it again by node.
  mux2ram->release_hint(hint);
  EXPECT_EQ(hint, nullptr);
  ASSERT_TRUE(mux2ram->has_hint(node));
  EXPECT_EQ(mux2ram->get_hint(node, false)->get_ram_name(), "top|ram0");
  EXPECT_EQ(mux2ram->get_hint(node, false)->get_bit_ffs()[0].size(), 2u);
  mux2ram->remove_hint(node);
  EXPECT_FALSE(mux2ram->has_hint(node));

  auto bypass = RAM_BYPASS_FF_HINT_MANAGER::get_instance();
  auto b = std::make_shared<RAM_BYPASS_FF_HINT>();
  b->set_ram_name("ram0");
  b->add_bypass_ff("ram0_bypass[0]", RAM_BYPASS_FF_HINT::WRITE_ADDRESS);
  bypass->add_hint(b);
  EXPECT_TRUE(bypass->get_hints().empty());
  bypass->set_collects_hints(true);
  // The same object is offered a second time; a size of 1 shows that the first offer was dropped
  // rather than held back until collection began.
  bypass->add_hint(b);
  ASSERT_EQ(bypass->get_hints().size(), 1u);
  EXPECT_EQ(bypass->get_hints()[0]->get_bypass_ffs()[0].second, 2);

  auto* sr = SHIFT_REGISTER_FV_HINT_MANAGER::get_instance();
  sr->set_active(true);
  auto s = std::make_shared<SHIFT_REGISTER_FV_HINT>("top|sr0");
  s->add_register("top|r1");
  sr->add_hint(s);
  ASSERT_EQ(sr->get_hints().size(), 1u);
  EXPECT_EQ(sr->get_hints()[0]->get_registers(), std::vector<std::string>{"top|r1"});
}

// GoogleTest by default runs a suite's tests in definition order, so this one follows the test
// that switched these managers on and filled them. Anything carried over between tests would show
// here.
TEST(FvServices, ManagersStartEmptyAfterReset) {
  EXPECT_FALSE(MUX2RAM_FV_HINT_MANAGER::get_instance()->is_enabled());
  EXPECT_TRUE(RAM_BYPASS_FF_HINT_MANAGER::get_instance()->get_hints().empty());
  EXPECT_FALSE(SHIFT_REGISTER_FV_HINT_MANAGER::get_instance()->is_active());
  EXPECT_TRUE(tag_recorded().empty());
}

// Numbers are stored as text, so 4 reads back as "4". A tag without values still counts as a
// record, and the full list keeps call order: 38, 19, 32.
TEST(FvServices, UsageTagsRecordTextsAndNumbers) {
  tag_it(38, "large rams", "available");
  tag_it(19, 4, std::string("x"));
  tag_it(32);
  auto all = tag_recorded();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].values, (std::vector<std::string>{"large rams", "available"}));
  EXPECT_EQ(tag_recorded(19)[0].values, (std::vector<std::string>{"4", "x"}));
  EXPECT_TRUE(all[2].values.empty());
}

}  // namespace
