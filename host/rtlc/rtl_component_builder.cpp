/*
 * Creates memory components and wires them in place of synthesis gates, checking each request
 * against the catalog entry stored in the component. A caller first creates the component, then
 * sets parameters, connects inputs from old gate inputs and lets outputs take over old loads;
 * these later calls fail on a component that was not created here. Creation also logs a record in
 * one shared, locked list that a test reset empties. Setters and connectors do not take that lock.
 */
#include "rtl_component_builder.h"

#include <algorithm>
#include <mutex>

#include "cdb_sgate_netlist.h"
#include "host_test.h"
#include "msg_internal_error.h"

namespace {

// The lock guards both the record list and the counter, which creation, listing and the test reset
// share.
struct CREATED {
  std::mutex lock;
  std::vector<RTL_COMPONENT_RECORD> records;
  int unnamed = 0;  // components outside a netlist's name space, numbered in creation order
};

void reset_created();

CREATED& created() {
  static CREATED c;
  // The static initialiser registers the reset hook a single time, on first use, even when several
  // threads arrive together.
  static const bool s_hooked = (host_test::add_reset_hook(&reset_created), true);
  (void)s_hooked;
  return c;
}

void reset_created() {
  CREATED& c = created();
  std::lock_guard<std::mutex> g(c.lock);
  c.records.clear();
  c.unnamed = 0;
}

// Callers count on this not returning: checked, for one, goes straight on to use the pointer it
// has just tested.
[[noreturn]] void fail(const std::string& text) { MSG_INTERNAL_ERROR::report(text.c_str(), "RTL", __FILE__, __LINE__); }

RTL_COMPONENT* checked(CDB_SGATE_COMPONENT* component) {
  if (component == nullptr) fail("component != NULL");
  auto* c = dynamic_cast<RTL_COMPONENT*>(component);
  if (c == nullptr) fail("component was not made by rtl_create_component_instance");
  return c;
}

void check_parameter(const RTL_COMPONENT* c, const std::string& name) {
  if (!c->get_kind()->has_parameter(name))
    fail("unknown parameter \"" + name + "\" of component " + c->get_component_name());
}

}  // namespace

RTL_COMPONENT::RTL_COMPONENT(HDB_INSTANCE_NAME* name, const RTL_COMPONENT_KIND* kind, std::string text, bool flag)
    : CDB_SGATE_COMPONENT(name, kind->type, std::move(text)), m_kind(kind), m_flag(flag) {}

// A name set again keeps its first place: setting WIDTH_A, WIDTH_B, WIDTH_A gives the order
// WIDTH_A, WIDTH_B. Only names are stored, so the listing reads the values later from the
// parameter maps.
void RTL_COMPONENT::note_parameter(const std::string& name) {
  if (std::find(m_parameter_order.begin(), m_parameter_order.end(), name) == m_parameter_order.end())
    m_parameter_order.push_back(name);
}

std::string RTL_COMPONENT::get_parameter_text(const std::string& name) const {
  auto i = get_int_parameters().find(name);
  // The integer map is asked first; a name found in neither map gives an empty text.
  if (i != get_int_parameters().end()) return std::to_string(i->second);
  auto s = get_string_parameters().find(name);
  return s == get_string_parameters().end() ? std::string() : s->second;
}

std::vector<std::pair<std::string, std::string>> RTL_COMPONENT::get_parameters_in_order() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& n : m_parameter_order) out.emplace_back(n, get_parameter_text(n));
  return out;
}

int RTL_COMPONENT::get_port_ignore(const std::string& port, int bit) const {
  for (const auto& [key, ignore] : m_ignores)
    if (key.first == port && key.second == bit) return ignore;
  return -1;
}

// Connecting a bit again overwrites its entry, so the list holds one entry per port and bit and
// get_port_ignore can stop at the first match.
void RTL_COMPONENT::note_port_ignore(const std::string& port, int bit, int ignore) {
  for (auto& [key, value] : m_ignores)
    if (key.first == port && key.second == bit) {
      value = ignore;
      return;
    }
  m_ignores.push_back({{port, bit}, ignore});
}

