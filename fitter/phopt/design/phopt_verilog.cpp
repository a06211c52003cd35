/*
 * Prints a group of atoms as a Verilog module. Construction fixes the boundary, the writer's name
 * and the port tables, and these stay the same for each later write. A write asks for the enclosed
 * atoms again, prints the header while the wire table holds only ports, then adds internal wires,
 * prints one instance with its parameters per atom, and drops the internal wires. Wires are shared
 * by name and counted, so the bits of one output port use a single vector. Input text is found by
 * trying the driving source, then a logical constant, then the defaults.
 */
#include "phopt_verilog.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "cdb_atom_node.h"
#include "cdb_atom_oterm_sys.h"
#include "cga_interface.h"
#include "cut_parameter_util.h"
#include "dev_family_info.h"
#include "fio_file_system.h"
#include "msg_format.h"
#include "phopt_assert.h"
#include "phopt_design.h"
#include "phopt_host_info.h"
#include "phopt_ofile.h"
#include "wys_info.h"

const char* const PHOPT_VERILOG::s_gnd_wire = "gnd";
const char* const PHOPT_VERILOG::s_vcc_wire = "vcc";
const char* const PHOPT_VERILOG::s_unconnected_wire = "unconnected";
const char* const PHOPT_VERILOG::s_devclrn_wire = "devclrn";
const char* const PHOPT_VERILOG::s_devpor_wire = "devpor";
const char* const PHOPT_VERILOG::s_devoe_wire = "devoe";
const char* const PHOPT_VERILOG::s_tab = "    ";

namespace {

// One traversal mode serves both the source and the fanout queries, so a driver found from an
// input is judged by the same view of the netlist that gave it a wire.
constexpr CDB_TRAVERSE k_mode = CDB_TRAVERSE::HIERARCHICAL;
constexpr int k_port_map_version = 1;

std::string lower(std::string s) {
  // The cast to unsigned char matters because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A string parameter between double quotes, with quotes, backslashes and line ends escaped so that a
// design's text cannot end the literal.
std::string quoted(const std::string& s) {
  // For example, the text a"b becomes "a\"b", and a carriage return or tab turns into a blank.
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\')
      out += '\\', out += c;
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r' || c == '\t')
      out += ' ';
    else
      out += c;
  }
  return out + "\"";
}

bool in_list(int t, std::initializer_list<int> list) {
  for (int v : list)
    if (v == t) return true;
  return false;
}

// A source the sub-netlist never holds: a pad or a port.
bool is_outside_source(const CDB_ATOM_OTERM* src) {
  const CDB_ATOM_NODE* atom = src->get_my_node();
  return atom->is_io_pad() || atom->is_port();
}

}  // namespace

PHOPT_VERILOG::PHOPT_VERILOG(CDB_ATOM_NODE* atom, unsigned levels, int loop_index) {
  initialize(std::vector<CDB_ATOM_NODE*>{atom}, levels, loop_index);
}

PHOPT_VERILOG::PHOPT_VERILOG(const std::vector<CDB_ATOM_NODE*>& atoms, unsigned levels, int loop_index) {
  initialize(atoms, levels, loop_index);
}

// Defined here and not in the header because the unique_ptr member needs the full CUT_UTIL type to
// delete it, and the header only forward-declares that class.
PHOPT_VERILOG::~PHOPT_VERILOG() = default;

void PHOPT_VERILOG::initialize(const std::vector<CDB_ATOM_NODE*>& atoms, unsigned levels, int loop_index) {
  PHOPT_ASSERT(!atoms.empty());
  // The boundary has to be computed before the port tables below, which are filled from its input
  // and output terminals.
  m_netlist.compute_boundary(atoms, levels);
  const unsigned id = atoms.front()->get_id();
  // Loop index 7 and atom 42 give "007_0000000042"; without a loop index the name is "0000000042".
  m_name = loop_index >= 0 ? msg_format("%03d_%010d", loop_index, id) : msg_format("%010d", id);
  // The host's family is the fallback, so a writer can also be built while no design object
  // exists.
  m_family = PHOPT_DESIGN::Get() ? PHOPT_DESIGN::Get()->get_internal_family_enum() : phopt_host_family();
  m_use_dffeas = DEV_FAMILY_MANAGER::test_trait_of(m_family, 121);
  m_cut_util = std::make_unique<CUT_UTIL>(m_family, nullptr);
  create_input_ports();
  create_output_ports();
}

