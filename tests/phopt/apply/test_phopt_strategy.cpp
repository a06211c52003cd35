// List building of the phase strategies, the look-back rule and the run loop.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cfg.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_internal_error.h"
#include "phopt_algorithm_base.h"
#include "phopt_retime.h"
#include "phopt_strategy.h"
#include "phopt_unit.h"

namespace {

using ENTRY = std::pair<int, std::pair<int, int>>;  // (kind, (launch, capture))
using LIST = std::vector<ENTRY>;

// The launch and capture numbers that list_of reads from a pass covering all domains. It must stay
// above the list constants below, which use it through the default argument of e() while they are
// initialized.
const std::pair<int, int> ALL{-1, -1};
// B and C share capture 1 and differ in launch, so a comparison that looked at one half of the
// pair would mix them up.
const TDC_INCR_WNS_DOMAIN A(0, 0), B(1, 1), C(2, 1);

ENTRY e(int kind, std::pair<int, int> d = ALL) { return {kind, d}; }
ENTRY e(int kind, const TDC_INCR_WNS_DOMAIN& d) { return {kind, {d.m_launch, d.m_capture}}; }

// Both callbacks hold copies of the arguments, so the returned inputs stay usable after this call.
PHOPT_STRATEGY::INPUTS inputs(std::vector<TDC_INCR_WNS_DOMAIN> domains, int stage) {
  PHOPT_STRATEGY::INPUTS in;
  in.domains = [domains] { return domains; };
  in.placer_stage = [stage] { return stage; };
  return in;
}

// Reduces each pass to its kind and domain, in list order, so that a whole strategy compares with
// one equality.
LIST list_of(const PHOPT_STRATEGY& s) {
  LIST out;
  for (const PHOPT_ALGORITHM_BASE* p : s.get_algorithms()) out.push_back(e(p->type(), p->get_domain()));
  return out;
}

// Per domain, n times (RETIME(d), DISPATCH(d)).
LIST per_domain(std::vector<TDC_INCR_WNS_DOMAIN> domains, int n) {
  // For domains A, B and n = 2 this gives R(A), D(A), R(A), D(A), then the same four for B: eight
  // entries, with each domain finished before the next starts.
  LIST out;
  for (const auto& d : domains)
    for (int i = 0; i < n; ++i) {
      out.push_back(e(PHOPT_ALGO_RETIME, d));
      out.push_back(e(PHOPT_ALGO_DISPATCH, d));
    }
  return out;
}

LIST cat(std::initializer_list<LIST> parts) {
  LIST out;
  for (const LIST& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One row of the list table; the settings are texts as a user would write them, and expected is
// the complete list in order.
struct LIST_CASE {
  const char* what;
  int type;
  const char* interleave;  // null: unset
  std::vector<TDC_INCR_WNS_DOMAIN> domains;
  const char* max_iter;  // null: unset (20)
  bool unit_script;
  int stage;
  LIST expected;
};

const LIST SDUP{e(PHOPT_ALGO_SDUP)};
const LIST PH1_HEAD{e(PHOPT_ALGO_SDUP), e(PHOPT_ALGO_REGPACK), e(PHOPT_ALGO_QDUP)};
const LIST PH1_TAIL{e(PHOPT_ALGO_DISPATCH)};
// Follows the final dispatcher of phase 1 only when the placer stage is 1; at stages 0 and 2 the
// list ends with the dispatcher.
const LIST PH1_STAGE1{e(PHOPT_ALGO_SHIFTREG), e(PHOPT_ALGO_CONVEX_HULL)};

TEST(StrategyLists, TableOfPhasesSettingsDomainsAndStages) {
  // A unit script replaces the flow of its phase, leaving SDUP and UNIT. Phase 1 with two domains,
  // two iterations and stage 1 gives 3 + 8 + 1 + 2 = 14 passes. An iteration count of 0 or below
  // leaves SDUP alone, while 100000000 is past the bound and falls back to 20 iterations. Phase 32
  // ignores the count of 5 and takes one TARV_RETIME per domain.
  const std::vector<LIST_CASE> cases = {
      {"unit script, phase 1", 1, nullptr, {A, B}, nullptr, true, 1, {e(PHOPT_ALGO_SDUP), e(PHOPT_ALGO_UNIT)}},
      {"unit script, phase 32", 32, nullptr, {A}, nullptr, true, 0, {e(PHOPT_ALGO_SDUP), e(PHOPT_ALGO_UNIT)}},
      {"phase 2", 2, nullptr, {A, B}, nullptr, false, 1, cat({SDUP, {e(PHOPT_ALGO_DISPATCH)}})},
      {"phase 4", 4, nullptr, {A}, nullptr, false, 1, cat({SDUP, {e(PHOPT_ALGO_DISPATCH)}})},
      {"phase 8", 8, "off", {A, B}, "3", false, 1, cat({SDUP, {e(PHOPT_ALGO_DISPATCH)}})},
      {"unknown phase 48", 48, nullptr, {A}, nullptr, false, 1, cat({SDUP, {e(PHOPT_ALGO_DISPATCH)}})},
      {"phase 1 interleave off", 1, "off", {A, B}, "2", false, 1,
       cat({SDUP, {e(PHOPT_ALGO_RETIME), e(PHOPT_ALGO_DISPATCH)}})},
      {"phase 1 no domains stage 1", 1, nullptr, {}, nullptr, false, 1, cat({PH1_HEAD, PH1_TAIL, PH1_STAGE1})},
      {"phase 1 no domains stage 2", 1, "on", {}, nullptr, false, 2, cat({PH1_HEAD, PH1_TAIL})},
      {"phase 1 two domains x 2 stage 1", 1, nullptr, {A, B}, "2", false, 1,
       cat({PH1_HEAD, per_domain({A, B}, 2), PH1_TAIL, PH1_STAGE1})},
      {"phase 1 default 20 iterations stage 0", 1, nullptr, {A}, nullptr, false, 0,
       cat({PH1_HEAD, per_domain({A}, 20), PH1_TAIL})},
      {"phase 16 two domains x 2", 16, nullptr, {A, B}, "2", false, 1, cat({SDUP, per_domain({A, B}, 2)})},
      {"phase 16 count 0", 16, nullptr, {A, B}, "0", false, 1, SDUP},
      {"phase 16 negative count", 16, nullptr, {A}, "-3", false, 1, SDUP},
      {"phase 16 count past the bound takes the default", 16, nullptr, {A}, "100000000", false, 1,
       cat({SDUP, per_domain({A}, 20)})},
      {"phase 32 three domains", 32, nullptr, {A, B, C}, "5", false, 0,
       cat({SDUP, {e(PHOPT_ALGO_TARV_RETIME, A), e(PHOPT_ALGO_TARV_RETIME, B), e(PHOPT_ALGO_TARV_RETIME, C)}})},
  };
  for (const LIST_CASE& c : cases) {
    host_record::clear();
    cfg_clear_all();
    if (c.interleave) cfg_set_value("phopt_run_early_interleave", c.interleave);
    if (c.max_iter) cfg_set_value("phopt_domain_max_iter", c.max_iter);
    if (c.unit_script) cfg_set_value("phopt_run_unit_script", "script.txt");
    // The strategy has to die at the end of each round: it owns the UNIT pass, and a second one
    // built while the first is alive raises an internal error.
    PHOPT_STRATEGY s(static_cast<PHOPT_STRATEGY_TYPE>(c.type), inputs(c.domains, c.stage));
    EXPECT_EQ(list_of(s), c.expected) << c.what;
    EXPECT_EQ(PHOPT_UNIT::IsEnabled(), c.unit_script) << c.what;
  }
  EXPECT_FALSE(PHOPT_UNIT::IsEnabled());
}

TEST(StrategyLists, DomainFlowIsAnnouncedAndNamesFollowThePhase) {
  MSG_D::set_channel_level("PHOPT", 2);
  // Each phase is a single bit, so 3 matches no phase and gets the name "Unknown".
  const std::vector<std::pair<int, std::string>> names = {
      {1, "PHOPT::Post APL BLE"}, {2, "PHOPT::Post Cluster"},  {4, "PHOPT::Post Legalizer"},
      {8, "PHOPT::Post Quench"},  {16, "PHOPT::Pre APL BLE"}, {32, "PHOPT::Post Route Retime"},
      {3, "Unknown"}};
  for (const auto& [type, name] : names) {
    host_record::clear();
    PHOPT_STRATEGY s(static_cast<PHOPT_STRATEGY_TYPE>(type), inputs({A}, 1));
    EXPECT_EQ(s.get_name(), name);
    int announced = 0;
    for (const auto& l : host_record::debug_lines("PHOPT")) announced += l.text == "Using Domain-specific optimization.";
    // The text is expected once for phases 1, 16 and 32, which build passes per domain, and not at
    // all for the others.
    EXPECT_EQ(announced, type == 1 || type == 16 || type == 32 ? 1 : 0) << type;
  }
}

TEST(StrategyLists, PassDisplayNames) {
  cfg_set_value("phopt_run_early_interleave", "on");
  cfg_set_value("phopt_domain_max_iter", "1");
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_APL_BLE, inputs({A}, 1));
  std::vector<std::string> names;
  for (const PHOPT_ALGORITHM_BASE* p : s.get_algorithms()) names.push_back(p->get_name());
  // "Flow Dispatch" stands twice: the first belongs to domain A's single iteration, the second is
  // the all-domain dispatcher that closes the flow.
  EXPECT_EQ(names, (std::vector<std::string>{"phopt_sdup", "Flow RegPack", "Flow QDUP", "phopt_retime",
                                             "Flow Dispatch", "Flow Dispatch", "Flow ShiftReg",
                                             "Flow Convex Hull"}));
  PHOPT_STRATEGY post_route(PHOPT_STRATEGY_POST_ROUTE, inputs({A}, 0));
  // Index 0 is the SDUP pass that opens the list, so the first retiming pass is at 1.
  EXPECT_STREQ(post_route.get_algorithms()[1]->get_name(), "phopt_tarv_retime");
}

TEST(StrategyMinSuccessRate, EmptyNumberAndBlanks) {
  // Unset and empty both mean the default 0.3. Blanks around the number, a sign and an exponent
  // are accepted.
  const std::vector<std::pair<const char*, float>> cases = {{nullptr, 0.3f}, {"", 0.3f}, {"0.5", 0.5f},
                                                           {" -1 ", -1.0f}, {"1e-1", 0.1f}};
  for (const auto& [text, value] : cases) {
    cfg_clear_all();
    if (text) cfg_set_value("phopt_rtm_min_success_rate", text);
    PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, inputs({}, 0));
    EXPECT_FLOAT_EQ(s.get_min_success_rate(), value) << (text ? text : "unset");
  }
}

TEST(StrategyMinSuccessRate, InvalidTextIsAnErrorNamingTheSettingAndTheDefaultApplies) {
  // The texts cover no number at all, a number with a trailing letter, a value too large for a
  // float, and a doubled sign.
  for (const char* text : {"abc", "0.5x", "1e999", "--1"}) {
    host_record::clear();
    cfg_set_value_from("phopt_rtm_min_success_rate", text, "s.txt:3");
    PHOPT_STRATEGY s(PHOPT_STRATEGY_PRE_APL_BLE, inputs({A}, 0));
    EXPECT_FLOAT_EQ(s.get_min_success_rate(), 0.3f) << text;
    // Comparing the whole vector also proves that the error is reported once. The origin given to
    // cfg_set_value_from opens the message.
    EXPECT_EQ(host_record::errors(),
              std::vector<std::string>{std::string("s.txt:3: setting \"phopt_rtm_min_success_rate\" has the value \"") +
                                       text + "\", which is not a number; the default is used"});
    // A bad setting counts as a user error, so it must not show up as an internal one.
    EXPECT_TRUE(host_record::internal_errors().empty());
  }
  cfg_clear_all();
}

// Which passes of a phase-16 list stop by the look-back rule, pass by pass.
std::vector<bool> stops(PHOPT_STRATEGY& s) {
  std::vector<bool> out;
  for (unsigned i = 0; i < s.get_algorithms().size(); ++i) {
    // The rule looks back from the strategy's current index, so the index must point at the pass
    // being asked. No pass is run here, which leaves the success rates at 0.0.
    s.set_index(i);
    out.push_back(s.get_algorithms()[i]->stopped_by_earlier_retime());
  }
  return out;
}

TEST(StrategyLookBack, NearestRetimeOfTheSameDomainDecides) {
  cfg_set_value("phopt_domain_max_iter", "2");
  // SDUP, R(a), D(a), R(a), D(a), R(b), D(b), R(b), D(b): every retiming pass tried nothing (0.0).
  PHOPT_STRATEGY s(PHOPT_STRATEGY_PRE_APL_BLE, inputs({A, B}, 0));
  // At index 2, D(a) finds R(a) with rate 0.0, below the default 0.3, and stops; so do the second
  // R(a) and D(a). At index 5, R(b) has no earlier retiming pass of its own domain, so it goes
  // ahead, and the three after it stop. SDUP at index 0 has nothing before it.
  EXPECT_EQ(stops(s), (std::vector<bool>{false, false, true, true, true, false, true, true, true}));
}

TEST(StrategyLookBack, MinimumOfMinusOneDisablesAndNanStops) {
  cfg_set_value("phopt_domain_max_iter", "1");
  cfg_set_value("phopt_rtm_min_success_rate", "-1");
  PHOPT_STRATEGY disabled(PHOPT_STRATEGY_PRE_APL_BLE, inputs({A, B}, 0));
  // A rate of 0.0 is not below -1, so no pass stops.
  EXPECT_EQ(stops(disabled), (std::vector<bool>{false, false, false, false, false}));
  cfg_set_value("phopt_rtm_min_success_rate", "nan");
  PHOPT_STRATEGY nan(PHOPT_STRATEGY_PRE_APL_BLE, inputs({A, B}, 0));
  // Confirms that "nan" was taken as a number. With the default 0.3 in its place the expected
  // stops would be the same, and the test would show nothing about NaN.
  ASSERT_TRUE(std::isnan(nan.get_min_success_rate()));
  // No comparison with NaN holds, so no rate can reach the minimum, and the dispatchers at 2 and 4
  // stop. Turning the rule round into "stop if the rate is below the minimum" would let them run.
  EXPECT_EQ(stops(nan), (std::vector<bool>{false, false, true, false, true}));
}

TEST(StrategyLookBack, PostRouteRetimingIsNotLookedAt) {
  // The same domain is given twice on purpose: the second pass has a predecessor with rate 0.0 in
  // its own domain and still must not stop.
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_ROUTE, inputs({A, A}, 0));
  EXPECT_EQ(stops(s), (std::vector<bool>{false, false, false}));
}

