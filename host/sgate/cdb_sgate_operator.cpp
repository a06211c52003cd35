/*
 * Groups an operator's terminals into ports on top of the flat lists of the base gate. The
 * constructor makes the port entries empty; create_port then makes terminals through the base
 * class, which owns them, and records their pointers in the entry.
 */
#include "cdb_sgate_operator.h"

#include "msg_internal_error.h"

void CDB_SGATE_OPER_PORT_ENTRY::set_iterm(int index, CDB_SGATE_ITERM* it) {
  if (index < 0) MSG_INTERNAL_ERROR::report("index >= 0", "CDB", __FILE__, __LINE__);
  // Skipped positions become null but count towards the width: index 2 on an empty port gives
  // width 3.
  if (index >= static_cast<int>(m_iterms.size())) m_iterms.resize(index + 1, nullptr);
  m_iterms[index] = it;
}

void CDB_SGATE_OPER_PORT_ENTRY::set_oterm(int index, CDB_SGATE_OTERM* ot) {
  if (index < 0) MSG_INTERNAL_ERROR::report("index >= 0", "CDB", __FILE__, __LINE__);
  if (index >= static_cast<int>(m_oterms.size())) m_oterms.resize(index + 1, nullptr);
  m_oterms[index] = ot;
}

CDB_SGATE_OPERATOR::CDB_SGATE_OPERATOR(std::string name, int oper_type, HDB_INSTANCE_NAME* instance_name)
    : CDB_SGATE_NODE(CDB_SGATE_OPERATOR_ENUM, instance_name, std::move(name)), m_oper_type(oper_type) {
  // Entries are pushed in port type order, which get_port relies on when it indexes with port_type
  // - 1.
  for (int t = CDB_OPER_PORT_SELECT; t <= CDB_OPER_PORT_OUTPUT; ++t)
    m_ports.push_back(std::make_unique<CDB_SGATE_OPER_PORT_ENTRY>(static_cast<CDB_OPER_PORT_TYPE>(t)));
}

CDB_SGATE_OPER_PORT_ENTRY* CDB_SGATE_OPERATOR::get_port(int port_type) {
  if (port_type < CDB_OPER_PORT_SELECT || port_type > CDB_OPER_PORT_OUTPUT) return nullptr;
  return m_ports[port_type - 1].get();
}

const CDB_SGATE_OPER_PORT_ENTRY* CDB_SGATE_OPERATOR::get_port(int port_type) const {
  if (port_type < CDB_OPER_PORT_SELECT || port_type > CDB_OPER_PORT_OUTPUT) return nullptr;
  return m_ports[port_type - 1].get();
}

bool CDB_SGATE_OPERATOR::has_port(int port_type) const {
  const CDB_SGATE_OPER_PORT_ENTRY* p = get_port(port_type);
  // Every port entry exists from construction, so only its width tells whether the port is in use.
  return p != nullptr && p->get_width() > 0;
}

CDB_SGATE_OPER_PORT_ENTRY* CDB_SGATE_OPERATOR::create_port(int port_type, int width) {
  CDB_SGATE_OPER_PORT_ENTRY* port = get_port(port_type);
  if (port == nullptr) MSG_INTERNAL_ERROR::report("valid operator port type", "CDB", __FILE__, __LINE__);
  for (int i = 0; i < width; ++i) {
    // Read again on each pass because the set call below widens the port: adding 3 bits to a port
    // of width 2 uses indexes 2, 3 and 4.
    int index = port->get_width();
    // Select and data inputs share DB_IN_DATAIN and both count from 0, so get_iterm_by_type cannot
    // tell them apart; go through the port entry instead.
    if (port_type == CDB_OPER_PORT_OUTPUT)
      port->set_oterm(index, create_output_term(DB_OUT_DATAOUT, index));
    else
      port->set_iterm(index, create_input_term(DB_IN_DATAIN, index));
  }
  return port;
}

CDB_SGATE_ITERM* CDB_SGATE_OPERATOR::insert_unordered_fanin_term(int port_type) {
  if (port_type == CDB_OPER_PORT_OUTPUT) MSG_INTERNAL_ERROR::report("input port", "CDB", __FILE__, __LINE__);
  CDB_SGATE_OPER_PORT_ENTRY* port = create_port(port_type, 1);
  // create_port appended at the end, so the last position holds the new input.
  return port->get_iterm(port->get_width() - 1);
}
