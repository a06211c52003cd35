// The apply engine's further loops and entries: the TNS loop in both forms with its node filter,
// the post-DFS loop, the single-driver entries and the partition-boundary test. Test solutions
// change the cell delay of a LUT (and may delete an atom) through the tracked edits, so each has a
// chosen effect on timing; the test generator records every offer it hears.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apply_test_util.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_apply.h"
#include "phopt_apply_driver.h"
#include "phopt_apply_soln.h"
#include "phopt_soln_generator.h"
#include "phopt_tdb_cell_delay.h"
#include "tdb_netlist.h"

namespace {

// A solution: name, margin, area, a delay change of a LUT and an atom to delete (both tracked).
struct SPEC {
  std::string name = "DUP";
  int margin = 0, area = 0;
  CDB_ATOM_NODE* lut = nullptr;
  int delay = 0;
  CDB_ATOM_NODE* kill = nullptr;
};

class VAR_SOLN : public PHOPT_APPLY_SOLN {
 public:
  VAR_SOLN(const SPEC& spec, std::vector<std::string>& tried) : m_spec(spec), m_tried(tried) {}
  const char* name() override { return m_spec.name.c_str(); }
  int get_margin() override { return m_spec.margin; }
  int get_area() override { return m_spec.area; }
  bool implement() override {
    m_tried.push_back(m_spec.name);
    if (m_spec.lut) add_lut_delay(m_spec.lut, m_spec.delay, true);
    if (m_spec.kill) {
      for (CDB_ATOM_ITERM* load : m_spec.kill->get_oterm_slots().front()->get_raw_fanout())
        PHOPT_AMU::Get()->disconnect_iterm(load);
      PHOPT_AMU::Get()->delete_node(m_spec.kill);
    }
    return true;
  }

 private:
  SPEC m_spec;
  std::vector<std::string>& m_tried;
};

// Records the offers (driver atom, load) and answers with the solutions `solns` gives for the
// driver; asks is_marked about the driver's atom on every offer.
class VAR_GEN : public PHOPT_SOLN_GENERATOR {
 public:
  struct OFFER {
    CDB_ATOM_NODE* atom;
    CDB_ATOM_ITERM* iterm;
  };
  bool neutral_ok() override { return m_neutral; }
  bool always_mark() override { return m_always_mark; }
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override {
    m_offers.push_back({oterm->get_my_node(), iterm});
    m_marked_answers.push_back(apply->is_marked(oterm->get_my_node()));
    return PHOPT_SOLN_GENERATOR::visit_driver(apply, oterm, iterm);
  }
  void generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER* driver, std::vector<PHOPT_APPLY_SOLN*>& out) override {
    if (!m_solns) return;
    for (const SPEC& s : m_solns(driver->m_oterm->get_my_node())) out.push_back(new VAR_SOLN(s, m_tried));
  }
  void reset() {
    m_neutral = false, m_always_mark = true;
    m_solns = nullptr;
    m_offers.clear(), m_marked_answers.clear(), m_tried.clear();
  }
  int offers_of(const CDB_ATOM_NODE* atom) const {
    int n = 0;
    for (const OFFER& o : m_offers) n += o.atom == atom;
    return n;
  }

  bool m_neutral = false, m_always_mark = true;
  std::function<std::vector<SPEC>(CDB_ATOM_NODE*)> m_solns;
  std::vector<OFFER> m_offers;
  std::vector<bool> m_marked_answers;
  std::vector<std::string> m_tried;
};

