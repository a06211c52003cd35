/*
 * Copies the name, port type and port index out of a terminal, so the result outlives the atom.
 */
#include "cdb_atom_logical_port.h"

#include "cdb_atom_node.h"

CDB_ATOM_LOGICAL_PORT cdb_get_logical_port(const CDB_ATOM_ITERM* iterm) {
  CDB_ATOM_LOGICAL_PORT port;
  port.m_atom_name = iterm->get_my_node()->get_name();
  port.m_port_type = iterm->get_port_type();
  port.m_port_index = iterm->get_port_index();
  return port;
}
