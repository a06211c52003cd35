// Candidate points for a driver outside any LAB: the search box, its sampling, the location-type
// filter and the region clamp; and the point box with the location helpers of the duplication passes.
#include <cmath>
#include <utility>
#include <vector>

#include "../design/design_fixture.h"
#include "cdb_atom_iterm.h"
#include "dev_device.h"
#include "fitcc_design.h"
#include "gen_debug.h"
#include "msg_internal_error.h"
#include "phopt_bbox.h"
#include "phopt_dup_util.h"
#include "phopt_loc_gen.h"

namespace {

using POINTS = std::vector<std::pair<int, int>>;

// Reads the type at sub-location 0 from the same device the generator works on, so expectations
// follow the device and not a copied table.
uint16_t type_at(int x, int y) {
  return DMGR_UTILITY::get_current_device()->get_fitcc_device()->get_physical_location_type(x, y, 0);
}

// Whether an ordinary logic cell may go to (x, y) in a design without LUT-RAM.
bool logic_cell_type(int x, int y) {
  switch (type_at(x, y)) {
    case 7:
    case 557:
    case 558:
    case 594:
    case 644:
    case 645:
      return true;
    default:
      return false;
  }
}

// A LUT mask that depends on each of its n inputs.
unsigned long long parity_mask(size_t n) {
  // Bit r is set when r has an odd number of ones, so flipping any input flips the output and none
  // is redundant. Two inputs give rows 1 and 2, mask 0x6; three give rows 1, 2, 4 and 7, mask
  // 0x96. Up to six inputs fit in the 64 bits.
  unsigned long long mask = 0;
  for (unsigned r = 0; r < (1u << n); ++r)
    if (__builtin_popcount(r) & 1) mask |= 1ull << r;
  return mask;
}

// Builds one driver with its sources and its critical load. The driver itself is never placed, so
// the candidate points come from its connections. Tests add constraints, global signals or further
// atoms after driver() and before init, then construct the generator.
class LocGen : public DESIGN_FIXTURE {
 protected:
  // A LUT driver fed by one placed source per given point, whose critical load is a LUT at (cx, cy).
  CDB_ATOM_OTERM* driver(const POINTS& sources, int cx, int cy) {
    std::vector<CDB_ATOM_OTERM*> ins;
    for (size_t i = 0; i < sources.size(); ++i) {
      CDB_ATOM_NODE* s = b.lut("s" + std::to_string(i), {b.out(b.input("i" + std::to_string(i)))}, 0x2);
      b.place(s, static_cast<float>(sources[i].first), static_cast<float>(sources[i].second));
      ins.push_back(b.out(s));
    }
    // An input without location does not make a fanin point.
    ins.push_back(b.out(b.input("unplaced")));
    // The mask is sized after the unplaced input was added, so two sources make a three-input LUT.
    m_driver = b.lut("d", ins, parity_mask(ins.size()));
    m_load = b.lut("load", {b.out(m_driver)}, 0x2);
    b.place(m_load, static_cast<float>(cx), static_cast<float>(cy));
    return b.out(m_driver);
  }
  CDB_ATOM_ITERM* critical() const { return m_load->get_input_term_by_type(DB_DATAA); }
  // Uses the generator up, so each one can be drained once. The extra call checks that the end is
  // stable and a finished generator does not start again.
  static POINTS drain(PHOPT_LOC_GEN& gen) {
    POINTS out;
    int x = 0, y = 0;
    while (gen.next_loc(&x, &y)) out.emplace_back(x, y);
    EXPECT_FALSE(gen.next_loc(&x, &y));
    return out;
  }

