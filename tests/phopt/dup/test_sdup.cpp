// Sector duplication of the emulation write-back register: one locked copy per clock sector in the
// first phase, then in the post-quench phase every load moves to its sector's copy (the master keeps
// its own sector's loads); loads of a sector without a copy stay on the master; the result is proven
// equivalent by berkeley-abc.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "cdb_atom_netlist.h"
#include "cfg.h"
#include "clk_block_db.h"
#include "dev_device.h"
#include "dup_hub_design.h"
#include "fitcc_design.h"
#include "fmain_location_constraint.h"
#include "hdb_derived_option.h"
#include "msg_debug.h"
#include "phopt_sdup.h"
#include "test_support.h"

namespace {

// Runs sector duplication on a hub register with 400 loads and checks the netlist after each
// phase. SetUp builds the design, marks the hub and saves the untouched netlist as the reference
// for the closing equivalence checks. Each test calls phase() before running PHOPT_SDUP; the
// netlist lives on between phases, so the copies made in the first are the input of the second.
// Copies are recognised by name and the hub by pointer, and sector_of() maps both registers and
// loads to clock sectors, so that drivers and loads can be compared.
class SectorDup : public APPLY_FIXTURE {
 protected:
  void SetUp() override {
    APPLY_FIXTURE::SetUp();
    std::string error;
    m_design = build_dup_hub_design(b, 400, 1, &error);
    ASSERT_TRUE(error.empty()) << error;
    // Option 612 on the hub is what gives the run a master: with it cleared, the last test gets no
    // copies.
    HDB_DERIVED_OPTION::set_option("hub", 612, "ON");
    cfg_set_value("phopt_emulation_flow", "on");
    m_before = dup_write_blif(*netlist(), "sdup_before.blif");
    m_clk = CLK::obtain_block_db(DMGR_UTILITY::get_current_device(), false);
    ASSERT_NE(m_clk, nullptr);
  }
  void TearDown() override {
    HDB_DERIVED_OPTION::clear_option("hub", 612);
    APPLY_FIXTURE::TearDown();
  }
  // Drops the previous phase's objects before init() builds new ones on the same netlist. Clearing
  // the records last means that later message counts cover this phase alone.
  void phase(PHOPT_STRATEGY_TYPE type) {
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    PHOPT_DESIGN::Delete();
    init(type);
    start_editing();
    MSG_D::set_channel_level("PHOPT", 2);
    host_record::clear();
  }
  std::vector<CDB_ATOM_NODE*> copies() {
    std::vector<CDB_ATOM_NODE*> out;
    for (CDB_ATOM_NODE* a : netlist()->get_atoms())
      if (a->is_ff() && a->get_name().find("EMULATION_WB_FLOP") != std::string::npos) out.push_back(a);
    return out;
  }
  std::pair<int, int> sector_of(const CDB_ATOM_NODE* a) const {
    int x = -1, y = -1;
    // A failed lookup is reported but does not stop the test, since ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(a->get_eplace_location(&x, &y));
    return m_clk->get_sector_containing_device_coord(x, y, true);
  }

  DUP_HUB_DESIGN m_design;
  std::string m_before;
  CLK::BLOCK_DB* m_clk = nullptr;
};

TEST_F(SectorDup, OneLockedCopyPerSectorThenEveryLoadOnItsSectorsCopy) {
  phase(PHOPT_STRATEGY_POST_APL_BLE);
  EXPECT_TRUE(PHOPT_SDUP(nullptr).Run());
  const int sectors = m_clk->get_nx() * m_clk->get_ny();
  std::vector<CDB_ATOM_NODE*> made = copies();
  ASSERT_EQ(static_cast<int>(made.size()), sectors);
  std::map<std::pair<int, int>, int> per_sector;
  for (CDB_ATOM_NODE* c : made) {
    const std::pair<int, int> s = sector_of(c);
    ++per_sector[s];
    int xl, yl, xh, yh;
    m_clk->get_dygr_clock_region_for_sector(s.first, s.second, &xl, &yl, &xh, &yh);
    // The halving is done on integers before the cast: bounds 0 and 25 give 12, not 12.5.
    EXPECT_EQ(c->get_eplace_x(), static_cast<float>((xl + xh) / 2));
    EXPECT_EQ(c->get_eplace_y(), static_cast<float>((yl + yh) / 2));
    const FMAIN_LOCATION_CONSTRAINT* lc = FITCC_ENV::get()->get_design()->get_atom_location_constraint(c->get_id());
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(lc->get_source(), FMAIN_LOCATION_CONSTRAINT::SOURCE_OPTIMISER);
    // The lock ends one short of the region's upper bounds, so a region from 0 to 20 is locked to
    // 0 to 19.
    EXPECT_EQ(lc->get_locked_constraint(), FMAIN_LOCKED_CONSTRAINT(xl, yl, xh - 1, yh - 1));
    const HDB_DERIVED_OPTION* o = HDB_DERIVED_OPTION::get_single_option(c->get_instance_name(), 612, true);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->get_bool_value());
    // Fed like the master.
    EXPECT_EQ(c->get_input_term_by_type(DB_FF_DATA)->get_source(),
              m_design.hub->get_input_term_by_type(DB_FF_DATA)->get_source());
  }
  // There are as many copies as sectors, so equally many distinct sectors means exactly one copy
  // in each.
  EXPECT_EQ(static_cast<int>(per_sector.size()), sectors);

