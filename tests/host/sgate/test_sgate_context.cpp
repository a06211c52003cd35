/*
 * Checks the surroundings a gate netlist is synthesised in: options on instance names, the table
 * of device families, device resources, facade sections and assignments, RAM legality and packing,
 * and partitions. The tests build names and gates through a builder bound to a local netlist, then
 * query the helpers and compare with fixed results. Several helpers are reached through free or
 * static functions instead of an object: the family rows, the RAM rules, the created assignments
 * and the partition manager. What a test sets there is not undone at its end, so a new test has to
 * mind the values it starts from.
 */
#include <gtest/gtest.h>

#include <memory>

#include "basex_elaborate_info.h"
#include "cmp_facade.h"
#include "idu_partition_manager.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"
#include "sutil_device.h"
#include "sutil_ram_checkers.h"

namespace {

TEST(SgateContext, OptionOnHierarchyVersusOnNode) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  HDB_INSTANCE_NAME* sub = b.name("top|sub");
  HDB_INSTANCE_NAME* ram_a = b.name("top|sub|ram_a");
  HDB_INSTANCE_NAME* ram_b = b.name("top|sub|ram_b");
  HDB_INSTANCE_NAME* other = b.name("top|other|ram");
  // The options are set by their enumerator and read back by number, so the test also pins
  // HDB_OPTION_RAMSTYLE to 579, ACF_RAMSTYLE_LOGIC to 110 and ACF_RAMSTYLE_LUMTAB to 117.
  hdb_set_option(sub, HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_LOGIC);
  hdb_set_option(ram_b, HDB_OPTION_RAMSTYLE, ACF_RAMSTYLE_LUMTAB);
  // Inherited from the hierarchy, overridden on the node, absent elsewhere.
  ASSERT_NE(get_single_option(ram_a, 579, true), nullptr);
  EXPECT_EQ(get_single_option(ram_a, 579, true)->get_value(), 110);
  EXPECT_EQ(get_single_option(ram_b, 579, true)->get_value(), 117);
  // With false as the last argument the lookup stays on the node itself. ram_a has no option of
  // its own, so the value it inherits from sub is not found.
  EXPECT_EQ(get_single_option(ram_a, 579, false), nullptr);
  EXPECT_EQ(get_single_option(other, 579, true), nullptr);
  EXPECT_EQ(get_single_option(nullptr, 579, true), nullptr);
  EXPECT_EQ(ram_b->get_hierarchy_path(), "top|sub|ram_b");
  // The short path drops the top instance: "top|sub|ram_b" becomes "sub|ram_b".
  EXPECT_EQ(ram_b->get_short_hpath(), "sub|ram_b");
}

TEST(SgateContext, FamilyTableRowAndTestOverride) {
  RTL_FAMILY_INFO f45(45);
  EXPECT_EQ(f45.get_family(), 45);
  EXPECT_TRUE(f45.get_caps().known);
  EXPECT_TRUE(f45.has_sync_block_ram_1());
  EXPECT_TRUE(f45.is_28nm_or_newer());
  EXPECT_TRUE(f45.can_infer_ram(256, 8));
  EXPECT_FALSE(f45.can_infer_ram(1, 8));
  EXPECT_TRUE(RTL_FAMILY_INFO(35).is_stampel_family());
  EXPECT_FALSE(RTL_FAMILY_INFO(999).get_caps().known);
  EXPECT_FALSE(RTL_FAMILY_INFO(999).can_infer_ram(256, 8));

  // The row is changed as a copy and takes effect for objects built after rtl_family_info_set_row,
  // which is why limited is constructed below that call.
  RTL_FAMILY_CAPS row = rtl_family_info_row(45);
  row.max_ram_bits = 1024;
  row.orvshift_max_width = 4;
  rtl_family_info_set_row(45, row);
  RTL_FAMILY_INFO limited(45);
  // The limit on bits is inclusive: 128 x 8 is exactly 1024 and passes, while 256 x 8 is 2048 and
  // fails.
  EXPECT_TRUE(limited.can_infer_ram(128, 8));
  EXPECT_FALSE(limited.can_infer_ram(256, 8));
  // The last argument is held against orvshift_max_width, again inclusively: 4 passes and 5 does
  // not. With true as the first argument the same 5 is accepted.
  EXPECT_TRUE(limited.can_use_orvshift_taps(false, 2, 8, 4));
  EXPECT_FALSE(limited.can_use_orvshift_taps(false, 2, 8, 5));
  EXPECT_TRUE(limited.can_use_orvshift_taps(true, 2, 8, 5));
  // The object made before the change keeps its row.
  EXPECT_TRUE(f45.can_infer_ram(256, 8));
}

