// Dispatch flows: which scripts, duplication, retiming and rolling steps each flow runs in which
// order, the gates before them, and the flows run end to end on a small placed design.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apply_test_util.h"
#include "cfg.h"
#include "dev_device.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_format.h"
#include "msg_internal_error.h"
#include "phopt_dispatch.h"
#include "phopt_strategy.h"
#include "strategy_inputs.h"
#include "phopt_soln_generator.h"
#include "phopt_trick.h"
#include "rapid_recompile_op.h"

namespace {

// A dispatcher that records its steps. Scripts are still parsed (an unknown trick fails as in a real
// run); duplication runs as it does; retiming succeeds for the crit ranges listed in m_retimed.
class RECORDING_DISPATCH : public PHOPT_DISPATCH {
 public:
  using PHOPT_DISPATCH::PHOPT_DISPATCH;
  // The step is recorded before the base runs, so "rdup 2" appears in a flow's list even when the
  // settings make the base do nothing. What the base really does for each mode is checked
  // separately through its reports.
  void run_rdup(int mode) override {
    m_steps.push_back(msg_format("rdup %d", mode));
    PHOPT_DISPATCH::run_rdup(mode);
  }
  // The base's own result is thrown away and membership in m_retimed is returned instead. That
  // lets a case send the flow down its "retimed" branch although the small design gives the real
  // pass nothing to keep.
  bool run_retime(int crit_range) override {
    m_steps.push_back(msg_format("retime %d", crit_range));
    PHOPT_DISPATCH::run_retime(crit_range);
    return m_retimed.count(crit_range) != 0;
  }
  // Only the parse is real: the generators are built and dropped, so the netlist stays as it was.
  // The parse comes before the push, so a script that throws leaves no step behind. A null domain
  // prints as "all"; a domain built as (3, 1) prints as "3,1", launch first.
  void apply_tricks(std::string& script, int crit_range, TDC_INCR_WNS_DOMAIN* domain) override {
    PHOPT_TRICK::build_generators(script);
    const std::string where = domain ? msg_format("%d,%d", domain->m_launch, domain->m_capture) : std::string("all");
    m_steps.push_back(msg_format("tricks '%s' %d %s", script.c_str(), crit_range, where.c_str()));
  }
  // The base roller is not called. new_tns prints as 0 or 1, so "roll 400 0" means range 400 with
  // new_tns false.
  void run_roller(int crit_range, bool new_tns) override {
    m_steps.push_back(msg_format("roll %d %d", crit_range, new_tns));
  }
  // Steps in call order. The tests compare the whole vector, so an extra, missing or swapped step
  // fails the case.
  std::vector<std::string> m_steps;
  // Left empty, each run_retime call reports false. It has to be filled before Run, because the
  // flow acts on the result while it is running.
  std::set<int> m_retimed;
};

// One row of the flow table. phase is cast to PHOPT_STRATEGY_TYPE, per_domain picks the domain (3,
// 1) in place of all domains, settings are written in the order listed onto a cleared
// configuration, and retimed is copied into m_retimed. An empty steps list means that Run must do
// nothing.
struct FLOW_CASE {
  const char* name;
  int phase;
  bool per_domain;
  std::vector<std::pair<const char*, const char*>> settings;
  std::set<int> retimed;
  std::vector<std::string> steps;
};

// The script that flows 3, 4 and 33 share. Flow 3 without phopt_dispatch_pre_roll loses the
// leading "roll ;", so those rows spell out the shorter script instead of using this constant.
const char* const kMdupResyn = "roll ; mdup -mi 30 ; resyn -bob -ma 4";

// A TNS pass shows as three steps: the main script at range 0, the TNS script at its own range,
// then the main script again. With range 70 that is 'mdup' 0, 'move' 70, 'mdup' 0. "retime 400" is
// listed even where late retiming is off, because recording precedes the base's own check. Only
// when 400 is in retimed does the main script run again after it, preceded by "retime 50" when the
// cr3 setting is 50. The domain rows have trick steps only, each tagged 3,1.
std::vector<FLOW_CASE> flow_cases() {
  return {
      {"post-quench defaults: flow 0, empty scripts", 8, false, {}, {},
       {"rdup 2", "retime 0", "tricks '' 0 all", "retime 400"}},
      {"post-quench flow 1", 8, false, {{"phopt_run_flow", "1"}}, {},
       {"rdup 2", "retime 0", "tricks 'roll ; mdup ; resyn -bob -ma 4' 0 all", "retime 400"}},
      {"post-quench flow 2 through phopt_run_post_quench_flow", 8, false,
       {{"phopt_run_flow", "1"}, {"phopt_run_post_quench_flow", "2"}}, {},
       {"rdup 2", "retime 0", "tricks 'roll ; mdup -mi 30 ; bdup ; resyn -bob -ma 4' 0 all", "retime 400"}},
      {"post-quench flow 3 without pre-roll", 8, false, {{"phopt_run_post_quench_flow", "3"}}, {},
       {"rdup 2", "retime 0", "tricks 'mdup -mi 30 ; resyn -bob -ma 4' 0 all", "retime 400"}},
      {"post-quench flow 3 with pre-roll and late retiming", 8, false,
       {{"phopt_run_post_quench_flow", "3"}, {"phopt_dispatch_pre_roll", "1"}, {"phopt_run_late_retime", "on"}},
       {},
       {"roll 0 1", "rdup 2", "retime 0", msg_format("tricks '%s' 0 all", kMdupResyn), "retime 400"}},
      {"post-quench flow 3, late retiming that retimed: roll range 400, no cr3 step", 8, false,
       {{"phopt_run_post_quench_flow", "3"}, {"phopt_run_late_retime", "on"}}, {400},
       {"rdup 2", "retime 0", "tricks 'mdup -mi 30 ; resyn -bob -ma 4' 0 all", "retime 400",
        "tricks 'mdup -mi 30 ; resyn -bob -ma 4' 0 all"}},
      {"post-quench flow 4: the TNS pass with range 100", 8, false, {{"phopt_run_post_quench_flow", "4"}}, {},
       {"rdup 2", "retime 0", msg_format("tricks '%s' 0 all", kMdupResyn), "retime 400",
        "tricks 'roll ; move -mi 30' 100 all", msg_format("tricks '%s' 0 all", kMdupResyn)}},
      {"post-quench flow 33: rolling over range 400, then the TNS pass", 8, false,
       {{"phopt_run_post_quench_flow", "33"}, {"phopt_post_quench_new_tns", "off"}}, {},
       {"rdup 2", "retime 0", msg_format("tricks '%s' 0 all", kMdupResyn), "retime 400", "roll 400 0",
        msg_format("tricks '%s' 0 all", kMdupResyn), "tricks 'roll ; move -mi 30' 100 all",
        msg_format("tricks '%s' 0 all", kMdupResyn)}},
      {"post-quench late retiming that retimed after cr1, cr3 50", 8, false,
       {{"phopt_run_late_retime", "on"}, {"phopt_post_quench_retime_cr3", "50"},
        {"phopt_post_quench_tricks", "mdup -mi 30 ; bdup"}, {"phopt_post_quench_retime_cr0", "10"}},
       {400},
       {"rdup 2", "retime 10", "tricks 'mdup -mi 30 ; bdup' 0 all", "retime 400", "retime 50",
        "tricks 'mdup -mi 30 ; bdup' 0 all"}},
      {"post-quench late retiming that did not retime: no cr3 step", 8, false,
       {{"phopt_run_late_retime", "on"}, {"phopt_post_quench_retime_cr3", "50"}}, {},
       {"rdup 2", "retime 0", "tricks '' 0 all", "retime 400"}},
      {"post-quench settings scripts and TNS range", 8, false,
       {{"phopt_post_quench_tricks", "mdup"}, {"phopt_post_quench_tns_tricks", "move"},
        {"phopt_post_quench_crit_range", "70"}, {"phopt_roll_crit_range", "30"}, {"phopt_run_rdup", "3"}},
       {},
       {"rdup 2", "retime 0", "tricks 'mdup' 0 all", "retime 400", "roll 30 1", "tricks 'mdup' 0 all",
        "tricks 'move' 70 all", "tricks 'mdup' 0 all"}},
      {"APL-BLE flow 1", 1, false, {{"phopt_run_apl_flow", "1"}}, {},
       {"tricks 'resyn -bob -mi 100' 0 all", "rdup 1", "tricks 'resyn -mi 100' 200 all",
        "tricks 'resyn -bob -mi 100' 0 all"}},
      {"APL-BLE: phopt_run_post_apl_flow wins, settings kept", 1, false,
       {{"phopt_run_apl_flow", "1"}, {"phopt_run_post_apl_flow", "0"}, {"phopt_apl_ble_tricks", "roll"}}, {},
       {"tricks 'roll' 0 all", "rdup 1"}},
      {"domain flow 2 in phase 16", 16, true, {{"phopt_run_interleave_flow", "2"}}, {},
       {"tricks 'resyn -bob -mi 100' 0 3,1", "tricks 'resyn -mi 100' 200 3,1",
        "tricks 'resyn -bob -mi 100' 0 3,1"}},
      {"domain flow 1 in phase 1", 1, true,
       {{"phopt_run_interleave_flow", "1"}, {"phopt_interleave_crit_range", "-1"}}, {},
       {"tricks 'resyn -bob -mi 100' 0 3,1"}},
      {"domain flow 0 keeps the settings", 16, true,
       {{"phopt_interleave_tricks", "roll"}, {"phopt_interleave_tns_tricks", "move"},
        {"phopt_interleave_crit_range", "5"}},
       {},
       {"tricks 'roll' 0 3,1", "tricks 'move' 5 3,1", "tricks 'roll' 0 3,1"}},
      {"switches off: nothing", 8, false, {{"phopt_run_post_quench", "off"}}, {}, {}},
      {"post-BLE switch off: phase 1 falls through to nothing", 1, false, {{"phopt_run_post_ble", "off"}}, {}, {}},
      {"phase 2 runs no flow", 2, false, {{"phopt_run_flow", "2"}}, {}, {}},
      {"phase 16 switch off", 16, true, {{"phopt_run_pre_apl", "off"}}, {}, {}},
  };
}

// Adds a netlist and a LAB manager pointer to the shared apply fixture. Each test calls
// build_design first, then sets its configuration and calls init for the phase it wants.
class DispatchFlows : public APPLY_FIXTURE {
 protected:
  // The path is d -> a -> l -> q -> o, with both flops on clk. The retiming expectations depend on
  // this shape: two flops to collect, and a single one-input LUT between them to move q across.
  // Adding a flop or changing the mask of l changes those statistics.
  void build_design() {
    CDB_ATOM_NODE* clk = b.input("clk");
    CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
    CDB_ATOM_NODE* q = b.ff("q", b.out(b.lut("l", {b.out(a)}, 0x1)), b.out(clk));
    b.output("o", b.out(q));
  }
  // Set from install_facade and not deleted here. It stays null in tests that install no facade,
  // so those must not use it.
  HOST_LAB_MANAGER* m_lab = nullptr;
};

// All rows share one netlist and one LAB manager. What differs between rows is the configuration,
// the design model, the strategy and the dispatcher, which are set up afresh in each round.
TEST_F(DispatchFlows, EachFlowRunsItsStepsInOrder) {
  build_design();
  m_lab = install_facade(2);
  // After quench the late retiming finds every LUT and flop in a LAB.
  for (const char* n : {"a", "l", "q"}) m_lab->add_atom_to_lab(b[n], 0, -1, -1);
  for (const FLOW_CASE& c : flow_cases()) {
    SCOPED_TRACE(c.name);
    // Without this a row would inherit the settings of the rows before it. The "flow 0 keeps the
    // settings" row, for instance, would still see the phopt_run_interleave_flow value of an
    // earlier row.
    cfg_clear_all();
    // 25 is one of the families the dispatcher accepts. On an unsupported family Run returns true
    // with no steps, and each row that expects steps would fail.
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
    for (const auto& [k, v] : c.settings) cfg_set_value(k, v);
    // The model of the previous row is dropped before init prepares this row's phase, so no row
    // works on a model left by another.
    PHOPT_DESIGN::Delete();
    init(static_cast<PHOPT_STRATEGY_TYPE>(c.phase));
    PHOPT_STRATEGY s(static_cast<PHOPT_STRATEGY_TYPE>(c.phase), no_domains());
    RECORDING_DISPATCH d(&s, c.per_domain ? TDC_INCR_WNS_DOMAIN(3, 1) : PHOPT_ALGORITHM_BASE::all_domains());
    d.m_retimed = c.retimed;
    // Run returns true for the rows without steps as well, so the result alone does not tell
    // whether a flow ran. The step list does.
    EXPECT_TRUE(d.Run());
    EXPECT_EQ(d.m_steps, c.steps);
  }
}

// Phase 8 is used throughout. The fixup mode and the post-route switch decide between them which
// of its two flows runs, and the hook count confirms the choice independently of the steps.
TEST_F(DispatchFlows, PostRouteFlowRunsInPlaceFixupModeInsteadOfPostQuench) {
  build_design();
  m_lab = install_facade(2);
  // This is static state outside the fixture, so it holds for each dispatcher built below until it
  // is cleared at the end.
  RAPID_RECOMPILE_OP::set_recompile_place_fixup(true);
  struct CASE {
    std::vector<std::pair<const char*, const char*>> settings;
    std::vector<std::string> steps;
  };
  // The default row retimes last, with range -1. The last row has flow 0 keep the settings:
  // retiming at 60 sits between the first script and the TNS pass at 40. It expects no rdup step
  // although it leaves phopt_post_route_run_rdup unset.
  const std::vector<CASE> cases = {
      {{}, {"rdup 2", "tricks 'mdup -mi 100 ; resyn -bob' 0 all", "retime -1"}},
      {{{"phopt_run_post_route_flow", "1"}, {"phopt_post_route_run_rdup", "off"}},
       {"tricks 'mdup -mi 100' 0 all", "retime -1"}},
      {{{"phopt_run_post_route_flow", "0"}, {"phopt_post_route_tricks", "bdup"},
        {"phopt_post_route_crit_range", "40"}, {"phopt_post_route_tns_tricks", "move"},
        {"phopt_post_route_retime_cr1", "60"}},
       {"tricks 'bdup' 0 all", "retime 60", "tricks 'move' 40 all", "tricks 'bdup' 0 all"}},
  };
  for (const CASE& c : cases) {
    cfg_clear_all();
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(25));
    for (const auto& [k, v] : c.settings) cfg_set_value(k, v);
    PHOPT_DESIGN::Delete();
    init(PHOPT_STRATEGY_POST_QUENCH);
    // Read after init, so that the difference checked below counts only hook calls made during
    // Run. Exactly one more is expected: two would mean that the post-quench cluster load ran too.
    const int hooks = m_lab->lchip_hook_count();
    PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, no_domains());
    RECORDING_DISPATCH d(&s, PHOPT_ALGORITHM_BASE::all_domains());
    d.Run();
    EXPECT_EQ(d.m_steps, c.steps);
    // The post-route flow calls the LCHIP hook itself; the post-quench flow's cluster load does not run.
    EXPECT_EQ(m_lab->lchip_hook_count(), hooks + 1);
  }
  // With the post-route switch off, phase 8 runs its post-quench flow.
  cfg_clear_all();
  // Fixup mode is still on at this point, so this switch alone sends phase 8 back to its
  // post-quench flow. The steps are those of the default row in flow_cases.
  cfg_set_value("phopt_run_post_route", "off");
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, no_domains());
  RECORDING_DISPATCH d(&s, PHOPT_ALGORITHM_BASE::all_domains());
  d.Run();
  EXPECT_EQ(d.m_steps, (std::vector<std::string>{"rdup 2", "retime 0", "tricks '' 0 all", "retime 400"}));
  // Left set, the mode would send phase 8 in later tests of the same process into the post-route
  // flow.
  RAPID_RECOMPILE_OP::clear();
}

