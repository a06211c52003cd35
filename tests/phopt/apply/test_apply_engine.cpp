// The apply engine: the driver and solution protocol with its two orders, the trial of one solution
// (acceptance test, LAB legality, verdict lines, commit or undo), trying a list, the slack and
// undo-cost checks and the bump blacklist. Test solutions change the cell delay of a LUT and move
// atoms between LABs through the tracked edits, so each has a chosen effect on timing and LABs.
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "amu_fingerprint.h"
#include "apply_test_util.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_apply.h"
#include "phopt_apply_driver.h"
#include "phopt_apply_run.h"
#include "phopt_apply_soln.h"
#include "phopt_soln_generator.h"
#include "phopt_tdb_cell_delay.h"
#include "tdb_netlist.h"
#include "tdc_incr.h"

namespace {

// What a test solution does when implemented.
struct SOLN_SPEC {
  // Returned by name(), which the engine puts in its TRY, ACCEPT and REJECT lines. The name also
  // changes behavior: the trials named ROLL below print no lines and leave the try counter alone,
  // yet are still judged.
  std::string name = "MOVE";
  // Counts in ordering and verdict. At equal margin the smaller area sorts first, and an area of
  // -1 lets unchanged timing pass without the neutral rule, though it does not excuse worse global
  // timing.
  int area = 0;
  // The gain the solution claims, used for sorting (larger first) and for the TRY line. It does
  // not have to match what the edit really does to timing.
  int margin = 0;
  CDB_ATOM_NODE* delay_atom = nullptr;  // LUT whose cell delay changes by `delay` (tracked)
  // In ps, added to the present cell delay, so a positive value slows the path: +50 on l0 takes
  // its slack from -500 to -550.
  int delay = 0;
  bool untracked = false;               // the delay change bypasses the change tree
  CDB_ATOM_NODE* move_atom = nullptr;   // moved to (move_lab, move_ale, move_frag) (tracked)
  int move_lab = -1, move_ale = -1, move_frag = -1;
  // With -1 the solution names no target LAB. The LAB the driver's atom started in is still
  // checked, so a trial can fail on legality even then.
  int lab = -1;                         // lab_to_legalize
  std::vector<int> aux;
  // False makes the engine take the edits back, even in a trial that skips the acceptance test.
  bool ok = true;                       // implement's result
  bool throws = false;                  // implement raises an internal error after its edits
};

// What happened to the solutions of a test.
struct SOLN_LOG {
  int implements = 0;
  int commits = 0;
  int deletes = 0;
};

// Turns a SOLN_SPEC into edits and counts its own life in a SOLN_LOG. The counters outlive the
// solution, so a test can still tell after the engine has deleted it whether it was implemented,
// committed and freed exactly once.
class TEST_SOLN : public PHOPT_APPLY_SOLN {
 public:
  TEST_SOLN(const SOLN_SPEC& spec, SOLN_LOG& log) : m_spec(spec), m_log(log) {}
  ~TEST_SOLN() override { ++m_log.deletes; }
  const char* name() override { return m_spec.name.c_str(); }
  int lab_to_legalize() override { return m_spec.lab; }
  int get_area() override { return m_spec.area; }
  int get_margin() override { return m_spec.margin; }
  std::vector<int> get_aux_legalize_labs() override { return m_spec.aux; }
  // Applies the delay change first and then the move. Both are already made when the error is
  // raised or false is returned, so an undo always has real edits to take back.
  bool implement() override {
    ++m_log.implements;
    // The last argument of add_lut_delay says whether the change is recorded in the change tree.
    // An untracked change survives going back to a marker, which is how the undo-cost tests create
    // a difference.
    if (m_spec.delay_atom) add_lut_delay(m_spec.delay_atom, m_spec.delay, !m_spec.untracked);
    if (m_spec.move_atom) PHOPT_AMU::Get()->move_to_lab(m_spec.move_atom, m_spec.move_lab, m_spec.move_ale, m_spec.move_frag);
    if (m_spec.throws) MSG_INTERNAL_ERROR::report("solution failed", "PHOPT", "test_apply_engine.cpp", __LINE__);
    return m_spec.ok;
  }
  void commit() override { ++m_log.commits; }

 private:
  SOLN_SPEC m_spec;
  // Held by reference, and the destructor writes to it, so the log must outlive each solution made
  // with it.
  SOLN_LOG& m_log;
};

// A driver with a chosen rank.
class RANKED_DRIVER : public PHOPT_APPLY_DRIVER {
 public:
  explicit RANKED_DRIVER(int rank) : m_rank(rank) {}
  int get_rank() override { return m_rank; }

 private:
  int m_rank;
};

// Offers its solution specs for every driver it takes; may decline all drivers.
class TEST_GEN : public PHOPT_SOLN_GENERATOR {
 public:
  explicit TEST_GEN(SOLN_LOG& log) : m_log(log) {}
  bool neutral_ok() override { return m_neutral; }
  bool always_mark() override { return m_always_mark; }
  bool use_local_margin() override { return m_local_margin; }
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override {
    // Counted before the decline, so m_visits tells an offer the generator refused from one the
    // engine never passed on.
    ++m_visits;
    if (m_decline) return nullptr;
    PHOPT_APPLY_DRIVER* d = PHOPT_SOLN_GENERATOR::visit_driver(apply, oterm, iterm);
    // A deliberately wrong value. The protocol test expects indices 0 and 1, which holds only if
    // the engine assigns the index after this function returns.
    d->m_index = 99;  // the engine overwrites what the generator put there
    return d;
  }
  void generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER*, std::vector<PHOPT_APPLY_SOLN*>& solns) override {
    // The engine owns what is pushed here and deletes it in free_solutions() or at the end of
    // try_solns(). Solutions are made anew for each driver, so two drivers with two specs give
    // four objects.
    for (const SOLN_SPEC& s : m_specs) solns.push_back(new TEST_SOLN(s, m_log));
  }

  // The defaults give the strictest verdict: unchanged timing is refused, and a better margin
  // alone does not count. Marking is on, so try_solns() marks the driver's atom before its trials.
  bool m_neutral = false, m_always_mark = true, m_local_margin = false, m_decline = false;
  int m_visits = 0;
  std::vector<SOLN_SPEC> m_specs;

 private:
  SOLN_LOG& m_log;
};

