// The component builder: memory component instances made from synthesis gates, their parameters,
// and their ports driven from old inputs' sources and feeding old outputs' loads. Every parameter
// and port name is checked against the component's list (rtl_component_catalog.h); an unknown name,
// a port used in the wrong direction or an unknown component type is an internal error (module
// "RTL").
//
// Components are RTL_COMPONENT objects (a CDB_SGATE_COMPONENT that also keeps its parameters in the
// order they were set and the port-ignore value each port was connected with); the caller adds them
// to the netlist, which owns them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cdb_sgate_component.h"
#include "rtl_component_catalog.h"

class BASEX_ELABORATE_INFO;
class CMP_FACADE;

class RTL_COMPONENT : public CDB_SGATE_COMPONENT {
 public:
  RTL_COMPONENT(HDB_INSTANCE_NAME* name, const RTL_COMPONENT_KIND* kind, std::string text, bool flag);
  const RTL_COMPONENT_KIND* get_kind() const { return m_kind; }
  const char* get_component_name() const { return m_kind->name; }
  // The flag the component was created with.
  bool get_create_flag() const { return m_flag; }
  // Parameters in the order they were first set, with their current values as text.
  std::vector<std::pair<std::string, std::string>> get_parameters_in_order() const;
  std::string get_parameter_text(const std::string& name) const;
  void note_parameter(const std::string& name);
  // The port-ignore value an input bit was connected with (-1: never connected).
  int get_port_ignore(const std::string& port, int bit) const;
  void note_port_ignore(const std::string& port, int bit, int ignore);

 private:
  const RTL_COMPONENT_KIND* m_kind;
  bool m_flag;
  std::vector<std::string> m_parameter_order;
  std::vector<std::pair<std::pair<std::string, int>, int>> m_ignores;
};

// Makes a component of that type named after the name node: its own name is the name node's name
// with "_rtl_<n>" appended; when the name node has an instance name in a netlist, the component gets
// an instance name next to it ("<name>_rtl_<n>", n the first free number, the location copied, the
// unit name the component's). The flag is kept for inspection. The elaboration information and
// facade are accepted for the host's signature.
CDB_SGATE_COMPONENT* rtl_create_component_instance(BASEX_ELABORATE_INFO* elab, CMP_FACADE* facade,
                                                   CDB_SGATE_NODE* name_node, int component_type, bool flag);

void rtl_set_component_int_parameter(CDB_SGATE_COMPONENT* component, BASEX_ELABORATE_INFO* elab,
                                     const std::string& name, long long value);
void rtl_set_component_string_parameter(CDB_SGATE_COMPONENT* component, BASEX_ELABORATE_INFO* elab,
                                        const std::string& name, const std::string& value);

// Drives bit `index` of input port `port` (bit 0 when is_bus is 0) from the source of `old`: the
// same driving output with the same inversion, or the same constant. Returns the component's input,
// or null when nothing was connected: `old` is null or carries no value, or the port-ignore value
// says the constant is the port's idle value (1: a clear tied to 0; 2: a clock enable tied to 1).
// Port-ignore value 0 always connects.
CDB_SGATE_ITERM* rtl_connect_iterm_source_to_component(BASEX_ELABORATE_INFO* elab, CDB_SGATE_ITERM* old,
                                                       CDB_SGATE_COMPONENT* component, const std::string& port,
                                                       int ignore, int is_bus, int index);

// Moves every load of `old` (in order, with its inversion) to bit `index` of output port `port`
// (bit 0 when is_bus is 0); returns that output. A null `old` only makes the output.
CDB_SGATE_OTERM* rtl_component_output_adopt_fanouts(BASEX_ELABORATE_INFO* elab, CDB_SGATE_OTERM* old,
                                                     CDB_SGATE_COMPONENT* component, const std::string& port,
                                                     int is_bus, int index);

// What the builder made, for tests and reports: one record per component, in creation order.
struct RTL_COMPONENT_RECORD {
  int type = 0;
  std::string component_name;  // "orvsyncram", ...
  std::string name;            // own name
  std::string path;            // instance path, "" without an instance name
};
std::vector<RTL_COMPONENT_RECORD> rtl_created_components();
