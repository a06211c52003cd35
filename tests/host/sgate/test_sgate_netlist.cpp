#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdb_sgate_netlist.h"
#include "msg_internal_error.h"
#include "sgate_test_builder.h"

namespace {

TEST(SgateTerms, ConstantSemantics) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG a = b.input("a");
  b.dff(a, b.input("clk"));
  CDB_SGATE_DFF* r = b.last_dff();
  CDB_SGATE_ITERM* clr = r->get_slot(2);
  CDB_SGATE_ITERM* ena = r->get_slot(4);
  // set_gnd: connected, no source, inverted; set_vcc: connected, no source, not inverted.
  EXPECT_TRUE(clr->is_connected());
  EXPECT_FALSE(clr->has_source());
  EXPECT_TRUE(clr->is_inverted());
  EXPECT_TRUE(clr->is_gnd());
  EXPECT_FALSE(clr->is_vcc());
  EXPECT_TRUE(ena->is_vcc());
  // A driven input is not a constant; tying it drops the source.
  CDB_SGATE_ITERM* d = r->get_slot(0);
  EXPECT_FALSE(d->is_vcc_or_gnd());
  EXPECT_EQ(a.oterm->get_fanout_count(), 1);
  d->set_gnd();
  EXPECT_TRUE(d->is_gnd());
  EXPECT_EQ(a.oterm->get_fanout_count(), 0);
  // Unconnected: no value at all, not a constant.
  d->disconnect();
  EXPECT_FALSE(d->is_vcc_or_gnd());
  // Connected through the parent input counts too.
  d->clear_invert();
  d->set_parent_input(ena);
  EXPECT_TRUE(cdb_is_connected(d));
  EXPECT_TRUE(d->is_vcc_or_gnd());
  EXPECT_TRUE(d->is_vcc());
}

TEST(SgateTerms, AdoptFanoutsMovesEveryLoadInOrderKeepingInversion) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG x = b.input("x"), y = b.input("y");
  SGATE_SIG g1 = b.and2(x, b.input("p"));
  SGATE_SIG g2 = b.or2(!x, b.input("q"));
  SGATE_SIG g3 = b.buffer(!x);
  ASSERT_EQ(x.oterm->get_fanout_count(), 3);
  std::vector<CDB_SGATE_ITERM*> loads = x.oterm->get_fanouts();
  y.oterm->adopt_fanouts(x.oterm);
  EXPECT_FALSE(x.oterm->has_fanout());
  ASSERT_EQ(y.oterm->get_fanouts(), loads);
  for (CDB_SGATE_ITERM* it : loads) EXPECT_EQ(it->get_source(), y.oterm);
  EXPECT_FALSE(loads[0]->is_inverted());
  EXPECT_TRUE(loads[1]->is_inverted());
  EXPECT_TRUE(loads[2]->is_inverted());
  // Removing a middle load keeps the order of the others.
  loads[1]->disconnect();
  EXPECT_EQ(y.oterm->get_fanouts(), (std::vector<CDB_SGATE_ITERM*>{loads[0], loads[2]}));
  y.oterm->remove_all_fanouts();
  EXPECT_FALSE(loads[0]->is_connected());
  EXPECT_EQ(loads[2]->get_source(), nullptr);
  (void)g1;
  (void)g2;
  (void)g3;
}

TEST(SgateNetlist, BunchedIteratorSkipsEmptySlotsAcrossBunches) {
  CDB_SGATE_NETLIST n;
  std::vector<CDB_SGATE_NODE*> nodes;
  for (int i = 0; i < 250; ++i) {
    nodes.push_back(new CDB_SGATE_BUFFER());
    n.add_node(nodes.back(), true);
  }
  // Empty the whole second bunch, the first slot, the last slot of the first bunch and slot 200.
  std::vector<int> kept;
  for (int i = 0; i < 250; ++i) {
    bool drop = i == 0 || i == 99 || (i >= 100 && i < 200) || i == 200;
    if (drop)
      n.delete_node(nodes[i]);
    else
      kept.push_back(i);
  }
  std::vector<int> seen;
  for (CDB_SGATE_NODE_ITERATOR it = n.get_node_iterator(); it; ++it) seen.push_back((*it)->get_id());
  EXPECT_EQ(seen, kept);
  EXPECT_EQ(n.get_node_count(), static_cast<int>(kept.size()));
  // The constructor on a bunch starts at its first occupied slot.
  CDB_SGATE_NODE_ITERATOR first(n.get_node_list().first_bunch());
  EXPECT_EQ((*first)->get_id(), 1);
  // Gates added during a walk are visited.
  int visited = 0;
  for (CDB_SGATE_NODE_ITERATOR it = n.get_node_iterator(); it; ++it) {
    if (++visited == 1) n.add_node(new CDB_SGATE_BUFFER(), true);
  }
  EXPECT_EQ(visited, static_cast<int>(kept.size()) + 1);
}