// One clock, three FF -> LUT -> FF paths a_k -> l_k -> q_k whose LUTs are slowed by 600, 300 and 0
// ps, so the worst slacks are -500 (path 0, the domain's worst), -200 and +100 with the period
// chosen below. LABs: l1 in LAB 0 (ALE 0, LUT position), the unconnected flip-flop y in LAB 2 at a
// register position; LAB 1 empty. All legal.
class ApplyEngine : public APPLY_FIXTURE {
 protected:
  // The qualified call runs the DESIGN_FIXTURE step directly, and the rest is spelled out here
  // because the order matters: netlist and LAB contents first, then init and editing, then the
  // slowed LUTs, and the engine last.
  void SetUp() override {
    DESIGN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    cfg_set_value("tdc_clock_period", std::to_string(s_period).c_str());
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_NODE* d = b.input("d");
    for (int k = 0; k < 3; ++k) {
      // Atoms are created path by path, a_k, l_k, q_k. The ordering tests rely on ids rising in
      // that sequence, so that a0 comes before l0, l0 before l1 and l1 before l2.
      a[k] = b.ff("a" + std::to_string(k), b.out(d), b.out(clk));
      l[k] = b.lut("l" + std::to_string(k), {b.out(a[k])}, 0x1);
      q[k] = b.ff("q" + std::to_string(k), b.out(l[k]), b.out(clk));
    }
    y = b.ff("y", b.out(d), b.out(clk));
    b.place(l[1], 1.0f, 1.0f);
    b.place(y, 3.0f, 1.0f);
    labs = install_facade(3);
    EXPECT_TRUE(labs->add_atom_to_lab(l[1], 0, 0, 0));
    // Fragment 1 is the register position, so LAB 2 starts legal. Moving y to a fragment 0 is how
    // the legality tests make a LAB illegal.
    EXPECT_TRUE(labs->add_atom_to_lab(y, 2, 0, 1));
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing();
    // Passed as untracked so that these slowdowns are part of the starting design. Tracked ones
    // would sit in the change tree, and a trial that is not nested demands an empty tree.
    add_lut_delay(l[0], 600, false);
    add_lut_delay(l[1], 300, false);
    // Started after the delays are in, so the engine's first view of the worst slacks already
    // holds the -500 of path 0.
    start_engine();
  }

  CDB_ATOM_ITERM* in(CDB_ATOM_NODE* atom) {
    // The LUTs of this fixture have a single input, which is why DATAA is enough for anything that
    // is not a flip-flop.
    return atom->get_input_term_by_type(atom->is_ff() ? DB_FF_DATA : DB_DATAA);
  }
  // Offers l_k's output with q_k's data input as critical load (or none) to the generator of the
  // running run and has the engine generate its solutions; the last one generated.
  PHOPT_APPLY_SOLN* offer(int k, bool with_load = true) {
    PHOPT_APPLY_DRIVER* d = engine->visit_driver(b.out(l[k]), with_load ? in(q[k]) : nullptr);
    engine->generate_solutions(d);
    // The drivers can go before the trial because the solutions carry their own copies of the
    // driver's terminals. The list of solutions stays, and repeated offers add to it, so the last
    // entry belongs to this offer.
    engine->free_drivers();
    return engine->get_solns().empty() ? nullptr : engine->get_solns().back();
  }
  // One trial of a solution made for the driver l_k, decided by the engine; the list is emptied.
  bool trial(TEST_GEN& gen, int k, const SOLN_SPEC& spec, bool skip_check = false, bool with_load = true) {
    // Replaces whatever specs the test had set, so exactly one solution is generated and tried.
    gen.m_specs = {spec};
    PHOPT_APPLY_SOLN* soln = offer(k, with_load);
    // The flags are, in order: the engine decides (commit or undo), skip the acceptance test, and
    // nested. The result is kept in a local because the next call deletes the solution. If
    // implement() raises an error, that call is not reached and the test must free the list
    // itself.
    const bool ok = engine->implement(soln, true, skip_check, false);
    engine->free_solutions();
    return ok;
  }
  SOLN_SPEC delay(int k, int ps) {
    SOLN_SPEC s;
    s.delay_atom = l[k];
    s.delay = ps;
    return s;
  }
  // Leaves lab_to_legalize at -1; a caller that wants the target LAB legalized sets spec.lab as
  // well.
  SOLN_SPEC move_y(int lab, int ale, int frag) {
    SOLN_SPEC s;
    s.move_atom = y;
    s.move_lab = lab, s.move_ale = ale, s.move_frag = frag;
    return s;
  }
  std::vector<std::string> lines_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  int cell_delay(CDB_ATOM_NODE* lut) { return lut_cell_edge(lut)->get_max_delay(); }
  int lab_of(CDB_ATOM_NODE* atom, int* ale, int* frag) { return labs->get_lab(atom, ale, frag); }
  std::vector<std::string> lines() { return phopt_debug_lines(); }
  // Asks the timing API afresh instead of reading the engine's stored map, so comparing the two
  // shows whether the engine kept its map up to date. The starting value is -500.
  int global() { return PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()); }
  std::string fingerprint() {
    // Brings the timing graph up to date first, so that two fingerprints differ because of the
    // design and not because of an update still waiting.
    tdb_api()->update_timing_graph();
    return amu_fingerprint(*PHOPT_DESIGN::Get()->get_atom_netlist(), labs, tdb_api()->get_tdc_incr());
  }

  // Chosen together with the 600, 300 and 0 ps slowdowns to give slacks of -500, -200 and +100.
  // The literal numbers in the expected lines depend on it.
  static constexpr int s_period = 1236;
  CDB_ATOM_NODE* a[3] = {};
  CDB_ATOM_NODE* l[3] = {};
  CDB_ATOM_NODE* q[3] = {};
  CDB_ATOM_NODE* y = nullptr;
  HOST_LAB_MANAGER* labs = nullptr;
  // Declared before gen, which keeps a reference to it, so it is constructed first and destroyed
  // after the generator.
  SOLN_LOG log;
  TEST_GEN gen{log};
};

// ---------------------------------------------------------------- protocol and orders

