// Timing-weighted division of the resynthesis engine on functions over hand-made variable tables:
// the new LUT's predicted margin, which variables knocking removes and which divisor trimming keeps,
// the division loop's success and its refusals (negative margins, the variable limit, the LUT limit).
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "../apply/apply_test_util.h"
#include "msg_debug.h"
#include "phopt_resyn.h"
#include "resyn_fixture.h"

namespace {

class ResynDiv : public RESYN_FIXTURE {
 protected:
  void SetUp() override {
    RESYN_FIXTURE::SetUp();
    MSG_D::set_channel_level("PHOPT", 2);
    CDB_ATOM_NODE* a = b.input("a");
    root = b.lut("root", {b.out(a)}, 0x1);
    b.output("o", b.out(root));
    start();
  }
  void TearDown() override {
    if (engine) engine->cleanup();
    engine.reset();
    RESYN_FIXTURE::TearDown();
  }
  // An engine for K-input LUTs with one root's state and n variables of the given margins (LUT
  // variables, so no netlist is needed; the intra-LAB delay is 0 so their margins read as stored).
  void make(int k, const std::vector<int>& margins, int max_luts = -1) {
    engine = std::make_unique<PHOPT_RESYN>(max_luts, false);
    engine->set_num_data_ports(k);
    engine->set_lut_delays(std::vector<int>(6, 100));
    engine->set_intra_lab_delay(0);
    engine->set_verbosity(1);
    engine->init(root, nullptr);
    for (int m : margins) engine->get_vars()->add_new_lut_var(engine->get_mgr()->true_bdd(), m);
  }
  BDD_KBDD x(int i) { return engine->get_mgr()->ithvar(i); }
  BDD_KBDD all_and(int n) {
    BDD_KBDD f = x(0);
    for (int i = 1; i < n; ++i) f &= x(i);
    return f;
  }
  void set_function(const BDD_KBDD& f) {
    engine->get_div()->func().L = f;
    engine->get_div()->func().U = f;
    engine->get_div()->update_cover(nullptr);
  }
  static bool has_line(const std::string& text) {
    for (const auto& l : phopt_debug_lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  CDB_ATOM_NODE* root = nullptr;
  std::unique_ptr<PHOPT_RESYN> engine;
};

}  // namespace

// The most critical signal is charged the fastest input: margins {300, 100} on the default table.
TEST_F(ResynDiv, NewLutMarginChargesTheMostCriticalSignalTheFastestInput) {
  make(6, {300, 100});
  engine->set_lut_delays({245, 245, 151, 145, 86, 48});
  EXPECT_EQ(engine->tim_div_timing(x(0) & x(1)), 52);
  EXPECT_EQ(engine->tim_div_timing(engine->get_mgr()->true_bdd()), INT_MAX);
  EXPECT_TRUE(has_line("NEW LUT OUTPUT MARGIN: 52"));
}

// AND of four with K = 3: knocking removes the most critical variable (weight 25 against 5), so it
// stays at the root; trimming then drops one more variable of the divisor while the division still
// fits in three inputs. Equal margins knock the lowest id.
TEST_F(ResynDiv, KnockAndTrimChooseTheHandComputedDivisor) {
  struct CASE {
    std::vector<int> margins;
    int knocked;
    std::vector<int> divisor;
  } cases[] = {
      {{1000, 1000, 1000, 0}, 3, {1, 2}},
      {{0, 1000, 1000, 1000}, 0, {2, 3}},
      {{500, 500, 500, 500}, 0, {2, 3}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.knocked);
    make(3, c.margins);
    set_function(all_and(4));
    {
      BDD_KBDD d;  // released before the engine's manager
      ASSERT_TRUE(engine->div_knock_vars(d));
      EXPECT_EQ(engine->get_knocked_vars(), std::vector<int>{c.knocked});
      std::vector<int> support;
      d.build_support(&support);
      EXPECT_EQ(support, c.divisor);
      EXPECT_TRUE(d == (x(c.divisor[0]) & x(c.divisor[1])));
    }
    engine->cleanup();
  }
}

// The whole loop on AND of seven with K = 6: one new LUT, a root function of at most six inputs
// that still has the most critical variable, and the same function once the new LUT is put back.
TEST_F(ResynDiv, DivisionLoopDecomposesIntoKInputLuts) {
  make(6, {900, 900, 900, 900, 900, 900, 10});
  const BDD_KBDD f = all_and(7);
  set_function(f);
  ASSERT_TRUE(engine->div_synth());
  EXPECT_EQ(engine->get_new_lut_cnt(), 1);
  const PHOPT_DIV_FUNC& fn = engine->get_div()->func();
  EXPECT_LE(fn.support.size(), 6u);
  EXPECT_NE(std::find(fn.support.begin(), fn.support.end(), 6), fn.support.end());
  PHOPT_RESYN_VAR* y = engine->get_vars()->get_var(7);
  EXPECT_TRUE(fn.cover.Compose(y->m_fn, 7) == f);
  EXPECT_TRUE(has_line("BEST_DIVISOR"));
}

// Refusals end the loop cleanly with their line and leave the engine releasable.
TEST_F(ResynDiv, DivisionRefusals) {
  // A negative smallest margin: no divisor.
  make(6, {-5, 900, 900, 900, 900, 900, 900});
  set_function(all_and(7));
  EXPECT_FALSE(engine->div_synth());
  EXPECT_TRUE(has_line("div. cannot find divisor."));
  engine->cleanup();

  // More than 60 variables in the table: refused before any divisor is sought.
  std::vector<int> many(61, 900);
  make(6, many);
  set_function(all_and(7));
  EXPECT_FALSE(engine->div_synth());
  EXPECT_TRUE(has_line("** Too many vars **"));
  EXPECT_EQ(engine->get_new_lut_cnt(), 0);
  engine->cleanup();

  // Exactly 60 variables still divide.
  make(6, std::vector<int>(60, 900));
  set_function(all_and(7));
  EXPECT_TRUE(engine->div_synth());
  engine->cleanup();

  // -ml 0: the first new LUT already exceeds the limit.
  make(6, std::vector<int>(7, 900), 0);
  set_function(all_and(7));
  EXPECT_FALSE(engine->div_synth());
  EXPECT_TRUE(has_line("** Max_luts bailout (1 > 0) **"));
  engine->cleanup();

  // No variables at all.
  make(6, {});
  set_function(engine->get_mgr()->true_bdd());
  EXPECT_FALSE(engine->div_synth());
  EXPECT_TRUE(has_line("Resyn bailout no vars"));
}

// A function that fits at once makes no LUT; acceptance needs a better margin than the root's.
TEST_F(ResynDiv, AcceptanceComparesWithTheRootMargin) {
  make(6, {400, 500});
  set_function(x(0) | x(1));
  ASSERT_TRUE(engine->div_synth());
  EXPECT_EQ(engine->get_new_lut_cnt(), 0);
  engine->set_root_margin(300);  // new margin 400 - 100 = 300: not better
  EXPECT_EQ(engine->is_good_resynth(root), nullptr);
  EXPECT_TRUE(has_line("BAD RESYN  margin: +0  new_luts: 0  area_cost: +0"));
  engine->set_root_margin(INT_MAX);  // untimed root output: never improved
  EXPECT_EQ(engine->is_good_resynth(root), nullptr);
}