TEST(SgateNetlist, SweepRemovesOrphanedChainKeepsLoadedRegister) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG clk = b.input("clk"), d = b.input("d");
  // Orphaned chain: register -> and -> buffer, nothing reads the buffer.
  SGATE_SIG r1 = b.dff(d, clk);
  int orphan_reg = b.last_dff()->get_id();
  SGATE_SIG g = b.and2(r1, d);
  b.buffer(g);
  // Kept: a register feeding an output, and the logic in front of it.
  SGATE_SIG x = b.xor2(d, clk);
  SGATE_SIG r2 = b.dff(x, clk);
  int kept_reg = b.last_dff()->get_id();
  b.output("q", r2);
  const int before = n.get_node_count();
  EXPECT_EQ(n.sweep(false), 3);
  EXPECT_EQ(n.get_node_count(), before - 3);
  EXPECT_EQ(n.find_node(orphan_reg), nullptr);
  ASSERT_NE(n.find_node(kept_reg), nullptr);
  EXPECT_NE(n.find_node(x.oterm->get_my_node()->get_id()), nullptr);
  // The inputs still drive what is left: d drives only the xor now.
  EXPECT_EQ(d.oterm->get_fanout_count(), 1);
}

TEST(SgateNetlist, SweepKeepsRegistersWhenAsked) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  b.buffer(b.dff(b.input("d"), b.input("clk")));
  EXPECT_EQ(n.sweep(true), 1);
  EXPECT_EQ(n.sweep(false), 1);
}

// A wide net loses the loads of every gate that goes, the others keep their order and stay
// connected; a register that feeds only itself stays; only the gates reached from the start list go.
TEST(SgateNetlist, SweepTakesLoadsOffWideNetsAndKeepsTheOrderOfTheRest) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG clk = b.input("clk"), d = b.input("d");
  std::vector<CDB_SGATE_ITERM*> kept_loads;
  for (int i = 0; i < 40; ++i) {
    SGATE_SIG q = b.dff(d, clk);
    if (i % 3 == 0) {
      b.output("q" + std::to_string(i), q);
      kept_loads.push_back(b.last_dff()->get_slot(1));
    } else {
      b.buffer(b.and2(q, d));  // nothing reads the buffer: buffer, and, register go
    }
  }
  SGATE_SIG loop = b.dff(SGATE_SIG::gnd(), clk);
  CDB_SGATE_DFF* looped = b.last_dff();
  sgate_connect(looped->get_slot(0), loop);
  kept_loads.push_back(looped->get_slot(1));
  const int before = n.get_node_count();
  EXPECT_EQ(n.sweep(false), 26 * 3);
  EXPECT_EQ(n.get_node_count(), before - 26 * 3);
  std::vector<CDB_SGATE_ITERM*> clk_loads;
  for (CDB_SGATE_ITERM* in : clk.oterm->get_fanouts()) {
    if (in->get_port_type() == kept_loads.front()->get_port_type()) clk_loads.push_back(in);
    EXPECT_EQ(in->get_source(), clk.oterm);
  }
  EXPECT_EQ(clk_loads, kept_loads);
  EXPECT_NE(n.find_node(looped->get_id()), nullptr);
  EXPECT_EQ(d.oterm->get_fanout_count(), 14);  // the 14 kept registers' data inputs
}

