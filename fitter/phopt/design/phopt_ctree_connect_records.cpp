/*
 * Takes connection edits back and applies them again by calling the PHOPT_AMU functions with the
 * terminals and settings stored in each record. A record is built for an edit already in force, so
 * undo() is expected first and redo() only after it. Records whose destructor depends on the
 * outcome track it in m_state or m_applied. On a place-fixup recompile, a connect, duplication or
 * input roll still in force at destruction vetoes preserved routing; a duplication left undone
 * deletes its duplicate atom in either mode.
 */
#include "phopt_ctree_connect_records.h"

#include "amm_atom_mod_utility.h"
#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "fitcc_env.h"
#include "msg_internal_error.h"
#include "phopt_amu.h"
#include "phopt_msg.h"
#include "rapid_recompile_op.h"

namespace {

// The value -1 stands for a missing driver terminal, as with a load tied to VCC or GND, so the
// debug lines can print it like an id.
int atom_id(const CDB_ATOM_OTERM* oterm) { return oterm ? static_cast<int>(oterm->get_my_node()->get_id()) : -1; }

}  // namespace

// Starts in the state the finished edit left behind: a connect gets m_state 0 and m_op 1, a
// disconnect m_state 1 and m_op 0.
PHOPT_CTREE_CONNECT_RECORD::PHOPT_CTREE_CONNECT_RECORD(const PHOPT_AMU_CONNECTION& bcnct, bool refresh, bool is_connect)
    : m_refresh(refresh),
      m_is_connect(is_connect),
      m_state(is_connect ? 0 : 1),
      m_op(is_connect ? 1 : 0),
      m_conn(bcnct) {
  // Checked before registering: a record that fails here is never destroyed, so it must not be
  // left on the host's observer list.
  if (bcnct.iterm == nullptr) MSG_INTERNAL_ERROR::report("bcnct.iterm != nullptr", "PHOPT", __FILE__, __LINE__);
  // In other modes m_driver_oterm stays null, which alone keeps the destructor from vetoing
  // anything.
  if (PHOPT_AMU::Get()->upkeep()->is_recompile_place_fixup()) {
    m_driver_oterm = bcnct.oterm;
    FITCC_ENV::get()->get_algorithm_independent_amu()->attach_observer(this);
    m_observing = true;
  }
}

PHOPT_CTREE_CONNECT_RECORD::~PHOPT_CTREE_CONNECT_RECORD() noexcept(false) {
  // Goes by m_observing and not by the recompile mode, so it matches what the constructor did.
  // Without it the host would keep a pointer to a destroyed record.
  if (m_observing) FITCC_ENV::get()->get_algorithm_independent_amu()->detach_observer(this);
  PHOPT_AMU_UPKEEP* up = PHOPT_AMU::Get()->upkeep();
  // The driver is null if its atom was deleted meanwhile, and an undone connect has m_state 1, so
  // neither reaches the veto.
  if (m_driver_oterm && m_is_connect && m_state == 0 && up->is_recompile_place_fixup())
    up->veto_route_preservation(m_driver_oterm->get_my_node());
}

void PHOPT_CTREE_CONNECT_RECORD::make(bool connect) {
  if (connect) {
    // connect_nt takes a pointer, so it works on a copy and m_conn stays as recorded for later
    // calls.
    PHOPT_AMU_CONNECTION copy = m_conn;
    PHOPT_AMU::Get()->connect_nt(&copy, m_refresh);
  } else {
    PHOPT_AMU::Get()->disconnect_nt(m_conn.iterm, nullptr);
  }
}

void PHOPT_CTREE_CONNECT_RECORD::undo() {
  // The operation code doubles as the state after undo: a connect (1) ends disconnected (1), a
  // disconnect (0) ends connected (0).
  m_state = m_op;
  make(m_op == 0);
}

void PHOPT_CTREE_CONNECT_RECORD::redo() {
  m_state = m_op == 1 ? 0 : 1;
  make(m_op == 1);
}

// Clears the driver so that the destructor does not ask a terminal of a deleted atom for its node.
void PHOPT_CTREE_CONNECT_RECORD::delete_atom_callback(CDB_ATOM_NODE* atom) {
  if (m_driver_oterm && m_driver_oterm->get_my_node() == atom) m_driver_oterm = nullptr;
}

void PHOPT_CTREE_CONNECT_RECORD::show() {
  std::string driver = m_conn.oterm ? m_conn.oterm->get_wysiwyg_port_name()
                       : m_conn.vcc ? "VCC"
                       : m_conn.gnd ? "GND"
                                    : "Unknown";
  phopt_msg_debug("Driver pin %s (ATOM %d) is %s load pin %s (ATOM %d)\n", driver.c_str(), atom_id(m_conn.oterm),
                  m_state == 1 ? "disconnected from" : "connected to", m_conn.iterm->get_wysiwyg_port_name().c_str(),
                  static_cast<int>(m_conn.iterm->get_my_node()->get_id()));
}

