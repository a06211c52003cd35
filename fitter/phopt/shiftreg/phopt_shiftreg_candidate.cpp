/*
 * Derives the second register and the output driving the last register from the netlist at the
 * moment of the call, so both are snapshots that do not follow later edits.
 */
#include "phopt_shiftreg_candidate.h"

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_assert.h"

void PHOPT_SHIFTREG_CANDIDATE::set_first_dff(CDB_ATOM_NODE* first) {
  m_first_dff = first;
  m_second_dff = nullptr;
  const CDB_ATOM_OTERM* q = first ? first->get_output_term_by_type(DB_REGOUT) : nullptr;
  // With several loads there is no single successor, so the second register stays null.
  if (q && q->get_fanout_count(CDB_TRAVERSE::LOCAL) == 1) {
    CDB_ATOM_NODE* next = q->get_first_fanout(CDB_TRAVERSE::LOCAL)->get_my_node();
    m_second_dff = next->is_ff() ? next : nullptr;
  }
}

void PHOPT_SHIFTREG_CANDIDATE::set_oterm_driving_last_dff() {
  m_oterm_driving_last_dff = nullptr;
  // Cleared above first, so a list of no taps or several leaves null and no earlier result.
  if (m_tap_oterm_vec.size() != 1) return;
  CDB_ATOM_OTERM* q = m_tap_oterm_vec.front();
  if (!q) PHOPT_INTERNAL_ERROR("q_oterm != 0");
  const CDB_ATOM_ITERM* d = q->get_my_node()->get_input_term_by_type(DB_FF_DATA);
  if (!(cdb_is_connected(d) && !d->is_vcc_or_gnd()))
    PHOPT_INTERNAL_ERROR("cdb_is_connected(iterm) && !iterm->is_vcc_or_gnd()");
  CDB_ATOM_OTERM* src = d->get_source(CDB_TRAVERSE::LOCAL);
  if (!src->get_my_node()->is_ff()) PHOPT_INTERNAL_ERROR("oterm->get_my_node()->is_ff()");
  m_oterm_driving_last_dff = src;
}

void PHOPT_SHIFTREG_CANDIDATE::set_tap_oterm_vec(const std::vector<CDB_ATOM_OTERM*>& taps) {
  m_tap_oterm_vec = taps;
  // Runs after the copy because it reads the stored list.
  set_oterm_driving_last_dff();
}