  CDB_ATOM_NODE* m_driver = nullptr;
  CDB_ATOM_NODE* m_load = nullptr;
};

TEST_F(LocGen, SmallBoxYieldsEveryCellColumnByColumnThenStops) {
  // Only the critical load at (13,13) counts, and the box reaches one cell beyond it on each side:
  // 12 to 14 both ways, 9 cells. That is few enough to visit every cell with step 1.
  CDB_ATOM_OTERM* o = driver({}, 13, 13);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_LOC_GEN gen(o, critical());
  EXPECT_TRUE(gen.m_fanin_points.empty());
  EXPECT_EQ(gen.m_step, 1.0f);
  EXPECT_EQ(gen.m_end, 9);
  EXPECT_EQ(drain(gen),
            (POINTS{{12, 12}, {12, 13}, {12, 14}, {13, 12}, {13, 13}, {13, 14}, {14, 12}, {14, 13}, {14, 14}}));
}

TEST_F(LocGen, LargeBoxYieldsCriticalLoadSourcesThenStridedSample) {
  // The connections span 12 to 29 both ways, and with one cell of margin the box is 11 to 30, 20
  // by 20 or 400 cells.
  CDB_ATOM_OTERM* o = driver({{29, 29}, {20, 15}}, 12, 12);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_LOC_GEN gen(o, critical());
  ASSERT_EQ(gen.m_fanin_points.size(), 2u);
  EXPECT_EQ((std::vector<int>{gen.m_xmin, gen.m_ymin, gen.m_xmax, gen.m_ymax}), (std::vector<int>{11, 11, 30, 30}));
  // The first three positions are the critical load and the two sources; 100 samples follow, up to
  // 103, and 400 cells over 100 samples give the step of 4.
  EXPECT_EQ(gen.m_start, 3);
  EXPECT_EQ(gen.m_end, 103);
  EXPECT_EQ(gen.m_step, 4.0f);
  // The leading points are expected without the type filter and are not removed from the sample.
  // (20,15) is cell 9 * 20 + 4 = 184, sample 46, so it comes a second time if its type passes.
  POINTS expected{{12, 12}, {29, 29}, {20, 15}};
  for (int k = 0; k < 100; ++k) {
    // Cells are counted up each column before the next one starts: sample 5 is cell 20, which is
    // (12,11).
    const int cell = static_cast<int>(std::floor(k * 4.0f));
    const int x = 11 + cell / 20, y = 11 + cell % 20;
    if (logic_cell_type(x, y)) expected.emplace_back(x, y);
  }
  EXPECT_GT(expected.size(), 60u);  // the grid's DSP and memory columns take some
  EXPECT_EQ(drain(gen), expected);
}

TEST_F(LocGen, InitOnFilledFieldsMatchesTheConstructor) {
  CDB_ATOM_OTERM* o = driver({{29, 29}, {20, 15}}, 12, 12);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_LOC_GEN built(o, critical());
  PHOPT_LOC_GEN filled;
  // These three fields are the input of init, so they have to be set before the call.
  filled.m_node = m_driver;
  filled.m_oterm = o;
  filled.m_critical = critical();
  filled.init();
  EXPECT_EQ(drain(filled), drain(built));
}

class LocGenLutRam : public LocGen, public ::testing::WithParamInterface<bool> {};

TEST_P(LocGenLutRam, LutRamCapableCellIsSkippedExactlyWhenALutRamSitsThere) {
  const bool with_lutram = GetParam();
  // Guards the premise of the test: on a device with another type at this cell, the two cases
  // below would prove nothing.
  ASSERT_EQ(type_at(15, 13), 645);
  // The load at (14,13) gives a box of 13 to 15 by 12 to 14, which includes the cell at (15,13).
  CDB_ATOM_OTERM* o = driver({}, 14, 13);
  if (with_lutram) {
    CDB_ATOM_NODE* ram = b.lutram("ram", {b.out(b.input("a0"))}, b.out(b.input("w")), b.out(b.input("clk")));
    b.place(ram, 15.0f, 13.0f);
  }
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_LOC_GEN gen(o, critical());
  // Nine cells without the LUT-RAM, eight with it; the neighbours keep their order.
  POINTS expected;
  for (int x = 13; x <= 15; ++x)
    for (int y = 12; y <= 14; ++y)
      if (!(with_lutram && x == 15 && y == 13)) expected.emplace_back(x, y);
  EXPECT_EQ(drain(gen), expected);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, LocGenLutRam, ::testing::Bool());

TEST_F(LocGen, RegionLeftOfAllConnectionsSqueezesTheBoxOntoItsLeftEdge) {
  // Before clamping the box is x 39 to 45 and y 19 to 23.
  CDB_ATOM_OTERM* o = driver({{44, 22}}, 40, 20);
  // The region covers x 12 to 20 and y 15 to 30. Both x limits are pulled to 20, while the y range
  // already lies inside, so one column of five cells remains and the box never becomes empty or
  // inverted.
  FITCC_ENV::get()->get_design()->add_atom_location_constraint(
      m_driver->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(12, 15, 20, 30), 0));
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_LOC_GEN gen(o, critical());
  EXPECT_EQ((std::vector<int>{gen.m_xmin, gen.m_ymin, gen.m_xmax, gen.m_ymax}), (std::vector<int>{20, 19, 20, 23}));
  EXPECT_EQ(drain(gen), (POINTS{{20, 19}, {20, 20}, {20, 21}, {20, 22}, {20, 23}}));
}