std::string PHOPT_VERILOG::verilog_name(const CDB_ATOM_NODE* atom) {
  const std::string& name = atom->get_instance_name().get_hpath_to_root();
  if (name.empty()) return name;
  bool plain = std::isalpha(static_cast<unsigned char>(name[0])) != 0;
  // Digits count as not plain, so "clk_a" is returned unchanged while "data1" becomes "\data1 ".
  for (char c : name)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_' && c != '$') plain = false;
  if (plain) return name;
  // An escaped identifier ends at the first white space, so blanks and control characters of a
  // design's name become "_".
  std::string escaped = "\\";
  for (char c : name) escaped += std::isgraph(static_cast<unsigned char>(c)) ? c : '_';
  // The closing blank is part of the name: without it, a comma or parenthesis printed next would
  // be read as part of the identifier.
  return escaped + " ";
}

std::string PHOPT_VERILOG::node_name(const CDB_ATOM_NODE* atom) { return msg_format("U%d", atom->get_id()); }

void PHOPT_VERILOG::create_input_ports() {
  // Each boundary input terminal gets its own entry. A signal from inside the design that feeds
  // two of them therefore becomes two module inputs, while a pad can give the same name to several
  // entries, which write_verilog merges.
  for (CDB_ATOM_ITERM* iterm : m_netlist.get_boundary_iterms()) {
    CDB_ATOM_OTERM* src = iterm->get_source(k_mode);
    std::string name;
    if (src && src->get_my_node()->is_io_pad())
      name = verilog_name(src->get_my_node());
    else
      name = msg_format("I_%d_%s", iterm->get_my_node()->get_id(), cdb_input_port_name(iterm->get_any_usage_as()));
    if (iterm->get_port_index() != 0) name += msg_format("_%d", iterm->get_port_index());
    WIRE& w = m_input_ports[iterm];
    w.m_name = name;
    w.m_width = 1;
    w.m_refs = 1;
    w.m_port = true;
  }
}

// The references taken here are not given back by delete_internal_wires, so the port wires live as
// long as the writer.
void PHOPT_VERILOG::create_output_ports() {
  for (CDB_ATOM_OTERM* oterm : m_netlist.get_boundary_oterms())
    m_port_wires[oterm] = create_wire_for_oterm(oterm, true);
}

const CDB_WYSIWYG_PORT_MAP& get_oterm_port_map(CDB_ATOM_OTERM* oterm) {
  const int type = oterm->get_my_node()->get_type();
  const CDB_WYSIWYG_PORT_MAP* map = WYS_INFO::get_port_map(type, k_port_map_version);
  const int max_ports = WYS_INFO::get_port_map_size(type, k_port_map_version);
  int index = 0;
  while (index < max_ports && !(map[index].get_kind() == 1 && oterm->is_used_as(map[index].get_port_type()))) ++index;
  PHOPT_ASSERT(index < max_ports);
  return map[index];
}

// The name holds the atom id and the port type but no bit index, so all terminals of one port meet
// in one wire. Four terminals of a port of width 4 give a single wire with m_width 4 and m_refs 4.
const PHOPT_VERILOG::WIRE* PHOPT_VERILOG::create_wire_for_oterm(CDB_ATOM_OTERM* oterm, bool is_port) {
  const CDB_WYSIWYG_PORT_MAP& entry = get_oterm_port_map(oterm);
  std::string name = msg_format("O_%d_%s", oterm->get_my_node()->get_id(),
                                cdb_output_port_name(static_cast<DB_OUTPUT_PORT_TYPE>(entry.get_port_type())));
  std::unique_ptr<WIRE>& slot = m_wires[name];
  if (slot) {
    const WIRE* tmp_wire = slot.get();
    // An existing wire cannot be turned into a port later, which is why the output ports are
    // created before the internal wires.
    PHOPT_ASSERT(!is_port || tmp_wire->m_port);
  } else {
    slot = std::make_unique<WIRE>();
    slot->m_name = name;
    slot->m_width = entry.get_width();
    slot->m_port = is_port;
  }
  // A new wire starts at zero references, so this line counts its first user as well as later
  // ones.
  ++slot->m_refs;
  return slot.get();
}

