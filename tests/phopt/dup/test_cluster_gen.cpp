// Candidate LABs for an atom in a LAB: the distance scan and its order, the LUT-RAM and fence rules,
// the pulse-width rule of place-fixup recompiles and the placement-region tests.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../design/design_fixture.h"
#include "cga_interface.h"
#include "fitcc_design.h"
#include "phopt_cluster_gen.h"
#include "rapid_recompile_op.h"

namespace {

// Fixture for building a small LAB neighbourhood by hand and then asking a PHOPT_CLUSTER_GEN which
// LABs an atom may move to. SetUp creates the atom's own LAB at (10, 10), so distances in the
// tests are measured from there. Each test adds its LABs, atoms and constraints first, calls init,
// and only then builds the generator and drains it with labs().
class ClusterGen : public DESIGN_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    m_mgr = install_facade(0);
    m_own = m_mgr->add_lab(10, 10);
  }
  // A LUT in the LAB, placed at the LAB's cell.
  CDB_ATOM_NODE* lut_in(int lab, const std::string& name) {
    CDB_ATOM_NODE* l = b.lut(name, {b.out(b.input(name + "_i"))}, 0x2);
    put(l, lab);
    return l;
  }
  void put(CDB_ATOM_NODE* atom, int lab) {
    // Six slots go to each first index, so counter value 7 becomes (1, 1). A refused slot fails
    // the test here instead of leaving the atom silently outside the LAB.
    EXPECT_TRUE(m_mgr->add_atom_to_lab(atom, lab, m_next_slot / 6, m_next_slot % 6));
    ++m_next_slot;
    float x = 0, y = 0;
    // The atom takes the LAB's coordinates because the generator needs a placed atom as well as
    // LAB membership. If the LAB has no location, the atom's placement is left as it was.
    if (m_mgr->get_lab_location(lab, &x, &y)) b.place(atom, x, y);
  }
  void fence(CDB_ATOM_NODE* atom, int region) {
    FITCC_ENV::get()->get_design()->add_atom_location_constraint(
        atom->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_FLOATING_CONSTRAINT(region), 16384));
  }
  // Drains the generator in the order it hands out LABs. next_loc advances a cursor, so candidates
  // already taken by an earlier call are missing from the result.
  static std::vector<int> labs(PHOPT_CLUSTER_GEN& gen) {
    std::vector<int> out;
    int x = 0, y = 0, lab = -1;
    while (gen.next_loc(&x, &y, &lab)) out.push_back(lab);
    return out;
  }

  HOST_LAB_MANAGER* m_mgr = nullptr;
  int m_own = -1;
  // Shared by all LABs and never reset, so no two atoms of a test get the same slot pair,
  // whichever LABs they go to.
  int m_next_slot = 0;
};

TEST_F(ClusterGen, ModifiableLabsWithinTheDistanceNearestFirst) {
  CDB_ATOM_NODE* atom = lut_in(m_own, "a");
  // Exactly 50 away and still expected, so the distance limit is inclusive; the LAB at (10, 61) is
  // just past it.
  const int at_50 = m_mgr->add_lab(60, 10);
  m_mgr->add_lab(10, 61);  // 51 away
  const int at_10 = m_mgr->add_lab(20, 10);
  const int at_5 = m_mgr->add_lab(5, 10);
  const int fixed = m_mgr->add_lab(12, 10);
  m_mgr->set_lab_modifiable(fixed, false);
  m_mgr->add_lab(-1, -1);  // no location
  // Near enough to be chosen, so only the LUT-RAM put into it keeps it out.
  const int with_ram = m_mgr->add_lab(11, 11);
  put(b.lutram("ram", {b.out(b.input("a0"))}, b.out(b.input("w")), b.out(b.input("clk"))), with_ram);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_CLUSTER_GEN gen(atom, nullptr);
  const auto& c = gen.get_candidates();
  // The survivors lie 5, 10 and 50 away. The atom's own LAB, at distance 0, is not among them.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].dist, 5.0f);
  EXPECT_EQ(c[2].dist, 50.0f);
  int x = 0, y = 0, lab = -1;
  ASSERT_TRUE(gen.next_loc(&x, &y, &lab));
  EXPECT_EQ((std::vector<int>{x, y, lab}), (std::vector<int>{5, 10, at_5}));
  // One candidate was already consumed above, so only the remaining two are left, still nearest
  // first.
  EXPECT_EQ(labs(gen), (std::vector<int>{at_10, at_50}));
  EXPECT_FALSE(gen.next_loc(&x, &y, &lab));
  EXPECT_FALSE(gen.ok_lab(with_ram, -1));
}

