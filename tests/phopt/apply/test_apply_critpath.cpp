// The apply engine's critical-path loop: the offers made at a domain's critical nodes, sweeps in
// per-driver and batch mode, the accept limit, marking, the cycles and their end rule, the domains
// and the clock skews around the loop. A scripted generator logs what the engine asks of it; its
// solutions change the cell delay of a chosen LUT through the tracked edits, so each has a chosen
// effect on timing.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apply_test_util.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_apply.h"
#include "phopt_apply_driver.h"
#include "phopt_apply_run.h"
#include "phopt_apply_soln.h"
#include "phopt_racad_mgr.h"
#include "phopt_soln_generator.h"
#include "phopt_tdb_cell_delay.h"
#include "tdc_accessories.h"
#include "tdc_incr.h"

namespace {

std::string name_of(const CDB_ATOM_NODE* atom) { return atom->get_name(); }

// One solution of the scripted generator: changes the cell delay of a LUT by `delta`.
struct STEP {
  int delta = 0;
  int margin = 0;
  int area = 0;
};

class LOOP_SOLN : public PHOPT_APPLY_SOLN {
 public:
  LOOP_SOLN(const STEP& step, CDB_ATOM_NODE* lut, std::vector<std::string>& log)
      : m_step(step), m_lut(lut), m_log(log) {}
  const char* name() override { return "MOVE"; }
  int get_margin() override { return m_step.margin; }
  int get_area() override { return m_step.area; }
  bool implement() override {
    m_log.push_back("try " + name_of(m_oterm->get_my_node()) + " " + std::to_string(m_step.margin));
    if (m_step.delta != 0) add_lut_delay(m_lut, m_step.delta);
    return true;
  }

 private:
  STEP m_step;
  CDB_ATOM_NODE* m_lut;
  std::vector<std::string>& m_log;
};

// Logs every offer ("offer <driver> <load atom>") and generation ("gen <driver>"). Each generation
// for a driver atom takes the next entry of that atom's script: the solutions to make, each acting
// on the generator's LUT. A driver without script entries gets no solutions.
class LOOP_GEN : public PHOPT_SOLN_GENERATOR {
 public:
  LOOP_GEN(const char* tag, std::vector<std::string>& log) : m_tag(tag), m_log(log) {}
  bool always_mark() override { return m_always_mark; }
  PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) override {
    m_log.push_back(m_tag + "offer " + name_of(oterm->get_my_node()) + " " + name_of(iterm->get_my_node()));
    if (m_racad_seen) m_racad_seen->push_back(PHOPT_RACAD_MGR::is_racad_enabled());
    return PHOPT_SOLN_GENERATOR::visit_driver(apply, oterm, iterm);
  }
  void generate_solutions(PHOPT_APPLY*, PHOPT_APPLY_DRIVER* driver, std::vector<PHOPT_APPLY_SOLN*>& solns) override {
    const std::string atom = name_of(driver->m_oterm->get_my_node());
    m_log.push_back(m_tag + "gen " + atom);
    auto it = m_script.find(atom);
    if (it == m_script.end() || it->second.empty()) return;
    for (const STEP& s : it->second.front()) solns.push_back(new LOOP_SOLN(s, m_lut, m_log));
    it->second.pop_front();
  }

  bool m_always_mark = true;
  CDB_ATOM_NODE* m_lut = nullptr;
  std::map<std::string, std::deque<std::vector<STEP>>> m_script;
  std::vector<bool>* m_racad_seen = nullptr;

 private:
  std::string m_tag;
  std::vector<std::string>& m_log;
};

// One flip-flop path per clock: a -> LUT chain -> q -> output pin. Each LUT takes `slow` ps more
// than the model says, so the paths fail the period chosen below.
struct PATH {
  CDB_ATOM_NODE* a = nullptr;
  std::vector<CDB_ATOM_NODE*> luts;
  CDB_ATOM_NODE* q = nullptr;
};

class ApplyCritPaths : public APPLY_FIXTURE {
 protected:
  void TearDown() override {
    engine.reset();
    PHOPT_RACAD_MGR::Delete();
    APPLY_FIXTURE::TearDown();
  }

