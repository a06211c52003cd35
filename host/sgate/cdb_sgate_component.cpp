/*
 * Creates a component's port terminals on demand and finds them again by port name and bit. The
 * get_or_create calls add a terminal the first time and return the same one afterwards; the find
 * calls only look.
 */
#include "cdb_sgate_component.h"

CDB_SGATE_COMPONENT::CDB_SGATE_COMPONENT(HDB_INSTANCE_NAME* name, int component_type, std::string text)
    : CDB_SGATE_NODE(CDB_SGATE_COMPONENT_ENUM, name, std::move(text)), m_component_type(component_type) {}

CDB_SGATE_ITERM* CDB_SGATE_COMPONENT::get_or_create_port_input(const std::string& name, int bit) {
  // operator[] inserts a null entry for a new key, which is filled through the reference.
  auto& slot = m_inputs[{name, bit}];
  if (slot == nullptr) slot = create_input_term(DB_IN_DATAIN, bit);
  return slot;
}

CDB_SGATE_ITERM* CDB_SGATE_COMPONENT::find_port_input(const std::string& name, int bit) const {
  // Uses find, so a failed lookup leaves no null entry in the map.
  auto i = m_inputs.find({name, bit});
  return i == m_inputs.end() ? nullptr : i->second;
}

CDB_SGATE_OTERM* CDB_SGATE_COMPONENT::get_or_create_port_output(const std::string& name, int bit) {
  auto& slot = m_outputs[{name, bit}];
  if (slot == nullptr) slot = create_output_term(DB_OUT_DATAOUT, bit);
  return slot;
}

CDB_SGATE_OTERM* CDB_SGATE_COMPONENT::find_port_output(const std::string& name, int bit) const {
  auto i = m_outputs.find({name, bit});
  return i == m_outputs.end() ? nullptr : i->second;
}
