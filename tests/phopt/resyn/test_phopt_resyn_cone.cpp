// The resynthesis generator on timed placed designs: the root gate and LUT tests, a deep chain of
// LUTs collapsed so the critical signal passes fewer levels (the trial is accepted and the worst
// slack improves), the unit command's refusal of unknown atoms, and the optimised netlist proven
// combinationally equivalent to the original by berkeley-abc's cec.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "blif_writer.h"
#include "cfg.h"
#include "msg_debug.h"
#include "phopt_apply_driver.h"
#include "phopt_res.h"
#include "phopt_resyn_soln.h"
#include "phopt_unit.h"
#include "test_support.h"

namespace {

constexpr unsigned long long AND2 = 0x8, OR2 = 0xE, XOR2 = 0x6;

using test_support::abc_available;

bool abc_cec(const std::string& a, const std::string& b, std::string* log) {
  return test_support::abc_equivalent("cec", a, b, log);
}

class ResynCone : public APPLY_FIXTURE {
 protected:
  // s0 -> l1 -> l2 -> l3 -> root -> q: the signal from s0 passes four LUT levels; the side inputs
  // one each. All LUTs sit in LAB 0.
  void build_chain(int period = 1200) {
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("tdc_clock_period", std::to_string(period).c_str());
    cfg_set_value("phopt_resyn_verbose", "1");
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    for (int k = 0; k < 5; ++k) s[k] = b.ff("s" + std::to_string(k), b.out(d), b.out(clk));
    l1 = b.lut("l1", {b.out(s[0]), b.out(s[1])}, AND2);
    l2 = b.lut("l2", {b.out(l1), b.out(s[2])}, OR2);
    l3 = b.lut("l3", {b.out(l2), b.out(s[3])}, XOR2);
    root = b.lut("root", {b.out(l3), b.out(s[4])}, AND2);
    q = b.ff("q", b.out(root), b.out(clk));
    b.output("o", b.out(q));
    labs = install_facade(2);
    int slot = 0;
    for (CDB_ATOM_NODE* a : {l1, l2, l3, root}) EXPECT_TRUE(labs->add_atom_to_lab(a, 0, slot++, 0));
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing();
    start_engine();
  }
  // The LUT that feeds q now.
  CDB_ATOM_NODE* q_lut() {
    for (const CDB_ATOM_ITERM* t : q->iterms())
      if (t->get_source() && t->get_source()->get_my_node()->is_lcell_comb()) return t->get_source()->get_my_node();
    return nullptr;
  }
  // A generated design: eight source registers, layers of two-input LUTs each reading two earlier
  // signals picked by a fixed pseudo-random sequence, four sink registers on the last layer.
  // Three LUTs per LAB.
  void build_generated(int layers, int width, int period) {
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("tdc_clock_period", std::to_string(period).c_str());
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    std::vector<CDB_ATOM_OTERM*> signals;
    for (int k = 0; k < 8; ++k) signals.push_back(b.out(b.ff("g" + std::to_string(k), b.out(d), b.out(clk))));
    const unsigned long long masks[] = {AND2, OR2, XOR2, 0x7};
    unsigned seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<CDB_ATOM_NODE*> luts;
    for (int layer = 0; layer < layers; ++layer) {
      std::vector<CDB_ATOM_OTERM*> outs;
      const size_t lo = signals.size() > 12 ? signals.size() - 12 : 0;
      for (int w = 0; w < width; ++w) {
        CDB_ATOM_OTERM* x = signals[signals.size() - 1 - next() % std::min<size_t>(width, signals.size())];
        CDB_ATOM_OTERM* y = signals[lo + next() % (signals.size() - lo)];
        if (x == y) y = signals[lo];
        CDB_ATOM_NODE* l = b.lut("n" + std::to_string(layer) + "_" + std::to_string(w), {x, y}, masks[next() % 4]);
        luts.push_back(l);
        outs.push_back(b.out(l));
      }
      signals.insert(signals.end(), outs.begin(), outs.end());
    }
    for (int k = 0; k < 4; ++k) {
      CDB_ATOM_NODE* f = b.ff("t" + std::to_string(k), signals[signals.size() - 1 - k], b.out(clk));
      b.output("o" + std::to_string(k), b.out(f));
    }
    labs = install_facade(static_cast<int>(luts.size() / 3 + 1));
    for (size_t i = 0; i < luts.size(); ++i)
      EXPECT_TRUE(labs->add_atom_to_lab(luts[i], static_cast<int>(i / 3), static_cast<int>(i % 3), 0));
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing();
    start_engine();
  }
  int worst() { return PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()); }

