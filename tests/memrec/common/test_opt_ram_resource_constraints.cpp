// Device resources for memory inference: block, register and LUMTAB counts with companion devices and
// user limits, the fallbacks of the register and LUMTAB counts, the device legality tests and the
// per-instance switches on the default section.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cfg.h"
#include "hdb_sgate_option.h"
#include "host_record.h"
#include "msg_debug.h"
#include "opt_ram_resource_constraints.h"

namespace {

// A facade with a namespace rooted at "top" and a hierarchy on that instance.
struct DESIGN {
  // The device's family is set as well as the facade's, and the hierarchy is tied to top, so that
  // user limits set on that instance reach the constraints.
  explicit DESIGN(DEV_FAMILY_ENUM family) : facade(family), family_info(family) {
    top = names.get_or_create("top", nullptr);
    facade.set_namespace(&names, top);
    hierarchy.set_instance_name(top);
    facade.device().family = family;
  }
  // Writes only the listed elements. One left out stays absent, which is different from a count of
  // 0: the register fallbacks treat the two differently.
  void set_counts(SUTIL_DEVICE_DESCRIPTION& d, std::vector<std::pair<int, int>> counts) {
    for (auto [element, n] : counts) d.resources[element] = n;
  }

  // Declared before the facade, which is given a pointer to this table, so the table outlives it
  // on destruction.
  HDB_SGATE_NAME_TABLE names;
  HDB_SGATE_INSTANCE_NAME* top = nullptr;
  CMP_FACADE facade;
  RTL_FAMILY_INFO family_info;
  CDB_SGATE_HIERARCHY hierarchy;
};

std::vector<std::string> debug_texts() {
  std::vector<std::string> out;
  for (const auto& l : host_record::debug_lines()) out.push_back(l.text);
  return out;
}

}  // namespace

TEST(RamResourceConstraints, CompanionDeviceAndUserLimitsLowerTheCounts) {
  MSG_D::set_channel_level("INFER", 3);
  DESIGN d(35);
  d.set_counts(d.facade.device(), {{262, 40}, {263, 8}, {261, 100}, {643, 5000}});
  SUTIL_DEVICE_DESCRIPTION companion;
  d.set_counts(companion, {{262, 30}, {263, 10}, {261, 120}, {643, 4000}});
  d.facade.set_companion_device(60, companion);
  d.facade.set_migration_enabled(60, true);
  SUTIL_DEVICE device(&d.facade);
  // The companion and its migration switch are set before this point, so the constraints see them
  // from the start.
  OPT_RAM_RESOURCE_CONSTRAINTS c(&device, &d.family_info, &d.facade, &d.hierarchy);
  ASSERT_NE(c.get_companion_device(), nullptr);
  EXPECT_EQ(c.get_companion_family(), 60);
  EXPECT_EQ(debug_texts(), std::vector<std::string>{" Has companion device"});
  // Family 35 is a structured-ASIC family: its own register count is the large constant.
  EXPECT_EQ(c.get_device_medium_rams(), 30);
  EXPECT_EQ(c.get_device_large_rams(), 8);
  EXPECT_EQ(c.get_device_small_rams(), 100);
  EXPECT_EQ(c.get_device_regs(), 4000);

  // The limits are set after the constraints were built and still take effect, so they are looked
  // up when a count is asked for. Here 12 is below the 30 both devices allow.
  hdb_set_option(d.top, OPT_RAM_OPTION_MEDIUM_RAM_LIMIT, 12);
  hdb_set_option(d.top, OPT_RAM_OPTION_LARGE_RAM_LIMIT, -1);
  EXPECT_EQ(c.get_device_medium_rams(), 12);
  EXPECT_EQ(c.get_device_large_rams(), 8) << "a limit of -1 is no limit";
}

TEST(RamResourceConstraints, RegisterAndLumtabFallbacksAndLabLimits) {
  // Registers come from element 643, then from 558, or from 7 in family 61. A zero in 643 moves on
  // only in family 61; elsewhere it gives -1, even with 700 in 558. LUMTABs come from 642, or else
  // from 648 divided by 20 and rounded down, so 19 cells give 0. A LAB limit then caps both: 10
  // LABs allow 10 x 20 = 200 registers and 10 / 2 = 5 LUMTABs, or 160 and 10 in family 2.
  struct CASE {
    const char* what;
    DEV_FAMILY_ENUM family;
    std::vector<std::pair<int, int>> counts;
    int lab_limit;  // -1: unset
    // An unknown register count is -1, but an unknown LUMTAB count is 0.
    int regs, lumtabs;
  } cases[] = {
      {"flip-flop count", 45, {{643, 800}, {642, 12}}, -1, 800, 12},
      {"no flip-flop count: logic-element flip-flops", 45, {{558, 700}}, -1, 700, 0},
      {"family 61 without flip-flop counts: logic elements", 61, {{7, 900}}, -1, 900, 0},
      {"family 61 with a zero flip-flop count: logic elements", 61, {{643, 0}, {7, 900}}, -1, 900, 0},
      {"zero flip-flops elsewhere: unknown", 45, {{643, 0}, {558, 700}}, -1, -1, 0},
      {"LUT-RAM cells count in twenties", 45, {{643, 800}, {648, 400}}, -1, 800, 20},
      {"fewer than 20 LUT-RAM cells", 45, {{643, 800}, {648, 19}}, -1, 800, 0},
      {"user limit of 0 LABs", 45, {{643, 800}, {642, 12}}, 0, 0, 0},
      {"user limit of 10 LABs, 20 registers and half a LUMTAB each", 45, {{643, 800}, {642, 12}}, 10, 200, 5},
      {"16 registers a LAB elsewhere", 2, {{643, 800}, {642, 12}}, 10, 160, 10},
  };
  for (const CASE& k : cases) {
    DESIGN d(k.family);
    d.set_counts(d.facade.device(), k.counts);
    // A limit of 0 is a real limit that leaves no registers or LUMTABs, so the test is for 0 or
    // more, not for non-zero.
    if (k.lab_limit >= 0) hdb_set_option(d.top, OPT_RAM_OPTION_LAB_LIMIT, k.lab_limit);
    SUTIL_DEVICE device(&d.facade);
    OPT_RAM_RESOURCE_CONSTRAINTS c(&device, &d.family_info, &d.facade, &d.hierarchy);
    EXPECT_EQ(c.get_device_regs(), k.regs) << k.what;
    EXPECT_EQ(c.get_device_lumtabs_stable(), k.lumtabs) << k.what;
  }
}