  phase(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(PHOPT_SDUP(nullptr).Run());
  // The copy in the master's own sector is gone; every load sits in its driver's sector.
  EXPECT_EQ(static_cast<int>(copies().size()), sectors - 1);
  const std::pair<int, int> own = sector_of(m_design.hub);
  size_t loads = 0;
  for (CDB_ATOM_NODE* a : netlist()->get_atoms()) {
    if (!a->is_ff() || !(a == m_design.hub || a->get_name().find("EMULATION_WB_FLOP") != std::string::npos)) continue;
    const std::pair<int, int> s = a == m_design.hub ? own : sector_of(a);
    for (const CDB_ATOM_ITERM* t : a->get_output_term_by_type(10)->get_raw_fanout()) {
      EXPECT_EQ(sector_of(t->get_my_node()), s) << a->get_name();
      ++loads;
    }
  }
  // The sector check above would also pass if a load had lost its driver; the sum rules that out.
  EXPECT_EQ(loads, 400u);
  EXPECT_TRUE(phopt_debug_lines("Writeback flop ").empty());
  // The total covers all 400 loads, so those the hub drives in its own sector are counted too.
  EXPECT_EQ(phopt_debug_lines("Total reconnections done : 400").size(), 1u);
  dup_expect_equivalent(m_before, *netlist());
}

// A sector without a copy (as a sector whose clock region's centre is (0, 0) gets none) keeps its
// loads on the master, without an internal error.
TEST_F(SectorDup, LoadsOfASectorWithoutCopyStayOnTheMaster) {
  phase(PHOPT_STRATEGY_POST_APL_BLE);
  EXPECT_TRUE(PHOPT_SDUP(nullptr).Run());
  const std::pair<int, int> own_before = sector_of(m_design.hub);
  std::pair<int, int> gone{-1, -1};
  for (CDB_ATOM_NODE* c : copies()) {
    // The hub serves its own sector, so removing that copy would not leave loads without a local
    // driver.
    if (sector_of(c) == own_before) continue;
    // The sector is read before the node is deleted, and the deletion must come before phase()
    // discards the current PHOPT_AMU.
    gone = sector_of(c);
    PHOPT_AMU::Get()->delete_node(c);
    break;
  }
  ASSERT_NE(gone.first, -1);
  phase(PHOPT_STRATEGY_POST_QUENCH);
  // The steps are called one by one instead of through Run(), so the failed verification can be
  // seen and redistribution still shown to succeed after it.
  PHOPT_SDUP sdup(nullptr);
  sdup.PopulateEmulationFlops();
  EXPECT_FALSE(sdup.VerifySectorFlopLocationConstraint());
  EXPECT_EQ(phopt_debug_lines("Missing writeback flop in Sector").size(), 1u);
  EXPECT_TRUE(sdup.RedistributeEmulationFlopFanouts());
  int kept = 0;
  for (const CDB_ATOM_ITERM* t : m_design.hub->get_output_term_by_type(10)->get_raw_fanout())
    kept += sector_of(t->get_my_node()) == gone;
  // At least one load must lie in the emptied sector, or the test would prove nothing about the
  // fallback.
  EXPECT_GT(kept, 0);
  EXPECT_EQ(phopt_debug_lines("No writeback flop in Sector").size(), 1u);
  EXPECT_TRUE(host_record::internal_errors().empty());
  dup_expect_equivalent(m_before, *netlist());
}

TEST_F(SectorDup, NothingWithoutTheFlowSwitchOrWithoutAMaster) {
  cfg_set_value("phopt_emulation_flow", "off");
  phase(PHOPT_STRATEGY_POST_APL_BLE);
  EXPECT_TRUE(PHOPT_SDUP(nullptr).Run());
  EXPECT_TRUE(copies().empty());
  cfg_set_value("phopt_emulation_flow", "on");
  HDB_DERIVED_OPTION::clear_option("hub", 612);
  // The switch is on again and the phase is unchanged, so the missing option alone accounts for
  // the absence of copies.
  EXPECT_TRUE(PHOPT_SDUP(nullptr).Run());
  EXPECT_TRUE(copies().empty());
  // Records were last cleared in phase(), so this covers both runs.
  EXPECT_TRUE(phopt_debug_lines().empty());
}

}  // namespace
