// The move and duplicate generators and their solutions on small placed designs: settings, the
// eligibility tests, the endpoint tie rule, load selection, what each mode proposes, the solutions'
// names, areas and LABs, their trials through the apply engine (kept, and undone exactly) and the
// unit commands that run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "amu_fingerprint.h"
#include "cdb_atom_netlist.h"
#include "cfg.h"
#include "msg_debug.h"
#include "phopt_apply_stats.h"
#include "phopt_bdup.h"
#include "phopt_bdup_soln.h"
#include "phopt_dup_soln.h"
#include "phopt_loc_eval.h"
#include "phopt_mdup.h"
#include "phopt_move_soln.h"
#include "phopt_rdup.h"
#include "phopt_trick.h"
#include "phopt_unit.h"
#include "tdc_incr.h"

namespace {

// Two flip-flops in LABs A (12,12) and B (31,35) feed the LUT d in A; d drives q1 in B and q2 in A.
// The path s2 -> d -> q1 crosses the device twice: moving d to B only shifts the detour onto q2,
// while a copy of d in B that takes q1 shortens both paths.
class Mdup : public APPLY_FIXTURE {
 protected:
  void SetUp() override {
    APPLY_FIXTURE::SetUp();
    m_mgr = install_facade(0);
    m_ffs.clear();
    m_luts.clear();
    extra.clear();
  }
  void TearDown() override {
    phopt_unit_run_cmd("placer_postlude");
    APPLY_FIXTURE::TearDown();
  }
  // LUTs take fragment 0 of the ALEs from the last one down, flip-flops the register fragments of
  // the ALEs from the first one up, so no LUT and flip-flop share an ALE.
  void put(CDB_ATOM_NODE* atom, int lab) {
    static const int k_ff_frags[] = {1, 2, 4, 5};
    if (atom->is_ff()) {
      const int k = m_ffs[lab]++;
      ASSERT_TRUE(m_mgr->add_atom_to_lab(atom, lab, k / 4, k_ff_frags[k % 4]));
    } else {
      ASSERT_TRUE(m_mgr->add_atom_to_lab(atom, lab, 9 - m_luts[lab]++, 0));
    }
    float x = 0, y = 0;
    m_mgr->get_lab_location(lab, &x, &y);
    b.place(atom, x, y);
  }
  void fork(int extra_b_loads = 0) {
    clk = b.input("clk");
    CDB_ATOM_OTERM* din = b.out(b.input("din"));
    s1 = b.ff("s1", din, b.out(clk));
    s2 = b.ff("s2", din, b.out(clk));
    d = b.lut("d", {b.out(s1), b.out(s2)}, 0x6);
    q1 = b.ff("q1", b.out(d), b.out(clk));
    q2 = b.ff("q2", b.out(d), b.out(clk));
    for (int i = 0; i < extra_b_loads; ++i) extra.push_back(b.ff("e" + std::to_string(i), b.out(d), b.out(clk)));
    b.output("o1", b.out(q1));
    b.output("o2", b.out(q2));
    la = m_mgr->add_lab(12, 12);
    lb = m_mgr->add_lab(31, 35);
    put(s1, la);
    put(d, la);
    put(q2, la);
    put(s2, lb);
    put(q1, lb);
    for (CDB_ATOM_NODE* e : extra) put(e, lb);
    // A clock the crossing path misses.
    cfg_set_value("tdc_clock_period", "1500");
    init(PHOPT_STRATEGY_POST_QUENCH);
    start_editing();
    tdb_api()->full_update_timing(true);
    start_engine();
  }
  CDB_ATOM_ITERM* data(CDB_ATOM_NODE* ff) const { return ff->get_input_term_by_type(DB_FF_DATA); }
  std::string fingerprint() {
    tdb_api()->update_timing_graph();
    return amu_fingerprint(*netlist(), m_mgr, tdb_api()->get_tdc_incr());
  }
  // The generator's solutions for the driver with this critical load (the engine fills the base
  // fields as its own loop does); empty when the driver is declined.
  std::vector<std::unique_ptr<PHOPT_APPLY_SOLN>> solutions(PHOPT_SOLN_GENERATOR& gen, CDB_ATOM_OTERM* oterm,
                                                           CDB_ATOM_ITERM* critical) {
    std::vector<std::unique_ptr<PHOPT_APPLY_SOLN>> out;
    std::unique_ptr<PHOPT_APPLY_DRIVER> driver(gen.visit_driver(engine.get(), oterm, critical));
    if (!driver) return out;
    driver->m_oterm = oterm;
    driver->m_iterm = critical;
    std::vector<PHOPT_APPLY_SOLN*> raw;
    gen.generate_solutions(engine.get(), driver.get(), raw);
    for (PHOPT_APPLY_SOLN* s : raw) out.emplace_back(s);
    return out;
  }
  static std::vector<std::string> names(const std::vector<std::unique_ptr<PHOPT_APPLY_SOLN>>& solns) {
    std::vector<std::string> n;
    for (const auto& s : solns) n.push_back(s->name());
    return n;
  }