TEST(RamResourceConstraints, DeviceInfoTakesSmallBlocksWithoutLumtabs) {
  DESIGN d(45);
  // With neither LUMTABs nor LUT-RAM cells listed, the LUMTAB count is 0. The small count then
  // comes from the 50 small blocks, and the flag says so.
  d.set_counts(d.facade.device(), {{261, 50}, {262, 20}, {263, 4}});
  SUTIL_DEVICE device(&d.facade);
  OPT_RAM_RESOURCE_CONSTRAINTS c(&device, &d.family_info, &d.facade, &d.hierarchy);
  int large = 0, medium = 0, small = 0;
  bool small_is_block = false;
  // The first four arguments are outputs, in the order large, medium, small, flag; three of them
  // are plain ints, so a swap would still compile.
  opt_ram_set_device_info_based_on_constraints(large, medium, small, small_is_block, &c);
  EXPECT_EQ(std::vector<int>({large, medium, small}), std::vector<int>({4, 20, 50}));
  EXPECT_TRUE(small_is_block);

  MSG_D::set_channel_level("INFER", 2);
  host_record::clear();
  c.dump_constraints();
  EXPECT_EQ(debug_texts(), (std::vector<std::string>{"Device: The number of LEs in the device is -1.",
                                                     "Device: The number of LE Combs in the device is -1.",
                                                     "Device: The number of LE FFs in the device is -1.",
                                                     "Device: The number of FFs in the device is -1.",
                                                     "Device: The number of small RAMs in the device is 50.",
                                                     "Device: The number of medium RAMs in the device is 20.",
                                                     "Device: The number of large RAMs in the device is 4.",
                                                     "Device: The number of LUMTABs in the device is 0.",
                                                     "Device: The number of registers in the device is -1."}));
}

TEST(RamResourceConstraints, DeviceLegality) {
  MSG_D::set_channel_level("INFER", 2);
  DESIGN d(45);
  d.set_counts(d.facade.device(), {{262, 20}});
  // Copied before is_auto is set, so the device to choose is itself a fixed one with 20 medium
  // blocks.
  SUTIL_DEVICE_DESCRIPTION big = d.facade.device();
  big.name = "big";
  d.facade.device().is_auto = true;
  d.facade.device().auto_choices = {big};
  {
    // This device is changed from automatic to the chosen one by the call below. The scope keeps
    // it apart from the second device, which has to start from the altered facade.
    SUTIL_DEVICE device(&d.facade);
    bool verbose = true;
    EXPECT_TRUE(opt_ram_legal_device_with_ram(&d.facade, &device, &d.family_info, verbose));
    EXPECT_FALSE(device.is_auto_device());
    // Success leaves the flag alone; only a reported failure clears it.
    EXPECT_TRUE(verbose);
    EXPECT_TRUE(opt_ram_is_device_legal(&device, &d.family_info));
  }
  std::vector<std::string> lines = debug_texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Device was AUTO; changing to big"), lines.end());

  // An automatic device with nothing to choose fails; so does the setting being off, once verbose.
  d.facade.device().auto_choices.clear();
  // Built after the choices were emptied, so it is still automatic and has nothing to change to.
  SUTIL_DEVICE device(&d.facade);
  EXPECT_FALSE(opt_ram_check_and_set_device(&d.facade, &device, &d.family_info));
  cfg_set_value("opt_ram_get_largest_device_when_auto", "off");
  host_record::clear();
  bool verbose = true;
  // The first failure prints its line and clears verbose; the second fails silently. That is why
  // exactly one line is expected after two calls.
  EXPECT_FALSE(opt_ram_legal_device_with_ram(&d.facade, &device, &d.family_info, verbose));
  EXPECT_FALSE(opt_ram_legal_device_with_ram(&d.facade, &device, &d.family_info, verbose));
  EXPECT_FALSE(verbose);
  EXPECT_EQ(debug_texts(), std::vector<std::string>{
                               "Will not choose candidates; family or device info may be illegal, or family may not "
                               "have RAM"});
}

TEST(RamResourceConstraints, DefaultSectionSwitches) {
  DESIGN d(45);
  // On a fresh section neither option is set, and both count as off.
  EXPECT_TRUE(opt_ram_is_resource_aware_acf_var_off(&d.facade));
  EXPECT_TRUE(infer_timing_driven_synthesis_off(&d.facade));
  d.facade.get_default_section()->set_option(OPT_RAM_OPTION_RESOURCE_AWARE, 1);
  // An explicit 0 counts as off just like an unset option, while the 1 above turns only its own
  // switch on.
  d.facade.get_default_section()->set_option(OPT_RAM_OPTION_TIMING_DRIVEN_SYNTHESIS, 0);
  EXPECT_FALSE(opt_ram_is_resource_aware_acf_var_off(&d.facade));
  EXPECT_TRUE(infer_timing_driven_synthesis_off(&d.facade));
}