TEST_F(ClusterGen, EqualDistancesKeepBothCandidates) {
  CDB_ATOM_NODE* atom = lut_in(m_own, "a");
  const int left = m_mgr->add_lab(7, 10);
  const int up = m_mgr->add_lab(10, 13);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_CLUSTER_GEN gen(atom, nullptr);
  const std::vector<int> got = labs(gen);
  // Both LABs are 3 away, so their relative order is left open and the results are compared as
  // sets. An ordering that treated equal distances as duplicates would lose one of them.
  EXPECT_EQ(std::set<int>(got.begin(), got.end()), (std::set<int>{left, up}));
}

TEST_F(ClusterGen, NoCandidatesWithoutPlacementOrLab) {
  CDB_ATOM_NODE* unplaced = lut_in(m_own, "u");
  // Still a member of its LAB, but a negative coordinate marks it as unplaced. The second atom is
  // the reverse: placed, yet in no LAB. Either condition alone must give an empty list, even with
  // a LAB one cell away.
  b.place(unplaced, -1.0f, 10.0f);
  CDB_ATOM_NODE* outside = b.lut("o", {b.out(b.input("o_i"))}, 0x2);
  b.place(outside, 10.0f, 10.0f);
  m_mgr->add_lab(11, 10);
  init(PHOPT_STRATEGY_POST_QUENCH);
  EXPECT_TRUE(PHOPT_CLUSTER_GEN(unplaced, nullptr).get_candidates().empty());
  EXPECT_TRUE(PHOPT_CLUSTER_GEN(outside, nullptr).get_candidates().empty());
}

TEST_F(ClusterGen, FenceRegionsOfAtomPartnerAndLabAtoms) {
  FMAIN_DERVO_REGION_LIST* regions = FITCC_ENV::get()->get_dervo_region_list();
  // Both fences cover the same rectangle, which contains every LAB here, so location excludes
  // nothing and only the identity of the region decides.
  const int ra = regions->add_region(true, {{0, 0, 100, 100}});
  const int rb = regions->add_region(true, {{0, 0, 100, 100}});
  const int plain = m_mgr->add_lab(11, 10);
  const int other_fence = m_mgr->add_lab(12, 10);
  fence(lut_in(other_fence, "x"), rb);
  const int same_fence = m_mgr->add_lab(13, 10);
  fence(lut_in(same_fence, "y"), ra);
  struct CASE {
    int atom_region;
    int partner_region;  // -2: no partner
    std::vector<int> labs;
  };
  // A region of -1 means the atom has no fence. An unfenced atom may join any of the three LABs,
  // while one in ra may join an empty LAB or one holding ra atoms, but not one holding rb atoms.
  // When atom and partner differ, including fenced against unfenced, no LAB is left. The expected
  // LABs are listed by distance: 1, 2, then 3.
  const std::vector<CASE> cases{
      {-1, -2, {plain, other_fence, same_fence}},
      {-1, -1, {plain, other_fence, same_fence}},
      {ra, -2, {plain, same_fence}},
      {ra, ra, {plain, same_fence}},
      {ra, rb, {}},
      {ra, -1, {}},
      {-1, rb, {}},
  };
  std::vector<std::pair<CDB_ATOM_NODE*, CDB_ATOM_NODE*>> atoms;
  for (size_t i = 0; i < cases.size(); ++i) {
    CDB_ATOM_NODE* a = lut_in(m_own, "a" + std::to_string(i));
    if (cases[i].atom_region >= 0) fence(a, cases[i].atom_region);
    CDB_ATOM_NODE* p = nullptr;
    if (cases[i].partner_region != -2) {
      p = lut_in(m_own, "p" + std::to_string(i));
      if (cases[i].partner_region >= 0) fence(p, cases[i].partner_region);
    }
    atoms.emplace_back(a, p);
  }
  init(PHOPT_STRATEGY_POST_QUENCH);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    PHOPT_CLUSTER_GEN gen(atoms[i].first, atoms[i].second);
    EXPECT_EQ(labs(gen), cases[i].labs);
  }
}