  PATH path(const std::string& tag, CDB_ATOM_NODE* clk, int luts) {
    PATH p;
    p.a = b.ff("a" + tag, b.out(b.input("d" + tag)), b.out(clk));
    CDB_ATOM_OTERM* x = b.out(p.a);
    for (int i = 0; i < luts; ++i) {
      p.luts.push_back(b.lut("l" + tag + std::to_string(i), {x}, 0x1));
      x = b.out(p.luts.back());
    }
    p.q = b.ff("q" + tag, x, b.out(clk));
    b.output("o" + tag, b.out(p.q));
    return p;
  }
  // The design model, the editing singleton and an engine, after the LUTs were slowed.
  void start(const std::vector<PATH*>& paths, int slow, bool racad = false) {
    cfg_set_value("tdc_clock_period", "900");
    install_facade(1);
    init(PHOPT_STRATEGY_POST_QUENCH);
    if (racad) {
      tdc_get_accessories()->create_rtm_utility();
      PHOPT_RACAD_MGR::Init(PHOPT_STRATEGY_POST_QUENCH);
    }
    start_editing();
    for (PATH* p : paths)
      for (CDB_ATOM_NODE* l : p->luts) add_lut_delay(l, slow);
    tdb_api()->update_timing_graph();
    MSG_D::set_channel_level("PHOPT", 2);
    start_engine();
  }
  std::vector<TDC_INCR_WNS_DOMAIN> domains() {
    std::vector<TDC_INCR_WNS_DOMAIN> out;
    tdb_api()->get_wns_domains(out);
    return out;
  }
  int worst_slack(const TDC_INCR_WNS_DOMAIN& d) { return tdb_api()->get_wns_map().at(d).m_worst_slack; }
  std::vector<std::string> phopt_lines(const std::string& prefix) { return phopt_debug_lines(prefix); }
  int accepts() { return static_cast<int>(phopt_lines("ACCEPT").size()); }
  // The log without the entries of the given kinds.
  std::vector<std::string> only(const std::vector<std::string>& kinds) {
    std::vector<std::string> out;
    for (const std::string& e : log)
      for (const std::string& k : kinds)
        if (e.rfind(k, 0) == 0) {
          out.push_back(e);
          break;
        }
    return out;
  }

  std::vector<std::string> log;
};

// ---------------------------------------------------------------- offers at the critical nodes

TEST_F(ApplyCritPaths, ASweepOffersEachDriverOnceAndEveryCriticalFlipFlopPerInput) {
  // q has two critical inputs: its data from the LUT chain and its enable from a slow LUT of the
  // same launch register.
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
  CDB_ATOM_NODE* l0 = b.lut("l0", {b.out(a)}, 0x1);
  CDB_ATOM_NODE* l1 = b.lut("l1", {b.out(l0)}, 0x1);
  CDB_ATOM_NODE* e = b.lut("e", {b.out(a)}, 0x1);
  CDB_ATOM_NODE* q = b.ff("q", b.out(l1), b.out(clk), b.out(e));
  b.output("o", b.out(q));
  PATH p;
  p.luts = {l0, l1};
  start({&p}, 300);
  // Equal slack at both inputs of q: e takes what the chain takes more.
  CDB_ATOM_ITERM* qd = q->get_input_term_by_type(DB_FF_DATA);
  CDB_ATOM_ITERM* qe = nullptr;
  for (CDB_ATOM_ITERM* t : q->iterms())
    if (t != qd && t->get_source() == b.out(e)) qe = t;
  ASSERT_NE(qe, nullptr);
  const PHOPT_WNS_MAP map = tdb_api()->get_wns_map();
  const int gap = tdb_api()->get_node_min_margin(tdb_api()->get_tdb_node_from_iterm(qe), map);
  add_lut_delay(e, gap);
  tdb_api()->update_timing_graph();
  ASSERT_EQ(tdb_api()->get_node_min_margin(tdb_api()->get_tdb_node_from_iterm(qe), tdb_api()->get_wns_map()), 0);

  LOOP_GEN gen("", log);
  PHOPT_APPLY_RUN run(*engine, &gen);
  TDC_INCR_WNS_DOMAIN domain = domains().at(0);
  engine->get_drivers(&domain);
  std::vector<std::string> offered;
  for (PHOPT_APPLY_DRIVER* d : engine->get_drivers())
    offered.push_back(name_of(d->m_oterm->get_my_node()) + ">" + name_of(d->m_iterm->get_my_node()));
  // a drives two critical loads but is offered once; q offers itself at each critical input.
  EXPECT_EQ(offered, (std::vector<std::string>{"a>l0", "l0>l1", "q>q", "l1>q", "q>q", "e>q"}));
  engine->free_drivers();

  // A marked atom is offered by no one: not as a driver, not as the flip-flop at the end.
  engine->get_marked()->set(q, 1);
  engine->get_marked()->set(l0, 1);
  engine->get_drivers(&domain);
  offered.clear();
  for (PHOPT_APPLY_DRIVER* d : engine->get_drivers())
    offered.push_back(name_of(d->m_oterm->get_my_node()) + ">" + name_of(d->m_iterm->get_my_node()));
  EXPECT_EQ(offered, (std::vector<std::string>{"a>l0", "l1>q", "e>q"}));
  engine->free_drivers();
}

