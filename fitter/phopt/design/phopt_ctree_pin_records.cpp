/*
 * Switches a timing node's input terminal or a terminal's port between the old and new values held
 * in the record. Neither record tracks its state, because each direction writes a fixed value.
 */
#include "phopt_ctree_pin_records.h"

#include "cdb_atom_iterm.h"
#include "phopt_amu.h"
#include "phopt_msg.h"
#include "tdb_types.h"

namespace {

// "DATAA" .. "DATAH" for port types 12 to 19.
const char* port_text(int port) {
  static const char* const k_names[] = {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF", "DATAG", "DATAH"};
  // The range is tested before indexing: port 14 gives entry 2, DATAC, while 11 or 20 gives the
  // fallback text.
  return port >= 12 && port <= 19 ? k_names[port - 12] : "UNKNOW";
}

}  // namespace

void PHOPT_CTREE_SET_ITERM_RECORD::undo() { m_node->set_iterm(m_old); }

void PHOPT_CTREE_SET_ITERM_RECORD::redo() { m_node->set_iterm(m_new); }

void PHOPT_CTREE_SET_ITERM_RECORD::show() {
  // The new terminal may be null, which prints as an empty name.
  phopt_msg_debug("Node %d set iterm %s", static_cast<int>(m_node->get_id()),
                  m_new ? m_new->get_wysiwyg_port_name().c_str() : "");
}

void PHOPT_CTREE_SET_IPORT_RECORD::undo() { PHOPT_AMU::Get()->set_iport_nt(m_iterm, m_old); }

void PHOPT_CTREE_SET_IPORT_RECORD::redo() { PHOPT_AMU::Get()->set_iport_nt(m_iterm, m_new); }

void PHOPT_CTREE_SET_IPORT_RECORD::show() {
  phopt_msg_debug("iterm: %s,  org_pt: %s,  new_pt: %s", m_iterm->get_wysiwyg_port_name().c_str(), port_text(m_old),
                  port_text(m_new));
}