std::vector<std::string> lines(const char* channel) {
  std::vector<std::string> out;
  // Without the channel probes of named channels.
  for (const auto& l : host_record::debug_lines(channel))
    if (l.text != "LevelDbg") out.push_back(l.text);
  return out;
}

TEST(StrategyRun, RetimingOffSkipsEveryPerDomainDispatcher) {
  MSG_D::set_channel_level("PHOPT", 2);
  MSG_D::set_channel_level("PHOPT::Retime", 2);
  cfg_set_value("phopt_domain_max_iter", "1");
  PHOPT_STRATEGY s(PHOPT_STRATEGY_PRE_APL_BLE, inputs({A, B}, 0));
  // Clears after construction, because building a phase-16 strategy already writes the domain
  // announcement to this channel.
  host_record::clear();
  EXPECT_TRUE(s.Run());
  // The index ends one past the last of the five passes: SDUP and a retiming pass and dispatcher
  // for each of two domains.
  EXPECT_EQ(s.get_index(), 5u);
  // A dispatcher stopped by the look-back rule still gets its start and done lines, so these texts
  // show the order of the passes and not whether they worked.
  EXPECT_EQ(lines("PHOPT"), (std::vector<std::string>{
                                "Starting phopt_sdup", "Done running phopt_sdup", "Starting phopt_retime",
                                "Done running phopt_retime", "Starting Flow Dispatch", "Done running Flow Dispatch",
                                "Starting phopt_retime", "Done running phopt_retime", "Starting Flow Dispatch",
                                "Done running Flow Dispatch"}));
  EXPECT_EQ(lines("PHOPT::Retime"), (std::vector<std::string>(2, "PHOPT Retime disabled.")));
}