TEST(SgateNetlist, DeletingUnloadedGatesStartsOnlyFromTheGivenIdsAndPassesOverUnknownOnes) {
  CDB_SGATE_NETLIST n;
  SGATE_TEST_BUILDER b(&n);
  SGATE_SIG d = b.input("d");
  SGATE_SIG first = b.buffer(b.and2(d, d));
  SGATE_SIG second = b.buffer(b.or2(d, d));
  const int first_buffer = first.oterm->get_my_node()->get_id();
  EXPECT_EQ(n.delete_unloaded_gates({-5, first_buffer, 1 << 20, first_buffer}, false), 2);
  EXPECT_EQ(n.find_node(first_buffer), nullptr);
  EXPECT_NE(n.find_node(second.oterm->get_my_node()->get_id()), nullptr);
  EXPECT_EQ(d.oterm->get_fanout_count(), 2);  // the OR's two inputs
}

TEST(SgateNetlist, AddingAGateTwiceIsAnInternalError) {
  CDB_SGATE_NETLIST n;
  auto* g = new CDB_SGATE_BUFFER();
  n.add_node(g, true);
  EXPECT_THROW(n.add_node(g, true), MSG_INTERNAL_ERROR_EXCEPTION);
}

// Inputs are found by (type, index) in creation order, the first of equal ones, however many a gate
// has (small gates scan their list, large ones keep an index) and after inputs are deleted.
TEST(SgateNetlist, InputsByTypeAndIndexInCreationOrderAtAnySize) {
  for (int count : {3, 15, 16, 17, 40}) {
    CDB_SGATE_COMB g(nullptr, CDB_COMB_AND, true, "g");
    std::vector<CDB_SGATE_ITERM*> made;
    // Two inputs share each (DATAIN, i): the lookup returns the earlier one.
    for (int i = 0; i < count; ++i) made.push_back(g.create_input_term(DB_IN_DATAIN, i / 2));
    CDB_SGATE_ITERM* clk = g.create_input_term(DB_IN_CLK, 0);
    SCOPED_TRACE(count);
    for (int i = 0; i < count; i += 2) EXPECT_EQ(g.get_iterm_by_type(DB_IN_DATAIN, i / 2), made[i]);
    EXPECT_EQ(g.get_iterm_by_type(DB_IN_CLK, 0), clk);
    EXPECT_EQ(g.get_iterm_by_type(DB_IN_DATAIN, count), nullptr);
    EXPECT_EQ(g.get_iterm_by_type(DB_IN_CLK, 1), nullptr);
    // The first of a pair deleted: the second is found; both deleted: none.
    g.delete_input_term(made[0]);
    EXPECT_EQ(g.get_iterm_by_type(DB_IN_DATAIN, 0), count > 1 ? made[1] : nullptr);
    if (count > 1) g.delete_input_term(made[1]);
    EXPECT_EQ(g.get_iterm_by_type(DB_IN_DATAIN, 0), nullptr);
    EXPECT_EQ(g.get_iterm_count(), count - (count > 1 ? 2 : 1) + 1);
    EXPECT_EQ(g.get_iterm(0), count > 2 ? made[2] : clk);
  }
}

TEST(SgateNetlist, RamGateMakesItsPortTerminals) {
  CDB_SGATE_SYNCHRONOUS_RAM ram("m", 4, 3, 4, 8, 4, 3, 4, 8, 2, 2);
  EXPECT_TRUE(ram.has_port_b());
  EXPECT_NE(ram.get_iterm_by_type(DB_IN_RCE_A, 0), nullptr);
  EXPECT_NE(ram.get_iterm_by_type(DB_IN_RCE_B, 0), nullptr);
  EXPECT_NE(ram.get_iterm_by_type(DB_IN_DATAIN, 7), nullptr);
  EXPECT_EQ(ram.get_iterm_by_type(DB_IN_DATAIN, 8), nullptr);
  EXPECT_NE(ram.get_iterm_by_type(DB_IN_BYTEENA_B, 1), nullptr);
  EXPECT_NE(ram.get_oterm_by_type(DB_OUT_DATAOUT, 3), nullptr);
  EXPECT_NE(ram.get_oterm_by_type(DB_OUT_DATAOUT_B, 3), nullptr);
  CDB_SGATE_SYNCHRONOUS_RAM single("s", 4, 4, 8, 8, 0, 0);
  EXPECT_FALSE(single.has_port_b());
  EXPECT_EQ(single.get_iterm_by_type(DB_IN_RCE_B, 0), nullptr);
  EXPECT_EQ(single.get_mif_file(), nullptr);
  single.set_mif_file("a.mif");
  EXPECT_STREQ(single.get_mif_file(), "a.mif");
}

}  // namespace