TEST_F(ClusterGen, RegionBoxAndPolygonLimitTheLabs) {
  FMAIN_DERVO_REGION_LIST* regions = FITCC_ENV::get()->get_dervo_region_list();
  // The two boxes together span 8 to 14 in both x and y, but the L-shaped union leaves corners of
  // that span uncovered. At (9, 13), y is above the first box and x is left of the second, so
  // passing the bounding box alone is not enough.
  const int poly = regions->add_region(false, {{8, 8, 12, 10}, {11, 10, 14, 14}});
  CDB_ATOM_NODE* atom = lut_in(m_own, "a");
  FITCC_ENV::get()->get_design()->add_atom_location_constraint(
      atom->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_FLOATING_CONSTRAINT(poly), 16384));
  const int in_first = m_mgr->add_lab(8, 9);
  // The far corner of the second box, which shows that region borders are inclusive.
  const int in_second = m_mgr->add_lab(14, 14);
  m_mgr->add_lab(9, 13);   // inside the region's box, outside both of its boxes
  m_mgr->add_lab(15, 10);  // outside the region's box
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_CLUSTER_GEN gen(atom, nullptr);
  EXPECT_EQ(labs(gen), (std::vector<int>{in_first, in_second}));
}

TEST_F(ClusterGen, PartnerBoundsTightenTheRegionBox) {
  CDB_ATOM_NODE* atom = lut_in(m_own, "a");
  CDB_ATOM_NODE* partner = lut_in(m_own, "p");
  CDB_ATOM_NODE* free_partner = lut_in(m_own, "f");
  FITCC_DESIGN* fd = FITCC_ENV::get()->get_design();
  // The two boxes overlap only partly, so each one supplies some of the final bounds: the larger
  // of the lower limits (3, 1) and the smaller of the upper limits (15, 12).
  fd->add_atom_location_constraint(atom->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(2, 1, 15, 13), 0));
  fd->add_atom_location_constraint(partner->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(3, 0, 16, 12), 0));
  // On the partner's upper bound, y = 12, and still allowed. The next two LABs satisfy the atom's
  // own box and fail only because of the partner.
  const int inside = m_mgr->add_lab(14, 12);
  m_mgr->add_lab(14, 13);  // above the partner's region
  m_mgr->add_lab(2, 10);   // left of the partner's region
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_CLUSTER_GEN gen(atom, partner);
  int r[4];
  gen.get_region_constraint(&r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ((std::vector<int>(r, r + 4)), (std::vector<int>{3, 1, 15, 12}));
  EXPECT_EQ(labs(gen), (std::vector<int>{inside}));
  // A partner without a constraint must not loosen or clear the box, so the atom's own limits come
  // back unchanged.
  PHOPT_CLUSTER_GEN alone(atom, free_partner);
  alone.get_region_constraint(&r[0], &r[1], &r[2], &r[3]);
  EXPECT_EQ((std::vector<int>(r, r + 4)), (std::vector<int>{2, 1, 15, 13}));
}

// ---------------------------------------------------------------- pulse widths

class ClusterGenPulseWidth : public ClusterGen {
 protected:
  // Describes one flip-flop of a case. Kind 0 leaves the pulse-width data unset on the flip-flop
  // instead of writing a zero.
  struct REG {
    const char* clock;
    int kind;
    bool clear = false;  // asynchronous clear from the shared reset
  };
  // Creates the flip-flop without putting it in a LAB, so a test can offer it to a LAB it does not
  // belong to. The running number keeps names unique across cases.
  CDB_ATOM_NODE* reg(const REG& r) {
    const std::string name = "r" + std::to_string(m_regs++);
    CDB_ATOM_NODE* ff = b.ff(name, b.out(b.input(name + "_d")), clock(r.clock), nullptr, r.clear ? clock("rst") : nullptr);
    if (r.kind) cga_current_interface()->set_enum_data(ff, CGA_ENUM_PULSE_WIDTH, r.kind);
    return ff;
  }
  // Returns one net per name, creating the input pin on first use. Registers naming the same clock
  // must share the same net, otherwise the "same pair again" case would see two different clocks.
  // The reset goes through the same map, so all cleared registers share it.
  CDB_ATOM_OTERM* clock(const std::string& name) {
    auto it = m_clocks.find(name);
    if (it == m_clocks.end()) it = m_clocks.emplace(name, b.out(b.input(name))).first;
    return it->second;
  }
  int m_regs = 0;
  std::map<std::string, CDB_ATOM_OTERM*> m_clocks;
};

