/*
 * Checks the connection delay estimates mostly by comparison, since their order matters more here
 * than exact values. A callback object supplies locations, port and cluster answers from its
 * public fields; a test changes a field, asks again through delay_of and compares. The tests that
 * use it select a current device first. The table-based model and the saved pin rotations are
 * checked directly.
 */
#include <gtest/gtest.h>

#include <set>

#include "cdb_test_builder.h"
#include "csu_table_timing_model.h"
#include "dev_device.h"
#include "pti_dem.h"
#include "pti_dem_misc.h"

namespace {

// Answers the model's questions with fixed values.
class FIXED_CALLBACKS : public PTI_DEM::CONNECTION_CALLBACKS {
 public:
  short x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int port = 12;
  int same = -1;  // -1: leave it to the model
  bool dedicated = false;
  // The terminal arguments are ignored in these overrides, which is why delay_of can pass a null
  // terminal.
  bool get_pin_locations(short* a, short* b, short* c, short* d, CDB_ATOM_ITERM*, int) override {
    *a = x1, *b = y1, *c = x2, *d = y2;
    return true;
  }
  bool get_dedicated(bool* d, CDB_ATOM_ITERM*, int) override {
    *d = dedicated;
    return true;
  }
  bool get_assume_same_cluster(bool* s, CDB_ATOM_ITERM*, int) override {
    // Returning false means "no answer", so the model has to decide by itself; 0 or 1 in same
    // forces the answer.
    if (same == -1) return false;
    *s = same == 1;
    return true;
  }
  bool get_iport(DB_INPUT_PORT_TYPE* p, CDB_ATOM_ITERM*, int) override {
    *p = static_cast<DB_INPUT_PORT_TYPE>(port);
    return true;
  }
};

// Returns the slowest rise delay and checks on the way that the minimum does not exceed it and
// that rise and fall agree.
float delay_of(FIXED_CALLBACKS& cb) {
  PTI_DEM_RESULT r;
  EXPECT_TRUE(PTI_DEM::get_instance(nullptr, 0)->get_connection_delay(&r, nullptr, cb));
  EXPECT_LE(r.min_rise, r.max_rise);
  EXPECT_EQ(r.max_rise, r.max_fall);
  return r.max_rise;
}

}  // namespace

TEST(DelayModel, DelayGrowsWithDistance) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  FIXED_CALLBACKS cb;
  cb.x1 = 10, cb.y1 = 10;
  // Starting from 0 means that even distance 0 must cost something.
  float previous = 0;
  for (int d = 0; d <= 40; ++d) {
    // Splits d over both axes so that the steps add up to d: for d = 5, x moves by 2 and y by 3.
    cb.x2 = static_cast<short>(10 + d / 2), cb.y2 = static_cast<short>(10 + d - d / 2);
    float now = delay_of(cb);
    EXPECT_GT(now, previous) << "distance " << d;
    previous = now;
  }
}

TEST(DelayModel, LutPinsDifferAndDedicatedIsFastest) {
  ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
  FIXED_CALLBACKS cb;
  cb.x2 = 3;
  std::set<float> pins;
  for (int p = 12; p < 18; ++p) {
    cb.port = p;
    pins.insert(delay_of(cb));
  }
  // A set keeps equal values once, so six entries mean that ports 12 to 17 all have different
  // delays.
  EXPECT_EQ(pins.size(), 6u);
  // Port and locations now stay fixed, so the next two drops come only from the cluster and
  // dedicated answers.
  cb.port = 20;
  float far = delay_of(cb);
  cb.same = 1;
  float same = delay_of(cb);
  cb.dedicated = true;
  float ded = delay_of(cb);
  EXPECT_LT(same, far);
  EXPECT_LT(ded, same);
  EXPECT_FLOAT_EQ(ded, 0.0f);  // a direct wire

  CSU_TABLE_TIMING_MODEL<CSU_ATOM_NETLIST_TYPES> table;
  EXPECT_FALSE(table.init(3, 0, false, false, false));
  ASSERT_TRUE(table.init(25, 25001, false, false, false));
  // The two queries differ only in the last number: 17 costs 100, and 12 costs 70 more.
  EXPECT_EQ(table.get_ic_delay({310, 9, 310, 12}), 100 + 70);
  EXPECT_EQ(table.get_ic_delay({310, 9, 310, 17}), 100);
  EXPECT_GT(table.get_lut_cell_delay(0), table.get_lut_cell_delay(5));
}

TEST(DelayModel, FasterFamiliesGiveSmallerDelays) {
  EXPECT_GT(PTI_DEM::estimate_ps(8, 5, false, false, 12), PTI_DEM::estimate_ps(25, 5, false, false, 12));
  EXPECT_GT(PTI_DEM::estimate_ps(25, 5, false, false, 12), PTI_DEM::estimate_ps(56, 5, false, false, 12));
}

TEST(DelayModel, PinRotationsAreSavedPerTerminal) {
  CDB_TEST_BUILDER b;
  CDB_ATOM_OTERM* in = CDB_TEST_BUILDER::out(b.input("in"));
  // One signal drives both inputs, so a rotation stored per signal instead of per terminal would
  // show up on tb below.
  CDB_ATOM_NODE* l = b.lut("l", {in, in}, 0x8);
  const CDB_ATOM_ITERM* ta = l->get_input_term_by_type(DB_DATAA);
  const CDB_ATOM_ITERM* tb = l->get_input_term_by_type(DB_DATAB);
  // 29241 is what a terminal without a saved rotation reads as; the rotated input is then the
  // terminal's own port.
  EXPECT_EQ(PTI_DEM_MISC::get_saved_pin_rotation(ta), 29241);
  EXPECT_EQ(PTI_DEM_MISC::get_rotated_lut_input(ta, 25), DB_DATAA);
  PTI_DEM_MISC::save_pin_rotation(ta, DB_DATAD);
  EXPECT_EQ(PTI_DEM_MISC::get_saved_pin_rotation(ta), DB_DATAD);
  EXPECT_EQ(PTI_DEM_MISC::get_rotated_lut_input(ta, 25), DB_DATAD);
  EXPECT_EQ(PTI_DEM_MISC::get_saved_pin_rotation(tb), 29241);
  PTI_DEM_MISC::forget(ta);
  EXPECT_EQ(PTI_DEM_MISC::get_saved_pin_rotation(ta), 29241);
}
