// The design model's lifecycle, per-phase flags, family data, per-atom counters and LUT-RAM grid.
#include "amm_atom_mod_manager.h"
#include <memory>

#include "cdb_atom_node.h"
#include "cfg.h"
#include "design_fixture.h"
#include "dev_device.h"
#include "host_record.h"
#include "msg_debug.h"
#include "khd_root.h"
#include "phopt_anno.h"
#include "phopt_tdb_api.h"
#include "place_db.h"
#include "tdc_incr.h"

namespace {

using DesignModel = DESIGN_FIXTURE;

TEST_F(DesignModel, FirstInitKeepsItsPhaseAndDeleteIsSafeTwice) {
  b.lut("l", {b.out(b.input("a"))}, 0x2);
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
  PHOPT_DESIGN* first = init(PHOPT_STRATEGY_POST_QUENCH);
  ASSERT_NE(first, nullptr);
  // A second init with another phase returns the same object and leaves its phase alone. To change
  // phase, a caller has to call Delete first.
  EXPECT_EQ(init(PHOPT_STRATEGY_POST_APL_BLE), first);
  EXPECT_EQ(first->get_strategy(), PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_DESIGN::Delete();
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
  PHOPT_DESIGN::Delete();
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
}

// A LAB manager whose every LUT carries SLM data.
class SLM_LAB_MANAGER : public HOST_LAB_MANAGER {
 public:
  using HOST_LAB_MANAGER::HOST_LAB_MANAGER;
  // The null test comes first, so a null atom is answered with false and not dereferenced.
  bool lut_is_slm(const CDB_ATOM_NODE* atom) const override { return atom && atom->is_lcell_comb(); }
};

// The timing catch-up that ends the design model still sees it: here the LAB manager sets the SLM
// data of a new LUT aside across the rebuild.
TEST_F(DesignModel, FinalTimingCatchUpReachesTheDesignModel) {
  CDB_ATOM_NODE* lut = b.lut("l", {b.out(b.input("a"))}, 0x2);
  b.output("o", b.out(lut));
  auto owned = std::make_unique<SLM_LAB_MANAGER>(netlist());
  // Moving the unique_ptr hands over ownership but leaves the object where it is, so this pointer
  // stays good for reading the counter while the facade lives.
  SLM_LAB_MANAGER* mgr = owned.get();
  mgr->add_lab(1, 1);
  FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(owned), 1));
  cfg_set_value("phopt_use_tdc_taint", "on");
  init(PHOPT_STRATEGY_POST_QUENCH);
  // The notice leaves timing work pending, which Delete then has to catch up on.
  PHOPT_DESIGN::Get()->get_tdb_api()->notify_add_atom(lut);
  // Taken after the notice, so the difference covers what happens during Delete alone. With one
  // LUT in the netlist, one more deletion is expected.
  const int before = mgr->slm_delete_count();
  PHOPT_DESIGN::Delete();
  EXPECT_EQ(PHOPT_DESIGN::Get(), nullptr);
  EXPECT_EQ(mgr->slm_delete_count(), before + 1);
}

// A facade is installed on purpose: the null results show that this phase passes over an existing
// facade, not that there was none to find.
TEST_F(DesignModel, PostRouteHasNoFacadeNoLabManagerNoAnnotationAndTaints) {
  b.lut("l", {b.out(b.input("a"))}, 0x2);
  install_facade();
  // Read before init so that exactly one placement update can be laid to building the model.
  const int updates = PLACE_DB::get()->num_updates();
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_ROUTE);
  EXPECT_EQ(d->get_placer_facade(), nullptr);
  EXPECT_EQ(d->get_lab_mgr(), nullptr);
  EXPECT_FALSE(d->has_placer_facade());
  EXPECT_NE(d->get_route_info(), nullptr);
  EXPECT_EQ(PLACE_DB::get()->num_updates(), updates + 1);
  EXPECT_TRUE(d->get_tarv_mgr().is_initialized());
  EXPECT_EQ(d->get_tdb_api()->get_anno(), nullptr);
  EXPECT_TRUE(d->get_tdb_api()->is_taint_mode());
  EXPECT_TRUE(d->get_tdb_api()->is_post_route());
  EXPECT_EQ(d->get_tdb_api()->get_seen_attr(), nullptr);
}