TEST_F(ApplyEngine, OffersTakeTerminalsAndIndexOnlyFromModifiableNetlists) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  PHOPT_APPLY_DRIVER* d0 = engine->visit_driver(b.out(l[0]), in(q[0]));
  PHOPT_APPLY_DRIVER* d1 = engine->visit_driver(b.out(l[1]), nullptr);
  ASSERT_NE(d0, nullptr);
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d0->m_oterm, b.out(l[0]));
  EXPECT_EQ(d0->m_iterm, in(q[0]));
  EXPECT_EQ(d0->m_index, 0);
  EXPECT_EQ(d1->m_iterm, nullptr);
  EXPECT_EQ(d1->m_index, 1);
  // A plain driver's rank is its index, here 1 for the second offer.
  EXPECT_EQ(d1->get_rank(), 1);

  gen.m_decline = true;
  EXPECT_EQ(engine->visit_driver(b.out(l[2]), in(q[2])), nullptr);
  // The declined offer reached the generator, making three visits, but it adds no entry to the
  // driver list, which still holds two at the end of the test.
  EXPECT_EQ(gen.m_visits, 3);
  gen.m_decline = false;
  netlist()->set_modifiable(false);
  EXPECT_EQ(engine->visit_driver(b.out(l[2]), in(q[2])), nullptr);
  netlist()->set_modifiable(true);
  EXPECT_EQ(engine->visit_driver(nullptr, nullptr), nullptr);
  EXPECT_EQ(gen.m_visits, 3);  // neither was offered
  EXPECT_EQ(engine->get_drivers().size(), 2u);
  engine->free_drivers();
  EXPECT_TRUE(engine->get_drivers().empty());
}

TEST_F(ApplyEngine, GeneratedSolutionsCarryTheDriverTheEngineAndTheStartingLab) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  SOLN_SPEC first, second;
  first.name = "FIRST", second.name = "SECOND";
  gen.m_specs = {first, second};
  // l1 is offered before l0, so the list shows that solutions stay in order of generation, grouped
  // by driver, and are not sorted by atom.
  engine->generate_solutions(engine->visit_driver(b.out(l[1]), in(q[1])));
  engine->generate_solutions(engine->visit_driver(b.out(l[0]), in(q[0])));
  // A null driver, which is what a refused offer returns, adds nothing: the list ends with 2 x 2 =
  // 4 solutions.
  engine->generate_solutions(nullptr);
  engine->free_drivers();
  const std::vector<PHOPT_APPLY_SOLN*>& solns = engine->get_solns();
  ASSERT_EQ(solns.size(), 4u);
  EXPECT_STREQ(solns[0]->name(), "FIRST");
  EXPECT_STREQ(solns[1]->name(), "SECOND");
  for (int i = 0; i < 4; ++i) {
    const int k = i < 2 ? 1 : 0;
    EXPECT_EQ(solns[i]->m_oterm, b.out(l[k]));
    EXPECT_EQ(solns[i]->m_iterm, in(q[k]));
    EXPECT_EQ(solns[i]->m_apply, engine.get());
    EXPECT_EQ(solns[i]->m_orig_lab, k == 1 ? 0 : -1);  // l1 sits in LAB 0, l0 in none
  }
  engine->free_solutions();
  EXPECT_TRUE(engine->get_solns().empty());
  EXPECT_EQ(log.deletes, 4);
  EXPECT_EQ(log.implements, 0);
}

TEST_F(ApplyEngine, DriversOrderByRankThenAtomId) {
  // (atom, rank) in offer order, and the expected order of the atoms.
  auto driver = [&](CDB_ATOM_NODE* atom, int rank) {
    // Made outside the engine, so these drivers are not on its list and the test deletes them
    // itself.
    auto* d = new RANKED_DRIVER(rank);
    d->m_oterm = b.out(atom);
    return d;
  };
  std::vector<PHOPT_APPLY_DRIVER*> drivers = {driver(l[2], 5), driver(l[1], 3), driver(l[0], 5), driver(a[0], 3)};
  // A lower rank goes first. The ranks 5, 3, 5, 3 of l2, l1, l0, a0 give the rank 3 pair a0, l1
  // and then the rank 5 pair l0, l2, each pair by rising atom id.
  std::sort(drivers.begin(), drivers.end(), phopt_cmp_drivers);
  std::vector<CDB_ATOM_NODE*> order;
  for (PHOPT_APPLY_DRIVER* d : drivers) order.push_back(d->m_oterm->get_my_node());
  EXPECT_EQ(order, (std::vector<CDB_ATOM_NODE*>{a[0], l[1], l[0], l[2]}));
  for (PHOPT_APPLY_DRIVER* d : drivers) delete d;

  // Plain drivers rank by their index: the order of the offers, whatever the atom ids.
  PHOPT_APPLY_RUN run(*engine, &gen);
  // The atom with the higher id is offered first. Sorting must leave it there, since the indices 0
  // and 1 differ and the id is never reached as a tie-breaker.
  engine->visit_driver(b.out(l[2]), nullptr);
  engine->visit_driver(b.out(l[0]), nullptr);
  std::vector<PHOPT_APPLY_DRIVER*>& listed = engine->get_drivers();
  std::sort(listed.begin(), listed.end(), phopt_cmp_drivers);
  EXPECT_EQ(listed[0]->m_oterm, b.out(l[2]));
  EXPECT_EQ(listed[1]->m_oterm, b.out(l[0]));
  engine->free_drivers();
}

TEST_F(ApplyEngine, SolutionsOrderByMarginThenAreaThenAtomId) {
  struct CASE {
    CDB_ATOM_NODE* atom;
    int margin, area;
  };
  // Each later key is needed at least once: margin singles out case 2, area splits the four cases
  // of margin 10 into {1, 4} and {0, 3}, and the atom id orders each pair.
  const std::vector<CASE> cases = {{l[2], 10, 1}, {l[1], 10, 0}, {l[0], 20, 5}, {l[0], 10, 1}, {a[0], 10, 0}};
  std::vector<PHOPT_APPLY_SOLN*> solns;
  for (const CASE& c : cases) {
    SOLN_SPEC spec;
    spec.margin = c.margin, spec.area = c.area;
    auto* s = new TEST_SOLN(spec, log);
    s->m_oterm = b.out(c.atom);
    solns.push_back(s);
  }
  // A copy is sorted so that solns keeps the order of the cases and the expected result can be
  // written with their indices.
  std::vector<PHOPT_APPLY_SOLN*> sorted = solns;
  std::sort(sorted.begin(), sorted.end(), phopt_cmp_solns);
  // Margin 20 first; among margin 10 the moves (area 0) before the duplicates, each by atom id.
  EXPECT_EQ(sorted, (std::vector<PHOPT_APPLY_SOLN*>{solns[2], solns[4], solns[1], solns[3], solns[0]}));
  for (PHOPT_APPLY_SOLN* s : solns) delete s;
}