TEST(SgateContext, DeviceResourcesAutoChoiceAndCompanion) {
  CMP_FACADE facade(35);
  facade.device().name = "auto";
  facade.device().is_auto = true;
  SUTIL_DEVICE_DESCRIPTION small, large;
  small.name = "small";
  small.family = 35;
  small.resources = {{DEV_ELEMENT_SMALL_RAM_BLOCKS, 10}};
  // Copying small carries family 35 over, so the two choices differ in name and resources alone.
  large = small;
  large.name = "large";
  large.resources = {{DEV_ELEMENT_SMALL_RAM_BLOCKS, 40}, {DEV_ELEMENT_FFS, 9000}};
  facade.device().auto_choices = {small, large};

  SUTIL_DEVICE device(&facade);
  EXPECT_TRUE(device.is_auto_device());
  // While the device is still automatic the count is -1, which callers must tell apart from a real
  // count of zero.
  EXPECT_EQ(device.get_resource_count(DEV_ELEMENT_FFS), -1);
  ASSERT_TRUE(device.select_last_auto_device());
  EXPECT_FALSE(device.is_auto_device());
  EXPECT_EQ(device.get_user_name(), "large");
  EXPECT_EQ(device.get_resource_count(DEV_ELEMENT_FFS), 9000);
  EXPECT_TRUE(device.has_resource(DEV_ELEMENT_SMALL_RAM_BLOCKS));
  EXPECT_FALSE(device.has_resource(DEV_ELEMENT_LUMTAB_BLOCKS));
  // A second selection fails because the first one replaced the automatic device with "large",
  // leaving no choice to make.
  EXPECT_FALSE(device.select_last_auto_device());
  EXPECT_TRUE(SUTIL_DEVICE(&facade).is_auto_device());  // the facade's device is unchanged

  // No companion until migration to a family with a companion device is enabled.
  EXPECT_EQ(sutil_get_companion_device_for_stampel(&facade), nullptr);
  SUTIL_DEVICE_DESCRIPTION companion;
  companion.name = "companion";
  companion.resources = {{DEV_ELEMENT_LARGE_RAM_BLOCKS, 4}};
  facade.set_companion_device(60, companion);
  // Registering a companion does not enable migration. The two settings are separate, and the
  // companion is looked up once both are in place.
  EXPECT_FALSE(sutil_stampel_migration_enabled(&facade, 60));
  facade.set_migration_enabled(60, true);
  EXPECT_TRUE(sutil_stampel_migration_enabled(&facade, 60));
  // The returned object belongs to the caller, hence the unique_ptr.
  std::unique_ptr<SUTIL_DEVICE> c(sutil_get_companion_device_for_stampel(&facade));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_family(), 60);
  EXPECT_EQ(c->get_resource_count(DEV_ELEMENT_LARGE_RAM_BLOCKS), 4);

  EXPECT_TRUE(sutil_device_resources_can_be_used(35));
  sutil_set_device_resources_can_be_used(35, false);
  EXPECT_FALSE(sutil_device_resources_can_be_used(35));
}