// A retime that falls short of the minimum success rate stops the rest of its domain: the later
// dispatchers and retimes of the domain return at once. A dispatcher that got past the check would
// read its trick setting, whose word no generator takes: a setting error. With a minimum the rate
// reaches, every pass of the domain runs.
TEST(StrategyRun, FirstRetimeOfEachDomainRunsAndStopsTheRestOfItsDomain) {
  struct CASE {
    const char* min_rate;
    bool dispatched;  // a per-domain dispatcher ran its body
  } cases[] = {{"0.3", false}, {"-1", true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.min_rate);
    MSG_D::set_channel_level("PHOPT", 2);
    MSG_D::set_channel_level("PHOPT::Retime", 1);
    cfg_set_value("phopt_domain_max_iter", "2");
    cfg_set_value("phopt_run_pre_apl_retime", "on");
    cfg_set_value("phopt_interleave_tricks", "unknown");
    cfg_set_value("phopt_rtm_min_success_rate", c.min_rate);
    // Built after the settings, since the iteration count shapes the list in the constructor.
    PHOPT_STRATEGY s(PHOPT_STRATEGY_PRE_APL_BLE, inputs({A, B}, 0));
    host_record::clear();
    EXPECT_NO_THROW(s.Run());
    bool dispatched = false;
    // Looks for the setting name inside the text, because the message carries other words around
    // it. The bad trick word is recorded as an error and does not throw.
    for (const std::string& e : host_record::errors())
      dispatched = dispatched || e.find("setting \"phopt_interleave_tricks\"") != std::string::npos;
    EXPECT_EQ(dispatched, c.dispatched);
    // Without a design model a retime that runs finds no flops: short of the minimum only the first
    // retime of each of the two domains runs; otherwise both iterations of both domains do.
    int retimed = 0;
    for (const std::string& l : lines("PHOPT::Retime")) retimed += l == "No flops in design!";
    EXPECT_EQ(retimed, c.dispatched ? 4 : 2);
  }
}