// ---------------------------------------------------------------- sweeps

TEST_F(ApplyCritPaths, PerDriverSweepsEndAtTheFirstAcceptAndCollectAfresh) {
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 2);
  start({&p}, 300);
  LOOP_GEN gen("", log);
  gen.m_lut = p.luts[1];
  // l0's first solution makes timing worse, its second helps; l1's helps.
  gen.m_script["l0"] = {{{+100}, {-100}}};
  gen.m_script["l1"] = {{{-100}}};
  TDC_INCR_WNS_DOMAIN domain = domains().at(0);
  EXPECT_TRUE(engine->apply_crit_paths_inner(&gen, &domain));
  // Drivers in offer order: a, l0, q (at its own input), l1. Sweep 1 ends at l0's accepted second
  // solution; q and l1 get nothing. Sweep 2 collects afresh without the marked l0 and ends at l1;
  // sweep 3 accepts nothing and ends the run.
  EXPECT_EQ(only({"gen", "try"}), (std::vector<std::string>{"gen a", "gen l0", "try l0 0", "try l0 0", "gen a", "gen q",
                                                            "gen l1", "try l1 0", "gen a", "gen q"}));
  EXPECT_EQ(phopt_lines("REJECT").size(), 1u);
  EXPECT_EQ(accepts(), 2);
  EXPECT_EQ(engine->get_gen(), nullptr);
  EXPECT_EQ(engine->get_marked(), nullptr);
  EXPECT_TRUE(engine->get_drivers().empty());
  EXPECT_TRUE(engine->get_solns().empty());
}

TEST_F(ApplyCritPaths, BatchSweepsCollectPastTheLimitThenTryBestFirst) {
  cfg_set_value("phopt_apply_max_bob", "8");
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 5);
  start({&p}, 200);
  LOOP_GEN gen("", log);
  gen.m_per_driver = false;
  gen.m_lut = p.luts[4];
  // Three solutions a driver, all making timing worse; margins tell them apart.
  const std::vector<std::string> drivers = {"a", "l0", "l1", "l2", "l3", "l4"};
  for (size_t i = 0; i < drivers.size(); ++i) {
    const int m = static_cast<int>(i) * 10;
    gen.m_script[drivers[i]] = {{{+50, m + 1}, {+50, m + 3}, {+50, m + 2}}};
  }
  TDC_INCR_WNS_DOMAIN domain = domains().at(0);
  EXPECT_FALSE(engine->apply_crit_paths_inner(&gen, &domain));
  // The third driver crosses 8; all nine of its batch are tried, largest margin first.
  EXPECT_EQ(only({"gen", "try"}),
            (std::vector<std::string>{"gen a", "gen l0", "gen l1", "try l1 23", "try l1 22", "try l1 21", "try l0 13",
                                      "try l0 12", "try l0 11", "try a 3", "try a 2", "try a 1"}));
  EXPECT_EQ(phopt_lines("REJECT").size(), 9u);
  EXPECT_TRUE(engine->get_solns().empty());
}

// Like register duplication: a driver is marked only after a failed solution, so an accepted one is
// offered again by the next sweep; one that failed is not, even when it has more to give.
struct LIMIT_CASE {
  int max_accepts;
  int accepts;
  std::vector<std::string> tries;
};

class ApplyCritPathsLimit : public ApplyCritPaths, public ::testing::WithParamInterface<LIMIT_CASE> {};

TEST_P(ApplyCritPathsLimit, TheAcceptLimitEndsTheRunAndUnmarkedDriversComeBack) {
  const LIMIT_CASE& c = GetParam();
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 1);
  start({&p}, 300);
  LOOP_GEN gen("", log);
  gen.m_always_mark = false;
  gen.m_max_accepts = c.max_accepts;
  gen.m_lut = p.luts[0];
  gen.m_script["l0"] = {{{-20}}, {{-20}}, {{+20}}, {{-20}}};
  gen.m_script["a"] = {{{+20}}, {{-20}}, {{-20}}};
  TDC_INCR_WNS_DOMAIN domain = domains().at(0);
  EXPECT_TRUE(engine->apply_crit_paths_inner(&gen, &domain));
  EXPECT_EQ(accepts(), c.accepts);
  EXPECT_EQ(only({"try"}), c.tries);
}

