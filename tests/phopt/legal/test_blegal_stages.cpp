// The bump legaliser beyond the first pack: the relaxed stage, the original-LAB recovery, the
// control-signal test of families 15 and 47, the order of several LABs and the atoms never bumped.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "blegal_fixture.h"
#include "amm_atom_attr_sparse.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "dev_device.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_format.h"
#include "phopt_amu.h"
#include "phopt_blegal.h"
#include "phopt_ctree.h"

namespace {

using SLOTS = std::vector<CDB_ATOM_NODE*>;

// Both helpers edit the netlist and the LAB contents, and the tests here call them before start(),
// so the design model and the timing are set up on the finished placement. Moves made after
// start() go through PHOPT_AMU instead.
class BlegalStages : public BLEGAL_FIXTURE {
 protected:
  // A LUT reading d that drives an output pin, standing at (x, 1).
  CDB_ATOM_NODE* lut(const std::string& name, float x) {
    CDB_ATOM_NODE* l = b.lut(name, {m_d}, 0x1);
    b.output("o_" + name, b.out(l));
    b.place(l, x, 1.0f);
    return l;
  }
  // Fills LAB 0 with 20 LUTs; the new LUT "x" from LAB 2 then has no free slot there.
  std::vector<CDB_ATOM_NODE*> fill_lab0() {
    std::vector<CDB_ATOM_NODE*> luts;
    // Two LUTs go on each of ten ALEs, at fragments 0 and 3: k = 7 lands on ALE 3, fragment 3.
    for (int k = 0; k < 20; ++k) {
      CDB_ATOM_NODE* l = lut("l" + std::to_string(k), 1.0f);
      // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
      // stand in a function that returns one.
      EXPECT_TRUE(m_mgr->add_atom_to_lab(l, 0, k / 2, (k % 2) * 3));
      luts.push_back(l);
    }
    return luts;
  }
};

// Runs the same call twice on one state: first without a caller map, which must fail and restore
// the LAB, then with one, which opens the relaxed stage.
TEST_F(BlegalStages, RelaxedStageMovesOutTheNewAtomWhenNothingMayBeBumped) {
  std::vector<CDB_ATOM_NODE*> luts = fill_lab0();
  CDB_ATOM_NODE* x = lut("x", 3.0f);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(x, 2, 0, 0));
  start();
  AMM_ATOM_ATTR_SPARSE<int> blacklist("bump_blacklist", nullptr);
  // Depth 1 would allow a bump, but with all 20 LUTs listed there is no candidate left, so x can
  // neither find a slot nor make one.
  for (CDB_ATOM_NODE* l : luts) blacklist.set(l, 1);
  // With -1 for ALE and fragment, x belongs to LAB 0 but holds no slot. The snapshot below
  // therefore holds just the 20 LUTs, and both calls must leave it unchanged.
  PHOPT_AMU::Get()->move_to_lab(x, 0, -1, -1);
  const SLOTS before = slots(0);
  const std::string id = std::to_string(x->get_id());

  // Without a caller map the preserving stage's failure is final.
  {
    PHOPT_BLEGAL legal(&blacklist);
    EXPECT_FALSE(legal.legalize(0, 1, nullptr, nullptr, 0));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Try legalize cluster 0 to preserve timing (1 new atoms)",
                                                 "  Atom " + id + " failed.", "Legalize to preserve timing failed"}));
    EXPECT_EQ(slots(0), before);
    // The failed call takes back its own edits, not the move made before it: x is still in LAB 0
    // and the second call can start from there.
    EXPECT_EQ(m_mgr->get_lab(x, nullptr, nullptr), 0);
  }
  // With one, no timing refusal happened: only the move-out is tried, and it succeeds.
  host_record::clear();
  const PHOPT_WNS_MAP caller = tdb_api()->get_wns_map();
  PHOPT_BLEGAL legal(&blacklist);
  EXPECT_TRUE(legal.legalize(0, 1, nullptr, &caller, 0));
  EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
  EXPECT_EQ(slots(0), before);
  // Either neighbour will do; what matters is that x has left LAB 0, while the 20 LUTs kept their
  // slots.
  const int moved_to = m_mgr->get_lab(x, nullptr, nullptr);
  EXPECT_TRUE(moved_to == 1 || moved_to == 2) << moved_to;
  const std::vector<std::string> got = lines();
  // The preserving stage runs again first and gives the same three lines as above, so the relaxed
  // stage starts at index 3.
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[3], "Try legalize with relaxed timing (1 atoms)");
  EXPECT_EQ(got[4], "Skip bump-legalize because no previous timing failure.");
  EXPECT_EQ(got[5], "Try move-out atom " + id + " with relaxed timing");
  // rfind with position 0 is a prefix test; the figures after "(local: " are left out of the
  // comparison.
  EXPECT_EQ(got[6].rfind("  Atom " + id + " move-out succeeded (local: ", 0), 0u) << got[6];
  EXPECT_EQ(got[7], "Legalize with relaxed timing succeeded");
}