  HOST_LAB_MANAGER* m_mgr = nullptr;
  std::map<int, int> m_ffs, m_luts;  // atoms of each kind put in each LAB
  int la = -1, lb = -1;
  CDB_ATOM_NODE *clk = nullptr, *s1 = nullptr, *s2 = nullptr, *d = nullptr, *q1 = nullptr, *q2 = nullptr;
  std::vector<CDB_ATOM_NODE*> extra;
};

TEST_F(Mdup, SettingsAreReadByEveryConstruction) {
  fork();
  struct CASE {
    const char* key;
    const char* value;
    std::function<bool(const PHOPT_MDUP&)> holds;
  } cases[] = {
      {nullptr, nullptr,
       [](const PHOPT_MDUP& g) {
         return g.m_endpoint_max_tie == 10 && g.m_endpoint_offset == 0 && g.m_dup_dist == 0 && !g.m_half_ale_check_partner &&
                !g.m_disable_reg_dup && g.m_move_half_ale && g.m_move_endpoint && g.m_allow_slm && !g.m_disable_flop_dup &&
                !g.m_ignore_dont_touch && !g.m_no_hf && !g.m_rdup && !g.m_tweak_input_margins;
       }},
      {"phopt_endpoint_max_tie", "-1", [](const PHOPT_MDUP& g) { return g.m_endpoint_max_tie == -1; }},
      {"phopt_endpoint_offset", "25", [](const PHOPT_MDUP& g) { return g.m_endpoint_offset == 25; }},
      {"phopt_dup_dist_threshold", "3", [](const PHOPT_MDUP& g) { return g.m_dup_dist == 3; }},
      {"phopt_half_ale_check_partner", "on", [](const PHOPT_MDUP& g) { return g.m_half_ale_check_partner; }},
      {"phopt_disable_reg_dup", "on", [](const PHOPT_MDUP& g) { return g.m_disable_reg_dup; }},
      {"phopt_move_half_ale", "off", [](const PHOPT_MDUP& g) { return !g.m_move_half_ale; }},
      {"phopt_dup_move_endpoint", "off", [](const PHOPT_MDUP& g) { return !g.m_move_endpoint; }},
      {"phopt_mdup_allow_slm", "off", [](const PHOPT_MDUP& g) { return !g.m_allow_slm; }},
      {"phopt_disable_flop_dup", "on", [](const PHOPT_MDUP& g) { return g.m_disable_flop_dup; }},
  };
  for (const CASE& c : cases) {
    if (c.key) cfg_set_value(c.key, c.value);
    EXPECT_TRUE(c.holds(PHOPT_MDUP(0, false))) << (c.key ? c.key : "defaults");
    if (c.key) cfg_unset_value(c.key);
  }
  // Register duplication: its own radius, register-duplication naming, the inner generator's mode.
  PHOPT_RDUP rdup(2);
  EXPECT_EQ(rdup.get_mdup()->m_dup_dist, 8);
  EXPECT_TRUE(rdup.get_mdup()->m_rdup);
  EXPECT_EQ(rdup.get_mdup()->get_mode(), 2);
  EXPECT_FALSE(rdup.always_mark());
  EXPECT_TRUE(rdup.use_local_margin());
  cfg_set_value("phopt_rdup_dist_threshold", "2");
  EXPECT_EQ(PHOPT_RDUP(0).get_mdup()->m_dup_dist, 2);
  EXPECT_TRUE(PHOPT_RDUP::get_dup_any());
  EXPECT_FALSE(PHOPT_RDUP::get_ignore_dont_touch());
}

TEST_F(Mdup, EligibilityOfDriversAndLoads) {
  fork();
  PHOPT_MDUP gen(0, false);
  EXPECT_TRUE(gen.ok_dup_src(b.out(d)));
  EXPECT_TRUE(gen.ok_dup_src(b.out(s1)));
  EXPECT_FALSE(gen.ok_dup_src(b.out(b["din"])));  // an input pin: neither LUT nor register output
  EXPECT_TRUE(gen.ok_dup_dst(data(q1)));
  EXPECT_FALSE(gen.ok_dup_dst(q1->get_input_term_by_type(DB_CLOCK)));  // on the clock network
  EXPECT_TRUE(PHOPT_MDUP::check_tdb_graph(d));
  EXPECT_TRUE(gen.ok_dup(b.out(d), data(q1)));
  // A global signal is no ordinary load.
  data(q1)->set_global_signal_type(1);
  EXPECT_FALSE(gen.ok_dup_dst(data(q1)));
  data(q1)->set_global_signal_type(0);
  // An atom without early location, and one in a LAB that may not change, are no drivers.
  m_mgr->set_lab_modifiable(la, false);
  EXPECT_FALSE(gen.ok_dup_src(b.out(d)));
  m_mgr->set_lab_modifiable(la, true);
  q2->set_eplace_location(-1, -1);
  EXPECT_FALSE(gen.ok_dup_src(b.out(q2)));
  EXPECT_FALSE(gen.ok_dup_dst(data(q2)));
  // Without the half-ALE partner check every input passes it.
  EXPECT_TRUE(gen.ok_half_ale(data(q1)));
}

TEST_F(Mdup, ModesPickTheirSolutions) {
  fork();
  struct CASE {
    int mode;
    bool dup;   // a DUP is among the solutions
    bool move;  // a MOVE may be among them
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}};
  for (const CASE& c : cases) {
    PHOPT_MDUP gen(c.mode, false);
    auto solns = solutions(gen, b.out(d), data(q1));
    std::vector<std::string> n = names(solns);
    EXPECT_EQ(std::count(n.begin(), n.end(), "DUP") == 1, c.dup) << "mode " << c.mode;
    if (!c.move) {
      EXPECT_EQ(std::count(n.begin(), n.end(), "MOVE"), 0) << "mode " << c.mode;
    }
    // A move comes before the duplicate.
    if (n.size() == 2) {
      EXPECT_EQ(n[0], "MOVE");
    }
    for (const auto& s : solns) {
      if (std::string(s->name()) != "DUP") continue;
      EXPECT_EQ(s->lab_to_legalize(), lb);
      EXPECT_EQ(s->get_area(), 1);
      EXPECT_GT(s->get_margin(), 0);
      // q1 sits in the duplicate's own LAB, so no other LAB needs legalising.
      EXPECT_TRUE(s->get_aux_legalize_labs().empty());
      EXPECT_EQ(static_cast<PHOPT_DUP_SOLN*>(s.get())->get_loads(), std::vector<CDB_ATOM_ITERM*>{data(q1)});
    }
  }
  // Register duplication names its copy "RDUP"; a flip-flop only moves with "phopt_disable_reg_dup".
  PHOPT_MDUP reg(1, false);
  reg.m_rdup = true;
  EXPECT_EQ(names(solutions(reg, b.out(d), data(q1))), std::vector<std::string>{"RDUP"});
  cfg_set_value("phopt_disable_reg_dup", "on");
  PHOPT_MDUP no_reg_dup(0, false);
  std::unique_ptr<PHOPT_APPLY_DRIVER> ev(no_reg_dup.visit_driver(engine.get(), b.out(s2), d->get_input_term_by_type(DB_DATAB)));
  ASSERT_NE(ev, nullptr);
  EXPECT_TRUE(static_cast<PHOPT_LOC_EVAL*>(ev.get())->m_move_only);
  // An endpoint driver is declined with "phopt_dup_move_endpoint" off.
  cfg_set_value("phopt_dup_move_endpoint", "off");
  PHOPT_MDUP no_endpoint(0, false);
  EXPECT_EQ(std::unique_ptr<PHOPT_APPLY_DRIVER>(no_endpoint.visit_driver(engine.get(), b.out(q1), data(q1))), nullptr);
  // Flip-flop drivers get nothing with "phopt_disable_flop_dup".
  cfg_set_value("phopt_disable_flop_dup", "on");
  PHOPT_MDUP no_flops(0, false);
  EXPECT_TRUE(solutions(no_flops, b.out(s2), d->get_input_term_by_type(DB_DATAB)).empty());
}