// Without a limit: aa fails in sweep 1 and is never offered again; l0 is accepted twice, then
// fails, and the run ends with a sweep in which the only other driver, q, has nothing.
INSTANTIATE_TEST_SUITE_P(
    Limits, ApplyCritPathsLimit,
    ::testing::Values(LIMIT_CASE{2, 2, {"try a 0", "try l0 0", "try l0 0"}},
                      LIMIT_CASE{0, 2, {"try a 0", "try l0 0", "try l0 0", "try l0 0"}}));

// ---------------------------------------------------------------- cycles

TEST_F(ApplyCritPaths, FiveCyclesWithoutGainEndADomainWhateverCameBetween) {
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 1);
  start({&p}, 300);
  // One accepted solution per cycle ("-ma 1"), all accepted through their negative area; the
  // second and fifth cycles raise the cost, the others do not.
  LOOP_GEN gen("", log);
  gen.m_max_accepts = 1;
  gen.m_lut = p.luts[0];
  const std::vector<int> deltas = {0, -20, 0, 0, -20, 0, 0, 0, -20, -20};
  for (int d : deltas) gen.m_script["a"].push_back({{d, 0, -1}});
  std::vector<PHOPT_SOLN_GENERATOR*> gens{&gen};
  TDC_INCR_WNS_DOMAIN domain = domains().at(0);
  const int before = worst_slack(domain);
  EXPECT_TRUE(engine->apply_crit_paths_outer(gens, &domain));
  EXPECT_EQ(accepts(), 7);
  EXPECT_EQ(worst_slack(domain), before + 40);
}

TEST_F(ApplyCritPaths, ACycleWithoutAcceptEndsTheDomainAndAnEmptyListRunsOneCycle) {
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 1);
  start({&p}, 300);
  LOOP_GEN first("1:", log), second("2:", log);
  first.m_lut = second.m_lut = p.luts[0];
  first.m_max_accepts = second.m_max_accepts = 1;
  first.m_script["a"] = {{{-10}}, {{-10}}};
  second.m_script["a"] = {{{-10}}};
  std::vector<PHOPT_SOLN_GENERATOR*> gens{&first, &second};
  TDC_INCR_WNS_DOMAIN domain = domains().at(0);
  EXPECT_TRUE(engine->apply_crit_paths_outer(gens, &domain));
  // Cycle 1: both accept; cycle 2: the first accepts; cycle 3 accepts nothing and ends it.
  EXPECT_EQ(only({"1:gen a", "2:gen a"}),
            (std::vector<std::string>{"1:gen a", "2:gen a", "1:gen a", "2:gen a", "1:gen a", "2:gen a"}));
  EXPECT_EQ(accepts(), 3);

  std::vector<PHOPT_SOLN_GENERATOR*> none;
  EXPECT_FALSE(engine->apply_crit_paths_outer(none, &domain));
}

// ---------------------------------------------------------------- domains and the entry

TEST_F(ApplyCritPaths, EveryDomainRunsInTimerOrderOrOnlyTheOneGiven) {
  CDB_ATOM_NODE* ck0 = b.input("ck0");
  CDB_ATOM_NODE* ck1 = b.input("ck1");
  PATH p0 = path("0", ck0, 1);
  PATH p1 = path("1", ck1, 1);
  start({&p0, &p1}, 300);
  const std::vector<TDC_INCR_WNS_DOMAIN> ds = domains();
  ASSERT_EQ(ds.size(), 2u);
  LOOP_GEN gen("", log);

  engine->apply_crit_paths(&gen, nullptr);
  // Each domain's sweep offers only its own drivers, clock 0 first.
  const std::vector<std::string> offers = only({"offer"});
  ASSERT_EQ(offers.size(), 6u);
  EXPECT_EQ(offers[0], "offer a0 l00");
  EXPECT_EQ(offers[3], "offer a1 l10");
  std::vector<std::string> bins;
  for (const auto& e : host_record::profile_events())
    bins.push_back((e.open ? "open " : "close ") + e.module + ":" + e.name + ":" + e.tag);
  EXPECT_EQ(bins, (std::vector<std::string>{"open PHOPT:phopt_apply_domains:phopt_opto", "close :phopt_apply_domains:"}));

  log.clear();
  TDC_INCR_WNS_DOMAIN second = ds[1];
  engine->apply_crit_paths(&gen, &second);
  EXPECT_EQ(only({"offer"}), (std::vector<std::string>{"offer a1 l10", "offer q1 q1", "offer l10 q1"}));
}

