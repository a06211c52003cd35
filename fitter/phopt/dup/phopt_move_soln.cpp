/*
 * Applies a chosen move by breaking up SLMs and then setting the target LAB and coordinates on the
 * atom and its partner, and on commit enters the same atoms in the blacklist if the settings ask
 * for it.
 */
#include "phopt_move_soln.h"

#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_apply.h"
#include "phopt_loc_eval.h"

PHOPT_MOVE_SOLN::PHOPT_MOVE_SOLN(CDB_ATOM_OTERM* oterm, CDB_ATOM_OTERM* partner, const PHOPT_LOC_SOLN& loc,
                                 const PHOPT_LOC_EVAL* evaluator, bool check)
    : m_move_oterm(oterm),
      m_partner(partner),
      m_evaluator(check && !partner && evaluator ? std::make_unique<PHOPT_LOC_EVAL>(*evaluator) : nullptr),
      m_margin(loc.margin),
      m_cluster(loc.cluster),
      m_x(loc.x),
      m_y(loc.y) {}

// Defined here because destroying the unique_ptr needs the complete evaluator type, which the
// header only declares.
PHOPT_MOVE_SOLN::~PHOPT_MOVE_SOLN() = default;

bool PHOPT_MOVE_SOLN::implement() {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  CDB_ATOM_NODE* atom = m_move_oterm->get_my_node();
  const float x = static_cast<float>(m_x), y = static_cast<float>(m_y);
  amu->break_up_slm(atom, true, true);
  // Both atoms receive the same LAB and coordinates, which keeps the packed pair together.
  if (m_partner) {
    CDB_ATOM_NODE* other = m_partner->get_my_node();
    amu->break_up_slm(other, true, true);
    amu->set_location(atom, m_cluster, x, y, true);
    amu->set_location(other, m_cluster, x, y, true);
  } else {
    amu->set_location(atom, m_cluster, x, y, true);
  }
  if (m_evaluator) m_evaluator->check(atom);
  return true;
}

void PHOPT_MOVE_SOLN::commit() {
  // Without an owning engine there is no blacklist to fill.
  if (!m_apply || !m_apply->get_settings().use_bump_blacklist) return;
  m_apply->add_to_bump_blacklist(m_move_oterm->get_my_node());
  if (m_partner) m_apply->add_to_bump_blacklist(m_partner->get_my_node());
}
