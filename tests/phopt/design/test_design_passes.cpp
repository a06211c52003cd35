// The design-wide passes of the design model: pulse-width repair, global ids of LAB slots, A2C
// dedicated-disable markings, merging router duplicates, clock-region constraints, the cluster
// load and the c-cycle report; and the point box they use.
#include <memory>

#include "a2c_interface.h"
#include "cdb_atom_logical_port.h"
#include "cdb_netlist_fingerprint.h"
#include "cfg.h"
#include "cga_interface.h"
#include "design_fixture.h"
#include "dev_device.h"
#include "dygr_die_info.h"
#include "fitcc_design.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_bbox.h"
#include "rapid_recompile_op.h"
#include "rtm_generic_database.h"
#include "tdc_clock_util.h"

namespace {

// Fixture for the design-wide passes: a LAB manager, one clock shared by the registers of reg(),
// and helpers to read back pulse widths and PHOPT lines. A test fills the netlist and LABs first
// and calls design() after that, because design() builds the model over what is there and starts
// the window that lines() reads.
class DesignPasses : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    // Several tests compare PHOPT lines word for word, so the channel level is raised before any
    // pass can print.
    MSG_D::set_channel_level("PHOPT", 3);
    m_mgr = install_facade(3);
    m_clk = b.out(b.input("clk"));
  }
  void TearDown() override {
    // PHOPT_AMU was given a raw pointer to the upkeep object, so it goes first. The upkeep was
    // built on the design model, so it goes before the base class tears down the rest.
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    DESIGN_FIXTURE::TearDown();
  }

  // A register with data d (a fresh input when null), the shared clock and the given enable,
  // put in LAB `lab` at (ale, frag), with pulse width w (0: none).
  CDB_ATOM_NODE* reg(const std::string& name, int lab, int ale, int frag, int w = 0, CDB_ATOM_OTERM* ena = nullptr,
                     CDB_ATOM_OTERM* d = nullptr) {
    CDB_ATOM_NODE* ff = b.ff(name, d ? d : b.out(b.input(name + "_d")), m_clk, ena);
    // With w == 0 nothing is written at all, which differs from a stored width of 0, the value a
    // reset leaves behind.
    if (w) cga_current_interface()->set_enum_data(ff, CGA_ENUM_PULSE_WIDTH, w);
    // EXPECT is used because the fatal ASSERT macros can only stand in functions returning void.
    EXPECT_TRUE(m_mgr->add_atom_to_lab(ff, lab, ale, frag));
    return ff;
  }
  // Returns -1 when the register carries no width entry, so a test can tell a width reset to 0
  // from one that was never set.
  static int width(const CDB_ATOM_NODE* ff) {
    int w = -1;
    return cga_current_interface()->get_enum_data(ff, CGA_ENUM_PULSE_WIDTH, &w) ? w : -1;
  }
  // The module channel's lines since the design model was built.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    // The recorder holds the whole PHOPT history. Starting at m_first_line keeps messages printed
    // during setup and model construction out of the exact-match checks.
    const auto all = host_record::debug_lines("PHOPT");
    for (size_t i = m_first_line; i < all.size(); ++i) out.push_back(all[i].text);
    return out;
  }
  bool has_line(const std::string& text) {
    for (const std::string& l : lines())
      if (l == text) return true;
    return false;
  }
  // Builds the chain model, upkeep, AMU in that order, as each step takes a pointer to the one
  // before. The strategy is what the model is built for; load_clusters() takes its own as an
  // argument.
  PHOPT_DESIGN* design(PHOPT_STRATEGY_TYPE strategy = PHOPT_STRATEGY_POST_QUENCH) {
    PHOPT_DESIGN* d = init(strategy);
    m_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(d);
    PHOPT_AMU::Init(false, m_upkeep.get());
    // Taken last, so that lines printed by the three steps above are not counted as output of the
    // pass under test.
    m_first_line = host_record::debug_lines("PHOPT").size();
    return d;
  }

  HOST_LAB_MANAGER* m_mgr = nullptr;
  CDB_ATOM_OTERM* m_clk = nullptr;
  std::unique_ptr<PHOPT_AMU_DESIGN_UPKEEP> m_upkeep;
  size_t m_first_line = 0;
};

// ---------------------------------------------------------------- point box