  CDB_ATOM_NODE* s[5] = {};
  CDB_ATOM_NODE *l1 = nullptr, *l2 = nullptr, *l3 = nullptr, *root = nullptr, *q = nullptr;
  HOST_LAB_MANAGER* labs = nullptr;
};

}  // namespace

// The gate takes the placed root LUT and refuses registers, missing atoms and a root whose inputs
// are all unconnected.
TEST_F(ResynCone, RootGateAndLutTests) {
  build_chain();
  EXPECT_TRUE(PHOPT_RES::ok_resyn(b.out(root), nullptr));
  EXPECT_FALSE(PHOPT_RES::ok_resyn(b.out(q), nullptr));
  EXPECT_FALSE(PHOPT_RES::ok_resyn(nullptr, nullptr));
  PHOPT_RESYN engine(-1, false);
  EXPECT_TRUE(engine.contains_resynth_lut(root));
  EXPECT_FALSE(engine.contains_resynth_lut(q));
  EXPECT_TRUE(engine.can_be_resynth_root(root));
  CDB_ATOM_NODE* lone = b.lut("lone", {}, 0x1);
  EXPECT_FALSE(engine.can_be_resynth_root(lone));
  EXPECT_FALSE(PHOPT_RESYN::is_lcell_part_of_a_carry_chain(root));
}

// The chain is expanded into one cone of five inputs, rebuilt as a single LUT, accepted by the
// engine's trial, and the worst slack rises; the report line counts the cone.
TEST_F(ResynCone, DeepChainIsCollapsedAndTheWorstSlackImproves) {
  build_chain();
  const int before = worst();
  ASSERT_LT(before, 0) << "the chain must be critical";
  PHOPT_RES gen(-1, false);
  engine->unit_apply(&gen, root, false);
  gen.report_stats();
  tdb_api()->full_update_timing(true);
  const int after = worst();
  EXPECT_GT(after, before);
  EXPECT_FALSE(phopt_debug_lines("GOT RESYN").empty());
  EXPECT_FALSE(phopt_debug_lines("GOOD RESYN").empty());
  EXPECT_FALSE(phopt_debug_lines("Resynthesis cones: tried 1, built 1, accepted 1").empty());
  const PHOPT_RESYN_STATS& st = gen.get_engine()->get_stats();
  EXPECT_EQ(st.m_accepted, 1);
  EXPECT_GT(st.m_bdd_nodes_max, 0);
  // q is now fed by a new LUT reading s0 directly.
  CDB_ATOM_NODE* fed = q_lut();
  ASSERT_NE(fed, nullptr);
  EXPECT_NE(fed, root);
  bool reads_s0 = false;
  for (const CDB_ATOM_ITERM* t : fed->iterms()) reads_s0 |= t->get_source() == b.out(s[0]);
  EXPECT_TRUE(reads_s0);
}

