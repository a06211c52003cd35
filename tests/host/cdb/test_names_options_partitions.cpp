// Instance names, per-instance options, partitions and project-database path names.
#include <gtest/gtest.h>

#include "cdb_test_builder.h"
#include "hdb_derived_option.h"
#include "kdb_path_sys.h"
#include "khd_root.h"

namespace {

TEST(InstanceName, ShortAndParentPaths) {
  HDB_INSTANCE_NAME n("top|sub|reg");
  EXPECT_EQ(n.get_short_hpath(), "reg");
  EXPECT_EQ(n.get_parent_hpath(), "top|sub");
  // A name with a single component has the empty path as its parent.
  EXPECT_EQ(HDB_INSTANCE_NAME("x").get_parent_hpath(), "");
  EXPECT_EQ(n.make_child("q").get_hpath_to_root(), "top|sub|reg|q");
}

TEST(Options, InheritFromParentsAndDesignWide) {
  HDB_DERIVED_OPTION::set_option("", 504, "100");
  HDB_DERIVED_OPTION::set_option("top|sub", 504, "8");
  HDB_DERIVED_OPTION::set_option("top|sub|reg", 528, "on");
  HDB_INSTANCE_NAME reg("top|sub|reg");
  ASSERT_NE(HDB_DERIVED_OPTION::get_single_option(reg, 504, true), nullptr);
  // The lookup climbs from the instance and takes the nearest value: 8 from top|sub hides the
  // design-wide 100. With false as the last argument only the instance itself counts, so nothing
  // is found.
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option(reg, 504, true)->get_int_value(), 8);
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option(reg, 504, false), nullptr);
  // This instance is outside top|sub, so it falls through to the value stored under the empty
  // path.
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("other", 504, true)->get_int_value(), 100);
  EXPECT_TRUE(HDB_DERIVED_OPTION::get_single_option(reg, 528, true)->get_bool_value());
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option(reg, 883, true), nullptr);
  // Copies the options of the instance to the new name. The check passes false to prove that the
  // copy holds the value itself and does not inherit it.
  HDB_OPTION_TARGET::duplicate_option(reg, HDB_INSTANCE_NAME("top|sub|reg~DUPLICATE"));
  EXPECT_NE(HDB_DERIVED_OPTION::get_single_option("top|sub|reg~DUPLICATE", 528, false), nullptr);
  EXPECT_STREQ(acf_get_variable_ui_name_string(504), "Maximum Fanout");
  // An id without a known title gets a generic one built from its number.
  EXPECT_STREQ(acf_get_variable_ui_name_string(1), "Option 1");
}

TEST(Options, AssignmentsAreRecordedAndReadable) {
  HDB_STRING_ASSIGNMENT* a = HDB_ASSIGNMENTS::add(37, 612, "ON", "top|wb");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(HDB_ASSIGNMENTS::all().size(), 1u);
  // What was added as an assignment can also be read as an option of that instance, without
  // inheritance.
  EXPECT_EQ(HDB_DERIVED_OPTION::get_single_option("top|wb", 612, false)->get_value(), "ON");
}

TEST(Options, NameIdsAreStable) {
  unsigned a = HDB_NAME_MGR::get_iname_id(HDB_INSTANCE_NAME("a"));
  unsigned b = HDB_NAME_MGR::get_iname_id(HDB_INSTANCE_NAME("b"));
  EXPECT_NE(a, b);
  // Asking again after another name has been registered must give the first id back.
  EXPECT_EQ(HDB_NAME_MGR::get_iname_id(HDB_INSTANCE_NAME("a")), a);
}

TEST(Partitions, DeepestRootWinsAndParentsLink) {
  KHD_ROOT* r = KHD_ROOT::get();
  KHD_PARTITION* p = r->add_partition("p", "top|p", true);
  KHD_PARTITION* q = r->add_partition("q", "top|p|q", false);
  // The root partition counts as well, next to the two added here.
  EXPECT_EQ(r->get_partitions().size(), 3u);
  // This path lies under both p and q, and the deeper root decides.
  EXPECT_EQ(r->get_partition_of(HDB_INSTANCE_NAME("top|p|q|x")), q);
  EXPECT_EQ(r->get_partition_of(HDB_INSTANCE_NAME("top|p|x")), p);
  // top|pp begins with the text top|p but is not below it: matching goes by whole path components.
  EXPECT_EQ(r->get_partition_of(HDB_INSTANCE_NAME("top|pp")), r->get_root_partition());
  // No parent is passed when adding; the link follows from the paths.
  EXPECT_EQ(q->get_parent(), p);
  EXPECT_EQ(p->get_parent(), r->get_root_partition());
}

// To qualify, a LUT must be inside the partition, be fed from outside it and pass its input
// unchanged. Mask 0x2 on one input passes it and 0x1 inverts it. The other three LUTs each miss
// one of these conditions.
TEST(Partitions, InputWireLutOfAReconfigurablePartition) {
  KHD_ROOT::get()->add_partition("p", "top|p", true);
  CDB_TEST_BUILDER b;
  auto* a = b.input("top|a");
  auto* wire = b.lut("top|p|wire", {b.out(a)}, 0x2);
  auto* inv = b.lut("top|p|inv", {b.out(a)}, 0x1);
  auto* inner = b.lut("top|p|inner", {b.out(wire)}, 0x2);
  auto* outside = b.lut("top|w", {b.out(a)}, 0x2);
  EXPECT_TRUE(KHD_UTILS::is_pr_partition_input_wirelut(wire));
  EXPECT_FALSE(KHD_UTILS::is_pr_partition_input_wirelut(inv));
  EXPECT_FALSE(KHD_UTILS::is_pr_partition_input_wirelut(inner));
  EXPECT_FALSE(KHD_UTILS::is_pr_partition_input_wirelut(outside));
}

struct PATH_CASE {
  KDB_PATH::NAMESPACE ns;
  const char* name;
  const char* error;  // null: accepted
};

// A number counts as numeric only without leading zeros. That is why "00" fails as an iteration
// while "007" is accepted as a model name, and why a plain "7" is refused as a model. Empty and
// "*" are accepted as iterations.
const PATH_CASE kPaths[] = {
    {KDB_PATH::NS_ITERATION, "0", nullptr},
    {KDB_PATH::NS_ITERATION, "12", nullptr},
    {KDB_PATH::NS_ITERATION, "", nullptr},
    {KDB_PATH::NS_ITERATION, "*", nullptr},
    {KDB_PATH::NS_ITERATION, "00", "Iteration is not numeric: \"00\""},
    {KDB_PATH::NS_ITERATION, "01", "Iteration is not numeric: \"01\""},
    {KDB_PATH::NS_ITERATION, "x1", "Iteration is not numeric: \"x1\""},
    {KDB_PATH::NS_MODEL, "007", nullptr},
    {KDB_PATH::NS_MODEL, "mifs", nullptr},
    {KDB_PATH::NS_MODEL, "7", "Cannot have numeric model: \"7\""},
    {KDB_PATH::NS_ROOT, "7", nullptr},
};

TEST(KdbPath, SetChecks) {
  for (const PATH_CASE& c : kPaths) {
    if (!c.error) {
      EXPECT_NO_THROW(KDB_PATH::set_checks(c.ns, c.name)) << c.name;
      continue;
    }
    // Caught by hand to compare both the text and the module of the error; getting past the call
    // is itself a failure.
    try {
      KDB_PATH::set_checks(c.ns, c.name);
      ADD_FAILURE() << c.name;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      EXPECT_EQ(e.text(), c.error);
      EXPECT_EQ(e.module(), "PHOPT");
    }
  }
}

}  // namespace