TEST(PhoptBbox, FirstPointSetsTheBoxLaterPointsWidenIt) {
  // The first point has to overwrite all four bounds. A box that simply grew from (0, 0) would
  // report a minimum x of 0 here instead of 4.
  PHOPT_BBOX box;
  box.add_point(4.0f, 1.0f);
  EXPECT_EQ(box.m_count, 1);
  EXPECT_EQ(box.m_min_x, 4.0f);
  EXPECT_EQ(box.m_max_y, 1.0f);
  box.add_point(2.0f, 3.0f);
  // (3, 2) lies inside the box spanned by (4, 1) and (2, 3), so it raises only the count: m_count
  // counts points added, not times the box grew.
  box.add_point(3.0f, 2.0f);
  EXPECT_EQ(box.m_count, 3);
  EXPECT_EQ(box.m_min_x, 2.0f);
  EXPECT_EQ(box.m_max_x, 4.0f);
  EXPECT_EQ(box.m_min_y, 1.0f);
  EXPECT_EQ(box.m_max_y, 3.0f);
  // The two-coordinate constructor must leave the same state as an empty box after one
  // add_point().
  const PHOPT_BBOX one(5.0f, 6.0f);
  EXPECT_EQ(one.m_count, 1);
  EXPECT_EQ(one.m_min_y, 6.0f);
}

// ---------------------------------------------------------------- pulse widths

TEST_F(DesignPasses, OverSubscribedPulseWidthGroupsLoseTheirWidths) {
  // Five groups, one register each, by clock enable: widths 2, 3, 2, 2, 3 in slot order.
  const int widths[] = {2, 3, 2, 2, 3};
  // Slot order decides who keeps a width. Groups 0 and 2 take the two places for width 2 and group
  // 1 the single place for width 3; groups 3 and 4 come later and find their width used up.
  std::vector<CDB_ATOM_NODE*> ffs;
  for (int g = 0; g < 5; ++g)
    ffs.push_back(reg("r" + std::to_string(g), 0, g, 1, widths[g], b.out(b.input("e" + std::to_string(g)))));
  // A second register of the first group in the same ALE keeps the group's single width.
  CDB_ATOM_NODE* r0b = reg("r0b", 0, 0, 2, 2, ffs[0]->get_input_term_by_type(DB_ENA)->get_source());
  // A nonzero value makes the clearing visible: when a register loses its pulse width, this second
  // setting has to go to 0 with it.
  cga_current_interface()->set_enum_data(ffs[3], CGA_ENUM_DATA_120, 7);
  design()->reset_pulse_width(false);
  EXPECT_EQ(width(ffs[0]), 2);
  // r0b shares the enable of group 0 and so adds no group. If registers were counted instead, r0
  // and r0b would use up width 2 and ffs[2] would be reset.
  EXPECT_EQ(width(r0b), 2);
  EXPECT_EQ(width(ffs[1]), 3);
  EXPECT_EQ(width(ffs[2]), 2);
  EXPECT_EQ(width(ffs[3]), 0);  // third width-2 group
  EXPECT_EQ(width(ffs[4]), 0);  // second width-3 group
  int companion = -1;
  // The read must succeed: the entry is kept with the value 0, not removed.
  ASSERT_TRUE(cga_current_interface()->get_enum_data(ffs[3], CGA_ENUM_DATA_120, &companion));
  EXPECT_EQ(companion, 0);
  EXPECT_TRUE(has_line("Reset pulse widths for lab 0"));
}

// Both widths would fit by count, one group of width 2 and one of width 3, so what triggers the
// reset here is the mixture inside one group. The pass does not pick a winner: both registers go
// to 0.
TEST_F(DesignPasses, GroupWithTwoWidthsIsResetWhole) {
  CDB_ATOM_OTERM* e = b.out(b.input("e"));
  CDB_ATOM_NODE* a = reg("a", 0, 0, 1, 2, e);
  CDB_ATOM_NODE* c = reg("c", 0, 0, 2, 3, e);
  // Same LAB and clock as a and c, but without an enable. It shows that the reset stops at the
  // group and does not spread over the LAB.
  CDB_ATOM_NODE* other = reg("other", 0, 1, 1, 2);  // no enable: its own group
  // Shares clock and enable with a and c. Were groups formed across LABs, its width 3 would be
  // reset together with theirs.
  CDB_ATOM_NODE* elsewhere = reg("elsewhere", 1, 0, 1, 3, e);  // same group in another LAB
  design()->reset_pulse_width(false);
  EXPECT_EQ(width(a), 0);
  EXPECT_EQ(width(c), 0);
  EXPECT_EQ(width(other), 2);
  EXPECT_EQ(width(elsewhere), 3);
  EXPECT_TRUE(has_line("Reset pulse widths for lab 0"));
  // The message is printed per LAB, and only for a LAB in which something was reset.
  EXPECT_FALSE(has_line("Reset pulse widths for lab 1"));
}