// LAB 0 holds three LUT/flip-flop half-ALEs on three clocks (one too many) and a new LUT: the
// move-out of the new LUT leaves the LAB illegal. Recovery moves one packed pair out; without it
// everything is undone.
class BlegalRecovery : public BlegalStages, public ::testing::WithParamInterface<bool> {};

TEST_P(BlegalRecovery, OriginalLabRecoveryMovesHalfAlesOutUntilTheLabIsLegal) {
  {
    const bool recover = GetParam();
    std::vector<CDB_ATOM_NODE*> pairs;
    for (int k = 0; k < 3; ++k) {
      // The suffix gives the two parameter runs different atom names: "p0r" with recovery, "p0n"
      // without.
      const std::string n = std::to_string(k) + (recover ? "r" : "n");
      CDB_ATOM_NODE* l = lut("p" + n, 1.0f);
      CDB_ATOM_NODE* f = b.ff("f" + n, b.out(l), b.out(b.input("c" + n)));
      b.output("of" + n, b.out(f));
      b.place(f, 1.0f, 1.0f);
      ASSERT_TRUE(m_mgr->add_atom_to_lab(l, 0, k, 0));
      ASSERT_TRUE(m_mgr->add_atom_to_lab(f, 0, k, 2));  // the register position of the LUT's half on family 25
      pairs.push_back(f);
    }
    CDB_ATOM_NODE* x = lut(recover ? "xr" : "xn", 3.0f);
    ASSERT_TRUE(m_mgr->add_atom_to_lab(x, 2, 0, 0));
    start();
    // The LAB must already be illegal through its three clocks before x arrives. Otherwise moving
    // x out would be enough and recovery would have nothing to do.
    ASSERT_FALSE(PHOPT_DESIGN::Get()->check_legal(0, 0));
    PHOPT_AMU::Get()->move_to_lab(x, 0, -1, -1);
    const SLOTS before = slots(0);
    const PHOPT_WNS_MAP caller = tdb_api()->get_wns_map();
    PHOPT_BLEGAL::SETTINGS s = PHOPT_BLEGAL::SETTINGS::load_time();
    // Only this switch differs between the two runs, so the opposite results come from recovery
    // alone.
    s.recover_orig = recover;
    PHOPT_BLEGAL legal(nullptr, s);
    EXPECT_EQ(legal.legalize(0, 1, nullptr, &caller, 0), recover);
    EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
    const std::vector<std::string> got = lines();
    if (recover) {
      EXPECT_EQ(got.back(), "Legalize with relaxed timing succeeded");
      EXPECT_TRUE(PHOPT_DESIGN::Get()->check_legal(0, 0));
      int out = 0;
      for (CDB_ATOM_NODE* f : pairs)
        if (m_mgr->get_lab(f, nullptr, nullptr) != 0) ++out;
      // One flip-flop leaving takes its clock along: three clocks become two, which the LAB can
      // hold. A count of 2 or 3 would mean recovery went on after the LAB had become legal.
      EXPECT_EQ(out, 1);
    } else {
      ASSERT_GE(got.size(), 2u);
      // The move-out of x itself worked; the stage fails on the check of LAB 0 that follows it, so
      // this line comes just before the verdict.
      EXPECT_EQ(got[got.size() - 2], "Orig lab became illegal after move-out");
      EXPECT_EQ(got.back(), "Legalize with relaxed timing failed");
      EXPECT_EQ(slots(0), before);
      // x had already been moved out, so finding it in LAB 0 again shows that the failure undid
      // that move too.
      EXPECT_EQ(m_mgr->get_lab(x, nullptr, nullptr), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RecoverOrig, BlegalRecovery, ::testing::Bool());

// One occupied register position in a case's LAB. The letters are keys for nets: equal letters in
// the same field mean the same control signal.
struct REG {
  int ale, frag;
  char clock;  // 'A' is the tested flip-flop's clock
  char sclr;   // 0: none
};

struct FEASIBLE_CASE {
  const char* name;
  int family;
  char sclr;  // synchronous clear of the tested flip-flop (0: none)
  std::vector<REG> regs;
  bool feasible;
};

// The cases sit on both sides of each limit. Three foreign clocks are refused when each stands on
// two ALEs, and accepted once one of them has a single register or has both on one ALE. Clear
// conflicts are accepted up to two on one ALE, and refused on two ALEs.
TEST_F(BlegalStages, ControlSignalTestOfFamiliesFifteenAndFortySeven) {
  const std::vector<FEASIBLE_CASE> cases = {
      {"three other pairs, each on two ALEs", 47, 0,
       {{0, 1, 'B', 0}, {1, 1, 'B', 0}, {2, 1, 'C', 0}, {3, 1, 'C', 0}, {4, 1, 'D', 0}, {5, 1, 'D', 0}}, false},
      {"three other pairs, one on a single register", 47, 0,
       {{0, 1, 'B', 0}, {1, 1, 'B', 0}, {2, 1, 'C', 0}, {3, 1, 'C', 0}, {4, 1, 'D', 0}}, true},
      {"three other pairs, one on fragments 1 and 4 of one ALE", 15, 0,
       {{0, 1, 'B', 0}, {0, 4, 'B', 0}, {1, 1, 'C', 0}, {2, 1, 'C', 0}, {3, 1, 'D', 0}, {4, 1, 'D', 0}}, true},
      {"four other pairs", 15, 0, {{0, 1, 'B', 0}, {1, 1, 'C', 0}, {2, 1, 'D', 0}, {3, 1, 'E', 0}}, false},
      {"registers of its own pair do not count", 47, 0,
       {{0, 1, 'A', 0}, {0, 2, 'A', 0}, {1, 1, 'B', 0}, {2, 1, 'C', 0}}, true},
      {"other families pass", 25, 0, {{0, 1, 'B', 0}, {1, 1, 'C', 0}, {2, 1, 'D', 0}, {3, 1, 'E', 0}}, true},
      {"one clear conflict", 47, 'S', {{0, 1, 'A', 'T'}}, true},
      {"clear conflicts at fragments 1 and 4 of one ALE", 47, 'S', {{0, 1, 'A', 'T'}, {0, 4, 'A', 'T'}}, true},
      {"clear conflicts on two ALEs", 47, 'S', {{0, 1, 'A', 'T'}, {1, 1, 'A', 'T'}}, false},
      {"a third clear conflict", 47, 'S', {{0, 1, 'A', 'T'}, {0, 4, 'A', 'T'}, {2, 2, 'A', 'T'}}, false},
      {"the same clear is no conflict", 47, 'S', {{0, 1, 'A', 'S'}, {1, 1, 'A', 'S'}, {2, 1, 'A', 0}}, true},
      {"a flip-flop without clear ignores the others' clears", 47, 0, {{0, 1, 'A', 'T'}, {1, 1, 'A', 'U'}}, true},
  };
  std::map<char, CDB_ATOM_OTERM*> nets;
  auto net = [&](char c) -> CDB_ATOM_OTERM* {
    if (!c) return nullptr;
    // Each letter gets its input pin once and is reused across all cases; a second pin for the
    // same letter would be a different net and turn shared signals into conflicts.
    if (!nets.count(c)) nets[c] = b.out(b.input(std::string("n") + c));
    return nets[c];
  };
  std::vector<std::pair<CDB_ATOM_NODE*, SLOTS>> built;
  // The counter runs on through all cases, which keeps the flip-flop names unique in the one
  // netlist they share.
  int n = 0;
  for (const FEASIBLE_CASE& c : cases) {
    auto make = [&](char clock, char sclr) {
      CDB_ATOM_NODE* f = b.ff("r" + std::to_string(n++), m_d, net(clock));
      // The clear terminal is added only for a nonzero letter, so 0 means a flip-flop with no such
      // terminal, not one with an unconnected terminal.
      if (sclr) netlist()->connect(f->add_iterm(DB_SCLR), net(sclr));
      return f;
    };
    CDB_ATOM_NODE* ff = make('A', c.sclr);
    // Ten ALEs of six fragments, indexed ale * 6 + frag: {2, 2} is slot 14. The array is handed
    // straight to the check, so no atom is put into a LAB, and the tested flip-flop is not in it.
    SLOTS s(60, nullptr);
    for (const REG& r : c.regs) s[static_cast<size_t>(r.ale * 6 + r.frag)] = make(r.clock, r.sclr);
    built.push_back({ff, s});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(cases[i].family));
    // The design model is rebuilt after the device switch so that it is made under this case's
    // family, and the legaliser is constructed only after that.
    PHOPT_DESIGN::Delete();
    init(PHOPT_STRATEGY_POST_QUENCH);
    PHOPT_BLEGAL legal(nullptr);
    EXPECT_EQ(legal.check_ff_feasible(0, built[i].second, built[i].first), cases[i].feasible);
  }
}

TEST_F(BlegalStages, AtomsThatMayNotMoveAreNeverBumped) {
  CDB_ATOM_NODE* plain = lut("plain", 1.0f);
  CDB_ATOM_NODE* listed = lut("listed", 1.0f);
  CDB_ATOM_NODE* sum = b.arith("sum", {m_d}, nullptr, 0x6);
  b.output("osum", sum->get_output_term_by_type(DB_SUM_OUT));
  CDB_ATOM_NODE* slm = b.lutram("slm", {m_d}, m_d, m_clk);
  // A LUT on the clock network.
  CDB_ATOM_NODE* clocking = b.lut("clocking", {m_clk}, 0x1);
  b.ff("clocked", m_d, m_clk);
  // Driving a flip-flop's clock is what makes "clocking" a clock LUT; without this load it would
  // be an ordinary LUT.
  b.ff("clocked2", m_d, b.out(clocking));
  CDB_ATOM_NODE* vetoed = lut("vetoed", 1.0f);
  CDB_ATOM_NODE* second = lut("second", 1.0f);
  // The order fixes the ALE partners, two to an ALE: plain with listed, sum with slm, clocking
  // with vetoed, and second alone on ALE 3.
  const std::vector<CDB_ATOM_NODE*> order = {plain, listed, sum, slm, clocking, vetoed, second};
  for (size_t k = 0; k < order.size(); ++k)
    ASSERT_TRUE(m_mgr->add_atom_to_lab(order[k], 0, static_cast<int>(k / 2), (k % 2) * 3));
  CDB_ATOM_NODE* x = lut("x", 3.0f);
  start();
  m_mgr->set_move_veto(vetoed, true);
  AMM_ATOM_ATTR_SPARSE<int> blacklist("bump_blacklist", nullptr);
  blacklist.set(listed, 1);
  PHOPT_BLEGAL legal(&blacklist);
  const SLOTS s = slots(0);
  PHOPT_BLEGAL::PHOPT_ATOM_MARGIN entry;
  // x is the atom that wants a place; it is in no LAB and so cannot turn up among the candidates
  // itself.
  entry.atom = x;
  for (int mode : {1, 2}) {
    std::vector<PHOPT_BLEGAL::PHOPT_BUMP_GROUP> groups;
    legal.get_bump_candidates(s, entry, mode, groups);
    std::vector<std::string> names;
    for (const auto& g : groups)
      for (const auto& m : g.members) names.push_back(m.atom->get_name());
    // Mode 1: one group a LUT; mode 2: both LUTs of an ALE, so only ALE 3 (second with nothing) is
    // out: its partner position is empty.
    if (mode == 1) {
      // Sorted because the test is about which atoms are offered, not in what order.
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"plain", "second"}));
    } else {
      // ALE 0 gives no group although plain may move by itself: its partner is on the blacklist,
      // and one fixed member rules out the pair.
      EXPECT_TRUE(names.empty()) << names.size();
    }
  }
}