// One clock, three FF -> LUT -> FF paths a_k -> l_k -> q_k whose LUTs are slowed by 600, 300 and 0
// ps: worst slacks -500 (path 0), -200 (margin 300) and +100 (margin 600). Then a flip-flop p
// feeding a black box whose child LUT bl drives the box output into the flip-flop r.
class ApplyVariants : public APPLY_FIXTURE {
 protected:
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("tdc_clock_period", "1236");
    clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    for (int k = 0; k < 3; ++k) {
      a[k] = b.ff("a" + std::to_string(k), b.out(d), b.out(clk));
      l[k] = b.lut("l" + std::to_string(k), {b.out(a[k])}, 0x1);
      q[k] = b.ff("q" + std::to_string(k), b.out(l[k]), b.out(clk));
    }
    p = b.ff("p", b.out(d), b.out(clk));
    box = b.black_box("bb", {b.out(p)}, 1);
    CDB_TEST_BUILDER inner(box->get_child_netlist());
    bl = inner.lut("bb|bl", {b.out(CDB_TEST_BUILDER::box_input(box, 0))}, 0x1);
    box->get_child_netlist()->connect(CDB_TEST_BUILDER::box_output(box, 0)->get_input_term_by_type(DB_DATAIN), b.out(bl));
    r = b.ff("r", b.out(box), b.out(clk));
    build_more(b.out(d));
    install_facade(1);
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing();
    add_lut_delay(l[0], 600, false);
    add_lut_delay(l[1], 300, false);
    start_engine();
  }

  // Further atoms a derived fixture adds before timing is built.
  virtual void build_more(CDB_ATOM_OTERM* d) { (void)d; }

  CDB_ATOM_ITERM* in(CDB_ATOM_NODE* atom) { return atom->get_input_term_by_type(atom->is_ff() ? DB_FF_DATA : DB_DATAA); }
  TDB_NODE* node(CDB_ATOM_NODE* atom) { return tdb_api()->get_tdb_node_from_iterm(in(atom)); }
  int delay_of(CDB_ATOM_NODE* lut) { return lut_cell_edge(lut)->get_max_delay(); }
  std::vector<std::string> lines() { return phopt_debug_lines(); }
  std::vector<std::string> lines_starting(const std::string& prefix) { return phopt_debug_lines(prefix); }
  // A solution changing the LUT's delay.
  static SPEC delay(CDB_ATOM_NODE* lut, int ps, const char* name = "DUP") {
    SPEC s;
    s.name = name, s.lut = lut, s.delay = ps;
    return s;
  }
  // Solutions only for the driver atom `who`.
  void solns_for(CDB_ATOM_NODE* who, std::vector<SPEC> specs) {
    gen.m_solns = [who, specs](CDB_ATOM_NODE* atom) { return atom == who ? specs : std::vector<SPEC>{}; };
  }
  bool attached() { return engine->m_active_callback_mgrs.count(PHOPT_DESIGN::Get()->get_amu()) != 0; }

  CDB_ATOM_NODE* clk = nullptr;
  CDB_ATOM_NODE* a[3] = {};
  CDB_ATOM_NODE* l[3] = {};
  CDB_ATOM_NODE* q[3] = {};
  CDB_ATOM_NODE *p = nullptr, *box = nullptr, *bl = nullptr, *r = nullptr;
  VAR_GEN gen;
};

// ---------------------------------------------------------------- TNS

TEST_F(ApplyVariants, TnsWithoutIterationsOnlyOpensAndClosesItsBin) {
  for (bool use_new : {false, true}) {
    host_record::clear();
    engine->apply_tns(&gen, 1000, 0, use_new);
    EXPECT_TRUE(gen.m_offers.empty());
    const auto events = host_record::profile_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].open);
    EXPECT_EQ(events[0].module, "PHOPT");
    EXPECT_EQ(events[0].name, "PHOPT_APPLY::apply_tns_outer");
    EXPECT_FALSE(events[1].open);
    EXPECT_EQ(events[1].name, "PHOPT_APPLY::apply_tns_outer");
  }
}

struct FILTER_CASE {
  const char* what;
  int path;  // node: q_k's data input
  int range;
  int only_neg;
  bool passes;
};

class TnsFilter : public ApplyVariants, public ::testing::WithParamInterface<FILTER_CASE> {};