TEST_F(LocGen, CriticalLoadWithoutLocationGivesNoPoint) {
  CDB_ATOM_OTERM* o = driver({{20, 20}}, 13, 13);
  // Overrides the location driver() gave the load. The source at (20,20) is still placed, but
  // without the critical load it yields nothing.
  b.place(m_load, -1.0f, -1.0f);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_LOC_GEN gen(o, critical());
  EXPECT_TRUE(drain(gen).empty());
}

TEST_F(LocGen, GlobalInputMakesNoFaninPoint) {
  CDB_ATOM_OTERM* o = driver({{20, 20}, {25, 25}}, 13, 13);
  // DATAA is fed by the source at (20,20). With it global and the third input unplaced, only DATAB
  // at (25,25) is left.
  m_driver->get_input_term_by_type(DB_DATAA)->set_global_signal_type(1);
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_LOC_GEN gen(o, critical());
  ASSERT_EQ(gen.m_fanin_points.size(), 1u);
  EXPECT_EQ(gen.m_fanin_points[0].iterm, m_driver->get_input_term_by_type(DB_DATAB));
  EXPECT_EQ((std::pair<int, int>{gen.m_fanin_points[0].x, gen.m_fanin_points[0].y}), (std::pair<int, int>{25, 25}));
}

// ---------------------------------------------------------------- point box

TEST(PhoptBboxGeometry, SinglePointBoxHasZeroHalfPerimeter) {
  PHOPT_BBOX box;
  EXPECT_EQ(box.num_points(), 0);
  box.add_point(3.0f, 7.0f);
  EXPECT_EQ(box.half_perim(), 0.0f);
  EXPECT_EQ(box.cx(), 3.0f);
  EXPECT_EQ(box.cy(), 7.0f);
  // Stretches the box to x 1 to 3 and y 7 to 10, so the half perimeter is 2 + 3 = 5 and the centre
  // (2, 8.5).
  box.add_point(1.0f, 10.0f);
  EXPECT_EQ((std::vector<float>{box.llx(), box.lly(), box.urx(), box.ury()}), (std::vector<float>{1, 7, 3, 10}));
  EXPECT_EQ(box.xdist(), 2.0f);
  EXPECT_EQ(box.ydist(), 3.0f);
  EXPECT_EQ(box.half_perim(), 5.0f);
  EXPECT_EQ(box.cx(), 2.0f);
  EXPECT_EQ(box.cy(), 8.5f);
  box.clear();
  EXPECT_EQ(box.num_points(), 0);
  EXPECT_EQ((std::vector<float>{box.llx(), box.lly(), box.urx(), box.ury()}), (std::vector<float>{0, 0, 0, 0}));
}

// ---------------------------------------------------------------- location helpers

