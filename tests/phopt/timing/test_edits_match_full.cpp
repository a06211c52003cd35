// After a sequence of edits, the timing the optimiser reads equals a fresh full analysis of the
// edited design: in direct mode (each edit reaches the timing graph at once, the annotation keeps
// the edited edges' estimates) and in taint mode (edits are noticed, one update rebuilds them).
#include <memory>
#include <vector>

#include "cdb_atom_node.h"
#include "tdb_netlist.h"
#include "tdb_netlist_cell.h"
#include "tdc_incr.h"
#include "timing_test_util.h"

namespace {

TDB_NODE* node_of(const TDB_NETLIST& nl, const CDB_ATOM_NODE* atom, const void* term, bool input) {
  const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(atom->get_id());
  if (!cell) return nullptr;
  for (uint32_t id : input ? cell->get_input_nodes() : cell->get_output_nodes()) {
    TDB_NODE* n = nl.get_node(id);
    if (n && (input ? static_cast<const void*>(n->get_iterm()) : static_cast<const void*>(n->get_oterm())) == term)
      return n;
  }
  return nullptr;
}

class EditsMatchFullAnalysis : public DESIGN_FIXTURE {
 protected:
  // clk, d -> a (FF) -> l (LUT) -> q, r, s (FFs) -> outputs.
  void build() {
    clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    a = b.ff("a", b.out(d), b.out(clk));
    l = b.lut("l", {b.out(a), b.out(d)}, 0x6);
    q = b.ff("q", b.out(l), b.out(clk));
    r = b.ff("r", b.out(l), b.out(clk));
    s = b.ff("s", b.out(l), b.out(clk));
    b.output("oq", b.out(q));
    b.output("or", b.out(r));
    float x = 1;
    for (CDB_ATOM_NODE* atom : {clk, d, a, l, q, r, s}) b.place(atom, x, x / 2), x += 1;
  }
  CDB_ATOM_ITERM* data(CDB_ATOM_NODE* ff) { return ff->get_input_term_by_type(DB_FF_DATA); }

  // A fresh timing netlist and timer over the edited design, annotated as a whole when `annotate`.
  void expect_same_as_fresh(bool annotate) {
    const PHOPT_WNS_MAP facade_map = tdb_api()->get_wns_map();
    TDB_NETLIST fresh;
    std::unique_ptr<TDC_INCR> timer(TDC_INCR::create_tdc_incr(netlist(), &fresh, nullptr));
    if (annotate) {
      PHOPT_ANNO anno(nullptr, &fresh, PHOPT_DESIGN::Get()->get_strategy());
      anno.annotate_edge_delays();
    }
    timer->update();
    ASSERT_FALSE(facade_map.empty());
    EXPECT_EQ(facade_map, timer->get_wns_map());
    int compared = 0;
    for (CDB_ATOM_NODE* atom : netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
      for (CDB_ATOM_ITERM* t : atom->iterms()) {
        TDB_NODE* mine = tdb_api()->get_tdb_node_from_iterm(t);
        TDB_NODE* theirs = node_of(fresh, atom, t, true);
        ASSERT_EQ(mine == nullptr, theirs == nullptr) << atom->get_name();
        if (!mine) continue;
        PHOPT_WNS_MAP a_values, b_values;
        tdb_api()->get_tdc_incr()->get_node_domain_values(mine, a_values, true);
        timer->get_node_domain_values(theirs, b_values, true);
        EXPECT_EQ(a_values, b_values) << atom->get_name() << " input " << t->get_port_type();
        EXPECT_EQ(tdb_api()->get_annotated_delay(t), PHOPT_TDB_API::get_input_ic_edge_clk_ok(theirs)
                                                         ? PHOPT_TDB_API::get_input_ic_edge_clk_ok(theirs)->get_max_delay()
                                                         : INT_MAX) << atom->get_name();
        ++compared;
      }
      for (CDB_ATOM_OTERM* o : atom->oterms()) {
        TDB_NODE* mine = tdb_api()->get_tdb_node_from_oterm(o);
        TDB_NODE* theirs = node_of(fresh, atom, o, false);
        ASSERT_EQ(mine == nullptr, theirs == nullptr) << atom->get_name();
        if (!mine) continue;
        PHOPT_WNS_MAP a_values, b_values;
        tdb_api()->get_tdc_incr()->get_node_domain_values(mine, a_values, true);
        timer->get_node_domain_values(theirs, b_values, true);
        EXPECT_EQ(a_values, b_values) << atom->get_name() << " output";
        ++compared;
      }
    }
    EXPECT_GT(compared, 15);
  }

  CDB_ATOM_NODE *clk, *a, *l, *q, *r, *s;
};

TEST_F(EditsMatchFullAnalysis, DirectMode) {
  build();
  init(PHOPT_STRATEGY_POST_QUENCH);
  PHOPT_TDB_API* api = tdb_api();
  ASSERT_FALSE(api->is_taint_mode());
  api->full_update_timing(true);
  const PHOPT_WNS_MAP before = api->get_wns_map();
  // A new LUT between a and r.
  CDB_ATOM_NODE* n = b.lut("n", {b.out(a)}, 0x2);
  b.place(n, 2, 6);
  api->install_timing_graph(b.out(n));
  api->annotate_edge_delays(n);
  netlist()->connect(data(r), b.out(n));
  api->move_load(b.out(n), data(r));
  api->annotate_input_edge_delays(r, data(r), false);
  // l moves; its edges are estimated again.
  b.place(l, 6, 1);
  api->annotate_edge_delays(l);
  // s goes.
  api->delete_atom(s);
  netlist()->delete_atom(s);
  // q is fed by a directly.
  netlist()->connect(data(q), b.out(a));
  api->connect(b.out(a), nullptr, data(q));
  EXPECT_FALSE(PHOPT_TDB_API::compare_wns_map(before, api->get_wns_map()));
  expect_same_as_fresh(true);
}

TEST_F(EditsMatchFullAnalysis, TaintMode) {
  build();
  init(PHOPT_STRATEGY_POST_ROUTE);
  PHOPT_TDB_API* api = tdb_api();
  ASSERT_TRUE(api->is_taint_mode());
  const PHOPT_WNS_MAP before = api->get_wns_map();
  CDB_ATOM_NODE* n = b.lut("n", {b.out(a)}, 0x2);
  b.place(n, 2, 6);
  api->notify_add_atom(n);
  netlist()->connect(data(r), b.out(n));
  api->notify_modified_net(b.out(n));
  api->notify_modified_net(b.out(l));
  api->notify_delete_atom(s);
  netlist()->delete_atom(s);
  netlist()->connect(data(q), b.out(a));
  api->notify_modified_net(b.out(a));
  EXPECT_FALSE(api->get_new_atoms().empty());
  EXPECT_FALSE(PHOPT_TDB_API::compare_wns_map(before, api->get_wns_map()));
  EXPECT_TRUE(api->get_new_atoms().empty());
  expect_same_as_fresh(false);
}

}  // namespace
