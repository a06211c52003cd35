// Boolean division engine of logic resynthesis. It holds the function being decomposed as an interval
// [L, U] of BDDs (L implies U; every function between them is acceptable), computes a sum-of-products
// cover of such an interval with its cube and literal counts, estimates the literal gain of a
// candidate divisor and carries out a division, re-expressing the function with a new variable y that
// stands for the divisor. Pure BDD algebra on one host BDD manager; the resynthesis engine uses one
// per root and clears it before the manager is reset or destroyed.
#pragma once

#include <memory>
#include <vector>

#include "bdd_kbdd.h"
#include "bdd_kbdd_mgr.h"

// One memoised interval cover.
struct PHOPT_DIV_CACHE_ENTRY {
  BDD_KBDD L;
  BDD_KBDD U;
  BDD_KBDD cover;
  int literals = 0;
  int cubes = 0;
};

// The function under decomposition. The owner sets L and U directly and calls update_cover before
// the first division.
struct PHOPT_DIV_FUNC {
  BDD_KBDD L;                // on-set: the lower bound
  BDD_KBDD U;                // upper bound: L plus the don't-care set
  BDD_KBDD cover;            // current cover, L <= cover <= U
  std::vector<int> support;  // variable ids of the cover, ascending
  int literals = 0;          // literal count of the cover
};

class PHOPT_DIV {
 public:
  static constexpr int CACHE_SIZE = 9973;
  // Bounds larger than this many BDD nodes collapse the interval to its cover after a division.
  static constexpr int MAX_INTERVAL_NODES = 255;

  explicit PHOPT_DIV(BDD_KBDD_MGR* mgr);
  ~PHOPT_DIV();
  PHOPT_DIV(const PHOPT_DIV&) = delete;
  PHOPT_DIV& operator=(const PHOPT_DIV&) = delete;

  // The cover of [L, U] with its cube and literal counts. L must imply U (internal error otherwise).
  BDD_KBDD div_cover(BDD_KBDD L, BDD_KBDD U, int* cubes, int* literals);
  // The memoised recursion behind div_cover.
  BDD_KBDD div_cover_icof(BDD_KBDD L, BDD_KBDD U, int* cubes, int* literals);
  // The cache entry of the slot of (L, U); it holds (L, U) only when its bounds equal them.
  PHOPT_DIV_CACHE_ENTRY& div_cover_cache_find(const BDD_KBDD& L, const BDD_KBDD& U);
  // Slot of (L, U) from their node numbers, in 64-bit unsigned arithmetic so large node numbers
  // cannot overflow; equal to ((n(L) * 97) ^ n(U)) % 9973 whenever the 32-bit form does not overflow.
  static int cache_slot(int node_l, int node_u);

  // Covers the record's [L, U]: the record's cover, literals and support are replaced; the cube count
  // goes to *cubes (when given).
  void update_cover(int* cubes);
  // Literal gain of dividing by d with y = x_v: the record's literals minus those of the cover of the
  // divided interval; writes that cover's support size when asked. The record is not changed.
  int div_eval_divisor(BDD_KBDD d, int v, int* support_size);
  // Divides the record by d with y = x_v. v must not occur in the function yet.
  void div_do_division(BDD_KBDD d, int v);

  // Drops every function this engine holds (cache entries and the record), so that its manager has
  // no handle of it left; then starts over as a new engine on the same manager would.
  void clear();
  void restart();

  PHOPT_DIV_FUNC& func() { return *m_func; }
  const PHOPT_DIV_FUNC& func() const { return *m_func; }

 private:
  // The interval of the function with y = x_v standing for d: L and (y == d), U or (y != d).
  void divided_interval(const BDD_KBDD& d, int v, BDD_KBDD* L, BDD_KBDD* U);

  std::unique_ptr<PHOPT_DIV_CACHE_ENTRY[]> m_cache;
  std::vector<int> m_written;  // cache slots that hold functions
  BDD_KBDD_MGR* m_mgr;
  std::unique_ptr<PHOPT_DIV_FUNC> m_func;
};
