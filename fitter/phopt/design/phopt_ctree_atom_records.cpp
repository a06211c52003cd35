/*
 * Undo records for atoms and their iterms that put off the real deletion until the record itself
 * is destroyed. Until then an undone creation or an applied deletion only parks the atom, so undo
 * and redo can switch it back. The iterm record also observes atom deletions, because its atom may
 * go first.
 */
#include "phopt_ctree_atom_records.h"

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "fitcc_env.h"
#include "msg_internal_error.h"
#include "phopt_amu.h"
#include "phopt_msg.h"

// State 1 means the atom is parked: it is unparked, then deleted for good. In other states the
// atom stays in the design.
PHOPT_CTREE_ATOM_RECORD::~PHOPT_CTREE_ATOM_RECORD() noexcept(false) {
  if (m_state != 1) return;
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  amu->unpark_node(m_atom);
  amu->delete_node_nt(m_atom);
}

void PHOPT_CTREE_ATOM_RECORD::undo() {
  // The kind doubles as the state after undo: an undone creation (kind 1) leaves the atom parked,
  // state 1, and an undone deletion (kind 0) leaves it present, state 0.
  m_state = m_kind;
  if (m_kind == 1)
    PHOPT_AMU::Get()->park_node(m_atom);
  else
    PHOPT_AMU::Get()->unpark_node(m_atom);
}

void PHOPT_CTREE_ATOM_RECORD::redo() {
  if (m_kind == 1) {
    m_state = 0;
    PHOPT_AMU::Get()->unpark_node(m_atom);
  } else {
    m_state = 1;
    PHOPT_AMU::Get()->park_node(m_atom);
  }
}

void PHOPT_CTREE_ATOM_RECORD::show() {
  phopt_msg_debug("Atom %d has been %s\n", static_cast<int>(m_atom->get_id()), m_state == 1 ? "deleted" : "created");
}

PHOPT_CTREE_DELETE_ITERM_RECORD::PHOPT_CTREE_DELETE_ITERM_RECORD(CDB_ATOM_ITERM* iterm)
    : m_iterm(iterm), m_atom(iterm->get_my_node()) {
  FITCC_ENV::get()->get_algorithm_independent_amu()->attach_observer(this);
}

PHOPT_CTREE_DELETE_ITERM_RECORD::~PHOPT_CTREE_DELETE_ITERM_RECORD() noexcept(false) {
  // Detached first, so no callback can reach this record during or after its destruction.
  FITCC_ENV::get()->get_algorithm_independent_amu()->detach_observer(this);
  if (m_atom && m_state == DISCONNECT) PHOPT_AMU::Get()->delete_iterm_nt(m_iterm);
}

void PHOPT_CTREE_DELETE_ITERM_RECORD::show() {
  if (!m_atom) return;
  phopt_msg_debug("Iterm %s has been %s ATOM %d\n", m_iterm->get_wysiwyg_port_name().c_str(),
                  m_state == DISCONNECT ? "disconnected from" : "connected to", static_cast<int>(m_atom->get_id()));
}

void PHOPT_CTREE_DELETE_ITERM_RECORD::delete_atom_callback(CDB_ATOM_NODE* atom) {
  if (atom != m_atom) return;
  if (m_state != DISCONNECT) MSG_INTERNAL_ERROR::report("m_state == DISCONNECT", "PHOPT", __FILE__, __LINE__);
  // With both pointers cleared, the destructor and show skip the iterm.
  m_iterm = nullptr;
  m_atom = nullptr;
}
