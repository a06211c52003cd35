// Carry-chain cells in the cycle evaluator and in BLIF: a registered adder built of arithmetic
// cells equals the same adder built of plain LUTs, in both mask layouts (and both arithmetic forms
// of the active-high families); a one-bit change of a cell mask is caught; berkeley-abc proves the
// written BLIF of the two adders equivalent.
#include <gtest/gtest.h>

#include <string>

#include "blif_writer.h"
#include "cdb_atom_node.h"
#include "cdb_test_builder.h"
#include "cfg.h"
#include "dev_device.h"
#include "gen_adder_netlist.h"
#include "sim_from_atoms.h"
#include "test_support.h"

namespace {

struct CASE {
  const char* name;
  int family;
  bool physical;  // "ossel_arith_physical_lutmask"
  int read_rows;  // mask rows an adder cell reads
};

class ArithCells : public ::testing::TestWithParam<CASE> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(GetParam().family));
    cfg_set_value("ossel_arith_physical_lutmask", GetParam().physical ? "on" : "off");
  }
  void TearDown() override {
    cfg_set_value("ossel_arith_physical_lutmask", "on");
    DMGR_UTILITY::clear_current_device();
  }
  static void build(CDB_TEST_BUILDER& b, bool carry_cells) {
    GEN_ADDER_PARAMS p;
    p.bits = 4;
    p.carry_cells = carry_cells;
    gen_adder_netlist(b, p);
  }
};

TEST_P(ArithCells, AdderOfCarryCellsEqualsAdderOfLuts) {
  CDB_TEST_BUILDER chain, luts;
  build(chain, true);
  build(luts, false);
  if (!GetParam().physical) {
    for (int i = 0; i < 4; ++i) {
      CDB_ATOM_NODE* c = chain["c" + std::to_string(i)];
      c->set_lutmask(CDB_LUTMASK(gen_adder_cell_mask(false), 6));
    }
  }
  SIM_COMPARE_RESULT r = sim_compare_atom_netlists(*chain.netlist(), *luts.netlist(), 300, 11);
  ASSERT_TRUE(r.ports_match) << r.error;
  EXPECT_TRUE(r.equal()) << r.first_output();
  // Single-bit changes of the middle cell's mask: exactly the rows the layout reads for its inputs
  // (open C, D and F read low) change the sums: the sum rows and the carry rows, of which the
  // propagate/generate form reads only those where the operands are equal.
  CDB_ATOM_NODE* c2 = chain["c2"];
  const unsigned long long good = c2->get_lutmask_value();
  int caught = 0;
  for (int row = 0; row < 64; ++row) {
    c2->set_lutmask(CDB_LUTMASK(good ^ (1ull << row), 6));
    r = sim_compare_atom_netlists(*chain.netlist(), *luts.netlist(), 200, 11);
    EXPECT_TRUE(r.ports_match) << r.error;
    if (!r.equal()) ++caught;
  }
  EXPECT_EQ(caught, GetParam().read_rows);
  c2->set_lutmask(CDB_LUTMASK(good, 6));

  if (GetParam().family != 25) return;
  if (!test_support::abc_available()) GTEST_SKIP() << "berkeley-abc is not installed";
  const std::string text = BLIF_WRITER::write_string(*chain.netlist());
  EXPECT_NE(text.find("c1~cout"), std::string::npos);
  std::string log;
  EXPECT_TRUE(test_support::abc_dsec_netlists(*chain.netlist(), *luts.netlist(), "arith_adder", &log)) << log;
  c2->set_lutmask(CDB_LUTMASK(~good, 6));
  EXPECT_FALSE(test_support::abc_dsec_netlists(*chain.netlist(), *luts.netlist(), "arith_adder_bad", &log)) << log;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ArithCells,
                         ::testing::Values(CASE{"active_high_physical", 25, true, 6},
                                           CASE{"active_high_adding", 25, false, 8},
                                           CASE{"active_low", 15, true, 8}),
                         [](const ::testing::TestParamInfo<CASE>& info) { return std::string(info.param.name); });

}  // namespace