TEST_F(Mdup, DuplicateLoadsFollowTheDistanceRule) {
  fork(2);
  PHOPT_MDUP gen(0, false);
  std::vector<CDB_ATOM_ITERM*> loads, local;
  gen.get_dup_loads(b.out(d), data(q1), loads, local, engine->get_wns_map());
  // Distance 0: the loads in the critical load's LAB, in fanout order.
  const std::vector<CDB_ATOM_ITERM*> in_b{data(q1), data(extra[0]), data(extra[1])};
  EXPECT_EQ(loads, in_b);
  EXPECT_EQ(local, in_b);
  // When every counted load qualifies, there is nothing to split off.
  loads.clear(), local.clear();
  gen.m_dup_dist = 100;
  gen.get_dup_loads(b.out(d), data(q1), loads, local, engine->get_wns_map());
  EXPECT_TRUE(loads.empty());
  EXPECT_TRUE(local.empty());
}

// The endpoint test counts the critical endpoint's source's other loads that are as critical: ten
// in all are tolerated with the default tie limit, eleven are not.
TEST_F(Mdup, EndpointTieLimit) {
  struct PROBE : PHOPT_MDUP {
    PROBE() : PHOPT_MDUP(0, false) {}
    PHOPT_APPLY_DRIVER* visit_driver(PHOPT_APPLY* apply, CDB_ATOM_OTERM*, CDB_ATOM_ITERM* critical) override {
      answer = ok_endpoint(apply, critical) ? 1 : 0;
      return nullptr;
    }
    int answer = -1;
  };
  for (int others : {9, 10}) {
    SCOPED_TRACE(others);
    TearDown();
    SetUp();
    fork(others);
    // The endpoint e0's source d has q1, q2 and the extra loads; q1 and the extras share one place.
    PROBE probe;
    engine->apply_one(&probe, b.out(extra[0]), data(extra[0]), false);
    // q1 and the other extras tie with e0 (count 1 + others); q2 in LAB A is less critical.
    EXPECT_EQ(probe.answer, others <= 9 ? 1 : 0);
  }
}