// There are two gates. An unsupported family is refused silently, while a disabled ZM2 prints a
// line. Family 8 with ZM2 off expects that line, so the ZM2 gate has to come before the silent
// family gate.
TEST_F(DispatchFlows, GatesRefuseBeforeAnyStep) {
  build_design();
  struct CASE {
    int family;
    const char* zm2;
    std::vector<std::string> lines;
  };
  const std::vector<CASE> cases = {
      {8, nullptr, {}},
      {56, nullptr, {}},
      {25, "off", {"Skip Phopt because ZM2 is not enabled."}},
      {8, "off", {"Skip Phopt because ZM2 is not enabled."}},
  };
  for (const CASE& c : cases) {
    cfg_clear_all();
    ASSERT_TRUE(DMGR_UTILITY::set_current_device(c.family));
    if (c.zm2) cfg_set_value("tdc_zm2_enabled", c.zm2);
    // Flow 4 would give a long step list if a gate let the run through, so an empty list shows
    // that the gate stopped it.
    cfg_set_value("phopt_run_flow", "4");
    PHOPT_DESIGN::Delete();
    init(PHOPT_STRATEGY_POST_QUENCH);
    MSG_D::set_channel_level("PHOPT", 2);
    host_record::clear();
    PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, no_domains());
    RECORDING_DISPATCH d(&s, PHOPT_ALGORITHM_BASE::all_domains());
    // False also for family 25 with ZM2 off, although family_supported(25) is true: this member
    // covers both gates, the static function only the family number.
    EXPECT_EQ(d.supported_family(), false);
    // Cleared again after the direct supported_family call, so the lines compared below come from
    // Run alone.
    host_record::clear();
    EXPECT_TRUE(d.Run());
    EXPECT_TRUE(d.m_steps.empty()) << c.family;
    EXPECT_EQ(phopt_debug_lines(), c.lines) << c.family;
  }
  // The two lists probe the edges: 15 is accepted and 14 refused, 47 is accepted and 48 refused,
  // and 46 is refused although both its neighbours are accepted.
  for (int family : {15, 25, 45, 47}) EXPECT_TRUE(PHOPT_DISPATCH::family_supported(family));
  for (int family : {-1, 0, 8, 14, 46, 48, 56, 64}) EXPECT_FALSE(PHOPT_DISPATCH::family_supported(family));
}

