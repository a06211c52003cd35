// The host BDD package on three workloads (n-queens, random 3-clause conjunctions, repeated
// composition), and the same workloads on Debian's libbdd when the build found it, for comparison.
// Both sides run exactly the same sequence of operations; each iteration works on a fresh manager,
// made and freed outside the timed part, so only the operations are measured.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "bdd_kbdd.h"
#include "bdd_kbdd_mgr.h"

#ifdef HAVE_LIBBDD
#include <bdd.h>
#endif

namespace {

// Both managers get the same two sizes, so neither side starts with more room. In libbdd the first
// is only the starting size of the node table, which can grow.
constexpr int NODES = 1000000;
constexpr int CACHE = 100000;

// Adapter with the members the workloads call on either package. LIBBDD_SIDE offers the same set,
// so a member that a workload starts to use must exist in both.
struct KBDD_SIDE {
  using B = BDD_KBDD;
  explicit KBDD_SIDE(int vars) : m_vars(vars), m_mgr(new BDD_KBDD_MGR(vars, NODES, CACHE, false, false)) {
    m_mgr->disable_reorder();
  }
  B var(int i) { return m_mgr->ithvar(i); }
  B one() { return m_mgr->true_bdd(); }
  B zero() { return m_mgr->false_bdd(); }
  static B compose(const B& f, const B& g, int v) { return f.Compose(g, v); }
  static int nodes(const B& f) { return f.size(); }
  // Satisfying assignments over all variables.
  double satcount(const B& f) {
    // The memo lasts for one call. A shared node is computed once, so the work follows the number
    // of nodes, not the number of paths.
    std::unordered_map<int, double> memo;
    // Constants count as level m_vars, just past the last variable, so level differences also
    // cover the variables skipped above a constant.
    auto level = [&](const B& g) { return g.is_constant() ? m_vars : g.level(); };
    // Counts assignments of the variables from g's level down, doubling a child's count for each
    // level skipped. With 3 variables and f the plain variable at level 1, low gives 0, high gives
    // 1 * 2^(3-1-1) = 2, and the last factor 2^1, for the level above the root, makes 4 of the 8
    // assignments.
    auto count = [&](auto& self, const B& g) -> double {
      if (g.is_constant()) return g.is_true() ? 1.0 : 0.0;
      auto it = memo.find(g.node_number());
      if (it != memo.end()) return it->second;
      const B lo = g.low_child(), hi = g.high_child();
      const double r = self(self, lo) * std::ldexp(1.0, level(lo) - g.level() - 1) +
                       self(self, hi) * std::ldexp(1.0, level(hi) - g.level() - 1);
      memo.emplace(g.node_number(), r);
      return r;
    };
    return count(count, f) * std::ldexp(1.0, level(f));
  }

  int m_vars;
  std::unique_ptr<BDD_KBDD_MGR> m_mgr;
};

#ifdef HAVE_LIBBDD
struct LIBBDD_SIDE {
  using B = bdd;
  explicit LIBBDD_SIDE(int vars) {
    // libbdd keeps its state in globals, so only one LIBBDD_SIDE may exist at a time, and bdd_init
    // has to come before the other calls.
    bdd_init(NODES, CACHE);
    // Removes the default handler, which prints a message at garbage collections and would disturb
    // output and timing.
    bdd_gbc_hook(nullptr);
    bdd_setvarnum(vars);
  }
  ~LIBBDD_SIDE() { bdd_done(); }
  B var(int i) { return bdd_ithvar(i); }
  B one() { return bddtrue; }
  B zero() { return bddfalse; }
  static B compose(const B& f, const B& g, int v) { return bdd_compose(f, g, v); }
  static int nodes(const B& f) { return bdd_nodecount(f); }
  double satcount(const B& f) { return bdd_satcount(f); }
};
#endif

// Runs work on a fresh manager each iteration; making and freeing the manager are not timed.
template <class SIDE, class WORK>
void on_fresh_managers(benchmark::State& state, int vars, WORK work) {
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<SIDE>(vars);
    state.ResumeTiming();
    // The BDD handles are locals of the workload and die when it returns, before the manager is
    // freed below. A handle kept longer would refer to a manager that is gone.
    work(*s);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}

// The usual n-queens encoding: one variable a square, at least one queen a row, no two queens on a
// row, column or diagonal.
template <class SIDE>
void queens(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double solutions = 0;
  on_fresh_managers<SIDE>(state, n * n, [&](SIDE& s) {
    using B = typename SIDE::B;
    // Squares are numbered row by row: with n = 8, square (2, 3) is variable 19.
    auto x = [&](int i, int j) { return s.var(i * n + j); };
    B board = s.one();
    for (int i = 0; i < n; ++i) {
      B row = s.zero();
      for (int j = 0; j < n; ++j) row |= x(i, j);
      board &= row;
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        // One conjunction for each direction: a the row, b the column, c and d the two diagonals.
        // They are built apart and joined to the board once per square.
        B a = s.one(), b = s.one(), c = s.one(), d = s.one();
        const B q = x(i, j);
        for (int l = 0; l < n; ++l) {
          if (l != j) a &= (!q) | (!x(i, l));
          if (l != i) b &= (!q) | (!x(l, j));
          // Columns where the two diagonals through (i, j) cross row l. For (2, 3) and l = 4 they
          // are 5 and 1; for l = 7 they are 8 and -2, both off an 8 x 8 board and skipped by the
          // range tests.
          const int up = j + l - i, down = j + i - l;
          if (l != i && up >= 0 && up < n) c &= (!q) | (!x(l, up));
          if (l != i && down >= 0 && down < n) d &= (!q) | (!x(l, down));
        }
        board &= a & b & c & d;
      }
    }
    // At least one queen a row and no two together mean exactly one a row, so n = 8 must give 92
    // solutions on either side.
    solutions = s.satcount(board);
    benchmark::DoNotOptimize(solutions);
  });
  state.counters["solutions"] = solutions;
}