TEST(StrategyRun, PhaseOneWithRetimingOffRunsOnlyItsFinalDispatcher) {
  MSG_D::set_channel_level("PHOPT", 2);
  cfg_set_value("phopt_domain_max_iter", "3");
  // Only the all-domain flow runs early register duplication: it shows which dispatcher worked.
  cfg_set_value("phopt_run_rdup", "1");
  cfg_set_value("phopt_early_rdup_use_qdup", "on");
  cfg_set_value("phopt_qdup_trigger_dist", "3");
  // A per-domain dispatcher that ran its body would refuse this trick word with a setting error.
  cfg_set_value("phopt_interleave_tricks", "unknown");
  // Two domains with three iterations put six per-domain dispatchers ahead of the final one. Early
  // retiming is not switched on, so the retiming passes score 0.0 and those six all stop.
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_APL_BLE, inputs({A, B}, 1));
  host_record::clear();
  EXPECT_NO_THROW(s.Run());
  // An empty list proves that no per-domain dispatcher got as far as reading the trick word.
  EXPECT_EQ(host_record::errors(), std::vector<std::string>());
  std::vector<std::string> work;
  for (const std::string& l : lines("PHOPT"))
    if (l.rfind("QDUP tdist", 0) == 0) work.push_back(l);
  // A single line means that one dispatcher did this work; a second one running the all-domain
  // flow would add another.
  EXPECT_EQ(work, (std::vector<std::string>{"QDUP tdist=3 cdist=0 iter=1"}));
}

TEST(StrategyRun, NoOpBuildsTheListButRunsNothing) {
  MSG_D::set_channel_level("PHOPT", 2);
  cfg_set_value("phopt_no_op", "on");
  PHOPT_STRATEGY s(PHOPT_STRATEGY_POST_QUENCH, inputs({}, 0));
  // The switch acts in Run() and not in the constructor, so SDUP and the dispatcher are still in
  // the list.
  EXPECT_EQ(s.get_algorithms().size(), 2u);
  host_record::clear();
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(lines("PHOPT"), (std::vector<std::string>{"Skipping PHOPT Optimizations"}));
}

}  // namespace
