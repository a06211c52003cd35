// Output terminals taking over another output's loads, and the exact-fanout test.
#include <gtest/gtest.h>

#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_test_builder.h"

TEST(CdbOtermAdopt, TakesOverEveryLoadInOrderAndCountsExactly) {
  CDB_TEST_BUILDER b;
  CDB_ATOM_NODE* clk = b.input("clk");
  // The clock output also feeds the data inputs, so the outputs of both registers start without
  // loads.
  CDB_ATOM_NODE* a = b.ff("a", b.out(clk), b.out(clk));
  CDB_ATOM_NODE* c = b.ff("c", b.out(clk), b.out(clk));
  std::vector<CDB_ATOM_ITERM*> loads;
  for (int i = 0; i < 3; ++i) loads.push_back(b.lut("l" + std::to_string(i), {b.out(a)}, 0x1)->get_input_term_by_type(DB_DATAA));
  CDB_ATOM_OTERM* from = CDB_TEST_BUILDER::out(a);
  CDB_ATOM_OTERM* to = CDB_TEST_BUILDER::out(c);
  EXPECT_TRUE(from->has_fanout_exactly(3));
  // Three loads must not pass for two: the test is for an exact count, not a minimum.
  EXPECT_FALSE(from->has_fanout_exactly(2));
  EXPECT_TRUE(to->has_fanout_exactly(0));
  to->adopt_fanouts(from);
  EXPECT_TRUE(from->has_fanout_exactly(0));
  // The loads arrive in their old order, and the loop below checks the other end of each link.
  EXPECT_EQ(to->get_raw_fanout(), loads);
  for (CDB_ATOM_ITERM* t : loads) EXPECT_EQ(t->get_source(), to);
  // Itself or nothing: no change.
  to->adopt_fanouts(to);
  // Adopting from itself must not empty or double the list, and null is accepted as nothing to
  // adopt.
  to->adopt_fanouts(nullptr);
  EXPECT_EQ(to->get_raw_fanout(), loads);
}