TEST_P(TnsFilter, RangeAndNegativeRealSlack) {
  const FILTER_CASE& c = GetParam();
  cfg_set_value("phopt_tns_only_neg", std::to_string(c.only_neg).c_str());
  engine = std::make_unique<PHOPT_APPLY>();
  engine->refresh_wns_map();
  EXPECT_EQ(engine->tns_node_passes(node(q[c.path]), c.range), c.passes);
}

INSTANTIATE_TEST_SUITE_P(Table, TnsFilter,
                         ::testing::Values(FILTER_CASE{"margin_equals_range", 1, 300, 1, true},
                                           FILTER_CASE{"margin_above_range", 1, 299, 1, false},
                                           FILTER_CASE{"worst_node", 0, 0, 1, true},
                                           FILTER_CASE{"positive_slack_skipped", 2, 600, 1, false},
                                           FILTER_CASE{"positive_slack_used_without_only_neg", 2, 600, 0, true}),
                         [](const ::testing::TestParamInfo<FILTER_CASE>& info) { return std::string(info.param.what); });

// An accepted driver that stays unmarked (always_mark false): the old form's seen set lasts the
// call, so it is offered once; the new form's lasts a sweep, so it comes back every sweep.
TEST_F(ApplyVariants, OldFormOffersADriverOncePerCallNewFormOncePerSweep) {
  for (bool use_new : {false, true}) {
    SCOPED_TRACE(use_new);
    gen.reset();
    gen.m_always_mark = false;
    int budget = 3;
    gen.m_solns = [&](CDB_ATOM_NODE* atom) {
      if (atom != l[0] || budget == 0) return std::vector<SPEC>{};
      --budget;
      return std::vector<SPEC>{delay(l[0], -10)};
    };
    const bool any = use_new ? engine->apply_tns_inner_new(&gen, 300) : engine->apply_tns_inner(&gen, 300);
    EXPECT_TRUE(any);
    // The old form's single offer accepts once; the new form accepts three times, then one more
    // sweep accepts nothing.
    EXPECT_EQ(gen.offers_of(l[0]), use_new ? 4 : 1);
    EXPECT_EQ(gen.m_tried.size(), use_new ? 3u : 1u);
    EXPECT_EQ(gen.offers_of(l[2]), 0);  // margin 600 lies outside the range
    for (const VAR_GEN::OFFER& o : gen.m_offers)
      if (o.atom == l[0]) {
        EXPECT_EQ(o.iterm, in(q[0]));
      }
    EXPECT_EQ(engine->get_gen(), nullptr);
    EXPECT_EQ(engine->get_marked(), nullptr);
  }
}

// The new form offers LUTs and flip-flops driving in-range nodes, each with its most critical load.
TEST_F(ApplyVariants, NewFormOffersDrivingLutsAndFlipFlopsWithTheirCriticalLoad) {
  engine->apply_tns_inner_new(&gen, 300);
  ASSERT_FALSE(gen.m_offers.empty());
  for (const VAR_GEN::OFFER& o : gen.m_offers) {
    EXPECT_TRUE(o.atom->is_ff() || o.atom->is_lcell_comb());
    EXPECT_NE(o.iterm, nullptr);
  }
  EXPECT_EQ(gen.offers_of(l[0]), 1);
  EXPECT_EQ(gen.offers_of(l[1]), 1);
}