// The optimised netlist against the original: berkeley-abc's cec proves them equal, and a flipped
// mask bit in the result is caught.
TEST_F(ResynCone, OptimisedNetlistIsCombinationallyEquivalent) {
  if (!abc_available()) GTEST_SKIP() << "berkeley-abc not installed";
  build_chain();
  const BLIF_OPTIONS opts = BLIF_OPTIONS::for_current_device();
  const std::string before = BLIF_WRITER::write_string(*netlist(), opts);
  PHOPT_RES gen(-1, false);
  engine->unit_apply(&gen, root, false);
  ASSERT_EQ(gen.get_engine()->get_stats().m_accepted, 1);
  const std::string after = BLIF_WRITER::write_string(*netlist(), opts);
  ASSERT_NE(before, after);
  CDB_ATOM_NODE* fed = q_lut();
  ASSERT_NE(fed, nullptr);
  fed->set_lutmask(CDB_LUTMASK(fed->get_lutmask_value() ^ 1ull, 6));
  const std::string broken = BLIF_WRITER::write_string(*netlist(), opts);
  test_support::SCOPED_TEMP_DIR temp;
  const std::string& dir = temp.path();
  test_support::write_file(dir + "/before.blif", before);
  test_support::write_file(dir + "/after.blif", after);
  test_support::write_file(dir + "/broken.blif", broken);
  std::string log;
  EXPECT_TRUE(abc_cec(dir + "/before.blif", dir + "/after.blif", &log)) << log;
  EXPECT_FALSE(abc_cec(dir + "/before.blif", dir + "/broken.blif", &log)) << log;
}

// The unit command names a missing atom; the area word selects area mode, which keeps no solution
// without a LUT saved.
TEST_F(ResynCone, ResynOneCommand) {
  build_chain();
  PHOPT_UNIT unit(nullptr, nullptr);
  unit.run_cmd("resyn_one nosuch");
  EXPECT_FALSE(phopt_debug_lines("Atom not found in resyn_one").empty());
  host_record::clear();
  unit.run_cmd("resyn_one root");
  EXPECT_FALSE(phopt_debug_lines("Resynthesis cones: tried 1").empty());
  EXPECT_TRUE(phopt_debug_lines("Command not available").empty());
}

// run_resyn runs the critical-path loop with resynthesis on the whole design.
TEST_F(ResynCone, RunResynCommand) {
  build_chain();
  const int before = worst();
  PHOPT_UNIT unit(nullptr, nullptr);
  unit.run_cmd("run_resyn");
  EXPECT_TRUE(phopt_debug_lines("Command not available").empty());
  EXPECT_FALSE(phopt_debug_lines("Resynthesis cones: tried").empty());
  tdb_api()->full_update_timing(true);
  EXPECT_GT(worst(), before);
}

// On a generated design the critical-path loop accepts resynthesis trials, the worst slack rises,
// and the result is proven equal to the original by cec.
TEST_F(ResynCone, GeneratedDesignImprovesAndStaysEquivalent) {
  build_generated(6, 6, 1500);
  const BLIF_OPTIONS opts = BLIF_OPTIONS::for_current_device();
  const std::string before_blif = BLIF_WRITER::write_string(*netlist(), opts);
  const int before = worst();
  ASSERT_LT(before, 0) << "the generated design must fail timing";
  PHOPT_RES gen(-1, false);
  engine->apply_crit_paths(&gen, nullptr);
  gen.report_stats();
  tdb_api()->full_update_timing(true);
  EXPECT_GT(worst(), before);
  const PHOPT_RESYN_STATS& st = gen.get_engine()->get_stats();
  EXPECT_GE(st.m_accepted, 1);
  EXPECT_GE(st.m_tried, st.m_accepted);
  EXPECT_FALSE(phopt_debug_lines("Resynthesis cones: tried").empty());
  if (!abc_available()) GTEST_SKIP() << "berkeley-abc not installed";
  test_support::SCOPED_TEMP_DIR temp;
  test_support::write_file(temp.path() + "/before.blif", before_blif);
  test_support::write_file(temp.path() + "/after.blif", BLIF_WRITER::write_string(*netlist(), opts));
  std::string log;
  EXPECT_TRUE(abc_cec(temp.path() + "/before.blif", temp.path() + "/after.blif", &log)) << log;
}