TEST_F(Mdup, KeptDuplicateAndExactUndo) {
  fork();
  MSG_D::set_channel_level("PHOPT", 2);
  const size_t atoms = netlist()->get_hier_atom_count();
  const std::string before = fingerprint();
  const int cost = PHOPT_TDB_API::get_wns_cost(engine->get_wns_map());
  // A minimum improvement no trial reaches: the duplicate is tried and undone.
  {
    PHOPT_MDUP gen(1, false);
    gen.m_min_margin_improve = 1000000;
    EXPECT_FALSE(engine->apply_one(&gen, b.out(d), data(q1), false));
  }
  EXPECT_EQ(amu_fingerprint_diff(before, fingerprint()), "");
  EXPECT_EQ(netlist()->get_hier_atom_count(), atoms);
  // Without it the duplicate is kept: q1 has a new driver in LAB B and timing is better.
  PHOPT_MDUP gen(1, false);
  EXPECT_TRUE(engine->apply_one(&gen, b.out(d), data(q1), false));
  EXPECT_EQ(netlist()->get_hier_atom_count(), atoms + 1);
  CDB_ATOM_NODE* copy = data(q1)->get_source(CDB_TRAVERSE::LOCAL)->get_my_node();
  EXPECT_NE(copy, d);
  EXPECT_EQ(PHOPT_DESIGN::Get()->GetAtomClusterID(copy, nullptr, nullptr), lb);
  EXPECT_EQ(data(q2)->get_source(CDB_TRAVERSE::LOCAL), b.out(d));
  EXPECT_EQ(copy->get_lutmask_value(), d->get_lutmask_value());
  engine->refresh_wns_map();
  EXPECT_GT(PHOPT_TDB_API::get_wns_cost(engine->get_wns_map()), cost);
  EXPECT_TRUE(tdb_api()->check_slack());
  EXPECT_EQ(phopt_debug_lines("ACCEPT DUP").size(), 1u);
  EXPECT_EQ(phopt_debug_lines("REJECT DUP").size(), 1u);
}