void PHOPT_VERILOG::delete_wire(const WIRE* wire) {
  auto it = m_wires.find(wire->m_name);
  PHOPT_ASSERT(it != m_wires.end() && it->second.get() == wire);
  if (--it->second->m_refs == 0) {
    // Reaching zero is only legal for an internal wire. The check must come before the erase,
    // which destroys the object that the argument points to.
    PHOPT_ASSERT(!wire->m_port);
    m_wires.erase(it);
  }
}

void PHOPT_VERILOG::create_internal_wires(const PHOPT_NETLIST::NODE_SET& enclosed) {
  // Leftovers from an earlier write would have their references counted twice, so each write must
  // have released its wires before the next begins.
  PHOPT_ASSERT(m_internal_wires.empty());
  for (CDB_ATOM_NODE* atom : enclosed)
    for (CDB_ATOM_OTERM* oterm : atom->oterms())
      if (oterm->has_fanout(k_mode) && !m_port_wires.count(oterm))
        m_internal_wires[oterm] = create_wire_for_oterm(oterm, false);
}

void PHOPT_VERILOG::delete_internal_wires() {
  // An internal bit that shares a port's wire only lowers the count here, and the wire itself
  // stays in the table.
  for (auto& [oterm, wire] : m_internal_wires) delete_wire(wire);
  m_internal_wires.clear();
}

std::vector<std::string> PHOPT_VERILOG::get_wire_names() const {
  std::vector<std::string> names;
  for (const auto& [name, wire] : m_wires) names.push_back(name);
  return names;
}

const PHOPT_VERILOG::WIRE& PHOPT_VERILOG::get_oterm_wire(CDB_ATOM_OTERM* oterm) const {
  static const WIRE no_wire;
  // The empty name makes the instance print an open connection, such as ".port()", for an output
  // that drives nothing.
  if (!oterm || !oterm->has_fanout(k_mode)) return no_wire;
  auto port = m_port_wires.find(oterm);
  if (port != m_port_wires.end()) return *port->second;
  auto elem = m_internal_wires.find(oterm);
  // Holds only between create_internal_wires and delete_internal_wires, and for terminals of
  // enclosed atoms.
  PHOPT_ASSERT(elem != m_internal_wires.end());
  return *elem->second;
}

std::string PHOPT_VERILOG::get_hardcoded_default_value(const CDB_ATOM_NODE* atom, int t) {
  if (in_list(t, {0, 4, 8, 12, 13, 14, 15, 16, 17, 18, 32, 41, 42, 46, 57, 69, 70, 72, 76, 88, 89, 100, 101, 103,
                  108, 171, 172, 179, 181, 210, 215, 225, 282, 283, 284, 373, 389}))
    return s_vcc_wire;
  if (in_list(t, {1,   2,   7,   20,  26,  27,  30,  31,  33,  35,  36,  39,  40,  58,  66,  67,  68,  71,  73,  74,
                  77,  86,  87,  90,  94,  98,  99,  106, 107, 169, 170, 180, 182, 183, 184, 185, 186, 188, 191, 192,
                  204, 208, 209, 219, 242, 251, 252, 253, 257, 271, 273, 279, 291, 293, 297, 302, 372, 387, 388}))
    return s_gnd_wire;
  if (t == 6) return atom->is_ff() ? s_vcc_wire : s_gnd_wire;
  if (t == 22) return atom->is_pin() && !atom->test_bit(CDB_ATOM_BITS_PIN_OE_DEFAULT) ? s_vcc_wire : s_gnd_wire;
  if (t == 190) return cut_cga_get_bool_data(atom, 45, false) ? s_vcc_wire : s_gnd_wire;
  // Empty means that no default is known; write_node_instance then leaves a one-bit input out of
  // the instance.
  return std::string();
}

