/*
 * Checks an engine that covers a Boolean interval [L, U] with cubes and rewrites a function in
 * terms of a divisor. The fixture owns one BDD manager and one engine, whose record func() carries
 * the bounds, cover, literal count and support from call to call. A division test first loads that
 * record with set_function, then may ask div_eval_divisor for the gain, and lets div_do_division
 * overwrite it. Cover tests call div_cover directly and look into its cache slot, where one pair
 * can displace another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bdd_kbdd.h"
#include "bdd_kbdd_mgr.h"
#include "host_record.h"
#include "msg_internal_error.h"
#include "phopt_div.h"

namespace {

// The manager as resynthesis builds it; the engine is destroyed before it.
class DivTest : public ::testing::Test {
 protected:
  DivTest() : m_mgr(new BDD_KBDD_MGR(100, 50000, 1000, false, false)) {
    // Node counts asserted below depend on the variable order staying x(0), x(1), and so on.
    m_mgr->disable_reorder();
    m_div = std::make_unique<PHOPT_DIV>(m_mgr.get());
  }
  ~DivTest() override { m_div.reset(); }

  BDD_KBDD x(int i) { return m_mgr->ithvar(i); }
  BDD_KBDD T() { return m_mgr->true_bdd(); }
  BDD_KBDD F() { return m_mgr->false_bdd(); }
  // BDDs are canonical, so this equality test decides implication exactly.
  bool implies(const BDD_KBDD& a, const BDD_KBDD& b) { return (a | b) == b; }
  // Sets the record to the function f without don't-cares and covers it.
  int set_function(const BDD_KBDD& f) {
    // Both bounds must be in place before update_cover, which derives the cover, literals and
    // support the tests then read from the record.
    m_div->func().L = f;
    m_div->func().U = f;
    int cubes = -1;
    m_div->update_cover(&cubes);
    return cubes;
  }
  // Keeps roughly one row in three as a full minterm over n variables; row 5 with n = 3 gives x0 &
  // !x1 & x2. The result can be false if no row is kept.
  BDD_KBDD random_function(std::mt19937& rng, int n) {
    BDD_KBDD f = F();
    for (int row = 0; row < (1 << n); ++row) {
      if (rng() % 3 != 0) continue;
      BDD_KBDD cube = T();
      for (int j = 0; j < n; ++j) cube &= (row >> j) & 1 ? x(j) : !x(j);
      f |= cube;
    }
    return f;
  }

  std::unique_ptr<BDD_KBDD_MGR> m_mgr;
  std::unique_ptr<PHOPT_DIV> m_div;
};

}  // namespace

// The first row fixes a precedence: with L false and U true both constants would fit, and false
// with no cubes is expected. The and-or row expects 3 cubes and 7 literals although 2 cubes and 4
// literals would do, so the counts describe the engine's cover, not a minimum.
TEST_F(DivTest, CoverTable) {
  const struct {
    const char* name;
    BDD_KBDD L, U, cover;
    int cubes, literals;
  } cases[] = {
      {"L false, U true", F(), T(), F(), 0, 0},
      {"L false, U xor", F(), x(0) ^ x(1), F(), 0, 0},
      {"U true", x(0) & x(1), T(), T(), 1, 0},
      {"and", x(0) & x(1), x(0) & x(1), x(0) & x(1), 1, 2},
      {"or", x(0) | x(1), x(0) | x(1), x(0) | x(1), 2, 2},
      {"xor", x(0) ^ x(1), x(0) ^ x(1), x(0) ^ x(1), 2, 4},
      {"cube of three", x(0) & !x(2) & x(5), x(0) & !x(2) & x(5), x(0) & !x(2) & x(5), 1, 3},
      {"don't-care drops x1", x(0) & x(1), x(0), x(0), 1, 1},
      {"and-or", (x(0) & x(1)) | (x(2) & x(3)), (x(0) & x(1)) | (x(2) & x(3)), (x(0) & x(1)) | (x(2) & x(3)), 3, 7},
  };
  for (const auto& c : cases) {
    int cubes = -1, literals = -1;
    const BDD_KBDD cover = m_div->div_cover(c.L, c.U, &cubes, &literals);
    EXPECT_TRUE(cover == c.cover) << c.name;
    EXPECT_EQ(cubes, c.cubes) << c.name;
    EXPECT_EQ(literals, c.literals) << c.name;
    // The slot now holds the pair, and a repeated call gives the same answer.
    const PHOPT_DIV_CACHE_ENTRY& e = m_div->div_cover_cache_find(c.L, c.U);
    EXPECT_TRUE(e.L == c.L && e.U == c.U && e.cover == cover) << c.name;
    int cubes2 = -1, literals2 = -1;
    EXPECT_TRUE(m_div->div_cover(c.L, c.U, &cubes2, &literals2) == cover) << c.name;
    EXPECT_EQ(cubes2, cubes) << c.name;
    EXPECT_EQ(literals2, literals) << c.name;
  }
}

TEST_F(DivTest, RandomIntervalsAreCoveredWithinBounds) {
  std::mt19937 rng(4203);
  for (int iter = 0; iter < 60; ++iter) {
    const int n = 2 + iter % 7;
    const BDD_KBDD L = random_function(rng, n);
    // Joining L into U guarantees L implies U, which div_cover demands.
    const BDD_KBDD U = L | random_function(rng, n);
    int cubes = -1, literals = -1;
    const BDD_KBDD cover = m_div->div_cover(L, U, &cubes, &literals);
    EXPECT_TRUE(implies(L, cover)) << iter;
    EXPECT_TRUE(implies(cover, U)) << iter;
    EXPECT_EQ(cubes == 0, cover.is_false()) << iter;
    // Every literal belongs to a cube, and no cube has more literals than the support.
    EXPECT_LE(literals, cubes * cover.support_size()) << iter;
    // A variable in the support must occur in at least one literal.
    EXPECT_GE(literals, cover.support_size()) << iter;
  }
}

// A pair whose slot another pair took is covered again with the same cover and counts, and its
// slot holds it again.
TEST_F(DivTest, EvictedIntervalIsAnsweredAlike) {
  std::mt19937 rng(77);
  for (int iter = 0; iter < 20; ++iter) {
    const BDD_KBDD L = random_function(rng, 5);
    // Two intervals with the same lower bound.
    for (const BDD_KBDD& U : {L | random_function(rng, 5), L}) {
      int cubes = -1, literals = -1;
      const BDD_KBDD cover = m_div->div_cover(L, U, &cubes, &literals);
      // Another interval in the slot: the slot no longer answers for (L, U).
      m_div->div_cover_cache_find(L, U) = {x(7), x(7), x(7), 1, 1};
      // Fresh -1 values show whether the second call really writes its counts.
      int cubes2 = -1, literals2 = -1;
      EXPECT_TRUE(m_div->div_cover(L, U, &cubes2, &literals2) == cover) << iter;
      EXPECT_EQ(cubes2, cubes) << iter;
      EXPECT_EQ(literals2, literals) << iter;
      const PHOPT_DIV_CACHE_ENTRY& e = m_div->div_cover_cache_find(L, U);
      EXPECT_TRUE(e.L == L && e.U == U && e.cover == cover) << iter;
    }
  }
}

// 22139006 is the largest l whose product with 97 fits an int (2147483582); from 22139007 on, only
// the range and repeatability are checked. Below that the formula holds, e.g. (3, 5) gives 291 ^ 5
// = 294.
TEST_F(DivTest, CacheSlotNeverOverflows) {
  const struct {
    int l, u;
  } cases[] = {{0, 0}, {1, 0}, {3, 5}, {9973, 1}, {22139006, 12345}, {22139007, 7}, {INT_MAX, INT_MAX}, {INT_MAX, 0}};
  for (const auto& c : cases) {
    const int slot = PHOPT_DIV::cache_slot(c.l, c.u);
    EXPECT_GE(slot, 0) << c.l;
    EXPECT_LT(slot, PHOPT_DIV::CACHE_SIZE) << c.l;
    if (c.l <= INT_MAX / 97) {
      EXPECT_EQ(slot, ((c.l * 97) ^ c.u) % 9973) << c.l;
    }
    EXPECT_EQ(slot, PHOPT_DIV::cache_slot(c.l, c.u));
  }
}

TEST_F(DivTest, DivisorEqualToTheFunction) {
  const BDD_KBDD f = (x(0) & x(1)) | (x(2) & x(3));
  set_function(f);
  ASSERT_EQ(m_div->func().literals, 7);
  int support_size = -1;
  // Dividing f by itself leaves just the new variable x(4), one literal, so the gain is the 7 old
  // literals minus 1.
  EXPECT_EQ(m_div->div_eval_divisor(f, 4, &support_size), 7 - 1);
  EXPECT_EQ(support_size, 1);
  EXPECT_TRUE(m_div->func().L == f && m_div->func().U == f);  // evaluation leaves the record alone
  EXPECT_EQ(m_div->func().literals, 7);

  m_div->div_do_division(f, 4);
  EXPECT_TRUE(m_div->func().cover == x(4));
  EXPECT_EQ(m_div->func().literals, 1);
  EXPECT_EQ(m_div->func().support, std::vector<int>{4});
}

TEST_F(DivTest, DivisionDropsVariablesAndSubstitutesBack) {
  const BDD_KBDD f = (x(0) & x(1)) | (x(2) & x(3));
  const BDD_KBDD d = x(0) & x(1);
  int cubes = set_function(f);
  EXPECT_EQ(cubes, 3);
  EXPECT_EQ(m_div->func().support, (std::vector<int>{0, 1, 2, 3}));
  // The evaluation must run before the division, which replaces the 7-literal record the gain is
  // measured against.
  const int gain = m_div->div_eval_divisor(d, 4, nullptr);
  m_div->div_do_division(d, 4);
  const PHOPT_DIV_FUNC& r = m_div->func();
  EXPECT_TRUE(r.cover == (x(4) | (x(2) & x(3))));
  EXPECT_EQ(r.literals, 5);
  EXPECT_EQ(gain, 7 - 5);
  EXPECT_EQ(r.support, (std::vector<int>{2, 3, 4}));
  // Substituting the divisor back gives the function.
  EXPECT_TRUE(r.cover.Compose(d, 4) == f);
  // Putting d in for x(4) removes the freedom the interval had where the two differ, so both
  // bounds fall back to f.
  EXPECT_TRUE(r.L.Compose(d, 4) == f && r.U.Compose(d, 4) == f);
}

TEST_F(DivTest, IntervalKeptUpTo255NodesAndCollapsedAbove) {
  // f = x0 ... x(k-1) divided by the unrelated x(k) with y = x(k+1): no variable can be dropped and
  // both bounds have k + 3 nodes.
  for (int k : {200, 252, 253, 300}) {
    BDD_KBDD f = T();
    for (int i = 0; i < k; ++i) f &= x(i);
    set_function(f);
    const BDD_KBDD d = x(k);
    const BDD_KBDD y = x(k + 1);
    // Since y stands for d, points where they differ cannot occur: L excludes them and U admits
    // them, leaving the cover free there.
    const BDD_KBDD L = f & (!y ^ d), U = f | (y ^ d);
    ASSERT_EQ(L.size(), k + 3);
    ASSERT_EQ(U.size(), k + 3);
    m_div->div_do_division(d, k + 1);
    const PHOPT_DIV_FUNC& r = m_div->func();
    EXPECT_TRUE(r.cover == f) << k;
    EXPECT_EQ(r.literals, k) << k;
    // k = 252 gives 255 nodes and keeps the interval; k = 253 gives 256 and both bounds become the
    // cover, here f.
    if (k + 3 <= 255) {
      EXPECT_TRUE(r.L == L && r.U == U) << k;
    } else {
      EXPECT_TRUE(r.L == f && r.U == f) << k;
    }
  }
}

TEST_F(DivTest, LargeBoundsCollapseToTheCover) {
  // x_i x_(i+8) for i < 8 in this order needs hundreds of nodes.
  BDD_KBDD f = F();
  // Each product pairs variables eight places apart, so the BDD must remember all of x(0) to x(7)
  // before it meets their partners.
  for (int i = 0; i < 8; ++i) f |= x(i) & x(i + 8);
  ASSERT_GT(f.size(), 255);
  set_function(f);
  const BDD_KBDD d = x(0) & x(8);
  m_div->div_do_division(d, 16);
  const PHOPT_DIV_FUNC& r = m_div->func();
  EXPECT_TRUE(r.L == r.cover && r.U == r.cover);
  EXPECT_TRUE(r.cover.Compose(d, 16) == f);
}

TEST_F(DivTest, MisuseIsAnInternalError) {
  auto text = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      return e.text();
    }
    // An empty result means the call raised no internal error.
    return "";
  };
  int c = 0, l = 0;
  // x(0) does not imply x(1), so these bounds enclose no function.
  EXPECT_EQ(text([&] { m_div->div_cover(x(0), x(1), &c, &l); }), "(L | U) == U");
  // Puts x(3) into the support, so the division below cannot use it as its new variable.
  set_function(x(0) & x(3));
  EXPECT_EQ(text([&] { m_div->div_do_division(x(1), 3); }), "division variable not yet in the function");
  ASSERT_EQ(host_record::internal_errors().size(), 2u);
  EXPECT_EQ(host_record::internal_errors()[0].module, "PHOPT");
}