// ---------------------------------------------------------------- acceptance test

struct ACCEPT_CASE {
  const char* what;
  int path;          // driver l_k, critical load q_k's data input
  // Judged against the slacks before the trial. For path 1, -50 moves the local cost from -200 to
  // -150 while the global cost stays at -500: better locally, unchanged globally, and accepted.
  int delay;         // change of l_k's cell delay
  int area;
  // neutral_ok lets an unchanged cost pass, but not a worse one. use_local_margin matters where
  // the local cost cannot improve: path 2 has cost 0 at slack +100, so only its margin, rising
  // from 600 to 650, can show the 50 ps gain.
  bool neutral_ok, use_local_margin;
  // The smallest local gain that is accepted, inclusive: with 30, going from -200 to -171 gains 29
  // and is refused, while -200 to -170 gains 30 and passes.
  int min_improve;   // "-mi"
  // False offers the driver without a critical load, so there is no terminal to take local values
  // from. The case without a load is accepted on its area of -1, although its 10 ps gain is below
  // the minimum of 30.
  bool with_load;
  bool accepted;
};

class ApplyAcceptance : public ApplyEngine, public ::testing::WithParamInterface<ACCEPT_CASE> {};

// Checks the verdict and then the state: an accepted change remains in delay and cost, a refused
// one leaves no trace, and the change tree is empty either way.
TEST_P(ApplyAcceptance, VerdictAndWhatStays) {
  const ACCEPT_CASE& c = GetParam();
  gen.m_neutral = c.neutral_ok;
  gen.m_local_margin = c.use_local_margin;
  gen.m_min_margin_improve = c.min_improve;
  const int before = global();
  const int delay_before = cell_delay(l[c.path]);
  SOLN_SPEC spec = delay(c.path, c.delay);
  spec.area = c.area;
  {
    PHOPT_APPLY_RUN run(*engine, &gen);
    EXPECT_EQ(trial(gen, c.path, spec, false, c.with_load), c.accepted);
  }
  EXPECT_EQ(log.implements, 1);
  EXPECT_EQ(log.commits, c.accepted ? 1 : 0);
  EXPECT_EQ(log.deletes, 1);
  EXPECT_EQ(engine->get_accept_cnt(), c.accepted ? 1 : 0);
  EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
  EXPECT_EQ(cell_delay(l[c.path]), delay_before + (c.accepted ? c.delay : 0));
  // Only path 0 sets the global cost. Its accepted change of -50 moves the cost by +50 to -450,
  // still worse than the -200 of path 1, so path 0 remains the worst.
  const int worst_change = c.path == 0 && c.accepted ? -c.delay : 0;
  EXPECT_EQ(global(), before + worst_change);
  // The engine's stored map must agree with the fresh value, after an undo as well as after a
  // commit.
  EXPECT_EQ(PHOPT_TDB_API::get_wns_cost(engine->get_wns_map()), before + worst_change);
}

// Slacks: path 0 -500 (the worst), path 1 -200, path 2 +100 (local cost 0, margin 600).
INSTANTIATE_TEST_SUITE_P(
    Table, ApplyAcceptance,
    ::testing::Values(ACCEPT_CASE{"worse_global", 0, 50, 0, false, false, 0, true, false},
                      ACCEPT_CASE{"better_global", 0, -50, 0, false, false, 0, true, true},
                      ACCEPT_CASE{"better_local_only", 1, -50, 0, false, false, 0, true, true},
                      ACCEPT_CASE{"worse_local_only", 1, 50, 0, false, false, 0, true, false},
                      ACCEPT_CASE{"unchanged", 1, 0, 0, false, false, 0, true, false},
                      ACCEPT_CASE{"unchanged_neutral", 1, 0, 0, true, false, 0, true, true},
                      ACCEPT_CASE{"worse_local_neutral", 1, 50, 0, true, false, 0, true, false},
                      ACCEPT_CASE{"unchanged_negative_area", 1, 0, -1, false, false, 0, true, true},
                      ACCEPT_CASE{"worse_global_negative_area", 0, 50, -1, false, false, 0, true, false},
                      ACCEPT_CASE{"margin_up_without_margin_rule", 2, -50, 0, false, false, 0, true, false},
                      ACCEPT_CASE{"margin_up_with_margin_rule", 2, -50, 0, false, true, 0, true, true},
                      ACCEPT_CASE{"margin_same_with_margin_rule", 2, 0, 0, false, true, 0, true, false},
                      ACCEPT_CASE{"min_improve_30_by_29", 1, -29, 0, false, false, 30, true, false},
                      ACCEPT_CASE{"min_improve_30_by_30", 1, -30, 0, false, false, 30, true, true},
                      ACCEPT_CASE{"min_improve_without_timing_node", 1, -10, -1, false, false, 30, false, true}),
    [](const ::testing::TestParamInfo<ACCEPT_CASE>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- trial lines and flags

TEST_F(ApplyEngine, TrialAndVerdictLines) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  // The counter is a global that carries on from test to test, so the expected numbers are
  // relative to its present value.
  const int n = phopt_apply_try_cnt;
  SOLN_SPEC good = delay(1, -50);
  good.margin = 7, good.area = 1;
  good.name = "DUP";
  ASSERT_TRUE(trial(gen, 1, good));
  // The first trial stays accepted, so this one starts from a local cost of -150. Its own edit
  // would give -100, but the REJECT line shows -150 (+0) because a failed implement() is not
  // timed.
  SOLN_SPEC failed = delay(1, -50);
  failed.ok = false;
  ASSERT_FALSE(trial(gen, 1, failed));
  const std::string id = std::to_string(l[1]->get_id());
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "---",
                         "TRY DUP " + std::to_string(n + 1) + " (margin +7  area +1) Atom: " + id,
                         "ACCEPT DUP  Local wns: -150 (+50)  Global wns: -500 (+0)  area: +1",
                         "---",
                         "TRY MOVE " + std::to_string(n + 2) + " (margin +0  area +0) Atom: " + id,
                         // implement failed: nothing was refreshed
                         "REJECT MOVE  Local wns: -150 (+0)  Global wns: -500 (+0)  area: +0",
                     }));
  EXPECT_EQ(phopt_apply_try_cnt, n + 2);
  // l2 was never slowed and serves as the base delay: l1 is 300 ps above it from the setup, less
  // the 50 ps of the accepted trial.
  EXPECT_EQ(cell_delay(l[1]), cell_delay(l[2]) + 300 - 50);  // the failed edit was undone
}