std::string PHOPT_VERILOG::get_iterm_wire(CDB_ATOM_NODE* atom, int port_type, const CDB_WYSIWYG_PORT_MAP& entry,
                                          unsigned bit) const {
  // Port type 0 is looked up, and given its default, as type 32.
  const int t = port_type == 0 ? 32 : port_type;
  CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(t, static_cast<unsigned short>(bit));
  std::string text;
  CDB_ATOM_OTERM* src = iterm ? iterm->get_source(k_mode) : nullptr;
  if (src) {
    const bool inverted = iterm->is_inverted();
    // The "!" appears when exactly one of two things holds: the terminal is inverted, or the port
    // is active low. An active-low port without inversion gives false == false, so "!" is added;
    // with inversion the two cancel out. For the clear input of a flip-flop the inversion flag
    // alone decides.
    if (atom->is_ff() && t == DB_CLR ? inverted : inverted == atom->is_port_active_high(t)) text = "!";
    auto port = m_input_ports.find(iterm);
    // The boundary table is asked first because a boundary input must use its module port name,
    // even though its source may be an atom that has no wire here.
    if (port != m_input_ports.end()) {
      text += port->second.m_name;
    } else if (is_outside_source(src)) {
      text += verilog_name(src->get_my_node());
    } else {
      const WIRE& w = get_oterm_wire(src);
      // A bit select is printed only for vectors: bit 3 of a wire of width 4 reads name[3], while
      // a one-bit wire is used by name alone.
      text += w.m_width < 2 ? w.m_name : msg_format("%s[%u]", w.m_name.c_str(), unsigned{src->get_port_index()});
    }
  } else if (iterm) {
    if (iterm->is_logical_vcc())
      text = s_vcc_wire;
    else if (iterm->is_logical_gnd())
      text = s_gnd_wire;
  }
  // Flip-flops skip the defaults of the port map and go straight to the built-in table below.
  if (text.empty() && !atom->is_ff() && WYS_INFO::has_explicit_default_values(atom->get_type(), k_port_map_version)) {
    if (t == DB_OE && atom->is_pin())
      text = atom->test_bit(CDB_ATOM_BITS_PIN_OE_DEFAULT) ? s_gnd_wire : s_vcc_wire;
    else
      text = entry.get_default_value(bit) ? s_vcc_wire : s_gnd_wire;
  }
  // Reached with empty text when there is neither a source nor a logical constant and the port map
  // supplied no default.
  if (text.empty()) text = get_hardcoded_default_value(atom, t);
  return text;
}

bool PHOPT_VERILOG::get_devport_info(int t, const char** name, const char** text, bool* skip) {
  *skip = false;
  switch (t) {
    case 52: *name = *text = s_devclrn_wire; return true;
    case 53: *name = *text = s_devpor_wire; return true;
    case 54: *name = *text = s_devoe_wire; return true;
    case 3:
    case 51: *skip = true; return true;
    default: return false;
  }
}

bool PHOPT_VERILOG::is_port_ignored(int t, const CDB_WYSIWYG_PORT_MAP& entry, const CDB_ATOM_NODE* atom) {
  if (in_list(t, {1, 253, 254, 255, 261, 263, 264, 524})) return true;
  // These two types are written even if the flag or the hidden test below would drop them, so this
  // line must stay ahead of that test.
  if (t == 511 || t == 512) return false;
  return (entry.get_flags() & 0x40) != 0 || atom->is_output_port_hidden(t);
}