TEST(SgateContext, FacadeSectionsGoalsAndAssignments) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  HDB_INSTANCE_NAME* top = b.name("top");
  HDB_INSTANCE_NAME* parent = b.name("top|u1");
  CMP_FACADE facade(45);
  facade.set_namespace(&n.get_name_table(), top);
  HDB_SECTION* def = HDB_SECTION::find_section(&facade, 12, "");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->get_single_option(570), nullptr);
  def->set_option(570, 1);
  EXPECT_TRUE(def->get_single_option(570)->get_bool_value());
  // def is not used beyond this point, since the section it points to has been removed from the
  // facade.
  facade.remove_section(12, "");
  EXPECT_EQ(HDB_SECTION::find_section(&facade, 12, ""), nullptr);

  facade.set_optimization_goal(parent, CMP_FACADE::OPTIMIZATION_GOAL_SPEED);
  // The goal set on top|u1 reaches the instance below it and reads back as 54, while top, which
  // lies above, keeps 0.
  EXPECT_EQ(facade.get_optimization_goal(b.name("top|u1|x")), 54);
  EXPECT_EQ(facade.get_optimization_goal(top), 0);
  EXPECT_EQ(facade.get_namespace()->get_rooted_at()->get_root(), top);
  // The path is taken relative to the root instance, so "u1|x" finds top|u1|x, a name the goal
  // check above has already requested from the builder. Nothing has named u2, so that search gives
  // null.
  EXPECT_EQ(facade.get_namespace()->find_in_descendants("u1|x", false, 1), b.name("top|u1|x"));
  EXPECT_EQ(facade.get_namespace()->find_in_descendants("u2", false, 1), nullptr);

  HDB_CREATE_ASGN_INFO info;
  info.record_kind = 38;
  info.option = HDB_OPTION_BLACKBOX;
  info.target = parent;
  info.value = "BLACKBOX";
  info.flag_a = info.flag_b = true;
  HDB_ASSIGNMENT* a = hdb_create_assignment(facade.get_namespace(), info, HDB_ASGN_ARGUMENTS());
  ASSERT_NE(a, nullptr);
  a->set_flag(5, nullptr);
  EXPECT_TRUE(a->has_flag(5));
  // Creating the assignment also makes its value readable as an option on the target, here under
  // number 1207.
  const HDB_SGATE_OPTION* bb = get_single_option(parent, 1207, true);
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->get_text(), "BLACKBOX");
  // The exact count of one requires the list of created assignments to be empty when this test
  // starts.
  ASSERT_EQ(hdb_created_assignments().size(), 1u);
  EXPECT_EQ(hdb_created_assignments()[0]->get_info().record_kind, 38);

  BASEX_ELABORATE_INFO elab;
  // An empty export is reported as a null pointer, not as an empty list, so callers have to test
  // the pointer before reading it.
  EXPECT_EQ(BASEX_ELAB_INFO_CORE::export_assignment(&elab), nullptr);
  elab.add_exported_assignment({"top", "mem", 579, "logic"});
  ASSERT_NE(BASEX_ELAB_INFO_CORE::export_assignment(&elab), nullptr);
  EXPECT_EQ(BASEX_ELAB_INFO_CORE::export_assignment(&elab)->at(0).option, 579);
}

// A path rooted at the namespace starts below its root instance; without a namespace, at the top.
TEST(SgateContext, RootedHierarchyPathsLeaveTheRootOut) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  HDB_INSTANCE_NAME* top = b.name("top");
  CMP_FACADE facade(45);
  facade.set_namespace(&n.get_name_table(), top);
  HDB_NAMESPACE* root = facade.get_namespace()->get_rooted_at();
  const struct {
    const char* name;
    const char* rooted;
  } cases[] = {{"top", ""}, {"top|mem", "mem"}, {"top|u1|mem", "u1|mem"}};
  for (const auto& c : cases) {
    EXPECT_EQ(b.name(c.name)->get_hierarchy_path(root), c.rooted) << c.name;
    EXPECT_EQ(b.name(c.name)->get_hierarchy_path(), c.name) << c.name;
  }
  // A name outside the namespace's root keeps its whole path.
  HDB_INSTANCE_NAME* other = n.get_name_table().get_or_create("x", n.get_name_table().get_or_create("other", nullptr));
  EXPECT_EQ(other->get_hierarchy_path(root), "other|x");
}