TEST_F(ApplyCritPaths, WithoutDomainsTheLoopOnlyOpensAndClosesItsBin) {
  b.output("o", b.out(b.lut("l", {b.out(b.input("i"))}, 0x1)));
  start({}, 0);
  ASSERT_TRUE(domains().empty());
  LOOP_GEN gen("", log);
  std::vector<PHOPT_SOLN_GENERATOR*> gens{&gen};
  engine->apply_domains(gens, nullptr);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(host_record::profile_events().size(), 2u);
  EXPECT_TRUE(host_record::profile_events()[0].open);
  EXPECT_FALSE(host_record::profile_events()[1].open);
}

TEST_F(ApplyCritPaths, TheEntryReportsFmaxAroundTheLoopAndChecksSlackFirst) {
  cfg_set_value("report_fmax_per_phase", "on");
  cfg_set_value("phopt_apply_check_slack", "1");
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 1);
  start({&p}, 300);
  MSG_D::set_channel_level("TDC", 4);
  LOOP_GEN gen("", log);
  engine->apply_crit_paths(&gen, nullptr);
  std::vector<std::string> seen;
  for (const auto& l : host_record::debug_lines()) {
    if (l.text.rfind("Fmax (", 0) == 0) seen.push_back(l.text.substr(0, l.text.find('\n')));
    if (l.text.rfind("Check-slack", 0) == 0) seen.push_back(l.text);
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "Fmax (Before PHOPT_APPLY::apply_crit_paths)");
  EXPECT_EQ(seen[2], "Fmax (After PHOPT_APPLY::apply_crit_paths)");
  EXPECT_EQ(seen[1].rfind("Check-slack ok (try_cnt: ", 0), 0u);
}

struct SKEW_CASE {
  const char* use_racad;
  bool applied_before;
  bool during, after;
};

class ApplyCritPathsSkew : public ApplyCritPaths, public ::testing::WithParamInterface<SKEW_CASE> {};

TEST_P(ApplyCritPathsSkew, SkewsAreAppliedAroundTheLoopAndOnlyThoseAppliedHereRemoved) {
  const SKEW_CASE& c = GetParam();
  cfg_set_value("phopt_apply_use_racad", c.use_racad);
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 2);
  start({&p}, 300, true);
  if (c.applied_before) PHOPT_RACAD_MGR::apply_racad(false);
  std::vector<bool> seen;
  LOOP_GEN gen("", log);
  gen.m_racad_seen = &seen;
  engine->apply_crit_paths(&gen, nullptr);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), c.during);
  EXPECT_EQ(PHOPT_RACAD_MGR::is_racad_enabled(), c.after);
  PHOPT_RACAD_MGR::remove_racad();
}

// Skews the caller applied stay the caller's.
INSTANTIATE_TEST_SUITE_P(Racad, ApplyCritPathsSkew,
                         ::testing::Values(SKEW_CASE{"on", false, true, false}, SKEW_CASE{"on", true, true, true},
                                           SKEW_CASE{"off", false, false, false}));

TEST_F(ApplyCritPaths, TheFirstTrialIsJudgedAgainstTimingWithTheSkewsOn) {
  CDB_ATOM_NODE* clk = b.input("clk");
  PATH p = path("", clk, 2);
  start({&p}, 300, true);
  ASSERT_TRUE(engine->get_settings().use_racad);
  const int without = PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map());
  // A solution that changes nothing but passes through its negative area, for whichever driver
  // the skewed timing offers first.
  LOOP_GEN gen("", log);
  gen.m_lut = p.luts[0];
  gen.m_max_accepts = 1;
  for (const char* atom : {"a", "l0", "l1", "q"}) gen.m_script[atom] = {{{0, 0, -1}}};
  engine->apply_crit_paths(&gen, nullptr);
  // Each driver of the critical path that is offered takes its one solution: every verdict
  // accepts a change of nothing.
  const std::vector<std::string> verdicts = phopt_lines("ACCEPT");
  ASSERT_FALSE(verdicts.empty());
  // The global change is measured from the skewed timing the loop ran on, not from before.
  const size_t at = verdicts[0].find("Global wns: ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(std::stoi(verdicts[0].substr(at + 12)), without);
  for (const std::string& v : verdicts) EXPECT_NE(v.find("(+0)  area: -1"), std::string::npos) << v;
  EXPECT_EQ(PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()), without);
}

}  // namespace