TEST_F(BlegalStages, SeveralLabsGoInAscendingMarginOrder) {
  // LAB 1's new atom sits on a long path (the least margin), LAB 0's on a short one.
  CDB_ATOM_NODE* src = b.ff("src", m_d, m_clk);
  CDB_ATOM_OTERM* chain = b.out(src);
  // The path from src to sink passes seven LUTs (six here and deep), the one to sink2 only
  // shallow.
  for (int k = 0; k < 6; ++k) chain = b.out(b.lut("c" + std::to_string(k), {chain}, 0x1));
  CDB_ATOM_NODE* deep = b.lut("deep", {chain}, 0x1);
  b.ff("sink", b.out(deep), m_clk);
  CDB_ATOM_NODE* shallow = b.lut("shallow", {b.out(src)}, 0x1);
  b.ff("sink2", b.out(shallow), m_clk);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(deep, 2, 0, 0));
  ASSERT_TRUE(m_mgr->add_atom_to_lab(shallow, 2, 1, 0));
  start();
  // The critical atom goes to the higher LAB number, so ordering by margin gives 1, 0 and ordering
  // by number gives 0, 1; the other way round both would look alike.
  PHOPT_AMU::Get()->move_to_lab(deep, 1, -1, -1);
  PHOPT_AMU::Get()->move_to_lab(shallow, 0, -1, -1);
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  for (bool by_margin : {true, false}) {
    SCOPED_TRACE(by_margin);
    PHOPT_BLEGAL::SETTINGS s = PHOPT_BLEGAL::SETTINGS::load_time();
    s.multi_sort_by_margin = by_margin;
    PHOPT_BLEGAL legal(nullptr, s);
    // Margins are read before the legalisation, whose packing could change them, and are then
    // expected word for word in the output. With sorting off the lines print 0.
    const int m0 = by_margin ? legal.get_lab_margin(0, map) : 0;
    const int m1 = by_margin ? legal.get_lab_margin(1, map) : 0;
    if (by_margin) {
      ASSERT_LT(m1, m0);
    }
    // The marker lets the first round be rolled back, so the second again finds both atoms without
    // a slot. It is freed only after the tree has gone back to it.
    PHOPT_CTREE_MARKER* marker = PHOPT_AMU::Get()->ctree()->get_marker();
    host_record::clear();
    EXPECT_TRUE(legal.legalize_multi({{0, 1}, {1, 1}}, 1, &map));
    std::vector<std::string> labs;
    for (const std::string& l : lines())
      if (l.rfind("Lab: ", 0) == 0 || l.rfind("Begin", 0) == 0) labs.push_back(l);
    const std::vector<std::string> want =
        by_margin ? std::vector<std::string>{"Begin legalize of 2 labs", msg_format("Lab: 1  Margin: %d", m1),
                                             msg_format("Lab: 0  Margin: %d", m0)}
                  : std::vector<std::string>{"Begin legalize of 2 labs", "Lab: 0  Margin: 0", "Lab: 1  Margin: 0"};
    EXPECT_EQ(labs, want);
    PHOPT_AMU::Get()->ctree()->goto_marker(marker);
    PHOPT_AMU::Get()->ctree()->free_marker(marker);
  }
  // An empty set: true, nothing said.
  host_record::clear();
  PHOPT_BLEGAL legal(nullptr);
  EXPECT_TRUE(legal.legalize_multi({}, 1, &map));
  EXPECT_TRUE(lines().empty());
}

}  // namespace
