// Trick scripts: what generators a script builds with which switches, the switch readers, the
// refusals, and a script run through the engine's critical-path loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../design/design_fixture.h"
#include "../timing/timing_test_util.h"
#include "cfg.h"
#include "dev_device.h"
#include "host_record.h"
#include "msg_debug.h"
#include "msg_format.h"
#include "phopt_trick.h"
#include "phopt_trick_generators.h"

namespace {

// "<kind> <per-driver> <min improvement> <max accepts>", the kind with the constructor arguments
// and, where they differ from the base, the engine policy answers.
std::string describe(PHOPT_SOLN_GENERATOR* g) {
  std::string kind;
  if (auto* r = dynamic_cast<PHOPT_RDUP*>(g))
    kind = msg_format("rdup(%d,%d) mark=%d local=%d", r->get_mdup()->get_mode(), r->get_mdup()->get_check(),
                      g->always_mark(), g->use_local_margin());
  else if (dynamic_cast<PHOPT_ROLLER*>(g))
    kind = msg_format("roll neutral=%d", g->neutral_ok());
  else if (auto* m = dynamic_cast<PHOPT_MDUP*>(g))
    kind = msg_format("mdup(%d,%d)", m->get_mode(), m->get_check());
  else if (dynamic_cast<PHOPT_BDUP*>(g))
    kind = "bdup";
  else if (auto* s = dynamic_cast<PHOPT_RES*>(g))
    kind = msg_format("resyn(%d,%d)", s->get_max_luts(), s->get_area());
  return msg_format("%s %d %d %d", kind.c_str(), g->m_per_driver, g->m_min_margin_improve, g->m_max_accepts);
}

std::vector<std::string> build(std::string script) {
  std::vector<std::string> out;
  for (const auto& g : PHOPT_TRICK::build_generators(script)) out.push_back(describe(g.get()));
  return out;
}

struct SCRIPT_CASE {
  const char* script;
  std::vector<std::string> built;
};

class TrickScripts : public ::testing::TestWithParam<SCRIPT_CASE> {};

TEST_P(TrickScripts, BuildTheNamedGeneratorsWithTheirSwitches) {
  EXPECT_EQ(build(GetParam().script), GetParam().built);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TrickScripts,
    ::testing::Values(
        SCRIPT_CASE{"roll ; mdup -mi 30 ; resyn -bob -ma 4",
                    {"roll neutral=1 1 0 0", "mdup(0,0) 1 30 0", "resyn(-1,0) 0 0 4"}},
        SCRIPT_CASE{"rdup ; move ; dup ; bdup -bob", {"rdup(0,0) mark=0 local=1 1 0 0", "mdup(2,0) 1 0 0",
                                                       "mdup(1,0) 1 0 0", "bdup 0 0 0"}},
        // Keywords match by prefix, in table order.
        SCRIPT_CASE{"rdupX ; dupe ; moved ; rolling", {"rdup(0,0) mark=0 local=1 1 0 0", "mdup(1,0) 1 0 0",
                                                        "mdup(2,0) 1 0 0", "roll neutral=1 1 0 0"}},
        SCRIPT_CASE{"resyn -bob -ml 3 -mi 100", {"resyn(3,0) 0 100 0"}},
        SCRIPT_CASE{"resyn -ml", {"resyn(-1,0) 1 0 0"}},
        // A trailing switch keeps its default; the first value wins; a longer word is no switch.
        SCRIPT_CASE{"mdup -mi", {"mdup(0,0) 1 0 0"}},
        SCRIPT_CASE{"mdup -mi 10 -mi 20", {"mdup(0,0) 1 10 0"}},
        SCRIPT_CASE{"mdup -mix 5 -bobby", {"mdup(0,0) 1 0 0"}},
        SCRIPT_CASE{"mdup -ma 4x -mi abc", {"mdup(0,0) 1 0 4"}},
        SCRIPT_CASE{"mdup -mi -5", {"mdup(0,0) 1 -5 0"}},
        SCRIPT_CASE{"mdup -mi 99999999999", {"mdup(0,0) 1 2147483647 0"}},
        // Quotes around the script; blank pieces and repeated spaces are dropped.
        SCRIPT_CASE{"\"roll ; bdup\"", {"roll neutral=1 1 0 0", "bdup 1 0 0"}},
        SCRIPT_CASE{"  roll;; mdup   -mi  7 ;", {"roll neutral=1 1 0 0", "mdup(0,0) 1 7 0"}},
        // Only an opening quote: the last character is kept, so the last trick stays whole.
        SCRIPT_CASE{"\"roll ; mdup", {"roll neutral=1 1 0 0", "mdup(0,0) 1 0 0"}},
        SCRIPT_CASE{"", {}}));

TEST(TrickScript, UnknownKeywordsStopWithTrick) {
  for (const char* script : {"roll ; mdu", "xyz", "-bob roll", "ROLL"}) {
    std::string s = script;
    SCOPED_TRACE(script);
    expect_internal_error([&] { PHOPT_TRICK::build_generators(s); }, "trick");
  }
}

// Outside its families (also with no device) resynthesis is built but declines every driver.
TEST(TrickScript, ResynthesisDeclinesInAnUnsupportedFamily) {
  MSG_D::set_channel_level("PHOPT", 2);
  for (const char* family : {"99", "0"}) {
    SCOPED_TRACE(family);
    cfg_set_value("host_device_family", family);
    DMGR_UTILITY::clear_current_device();
    host_record::clear();
    std::string s = "roll ; resyn";
    const auto gens = PHOPT_TRICK::build_generators(s);
    ASSERT_EQ(gens.size(), 2u);
    auto* res = dynamic_cast<PHOPT_RES*>(gens[1].get());
    ASSERT_NE(res, nullptr);
    EXPECT_FALSE(res->supported_family());
    EXPECT_EQ(res->get_engine(), nullptr);
    std::vector<PHOPT_APPLY_SOLN*> solns;
    res->generate_solutions(nullptr, nullptr, solns);
    EXPECT_TRUE(solns.empty());
    bool declined = false;
    for (const auto& line : host_record::debug_lines("PHOPT"))
      declined |= line.text.find("RES declined: family") != std::string::npos;
    EXPECT_TRUE(declined);
  }
}

TEST(TrickScript, StrippingTheQuotesChangesTheCallersScriptOnce) {
  std::string script = "\"roll ; mdup -mi 30\"";
  EXPECT_EQ(build(script).size(), 2u);  // a copy: unchanged
  PHOPT_TRICK::build_generators(script);
  EXPECT_EQ(script, "roll ; mdup -mi 30");
  PHOPT_TRICK::build_generators(script);
  EXPECT_EQ(script, "roll ; mdup -mi 30");
}

TEST(TrickScript, SwitchReadersLookAtWholeWords) {
  std::string trick = "resyn -bob -ml 3 -mi -mi 12 -ma";
  EXPECT_TRUE(PHOPT_TRICK::getSwitch(trick, "-bob"));
  EXPECT_TRUE(PHOPT_TRICK::getSwitch(trick, "resyn"));
  EXPECT_FALSE(PHOPT_TRICK::getSwitch(trick, "-b"));
  EXPECT_FALSE(PHOPT_TRICK::getSwitch(trick, "-mix"));
  EXPECT_EQ(PHOPT_TRICK::getIntSwitch(trick, "-ml", -1), 3);
  EXPECT_EQ(PHOPT_TRICK::getIntSwitch(trick, "-mi", 5), 0);   // the word after the first -mi is "-mi"
  EXPECT_EQ(PHOPT_TRICK::getIntSwitch(trick, "-ma", 7), 7);   // last word: ignored
  EXPECT_EQ(PHOPT_TRICK::getIntSwitch(trick, "-xx", -3), -3);
  EXPECT_EQ(trick, "resyn -bob -ml 3 -mi -mi 12 -ma");

  std::vector<std::string> tokens = {"a", "b"};
  unsigned index = 0;
  EXPECT_EQ(PHOPT_TRICK::nextToken(tokens, index), &tokens[0]);
  EXPECT_EQ(PHOPT_TRICK::nextToken(tokens, index), &tokens[1]);
  EXPECT_EQ(PHOPT_TRICK::nextToken(tokens, index), nullptr);
  EXPECT_EQ(index, 2u);
}

TEST(TrickScript, AnEmptyScriptBuildsNoEngine) {
  // No design model exists: an engine could not be built.
  std::string script;
  PHOPT_TRICK::apply_tricks(script, 200, nullptr);
  PHOPT_TRICK::apply_tricks(script, 0, nullptr);
  EXPECT_TRUE(host_record::internal_errors().empty());
  EXPECT_TRUE(host_record::profile_events().empty());
}

class TrickRun : public DESIGN_FIXTURE {};

TEST_F(TrickRun, AScriptWithoutRangeRunsTheCriticalPathLoop) {
  CDB_ATOM_NODE* clk = b.input("clk");
  CDB_ATOM_NODE* a = b.ff("a", b.out(b.input("d")), b.out(clk));
  CDB_ATOM_NODE* q = b.ff("q", b.out(b.lut("l", {b.out(a)}, 0x1)), b.out(clk));
  b.output("o", b.out(q));
  init(PHOPT_STRATEGY_POST_QUENCH);
  host_record::clear();
  std::string script = "\"roll ; mdup -mi 30 ; resyn -bob -ma 4\"";
  PHOPT_TRICK::apply_tricks(script, 0, nullptr);
  EXPECT_EQ(script, "roll ; mdup -mi 30 ; resyn -bob -ma 4");
  // One pass over the domains; no trial is made on this design.
  const auto bins = host_record::profile_events();
  ASSERT_EQ(bins.size(), 2u);
  EXPECT_EQ(bins[0].name, "phopt_apply_domains");
  EXPECT_EQ(bins[0].tag, "phopt_opto");
  EXPECT_TRUE(host_record::internal_errors().empty());
  for (const auto& line : host_record::debug_lines("PHOPT")) EXPECT_NE(line.text.rfind("TRY", 0), 0u) << line.text;
}

}  // namespace