// A trial on l0 deletes a1, whose output was pending later in the same sweep: it is skipped, and
// the engine hears of no deletion once the call is over.
TEST_F(ApplyVariants, NewFormSkipsPendingDriversATrialDeleted) {
  SPEC s = delay(l[0], -10);
  s.kill = a[1];
  int budget = 1;
  gen.m_solns = [&](CDB_ATOM_NODE* atom) {
    if (atom != l[0] || budget == 0) return std::vector<SPEC>{};
    --budget;
    return std::vector<SPEC>{s};
  };
  EXPECT_FALSE(attached());
  EXPECT_TRUE(engine->apply_tns_inner_new(&gen, 300));
  EXPECT_EQ(gen.m_tried, (std::vector<std::string>{"DUP"}));
  CDB_ATOM_NODE* gone = a[1];
  EXPECT_EQ(gen.offers_of(gone), 0);
  EXPECT_FALSE(attached());
  engine->get_pending_oterms() = {b.out(q[2])};
  PHOPT_AMU::Get()->delete_node(q[2]);
  EXPECT_NE(engine->get_pending_oterms().front(), nullptr);  // detached: the entry is not nulled
  engine->get_pending_oterms().clear();
}

// Neutral acceptances that do not raise the global cost: the fifth such sweep ends the call.
TEST_F(ApplyVariants, NewFormEndsAfterFiveSweepsThatDoNotImprove) {
  gen.m_neutral = true;
  gen.m_always_mark = false;
  solns_for(l[1], {delay(l[1], 0)});
  EXPECT_TRUE(engine->apply_tns_inner_new(&gen, 300));
  EXPECT_EQ(gen.m_tried.size(), 5u);
  EXPECT_EQ(engine->get_accept_cnt(), 5);
}

// Iterations run every generator in order; one without acceptance ends the loop.
TEST_F(ApplyVariants, TnsIterationsEndAtTheFirstWithoutAcceptance) {
  VAR_GEN second;
  int budget = 2;
  gen.m_solns = [&](CDB_ATOM_NODE* atom) {
    if (atom != l[0] || budget == 0) return std::vector<SPEC>{};
    --budget;
    return std::vector<SPEC>{delay(l[0], -10)};
  };
  std::vector<PHOPT_SOLN_GENERATOR*> gens{&gen, &second};
  EXPECT_TRUE(engine->apply_tns_outer(gens, 300, 10, true));
  // Each iteration's run of the first generator accepts l0 once (then marks it for the rest of
  // the run); the third iteration accepts nothing and ends the loop. Both generators run in each.
  EXPECT_EQ(gen.m_tried.size(), 2u);
  EXPECT_EQ(gen.offers_of(l[0]), 3);
  EXPECT_EQ(second.offers_of(l[0]), 3);
  std::vector<PHOPT_SOLN_GENERATOR*> none;
  EXPECT_FALSE(engine->apply_tns_outer(none, 300, 10, true));
}

// ---------------------------------------------------------------- post-DFS

TEST_F(ApplyVariants, PostDfsOffersDriversFirstWithoutLoadAndKeepsWorseSolutions) {
  solns_for(l[0], {delay(l[0], 50)});
  const int before = delay_of(l[0]);
  engine->apply_post_dfs(&gen);
  EXPECT_EQ(delay_of(l[0]), before + 50);  // timing got worse, the solution stays
  EXPECT_EQ(lines_starting("Accepted"), (std::vector<std::string>{"Accepted 1 post-dfs tricks"}));
  ASSERT_EQ(lines_starting("Found").size(), 1u);
  int pos_a0 = -1, pos_l0 = -1;
  for (size_t i = 0; i < gen.m_offers.size(); ++i) {
    EXPECT_EQ(gen.m_offers[i].iterm, nullptr);
    if (gen.m_offers[i].atom == a[0]) pos_a0 = static_cast<int>(i);
    if (gen.m_offers[i].atom == l[0]) pos_l0 = static_cast<int>(i);
  }
  EXPECT_EQ(gen.offers_of(l[0]), 1);
  EXPECT_GE(pos_a0, 0);
  EXPECT_LT(pos_a0, pos_l0);
  const auto events = host_record::profile_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "phopt_apply_post_dfs");
  EXPECT_EQ(events[0].tag, "phopt_opto");
  EXPECT_EQ(engine->get_gen(), nullptr);
  EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
}