CDB_SGATE_COMPONENT* rtl_create_component_instance(BASEX_ELABORATE_INFO*, CMP_FACADE*, CDB_SGATE_NODE* name_node,
                                                   int component_type, bool flag) {
  const RTL_COMPONENT_KIND* kind = rtl_get_component_kind(component_type);
  if (kind == nullptr) fail("unknown component type " + std::to_string(component_type));
  if (name_node == nullptr) fail("name_node != NULL");
  HDB_INSTANCE_NAME* base = name_node->get_instance_name();
  CDB_SGATE_NETLIST* netlist = name_node->get_netlist();
  std::string base_text = base != nullptr ? base->get_name() : name_node->get_name();
  if (base_text.empty()) base_text = kind->name;
  HDB_INSTANCE_NAME* instance = nullptr;
  std::string text;
  CREATED& c = created();
  // Held over both the search for a free number and the creation of the name, so two concurrent
  // calls cannot settle on the same one.
  std::lock_guard<std::mutex> g(c.lock);
  if (base != nullptr && netlist != nullptr) {
    HDB_SGATE_NAME_TABLE& table = netlist->get_name_table();
    // Numbers are tried from 0 among names under the same parent: with ram_rtl_0 and ram_rtl_1
    // taken, a name node called ram gives ram_rtl_2.
    for (int n = 0;; ++n) {
      text = base_text + "_rtl_" + std::to_string(n);
      if (table.find(text, base->get_parent()) == nullptr) break;
    }
    instance = table.get_or_create(text, base->get_parent(), kind->name);
    if (const MSG_LOCATION_SCHEMA* loc = base->get_location()) instance->set_location(loc->get_file(), loc->get_line());
  } else {
    // This counter is shared by all base names, so a and then b give a_rtl_0 and b_rtl_1. It also
    // serves a name node that has an instance name but no netlist.
    text = base_text + "_rtl_" + std::to_string(c.unnamed++);
  }
  auto* component = new RTL_COMPONENT(instance, kind, text, flag);
  c.records.push_back({component_type, kind->name, text, instance != nullptr ? instance->get_hierarchy_path() : ""});
  return component;
}

void rtl_set_component_int_parameter(CDB_SGATE_COMPONENT* component, BASEX_ELABORATE_INFO*, const std::string& name,
                                     long long value) {
  RTL_COMPONENT* c = checked(component);
  // Checked before anything is stored, so a refused name leaves neither a value nor a place in the
  // order.
  check_parameter(c, name);
  c->set_int_parameter(name, value);
  c->note_parameter(name);
}

void rtl_set_component_string_parameter(CDB_SGATE_COMPONENT* component, BASEX_ELABORATE_INFO*, const std::string& name,
                                        const std::string& value) {
  RTL_COMPONENT* c = checked(component);
  check_parameter(c, name);
  c->set_string_parameter(name, value);
  c->note_parameter(name);
}

CDB_SGATE_ITERM* rtl_connect_iterm_source_to_component(BASEX_ELABORATE_INFO*, CDB_SGATE_ITERM* old,
                                                       CDB_SGATE_COMPONENT* component, const std::string& port,
                                                       int ignore, int is_bus, int index) {
  RTL_COMPONENT* c = checked(component);
  if (!c->get_kind()->has_input(port)) fail("unknown input port \"" + port + "\" of component " + c->get_component_name());
  if (ignore < 0 || ignore > 2) fail("port-ignore value " + std::to_string(ignore) + " of port \"" + port + "\"");
  const int bit = is_bus ? index : 0;
  if (bit < 0) fail("bit index of port \"" + port + "\" is negative");
  // The port, ignore value and bit were checked first, so a wrong port name fails even when there
  // is nothing to connect.
  if (old == nullptr || !cdb_iterm_is_connected(old)) return nullptr;
  const bool constant = !old->has_source();
  // Only a constant equal to the idle value is dropped: with ignore 1 a tied 0 is skipped, but a
  // tied 1 or a driven input is still connected.
  if (constant && ((ignore == 1 && old->is_gnd()) || (ignore == 2 && old->is_vcc()))) return nullptr;
  CDB_SGATE_ITERM* in = c->get_or_create_port_input(port, bit);
  if (constant) {
    if (old->is_gnd())
      in->set_gnd();
    else
      in->set_vcc();
  } else {
    in->connect(old->get_source());
    in->set_inverted(old->is_inverted());
  }
  // Noted only once connected, so a bit that was just skipped and never connected before still
  // reads -1.
  c->note_port_ignore(port, bit, ignore);
  return in;
}

CDB_SGATE_OTERM* rtl_component_output_adopt_fanouts(BASEX_ELABORATE_INFO*, CDB_SGATE_OTERM* old,
                                                     CDB_SGATE_COMPONENT* component, const std::string& port,
                                                     int is_bus, int index) {
  RTL_COMPONENT* c = checked(component);
  if (!c->get_kind()->has_output(port))
    fail("unknown output port \"" + port + "\" of component " + c->get_component_name());
  const int bit = is_bus ? index : 0;
  if (bit < 0) fail("bit index of port \"" + port + "\" is negative");
  CDB_SGATE_OTERM* out = c->get_or_create_port_output(port, bit);
  // With no old output, or when it is already this port's output, there are no loads to move.
  if (old != nullptr && old != out) out->adopt_fanouts(old);
  return out;
}

std::vector<RTL_COMPONENT_RECORD> rtl_created_components() {
  CREATED& c = created();
  std::lock_guard<std::mutex> g(c.lock);
  return c.records;
}