struct CLAUSE {
  int v[3];
  bool neg[3];
};

// The standard fixes the mt19937 sequence, so a seed gives both sides the same clauses. The three
// draws are independent: a variable can occur twice in a clause, even with both signs, which makes
// that clause true.
std::vector<CLAUSE> random_clauses(int vars, int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<CLAUSE> out(count);
  for (CLAUSE& c : out) {
    for (int k = 0; k < 3; ++k) {
      c.v[k] = static_cast<int>(rng() % vars);
      c.neg[k] = rng() & 1;
    }
  }
  return out;
}

template <class SIDE>
typename SIDE::B conjunction(SIDE& s, const std::vector<CLAUSE>& clauses) {
  using B = typename SIDE::B;
  // True is the neutral start for AND, as false is for OR in each clause; an empty list therefore
  // gives true.
  B f = s.one();
  for (const CLAUSE& c : clauses) {
    B clause = s.zero();
    for (int k = 0; k < 3; ++k) clause |= c.neg[k] ? !s.var(c.v[k]) : s.var(c.v[k]);
    f &= clause;
  }
  return f;
}

// Random 3-clause conjunctions: range(0) variables, range(1) clauses.
template <class SIDE>
void three_sat(benchmark::State& state) {
  const int vars = static_cast<int>(state.range(0));
  const std::vector<CLAUSE> clauses = random_clauses(vars, static_cast<int>(state.range(1)), 1234);
  double solutions = 0;
  int peak = 0;
  on_fresh_managers<SIDE>(state, vars, [&](SIDE& s) {
    typename SIDE::B f = conjunction(s, clauses);
    // Size of the finished conjunction, not of the largest intermediate result.
    peak = SIDE::nodes(f);
    solutions = s.satcount(f);
    benchmark::DoNotOptimize(solutions);
  });
  state.counters["solutions"] = solutions;
  state.counters["nodes"] = peak;
}

// A fixed function composed range(0) times, each with another small function for another variable.
template <class SIDE>
void repeated_compose(benchmark::State& state) {
  constexpr int vars = 24;
  const int rounds = static_cast<int>(state.range(0));
  const std::vector<CLAUSE> clauses = random_clauses(vars, 60, 99);
  const std::vector<CLAUSE> subst = random_clauses(vars, rounds, 7);
  long total = 0;
  on_fresh_managers<SIDE>(state, vars, [&](SIDE& s) {
    using B = typename SIDE::B;
    const B f = conjunction(s, clauses);
    // Reset on every iteration, or the reported count would grow with the number of iterations.
    total = 0;
    for (int k = 0; k < rounds; ++k) {
      const CLAUSE& c = subst[k];
      // Only the three variable numbers of the clause are used here; its signs are ignored.
      const B g = s.var(c.v[0]) ^ (s.var(c.v[1]) & !s.var(c.v[2]));
      // Each round starts from the same f, so results do not pile up. As 7 and 24 share no factor,
      // the replaced variable runs 0, 7, 14, 21, 4 and so on through all 24 before repeating.
      const B r = SIDE::compose(f, g, (k * 7) % vars);
      total += SIDE::nodes(r);
    }
    benchmark::DoNotOptimize(total);
  });
  state.counters["nodes"] = static_cast<double>(total);
}

}  // namespace

BENCHMARK_TEMPLATE(queens, KBDD_SIDE)->DenseRange(8, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(three_sat, KBDD_SIDE)
    ->Args({20, 60})
    ->Args({30, 90})
    ->Args({34, 100})
    ->Args({40, 120})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(repeated_compose, KBDD_SIDE)->Arg(200)->Unit(benchmark::kMillisecond);
#ifdef HAVE_LIBBDD
BENCHMARK_TEMPLATE(queens, LIBBDD_SIDE)->DenseRange(8, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(three_sat, LIBBDD_SIDE)
    ->Args({20, 60})
    ->Args({30, 90})
    ->Args({34, 100})
    ->Args({40, 120})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(repeated_compose, LIBBDD_SIDE)->Arg(200)->Unit(benchmark::kMillisecond);
#endif