TEST_F(DesignPasses, LocalClockModeResetsOnlyLocallyClockedGroups) {
  CDB_ATOM_OTERM* local = b.out(b.input("lclk"));
  CDB_ATOM_NODE* global_ff = reg("g", 0, 0, 1, 2);
  // The global type is set on this register's own clock input, not on the net, so other registers
  // driven by m_clk stay unmarked.
  global_ff->get_input_term_by_type(DB_CLOCK)->set_global_signal_type(1);
  // l1 and l2 share a clock and have no enable, so they form one group, with widths 2 and 3.
  CDB_ATOM_NODE* l1 = b.ff("l1", b.out(b.input("d1")), local);
  CDB_ATOM_NODE* l2 = b.ff("l2", b.out(b.input("d2")), local);
  cga_current_interface()->set_enum_data(l1, CGA_ENUM_PULSE_WIDTH, 2);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(l1, 0, 1, 1));
  ASSERT_TRUE(m_mgr->add_atom_to_lab(l2, 0, 1, 2));
  // l2 gets its width after it was put in the LAB, l1 before. The order makes no difference, since
  // the pass reads the widths when it runs.
  cga_current_interface()->set_enum_data(l2, CGA_ENUM_PULSE_WIDTH, 3);
  // An unclocked register belongs to no group and is left alone.
  CDB_ATOM_NODE* unclocked = b.ff("u", b.out(b.input("du")), nullptr);
  cga_current_interface()->set_enum_data(unclocked, CGA_ENUM_PULSE_WIDTH, 2);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(unclocked, 0, 2, 1));
  // The argument true selects the local-clock mode; the other direct calls in these tests pass
  // false.
  design()->reset_pulse_width(true);
  EXPECT_EQ(width(global_ff), 2);
  EXPECT_EQ(width(l1), 0);
  EXPECT_EQ(width(l2), 0);
  EXPECT_EQ(width(unclocked), 2);
}

TEST_F(DesignPasses, NothingMarkedPrintsNothing) {
  // A single register with a single width needs no repair, so LAB 0 must not produce a line
  // either.
  reg("a", 0, 0, 1, 2);
  CDB_ATOM_NODE* un = reg("un", 2, 0, 1, 2, b.out(b.input("e")));
  // Reuses the enable of un, so the two form one group with widths 2 and 3. In a modifiable LAB
  // that group would be reset.
  CDB_ATOM_NODE* un2 = reg("un2", 2, 0, 2, 3, un->get_input_term_by_type(DB_ENA)->get_source());
  m_mgr->set_lab_modifiable(2, false);
  design()->reset_pulse_width(false);
  EXPECT_EQ(width(un2), 3);  // mixed widths, but the LAB may not be modified
  EXPECT_TRUE(lines().empty());
}

// ---------------------------------------------------------------- global ids

struct GID_CASE {
  // Value given to phopt_post_route_full_reroute.
  bool full;
  // Whether the id of a register that the pass leaves where it was must also appear among the
  // vetoed locations.
  bool expect_unchanged_vetoed;
};

class DesignPassesGid : public DesignPasses, public ::testing::WithParamInterface<GID_CASE> {};

// Checks two results of assign_gid(): the id written into each atom, and the set of locations
// handed to RAPID_RECOMPILE_OP as vetoed. An atom whose id changes contributes both its old and
// its new id in either mode; atoms that stay put contribute only under full reroute.
TEST_P(DesignPassesGid, LabSlotsGetTheirGlobalIds) {
  cfg_set_value("phopt_post_route_full_reroute", GetParam().full ? "on" : "off");
  const DYGR_PLACE_INFO* place = DMGR_UTILITY::get_current_device()->get_die_info()->get_place_info();
  CDB_ATOM_NODE* moved = reg("moved", 0, 0, 1);
  // Not touched again after placement, so its id already matches its slot. It is the unchanged
  // case that the parameter is about.
  CDB_ATOM_NODE* kept = reg("kept", 0, 1, 1);
  CDB_ATOM_NODE* lut = b.lut("lut", {b.out(moved)}, 0x1);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(lut, 0, 2, 0));
  CDB_ATOM_NODE* fixed = reg("fixed", 2, 0, 1);
  m_mgr->set_lab_modifiable(2, false);
  // A LUT-RAM LAB is treated as unmodifiable for the vetoes; the LUT-RAM itself gets no new id.
  CDB_ATOM_NODE* ram = b.lutram("ram", {b.out(b.input("ad"))}, b.out(b.input("wd")), m_clk);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(ram, 1, 3, 0));
  const unsigned ram_gid = place->get_global_id(0, 2, 1, 3);
  // The LUT-RAM stands in ALE 3, fragment 0, yet is given the id of position 3. An id derived from
  // its slot would use 3 * 6 + 0 = 18, so a rewrite by the pass would show.
  ram->set_location_index(ram_gid);
  // The register sits at a stale id (as after routing moved it); the LUT had none.
  const unsigned stale = place->get_global_id(0, 3, 1, 5);
  // The stale id lies in another column (x = 3, while LAB 0 is at x = 1), so it cannot be mistaken
  // for an id of the register's own LAB.
  moved->set_location_index(stale);
  lut->set_location_index(DEV_ILLEGAL_GLOBAL_ID);
  const unsigned fixed_gid = fixed->get_location_index();
  design()->assign_gid();

  // The last argument is the position within the LAB, ale * 6 + frag. The register at (0, 1) gives
  // 1 and the LUT at (2, 0) gives 12.
  const unsigned moved_gid = place->get_global_id(0, 1, 1, 1);
  const unsigned lut_gid = place->get_global_id(0, 1, 1, 12);
  EXPECT_EQ(moved->get_location_index(), moved_gid);
  // The element kind must be written with the index: register position for a flip-flop, LUT
  // position for a LUT.
  EXPECT_EQ(moved->get_location_element(), DYGR_ELEMENT_REG_POSITION);
  EXPECT_EQ(lut->get_location_index(), lut_gid);
  EXPECT_EQ(lut->get_location_element(), DYGR_ELEMENT_LUT_POSITION);
  EXPECT_EQ(fixed->get_location_index(), fixed_gid);
  // The register adds two ids, the new one and the stale one it left. The LUT adds only its new
  // id, because the illegal id it had before is no location to veto.
  std::set<unsigned> expected = {moved_gid, stale, lut_gid};
  EXPECT_EQ(ram->get_location_index(), ram_gid);
  if (GetParam().full) {
    expected.insert(fixed_gid);  // unmodifiable LAB
    expected.insert(ram_gid);    // LAB holding a LUT-RAM
  }
  if (GetParam().expect_unchanged_vetoed) expected.insert(kept->get_location_index());
  // Compared as a whole set, so an extra vetoed location fails the test just as a missing one
  // does.
  EXPECT_EQ(RAPID_RECOMPILE_OP::get_vetoed_locations(), expected);
}

