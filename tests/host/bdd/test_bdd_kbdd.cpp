/*
 * Checks the decision diagram classes against plain truth tables of 256 rows, which serve as an
 * independent answer. Random tables are turned into diagrams in two different ways, operated on,
 * and read back row by row by walking the diagram. The same helpers serve the tests of unique
 * form, collection of unused nodes and repeatable node numbers. Other tests cover misuse and
 * lifetime: handles keep nodes alive, belong to one manager, and should be gone before it is
 * destroyed or reset. Some of these read the host's record of internal errors, so the exact count
 * of errors matters there.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <random>
#include <stdexcept>
#include <set>
#include <utility>
#include <vector>

#include "bdd_kbdd.h"
#include "bdd_kbdd_mgr.h"
#include "host_record.h"
#include "msg_internal_error.h"

namespace {

// Truth tables over x0..x7: row r assigns bit j of r to x_j.
constexpr int NV = 8;
constexpr int ROWS = 1 << NV;
using TT = std::bitset<ROWS>;

// Walks from the root to a constant, taking the high child where the row's bit for the node's
// variable is set. Row 5 is binary 101, so x0 and x2 are true. The handle is taken by value
// because the walk overwrites it.
bool eval(BDD_KBDD f, int row) {
  while (!f.is_constant()) f = (row >> f.variable()) & 1 ? f.high_child() : f.low_child();
  return f.is_true();
}

TT table(const BDD_KBDD& f) {
  TT t;
  for (int r = 0; r < ROWS; ++r) t[r] = eval(f, r);
  return t;
}

// A random function of the first n variables.
TT random_table(std::mt19937& rng, int n) {
  const int mask = (1 << n) - 1;
  std::vector<bool> bits(1 << n);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = rng() & 1;
  TT t;
  // Masking the row makes the higher variables irrelevant: with n = 3, rows 5 and 13 share a bit
  // because 13 & 7 is 5.
  for (int r = 0; r < ROWS; ++r) t[r] = bits[r & mask];
  return t;
}

// Sum of minterms.
BDD_KBDD from_minterms(BDD_KBDD_MGR& m, const TT& t) {
  BDD_KBDD f = m.false_bdd();
  for (int r = 0; r < ROWS; ++r) {
    if (!t[r]) continue;
    BDD_KBDD cube = m.true_bdd();
    for (int j = 0; j < NV; ++j) cube &= (r >> j) & 1 ? m.ithvar(j) : m.nithvar(j);
    f |= cube;
  }
  return f;
}

// Shannon expansion with Ite, from the last variable up (a different construction order).
BDD_KBDD from_shannon(BDD_KBDD_MGR& m, const TT& t, int var = NV - 1, int base = 0) {
  // base gathers the values chosen for the variables above var, so at var = -1 it is a complete
  // row number. Each call splits its function on var and joins the halves with Ite, x7 outermost
  // although it lies lowest in the diagram.
  if (var < 0) return t[base] ? m.true_bdd() : m.false_bdd();
  BDD_KBDD hi = from_shannon(m, t, var - 1, base | (1 << var));
  BDD_KBDD lo = from_shannon(m, t, var - 1, base);
  return m.ithvar(var).Ite(hi, lo);
}

TT cofactor(const TT& t, int v, bool value) {
  TT c;
  // Each row reads the row with bit v forced to value: for v = 1 and true, row 4 (100) reads row 6
  // (110). The result keeps all 256 rows and no longer depends on v.
  for (int r = 0; r < ROWS; ++r) c[r] = t[value ? (r | (1 << v)) : (r & ~(1 << v))];
  return c;
}

bool depends_on(const TT& t, int v) { return cofactor(t, v, false) != cofactor(t, v, true); }

// Decision nodes of the reduced diagram: distinct subfunctions reached by fixing x0..x(k-1) that
// depend on x_k.
int brute_size(const TT& t) {
  std::set<std::pair<int, std::string>> nodes;
  for (int k = 0; k < NV; ++k) {
    for (int a = 0; a < (1 << k); ++a) {
      TT sub = t;
      // a spells out one assignment of x0 to x(k-1). Repeated subfunctions fall together in the
      // set, as they share one node in the diagram; for x0 ^ x1 this counts one node at x0 and two
      // at x1, three in all.
      for (int j = 0; j < k; ++j) sub = cofactor(sub, j, (a >> j) & 1);
      if (depends_on(sub, k)) nodes.insert({k, sub.to_string()});
    }
  }
  return static_cast<int>(nodes.size());
}

BDD_KBDD_MGR* new_manager() {
  BDD_KBDD_MGR* m = new BDD_KBDD_MGR(100, 50000, 1000, false, false);
  m->disable_reorder();
  return m;
}

// Only the internal error is caught; an exception of another type passes through and fails the
// calling test.
std::string error_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
    return e.text();
  }
  return "";
}

}  // namespace

// Every operation against truth tables. In the small store collections run between operations and
// free nodes whose indices are then reused, so a computed-cache answer that outlived the nodes it
// names would show as a wrong table.
TEST(BddKbdd, OperationsMatchTruthTables) {
  for (const int store : {50000, 1024}) {
    SCOPED_TRACE(store);
    std::unique_ptr<BDD_KBDD_MGR> m(new BDD_KBDD_MGR(100, store, 1000, false, false));
    std::mt19937 rng(20261227);
    for (int iter = 0; iter < 150; ++iter) {
      const int n = 1 + iter % NV;
      const TT ta = random_table(rng, n), tb = random_table(rng, n), tc = random_table(rng, n);
      const BDD_KBDD a = from_shannon(*m, ta), b = from_shannon(*m, tb), c = from_shannon(*m, tc);
      // Garbage of a different construction, so the next collection frees many nodes.
      EXPECT_EQ(table(from_minterms(*m, ta ^ tb)), ta ^ tb);
      ASSERT_EQ(table(a), ta);
      EXPECT_EQ(table(a & b), ta & tb);
      EXPECT_EQ(table(a | b), ta | tb);
      EXPECT_EQ(table(a ^ b), ta ^ tb);
      EXPECT_EQ(table(!a), ~ta);
      // Leq is implication: it holds when no row has a true and b false.
      EXPECT_EQ(a.Leq(b), (ta & ~tb).none());
      EXPECT_TRUE((a & b).Leq(a) && a.Leq(a | c) && m->false_bdd().Leq(a) && a.Leq(m->true_bdd()));
      BDD_KBDD x = a;
      x &= b;
      EXPECT_EQ(table(x), ta & tb);
      x |= c;
      EXPECT_EQ(table(x), (ta & tb) | tc);
      x ^= a;
      EXPECT_EQ(table(x), ((ta & tb) | tc) ^ ta);
      EXPECT_EQ(table(a.Ite(b, c)), (ta & tb) | (~ta & tc));

      const int v = static_cast<int>(rng() % NV);
      TT composed;
      // Substituting b for x_v means reading ta at the same row with bit v replaced by what tb
      // gives for that row, whatever the bit was before.
      for (int r = 0; r < ROWS; ++r) composed[r] = ta[tb[r] ? (r | (1 << v)) : (r & ~(1 << v))];
      EXPECT_EQ(table(a.Compose(b, v)), composed) << "var " << v;
      EXPECT_EQ(table(a.Constrain(m->ithvar(v))), cofactor(ta, v, true));
      EXPECT_EQ(table(a.Constrain(m->nithvar(v))), cofactor(ta, v, false));
      EXPECT_EQ(table(a.Exist(m->ithvar(v))), cofactor(ta, v, false) | cofactor(ta, v, true));
      EXPECT_EQ(table(a.ForAll(m->ithvar(v))), cofactor(ta, v, false) & cofactor(ta, v, true));
      const int w = (v + 3) % NV;
      EXPECT_EQ(table(a.Exist(m->ithvar(v) & m->ithvar(w))), table(a.Exist(m->ithvar(v)).Exist(m->ithvar(w))));
      // An empty care set is left out because Constrain by constant false is an error.
      if (tc.any()) {
        // The generalised cofactor agrees with f wherever the care set holds.
        EXPECT_EQ(table(a.Constrain(c)) & tc, ta & tc);
      }

      std::vector<int> support, expected;
      a.build_support(&support);
      for (int j = 0; j < NV; ++j)
        if (depends_on(ta, j)) expected.push_back(j);
      EXPECT_EQ(support, expected);
      EXPECT_EQ(a.support_size(), static_cast<int>(expected.size()));
      EXPECT_EQ(a.size(), brute_size(ta));
      if (!a.is_constant()) {
        // A function that is not constant depends on some variable, so the list is not empty; its
        // first entry is the lowest index and thus the root.
        const int top = expected.front();
        EXPECT_EQ(a.level(), top);
        EXPECT_EQ(a.variable(), top);
        EXPECT_EQ(table(a.low_child()), cofactor(ta, top, false));
        EXPECT_EQ(table(a.high_child()), cofactor(ta, top, true));
      }
    }
    if (store == 1024) {
      // Proves that the small store really collected during the run; without collections the reuse
      // of node indices would go untested.
      EXPECT_GT(m->num_gcs(), 10);
    }
  }
}

TEST(BddKbdd, CanonicalForm) {
  std::unique_ptr<BDD_KBDD_MGR> m(new_manager());
  std::mt19937 rng(7);
  for (int iter = 0; iter < 40; ++iter) {
    const TT t = random_table(rng, 1 + iter % NV);
    const BDD_KBDD f = from_minterms(*m, t), g = from_shannon(*m, t);
    // The two constructions take different routes, so equal handles show that a function has one
    // form only in a manager.
    EXPECT_TRUE(f == g);
    EXPECT_FALSE(f != g);
    EXPECT_EQ(f.node_number(), g.node_number());
    EXPECT_GE(f.node_number(), 0);
    EXPECT_TRUE(~(f & g) == (~f | ~g));
    EXPECT_TRUE((f ^ f) == m->false_bdd());
  }
  EXPECT_EQ(m->false_bdd().node_number(), 0);
  EXPECT_EQ(m->true_bdd().node_number(), 1);
  EXPECT_TRUE(BDD_KBDD(m.get(), 0) == m->false_bdd());
  EXPECT_TRUE(BDD_KBDD(m.get(), 1) == m->true_bdd());
  EXPECT_TRUE(m->ithvar(3) != m->nithvar(3));
  EXPECT_TRUE(~m->ithvar(3) == m->nithvar(3));
}

TEST(BddKbdd, ComposeIdentities) {
  std::unique_ptr<BDD_KBDD_MGR> m(new_manager());
  std::mt19937 rng(99);
  for (int iter = 0; iter < 30; ++iter) {
    const BDD_KBDD f = from_shannon(*m, random_table(rng, 6)), g = from_shannon(*m, random_table(rng, 6));
    const int i = static_cast<int>(rng() % 6);
    EXPECT_TRUE(f.Compose(m->ithvar(i), i) == f);
    EXPECT_TRUE(f.Compose(m->true_bdd(), i) == f.Constrain(m->ithvar(i)));
    EXPECT_TRUE(f.Compose(m->false_bdd(), i) == f.Constrain(m->nithvar(i)));
    EXPECT_TRUE(m->ithvar(i).Compose(g, i) == g);
    EXPECT_TRUE(f.Compose(g, 7) == f);  // f does not depend on x7
    // Shannon: f[x_i := g] = g f|x_i + !g f|!x_i.
    EXPECT_TRUE(f.Compose(g, i) == g.Ite(f.Constrain(m->ithvar(i)), f.Constrain(m->nithvar(i))));
  }
}

TEST(BddKbdd, VariablesCreatedOutOfOrderKeepLevelEqualIndex) {
  std::unique_ptr<BDD_KBDD_MGR> m(new_manager());
  EXPECT_EQ(m->num_vars(), 0);
  for (int i : {7, 2, 120, 5, 0, 3}) {
    EXPECT_EQ(m->ithvar(i).level(), i);
    EXPECT_EQ(m->nithvar(i).variable(), i);
  }
  // The count is the highest index plus one, 120 + 1, not the six variables asked for.
  EXPECT_EQ(m->num_vars(), 121);
  const BDD_KBDD f = m->ithvar(120) & m->ithvar(2) & !m->ithvar(7);
  // The lowest index is at the root whatever the order of the operands, so x2 comes first, then
  // x7, then x120.
  EXPECT_EQ(f.level(), 2);
  EXPECT_TRUE(f.low_child() == m->false_bdd());
  EXPECT_EQ(f.high_child().variable(), 7);
  std::vector<int> support;
  f.build_support(&support);
  EXPECT_EQ(support, (std::vector<int>{2, 7, 120}));
  EXPECT_EQ(m->true_bdd().level(), BDD_KBDD::CONSTANT_LEVEL);
  EXPECT_EQ(m->false_bdd().variable(), -1);
}

TEST(BddKbdd, SizeCountsDecisionNodesOnly) {
  std::unique_ptr<BDD_KBDD_MGR> m(new_manager());
  BDD_KBDD chain = m->true_bdd(), parity = m->false_bdd();
  for (int i = 0; i < 10; ++i) chain &= m->ithvar(i);
  for (int i = 0; i < 4; ++i) parity ^= m->ithvar(i);
  // Constants add nothing. A conjunction needs one node per variable. Parity of four needs one
  // node for x0 and two for each of x1, x2 and x3, as even and odd so far must be kept apart, so 1
  // + 2 + 2 + 2 = 7.
  const struct {
    const char* name;
    BDD_KBDD f;
    int size;
  } cases[] = {
      {"true", m->true_bdd(), 0},   {"false", m->false_bdd(), 0},           {"x0", m->ithvar(0), 1},
      {"!x5", m->nithvar(5), 1},    {"x0&x1", m->ithvar(0) & m->ithvar(1), 2}, {"chain10", chain, 10},
      {"parity4", parity, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(c.f.size(), c.size) << c.name;
}

TEST(BddKbdd, EmptyHandlesAndMisuse) {
  std::unique_ptr<BDD_KBDD_MGR> m(new_manager());
  BDD_KBDD e(nullptr, 0);
  EXPECT_TRUE(e.is_empty());
  EXPECT_TRUE(e == BDD_KBDD());
  EXPECT_EQ(e.manager(), nullptr);
  EXPECT_EQ(error_text([&] { (void)(e & m->true_bdd()); }), "operation on an empty BDD handle");
  EXPECT_EQ(error_text([&] { (void)(m->true_bdd() | e); }), "operation on an empty BDD handle");
  // An empty handle becomes usable by assignment. The cases below see e as x1, since they capture
  // it by reference.
  e = m->ithvar(1);
  EXPECT_EQ(e.manager(), m.get());
  EXPECT_TRUE((e & m->true_bdd()) == m->ithvar(1));

  const struct {
    const char* name;
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {"low of constant", [&] { (void)m->true_bdd().low_child(); }, "low_child of a constant BDD"},
      {"high of constant", [&] { (void)m->false_bdd().high_child(); }, "high_child of a constant BDD"},
      {"exist by non-cube", [&] { (void)e.Exist(m->nithvar(1)); },
       "quantification needs a conjunction of positive variables"},
      {"forall by or", [&] { (void)e.ForAll(m->ithvar(1) | m->ithvar(2)); },
       "quantification needs a conjunction of positive variables"},
      {"constrain by false", [&] { (void)e.Constrain(m->false_bdd()); }, "Constrain by constant false"},
      {"negative variable", [&] { (void)m->ithvar(-1); }, "BDD variable index out of range"},
      {"variable too large", [&] { (void)m->nithvar(16384); }, "BDD variable index out of range"},
      {"bad constant", [&] { BDD_KBDD bad(m.get(), 2); }, "BDD handle built from an invalid value"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.call), c.text) << c.name;
}

TEST(BddKbdd, SeveralManagersAreIndependent) {
  std::unique_ptr<BDD_KBDD_MGR> m1(new_manager());
  BDD_KBDD_MGR* m2 = new_manager();
  // Different histories: node numbers may differ, functions do not.
  BDD_KBDD junk = m2->ithvar(9) ^ m2->ithvar(4);
  const BDD_KBDD f1 = m1->ithvar(0) & (m1->ithvar(1) | m1->ithvar(2));
  BDD_KBDD f2 = m2->ithvar(0) & (m2->ithvar(1) | m2->ithvar(2));
  EXPECT_EQ(table(f1), table(f2));
  EXPECT_TRUE(f1 != f2);  // handles of different managers are never equal
  EXPECT_EQ(f2.manager(), m2);
  EXPECT_EQ(error_text([&] { (void)(f1 & f2); }), "BDD handles of different managers");
  EXPECT_EQ(error_text([&] { (void)f1.Ite(f1, f2); }), "BDD handles of different managers");
  EXPECT_EQ(m2->num_vars(), 10);
  EXPECT_EQ(m1->num_vars(), 3);
  // Releasing m2's handles and destroying it leaves m1 untouched.
  const TT before = table(f1);
  // Both handles of m2 must let go before the delete, which would otherwise report handles still
  // alive and add a third record.
  f2 = BDD_KBDD();
  junk = BDD_KBDD();
  delete m2;
  EXPECT_TRUE(host_record::internal_errors().size() == 2u);  // only the two mixing errors above
  EXPECT_EQ(table(f1), before);
}

TEST(BddKbdd, ManagerDestroyedBeforeItsHandlesIsReported) {
  BDD_KBDD_MGR* m = new_manager();
  BDD_KBDD f = m->ithvar(3) & m->ithvar(4);
  BDD_KBDD g = f;
  // f and g still hold nodes, so the destructor throws. The handles then lose their manager:
  // asking for it gives null, and operations fail with a message of their own.
  EXPECT_THROW(delete m, MSG_INTERNAL_ERROR_EXCEPTION);
  ASSERT_EQ(host_record::internal_errors().size(), 1u);
  EXPECT_EQ(host_record::internal_errors()[0].text, "BDD manager destroyed while handles of it are alive");
  EXPECT_EQ(f.manager(), nullptr);
  EXPECT_EQ(error_text([&] { (void)(f | g); }), "BDD handle used after its manager was destroyed");
  // The handles stay safe to copy, assign and destroy; the last one frees the node store.
  BDD_KBDD h = g;
  f = BDD_KBDD();
  g = h;
  EXPECT_TRUE(g == h);
}

TEST(BddKbdd, GarbageCollectionBoundsLongRuns) {
  std::unique_ptr<BDD_KBDD_MGR> m(new BDD_KBDD_MGR(100, 2000, 1000, false, false));
  std::mt19937 rng(5);
  const TT kept_table = random_table(rng, NV);
  const BDD_KBDD kept = from_shannon(*m, kept_table);
  int peak = 0;
  for (int iter = 0; iter < 400; ++iter) {
    // Random 14-variable products of sums, dropped at once.
    BDD_KBDD f = m->true_bdd();
    for (int k = 0; k < 12; ++k) {
      BDD_KBDD clause = m->false_bdd();
      for (int l = 0; l < 3; ++l) {
        const int v = static_cast<int>(rng() % 14);
        clause |= rng() & 1 ? m->ithvar(v) : m->nithvar(v);
      }
      f &= clause;
    }
    peak = std::max(peak, m->num_live_nodes());
  }
  EXPECT_GT(m->num_gcs(), 0);
  EXPECT_LT(peak, 20000);
  EXPECT_EQ(table(kept), kept_table);
  m->gc();
  EXPECT_EQ(table(kept), kept_table);
  // Building the same function afresh after the collection must land on the surviving nodes, or
  // equality would fail.
  EXPECT_TRUE(from_minterms(*m, kept_table) == kept);
}

TEST(BddKbdd, SameOperationsGiveSameNodeNumbers) {
  auto run = [] {
    std::unique_ptr<BDD_KBDD_MGR> m(new BDD_KBDD_MGR(100, 1024, 1000, false, false));
    std::mt19937 rng(11);
    std::vector<int> numbers;
    std::vector<BDD_KBDD> keep;
    for (int iter = 0; iter < 60; ++iter) {
      BDD_KBDD f = from_shannon(*m, random_table(rng, NV));
      numbers.push_back(f.node_number());
      if (iter % 3 == 0) keep.push_back(f);
    }
    // Dropped first, so that the live count is taken with no handle left.
    keep.clear();
    numbers.push_back(m->num_live_nodes());
    return numbers;
  };
  EXPECT_EQ(run(), run());
}

// A reset manager numbers nodes, grows and collects exactly as a new one, after any earlier use; it
// refuses to reset while a handle is alive.
TEST(BddKbdd, ResetManagerBehavesAsNew) {
  auto run = [](BDD_KBDD_MGR& m, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> numbers;
    std::vector<BDD_KBDD> keep;
    for (int iter = 0; iter < 200; ++iter) {
      BDD_KBDD f = from_shannon(m, random_table(rng, NV));
      // Adds a variable from x8 to x19, outside the range of the random tables, so the manager's
      // variables grow during the run as well.
      BDD_KBDD g = f & m.ithvar(static_cast<int>(rng() % 12) + NV);
      numbers.push_back(g.node_number());
      if (iter % 5 == 0) keep.push_back(g);
    }
    // Read while the kept handles are still alive; they are released when the lambda returns,
    // which is what allows a reset afterwards.
    numbers.push_back(m.num_live_nodes());
    numbers.push_back(m.num_gcs());
    numbers.push_back(m.num_vars());
    return numbers;
  };
  BDD_KBDD_MGR fresh(100, 1024, 1000, false, false);
  const std::vector<int> expected = run(fresh, 3);
  EXPECT_GT(fresh.num_gcs(), 0);
  BDD_KBDD_MGR used(100, 1024, 1000, false, false);
  // Another seed leaves a different history behind, which the reset has to wipe out.
  run(used, 9);
  {
    BDD_KBDD held = used.ithvar(2);
    EXPECT_FALSE(used.reset());
    EXPECT_TRUE(table(held) == table(used.ithvar(2)));
  }
  ASSERT_TRUE(used.reset());
  EXPECT_EQ(used.num_vars(), 0);
  // The list ends with the live, collection and variable counts, so those counters must start
  // again as in a new manager too.
  EXPECT_EQ(run(used, 3), expected);
}

TEST(BddKbdd, ManagerDestroyedWhileUnwindingIsRecordedWithoutThrowing) {
  BDD_KBDD keep;
  try {
    std::unique_ptr<BDD_KBDD_MGR> m(new_manager());
    keep = m->ithvar(0);
    // Unwinding destroys m while keep still refers to it. A destructor that threw now would end
    // the program through std::terminate, so the error may only be recorded and the first
    // exception must arrive intact.
    throw std::runtime_error("caller failure");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "caller failure");
  }
  ASSERT_EQ(host_record::internal_errors().size(), 1u);
  EXPECT_EQ(host_record::internal_errors()[0].text, "BDD manager destroyed while handles of it are alive");
  EXPECT_EQ(keep.manager(), nullptr);
}