// The counterpart of the post-route case: the installed LAB manager is the one handed out, and
// there is place information but no route information.
TEST_F(DesignModel, PhaseOneHasFacadeAnnotationAndTheSeenAttribute) {
  b.lut("l", {b.out(b.input("a"))}, 0x2);
  HOST_LAB_MANAGER* labs = install_facade();
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_APL_BLE);
  EXPECT_EQ(d->get_lab_mgr(), labs);
  EXPECT_TRUE(d->has_placer_facade());
  EXPECT_EQ(d->get_route_info(), nullptr);
  EXPECT_NE(d->get_place_info(), nullptr);
  PHOPT_TDB_API* t = d->get_tdb_api();
  EXPECT_NE(t->get_anno(), nullptr);
  EXPECT_FALSE(t->is_taint_mode());
  // A null attribute ends the test here, before the next line dereferences it.
  ASSERT_NE(t->get_seen_attr(), nullptr);
  EXPECT_EQ(t->get_seen_attr()->get_name(), "seen");
  EXPECT_TRUE(t->get_tdc_incr()->get_preserve_tainting());
}

// One row of phase and settings. A null string leaves the setting at its default, which is not the
// same as "off": after quench, the default for the all-stage setting gives the attribute and "off"
// takes it away.
struct SEEN_CASE {
  PHOPT_STRATEGY_TYPE phase;
  const char* all_stage;  // "phopt_u2b2_all_stage", null: unset
  const char* taint;      // "phopt_use_tdc_taint", null: unset
  bool seen;
};

class DesignModelSeen : public DESIGN_FIXTURE, public ::testing::WithParamInterface<SEEN_CASE> {};

TEST_P(DesignModelSeen, SeenAttributeFollowsPhaseAndSettings) {
  const SEEN_CASE& c = GetParam();
  // Settings go in before init, since the attribute is decided while the model is built.
  if (c.all_stage) cfg_set_value("phopt_u2b2_all_stage", c.all_stage);
  if (c.taint) cfg_set_value("phopt_use_tdc_taint", c.taint);
  b.lut("l", {b.out(b.input("a"))}, 0x2);
  install_facade();
  EXPECT_EQ(init(c.phase)->get_tdb_api()->get_seen_attr() != nullptr, c.seen);
}

// Both phases around APL keep the attribute even with the all-stage setting off. Taint mode
// removes it in the post-APL phase, and turning taint off brings it back after routing.
INSTANTIATE_TEST_SUITE_P(Cases, DesignModelSeen,
                         ::testing::Values(SEEN_CASE{PHOPT_STRATEGY_POST_APL_BLE, "off", nullptr, true},
                                           SEEN_CASE{PHOPT_STRATEGY_PRE_APL_BLE, "off", nullptr, true},
                                           SEEN_CASE{PHOPT_STRATEGY_POST_QUENCH, nullptr, nullptr, true},
                                           SEEN_CASE{PHOPT_STRATEGY_POST_QUENCH, "off", nullptr, false},
                                           SEEN_CASE{PHOPT_STRATEGY_POST_APL_BLE, nullptr, "on", false},
                                           SEEN_CASE{PHOPT_STRATEGY_POST_ROUTE, nullptr, "off", true}));

struct FAMILY_CASE {
  int family;
  int max_lut_inputs;
  bool preserve_tainting;  // phase 1
};

class DesignModelFamily : public DESIGN_FIXTURE, public ::testing::WithParamInterface<FAMILY_CASE> {};

TEST_P(DesignModelFamily, FamilyGivesLutInputsAndRules) {
  const FAMILY_CASE& c = GetParam();
  // The family has to be set before init, which takes the family data into the model.
  cfg_set_value("host_device_family", std::to_string(c.family).c_str());
  b.lut("l", {b.out(b.input("a"))}, 0x2);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_APL_BLE);
  EXPECT_EQ(d->get_internal_family_enum(), c.family);
  EXPECT_EQ(d->get_lut_max_data_ports(), c.max_lut_inputs);
  EXPECT_EQ(d->get_tdb_api()->get_tdc_incr()->get_preserve_tainting(), c.preserve_tainting);
  // With the report setting at its default, the family trait alone decides the answer.
  EXPECT_EQ(d->ccycle_report(), DEV_FAMILY_MANAGER::test_trait_of(c.family, 202));
}