INSTANTIATE_TEST_SUITE_P(Reroute, DesignPassesGid, ::testing::Values(GID_CASE{true, true}, GID_CASE{false, false}),
                         [](const auto& info) { return std::string(info.param.full ? "Full" : "Partial"); });

// a and c form one group with widths 2 and 3. Nothing here calls reset_pulse_width(), so a width
// of 0 shows that assign_gid() ran the repair itself.
TEST_F(DesignPasses, AssignGidEndsWithThePulseWidthRepair) {
  CDB_ATOM_OTERM* e = b.out(b.input("e"));
  CDB_ATOM_NODE* a = reg("a", 0, 0, 1, 2, e);
  reg("c", 0, 0, 2, 3, e);
  design()->assign_gid();
  EXPECT_EQ(width(a), 0);
}

// ---------------------------------------------------------------- A2C dedicated disable

TEST_F(DesignPasses, InferDedicatedDisableMarksInputsWithPreviousDirectives) {
  // r in fragment 1 drives the data input of its pulsed pair p in fragment 2; q, r2 likewise in
  // fragments 4 and 5 but without a directive; s is pulsed and fed by r but sits in another ALE.
  CDB_ATOM_NODE* r = reg("r", 0, 0, 1);
  // The pass needs all of this together: a pulse width on p, its data input driven by the register
  // in the other fragment of the pair, and a previous directive for that input. r2 and s each lack
  // one of these.
  CDB_ATOM_NODE* p = reg("p", 0, 0, 2, 2, nullptr, b.out(r));
  CDB_ATOM_NODE* q = reg("q", 0, 0, 4);
  CDB_ATOM_NODE* r2 = reg("r2", 0, 0, 5, 2, nullptr, b.out(q));
  CDB_ATOM_NODE* s = reg("s", 0, 1, 2, 2, nullptr, b.out(r));
  // Directives are keyed by the logical port of the input term. The entry for r2 exists but its
  // list is empty, so finding a key is not enough: the directive itself must be in the list.
  auto directives = std::make_unique<RAPID_RECOMPILE_A2C_DIRECTIVES>();
  (*directives)[cdb_get_logical_port(p->get_input_term_by_type(DB_FF_DATA))] = {"dedicated_disable"};
  (*directives)[cdb_get_logical_port(r2->get_input_term_by_type(DB_FF_DATA))] = {};
  (*directives)[cdb_get_logical_port(s->get_input_term_by_type(DB_FF_DATA))] = {"dedicated_disable"};
  // Ownership passes to RAPID_RECOMPILE_OP, and the local pointer is null from here on.
  RAPID_RECOMPILE_OP::set_previous_a2c_directives(std::move(directives));
  PHOPT_DESIGN* d = design();

  d->infer_dedicated_disable();  // no A2C instance: nothing
  EXPECT_FALSE(d->has_a2c_metadata(p->get_input_term_by_type(DB_FF_DATA)));

  // Switched on after the model was built, yet the next call acts on it: presence is checked on
  // each call, not remembered from construction.
  A2C_INTERFACE::set_present(true);
  d->infer_dedicated_disable();
  EXPECT_TRUE(d->has_a2c_metadata(p->get_input_term_by_type(DB_FF_DATA)));
  EXPECT_FALSE(d->has_a2c_metadata(r2->get_input_term_by_type(DB_FF_DATA)));
  EXPECT_FALSE(d->has_a2c_metadata(s->get_input_term_by_type(DB_FF_DATA)));
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0], "Infer dedicated-disable for iterm " + d->get_name(p->get_input_term_by_type(DB_FF_DATA)));

  d->infer_dedicated_disable();  // already marked: no second line
  // The pass may be repeated safely, because an input that already has its mark is passed over
  // without a message.
  EXPECT_EQ(lines().size(), 1u);
}

