/*
 * Restores or reapplies atom contents and timing annotations from values saved in each record.
 * Most undo() methods write a saved old value and redo() a new one, so they need no state. The
 * inversion record toggles the live bit, and the re-annotation record acts in only one of the two
 * directions. Parameters that were unset before the edit are cleared again, not just given their
 * old reading.
 */
#include "phopt_ctree_param_records.h"

#include <string>

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_lutmask.h"
#include "fitcc_env.h"
#include "phopt_amu.h"
#include "phopt_msg.h"
#include "tdb_types.h"

namespace {

int id_of(const CDB_ATOM_NODE* atom) { return static_cast<int>(atom->get_id()); }

}  // namespace

void PHOPT_CTREE_LUTMASK_RECORD::undo() {
  // Kept only for show(), so the printed mask is the one in force.
  m_curr = m_old;
  PHOPT_AMU::Get()->set_lutmask_nt(m_atom, m_old);
}

void PHOPT_CTREE_LUTMASK_RECORD::redo() {
  m_curr = m_new;
  PHOPT_AMU::Get()->set_lutmask_nt(m_atom, m_new);
}

void PHOPT_CTREE_LUTMASK_RECORD::show() {
  phopt_msg_debug("Atom %d has its mask set to %s\n", id_of(m_atom),
                  CDB_LUTMASK::get_string_value(CDB_LUTMASK(m_curr, 6), 6).c_str());
}

void PHOPT_CTREE_INVERT_ITERM_RECORD::toggle() {
  // Stands before the write because set_inverted is called directly on the terminal here, not
  // through PHOPT_AMU.
  m_iterm->check_is_modifiable_or_die();
  // Derived from the live bit, not from m_bit: an inverted terminal becomes false on undo and true
  // again on redo. Two undos in a row would cancel out.
  m_bit = !m_iterm->is_inverted();
  m_iterm->set_inverted(m_bit);
}

void PHOPT_CTREE_INVERT_ITERM_RECORD::show() {
  phopt_msg_debug("Inversion bit on iterm %s of ATOM %d has been %s\n", m_iterm->get_wysiwyg_port_name().c_str(),
                  id_of(m_iterm->get_my_node()), m_bit ? "set" : "cleared");
}

void PHOPT_CTREE_SET_ENUM_DATA_RECORD::undo() {
  if (m_had_old)
    FITCC_ENV::get()->get_algorithm_independent_amu()->set_enum_param(m_atom, m_param, m_old);
  else
    m_atom->clear_param(CDB_ATOM_NODE::CDB_PARAM_ENUM_BASE + m_param);
}

void PHOPT_CTREE_SET_ENUM_DATA_RECORD::redo() {
  FITCC_ENV::get()->get_algorithm_independent_amu()->set_enum_param(m_atom, m_param, m_new);
}

void PHOPT_CTREE_SET_ENUM_DATA_RECORD::show() {
  phopt_msg_debug("Defparam %d.%d changed from %d to %d.\n", id_of(m_atom), m_param, m_old, m_new);
}

void PHOPT_CTREE_SET_BOOL_DATA_RECORD::undo() {
  PHOPT_AMU::Get()->set_bool_data_nt(m_atom, m_param, m_old);
  // Clearing has to follow the write, since a write after it would leave the parameter set again.
  if (!m_was_set) m_atom->clear_param(CDB_ATOM_NODE::CDB_PARAM_BOOL_BASE + m_param);
}

// With an old value of false this writes true; no new value is stored because a record exists only
// for a real change.
void PHOPT_CTREE_SET_BOOL_DATA_RECORD::redo() { PHOPT_AMU::Get()->set_bool_data_nt(m_atom, m_param, !m_old); }

void PHOPT_CTREE_SET_BOOL_DATA_RECORD::show() {
  // The host has no user text of parameters yet: the parameter number stands for it.
  const std::string name = std::to_string(m_param);
  phopt_msg_debug("Parameter %s for atom %d changed from %d to %d.\n", name.c_str(), id_of(m_atom), m_old ? 1 : 0,
                  m_old ? 0 : 1);
}

// Reached from undo() when m_undo is set and from redo() otherwise, so the opposite step does
// nothing.
void PHOPT_CTREE_ANNO_RECORD::annotate() { PHOPT_AMU::Get()->annotate_atom_nt(m_atom, m_oterm, m_in, m_out); }

void PHOPT_CTREE_ANNO_RECORD::show() {
  phopt_msg_debug("Annotate atom %d (in=%d out=%d undo=%d)", id_of(m_atom), m_in ? 1 : 0, m_out ? 1 : 0,
                  m_undo ? 1 : 0);
}

void PHOPT_CTREE_DELETE_SLM_DATA_RECORD::undo() { PHOPT_AMU::Get()->restore_slm_data_nt(m_atom, m_data); }

// Does not refill m_data; a later undo still relies on the data given to the constructor.
void PHOPT_CTREE_DELETE_SLM_DATA_RECORD::redo() { PHOPT_AMU::Get()->delete_slm_data_nt(m_atom, nullptr); }

void PHOPT_CTREE_DELETE_SLM_DATA_RECORD::show() { phopt_msg_debug("Delete SLM data from atom %d", id_of(m_atom)); }

void PHOPT_CTREE_SET_ANNO_DELTA_RECORD::undo() {
  PHOPT_AMU_UPKEEP* up = PHOPT_AMU::Get()->upkeep();
  // Writes the saved four-value delta directly, as the two numbers that redo() passes could not
  // express it. Nothing is written while the current annotation is not in use.
  if (up->use_curr_anno()) up->set_annotation_delta(m_node, m_old);
}

void PHOPT_CTREE_SET_ANNO_DELTA_RECORD::redo() {
  PHOPT_AMU::Get()->set_annotation_delta_nt(m_node, m_new_first, m_new_second);
}

void PHOPT_CTREE_SET_ANNO_DELTA_RECORD::show() {
  phopt_msg_debug("Set anno delta [%d,%d] -> [%d,%d] %s", m_old.max_rise, m_old.min_rise, m_new_first, m_new_second,
                  m_node->get_string_name().c_str());
}

// Writes the whole saved delay set, so nothing has to be computed back from the new one.
void PHOPT_CTREE_CELL_ANNO_RECORD::undo() { PHOPT_AMU::Get()->upkeep()->annotate_cell_edge(m_edge, m_old); }

void PHOPT_CTREE_CELL_ANNO_RECORD::redo() { PHOPT_AMU::Get()->upkeep()->annotate_cell_edge(m_edge, m_new); }

void PHOPT_CTREE_CELL_ANNO_RECORD::show() { phopt_msg_debug("Annotate cell edge %d", static_cast<int>(m_edge->get_id())); }
