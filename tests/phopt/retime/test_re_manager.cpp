// Routing-element source trees over scripted routes: slots in route order, shared slots, sinks
// without hops, routes without register-capable elements, and the sink lists of roots and slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "cdb_atom_oterm.h"
#include "dev_device.h"
#include "dygr_die_info.h"
#include "phopt_re_manager.h"
#include "place_route_db.h"
#include "tdb_re_hop_manager.h"

namespace {

class ReManager : public APPLY_FIXTURE {
 protected:
  // d drives the flops s1, s2, s3.
  void SetUp() override {
    APPLY_FIXTURE::SetUp();
    DMGR_UTILITY::set_current_device(25);
    CDB_ATOM_OTERM* clk = b.out(b.input("clk"));
    d = b.lut("d", {b.out(b.input("i"))}, 0x2);
    for (const char* n : {"s1", "s2", "s3"}) b.ff(n, b.out(d), clk);
    init(PHOPT_STRATEGY_POST_APL_BLE);  // the design model for its die information
  }
  void TearDown() override {
    APPLY_FIXTURE::TearDown();
    DMGR_UTILITY::clear_current_device();
  }
  const DYGR_ROUTE_INFO* info() { return DMGR_UTILITY::get_current_device()->get_die_info()->get_route_info(); }
  uint32_t reg(int x) { return info()->get_register_gid(x, 1, 0); }
  uint32_t wire(int x) { return info()->get_route_gid(x, 1, 0); }
  CDB_ATOM_ITERM* data(const char* n) { return b[n]->get_input_term_by_type(DB_FF_DATA); }
  // A route into `load` through cells x of `cells`, with register slots where `regs` says so.
  PLACE_ROUTE_SPEC route(const char* load, std::vector<int> cells, bool regs) {
    PLACE_ROUTE_SPEC r;
    r.driver = b.out(d);
    r.load = data(load);
    for (int x : cells) {
      r.wires.push_back(wire(x));
      r.registers.push_back(regs ? reg(x) : DEV_ILLEGAL_GLOBAL_ID);
    }
    return r;
  }
  std::vector<std::string> names(const std::vector<CDB_ATOM_ITERM*>& terms) {
    std::vector<std::string> out;
    for (const CDB_ATOM_ITERM* t : terms) out.push_back(t->get_my_node()->get_name());
    return out;
  }
  CDB_ATOM_NODE* d = nullptr;
};

TEST_F(ReManager, SlotsFollowTheRoutesAndShareCommonCells) {
  // s1 through cells 2, 3, 4; s2 through 2, 3, 5 (sharing 2 and 3); s3 has no route.
  PLACE_ROUTE_DB::get()->install({route("s1", {2, 3, 4}, true), route("s2", {2, 3, 5}, true)});
  PHOPT_RE_MANAGER mgr(tdb_get_re_hop_manager(nullptr));
  mgr.create_route(b.out(d));
  const PHOPT_RE_SRC* root = mgr.find_root(b.out(d));
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->is_root());
  EXPECT_EQ(root->m_gids[0], d->get_location_index());
  EXPECT_EQ(mgr.num_slots(), 4u);  // cells 2, 3, 4, 5
  const PHOPT_RE_NODE* l1 = mgr.find_leaf(data("s1"));
  const PHOPT_RE_NODE* l3 = mgr.find_leaf(data("s3"));
  ASSERT_TRUE(l1 && l3);
  EXPECT_EQ(l3->m_parent, root) << "a sink without hops hangs under the root";
  ASSERT_TRUE(l1->m_parent->is_slot());
  const auto* s4 = static_cast<const PHOPT_RE_SRC*>(l1->m_parent);
  EXPECT_EQ(s4->get_gid(), reg(4));
  const auto* s3 = static_cast<const PHOPT_RE_SRC*>(s4->m_parent);
  EXPECT_EQ(s3->get_gid(), reg(3));
  EXPECT_EQ(s3->m_children.size(), 2u) << "one slot for the shared cell, two branches below";
  EXPECT_EQ(s3->get_root(), root);
  EXPECT_EQ(names(s3->get_iterms()), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(names(root->get_iterms()), (std::vector<std::string>{"s1", "s2", "s3"}));
  // Building again changes nothing.
  mgr.create_route(b.out(d));
  EXPECT_EQ(mgr.num_slots(), 4u);
  EXPECT_EQ(mgr.num_leaves(), 3u);
  mgr.clear();
  EXPECT_EQ(mgr.find_root(b.out(d)), nullptr);
}

TEST_F(ReManager, ElementsWithoutRegistersGiveLeavesUnderTheRoot) {
  // s1's route has no register slots; s2 shares its slot cell with a route of another driver, so
  // that slot holds no register for either.
  PLACE_ROUTE_SPEC other = route("s3", {4}, true);
  other.driver = b.out(b["s1"]);
  PLACE_ROUTE_DB::get()->install({route("s1", {2, 3}, false), route("s2", {4}, true), other});
  PHOPT_RE_MANAGER mgr(tdb_get_re_hop_manager(nullptr));
  mgr.create_route(b.out(d));
  const PHOPT_RE_SRC* root = mgr.find_root(b.out(d));
  EXPECT_EQ(mgr.num_slots(), 0u);
  for (const char* n : {"s1", "s2", "s3"}) EXPECT_EQ(mgr.find_leaf(data(n))->m_parent, root) << n;
}

TEST_F(ReManager, ChildSlotLeavesComeAfterTheSlotsOwn) {
  // s1 ends at cell 2; s2 runs on through cell 3: slot 2 lists s1 before s2.
  PLACE_ROUTE_DB::get()->install({route("s2", {2, 3}, true), route("s1", {2}, true)});
  PHOPT_RE_MANAGER mgr(tdb_get_re_hop_manager(nullptr));
  mgr.create_route(b.out(d));
  PHOPT_RE_SRC* s2 = mgr.get_node(reg(2), nullptr);
  EXPECT_EQ(names(s2->get_iterms()), (std::vector<std::string>{"s1", "s2"}));
}

TEST_F(ReManager, HopsOfRoutesAddedApartAndOfCellsWithoutGids) {
  // d's routes come before and after one of another driver; s1's last cell has neither a wire nor
  // a register slot, so its last hop has no gid. d's hops are numbered in the order its routes came.
  PLACE_ROUTE_SPEC first = route("s1", {2, 3}, true);
  first.wires[1] = first.registers[1] = DEV_ILLEGAL_GLOBAL_ID;
  PLACE_ROUTE_SPEC other = route("s3", {7}, true);
  other.driver = b.out(b["s1"]);
  PLACE_ROUTE_DB::get()->install({first, other, route("s2", {2, 5}, true)});
  const TDB_RE_HOP_MANAGER* hops = tdb_get_re_hop_manager(nullptr);
  const int last1 = hops->get_last_hop(data("s1")), last2 = hops->get_last_hop(data("s2"));
  ASSERT_GE(last1, 0);
  ASSERT_GE(last2, 0);
  EXPECT_EQ(hops->get_hop_gid(last1), TDB_RE_HOP_MANAGER::NO_GID);
  EXPECT_EQ(hops->get_hop_gid(last2), reg(5));
  const int cell2 = hops->get_prev_hop(last1);
  EXPECT_EQ(hops->get_hop_gid(cell2), reg(2));
  EXPECT_EQ(hops->get_prev_hop(last2), cell2) << "the common cell is one hop";
  EXPECT_EQ(hops->get_prev_hop(cell2), TDB_RE_HOP_MANAGER::NO_HOP);
  EXPECT_LT(cell2, last1);
  EXPECT_LT(last1, last2);
  EXPECT_EQ(hops->num_hops(), 3) << "only the sources asked of";
}

}  // namespace