class DupUtil : public DESIGN_FIXTURE {
 protected:
  // A black box fed by `src` whose child holds one LUT load per point (unplaced for x < 0).
  CDB_ATOM_NODE* box_with_loads(const POINTS& points) {
    CDB_ATOM_NODE* src = b.input("s");
    CDB_ATOM_NODE* box = b.black_box("bb", {b.out(src)}, 0);
    // The loads are created in the child netlist and hang on the box's input 0 there, so from
    // outside they can be reached only through the boundary pin.
    CDB_TEST_BUILDER inner(box->get_child_netlist());
    for (size_t i = 0; i < points.size(); ++i) {
      CDB_ATOM_NODE* l = inner.lut("bb|l" + std::to_string(i), {b.out(CDB_TEST_BUILDER::box_input(box, 0))}, 0x2);
      b.place(l, static_cast<float>(points[i].first), static_cast<float>(points[i].second));
    }
    return box;
  }
};

TEST_F(DupUtil, HierarchyLoadLocationIsTheMeanOfTheLoadsBeyondTheBoundary) {
  // The means are (2 + 6 + 4) / 3 = 4 and (4 + 8 + 3) / 3 = 5.
  CDB_ATOM_NODE* box = box_with_loads({{2, 4}, {6, 8}, {4, 3}});
  CDB_ATOM_NODE* flat = b.lut("flat", {b.out(b.input("t"))}, 0x2);
  b.place(flat, 9.0f, 5.0f);
  init(PHOPT_STRATEGY_POST_QUENCH);
  float x = -1, y = -1;
  EXPECT_TRUE(PHOPT_DUP_UTIL::get_iterm_loc(box->get_input_term_by_type(DB_DATAIN), &x, &y));
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(y, 5.0f);
  // The box pin counts as one load at its mean, whatever number of loads lies behind it. The
  // centre is therefore (4 + 9) / 2 = 6.5; weighting all four LUTs alike would give 5.25.
  const std::vector<CDB_ATOM_ITERM*> loads{box->get_input_term_by_type(DB_DATAIN), flat->get_input_term_by_type(DB_DATAA)};
  PHOPT_DUP_UTIL::get_center_of_mass(loads, &x, &y);
  EXPECT_EQ(x, 6.5f);
  EXPECT_EQ(y, 5.0f);
  const PHOPT_BBOX bbox = PHOPT_DUP_UTIL::get_load_bbox(loads);
  EXPECT_EQ(bbox.num_points(), 2);
  EXPECT_EQ(bbox.llx(), 4.0f);
  EXPECT_EQ(bbox.urx(), 9.0f);
}

class DupUtilCustomer : public DupUtil, public ::testing::WithParamInterface<bool> {};