// Two registers in a fragment pair that take DB_SDATA from the same driver must agree on the mark.
// Pair a/c has one driver and only c marked, so a gains the mark. Pair x/y has two drivers, so the
// mark on x stays its own.
TEST_F(DesignPasses, RepairSdataDedicatedDisable) {
  CDB_ATOM_OTERM* shared = b.out(b.input("sd"));
  CDB_ATOM_NODE* a = reg("a", 0, 0, 1);
  CDB_ATOM_NODE* c = reg("c", 0, 0, 2);
  CDB_ATOM_NODE* x = reg("x", 0, 1, 4);
  CDB_ATOM_NODE* y = reg("y", 0, 1, 5);
  netlist()->connect(a->get_or_add_iterm(DB_SDATA), shared);
  netlist()->connect(c->get_or_add_iterm(DB_SDATA), shared);
  netlist()->connect(x->get_or_add_iterm(DB_SDATA), shared);
  netlist()->connect(y->get_or_add_iterm(DB_SDATA), b.out(b.input("other")));
  PHOPT_DESIGN* d = design();
  // The marks are set through the model, so this can come only after design().
  d->set_a2c_metadata(c->get_input_term_by_type(DB_SDATA));
  d->set_a2c_metadata(x->get_input_term_by_type(DB_SDATA));

  d->repair_sdata_dedicated_disable();
  EXPECT_TRUE(d->has_a2c_metadata(a->get_input_term_by_type(DB_SDATA)));
  EXPECT_FALSE(d->has_a2c_metadata(y->get_input_term_by_type(DB_SDATA)));  // different drivers
  // One line for a alone: c and x were marked before the call, and y is left as it was.
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0], "Repair dedicated-disable at iterm " + d->get_name(a->get_input_term_by_type(DB_SDATA)));
}

// ---------------------------------------------------------------- router duplicates

TEST_F(DesignPasses, RouterDuplicatesMergeIntoTheirPartner) {
  CDB_ATOM_OTERM* d_in = b.out(b.input("d"));
  // orig and dup share a fragment pair, data driver and clock, and neither has an enable. That
  // agreement is what allows the merge.
  CDB_ATOM_NODE* orig = reg("q", 0, 0, 1, 0, nullptr, d_in);
  CDB_ATOM_NODE* dup = reg("q~DUPLICATE", 0, 0, 2, 0, nullptr, d_in);
  // This LUT reads both registers, so after the merge two of its inputs have the same source.
  CDB_ATOM_NODE* load = b.lut("load", {b.out(dup), b.out(orig)}, 0x6);
  b.output("o", b.out(dup));
  // Exactly "DUPLICATE" is not a router copy, though it could merge with its partner.
  CDB_ATOM_NODE* plain = reg("DUPLICATE", 0, 1, 4, 0, nullptr, d_in);
  CDB_ATOM_NODE* p2 = reg("p2", 0, 1, 5, 0, nullptr, d_in);
  b.output("o2", b.out(plain));
  b.output("o3", b.out(p2));
  design()->merge_router_duplicates();
  // The duplicate leaves the netlist once its loads have moved to the partner.
  EXPECT_EQ(netlist()->find_atom_by_name("q~DUPLICATE"), nullptr);
  EXPECT_NE(netlist()->find_atom_by_name("DUPLICATE"), nullptr);
  EXPECT_EQ(load->get_input_term_by_type(DB_DATAA)->get_source(), b.out(orig));
  EXPECT_EQ(netlist()->find_atom_by_name("o")->get_input_term_by_type(DB_DATAIN)->get_source(), b.out(orig));
  // The count of 1 also shows that the register named DUPLICATE was not merged silently.
  EXPECT_TRUE(has_line("Merged 1 router duplicated registers"));
}

struct MERGE_CASE {
  const char* name;
  // The variants are told apart by this number alone; name only appears in failure messages.
  int variant;  // 0 other data driver, 1 other clock enable, 2 inverted clock, 3 no partner
};