TEST_F(ApplyEngine, QuietSolutionsPrintNothingAndDoNotCountButAreJudged) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  const int n = phopt_apply_try_cnt;
  SOLN_SPEC roll = delay(1, 0);
  roll.name = "ROLL";
  // A delay change of 0 leaves the local cost equal, which the generator's default of no neutral
  // solutions refuses.
  EXPECT_FALSE(trial(gen, 1, roll));  // unchanged local cost: rejected
  roll.delay = -20;
  EXPECT_TRUE(trial(gen, 1, roll));
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(phopt_apply_try_cnt, n);
  EXPECT_EQ(log.commits, 1);
}

TEST_F(ApplyEngine, MaxAcceptRefusesFurtherTrialsForTheEnginesLife) {
  cfg_set_value("phopt_apply_max_accept", "2");
  // The limit is taken from the configuration when an engine is constructed, so a new engine is
  // needed after the setting changes. Its map of worst slacks has to be refreshed before the first
  // trial.
  engine = std::make_unique<PHOPT_APPLY>();
  engine->refresh_wns_map();
  {
    PHOPT_APPLY_RUN run(*engine, &gen);
    EXPECT_TRUE(trial(gen, 1, delay(1, -10)));
    EXPECT_TRUE(trial(gen, 1, delay(1, -10)));
    EXPECT_FALSE(trial(gen, 1, delay(1, -10)));
  }
  // The third trial is refused before implement() and before its TRY line, although its 10 ps gain
  // would have passed.
  EXPECT_EQ(log.implements, 2);
  EXPECT_EQ(lines_starting("TRY").size(), 2u);
  EXPECT_EQ(engine->get_accept_cnt(), 2);

  // The run above is closed in its own block first, since it refers to the engine replaced here.
  // The limit of 2 is still configured; the count starts again because it belongs to the engine.
  engine = std::make_unique<PHOPT_APPLY>();
  engine->refresh_wns_map();
  PHOPT_APPLY_RUN run(*engine, &gen);
  EXPECT_TRUE(trial(gen, 1, delay(1, -10)));
  EXPECT_EQ(engine->get_accept_cnt(), 1);
}

TEST_F(ApplyEngine, SkipCheckAcceptsWorseTimingWithoutVerdictOrLocalSnapshot) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  const int before = global();
  gen.m_specs = {delay(0, 50)};
  // Uses offer() and implement() instead of trial() so that the engine's values can be read before
  // the solution is freed.
  PHOPT_APPLY_SOLN* soln = offer(0);
  EXPECT_TRUE(engine->implement(soln, true, true, false));
  // The local values are taken only for the acceptance test. Without it they hold -1, which here
  // means not taken and not a slack of -1 ps.
  EXPECT_EQ(engine->get_orig_local_wns(), -1);
  EXPECT_EQ(engine->get_orig_local_margin(), -1);
  engine->free_solutions();
  EXPECT_EQ(global(), before - 50);
  EXPECT_EQ(log.commits, 1);
  EXPECT_EQ(lines_starting("TRY MOVE").size(), 1u);
  EXPECT_TRUE(lines_starting("ACCEPT").empty());
  EXPECT_TRUE(lines_starting("REJECT").empty());
}

// Without acceptance test the re-check after legalisation still compares with the cost of before
// the trial: worse timing is reported, and the solution stays accepted.
TEST_F(ApplyEngine, TimingWorseAtTheRecheckAfterLegalizeIsReportedAndKept) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  // The target is the register position of the empty LAB 1, so legalization succeeds and only the
  // slower l0 can cause the report.
  SOLN_SPEC spec = move_y(1, 0, 1);
  spec.delay_atom = l[0], spec.delay = 50, spec.lab = 1;
  EXPECT_TRUE(trial(gen, 0, spec, true));
  EXPECT_EQ(lines_starting("** Timing worse after legalize").size(), 1u);
  EXPECT_EQ(lab_of(y, nullptr, nullptr), 1);
  EXPECT_EQ(log.commits, 1);
}

TEST_F(ApplyEngine, UndecidedTrialLeavesTheEditToTheCaller) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  const int before = global();
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  // The caller's own marker is what makes the undo possible later: the trial does not decide, so
  // it neither commits nor takes back its edit.
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  gen.m_specs = {delay(0, 50)};
  EXPECT_FALSE(engine->implement(offer(0), false, false, true));
  EXPECT_EQ(global(), before - 50);  // the rejected edit is still there
  EXPECT_EQ(log.commits, 0);
  EXPECT_EQ(engine->get_accept_cnt(), 0);
  // Going back to the marker undoes the edit; freeing it afterwards only releases it. The other
  // order would leave no marker to go back to.
  tree->goto_marker(outer);
  tree->free_marker(outer);
  EXPECT_EQ(global(), before);
  engine->free_solutions();
}

TEST_F(ApplyEngine, NestedTrialsKeepTheCallersMarkerOtherTrialsNeedAnEmptyTree) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* outer = tree->get_marker();
  gen.m_specs = {delay(1, -10)};
  EXPECT_TRUE(engine->implement(offer(1), true, false, true));
  // The accepted edit stays recorded because the caller's marker is still open and must be able to
  // undo it.
  EXPECT_FALSE(tree->is_empty());
  // The second solution improves timing too, so the refusal comes from the missing nested flag
  // alone: the engine insists on an empty tree before a trial that stands on its own.
  expect_internal_error([&] { engine->implement(offer(1), true, false, false); },
                        "PHOPT_AMU::Get()->ctree()->is_empty()");
  tree->goto_marker(outer);
  tree->free_marker(outer);
  engine->free_solutions();
}