// ---------------------------------------------------------------- single drivers

// A move (margin 0) appended before a duplicate (margin 10), both improving: apply_one_trick keeps
// the generator's order, apply_one tries by margin.
TEST_F(ApplyVariants, SingleDriverEntriesTryInTheirOrder) {
  for (bool one : {false, true}) {
    SCOPED_TRACE(one);
    gen.reset();
    SPEC dup = delay(l[0], -10, "DUP");
    dup.margin = 10, dup.area = 1;
    solns_for(l[0], {delay(l[0], -10, "MOVE"), dup});
    const bool accepted = one ? engine->apply_one(&gen, b.out(l[0]), in(q[0]), false)
                              : engine->apply_one_trick(&gen, b.out(l[0]), false);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(gen.m_tried, (std::vector<std::string>{one ? "DUP" : "MOVE"}));
    ASSERT_EQ(gen.m_offers.size(), 1u);
    EXPECT_EQ(gen.m_offers[0].iterm, in(q[0]));  // the most critical load
    EXPECT_EQ(gen.m_marked_answers, (std::vector<bool>{false}));  // an empty marked set, no error
    EXPECT_EQ(engine->get_marked(), nullptr);
  }
}

// apply_one runs inside a caller's marker; with skip_check the first solution that implements
// stays even though timing got worse.
TEST_F(ApplyVariants, ApplyOneNestsUnderTheCallersMarkerAndSkipsTheCheck) {
  solns_for(l[1], {delay(l[1], 40), delay(l[1], 5)});
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  const int before = delay_of(l[1]);
  EXPECT_TRUE(engine->apply_one(&gen, b.out(l[1]), in(q[1]), true));
  EXPECT_EQ(gen.m_tried.size(), 1u);
  EXPECT_EQ(delay_of(l[1]), before + 40);
  EXPECT_FALSE(tree->is_empty());
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(delay_of(l[1]), before);
  EXPECT_TRUE(host_record::internal_errors().empty());
}

TEST_F(ApplyVariants, UnitApplyTriesOnlyTheFirstSolution) {
  solns_for(l[1], {delay(l[1], 40), delay(l[1], -40)});
  engine->unit_apply(&gen, l[1], false);
  EXPECT_EQ(gen.m_tried.size(), 1u);
  EXPECT_EQ(engine->get_accept_cnt(), 0);
  EXPECT_EQ(gen.m_marked_answers, (std::vector<bool>{false}));
  EXPECT_EQ(engine->get_gen(), nullptr);
}

struct UNIT_CASE {
  const char* what;
  int atom;  // 0: an output pin (no output), 1: l1 with no solutions, 2: q2 (no load)
  const char* line;
};

class UnitApplyRefusal : public ApplyVariants, public ::testing::WithParamInterface<UNIT_CASE> {};

