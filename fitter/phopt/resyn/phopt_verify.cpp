/*
 * Expands the root of each list into a BDD, then substitutes the other LUTs one at a time through
 * compose_node. Both sides share the manager and variable table that init builds and cleanup
 * frees. A LUT can be substituted only once its variable is in the table, so both walks go from
 * consumer to driver.
 */
#include "phopt_verify.h"

#include "phopt_assert.h"
#include "phopt_msg.h"

void PHOPT_VERIFY::init() {
  cleanup();
  m_mgr = new BDD_KBDD_MGR(100, 50000, 1000, false, false);
  m_mgr->disable_reorder();
  m_vars = new PHOPT_VARS(nullptr, m_mgr, 0, false);
}

void PHOPT_VERIFY::cleanup() {
  // Deleting null does nothing, so init, verify and the destructor can each call this.
  delete m_vars;
  m_vars = nullptr;
  delete m_mgr;
  m_mgr = nullptr;
}

BDD_KBDD PHOPT_VERIFY::compose_node(const BDD_KBDD& f, CDB_ATOM_NODE* node, const char* label) {
  if (m_verbosity) m_vars->show_lut_config(node, label);
  PHOPT_RESYN_VAR* v = m_vars->find_var(node);
  // The caller's handles go before the destructor frees the manager.
  if (!v) PHOPT_INTERNAL_ERROR("v");
  const int id = v->m_id;
  const BDD_KBDD g = m_vars->expand_node(node);
  return f.Compose(g, id);
}

bool PHOPT_VERIFY::verify(const std::vector<CDB_ATOM_NODE*>& old_atoms, const std::vector<CDB_ATOM_NODE*>& new_atoms) {
  if (old_atoms.empty() || new_atoms.empty()) return false;
  init();
  bool equal = false;
  {
    BDD_KBDD f1 = m_vars->expand_node(old_atoms[0]);
    if (m_verbosity) m_vars->show_lut_config(old_atoms[0], "ROOT NODE");
    for (size_t i = 1; i < old_atoms.size(); ++i) f1 = compose_node(f1, old_atoms[i], "EXPAND NODE");

    CDB_ATOM_NODE* new_root = new_atoms.back();
    BDD_KBDD f2 = m_vars->expand_node(new_root);
    if (m_verbosity) m_vars->show_lut_config(new_root, "NEW LUT");
    // The root is last, so this walks backwards: with three entries, entry 1 and then entry 0; a
    // single entry skips the loop.
    for (size_t i = new_atoms.size() - 1; i-- > 0;) f2 = compose_node(f2, new_atoms[i], "NEW LUT");

    // On one manager, equal functions reduce to the same diagram.
    equal = f1 == f2;
    if (!equal) {
      phopt_msg_debug("Verification FAILED");
      phopt_msg_debug("fn1 support:");
      m_vars->show_support(f1);
      phopt_msg_debug("fn2 support:");
      m_vars->show_support(f2);
    } else if (m_verbosity) {
      phopt_msg_debug("Verification SUCCEEDED");
      m_vars->show_support(f1);
    }
  }
  // The handles above are gone before the manager is destroyed.
  cleanup();
  if (!equal) PHOPT_INTERNAL_ERROR("ret");
  return true;
}