// An error inside a trial leaves the design as it was at the trial's marker, with the marker
// released and the error passed on; markers the caller held stay open.
TEST_F(ApplyEngine, AnErrorInsideATrialUndoesItAndReleasesItsMarker) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  SOLN_SPEC spec = move_y(1, 0, 1);
  spec.delay_atom = l[0];
  spec.delay = -50;
  spec.throws = true;
  // Runs the failing solution twice, once with an empty tree and once inside a caller's marker. It
  // combines a delay change and a move, so timing and LAB contents both have to be restored.
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "alone");
    PHOPT_CTREE_MARKER* outer = nested ? tree->get_marker() : nullptr;
    const std::string before = fingerprint();
    gen.m_specs = {spec};
    expect_internal_error([&] { engine->implement(offer(0), true, false, nested); }, "solution failed");
    EXPECT_EQ(amu_fingerprint_diff(before, fingerprint()), "");
    EXPECT_EQ(PHOPT_TDB_API::get_wns_cost(engine->get_wns_map()), global());
    // One marker left in the nested case is the caller's; the one the trial took is gone in both
    // cases.
    EXPECT_EQ(tree->get_markers().size(), nested ? 1u : 0u);
    if (outer) tree->free_marker(outer);
    EXPECT_TRUE(tree->is_empty());
    // The error skipped the usual clean-up, so the solution is still on the list.
    engine->free_solutions();
  }
  EXPECT_EQ(log.commits, 0);
}

TEST_F(ApplyEngine, FullUpdatesAroundTrialsGiveTheSameVerdicts) {
  // Incremental updates are turned off and the undo-cost check is turned on, so a verdict that
  // depended on the incremental path, or an undo that was incomplete, would show here.
  cfg_set_value("phopt_dup_incremental", "off");
  cfg_set_value("phopt_apply_cfi_check", "1");
  engine = std::make_unique<PHOPT_APPLY>();
  engine->refresh_wns_map();
  PHOPT_APPLY_RUN run(*engine, &gen);
  const int before = cell_delay(l[1]);
  EXPECT_TRUE(trial(gen, 1, delay(1, -50)));
  EXPECT_FALSE(trial(gen, 1, delay(1, 50)));
  EXPECT_EQ(cell_delay(l[1]), before - 50);
  EXPECT_TRUE(lines_starting("**").empty());
}

// ---------------------------------------------------------------- LAB legality

struct LEGAL_CASE {
  const char* what;
  // Three destinations occur: LAB 1 at fragment 1 is legal, LAB 1 at fragment 0 is illegal, and
  // LAB 0 at ALE 1, fragment 0 makes the driver's starting LAB illegal.
  int to_lab, to_ale, to_frag;  // where y goes (a LUT position, fragment 0, makes a LAB illegal)
  int lab;                      // lab_to_legalize
  std::vector<int> aux;
  bool accepted;
};

class ApplyLegality : public ApplyEngine, public ::testing::WithParamInterface<LEGAL_CASE> {};

// The driver is l1, which starts in LAB 0; y starts in LAB 2 at ALE 0, fragment 1.
TEST_P(ApplyLegality, StartAuxAndTargetLabs) {
  const LEGAL_CASE& c = GetParam();
  // Moving y leaves the local cost at -200, which would be refused as unchanged. With the neutral
  // rule on, a rejection in this table can only come from LAB legality.
  gen.m_neutral = true;  // timing does not change
  SOLN_SPEC spec = move_y(c.to_lab, c.to_ale, c.to_frag);
  spec.lab = c.lab;
  spec.aux = c.aux;
  {
    PHOPT_APPLY_RUN run(*engine, &gen);
    EXPECT_EQ(trial(gen, 1, spec), c.accepted);
  }
  int ale = -1, frag = -1;
  const int lab = lab_of(y, &ale, &frag);
  if (c.accepted)
    EXPECT_EQ(std::vector<int>({lab, ale, frag}), std::vector<int>({c.to_lab, c.to_ale, c.to_frag}));
  else
    EXPECT_EQ(std::vector<int>({lab, ale, frag}), std::vector<int>({2, 0, 1}));
  EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
}