// The expected input counts come from the same utility the device code offers, so the test checks
// agreement and not fixed numbers. Of the three families, 47 is the one that does not preserve
// tainting in this phase.
INSTANTIATE_TEST_SUITE_P(Cases, DesignModelFamily,
                         ::testing::Values(FAMILY_CASE{25, CUT_LCELL_UTIL::max_lutmask_inputs(25), true},
                                           FAMILY_CASE{47, CUT_LCELL_UTIL::max_lutmask_inputs(47), false},
                                           FAMILY_CASE{15, CUT_LCELL_UTIL::max_lutmask_inputs(15), true}));

TEST_F(DesignModel, CCycleReportNeedsSettingAndTrait) {
  int with_trait = 0;
  // The last family in the list that has the trait wins. Zero means none was found, and the test
  // stops there: a family without the trait would give the expected false whatever the setting.
  for (int f : {8, 15, 25, 45, 47, 56})
    if (DEV_FAMILY_MANAGER::test_trait_of(f, 202)) with_trait = f;
  ASSERT_NE(with_trait, 0) << "some family has the c-cycle trait";
  cfg_set_value("host_device_family", std::to_string(with_trait).c_str());
  cfg_set_value("phopt_rtm_enable_ccycle_report", "off");
  EXPECT_FALSE(init(PHOPT_STRATEGY_POST_QUENCH)->ccycle_report());
}

TEST_F(DesignModel, PartialReconfigurationFlagAndDebugLine) {
  MSG_D::set_channel_level("PHOPT", 2);
  KHD_ROOT::get()->add_partition("plain", "top|a", false);
  // The third argument marks the partition for partial reconfiguration. The plain partition beside
  // it shows that one marked partition among others is enough.
  KHD_ROOT::get()->add_partition("pr", "top|b", true);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(d->has_pr_partition());
  EXPECT_TRUE(d->disable_retime_in_pr());
  auto lines = host_record::debug_lines("PHOPT");
  // Calling front on an empty vector is undefined, so the test must stop here if nothing was
  // printed.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().text, "PHOPT retimer is disabled in Partial Reconfiguration");
}

TEST_F(DesignModel, NoPartitionAndRetimeInPrAllowedPrintsNothing) {
  // The level is above the 2 at which the retimer line is known to show, so an empty channel means
  // that nothing was printed.
  MSG_D::set_channel_level("PHOPT", 4);
  cfg_set_value("phopt_disable_retime_in_pr", "off");
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_FALSE(d->has_pr_partition());
  EXPECT_TRUE(host_record::debug_lines("PHOPT").empty());
  EXPECT_TRUE(d->is_post_route_full_reroute());
}

TEST_F(DesignModel, HighFanoutCountStartsAtOneAndForgetsDeletedAtoms) {
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("a"))}, 0x2);
  CDB_ATOM_NODE* m = b.lut("m", {b.out(b.input("c"))}, 0x2);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // The attribute does not exist until the first increment creates it; building the model is not
  // enough.
  EXPECT_EQ(AMM_ATOM_MOD_MANAGER::get(false)->find_attribute("phopt_hf_cnt"), nullptr);
  EXPECT_EQ(d->incr_hf_cnt(l), 1);
  EXPECT_EQ(d->incr_hf_cnt(l), 2);
  // Counts are kept per atom: after two increments of l, m still starts at 1.
  EXPECT_EQ(d->incr_hf_cnt(m), 1);
  auto* attr = dynamic_cast<AMM_ATOM_ATTR_SPARSE<int>*>(AMM_ATOM_MOD_MANAGER::get(false)->find_attribute("phopt_hf_cnt"));
  ASSERT_NE(attr, nullptr);
  // The atom is deleted through the model's own utility, and the sparse attribute drops its entry:
  // from two entries, l and m, to one. After this, l must not be used.
  d->get_amu()->delete_atom(l);
  EXPECT_EQ(attr->size(), 1u);
}