TEST_P(UnitApplyRefusal, SaysWhyAndChangesNothing) {
  const UNIT_CASE& c = GetParam();
  CDB_ATOM_NODE* atom = c.atom == 1 ? l[1] : b.output("o", b.out(l[2]));
  if (c.atom == 2) atom = q[2];
  engine->unit_apply(&gen, atom, false);
  EXPECT_EQ(lines_starting("No "), (std::vector<std::string>{c.line}));
  EXPECT_TRUE(gen.m_tried.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnitApplyRefusal,
                         ::testing::Values(UNIT_CASE{"no_output", 0, "No oterm"},
                                           UNIT_CASE{"no_solutions", 1, "No solutions found"},
                                           UNIT_CASE{"no_load", 2, "No iterm"}),
                         [](const ::testing::TestParamInfo<UNIT_CASE>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- partition-boundary test

// Only p (its load is the box) and bl (inside the box) sit at a boundary; with all, every LUT and
// flip-flop with a driving output is tested. Improving solutions: each accepted one is committed,
// judged and not counted, so "phopt_apply_max_accept" does not stop the test.
TEST_F(ApplyVariants, BoundaryTestPicksBoundaryAtomsAndJudgesAcceptance) {
  cfg_set_value("phopt_apply_max_accept", "1");
  engine = std::make_unique<PHOPT_APPLY>();
  gen.m_solns = [&](CDB_ATOM_NODE* atom) {
    for (int k = 0; k < 3; ++k)
      if (atom == l[k]) return std::vector<SPEC>{delay(l[k], -10)};
    return std::vector<SPEC>{delay(bl, atom == bl ? -10 : 0)};
  };
  for (bool all : {false, true}) {
    SCOPED_TRACE(all);
    host_record::clear();
    gen.m_offers.clear();
    engine->apply_khd_test(&gen, all);
    const std::vector<std::string> atoms = lines_starting("APPLY KHD Atom");
    if (!all) {
      EXPECT_EQ(atoms, (std::vector<std::string>{
                           "APPLY KHD Atom: " + std::to_string(p->get_id()) + " (ff) (in_boundary = 0, out_boundary = 1)",
                           "APPLY KHD Atom: " + std::to_string(bl->get_id()) + " (lut) (in_boundary = 1, out_boundary = 1)"}));
    } else {
      // a0-a2, l0-l2, p and bl: q0-q2 and r drive nothing.
      EXPECT_EQ(atoms.size(), 8u);
    }
    EXPECT_EQ(lines_starting("Enter apply_khd_test").front(), std::string("Enter apply_khd_test (all = ") + (all ? "1" : "0") + ")");
    for (const std::string& line : lines_starting("KHD ")) EXPECT_NE(line.find("PASS"), std::string::npos) << line;
    EXPECT_EQ(engine->get_accept_cnt(), 0);
    EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
    EXPECT_EQ(engine->get_gen(), nullptr);
  }
}

// A solution that makes timing worse is rejected and undone; the undo restores cost and margin.
TEST_F(ApplyVariants, BoundaryTestReportsAPassingUndo) {
  solns_for(bl, {delay(bl, 30)});
  const int before = delay_of(bl);
  engine->apply_khd_test(&gen, false);
  const std::vector<std::string> undo = lines_starting("KHD UNDO");
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].rfind("KHD UNDO PASS (1 1)  wns ", 0), 0u) << undo[0];
  EXPECT_TRUE(lines_starting("KHD CHECK").empty());
  EXPECT_EQ(delay_of(bl), before);
  EXPECT_EQ(lines_starting("APPLY KHD: Generate solutions returns empty").size(), 1u);  // p
}

// 260 further FF -> LUT paths give more than 500 atoms to test. A neutral solution for every atom
// is accepted without raising the global cost, so each sweep accepts one atom and the 500th such
// sweep ends the test while untested atoms remain.
class ApplyVariantsWide : public ApplyVariants {
 protected:
  void build_more(CDB_ATOM_OTERM* d) override {
    for (int k = 0; k < 260; ++k) {
      CDB_ATOM_NODE* f = b.ff("w" + std::to_string(k), d, b.out(clk));
      b.ff("wq" + std::to_string(k), b.out(b.lut("wl" + std::to_string(k), {b.out(f)}, 0x1)), b.out(clk));
    }
  }
};

TEST_F(ApplyVariantsWide, BoundaryTestEndsAfter500SweepsThatDoNotImprove) {
  gen.m_neutral = true;
  gen.m_solns = [&](CDB_ATOM_NODE*) { return std::vector<SPEC>{delay(l[2], 0)}; };
  engine->apply_khd_test(&gen, true);
  EXPECT_EQ(lines_starting("KHD CHECK PASS").size(), 500u);
  EXPECT_TRUE(lines_starting("KHD UNDO").empty());
  EXPECT_EQ(lines_starting("APPLY KHD Atom").size(), 500u);  // 528 atoms could be tested
}

}  // namespace