// The checked LABs are the target, the driver's starting LAB and the auxiliary ones. An illegal
// LAB 0 is therefore found even with no target, while an illegal LAB 1 that the solution does not
// name goes unnoticed and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplyLegality,
    ::testing::Values(LEGAL_CASE{"target_legal", 1, 0, 1, 1, {}, true},
                      LEGAL_CASE{"target_illegal", 1, 0, 0, 1, {}, false},
                      LEGAL_CASE{"start_illegal_nothing_to_legalize", 0, 1, 0, -1, {}, false},
                      LEGAL_CASE{"start_is_target_and_illegal", 0, 1, 0, 0, {}, false},
                      LEGAL_CASE{"aux_illegal", 1, 0, 0, -1, {1}, false},
                      LEGAL_CASE{"aux_repeats_target_and_start", 1, 0, 1, 1, {1, 0}, true},
                      LEGAL_CASE{"untouched_lab_illegal_timing_only", 1, 0, 0, -1, {}, true}),
    [](const ::testing::TestParamInfo<LEGAL_CASE>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- trying a list

TEST_F(ApplyEngine, TryingAListStopsAtTheFirstAcceptedAndDeletesEverySolution) {
  PHOPT_APPLY_RUN run(*engine, &gen);
  // An empty list counts as nothing accepted.
  EXPECT_FALSE(engine->try_solns(false));
  gen.m_specs = {delay(1, 50), delay(1, -50), delay(1, -80)};
  offer(1);
  EXPECT_TRUE(engine->try_solns(false));
  // The +50 solution is tried and undone, the -50 one accepted, and the -80 one never implemented
  // although it gains more: list order decides, not the size of the gain. The third is still
  // deleted.
  EXPECT_EQ(log.implements, 2);
  EXPECT_EQ(log.commits, 1);
  EXPECT_EQ(log.deletes, 3);
  EXPECT_TRUE(engine->get_solns().empty());
  EXPECT_TRUE(engine->is_marked(l[1]));  // marked before its trials
  EXPECT_FALSE(engine->is_marked(l[0]));
}

TEST_F(ApplyEngine, WithoutAlwaysMarkOnlyAFailedDriverIsMarked) {
  gen.m_always_mark = false;
  PHOPT_APPLY_RUN run(*engine, &gen);
  gen.m_specs = {delay(1, -50)};
  offer(1);
  EXPECT_TRUE(engine->try_solns(false));
  EXPECT_FALSE(engine->is_marked(l[1]));
  // Both solutions slow the path and are refused, which brings the trials to 1 + 2 = 3. Only after
  // the whole list has failed is the atom marked.
  gen.m_specs = {delay(1, 50), delay(1, 60)};
  offer(1);
  EXPECT_FALSE(engine->try_solns(false));
  EXPECT_TRUE(engine->is_marked(l[1]));
  EXPECT_EQ(log.implements, 3);
}

TEST_F(ApplyEngine, ARunOwnsItsMarkedSetAndEndsWithoutBlacklist) {
  {
    // The run installs the generator and the marked set in the engine for as long as it lives.
    // When the block ends, its destructor takes both away and drops the blacklist too.
    PHOPT_APPLY_RUN run(*engine, &gen);
    EXPECT_EQ(engine->get_gen(), &gen);
    ASSERT_NE(engine->get_marked(), nullptr);
    EXPECT_EQ(engine->get_marked()->get_name(), "marked");
    EXPECT_EQ(engine->get_marked(), run.get_marked());
    engine->add_to_bump_blacklist(y);
    EXPECT_NE(engine->get_bump_blacklist(), nullptr);
  }
  EXPECT_EQ(engine->get_gen(), nullptr);
  EXPECT_EQ(engine->get_marked(), nullptr);
  EXPECT_EQ(engine->get_bump_blacklist(), nullptr);
  // Outside a run there is no marked set, and asking for a mark is an internal error, not a plain
  // false.
  expect_internal_error([&] { engine->is_marked(l[1]); }, "m_marked");
}

// ---------------------------------------------------------------- undo-cost check

TEST_F(ApplyEngine, UndoCostCheckIsSilentAfterACorrectUndo) {
  // Mode 2 turns a mismatch into an error, so a faulty undo would stop the trial as well as print
  // a line.
  cfg_set_value("phopt_apply_cfi_check", "2");
  engine = std::make_unique<PHOPT_APPLY>();
  engine->refresh_wns_map();
  PHOPT_APPLY_RUN run(*engine, &gen);
  EXPECT_FALSE(trial(gen, 0, delay(0, 50)));
  EXPECT_FALSE(trial(gen, 1, delay(1, 50)));
  EXPECT_TRUE(lines_starting("**").empty());
}

// An edit made past the change tree survives the undo; the check names what differs.
TEST_F(ApplyEngine, UndoCostCheckReportsWhatTheUndoLeftBehind) {
  // Mode 1 reports and carries on; mode 2 raises an error. The untracked 50 ps of the first pass
  // stay in the design, which is why the starting cost is read again in each pass.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    host_record::clear();
    cfg_set_value("phopt_apply_cfi_check", std::to_string(mode).c_str());
    engine = std::make_unique<PHOPT_APPLY>();
    engine->refresh_wns_map();
    PHOPT_APPLY_RUN run(*engine, &gen);
    const int wns = global();
    SOLN_SPEC spec = delay(0, 50);
    spec.untracked = true;
    if (mode == 1) {
      EXPECT_FALSE(trial(gen, 0, spec));
      // The domain line prints the value before the trial first, -500 != -550, while the local
      // line prints the present value first, -550 != -500. No margin line appears, since path 0 is
      // itself the worst path and its margin is 0 before and after.
      EXPECT_EQ(lines_starting("**"), (std::vector<std::string>{
                                          "** Wns mismatch for domain 0-0 (" + std::to_string(wns) + " != " +
                                              std::to_string(wns - 50) + ")",
                                          "** Local wns mismatch (" + std::to_string(wns - 50) + " != " +
                                              std::to_string(wns) + ")",
                                          "** Undo cost check failed",
                                      }));
    } else {
      expect_internal_error([&] { trial(gen, 0, spec); }, "ok");
      // The error leaves the trial with its marker released.
      EXPECT_TRUE(PHOPT_AMU::Get()->ctree()->is_empty());
      // The error left trial() before its own clean-up, so the solution is freed here, ahead of
      // the end of the run.
      engine->free_solutions();
    }
  }
}

TEST_F(ApplyEngine, UndoCostCheckComparesLocalValuesOnlyWhenTheyWereTaken) {
  cfg_set_value("phopt_apply_cfi_check", "1");
  engine = std::make_unique<PHOPT_APPLY>();
  engine->refresh_wns_map();
  PHOPT_APPLY_RUN run(*engine, &gen);
  SOLN_SPEC spec = delay(1, 50);
  spec.untracked = true;
  spec.ok = false;
  // The check is skipped, so no local values exist to compare. Path 1 goes from -200 to -250 and
  // stays there, unnoticed because the domain's worst is still -500.
  EXPECT_FALSE(trial(gen, 1, spec, true));  // path 1 is not the worst: the domains still match
  EXPECT_TRUE(lines_starting("**").empty());
  spec.delay = 10;
  // Now the local values are taken, at slack -250 and margin 250. The extra 10 ps survive the
  // undo, leaving -260 and a margin of -260 + 500 = 240, while the domain's worst still matches.
  EXPECT_FALSE(trial(gen, 1, spec));
  const int local = tdb_api()->get_wns_cost(in(q[1]));
  EXPECT_EQ(lines_starting("**"), (std::vector<std::string>{
                                      "** Local wns mismatch (" + std::to_string(local) + " != " +
                                          std::to_string(local + 10) + ")",
                                      "** Local margin mismatch (240 != 250)",
                                      "** Undo cost check failed",
                                  }));
}

// ---------------------------------------------------------------- slack check

struct SLACK_CASE {
  const char* what;
  // mode 0 never checks, 1 checks after a trial, 2 before and after. start is the lowest try count
  // that is checked, and mod limits checks to its multiples, with 0 setting no such limit.
  int mode, start, mod;
  int first_count;                // phopt_apply_try_cnt before the trials
  // A quiet trial does not advance the count but is checked under the count that stands.
  std::vector<bool> quiet;        // the trials, quiet or not
  std::vector<int> checked_at;    // try counts of the "Check-slack ok" lines, in order
};

class ApplySlackCheck : public ApplyEngine, public ::testing::WithParamInterface<SLACK_CASE> {};

TEST_P(ApplySlackCheck, WhenTheTimerIsAsked) {
  const SLACK_CASE& c = GetParam();
  cfg_set_value("phopt_apply_check_slack", std::to_string(c.mode).c_str());
  cfg_set_value("phopt_apply_check_slack_start", std::to_string(c.start).c_str());
  cfg_set_value("phopt_apply_check_slack_mod", std::to_string(c.mod).c_str());
  engine = std::make_unique<PHOPT_APPLY>();
  engine->refresh_wns_map();
  // Set directly so that a case can begin just below its threshold without running dozens of
  // trials.
  phopt_apply_try_cnt = c.first_count;
  PHOPT_APPLY_RUN run(*engine, &gen);
  for (bool quiet : c.quiet) {
    // A gain of 1 ps is enough to be accepted, since the generator asks for no minimum, so each
    // trial runs to its end.
    SOLN_SPEC spec = delay(1, -1);
    if (quiet) spec.name = "ROLL";
    EXPECT_TRUE(trial(gen, 1, spec));
  }
  std::vector<std::string> expected;
  for (int n : c.checked_at) expected.push_back("Check-slack ok (try_cnt: " + std::to_string(n) + ")");
  EXPECT_EQ(lines_starting("Check-slack"), expected);
}

