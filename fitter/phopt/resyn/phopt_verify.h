// Equivalence check of a LUT rewrite: builds the Boolean function of the old logic and of the new
// logic over the same input signals, on one BDD manager, and compares them. A difference is a
// broken invariant (internal error "ret"); it is never tolerated. Each check builds and discards its
// own manager and variable table, so the object is a small stack value of its caller.
#pragma once

#include <vector>

#include "bdd_kbdd_mgr.h"
#include "phopt_vars.h"

class CDB_ATOM_NODE;

class PHOPT_VERIFY {
 public:
  explicit PHOPT_VERIFY(int verbosity) : m_verbosity(verbosity) {}
  ~PHOPT_VERIFY() { cleanup(); }
  PHOPT_VERIFY(const PHOPT_VERIFY&) = delete;
  PHOPT_VERIFY& operator=(const PHOPT_VERIFY&) = delete;

  // A fresh manager and a variable table on it without WNS map (verbosity 0, no compatibility).
  void init();
  // old: the old root, then the LUTs expanded into it in expansion order (each drives an input of
  // an earlier entry); new_atoms: the new LUTs in creation order, the new root last. False (nothing
  // compared) when either list is empty; true when the functions are equal; a difference does not
  // return.
  bool verify(const std::vector<CDB_ATOM_NODE*>& old_atoms, const std::vector<CDB_ATOM_NODE*>& new_atoms);
  // The table first, then the manager.
  void cleanup();

 private:
  // f with the variable driven by node replaced by the node's function; internal error "v" when
  // no variable is driven by it (the lists are out of order).
  BDD_KBDD compose_node(const BDD_KBDD& f, CDB_ATOM_NODE* node, const char* label);

  BDD_KBDD_MGR* m_mgr = nullptr;
  PHOPT_VARS* m_vars = nullptr;
  int m_verbosity;
};
