// The bump legaliser: a LAB without new atoms is only checked, a new atom that fits is packed into
// a free slot, the other passes' entries with nothing to do, and misuse reported as internal errors.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blegal_fixture.h"
#include "cdb_atom_node.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_amu.h"
#include "pti_dem_misc.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_blegal.h"
#include "phopt_ctree.h"
#include "phopt_design.h"

namespace {

using SLOTS = std::vector<CDB_ATOM_NODE*>;

class Blegal : public BLEGAL_FIXTURE {};

TEST_F(Blegal, LabWithoutNewAtomsIsOnlyChecked) {
  CDB_ATOM_NODE* l = b.lut("l", {m_d}, 0x1);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(l, 0, 0, 0));
  start();
  PHOPT_BLEGAL legal(nullptr);
  const SLOTS before = slots(0);
  EXPECT_TRUE(legal.legalize(0, 1, nullptr, nullptr, 0));
  EXPECT_EQ(slots(0), before);
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
}

TEST_F(Blegal, NewAtomThatFitsIsPackedIntoAFreeSlot) {
  CDB_ATOM_NODE* l = b.lut("l", {m_d}, 0x1);
  CDB_ATOM_NODE* f = b.ff("f", b.out(l), m_clk);
  CDB_ATOM_NODE* g = b.ff("g", m_d, m_clk);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(l, 0, 0, 0));
  ASSERT_TRUE(m_mgr->add_atom_to_lab(f, 0, 0, 1));
  start();
  PHOPT_AMU::Get()->move_to_lab(g, 0, -1, -1);
  ASSERT_EQ(unslotted(0), SLOTS{g});
  PHOPT_BLEGAL legal(nullptr);
  EXPECT_TRUE(legal.legalize(0, 1, nullptr, nullptr, 0));
  EXPECT_TRUE(unslotted(0).empty());
  int ale = -1, frag = -1;
  EXPECT_EQ(m_mgr->get_lab(g, &ale, &frag), 0);
  EXPECT_GE(ale, 0);
  EXPECT_EQ(frag % 3 == 0, false);  // a register position
  const std::vector<std::string> got = lines();
  const std::string id = std::to_string(g->get_id());
  const std::vector<std::string> want = {"Try legalize cluster 0 to preserve timing (1 new atoms)",
                                         "  Atom " + id + " succeeded.", "Legalize to preserve timing succeeded"};
  EXPECT_EQ(got, want);
}

TEST_F(Blegal, EntriesOfOtherPassesWithNothingToDo) {
  CDB_ATOM_NODE* f = b.ff("f", m_d, m_clk);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(f, 0, 0, 1));
  start();
  PHOPT_BLEGAL::SETTINGS off = settings();
  off.max_improve_loc = 0;
  PHOPT_BLEGAL legal(nullptr, off);
  EXPECT_TRUE(legal.legalize_multi({}, 1, nullptr));
  const PHOPT_WNS_MAP map = PHOPT_DESIGN::Get()->get_tdb_api()->get_wns_map();
  EXPECT_FALSE(legal.improve_loc(f, 0, map, -1000000));
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(m_mgr->get_lab(f, nullptr, nullptr), 0);
}

TEST_F(Blegal, TryPackPacksAStandingAtomIntoAFreeSlot) {
  CDB_ATOM_NODE* f = b.ff("f", m_d, m_clk);
  start();
  PHOPT_AMU::Get()->move_to_lab(f, 1, -1, -1);
  PHOPT_BLEGAL legal(nullptr);
  EXPECT_TRUE(legal.try_pack(1, f));
  EXPECT_TRUE(unslotted(1).empty());
  EXPECT_EQ(m_mgr->get_lab(f, nullptr, nullptr), 1);
}

TEST_F(Blegal, PackingOfTheWrongSizeIsAnInternalError) {
  start();
  PHOPT_BLEGAL legal(nullptr);
  try {
    legal.implement_slots(0, SLOTS(3, nullptr), false, false);
    FAIL();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_NE(e.text().find("curr_slots.size() == slots.size()"), std::string::npos);
  }
}

// Every LUT position of LAB 0 is taken: with depth 1 the new LUT gets in by bumping the least
// critical LUT (the first on a tie) into the nearest LAB, where it is packed; with depth 0 nothing
// may be bumped, the call fails and the LAB is as it was.
class BlegalDepth : public Blegal, public ::testing::WithParamInterface<int> {};