void PHOPT_VERILOG::write_node_instance(CDB_ATOM_NODE* atom, std::ofstream& file) const {
  const int type = atom->get_type();
  const std::string cell = atom->is_ff() && m_use_dffeas ? "dffeas" : WYS_INFO::get_wysiwyg_string_name(type, m_family);
  file << cell << " " << node_name(atom) << " (\n";
  const CDB_WYSIWYG_PORT_MAP* map = WYS_INFO::get_port_map(type, k_port_map_version);
  const int size = WYS_INFO::get_port_map_size(type, k_port_map_version);
  bool first = true;
  // The comma goes in front of each connection after the first, because later ports may be skipped
  // and the last one is not known in advance.
  auto connect = [&](const std::string& name, const std::string& text) {
    if (!first) file << ",\n";
    first = false;
    file << s_tab << "." << lower(name) << "(" << text << ")";
  };
  for (int i = 0; i < size; ++i) {
    const CDB_WYSIWYG_PORT_MAP& entry = map[i];
    const int t = entry.get_port_type();
    if (entry.get_kind() == 0) {
      const char* dev_name = nullptr;
      const char* dev_text = nullptr;
      bool skip = false;
      // Device-wide inputs are settled before the atom's terminals are looked at, so their
      // connection does not depend on the netlist.
      if (get_devport_info(t, &dev_name, &dev_text, &skip)) {
        if (!skip) connect(dev_name, dev_text);
        continue;
      }
      const std::string name = cdb_input_port_name(static_cast<DB_INPUT_PORT_TYPE>(t));
      if (entry.get_width() == 1) {
        std::string text = get_iterm_wire(atom, t, entry, 0);
        if (!text.empty()) connect(name, text);
      } else {
        std::string text = "{ ";
        for (unsigned bit = 0; bit < entry.get_width(); ++bit) {
          if (bit) text += " ,";
          text += get_iterm_wire(atom, t, entry, bit);
        }
        connect(name, text + " }");
      }
    } else if (entry.get_kind() == 1) {
      // Other kinds (bidirectional ports) do not occur on the atoms of a sub-netlist; they are skipped.
      if (is_port_ignored(t, entry, atom)) continue;
      // The terminal at index 0 stands for the whole port, whose bits share one wire.
      CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(t, 0);
      if (!oterm) continue;
      connect(cdb_output_port_name(static_cast<DB_OUTPUT_PORT_TYPE>(t)), get_oterm_wire(oterm).m_name);
    }
  }
  // The preset of a dffeas cell is active low, so tying it high keeps it inactive.
  if (atom->is_ff() && m_use_dffeas) connect("prn", s_vcc_wire);
  file << ");\n\n";
}

void PHOPT_VERILOG::write_node_params(CDB_ATOM_NODE* atom, std::ofstream& file) const {
  std::vector<CUT_ATOM_PARAMETER> list;
  CUT_PARAMETER_UTIL(m_cut_util.get()).get_parameter_list(atom, list, true, false);
  if (list.empty()) return;
  for (const CUT_ATOM_PARAMETER& p : list) {
    std::string value;
    const std::string& s = p.get_string_value();
    // The mask is tested by name before the type is looked at, so it gets a 64-bit literal however
    // many digits it has: "FF" is written as 64'hFF.
    if (p.get_name() == WYS_DV_LCELL_LUT_MASK) {
      value = "64'h" + s;
    } else {
      switch (p.get_type()) {
        case 1: value = std::to_string(p.get_int_value()); break;
        case 2: value = quoted(s); break;
        // Each hex digit stands for four bits, so "1F3" is written as 12'h1F3. Type 5 holds binary
        // digits, so there "0101" becomes 4'b0101.
        case 3: value = std::to_string(4 * s.size()) + "'h" + s; break;
        case 4: value = p.get_bool_value() ? "true" : "false"; break;
        case 5: value = std::to_string(s.size()) + "'b" + s; break;
        default: PHOPT_INTERNAL_ERROR("Unknown parameter type!");
      }
    }
    file << "defparam " << node_name(atom) << "." << p.get_name() << " = " << value << ";\n";
  }
  file << "\n";
}