// The recorded timing nodes are handed over only in this direction; redo() passes null. m_curr
// serves show() alone, which then names the driver now in force.
void PHOPT_CTREE_CHANGE_ITERMS_SRC_RECORD::undo() {
  m_curr = m_old;
  PHOPT_AMU::Get()->change_iterms_source_nt(m_iterms, m_old, &m_old_nodes);
}

void PHOPT_CTREE_CHANGE_ITERMS_SRC_RECORD::redo() {
  m_curr = m_new;
  PHOPT_AMU::Get()->change_iterms_source_nt(m_iterms, m_new, nullptr);
}

void PHOPT_CTREE_CHANGE_ITERMS_SRC_RECORD::show() {
  phopt_msg_debug("Current driver set to %s for the following iterms:",
                  m_curr ? m_curr->get_wysiwyg_port_name().c_str() : "");
  for (CDB_ATOM_ITERM* t : m_iterms) phopt_msg_debug("%s", t->get_wysiwyg_port_name().c_str());
}

PHOPT_CTREE_DUP_OTERM_RECORD::~PHOPT_CTREE_DUP_OTERM_RECORD() noexcept(false) {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  if (m_applied) {
    if (amu->upkeep()->is_recompile_place_fixup()) amu->upkeep()->veto_fanin_route_preservation(m_dup->get_my_node());
  } else {
    // undo() leaves the duplicate in place so that redo() can move the loads onto it again. It can
    // go only here, when no redo can follow.
    amu->delete_node_nt(m_dup->get_my_node());
  }
}

void PHOPT_CTREE_DUP_OTERM_RECORD::undo() {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  for (CDB_ATOM_ITERM* l : m_loads) amu->move_load_nt(m_oterm, l);
  // Runs after the loop, when all listed loads are back on m_oterm, and covers just those loads.
  amu->upkeep()->annotate_output_edge_delays(m_oterm->get_my_node(), nullptr, &m_loads);
  m_applied = false;
}

void PHOPT_CTREE_DUP_OTERM_RECORD::redo() {
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  for (CDB_ATOM_ITERM* l : m_loads) amu->move_load_nt(m_dup, l);
  amu->upkeep()->annotate_output_edge_delays(m_dup->get_my_node(), nullptr, &m_loads);
  m_applied = true;
}

void PHOPT_CTREE_DUP_OTERM_RECORD::show() {
  phopt_msg_debug("Dup atom %d -> %d and move %d loads", atom_id(m_oterm), atom_id(m_dup),
                  static_cast<int>(m_loads.size()));
}

// The loads come back with the delays their old connections had: the host's for a placed pair, the
// annotation's estimate where it estimates the load's pin.
void PHOPT_CTREE_MOVE_ALL_LOADS_RECORD::undo() { PHOPT_AMU::Get()->move_loads_nt(m_from, m_loads, true); }

// Needs no load list, because redo starts from the state before the edit, where m_from has its
// loads again. m_loads is for undo() only.
void PHOPT_CTREE_MOVE_ALL_LOADS_RECORD::redo() { PHOPT_AMU::Get()->move_all_loads_nt(m_from, m_to); }

void PHOPT_CTREE_MOVE_ALL_LOADS_RECORD::show() {
  phopt_msg_debug("Move loads from atom %d to atom %d", atom_id(m_from), atom_id(m_to));
}

PHOPT_CTREE_ROLL_CONNECT_RECORD::~PHOPT_CTREE_ROLL_CONNECT_RECORD() noexcept(false) {
  if (!m_applied || !PHOPT_AMU::Get()->upkeep()->is_recompile_place_fixup()) return;
  // The atom's location is read at destruction, so a move made after the roll is taken into
  // account.
  const unsigned loc = m_iterm->get_my_node()->get_location_index();
  // An atom without a legal location is ruled out before its index reaches the recompile
  // functions.
  if (loc != DEV_ILLEGAL_GLOBAL_ID && RAPID_RECOMPILE_OP::is_candidate_for_routing_preservation(loc))
    RAPID_RECOMPILE_OP::set_veto_routing_preservation(loc);
}

// Source, bp and flag each have an old and a new value; m_set_flag and m_verbose are the same in
// both directions.
void PHOPT_CTREE_ROLL_CONNECT_RECORD::undo() {
  m_applied = false;
  PHOPT_AMU::Get()->roll_connect_nt(m_old_src, m_old_bp, m_iterm, m_old_flag, m_set_flag, m_verbose);
}

void PHOPT_CTREE_ROLL_CONNECT_RECORD::redo() {
  m_applied = true;
  PHOPT_AMU::Get()->roll_connect_nt(m_new_src, m_new_bp, m_iterm, m_new_flag, m_set_flag, m_verbose);
}

void PHOPT_CTREE_ROLL_CONNECT_RECORD::show() {
  phopt_msg_debug("Roll connect %s to source %d", m_iterm->get_wysiwyg_port_name().c_str(), atom_id(m_new_src));
}
