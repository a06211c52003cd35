// The resynthesis solution: how a variable table saves a decomposition, which LUTs implement
// creates and on which physical inputs their signals land, placement in the old root's LAB, commit
// deleting the replaced LUTs, undo through a marker, and the refusal of a new feedback root.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../timing/timing_test_util.h"
#include "bdd_kbdd_mgr.h"
#include "cdb_netlist_fingerprint.h"
#include "fmain_placer_facade.h"
#include "host_record.h"
#include "phopt_ctree.h"
#include "phopt_resyn_soln.h"
#include "phopt_vars.h"
#include "place_lab_manager.h"
#include "resyn_fixture.h"

namespace {

constexpr unsigned long long AND2 = 0x8, OR2 = 0xE;

class ResynSoln : public RESYN_FIXTURE {
 protected:
  void TearDown() override {
    m_vars.reset();
    m_mgr.reset();
    RESYN_FIXTURE::TearDown();
  }
  void make_pins() {
    for (char c = 'a'; c <= 'f'; ++c) pin[c] = b.out(b.input(std::string(1, c)));
  }
  HOST_LAB_MANAGER* install_labs(int n) {
    auto mgr = std::make_unique<HOST_LAB_MANAGER>(netlist());
    HOST_LAB_MANAGER* m = mgr.get();
    for (int i = 0; i < n; ++i) m->add_lab(1 + i, 1);
    FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 1));
    return m;
  }
  PHOPT_VARS* table() {
    m_vars.reset();  // its handles go before their manager
    m_mgr = std::make_unique<BDD_KBDD_MGR>(100, 50000, 1000, false, false);
    m_mgr->disable_reorder();
    m_vars = std::make_unique<PHOPT_VARS>(nullptr, m_mgr.get(), 0, false);
    return m_vars.get();
  }
  // The function of the cone (root first, then LUTs each feeding an earlier one) over its inputs.
  BDD_KBDD expand_cone(const std::vector<CDB_ATOM_NODE*>& cone) {
    BDD_KBDD f = m_vars->expand_node(cone[0]);
    for (size_t i = 1; i < cone.size(); ++i) {
      const int id = m_vars->find_var(cone[i])->m_id;
      f = f.Compose(m_vars->expand_node(cone[i]), id);
    }
    return f;
  }
  BDD_KBDD x(char c) { return m_vars->get_var(m_vars->find_var(pin[c]->get_my_node())->m_id)->m_fn; }
  CDB_ATOM_NODE* atom(const char* name) { return netlist()->find_atom_by_name(name); }
  std::vector<bool> truth_table(const char* out = "o") {
    CDB_ATOM_OTERM* src = atom(out)->get_input_term_by_type(DB_DATAIN)->get_source();
    std::vector<bool> tt;
    for (unsigned p = 0; p < 64; ++p) {
      std::map<std::string, bool> values;
      for (int i = 0; i < 6; ++i) values[std::string(1, static_cast<char>('a' + i))] = (p >> i) & 1;
      tt.push_back(eval(src, values));
    }
    return tt;
  }
  std::vector<CDB_ATOM_NODE*> atoms_named(const std::string& name) {
    std::vector<CDB_ATOM_NODE*> out;
    for (CDB_ATOM_NODE* a : netlist()->get_atoms())
      if (a && a->get_name() == name) out.push_back(a);
    return out;
  }
  // root = l1 | c with l1 = a & b; l1 also drives "o2" when shared.
  std::vector<CDB_ATOM_NODE*> and_or_cone(bool shared) {
    make_pins();
    CDB_ATOM_NODE* l1 = b.lut("l1", {pin['a'], pin['b']}, AND2);
    CDB_ATOM_NODE* root = b.lut("root", {b.out(l1), pin['c']}, OR2);
    b.output("o", b.out(root));
    if (shared) b.output("o2", b.out(l1));
    return {root, l1};
  }

  std::map<char, CDB_ATOM_OTERM*> pin;
  std::unique_ptr<BDD_KBDD_MGR> m_mgr;
  std::unique_ptr<PHOPT_VARS> m_vars;
};