TEST_F(Mdup, MoveSolutionsNameTheirPartnerAndBlacklistAccepted) {
  fork();
  PHOPT_LOC_SOLN loc;
  loc.cluster = lb, loc.margin = 7, loc.x = 31, loc.y = 35;
  PHOPT_MOVE_SOLN single(b.out(s1), nullptr, loc, nullptr, false);
  PHOPT_MOVE_SOLN pair(b.out(s1), b.out(d), loc, nullptr, false);
  EXPECT_STREQ(single.name(), "MOVE");
  EXPECT_STREQ(pair.name(), "HALF-ALE MOVE");
  EXPECT_EQ(pair.get_area(), 0);
  EXPECT_EQ(pair.get_margin(), 7);
  EXPECT_EQ(pair.lab_to_legalize(), lb);
  pair.m_apply = engine.get();
  pair.commit();
  ASSERT_NE(engine->get_bump_blacklist(), nullptr);
  EXPECT_TRUE(PHOPT_APPLY::get_attr(s1, *engine->get_bump_blacklist()));
  EXPECT_TRUE(PHOPT_APPLY::get_attr(d, *engine->get_bump_blacklist()));
  EXPECT_FALSE(PHOPT_APPLY::get_attr(q1, *engine->get_bump_blacklist()));
  // A duplicate's other LABs: each LAB of a moved load once, never its own, never -1.
  const int lc = m_mgr->add_lab(26, 22);
  std::vector<CDB_ATOM_ITERM*> loads{data(q2), data(q1), data(s1), data(s2)};
  PHOPT_DUP_SOLN dup(b.out(d), loads, loc, nullptr, false, true);
  EXPECT_STREQ(dup.name(), "RDUP");
  EXPECT_EQ(dup.get_aux_legalize_labs(), std::vector<int>{la});
  loc.cluster = lc;
  EXPECT_EQ(PHOPT_DUP_SOLN(b.out(d), loads, loc, nullptr, false, false).get_aux_legalize_labs(),
            (std::vector<int>{la, lb}));
  expect_internal_error([&] { PHOPT_DUP_SOLN(b.out(d), {}, loc, nullptr, false, false); }, "!m_loads.empty()");
  PHOPT_BDUP_SOLN bdup;
  EXPECT_STREQ(bdup.name(), "BI-DUP");
  EXPECT_EQ(bdup.get_allow_margin(), 200);
  EXPECT_EQ(bdup.lab_to_legalize(), -1);
}

TEST_F(Mdup, RegisterAndBiDuplicationDrivers) {
  fork();
  PHOPT_RDUP rdup(0);
  EXPECT_TRUE(rdup.ok_rdup(b.out(s2), d->get_input_term_by_type(DB_DATAB)));
  EXPECT_FALSE(rdup.ok_rdup(b.out(d), data(q1)));
  EXPECT_EQ(std::unique_ptr<PHOPT_APPLY_DRIVER>(rdup.visit_driver(engine.get(), b.out(d), data(q1))), nullptr);
  // d reads only flip-flops; a LUT reading a LUT, a LUT with a constant input and a flip-flop do not
  // qualify, nor a driver offered without a load.
  CDB_ATOM_NODE* e = b.lut("e", {b.out(d)}, 0x1);
  CDB_ATOM_NODE* k = b.lut("k", {b.out(s1), b.out(s2)}, 0x8);
  netlist()->tie(k->get_input_term_by_type(DB_DATAB), true);
  struct CASE {
    CDB_ATOM_OTERM* oterm;
    CDB_ATOM_ITERM* critical;
    bool ok;
  } cases[] = {{b.out(d), data(q1), true}, {b.out(e), data(q1), false}, {b.out(k), data(q1), false},
               {b.out(s1), data(q1), false}, {b.out(d), nullptr, false}};
  for (const CASE& c : cases) EXPECT_EQ(PHOPT_BDUP::ok_bdup(c.oterm, c.critical), c.ok) << c.oterm->get_my_node()->get_name();
  PHOPT_BDUP bdup;
  EXPECT_EQ(names(solutions(bdup, b.out(d), data(q1))), std::vector<std::string>{"BI-DUP"});
}