// A dispatch step of a domain is skipped when the retiming just before it in the algorithm list
// changed nothing for that same domain. The rule needs a strategy with a real list and a current
// position in it.
TEST_F(DispatchFlows, LookBackRuleStopsADomainFlowBeforeItReadsSettings) {
  build_design();
  cfg_set_value("phopt_run_interleave_flow", "1");
  init(PHOPT_STRATEGY_PRE_APL_BLE);
  PHOPT_STRATEGY::INPUTS in = no_domains();
  // Supplying one domain is what puts retime and dispatch entries for (3, 1) into the list.
  in.domains = [] { return std::vector<TDC_INCR_WNS_DOMAIN>{TDC_INCR_WNS_DOMAIN(3, 1)}; };
  PHOPT_STRATEGY s(PHOPT_STRATEGY_PRE_APL_BLE, in);
  // The list: sdup, then retime / dispatch pairs of the domain; the retiming moved nothing.
  const auto& list = s.get_algorithms();
  // Finds the first dispatch entry by type instead of assuming its position. The assertion after
  // the loop stops the test if there is none, before the index is used.
  size_t dispatch = 0;
  while (dispatch < list.size() && list[dispatch]->type() != PHOPT_ALGO_DISPATCH) ++dispatch;
  ASSERT_LT(dispatch, list.size());
  // The look-back starts from the strategy's current index. Setting it by hand puts the strategy
  // where it would be when this dispatch entry is reached, without running the entries before it.
  s.set_index(dispatch);
  RECORDING_DISPATCH d(&s, TDC_INCR_WNS_DOMAIN(3, 1));
  d.Run();
  EXPECT_TRUE(d.m_steps.empty());
  // Another domain is not stopped by it.
  RECORDING_DISPATCH other(&s, TDC_INCR_WNS_DOMAIN(4, 1));
  // Same strategy, same index and same settings, with only the launch value changed from 3 to 4.
  // The script of flow 1 now runs, so it was the domain match that stopped the first dispatcher.
  other.Run();
  EXPECT_EQ(other.m_steps, std::vector<std::string>{"tricks 'resyn -bob -mi 100' 0 4,1"});
}