TEST(SgateContext, RamCheckers) {
  SUTIL_RAM_LEGALITY_CHECKER legal(45, 0);
  // Width must equal enables times byte width: 4 x 8 is 32 and 4 x 9 is 36, but 2 x 8 is only 16.
  // The 12 bit case does multiply out, 3 x 4, and is refused because 4 is not yet an accepted byte
  // width.
  EXPECT_TRUE(legal.byte_enable_is_legal(32, 4, 8));
  EXPECT_TRUE(legal.byte_enable_is_legal(36, 4, 9));
  EXPECT_FALSE(legal.byte_enable_is_legal(32, 2, 8));
  EXPECT_FALSE(legal.byte_enable_is_legal(12, 3, 4));
  // Both sides must hold the same number of bits: 256 x 8 and 64 x 32 are both 2048, whereas 64 x
  // 24 is 1536. In the last case 1024 x 1 equals 16 x 64, so its refusal does not come from the
  // size.
  EXPECT_TRUE(legal.mixed_width_ram_is_legal(256, 64, 8, 32, 8, 6, false));
  EXPECT_FALSE(legal.mixed_width_ram_is_legal(256, 64, 8, 24, 8, 6, false));
  EXPECT_FALSE(legal.mixed_width_ram_is_legal(1024, 16, 1, 64, 10, 4, true));
  SUTIL_RAM_LEGALITY_RULES rules;
  rules.byte_widths = {4};
  // The rules are shared by the class, so the checker built earlier follows the new ones at once,
  // unlike a family object, which keeps its row.
  SUTIL_RAM_LEGALITY_CHECKER::set_rules(rules);
  EXPECT_TRUE(legal.byte_enable_is_legal(12, 3, 4));

  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG clk = b.input("clk");
  auto* a1 = b.add(new CDB_SGATE_WYSIWYG_RAM_BLOCK(nullptr, "a1"));
  auto* a2 = b.add(new CDB_SGATE_WYSIWYG_RAM_BLOCK(nullptr, "a2"));
  // The two blocks share a clock and differ in their data input, the one difference that
  // all_non_datain_iterms_match has to overlook.
  for (auto* a : {a1, a2}) {
    sgate_connect(a->create_input_term(DB_IN_WCLK_A, 0), clk);
    sgate_connect(a->create_input_term(DB_IN_DATAIN, 0), b.input(a->get_name() + "_d"));
    a->port(0).flags = 1u << 30;
  }
  SUTIL_RAM_CHECKER_SGATE_PACKAGER packager(45);
  EXPECT_TRUE(packager.all_non_datain_iterms_match(a1, a2));
  const auto* s1 = packager.package_sgate_data(a1);
  const auto* s2 = packager.package_sgate_data(a2);
  // has_ram_flag takes a port and a bit number, so 1u << 30 is asked for as 30.
  EXPECT_TRUE(s1->has_ram_flag(0, 30));
  SUTIL_DEVICE dev(SUTIL_DEVICE_DESCRIPTION{});
  SUTIL_RAM_PACKING_CHECKER checker(dev.get_basic_info(), false);
  EXPECT_TRUE(checker.are_ram_slices_compatible(s1, s2));
  a2->set_block_type(3);
  // a2 is packaged again after its type changed, while s1 from the earlier call is still in use
  // and so must stay valid across later packaging.
  EXPECT_FALSE(checker.are_ram_slices_compatible(s1, packager.package_sgate_data(a2)));
  // An inversion counts as a difference even though both clock inputs still have the same source.
  a2->get_iterm_by_type(DB_IN_WCLK_A, 0)->invert();
  EXPECT_FALSE(packager.all_non_datain_iterms_match(a1, a2));
}

TEST(SgateContext, PartitionManager) {
  IDU_PARTITION_MANAGER* mgr = IDU_PARTITION_MANAGER::get_instance(1, false, false);
  ASSERT_NE(mgr, nullptr);
  // Before a partition is added, a path falls back to the root partition, so the result can be
  // dereferenced.
  EXPECT_EQ(mgr->get_partition_for_short_hpath("a|b")->short_hpath, "");
  mgr->add_partition("p", "a");
  EXPECT_EQ(mgr->get_partition_for_short_hpath("a|b")->name, "p");
  // Matching goes by whole instance names: "a|b" lies below "a", but "ab" merely begins with the
  // same letter and stays in the root partition.
  EXPECT_EQ(mgr->get_partition_for_short_hpath("ab")->name, "root_partition");
  IDU_PARTITION_MANAGER::set_available(false);
  EXPECT_EQ(IDU_PARTITION_MANAGER::get_instance(1, false, false), nullptr);
}

}  // namespace
