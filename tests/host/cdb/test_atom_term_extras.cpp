#include <gtest/gtest.h>

#include <vector>

#include "cdb_atom_netlist.h"

namespace {

// Boundary partners, boundary-load counts and extra usages are kept beside the terminals: they
// follow pairing, connection and deletion, and a terminal made after one was deleted (its block
// taken again) starts with none of them.
TEST(AtomTermExtras, PartnersCountsAndUsagesFollowEditsAndDieWithTheirTerminal) {
  CDB_ATOM_NETLIST n("top");
  CDB_ATOM_NODE* pin = n.create_atom(CDB_BASIC_INPUT_PIN, "a");
  CDB_ATOM_NODE* box = n.create_atom(CDB_BASIC_BLACK_BOX, "box");
  CDB_ATOM_NODE* in_side = n.add_box_input(box, "i");
  CDB_ATOM_NODE* out_side = n.add_box_output(box, "o");
  CDB_ATOM_ITERM* box_in = box->get_input_term_by_type(DB_DATAIN);
  CDB_ATOM_OTERM* box_out = box->get_output_term_by_type(DB_DATAOUT);
  CDB_ATOM_OTERM* inner_out = in_side->get_designated_output();
  CDB_ATOM_ITERM* inner_in = out_side->get_input_term_by_type(DB_DATAIN);
  ASSERT_NE(box_in, nullptr);
  ASSERT_NE(box_out, nullptr);
  EXPECT_EQ(box_in->get_hier_equivalent(), inner_out);
  EXPECT_EQ(inner_out->get_hier_equivalent(), box_in);
  EXPECT_EQ(inner_in->get_hier_equivalent(), box_out);
  EXPECT_EQ(box_out->get_hier_equivalent(), inner_in);

  // The pin drives the box input (a boundary load) and a LUT (a leaf load).
  CDB_ATOM_OTERM* a = pin->get_designated_output();
  CDB_ATOM_NODE* lut = n.create_atom(CDB_BASIC_LCELL_COMB, "lut");
  n.connect(box_in, a);
  n.connect(lut->add_iterm(DB_DATAA), a);
  EXPECT_EQ(a->get_boundary_load_count(), 1u);
  EXPECT_EQ(a->get_raw_fanout_count(), 2u);
  n.disconnect(box_in);
  EXPECT_EQ(a->get_boundary_load_count(), 0u);
  n.connect(box_in, a);
  EXPECT_EQ(a->get_boundary_load_count(), 1u);

  // Usages beyond the own port type, in the order added.
  CDB_ATOM_ITERM* datab = lut->add_iterm(DB_DATAB);
  datab->add_usage(DB_DATAC);
  datab->add_usage(DB_DATAD);
  datab->add_usage(DB_DATAC);
  EXPECT_EQ(datab->get_usages(), (std::vector<DB_INPUT_PORT_TYPE>{DB_DATAB, DB_DATAC, DB_DATAD}));
  EXPECT_TRUE(datab->is_used_as(DB_DATAD));
  EXPECT_FALSE(datab->is_used_as(DB_DATAE));

  // Deleting the terminals drops what they had; the terminals made next start clean.
  lut->delete_iterm(datab);
  CDB_ATOM_ITERM* fresh = lut->add_iterm(DB_DATAC);
  EXPECT_EQ(fresh->get_usages(), (std::vector<DB_INPUT_PORT_TYPE>{DB_DATAC}));
  EXPECT_FALSE(fresh->is_used_as(DB_DATAD));
  EXPECT_EQ(fresh->get_hier_equivalent(), nullptr);

  n.delete_atom(box);
  EXPECT_EQ(a->get_boundary_load_count(), 0u);
  EXPECT_EQ(a->get_raw_fanout_count(), 1u);
  CDB_ATOM_NODE* again = n.create_atom(CDB_BASIC_LCELL_COMB, "again");
  CDB_ATOM_ITERM* t = again->add_iterm(DB_DATAA);
  n.connect(t, a);
  EXPECT_EQ(t->get_hier_equivalent(), nullptr);
  EXPECT_EQ(again->get_designated_output()->get_hier_equivalent(), nullptr);
  EXPECT_EQ(a->get_boundary_load_count(), 0u);
}

}  // namespace