// Input record j is variable j, LUT record j is variable I + j; an unused LUT record is never
// created and leaves an empty input record; commit deletes the root and the absorbed LUT.
TEST_F(ResynSoln, NumberingPlaceholderAndCommit) {
  std::vector<CDB_ATOM_NODE*> cone = and_or_cone(false);
  start();
  const std::vector<bool> before = truth_table();
  PHOPT_VARS* t = table();
  expand_cone(cone);
  const int n_inputs = t->num_vars();
  t->add_new_lut_var(x('a') ^ x('b'), 5);           // unused by the root
  PHOPT_RESYN_VAR* g = t->add_new_lut_var(x('a') & x('b'), 7);
  const BDD_KBDD root_fn = m_mgr->ithvar(g->m_id) | x('c');
  std::unique_ptr<PHOPT_SOLN> soln(t->save_solution(root_fn, cone, -1, 42));
  EXPECT_STREQ(soln->name(), "RESYN");
  EXPECT_EQ(soln->get_margin(), 42);
  EXPECT_EQ(soln->get_area(), -1);
  ASSERT_EQ(static_cast<int>(soln->get_inputs().size()), n_inputs);
  for (int j = 0; j < n_inputs; ++j) EXPECT_EQ(soln->get_inputs()[j].m_oterm, t->get_var(j)->m_oterm) << j;
  ASSERT_EQ(soln->get_luts().size(), 3u);
  EXPECT_EQ(soln->get_luts()[1].m_margin, 7);
  EXPECT_EQ(soln->get_luts()[2].m_margin, 0);
  EXPECT_EQ(soln->get_luts()[2].m_support, (std::vector<int>{t->find_var(pin['c']->get_my_node())->m_id, g->m_id}));

  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* mark = tree->get_marker();
  ASSERT_TRUE(soln->implement());
  EXPECT_FALSE(soln->get_luts()[0].m_is_used);
  EXPECT_TRUE(soln->get_luts()[1].m_is_used);
  ASSERT_EQ(static_cast<int>(soln->get_inputs().size()), n_inputs + 3);
  EXPECT_EQ(soln->get_inputs()[n_inputs].m_oterm, nullptr);
  EXPECT_EQ(soln->get_inputs()[n_inputs].m_bp_id, -1);
  const std::vector<CDB_ATOM_NODE*> made = atoms_named("root_RESYN");
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(soln->get_inputs()[n_inputs + 1].m_oterm, made[0]->get_designated_output());
  EXPECT_EQ(atom("o")->get_input_term_by_type(DB_DATAIN)->get_source(), made[1]->get_designated_output());
  EXPECT_EQ(netlist()->get_created_from_map().at("root_RESYN"), "root");
  EXPECT_EQ(truth_table(), before);
  soln->commit();
  tree->free_marker(mark);
  soln.reset();
  EXPECT_EQ(atom("root"), nullptr);
  EXPECT_EQ(atom("l1"), nullptr);
  EXPECT_EQ(truth_table(), before);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

// An expanded LUT that still drives logic outside the cone stays after commit; going back to the
// marker instead restores the netlist exactly.
TEST_F(ResynSoln, SharedLutStaysAndUndoIsExact) {
  std::vector<CDB_ATOM_NODE*> cone = and_or_cone(true);
  start();
  const std::string fingerprint = cdb_netlist_fingerprint(*netlist());
  const std::vector<bool> before = truth_table();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  for (bool keep : {false, true}) {
    PHOPT_VARS* t = table();
    std::unique_ptr<PHOPT_SOLN> soln(t->save_solution(expand_cone(cone), cone, 0, 0));
    PHOPT_CTREE_MARKER* mark = tree->get_marker();
    ASSERT_TRUE(soln->implement());
    if (keep) {
      soln->commit();
    } else {
      tree->goto_marker(mark);
    }
    tree->free_marker(mark);
    soln.reset();
    if (!keep) {
      EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), fingerprint);
    }
  }
  EXPECT_EQ(atom("root"), nullptr);
  ASSERT_NE(atom("l1"), nullptr);
  EXPECT_EQ(atom("o2")->get_input_term_by_type(DB_DATAIN)->get_source(), atom("l1")->get_designated_output());
  EXPECT_EQ(truth_table(), before);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

struct PIN_CASE {
  const char* name;
  std::vector<char> signals;  // logical inputs in order
  std::vector<int> margins;
  std::vector<int> physical;  // the physical input each signal lands on
};

class ResynSolnPins : public ResynSoln, public ::testing::WithParamInterface<PIN_CASE> {};