class DesignPassesMergeRefused : public DesignPasses, public ::testing::WithParamInterface<MERGE_CASE> {};

// Each variant breaks one condition for merging. The refusal must come before any edit, since the
// fingerprint has to match the one taken at the start.
TEST_P(DesignPassesMergeRefused, NetlistUnchanged) {
  const int v = GetParam().variant;
  CDB_ATOM_OTERM* d_in = b.out(b.input("d"));
  CDB_ATOM_NODE* orig = nullptr;
  // Variant 3 leaves orig null, so the later uses of it are guarded by the variant or by a null
  // check.
  if (v != 3)
    orig = reg("q", 0, 0, 1, 0, v == 1 ? b.out(b.input("e")) : nullptr, v == 0 ? b.out(b.input("d2")) : d_in);
  CDB_ATOM_NODE* dup = reg("q~DUPLICATE", 0, 0, 2, 0, nullptr, d_in);
  // Gives dup an enable too. Both registers then have the input, and only its driver differs, so
  // testing for the presence of an enable would not tell them apart.
  if (v == 1) netlist()->connect(dup->get_or_add_iterm(DB_ENA), b.out(b.input("e2")));
  // Both clock inputs still have the same driver. Only the inversion on the partner's input
  // differs, so comparing sources alone would wrongly allow the merge.
  if (v == 2) orig->get_input_term_by_type(DB_CLOCK)->set_inverted(true);
  b.output("o", b.out(dup));
  if (orig) b.output("oq", b.out(orig));
  const std::string before = cdb_netlist_fingerprint(*netlist());
  PHOPT_DESIGN* d = design();
  EXPECT_FALSE(d->merge_ale_registers(dup)) << GetParam().name;
  // Null is accepted and counts as nothing merged.
  EXPECT_FALSE(d->merge_ale_registers(nullptr));
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before) << GetParam().name;
  d->merge_router_duplicates();
  // The summary line is printed even when the count is 0.
  EXPECT_TRUE(has_line("Merged 0 router duplicated registers"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DesignPassesMergeRefused,
                         ::testing::Values(MERGE_CASE{"partner data driven elsewhere", 0},
                                           MERGE_CASE{"partner enable driven elsewhere", 1},
                                           MERGE_CASE{"partner clock inverted", 2}, MERGE_CASE{"no partner", 3}),
                         [](const auto& info) { return "Variant" + std::to_string(info.param.variant); });

// A merge has to be reversible through the change tree: going back to the marker restores the
// connections, the removed register and its place in the LAB.
TEST_F(DesignPasses, MergeUnderAMarkerIsUndone) {
  CDB_ATOM_OTERM* d_in = b.out(b.input("d"));
  CDB_ATOM_NODE* orig = reg("q", 0, 0, 4, 0, nullptr, d_in);
  CDB_ATOM_NODE* dup = reg("q~DUPLICATE", 0, 0, 5, 0, nullptr, d_in);
  b.output("o", b.out(dup));
  b.output("oq", b.out(orig));
  PHOPT_DESIGN* d = design();
  const std::string before = cdb_netlist_fingerprint(*netlist());
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* m = tree->get_marker();
  // ASSERT, because if the merge were refused the comparison after the undo would pass without
  // testing anything.
  ASSERT_TRUE(d->merge_ale_registers(dup));
  EXPECT_EQ(netlist()->find_atom_by_name("o")->get_input_term_by_type(DB_DATAIN)->get_source(), b.out(orig));
  // Going back does the undoing. The marker is released only afterwards, as goto_marker() still
  // needs it.
  tree->goto_marker(m);
  tree->free_marker(m);
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), before);
  int ale = -1, frag = -1;
  // The LAB manager keeps the position, so it is checked apart from the netlist fingerprint. The
  // old dup pointer is used again here: undoing brings back the same node.
  EXPECT_EQ(m_mgr->get_lab(dup, &ale, &frag), 0);
  EXPECT_EQ(frag, 5);
}

// ---------------------------------------------------------------- clock regions