void PHOPT_VERILOG::write_verilog(const char* suffix, const char* module_name, PHOPT_MSG* msg) {
  if (!m_netlist.is_boundary_set()) PHOPT_INTERNAL_ERROR("m_boundary_set");
  const PHOPT_NETLIST::NODE_SET enclosed = m_netlist.get_enclosed_nodes();
  const std::string base = m_name + "_" + suffix;
  std::string path;
  {
    PHOPT_OFILE out("vdump", base.c_str(), "v", msg);
    std::ofstream& f = out.m_file;
    // The path is taken from the opened file, since the name may have been numbered to avoid one
    // already taken; delete_files needs the real one.
    path = out.get_filename();
    f << "//\n";
    f << "// File " << path << " generated by PHOPT_VERILOG\n";
    f << "//\n";
    f << "module " << module_name << " (\n";
    // A pad that feeds several boundary inputs names all of them: it is one module input, declared once.
    std::vector<std::string> inputs;
    std::set<std::string> seen;
    for (const auto& [iterm, wire] : m_input_ports)
      if (seen.insert(wire.m_name).second) inputs.push_back(wire.m_name);
    // A pad that an edit connected inside after the ports were made is a module input as well.
    for (CDB_ATOM_NODE* atom : enclosed)
      for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
        CDB_ATOM_OTERM* src = iterm->get_source(k_mode);
        if (!src || !is_outside_source(src) || m_input_ports.count(iterm)) continue;
        const std::string name = verilog_name(src->get_my_node());
        if (seen.insert(name).second) inputs.push_back(name);
      }
    std::vector<std::string> ports = inputs;
    // At this point the wire table holds output ports only. This loop and the output declarations
    // must stay ahead of create_internal_wires, or internal wires would be printed as module
    // outputs.
    for (const auto& [name, wire] : m_wires) ports.push_back(name);
    // With no ports the loop below prints nothing, so the list has to be closed here.
    if (ports.empty()) f << ");\n";
    for (size_t i = 0; i < ports.size(); ++i) f << s_tab << ports[i] << (i + 1 < ports.size() ? "," : ");") << "\n";
    for (const std::string& name : inputs) f << "input    " << name << ";\n";
    auto range = [](const WIRE& w) {
      // A width of 4 gives "[3:0] ", and a width of 1 gives no range.
      return w.m_width > 1 ? "[" + std::to_string(w.m_width - 1) + ":0] " : std::string();
    };
    for (const auto& [name, wire] : m_wires) f << "output    " << range(*wire) << name << ";\n";
    f << "\n";
    create_internal_wires(enclosed);
    for (const auto& [name, wire] : m_wires) f << "wire " << range(*wire) << name << ";\n";
    f << "\n";
    for (const char* w : {s_gnd_wire, s_vcc_wire, s_unconnected_wire}) f << "wire " << w << ";\n";
    f << "\n";
    f << "assign " << s_gnd_wire << " = 1'b0;\n";
    f << "assign " << s_vcc_wire << " = 1'b1;\n";
    f << "assign " << s_unconnected_wire << " = 1'bx;\n";
    f << "\n";
    // A tri1 net reads as 1 while nothing drives it, so these device-wide signals rest high
    // without an assignment.
    for (const char* w : {s_devclrn_wire, s_devpor_wire, s_devoe_wire}) f << "tri1 " << w << ";\n";
    f << "\n";
    for (CDB_ATOM_NODE* atom : enclosed) {
      write_node_instance(atom, f);
      write_node_params(atom, f);
    }
    f << "endmodule\n";
    // Brings the wire table back to ports only, which the next write relies on for its header.
    delete_internal_wires();
    m_files.push_back(path);
  }
}

void PHOPT_VERILOG::delete_files() {
  for (const std::string& file : m_files) osi_native_remove(file.c_str());
  // Forgetting the paths makes a second call do nothing, and keeps it from removing a later file
  // that reuses one of the names.
  m_files.clear();
}