// Empty slots take the lowest physical inputs, the most critical signal the highest; equal margins
// keep their logical order; the rotated mask computes the same function.
TEST_P(ResynSolnPins, CriticalSignalOnFastestInput) {
  make_pins();
  std::vector<CDB_ATOM_OTERM*> ins;
  for (char c : GetParam().signals) ins.push_back(pin[c]);
  const unsigned long long mask = ins.size() == 3 ? 0xCA : 0xB4E1;  // not symmetric in any two inputs
  CDB_ATOM_NODE* root = b.lut("root", ins, mask);
  b.output("o", b.out(root));
  start();
  const std::vector<bool> before = truth_table();
  PHOPT_VARS* t = table();
  const BDD_KBDD f = expand_cone({root});
  for (size_t i = 0; i < ins.size(); ++i) t->find_var(ins[i]->get_my_node())->m_margin = GetParam().margins[i];
  std::unique_ptr<PHOPT_SOLN> soln(t->save_solution(f, {root}, 0, 0));
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* mark = tree->get_marker();
  ASSERT_TRUE(soln->implement());
  const std::vector<CDB_ATOM_NODE*> made = atoms_named("root_RESYN");
  ASSERT_EQ(made.size(), 1u);
  for (size_t i = 0; i < ins.size(); ++i) {
    CDB_ATOM_ITERM* in = data_in(made[0], GetParam().physical[i]);
    ASSERT_NE(in, nullptr) << GetParam().name << " signal " << i;
    EXPECT_EQ(in->get_source(), ins[i]) << GetParam().name << " signal " << i;
  }
  EXPECT_EQ(truth_table(), before);
  soln->commit();
  tree->free_marker(mark);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ResynSolnPins,
                         ::testing::Values(PIN_CASE{"three", {'a', 'b', 'c'}, {100, 50, 200}, {4, 5, 3}},
                                           PIN_CASE{"ties", {'a', 'b', 'c'}, {100, 100, 100}, {3, 4, 5}},
                                           PIN_CASE{"four", {'d', 'a', 'c', 'b'}, {-10, 30, 30, -20}, {4, 2, 3, 5}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The new LUTs join the old root's LAB at its location while the old root and the absorbed LUT
// leave their LABs; the LAB of a driver elsewhere is an auxiliary LAB to legalise.
TEST_F(ResynSoln, PlacedInRootLabWithAuxLabs) {
  make_pins();
  CDB_ATOM_NODE* da = b.lut("da", {pin['a'], pin['d']}, OR2);
  CDB_ATOM_NODE* l1 = b.lut("l1", {b.out(da), pin['b']}, AND2);
  CDB_ATOM_NODE* root = b.lut("root", {b.out(l1), pin['c']}, OR2);
  b.output("o", b.out(root));
  b.place(da, 2, 1);
  b.place(l1, 1, 1);
  b.place(root, 1, 1);
  HOST_LAB_MANAGER* labs = install_labs(2);
  ASSERT_TRUE(labs->add_atom_to_lab(root, 0, 0, 0));
  ASSERT_TRUE(labs->add_atom_to_lab(l1, 0, 1, 0));
  ASSERT_TRUE(labs->add_atom_to_lab(da, 1, 0, 0));
  start();
  const std::vector<bool> before = truth_table();
  PHOPT_VARS* t = table();
  std::unique_ptr<PHOPT_SOLN> soln(t->save_solution(expand_cone({root, l1}), {root, l1}, 0, 0));
  EXPECT_EQ(soln->lab_to_legalize(), -1);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* mark = tree->get_marker();
  ASSERT_TRUE(soln->implement());
  EXPECT_EQ(soln->lab_to_legalize(), 0);
  EXPECT_EQ(soln->get_aux_legalize_labs(), std::vector<int>{1});
  int ale = 0, frag = 0;
  EXPECT_EQ(labs->get_lab(root, &ale, &frag), -1);
  EXPECT_EQ(labs->get_lab(l1, &ale, &frag), -1);
  for (CDB_ATOM_NODE* lut : atoms_named("root_RESYN")) {
    EXPECT_EQ(labs->get_lab(lut, &ale, &frag), 0);
    EXPECT_EQ(lut->get_eplace_x(), 1.0f);
    EXPECT_EQ(lut->get_eplace_y(), 1.0f);
  }
  EXPECT_EQ(truth_table(), before);
  tree->goto_marker(mark);
  tree->free_marker(mark);
  EXPECT_EQ(labs->get_lab(root, &ale, &frag), 0);
  EXPECT_EQ(labs->get_lab(l1, &ale, &frag), 0);
  EXPECT_TRUE(atoms_named("root_RESYN").empty());
  EXPECT_TRUE(host_record::internal_errors().empty());
}

// A new root that closes a LUT-register loop is refused; the marker takes everything back.
TEST_F(ResynSoln, NewFeedbackRootIsRefused) {
  make_pins();
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* root = b.lut("root", {pin['a'], pin['b']}, AND2);
  CDB_ATOM_NODE* q = b.ff("q", b.out(root), b.out(clk));
  b.output("o", b.out(q));
  start();
  // Close the loop: the register feeds the LUT's third input.
  PHOPT_AMU_CONNECTION conn;
  conn.set(b.out(q));
  conn.inode = root;
  conn.iport = cdb_lut_data_port(2);
  conn.m_iport_usage = conn.iport;
  PHOPT_AMU::Get()->connect_iterm(&conn, false);
  PHOPT_AMU::Get()->set_lutmask(root, 0x80);  // a & b & q
  ASSERT_TRUE(PHOPT_DESIGN::is_qfbk_lut(root));
  const std::string fingerprint = cdb_netlist_fingerprint(*netlist());
  PHOPT_VARS* t = table();
  std::unique_ptr<PHOPT_SOLN> soln(t->save_solution(expand_cone({root}), {root}, 0, 0));
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* mark = tree->get_marker();
  EXPECT_FALSE(soln->implement());
  tree->goto_marker(mark);
  tree->free_marker(mark);
  soln.reset();
  EXPECT_EQ(cdb_netlist_fingerprint(*netlist()), fingerprint);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

TEST_F(ResynSoln, EmptyConeIsAnInternalError) {
  make_pins();
  start();
  expect_internal_error([] { PHOPT_SOLN soln({}, 0, 0, 0); }, "!m_expand_nodes.empty()");
}

}  // namespace