TEST_F(DesignPasses, GlobalSignalLoadsAreLockedToTheirLoadBox) {
  // The loads of the clock stand at (2, 3) and (5, 1). Taking minimum and maximum per axis gives
  // the box (2, 1) to (5, 3), which is neither LAB's own position.
  m_mgr->set_lab_location(0, 2.0f, 3.0f);
  m_mgr->set_lab_location(1, 5.0f, 1.0f);
  CDB_ATOM_NODE* a = reg("a", 0, 0, 1);
  CDB_ATOM_NODE* c = reg("c", 1, 0, 1);
  CDB_ATOM_NODE* local = reg("local", 2, 0, 1);
  // A load in a LAB without a location adds no point but is constrained like the others.
  const int unplaced_lab = m_mgr->add_lab(-1, 0);
  CDB_ATOM_NODE* unplaced = reg("unplaced", unplaced_lab, 0, 1);
  // If the missing location of this LAB were taken as x = -1, the box would start at -1 and not at
  // 2.
  unplaced->get_input_term_by_type(DB_CLOCK)->set_global_signal_type(1);
  a->get_input_term_by_type(DB_CLOCK)->set_global_signal_type(1);
  // Types 1 and 2 both count as global. The three loads hang on one clock net, so they share one
  // box in spite of the different types.
  c->get_input_term_by_type(DB_CLOCK)->set_global_signal_type(2);
  local->get_input_term_by_type(DB_CLOCK)->set_global_signal_type(3);  // type 3 is not global
  design()->infer_clock_region_constraints();
  const FITCC_DESIGN* fd = FITCC_ENV::get()->get_design();
  for (const CDB_ATOM_NODE* atom : {a, c, unplaced}) {
    const FMAIN_LOCATION_CONSTRAINT* lc = fd->get_atom_location_constraint(atom);
    ASSERT_NE(lc, nullptr);
    EXPECT_EQ(lc->get_source(), 32768);
    EXPECT_EQ(lc->get_locked_constraint(), FMAIN_LOCKED_CONSTRAINT(2, 1, 5, 3));
  }
  EXPECT_EQ(fd->get_atom_location_constraint(local), nullptr);
}

// ---------------------------------------------------------------- cluster load

TEST_F(DesignPasses, ClusterMeansIgnoreAtomsWithoutEarlyPlacement) {
  CDB_ATOM_NODE* a = reg("a", 0, 0, 1);
  CDB_ATOM_NODE* c = reg("c", 0, 0, 2);
  CDB_ATOM_NODE* loose = b.lut("loose", {b.out(a)}, 0x1);
  // An atom can belong to a LAB without having a slot in it. Such a member still counts towards
  // the mean.
  ASSERT_TRUE(m_mgr->add_atom_to_lab(loose, 0, -1, -1));
  // Only a (2, 4) and loose (4, 2) count: x = (2 + 4) / 2 = 3 and y = (4 + 2) / 2 = 3. With c
  // included, y would be (4 + 9 + 2) / 3 = 5.
  b.place(a, 2.0f, 4.0f);
  b.place(c, -1.0f, 9.0f);  // not placed early
  b.place(loose, 4.0f, 2.0f);
  CDB_ATOM_NODE* n1 = reg("n1", 1, 0, 1);
  CDB_ATOM_NODE* n2 = reg("n2", 1, 0, 2);
  b.place(n1, -1.0f, -1.0f);
  // A valid y does not rescue an atom with a negative x, so LAB 1 has nothing to average and no
  // division by zero may follow.
  b.place(n2, -2.0f, 3.0f);
  PHOPT_DESIGN* d = design(PHOPT_STRATEGY_POST_LEGALIZER);
  // The argument decides the direction of the copy, here from atoms to LABs, although the model
  // was built for another strategy.
  d->load_clusters(PHOPT_STRATEGY_POST_CLUSTER);
  float x = 0, y = 0;
  ASSERT_TRUE(m_mgr->get_lab_location(0, &x, &y));
  EXPECT_EQ(x, 3.0f);
  EXPECT_EQ(y, 3.0f);
  // c did not contribute to the mean but receives it all the same, so the whole cluster ends at
  // one point.
  for (const CDB_ATOM_NODE* atom : {a, c, loose}) {
    EXPECT_EQ(atom->get_eplace_x(), 3.0f);
    EXPECT_EQ(atom->get_eplace_y(), 3.0f);
  }
  // The LAB whose atoms all have negative coordinates keeps its place and its atoms theirs.
  ASSERT_TRUE(m_mgr->get_lab_location(1, &x, &y));
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(n1->get_eplace_x(), -1.0f);
  EXPECT_EQ(n2->get_eplace_x(), -2.0f);
  EXPECT_EQ(n2->get_eplace_y(), 3.0f);
  EXPECT_EQ(m_mgr->lchip_hook_count(), 0);
}

struct CLUSTER_CASE {
  PHOPT_STRATEGY_TYPE strategy;
  const char* use_lchip;
  // Whether the LAB location overwrites the coordinates of the atom.
  bool copies;
  // Expected number of lchip hook calls after a single load.
  int hooks;
};

class DesignPassesClusters : public DesignPasses, public ::testing::WithParamInterface<CLUSTER_CASE> {};

