// A component instance (kind 43): a component type number, integer and text parameters by name, and
// named bit-indexed input and output ports. The component builder fills it; the netlist owns it.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "cdb_sgate_node.h"

// Component kinds passed to the component builder.
enum CDB_SGATE_COMPONENT_TYPE : int {
  CDB_SGATE_COMPONENT_ORVSYNCRAM = 2,
  CDB_SGATE_COMPONENT_ORVDPRAM = 3,
  CDB_SGATE_COMPONENT_LPM_ROM = 4,
  CDB_SGATE_COMPONENT_ORVSHIFT_TAPS = 5,
  CDB_SGATE_COMPONENT_ORVSYNCRAM_2 = 7,
};

class CDB_SGATE_COMPONENT : public CDB_SGATE_NODE {
 public:
  CDB_SGATE_COMPONENT(HDB_INSTANCE_NAME* name, int component_type, std::string text = "");
  int get_component_type() const { return m_component_type; }

  void set_int_parameter(const std::string& name, long long value) { m_int_params[name] = value; }
  void set_string_parameter(const std::string& name, const std::string& value) { m_string_params[name] = value; }
  const std::map<std::string, long long>& get_int_parameters() const { return m_int_params; }
  const std::map<std::string, std::string>& get_string_parameters() const { return m_string_params; }
  bool has_parameter(const std::string& name) const {
    return m_int_params.count(name) != 0 || m_string_params.count(name) != 0;
  }

  // The input of port `name` bit `bit`, made (unconnected, type 20) on first use.
  CDB_SGATE_ITERM* get_or_create_port_input(const std::string& name, int bit);
  CDB_SGATE_ITERM* find_port_input(const std::string& name, int bit) const;
  CDB_SGATE_OTERM* get_or_create_port_output(const std::string& name, int bit);
  CDB_SGATE_OTERM* find_port_output(const std::string& name, int bit) const;
  // Port bits in name and bit order.
  const std::map<std::pair<std::string, int>, CDB_SGATE_ITERM*>& get_port_inputs() const { return m_inputs; }
  const std::map<std::pair<std::string, int>, CDB_SGATE_OTERM*>& get_port_outputs() const { return m_outputs; }

 private:
  int m_component_type;
  std::map<std::string, long long> m_int_params;
  std::map<std::string, std::string> m_string_params;
  std::map<std::pair<std::string, int>, CDB_SGATE_ITERM*> m_inputs;
  std::map<std::pair<std::string, int>, CDB_SGATE_OTERM*> m_outputs;
};