TEST_F(DispatchFlows, PostQuenchLabChecksAndUnknownTricks) {
  build_design();
  m_lab = install_facade(2);
  cfg_set_value("phopt_dispatch_check_legal", "3");
  init(PHOPT_STRATEGY_POST_QUENCH);
  {
    PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, no_domains());
    RECORDING_DISPATCH d(&s, PHOPT_ALGORITHM_BASE::all_domains());
    EXPECT_TRUE(d.Run());  // every LAB is legal
    // The four steps of the default post-quench flow: rdup, retime 0, the empty script and retime
    // 400. The legality check adds none of its own.
    EXPECT_EQ(d.m_steps.size(), 4u);
  }
  // An unknown trick in a setting is the user's error, named with the setting and the word; the
  // flow runs without that setting's script.
  cfg_set_value_from("phopt_post_quench_tricks", "mdup ; nonsense -mi 3", "s.txt:2");
  host_record::clear();
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, no_domains());
  RECORDING_DISPATCH d(&s, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(d.Run());
  // The recording apply_tricks parses whatever script it is given, so a bad word that got that far
  // would fail there. One user error and no internal error show that the script was dropped
  // earlier.
  EXPECT_TRUE(host_record::internal_errors().empty());
  ASSERT_EQ(host_record::errors().size(), 1u);
  EXPECT_EQ(host_record::errors()[0],
            "s.txt:2: setting \"phopt_post_quench_tricks\" has the value \"mdup ; nonsense -mi 3\", which is not a list "
            "of tricks (\"nonsense\" is none of rdup, roll, move, dup, mdup, bdup, resyn); the default is used");
}