TEST_P(BlegalDepth, FullLabBumpsALutIntoTheNearestLabOrUndoesEverything) {
  {
    const int depth = GetParam();
    std::vector<CDB_ATOM_NODE*> luts;
    for (int k = 0; k < 20; ++k) {
      CDB_ATOM_NODE* l = b.lut("l" + std::to_string(k), {m_d}, 0x1);
      b.output("o" + std::to_string(k), b.out(l));
      b.place(l, 1.0f, 1.0f);
      ASSERT_TRUE(m_mgr->add_atom_to_lab(l, 0, k / 2, (k % 2) * 3));
      luts.push_back(l);
    }
    CDB_ATOM_NODE* x = b.lut("x", {m_d}, 0x1);
    b.output("ox", b.out(x));
    b.place(x, 3.0f, 1.0f);
    ASSERT_TRUE(m_mgr->add_atom_to_lab(x, 2, 0, 0));
    start();
    PHOPT_AMU::Get()->move_to_lab(x, 0, -1, -1);
    const SLOTS before = slots(0);
    PHOPT_BLEGAL legal(nullptr);
    const bool ok = legal.legalize(0, depth, nullptr, nullptr, 0);
    EXPECT_EQ(ok, depth == 1);
    EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
    const std::string id = std::to_string(x->get_id());
    if (ok) {
      SLOTS after = before;
      after[0] = x;
      EXPECT_EQ(slots(0), after);
      EXPECT_TRUE(unslotted(0).empty());
      int ale = -1, frag = -1;
      EXPECT_EQ(m_mgr->get_lab(luts[0], &ale, &frag), 1);
      EXPECT_EQ(frag % 3, 0);
      EXPECT_TRUE(unslotted(1).empty());
      const std::vector<std::string> want = {"Try legalize cluster 0 to preserve timing (1 new atoms)",
                                             "  Bump succeeded (group 0 with 1 elements)", "  Atom " + id + " succeeded.",
                                             "Legalize to preserve timing succeeded"};
      EXPECT_EQ(lines(), want);
    } else {
      EXPECT_EQ(slots(0), before);
      EXPECT_EQ(unslotted(0), SLOTS{x});
      const std::vector<std::string> want = {"Try legalize cluster 0 to preserve timing (1 new atoms)",
                                             "  Atom " + id + " failed.", "Legalize to preserve timing failed"};
      EXPECT_EQ(lines(), want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, BlegalDepth, ::testing::Values(1, 0));

// Two new LUTs into a full LAB need two bumps: the move limit counts the tries of one call, so a
// limit of 1 makes the second bump (and the call) fail with the LAB as it was, 2 or no limit lets
// both in.
class BlegalMoveLimit : public Blegal, public ::testing::WithParamInterface<int> {};

TEST_P(BlegalMoveLimit, LimitCountsTheTriesOfOneCall) {
  const int limit = GetParam();
  for (int k = 0; k < 20; ++k) {
    CDB_ATOM_NODE* l = b.lut("l" + std::to_string(k), {m_d}, 0x1);
    b.output("o" + std::to_string(k), b.out(l));
    b.place(l, 1.0f, 1.0f);
    ASSERT_TRUE(m_mgr->add_atom_to_lab(l, 0, k / 2, (k % 2) * 3));
  }
  std::vector<CDB_ATOM_NODE*> news;
  for (const char* n : {"x", "y"}) {
    CDB_ATOM_NODE* x = b.lut(n, {m_d}, 0x1);
    b.output(std::string("o") + n, b.out(x));
    b.place(x, 3.0f, 1.0f);
    ASSERT_TRUE(m_mgr->add_atom_to_lab(x, 2, news.empty() ? 0 : 1, 0));
    news.push_back(x);
  }
  start();
  for (CDB_ATOM_NODE* x : news) PHOPT_AMU::Get()->move_to_lab(x, 0, -1, -1);
  const SLOTS before = slots(0);
  PHOPT_BLEGAL legal(nullptr);
  EXPECT_EQ(legal.get_move_limit(), 0);
  legal.set_move_limit(limit);
  const bool ok = legal.legalize(0, 1, nullptr, nullptr, 0);
  EXPECT_EQ(ok, limit != 1);
  EXPECT_EQ(legal.get_moves_tried(), limit == 1 ? 1 : 2);
  if (ok) {
    EXPECT_TRUE(unslotted(0).empty());
    EXPECT_TRUE(PHOPT_DESIGN::Get()->check_legal(0, 0));
  } else {
    EXPECT_EQ(slots(0), before);
    EXPECT_EQ(unslotted(0).size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, BlegalMoveLimit, ::testing::Values(0, 1, 2));

}  // namespace

// A LUT packed into a LAB gets its inputs rotated onto the pins its new place serves best, and
// going back to a marker taken before the legalisation undoes the rotation with the packing.
TEST_F(Blegal, PackedLutIsRolledAndUndoRestoresItsPins) {
  CDB_ATOM_NODE* l = b.lut("l", {m_d}, 0x1);
  CDB_ATOM_NODE* f = b.ff("f", b.out(l), m_clk);
  b.place(l, 2.0f, 1.0f);
  b.place(f, 1.0f, 1.0f);
  ASSERT_TRUE(m_mgr->add_atom_to_lab(f, 0, 0, 1));
  ASSERT_TRUE(m_mgr->add_atom_to_lab(l, 1, 0, 0));
  start();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* m = tree->get_marker();
  PHOPT_AMU::Get()->move_to_lab(l, 0, -1, -1);
  PHOPT_BLEGAL legal(nullptr);
  ASSERT_TRUE(legal.legalize(0, 1, nullptr, nullptr, 0));
  ASSERT_TRUE(unslotted(0).empty());
  CDB_ATOM_ITERM* in = l->get_input_term_by_type(DB_DATAA);
  EXPECT_NE(PTI_DEM_MISC::get_saved_pin_rotation(in), 29241) << "the single input moved to a higher pin";
  tree->goto_marker(m);
  tree->free_marker(m);
  EXPECT_EQ(PTI_DEM_MISC::get_saved_pin_rotation(in), 29241);
}