TEST_F(DesignModel, CCycleCountsAndDomainMaximum) {
  CDB_ATOM_NODE* a = b.lut("l", {b.out(b.input("x"))}, 0x2);
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // Reading a count that was never set gives 0 and must not create the attribute for that domain.
  // Each domain has its own attribute, with the domain number at the end of the name.
  EXPECT_EQ(d->get_ccycle_cnt(a, 7), 0);
  EXPECT_EQ(AMM_ATOM_MOD_MANAGER::get(false)->find_attribute("phopt_ccycle_cnt7"), nullptr);
  d->incr_ccycle_cnt(a, 3);
  d->incr_ccycle_cnt(a, 3);
  EXPECT_EQ(d->get_ccycle_cnt(a, 3), 2);
  EXPECT_EQ(d->get_max_ccycle_per_domain_map().at(3), 2);
  // Lowering a count does not lower the domain maximum. Two increments bring both to 2; setting
  // the count to 1 leaves the maximum at 2, so it records the highest value reached and not the
  // present one.
  d->set_ccycle_cnt(a, 3, 1);
  EXPECT_EQ(d->get_ccycle_cnt(a, 3), 1);
  EXPECT_EQ(d->get_max_ccycle_per_domain_map().at(3), 2);
  EXPECT_NE(AMM_ATOM_MOD_MANAGER::get(false)->find_attribute("phopt_ccycle_cnt3"), nullptr);
  // Setting a count to zero still enters the domain in the map. Otherwise at would throw for
  // domain 12.
  d->set_ccycle_cnt(a, 12, 0);
  EXPECT_EQ(d->get_max_ccycle_per_domain_map().at(12), 0);
}

// The first cell of the grid with the location type, (-1, -1) when none.
std::pair<int, int> cell_of_type(uint16_t type) {
  const FITCC_DEVICE* dev = DMGR_UTILITY::get_current_device()->get_fitcc_device();
  // Rows are scanned from y = 0 and each row from x = 0, looking at sub-location 0 alone. The
  // result is thus the same on each run for a given device.
  for (int y = 0; y < dev->get_ny(); ++y)
    for (int x = 0; x < dev->get_nx(); ++x)
      if (dev->get_physical_location_type(x, y, 0) == type) return {x, y};
  return {-1, -1};
}

TEST_F(DesignModel, LutRamGridDecidesLutRamCapableLocations) {
  const auto [lx, ly] = cell_of_type(645);
  const auto [px, py] = cell_of_type(7);
  const auto [ix, iy] = cell_of_type(651);
  // A failed search sets both coordinates to -1, so checking x is enough.
  ASSERT_GE(lx, 0);
  ASSERT_GE(px, 0);
  ASSERT_GE(ix, 0);
  // A second LUT-RAM-capable cell without a LUT-RAM atom.
  const FITCC_DEVICE* dev = DMGR_UTILITY::get_current_device()->get_fitcc_device();
  std::pair<int, int> free_cell{-1, -1};
  // The break leaves only the inner loop; the extra condition stops the outer one, so a later row
  // cannot replace the cell already found.
  for (int y = 0; y < dev->get_ny() && free_cell.first < 0; ++y)
    for (int x = 0; x < dev->get_nx(); ++x)
      if (dev->get_physical_location_type(x, y, 0) == 645 && (x != lx || y != ly)) {
        free_cell = {x, y};
        break;
      }
  ASSERT_GE(free_cell.first, 0);
  CDB_ATOM_NODE* ram = b.lutram("r", {b.out(b.input("a0"))}, b.out(b.input("w")), b.out(b.input("clk")));
  // The atom is placed before init so that the model sees an occupied cell when it is built.
  b.place(ram, static_cast<float>(lx), static_cast<float>(ly));
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_QUENCH);
  // Two cells of type 645 give different answers: the one holding the LUT-RAM refuses a logic cell
  // and the free one takes it. Type 7 accepts and type 651 refuses with no atom placed on either.
  EXPECT_FALSE(d->can_lcell_go_to_location(lx, ly));
  EXPECT_TRUE(d->can_lcell_go_to_location(free_cell.first, free_cell.second));
  EXPECT_TRUE(d->can_lcell_go_to_location(px, py));
  EXPECT_FALSE(d->can_lcell_go_to_location(ix, iy));
}

// The enabled flag and the filled set are separate expectations, since the feature can be on in a
// phase that does not collect the registers.
struct RFPAR_CASE {
  PHOPT_STRATEGY_TYPE phase;
  bool enabled;
  bool filled;
};