// With mod 10 and a first count of 8 the trials stand at 9, 10, 10 (quiet) and 11, so the check
// runs twice at 10. In mode 2 the first trial already prints 1 before its edit, which shows that
// the count rises before that check.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplySlackCheck,
    ::testing::Values(SLACK_CASE{"off", 0, 0, 0, 0, {false, false}, {}},
                      SLACK_CASE{"after_trials", 1, 0, 0, 0, {false, false}, {1, 2}},
                      SLACK_CASE{"before_and_after", 2, 0, 0, 0, {false, true}, {1, 1, 1, 1}},
                      SLACK_CASE{"every_tenth_quiet_does_not_count", 1, 0, 10, 8, {false, false, true, false}, {10, 10}},
                      SLACK_CASE{"from_the_hundredth", 2, 100, 0, 98, {false, false}, {100, 100}}),
    [](const ::testing::TestParamInfo<SLACK_CASE>& info) { return std::string(info.param.what); });

// A delay written into the timing graph and not yet timed: the incremental results are stale until
// the full update.
TEST_F(ApplyEngine, SlackDiscontinuityIsReportedAndOptionallyFatal) {
  for (int ie : {0, 1}) {
    SCOPED_TRACE(ie);
    host_record::clear();
    cfg_set_value("phopt_apply_check_slack", "1");
    cfg_set_value("phopt_apply_check_slack_ie", std::to_string(ie).c_str());
    engine = std::make_unique<PHOPT_APPLY>();
    TDB_EDGE* edge = lut_cell_edge(l[2]);
    // A different value in each pass, 900 and then 1000. Writing the same delay twice would change
    // nothing the second time and leave no stale result to find.
    const int v = 900 + 100 * ie;
    const int d[4] = {v, v, v, v};
    edge->set_4_delays(d);
    const std::string count = std::to_string(phopt_apply_try_cnt);
    if (ie == 0)
      engine->check_slack(true);
    else
      expect_internal_error([&] { engine->check_slack(true); }, "!m_check_slack_ie");
    // Both lines are printed before the error is raised, so the report is the same with and
    // without it.
    EXPECT_EQ(lines(), (std::vector<std::string>{"** Slack discontinuity detected (try_cnt: " + count + ") **",
                                                 "** Discontinuity disappeared after full-update **"}));
    // The full update made during the first check has brought the results up to date, so the same
    // question now passes without the design being touched.
    engine->check_slack(true);
    EXPECT_EQ(lines().back(), "Check-slack ok (try_cnt: " + count + ")");
  }
}

// ---------------------------------------------------------------- bump blacklist and notices

TEST_F(ApplyEngine, BumpBlacklistIsMadeOnFirstUseAndForgetsDeletedAtoms) {
  // No run is open here: the list belongs to the engine and is made by the first atom added.
  EXPECT_EQ(engine->get_bump_blacklist(), nullptr);
  engine->add_to_bump_blacklist(y);
  engine->add_to_bump_blacklist(l[1]);
  AMM_ATOM_ATTR_SPARSE<int>* list = engine->get_bump_blacklist();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->get_name(), "bump_blacklist");
  EXPECT_TRUE(PHOPT_APPLY::get_attr(y, *list));
  EXPECT_FALSE(PHOPT_APPLY::get_attr(l[0], *list));
  PHOPT_AMU::Get()->delete_node(y);
  // Deleting y removes its entry through the netlist, leaving only l1, so the list cannot hold on
  // to an atom that no longer exists.
  EXPECT_EQ(list->size(), 1u);
  engine->clear_bump_blacklist();
  EXPECT_EQ(engine->get_bump_blacklist(), nullptr);
}

TEST_F(ApplyEngine, BumpBlacklistSwitchedOffIsNeverMade) {
  cfg_set_value("phopt_use_bump_blacklist", "off");
  engine = std::make_unique<PHOPT_APPLY>();
  engine->add_to_bump_blacklist(y);
  EXPECT_EQ(engine->get_bump_blacklist(), nullptr);
}

TEST_F(ApplyEngine, DeletedAtomsLeaveThePendingDriverOutputs) {
  // The engine hears of deleted atoms only as an observer of the netlist upkeep, so it is attached
  // before the deletion.
  PHOPT_DESIGN::Get()->get_amu()->attach_observer(engine.get());
  engine->get_pending_oterms() = {b.out(l[2]), b.out(y), b.out(a[0])};
  PHOPT_AMU::Get()->delete_node(y);
  // The entry is set to null and not erased, so the other outputs keep their positions. Code that
  // walks this list has to skip null entries.
  EXPECT_EQ(engine->get_pending_oterms(), (std::vector<CDB_ATOM_OTERM*>{b.out(l[2]), nullptr, b.out(a[0])}));
}

TEST_F(ApplyEngine, SettingsReadAtConstruction) {
  const PHOPT_APPLY::SETTINGS& s = engine->get_settings();
  EXPECT_TRUE(s.dfs_fix);
  EXPECT_EQ(s.max_bob, 0);
  EXPECT_TRUE(s.dup_incremental);
  EXPECT_EQ(s.tns_only_neg, 1);
  EXPECT_TRUE(s.use_bump_blacklist);
  ASSERT_EQ(PHOPT_DESIGN::Get()->get_internal_family_enum(), 25);
  EXPECT_TRUE(s.use_racad);  // read in family 25
  cfg_set_value("phopt_apply_max_bob", "3");
  cfg_set_value("phopt_apply_use_racad", "off");
  cfg_set_value("phopt_dup_incremental", "off");
  // Settings are copied at construction, so the three changes above show only in a new engine.
  engine = std::make_unique<PHOPT_APPLY>();
  EXPECT_EQ(engine->get_settings().max_bob, 3);
  EXPECT_FALSE(engine->get_settings().use_racad);
  EXPECT_FALSE(engine->get_settings().dup_incremental);
}

}  // namespace