TEST_P(DupUtilCustomer, HierarchyLoadWithoutLocationStopsOutsideCustomerBuilds) {
  const bool customer = GetParam();
  // One of the two loads is placed; a single load without location is enough to make the lookup
  // fail.
  CDB_ATOM_NODE* box = box_with_loads({{2, 4}, {-1, -1}});
  init(PHOPT_STRATEGY_POST_QUENCH);
  gen_debug_set_customer_build(customer);
  float x = -1, y = -1;
  if (customer) {
    EXPECT_FALSE(PHOPT_DUP_UTIL::get_iterm_loc(box->get_input_term_by_type(DB_DATAIN), &x, &y));
    // Both started at -1, so the zeros show that the outputs are overwritten even when the lookup
    // fails.
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    return;
  }
  try {
    PHOPT_DUP_UTIL::get_iterm_loc(box->get_input_term_by_type(DB_DATAIN), &x, &y);
    ADD_FAILURE() << "no internal error";
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    EXPECT_EQ(e.text(), "(value) || gen_debug_is_customer_build()");
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, DupUtilCustomer, ::testing::Bool());

TEST_F(DupUtil, CenterOfMassNeedsLocatedLoads) {
  CDB_ATOM_NODE* l = b.lut("l", {b.out(b.input("t"))}, 0x2);
  init(PHOPT_STRATEGY_POST_QUENCH);
  float x = 0, y = 0;
  // Each case pairs a load list with the text of the condition that fails: a load without location
  // is refused as such, and an empty list fails later, at the count that would be the divisor.
  const std::vector<std::pair<std::vector<CDB_ATOM_ITERM*>, std::string>> cases{
      {{l->get_input_term_by_type(DB_DATAA)}, "ok"}, {{}, "cnt > 0.0"}};
  for (const auto& [loads, text] : cases) {
    try {
      PHOPT_DUP_UTIL::get_center_of_mass(loads, &x, &y);
      ADD_FAILURE() << text;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      EXPECT_EQ(e.text(), text);
    }
  }
}

TEST_F(DupUtil, FanoutBoxStopsAtTheFirstLoadWithoutLocation) {
  CDB_ATOM_NODE* d = b.lut("d", {b.out(b.input("t"))}, 0x2);
  // Fanout order matters: the third load has no location, so the walk ends there and (9,9) is
  // never added.
  const POINTS where{{3, 3}, {5, 1}, {-1, -1}, {9, 9}};
  for (size_t i = 0; i < where.size(); ++i)
    b.place(b.lut("l" + std::to_string(i), {b.out(d)}, 0x2), static_cast<float>(where[i].first),
            static_cast<float>(where[i].second));
  init(PHOPT_STRATEGY_POST_QUENCH);
  // The box already holds (4,4), which makes three points with the two loads read. On a false
  // result it keeps this partial content, so the return value has to be checked before the box is
  // used.
  PHOPT_BBOX box(4.0f, 4.0f);
  EXPECT_FALSE(PHOPT_DUP_UTIL::get_fanout_bbox(b.out(d), &box));
  EXPECT_EQ(box.num_points(), 3);
  EXPECT_EQ((std::vector<float>{box.llx(), box.lly(), box.urx(), box.ury()}), (std::vector<float>{3, 1, 5, 4}));
}

TEST_F(DupUtil, RegionPolygonOnlyForFixedRegionsOfSeveralBoxes) {
  FMAIN_DERVO_REGION_LIST* regions = FITCC_ENV::get()->get_dervo_region_list();
  // Two overlapping boxes whose union is not a rectangle; the other two regions differ from it in
  // one property each, the number of boxes or the floating flag.
  const int poly = regions->add_region(false, {{4, 2, 6, 3}, {5, 1, 7, 2}});
  const int single = regions->add_region(false, {{1, 1, 3, 3}});
  const int floating = regions->add_region(true, {{4, 2, 6, 3}, {5, 1, 7, 2}});
  FITCC_DESIGN* fd = FITCC_ENV::get()->get_design();
  struct CASE {
    int region;
    int source;
    bool polygon;
  };
  // The last case repeats the first region with another constraint source and gets no polygon, so
  // the region alone does not decide.
  const std::vector<CASE> cases{{poly, 16384, true}, {single, 16384, false}, {floating, 16384, false}, {poly, 0, false}};
  std::vector<CDB_ATOM_NODE*> atoms;
  for (size_t i = 0; i < cases.size(); ++i) {
    atoms.push_back(b.lut("a" + std::to_string(i), {b.out(b.input("t" + std::to_string(i)))}, 0x2));
    fd->add_atom_location_constraint(atoms.back()->get_id(),
                                     FMAIN_LOCATION_CONSTRAINT(FMAIN_FLOATING_CONSTRAINT(cases[i].region), cases[i].source));
  }
  CDB_ATOM_NODE* free_atom = b.lut("free", {b.out(b.input("u"))}, 0x2);
  init(PHOPT_STRATEGY_POST_QUENCH);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto* p = PHOPT_DUP_UTIL::get_region_polygon(atoms[i]);
    EXPECT_EQ(p != nullptr, cases[i].polygon);
    if (!p) continue;
    // (7,1) lies in the second box only. (4,1) lies inside the common bounds, x 4 to 7 and y 1 to
    // 3, but in neither box, so a plain bounding-box test would wrongly accept it.
    EXPECT_TRUE(PHOPT_DUP_UTIL::polygon_contains(*p, 7, 1));
    EXPECT_FALSE(PHOPT_DUP_UTIL::polygon_contains(*p, 4, 1));
  }
  // An atom without constraint and a null atom both give null, so callers need no check of their
  // own before asking.
  EXPECT_EQ(PHOPT_DUP_UTIL::get_region_polygon(free_atom), nullptr);
  EXPECT_EQ(PHOPT_DUP_UTIL::get_region_polygon(nullptr), nullptr);
}

}  // namespace