// The BI-DUP of d: its LUT step (a duplicate into B) already raises the summed worst slack, so the
// flip-flop sources stay where they are; the nested steps are counted under their own names.
TEST_F(Mdup, BiDuplicationThroughTheEngine) {
  fork();
  const int cost = PHOPT_TDB_API::get_wns_cost(engine->get_wns_map());
  phopt_reset_trick_stats();
  PHOPT_BDUP bdup;
  bdup.m_trick = "bdup";
  EXPECT_TRUE(engine->apply_one(&bdup, b.out(d), data(q1), false));
  engine->refresh_wns_map();
  EXPECT_GT(PHOPT_TDB_API::get_wns_cost(engine->get_wns_map()), cost);
  EXPECT_EQ(PHOPT_APPLY_STATS::all().at("bdup").accepted, 1);
  EXPECT_EQ(PHOPT_APPLY_STATS::all().at("bdup/lut").accepted, 1);
  EXPECT_EQ(PHOPT_APPLY_STATS::all().count("bdup/ff"), 0u);
  EXPECT_TRUE(tdb_api()->check_slack());
}

TEST_F(Mdup, UnitCommandsRunTheGenerators) {
  fork();
  MSG_D::set_channel_level("PHOPT", 2);
  const size_t atoms = netlist()->get_hier_atom_count();
  PHOPT_UNIT unit(nullptr, nullptr);
  host_record::clear();
  unit.run_cmd("dup_one d only_dup");
  // The test device's family keeps the first solution without the acceptance test.
  EXPECT_EQ(phopt_debug_lines("TRY DUP ").size(), 1u) << testing::PrintToString(phopt_debug_lines());
  EXPECT_EQ(phopt_debug_lines("DUP: src_id: ").size(), 1u);
  EXPECT_NE(data(q1)->get_source(CDB_TRAVERSE::LOCAL), b.out(d));
  EXPECT_EQ(netlist()->get_hier_atom_count(), atoms + 1);
  unit.run_cmd("dup_undup s1 3");
  const auto timed = phopt_debug_lines("DUP_UNDUP TIME 1: ");
  ASSERT_EQ(timed.size(), 1u);
  EXPECT_NE(timed[0].find("Atoms: " + std::to_string(atoms + 1) + " -> " + std::to_string(atoms + 4)),
            std::string::npos) << timed[0];
  unit.run_cmd("dup_undup din");
  EXPECT_EQ(phopt_debug_lines("Atom has no location in dup_undup").size(), 1u);
  unit.run_cmd("run_dup only_move domain 0");
  unit.run_cmd("run_rdup only_move");
  unit.run_cmd("run_bdup domain -1");
  EXPECT_EQ(phopt_debug_lines("Command not available").size(), 0u);
}

}  // namespace

namespace {

// A trick script as the dispatch flows run it: each word builds its generator, named after the word
// in the trial counts, and the crossing path is repaired by a kept duplicate or move.
TEST_F(Mdup, TrickScriptRunsTheGenerators) {
  fork();
  const int cost = PHOPT_TDB_API::get_wns_cost(engine->get_wns_map());
  engine.reset();
  phopt_reset_trick_stats();
  std::string script = "mdup -mi 30 ; rdup ; bdup";
  PHOPT_TRICK::apply_tricks(script, 0, nullptr);
  const auto& stats = PHOPT_APPLY_STATS::all();
  ASSERT_EQ(stats.count("mdup"), 1u);
  EXPECT_GT(stats.at("mdup").accepted, 0);
  EXPECT_EQ(stats.at("mdup").kept_worse, 0);
  EXPECT_GT(stats.at("mdup").offered, 0);
  tdb_api()->update_timing_graph();
  EXPECT_GT(PHOPT_TDB_API::get_wns_cost(tdb_api()->get_wns_map()), cost);
  EXPECT_TRUE(tdb_api()->check_slack());
}

}  // namespace