class DesignModelRfpar : public DESIGN_FIXTURE, public ::testing::WithParamInterface<RFPAR_CASE> {};

TEST_P(DesignModelRfpar, RoutingRegistersOfLabsCountOnlyAfterQuench) {
  const RFPAR_CASE& c = GetParam();
  cfg_set_value("host_rfpar_enabled", c.enabled ? "on" : "off");
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* t = b.ff("t", b.out(b.input("d")), b.out(clk));
  CDB_ATOM_NODE* plain = b.ff("p", b.out(b.input("e")), b.out(clk));
  // Just t gets the routing register implementation. The plain register sits in the same LAB as a
  // control and must not turn up in the set.
  t->set_phys_impl(DEV_PHYS_IMPL_TARV_FF);
  HOST_LAB_MANAGER* labs = install_facade();
  ASSERT_TRUE(labs->add_atom_to_lab(t, 0, 0, 1));
  ASSERT_TRUE(labs->add_atom_to_lab(plain, 0, 0, 2));
  PHOPT_DESIGN* d = init(c.phase);
  EXPECT_EQ(d->is_rfpar_enabled(), c.enabled);
  // Whole sets are compared, so an extra register fails the test just as a missing one does.
  EXPECT_EQ(d->get_rfpar_tarv_flops(), c.filled ? std::unordered_set<CDB_ATOM_NODE*>{t} : std::unordered_set<CDB_ATOM_NODE*>{});
}

// The set is filled after quench with the feature on. Turning the feature off empties it, and so
// does the earlier phase, although the flag still reads true there.
INSTANTIATE_TEST_SUITE_P(Cases, DesignModelRfpar,
                         ::testing::Values(RFPAR_CASE{PHOPT_STRATEGY_POST_QUENCH, true, true},
                                           RFPAR_CASE{PHOPT_STRATEGY_POST_QUENCH, false, false},
                                           RFPAR_CASE{PHOPT_STRATEGY_POST_APL_BLE, true, false}));

TEST_F(DesignModel, GidTypesAndUserStrings) {
  // The post-route phase is needed because the test asks for route information, which is null in
  // the phase after APL.
  PHOPT_DESIGN* d = init(PHOPT_STRATEGY_POST_ROUTE);
  const auto [x, y] = cell_of_type(7);
  // The last argument picks the position within the cell: here 0 gives a LUT position and 1 a
  // register position.
  const unsigned lut_gid = d->get_place_info()->get_global_id(0, x, y, 0);
  const unsigned reg_gid = d->get_place_info()->get_global_id(0, x, y, 1);
  // The all-ones id stands for no location: its type is 0 and it maps to (-1, -1).
  EXPECT_EQ(d->get_gid_type(0xFFFFFFFFu), 0);
  EXPECT_EQ(d->get_gid_type(lut_gid), DYGR_ELEMENT_LUT_POSITION);
  EXPECT_EQ(d->get_gid_type(reg_gid), DYGR_ELEMENT_REG_POSITION);
  const unsigned route_reg = d->get_route_info()->get_register_gid(x, y, 0);
  EXPECT_EQ(d->get_gid_type(route_reg), DYGR_ELEMENT_ROUTE_REGISTER);
  EXPECT_TRUE(d->is_tarv_gid(route_reg));
  EXPECT_FALSE(d->is_tarv_gid(lut_gid));
  // For a cell at x = 3, y = 5 the string would be "X3_Y5_N0".
  EXPECT_EQ(d->get_location_user_string(lut_gid), "X" + std::to_string(x) + "_Y" + std::to_string(y) + "_N0");
  int mx = 0, my = 0;
  d->MapGidToLocation(reg_gid, &mx, &my);
  EXPECT_EQ(std::make_pair(mx, my), std::make_pair(x, y));
  // The variables still hold the cell from the call before, so (-1, -1) shows that the call writes
  // its outputs for an invalid id too.
  d->MapGidToLocation(0xFFFFFFFFu, &mx, &my);
  EXPECT_EQ(std::make_pair(mx, my), std::make_pair(-1, -1));
  d->route_tarv_clocks();
  // The total is exactly 1, so nothing was committed before the clocks were routed.
  EXPECT_EQ(d->get_tarv_mgr().num_commits(), 1);
}

}  // namespace
