// Operator gates (kind 44) with ports by operator port type: 1 select/address, 2 data, 3 outputs.
// Kind 9, multiplexer: s select bits, 2^s data inputs, one output = data[select] (select bit 0 is the
// least significant). Kind 11, address decoder: s address bits and up to 2^s outputs, output w is 1
// when the address equals w.
#pragma once

#include <vector>

#include "cdb_sgate_node.h"

// One port of an operator: its terminals in bit order (inputs for ports 1 and 2, outputs for 3).
class CDB_SGATE_OPER_PORT_ENTRY {
 public:
  explicit CDB_SGATE_OPER_PORT_ENTRY(CDB_OPER_PORT_TYPE type) : m_type(type) {}
  CDB_OPER_PORT_TYPE get_port_type() const { return m_type; }
  int get_width() const {
    return static_cast<int>(m_type == CDB_OPER_PORT_OUTPUT ? m_oterms.size() : m_iterms.size());
  }
  CDB_SGATE_ITERM* get_iterm(int i) const { return i >= 0 && i < (int)m_iterms.size() ? m_iterms[i] : nullptr; }
  CDB_SGATE_OTERM* get_oterm(int i) const { return i >= 0 && i < (int)m_oterms.size() ? m_oterms[i] : nullptr; }
  void set_iterm(int index, CDB_SGATE_ITERM* it);
  void set_oterm(int index, CDB_SGATE_OTERM* ot);

 private:
  CDB_OPER_PORT_TYPE m_type;
  std::vector<CDB_SGATE_ITERM*> m_iterms;
  std::vector<CDB_SGATE_OTERM*> m_oterms;
};

class CDB_SGATE_OPERATOR : public CDB_SGATE_NODE {
 public:
  CDB_SGATE_OPERATOR(std::string name, int oper_type, HDB_INSTANCE_NAME* instance_name = nullptr);
  int get_oper_type() const { return m_oper_type; }

  // The port of that type, made empty on first use.
  CDB_SGATE_OPER_PORT_ENTRY* get_port(int port_type);
  const CDB_SGATE_OPER_PORT_ENTRY* get_port(int port_type) const;
  bool has_port(int port_type) const;
  // Makes `width` new terminals on the port (inputs of type 20 or outputs of type 3), appended.
  CDB_SGATE_OPER_PORT_ENTRY* create_port(int port_type, int width);
  // Appends one new input to an input port and returns it.
  CDB_SGATE_ITERM* insert_unordered_fanin_term(int port_type);
  using CDB_SGATE_NODE::insert_unordered_fanin_term;

 private:
  int m_oper_type;
  std::vector<std::unique_ptr<CDB_SGATE_OPER_PORT_ENTRY>> m_ports;  // by port type 1..3
};