// The opposite direction to the cluster means: the LAB at (4, 2) is the source and the atom at (9,
// 9) the target. The two start apart, so a copy and no copy give different results.
TEST_P(DesignPassesClusters, LabLocationsCopiedIntoAtoms) {
  cfg_set_value("phopt_use_lchip", GetParam().use_lchip);
  m_mgr->set_lab_location(1, 4.0f, 2.0f);
  CDB_ATOM_NODE* a = reg("a", 1, 0, 1);
  b.place(a, 9.0f, 9.0f);
  PHOPT_DESIGN* d = design();
  d->load_clusters(GetParam().strategy);
  EXPECT_EQ(a->get_eplace_x(), GetParam().copies ? 4.0f : 9.0f);
  EXPECT_EQ(a->get_eplace_y(), GetParam().copies ? 2.0f : 9.0f);
  EXPECT_EQ(m_mgr->lchip_hook_count(), GetParam().hooks);
}

INSTANTIATE_TEST_SUITE_P(Strategies, DesignPassesClusters,
                         ::testing::Values(CLUSTER_CASE{PHOPT_STRATEGY_POST_QUENCH, "on", true, 1},
                                           CLUSTER_CASE{PHOPT_STRATEGY_POST_LEGALIZER, "off", true, 0},
                                           CLUSTER_CASE{PHOPT_STRATEGY_POST_APL_BLE, "on", false, 0},
                                           CLUSTER_CASE{PHOPT_STRATEGY_PRE_APL_BLE, "on", false, 0}),
                         [](const auto& info) {
                           // Test names within a suite must be unique. The last two cases both use
                           // "on", so the strategy number is what separates them.
                           return "Strategy" + std::to_string(info.param.strategy) + "Lchip" + info.param.use_lchip;
                         });

// ---------------------------------------------------------------- c-cycle report

TEST_F(DesignPasses, CcycleReportAddsToTheHostDatabase) {
  CDB_ATOM_NODE* a = reg("a", 0, 0, 1);
  CDB_ATOM_OTERM* clk2 = b.out(b.input("clk2"));
  // Clocked by a second clock so that there are two clock domains, one with a count and one
  // without.
  b.ff("z", b.out(a), clk2);
  PHOPT_DESIGN* d = design();
  TDC_CLOCK_UTIL* clocks = tdc_get_clock_util();
  const std::vector<int> ids = clocks->get_clock_domain_ids();
  ASSERT_EQ(ids.size(), 2u);
  const std::string name0 = clocks->get_clock_domain_name(ids[0]);
  const std::string name1 = clocks->get_clock_domain_name(ids[1]);
  // The names serve as table keys. Equal names would merge the two domains and make the checks
  // below meaningless.
  ASSERT_NE(name0, name1);
  d->set_ccycle_cnt(a, ids[0], 4);
  d->set_ccycle_cnt(a, ids[1], 0);  // a domain with count 0 is skipped

  RTM_GENERIC_DATABASE existing;
  // Seeds the key of the first domain, so that adding can be told from overwriting: 3 + 4 = 7.
  existing.get_int_table()[name0] = 3;
  existing.get_int_table()["untouched"] = 9;
  rtm_write_to_generic_rtm_db(&existing);
  d->report_ccycle_count_per_domain();

  const RTM_GENERIC_DATABASE* db = rtm_get_generic_rtm_db();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->get_int_table().find(name0)->value(), 7);
  EXPECT_EQ(db->get_int_table().find("untouched")->value(), 9);
  // A skipped domain gets no entry at all, not an entry of 0.
  EXPECT_FALSE(db->get_int_table().find(name1));
  // The printed number is the count from this design, 4, and not the stored total of 7.
  EXPECT_EQ(lines(), std::vector<std::string>{"c-cycle count of " + name0 + " is 4"});
}

// The design model reports when it goes (family 25 reports c-cycles).
TEST_F(DesignPasses, CcycleReportAtTeardownCreatesTheDatabaseWhenNoneExists) {
  CDB_ATOM_NODE* a = reg("a", 0, 0, 1);
  PHOPT_DESIGN* d = design();
  // Deleting the model reports only when this switch is on, so it is a precondition of the test.
  ASSERT_TRUE(d->ccycle_report());
  const std::vector<int> ids = tdc_get_clock_util()->get_clock_domain_ids();
  ASSERT_EQ(ids.size(), 1u);
  const std::string name = tdc_get_clock_util()->get_clock_domain_name(ids[0]);
  d->set_ccycle_cnt(a, ids[0], 2);
  ASSERT_EQ(rtm_get_generic_rtm_db(), nullptr);
  // Nothing calls the report directly; deleting the model triggers it. The domain name was copied
  // into a string beforehand for the lookup that follows.
  PHOPT_DESIGN::Delete();
  ASSERT_NE(rtm_get_generic_rtm_db(), nullptr);
  EXPECT_EQ(rtm_get_generic_rtm_db()->get_int_table().find(name)->value(), 2);
}

}  // namespace
