/*
 * Creates the node store and hands out the literals and constants from which handles build other
 * functions. Handles point at the store, not at the manager, so the store can outlive the manager:
 * the destructor deletes it only when no handle is left and otherwise orphans it.
 */
#include "bdd_kbdd_mgr.h"

#include <algorithm>
#include <exception>

#include "bdd_kbdd_core.h"
#include "host_record.h"
#include "msg_internal_error.h"

BDD_KBDD_MGR::BDD_KBDD_MGR(int num_vars, int num_nodes, int cache_size, bool auto_reorder, bool verbose)
    : m_core(new BDD_KBDD_CORE(this, std::max(num_vars, 0), num_nodes, cache_size)) {
  (void)auto_reorder;
  (void)verbose;
}

BDD_KBDD_MGR::~BDD_KBDD_MGR() noexcept(false) {
  BDD_KBDD_CORE* core = m_core;
  m_core = nullptr;
  if (core->handles() == 0) {
    delete core;
    return;
  }
  // Handles remain: keep their node store (the last of them frees it) and report the misuse.
  core->orphan();
  static const char* const text = "BDD manager destroyed while handles of it are alive";
  if (std::uncaught_exceptions() > 0) {
    // Already unwinding: record it without throwing a second exception.
    host_record::add_internal_error({text, "BDD", __FILE__, __LINE__});
    return;
  }
  MSG_INTERNAL_ERROR::report(text, "BDD", __FILE__, __LINE__);
}

BDD_KBDD BDD_KBDD_MGR::literal(int i, bool positive) {
  if (i < 0 || i >= BDD_KBDD_CORE::MAX_VARS)
    MSG_INTERNAL_ERROR::report("BDD variable index out of range", "BDD", __FILE__, __LINE__);
  m_core->begin_op();
  // The support computation sizes its flags by the variable count, so a variable must be
  // registered before a node uses it.
  m_core->touch_var(i);
  const int low = positive ? BDD_KBDD_CORE::FALSE_NODE : BDD_KBDD_CORE::TRUE_NODE;
  // The children are opposite terminals: low 0 and high 1 for x_i, low 1 and high 0 for its
  // negation.
  return BDD_KBDD(m_core, m_core->mk(i, low, BDD_KBDD_CORE::TRUE_NODE - low), BDD_KBDD::NODE_TAG{});
}

BDD_KBDD BDD_KBDD_MGR::ithvar(int i) { return literal(i, true); }
BDD_KBDD BDD_KBDD_MGR::nithvar(int i) { return literal(i, false); }
// Terminals are never collected, so no node is made here.
BDD_KBDD BDD_KBDD_MGR::true_bdd() { return BDD_KBDD(m_core, BDD_KBDD_CORE::TRUE_NODE, BDD_KBDD::NODE_TAG{}); }
BDD_KBDD BDD_KBDD_MGR::false_bdd() { return BDD_KBDD(m_core, BDD_KBDD_CORE::FALSE_NODE, BDD_KBDD::NODE_TAG{}); }

int BDD_KBDD_MGR::num_vars() const { return m_core->num_vars(); }
int BDD_KBDD_MGR::num_live_nodes() const { return m_core->live_nodes(); }
int BDD_KBDD_MGR::num_gcs() const { return m_core->num_gcs(); }
void BDD_KBDD_MGR::gc() { m_core->gc(); }

bool BDD_KBDD_MGR::reset() {
  // A surviving handle would keep an index into nodes that the reset discards.
  if (m_core->handles() != 0) return false;
  m_core->reset();
  return true;
}