// The two steps are called directly on the base class with a null strategy, so they must work from
// the configuration and the design model alone.
TEST_F(DispatchFlows, DuplicationAndRetimingStepsReportAroundTheirPasses) {
  build_design();
  // The steps' frequency reports show which duplication ran.
  cfg_set_value("report_fmax_per_phase", "on");
  init(PHOPT_STRATEGY_POST_QUENCH);
  MSG_D::set_channel_level("PHOPT", 2);
  struct CASE {
    std::vector<std::pair<const char*, const char*>> settings;
    int mode;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> early_rdup = {"Fmax (Before early rdup)", "Fmax (After early rdup)"};
  const std::vector<std::string> late_rdup = {"Fmax (Before late rdup)", "Fmax (After late rdup)"};
  // The setting and the mode have to agree: setting 2 leaves mode 1 silent, setting 3 lets mode 2
  // run, and mode 3 runs nothing under setting 1. In the qdup rows the debug lines stand before
  // the "Before" report only because of how seen is put together below; that is not the order in
  // which they happened.
  const std::vector<CASE> cases = {
      {{}, 1, {}},
      {{{"phopt_run_rdup", "2"}}, 1, {}},
      {{{"phopt_run_rdup", "1"}}, 1, early_rdup},
      {{{"phopt_run_rdup", "3"}}, 2, late_rdup},
      {{{"phopt_run_rdup", "3"}, {"phopt_late_rdup_use_hfs", "off"}}, 2, {}},
      {{{"phopt_run_rdup", "1"}, {"phopt_early_rdup_use_hfs", "off"}}, 1, {}},
      // The early qdup step runs in distance mode: without a trigger distance it does nothing.
      {{{"phopt_run_rdup", "1"}, {"phopt_early_rdup_use_qdup", "on"}}, 1,
       {"Fmax (Before early qdup)", "Fmax (After early qdup)"}},
      {{{"phopt_run_rdup", "1"}, {"phopt_early_rdup_use_qdup", "on"}, {"phopt_qdup_trigger_dist", "3"}},
       1,
       {"QDUP tdist=3 cdist=0 iter=1", "QDUP sdist=0 sbbox=0", "QDUP Added 0 duplicates", "Fmax (Before early qdup)",
        "Fmax (After early qdup)"}},
      {{{"phopt_run_rdup", "1"}}, 3, {}},
  };
  for (const CASE& c : cases) {
    cfg_clear_all();
    for (const auto& [k, v] : c.settings) cfg_set_value(k, v);
    host_record::clear();
    // The report list keeps growing from case to case, so its size is noted here and only entries
    // past it are read.
    const size_t reports = tdc_get_accessories()->get_reports().size();
    PHOPT_DISPATCH d(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    d.run_rdup(c.mode);
    std::vector<std::string> seen = phopt_debug_lines();
    const std::vector<std::string>& all = tdc_get_accessories()->get_reports();
    // Keeps the title and drops the figures: the text is cut just after the first ")", which
    // leaves for example "Fmax (After late rdup)".
    for (size_t i = reports; i < all.size(); ++i)
      if (all[i].rfind("Fmax (", 0) == 0) seen.push_back(all[i].substr(0, all[i].find(')') + 1));
    EXPECT_EQ(seen, c.lines) << c.mode;
  }
  // Late retiming: a range below 1 or the switch off returns false before building anything.
  cfg_clear_all();
  host_record::clear();
  PHOPT_DISPATCH d(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_FALSE(d.run_retime(0));
  EXPECT_FALSE(d.run_retime(100));
  EXPECT_TRUE(phopt_debug_lines().empty());
  // With the switch on, the same call with range 100 that returned at once above now goes through
  // the pass.
  cfg_set_value("phopt_run_late_retime", "on");
  MSG_D::set_channel_level("PHOPT::Retime", 1);
  // The pass runs over the design's two flops: q's input is critical and its output has slack, so
  // moving it back across l is tried, and refused because l is a bare inverter; nothing is kept,
  // so the step reports false.
  EXPECT_FALSE(d.run_retime(100));
  std::vector<std::string> retime;
  // Lines reading "LevelDbg" are left out of the comparison. The rest must match in full and in
  // order, and the percentages are shares of the one move tried.
  for (const auto& line : host_record::debug_lines("PHOPT::Retime"))
    if (line.text != "LevelDbg") retime.push_back(line.text);
  EXPECT_EQ(retime, (std::vector<std::string>{"Collected 2 retime-able flops.", "Queue size set to 2.",
                                              "Stopping since no further improvement can be done.",
                                              "========================================",
                                              "PHOPT Retiming Statistics:",
                                              "----------------------------------------",
                                              "Num Moves Tried: 1",
                                              "Num Moves Succeeded: 0 [0.00%]",
                                              "Fmax improving moves: 0 [0.00%]",
                                              "Num Flops Added: 0",
                                              "Num LUTs Added: 0",
                                              "----------------------------------------"}));
  // The refused move left the netlist as it was: q still takes its data from l.
  EXPECT_EQ(b["q"]->get_input_term_by_type(DB_FF_DATA)->get_source(), b.out(b["l"]));
}

// Uses the plain dispatcher, so tricks, rolling and retiming really run on the netlist instead of
// being recorded.
TEST_F(DispatchFlows, PhaseEightRunsEndToEndWithTrickScripts) {
  build_design();
  m_lab = install_facade(2);
  cfg_set_value("phopt_post_quench_tricks", "mdup -mi 30 ; bdup");
  cfg_set_value("phopt_dispatch_pre_roll", "1");
  cfg_set_value("phopt_run_post_quench_flow", "33");
  init(PHOPT_STRATEGY_POST_QUENCH);
  const int hooks = m_lab->lchip_hook_count();
  host_record::clear();
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, no_domains());
  PHOPT_DISPATCH d(&s, PHOPT_ALGORITHM_BASE::all_domains());
  EXPECT_TRUE(d.Run());
  EXPECT_EQ(m_lab->lchip_hook_count(), hooks + 1);  // clusters loaded
  EXPECT_TRUE(host_record::internal_errors().empty());
  // Pre-roll (post-DFS), tricks, rolling over range 400, tricks, the TNS pass and the tricks again:
  // every engine opens its profile bin.
  std::vector<std::string> opened;
  // Only opening events are counted. The six stages named above each open at least one bin, and a
  // stage may open more, hence a lower bound and not an exact number.
  for (const auto& e : host_record::profile_events())
    if (e.open) opened.push_back(e.name);
  EXPECT_GE(opened.size(), 6u);
}

}  // namespace
