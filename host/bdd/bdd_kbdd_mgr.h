// The host's BDD manager: a reduced ordered BDD package without complement edges. Each manager owns
// its node store, unique table and computed cache; several managers may be alive at once and share
// nothing. Variable i is created on first use and always sits at level i (the order never changes).
// Dead nodes (no handle reaches them) are collected between operations once the store has grown past
// a threshold, so long runs stay bounded by their live functions. Work is deterministic: node numbers
// depend only on the sequence of operations.
//
// A manager must outlive its handles: destroying it while handles remain is an internal error (the
// node store is then kept until the last handle goes, so the handles stay safe to destroy).
#pragma once

#include "bdd_kbdd.h"

class BDD_KBDD_CORE;

class BDD_KBDD_MGR {
 public:
  // num_vars: variable slots to reserve (no variable is created); num_nodes: initial node store
  // capacity and the store size of the first garbage collection; cache_size: initial computed-cache
  // slots (rounded up to a power of two; the cache grows with the store). The two flags (automatic
  // reordering, verbose) are accepted and ignored: this package never reorders and prints nothing.
  BDD_KBDD_MGR(int num_vars, int num_nodes, int cache_size, bool auto_reorder, bool verbose);
  ~BDD_KBDD_MGR() noexcept(false);
  BDD_KBDD_MGR(const BDD_KBDD_MGR&) = delete;
  BDD_KBDD_MGR& operator=(const BDD_KBDD_MGR&) = delete;

  // The order is always fixed; kept for callers that switch reordering off explicitly.
  void disable_reorder() {}

  // x_i and not x_i; 0 <= i < 16384 (internal error otherwise).
  BDD_KBDD ithvar(int i);
  BDD_KBDD nithvar(int i);
  BDD_KBDD true_bdd();
  BDD_KBDD false_bdd();

  // Highest variable index used plus one.
  int num_vars() const;
  // Nodes in use (terminals included), and the collections run so far.
  int num_live_nodes() const;
  int num_gcs() const;
  // Collects dead nodes now.
  void gc();
  // Makes this manager what a new one of the same arguments is (every later operation numbers its
  // nodes as the new one would), keeping its memory; false, and nothing changed, while handles of it
  // are alive. For callers that build one manager per small problem.
  bool reset();

 private:
  friend class BDD_KBDD;
  BDD_KBDD literal(int i, bool positive);
  BDD_KBDD_CORE* m_core;
};