TEST_F(ClusterGenPulseWidth, PlaceFixupKeepsClockPairsOfALabWithinThePulseWidthRules) {
  struct CASE {
    REG atom;
    std::vector<REG> lab;
    bool ok;
  };
  // Each row offers one register to a LAB already holding the others. In the sixth row, the kind-2
  // registers on a and b would pass by themselves, as the fifth row shows, but the kind-3 register
  // on c makes the LAB illegal.
  const std::vector<CASE> cases{
      {{"a", 3}, {{"b", 3}}, false},                 // a second pair of kind 3
      {{"a", 3}, {{"a", 3}}, true},                  // the same pair again
      {{"a", 0}, {{"a", 3}}, false},                 // the same pair with another kind
      {{"a", 2}, {{"b", 2}, {"c", 2}}, false},       // three pairs of kind 2
      {{"a", 2}, {{"b", 2}}, true},                  // two pairs of kind 2
      {{"a", 2}, {{"b", 2}, {"c", 3}}, false},       // two of kind 2 beside one of kind 3
      {{"a", 3}, {{"a", 3, true}}, false},           // mixed clears with a kind-3 pair
      {{"a", 0}, {{"b", 0, true}}, true},            // mixed clears, nothing of kind 2 or 3
      {{"a", 2}, {{"b", 2, true}}, false},           // mixed clears with two of kind 2
  };
  std::vector<std::pair<CDB_ATOM_NODE*, int>> tries;
  for (const CASE& c : cases) {
    // Each case gets a LAB of its own, at x = 20, 21 and so on, so registers of one case cannot
    // affect another.
    const int lab = m_mgr->add_lab(20 + static_cast<int>(tries.size()), 20);
    for (const REG& r : c.lab) put(reg(r), lab);
    tries.emplace_back(reg(c.atom), lab);
  }
  CDB_ATOM_NODE* lut = lut_in(m_own, "l");
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(true);
  init(PHOPT_STRATEGY_POST_QUENCH);
  // The generator is built for an unrelated LUT, since ok_pulse_width takes the atom and the LAB
  // as arguments.
  PHOPT_CLUSTER_GEN gen(lut, nullptr);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(gen.ok_pulse_width(tries[i].first, tries[i].second), cases[i].ok);
  }
  // With no atom, or one that is not a flip-flop, there is no clock pair to add, so even the LAB
  // that refused the first case accepts it.
  EXPECT_TRUE(gen.ok_pulse_width(nullptr, tries[0].second));
  EXPECT_TRUE(gen.ok_pulse_width(lut, tries[0].second));
  // Outside place-fixup recompiles every flip-flop may go anywhere.
  PHOPT_DESIGN::Delete();
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(false);
  init(PHOPT_STRATEGY_POST_QUENCH);
  // The same register and LAB as the refused first case, so the changed recompile setting alone
  // accounts for the different answer.
  EXPECT_TRUE(gen.ok_pulse_width(tries[0].first, tries[0].second));
}

TEST_F(ClusterGenPulseWidth, KindThreeFlopIsNoCandidateForALabWithAnotherKindThreePair) {
  CDB_ATOM_NODE* ff = reg({"a", 3});
  put(ff, m_own);
  const int clash = m_mgr->add_lab(11, 10);
  put(reg({"b", 3}), clash);
  const int fine = m_mgr->add_lab(12, 10);
  put(reg({"b", 0}), fine);
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(true);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_CLUSTER_GEN gen(ff, nullptr);
  // Checks that the candidate scan itself applies the rule. The clashing LAB is nearer, at
  // distance 1, yet is dropped, while the one at distance 2 stays because its register on clock b
  // has kind 0.
  EXPECT_EQ(labs(gen), (std::vector<int>{fine}));
}

}  // namespace