// The LUT input delay table: compatibility mode is 86 ps per input with no interconnect; without
// FDI delays and without a LUT using all K inputs the fixed six-entry table is used.
TEST_F(ResynCone, DelayTableSources) {
  build_chain();
  {
    cfg_set_value("phopt_resyn_csyn_compat", "on");
    PHOPT_RESYN engine(-1, false);
    engine.init_timing();
    EXPECT_TRUE(engine.is_compat());
    EXPECT_EQ(engine.get_lut_delays(), std::vector<int>(6, 86));
    EXPECT_EQ(engine.get_fdi_delay(l1, root, root->get_input_term_by_type(DB_DATAA)), 0);
    cfg_set_value("phopt_resyn_csyn_compat", "off");
  }
  {
    cfg_set_value("phopt_resyn_charz_use_fdi", "off");
    PHOPT_RESYN engine(-1, false);
    engine.init_timing();
    EXPECT_EQ(engine.get_lut_delays(), (std::vector<int>{245, 245, 151, 145, 86, 48}));
    cfg_set_value("phopt_resyn_charz_use_fdi", "on");
  }
  PHOPT_RESYN engine(-1, false);
  engine.init_timing();
  ASSERT_EQ(engine.get_lut_delays().size(), 6u);
  EXPECT_FALSE(phopt_debug_lines("FDI LUT_DELAY 5:").empty());
}

// Area mode keeps a cone only when it saves LUTs without negative slack: the chain saves three.
// A root whose fanin LUT drives two loads cannot be expanded in area mode and gets no solution.
TEST_F(ResynCone, AreaMode) {
  build_chain(4000);
  PHOPT_RESYN area(-1, true);
  PHOPT_SOLN* soln = area.resyn_node(root, &engine->get_wns_map());
  ASSERT_NE(soln, nullptr);
  EXPECT_EQ(soln->get_area(), -3);
  delete soln;
  b.output("o2", b.out(l3));  // l3 now has a second load
  PHOPT_RESYN area2(-1, true);
  EXPECT_EQ(area2.resyn_node(root, &engine->get_wns_map()), nullptr);
}

// A root offered again with nothing changed gets the same solution from the engine's memo; after an
// edit of a LUT in its cone the engine decomposes afresh and agrees with a new engine.
TEST_F(ResynCone, RepeatedConeReusesItsDecompositionUntilTheConeChanges) {
  build_chain(4000);
  struct RESULT {
    bool found = false;
    int area = 0, margin = 0;
    size_t inputs = 0;
    std::vector<std::pair<std::vector<int>, unsigned long long>> luts;
    bool operator==(const RESULT&) const = default;
  };
  auto run = [&](PHOPT_RESYN& e) {
    RESULT r;
    PHOPT_SOLN* soln = e.resyn_node(root, &engine->get_wns_map());
    if (!soln) return r;
    r = {true, soln->get_area(), soln->get_margin(), soln->get_inputs().size(), {}};
    for (const RESYN_SOLN_LUT& l : soln->get_luts()) r.luts.push_back({l.m_support, l.m_mask});
    delete soln;
    return r;
  };
  PHOPT_RESYN area(-1, true);
  const RESULT first = run(area);
  ASSERT_TRUE(first.found);
  EXPECT_EQ(area.get_stats().m_reused, 0);
  EXPECT_TRUE(run(area) == first);
  EXPECT_EQ(area.get_stats().m_reused, 1);

  l1->set_lutmask(CDB_LUTMASK(l1->get_lutmask_value() ^ 0xFull, 6));  // l1 now computes NAND
  const RESULT edited = run(area);
  EXPECT_EQ(area.get_stats().m_reused, 1);
  EXPECT_FALSE(edited == first);
  PHOPT_RESYN fresh(-1, true);
  EXPECT_TRUE(run(fresh) == edited);
}
