/*
 * Prints a synthesis gate netlist as one Verilog module. WRITER gathers the ports from the IO
 * gates, renders the gates into a body stream, and puts the module header, port declarations and a
 * wire per gate output in front of it. Gates are joined purely by generated names: wire names an
 * output and value gives the text an input sees, so the gates can be written in list order
 * whatever their connections. A gate that cannot be written ends the run with an error.
 */
#include "sgate_verilog_writer.h"

#include <new>
#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <sstream>

#include "fio_file_system.h"
#include "io_file_error.h"
#include "cdb_sgate_component.h"
#include "rtl_component_catalog.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "cdb_sgate_wysiwyg.h"
#include "mif_file.h"
#include "msg_format.h"
#include "msg_post.h"
#include "ram_init_mif_file.h"

namespace {

// An escaped identifier: any name is safe, and equal to the plain name where that is legal.
std::string ident(const std::string& name) { return "\\" + name + " "; }

class WRITER {
 public:
  WRITER(const CDB_SGATE_NETLIST& n, const SGATE_VERILOG_WRITE_OPTIONS& o) : m_netlist(n), m_options(o) {}

  bool write(std::string* text, std::string* error) {
    m_nodes = m_netlist.get_nodes();
    collect_ports();
    // The body is rendered first so that a failing gate returns before *text is touched. It is
    // appended after the wire declarations because a gate may read a wire whose driver comes later
    // in the list.
    std::ostringstream body;
    for (CDB_SGATE_NODE* n : m_nodes)
      if (!write_node(n, body, error)) return false;
    std::ostringstream out;
    const std::string module = m_options.module_name.empty() ? m_netlist.get_name() : m_options.module_name;
    out << "// Written from the synthesis gate netlist.\nmodule " << ident(module) << "(";
    for (size_t i = 0; i < m_port_order.size(); ++i) out << (i ? ", " : "") << ident(m_port_order[i]);
    out << ");\n";
    for (const std::string& p : m_port_order) {
      const PORT& port = m_ports[p];
      out << "  " << (port.input ? "input" : "output") << " ";
      if (port.bus) out << "[" << port.width - 1 << ":0] ";
      out << ident(p) << ";\n";
    }
    for (CDB_SGATE_NODE* n : m_nodes)
      for (CDB_SGATE_OTERM* ot : n->get_oterms()) out << "  wire " << wire(ot) << ";\n";
    out << io_stream_text(body) << "endmodule\n";
    *text = io_stream_text(out);
    return true;
  }

 private:
  // bus is kept apart from width because a pin "a[0]" on its own has width 1 and still needs the
  // range [0:0]: pin_ref refers to it with an index.
  struct PORT {
    bool input = true, bus = false;
    int width = 1;
  };

  // "name[3]" -> ("name", 3); anything else is a one-bit port.
  static bool split_bus(const std::string& pin, std::string* base, int* index) {
    size_t open = pin.rfind('[');
    // An empty name leaves at the npos test, before back() is called on it. A bracket at position
    // 0 has no base name and makes the pin a plain one.
    if (open == std::string::npos || pin.back() != ']' || open == 0) return false;
    const std::string digits = pin.substr(open + 1, pin.size() - open - 2);
    // Six digits at most keep stoi within the range of int.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    *base = pin.substr(0, open);
    *index = std::stoi(digits);
    return true;
  }

  // Folds the pins of a bus into one port whose width is the highest index plus one, so gaps are
  // declared as well: "q[0]" and "q[3]" give q the range [3:0]. A pin without an index leaves
  // index at 0 and asks for width 1.
  void collect_ports() {
    for (CDB_SGATE_NODE* n : m_nodes) {
      if (n->get_sgate_type() != CDB_SGATE_IO_ENUM) continue;
      std::string base;
      int index = 0;
      const bool bus = split_bus(n->get_name(), &base, &index);
      if (!bus) base = n->get_name();
      if (!m_ports.count(base)) m_port_order.push_back(base);
      PORT& p = m_ports[base];
      p.input = static_cast<CDB_SGATE_IO*>(n)->is_input();
      p.bus = p.bus || bus;
      p.width = std::max(p.width, index + 1);
    }
  }

  // The name depends on nothing but the node and the output's place in it, so a declaration and
  // its uses agree without a table. Node 12 with port type 3 and bit 0 gives "n12_3_0"; on a
  // component the second output adds "_o1".
  static std::string wire(const CDB_SGATE_OTERM* ot) {
    const CDB_SGATE_NODE* node = ot->get_my_node();
    std::string name = msg_format("n%d_%d_%d", node->get_id(), static_cast<int>(ot->get_port_type()), ot->get_index());
    // A component's output ports (q_a, q_b) share type and bit index: its outputs are told apart by
    // their position.
    if (node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM)
      for (int i = 0; i < node->get_oterm_count(); ++i)
        if (node->get_oterm(i) == ot) name += msg_format("_o%d", i);
    return name;
  }
  // The value an input sees.
  static std::string value(const CDB_SGATE_ITERM* it) {
    // A missing or unconnected input reads 0 whatever its inversion. A connected input without a
    // source is a constant, 1 or, when inverted, 0.
    if (it == nullptr || !cdb_iterm_is_connected(it)) return "1'b0";
    if (it->get_source() == nullptr) return it->is_inverted() ? "1'b0" : "1'b1";
    return (it->is_inverted() ? "~" : "") + wire(it->get_source());
  }
  // Compares the text, so a missing input and an inverted constant both count as zero. edge and
  // write_dff use it to leave out asynchronous controls that cannot act.
  static bool is_zero(const CDB_SGATE_ITERM* it) { return value(it) == "1'b0"; }

  std::string pin_ref(const CDB_SGATE_NODE* io) const {
    std::string base;
    int index = 0;
    // The space that ident puts at the end closes the escaped name, so the index is read as a bit
    // select and not as part of the name.
    if (split_bus(io->get_name(), &base, &index)) return ident(base) + msg_format("[%d]", index);
    return ident(io->get_name());
  }

  bool write_node(CDB_SGATE_NODE* n, std::ostringstream& out, std::string* error) {
    switch (n->get_sgate_type()) {
      case CDB_SGATE_IO_ENUM:
        if (static_cast<CDB_SGATE_IO*>(n)->is_input())
          out << "  assign " << wire(n->get_oterm(0)) << " = " << pin_ref(n) << ";\n";
        else
          out << "  assign " << pin_ref(n) << " = " << value(n->get_iterm(0)) << ";\n";
        return true;
      case CDB_SGATE_BUFFER_ENUM:
        out << "  assign " << wire(n->get_oterm(0)) << " = " << value(n->get_iterm(0)) << ";\n";
        return true;
      case CDB_SGATE_COMB_ENUM: {
        // A type other than AND and OR is written as exclusive or. The operands are plain names,
        // constants or a name with "~", which binds tighter than the operators, so no parentheses
        // are needed.
        const CDB_COMB_TYPE t = static_cast<CDB_SGATE_COMB*>(n)->get_comb_type();
        const char* op = t == CDB_COMB_AND ? " & " : t == CDB_COMB_OR ? " | " : " ^ ";
        std::string e;
        for (CDB_SGATE_ITERM* it : n->get_iterms()) e += (e.empty() ? "" : op) + value(it);
        // Without inputs the gate yields the neutral value of its operation: 1 for AND, 0 for the
        // other two.
        if (e.empty()) e = t == CDB_COMB_AND ? "1'b1" : "1'b0";
        out << "  assign " << wire(n->get_oterm(0)) << " = " << e << ";\n";
        return true;
      }
      case CDB_SGATE_MUX_ENUM:
        // Input 2 selects: 1 passes input 1 and 0 passes input 0.
        out << "  assign " << wire(n->get_oterm(0)) << " = " << value(n->get_ordered_input_term(2)) << " ? "
            << value(n->get_ordered_input_term(1)) << " : " << value(n->get_ordered_input_term(0)) << ";\n";
        return true;
      case CDB_SGATE_OPERATOR_ENUM:
        return write_operator(static_cast<CDB_SGATE_OPERATOR*>(n), out, error);
      case CDB_SGATE_DFF_ENUM:
        write_dff(static_cast<CDB_SGATE_DFF*>(n), out);
        return true;
      case CDB_SGATE_LATCH_ENUM:
        write_latch(n, out);
        return true;
      case CDB_SGATE_SYNCHRONOUS_RAM_ENUM:
      case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM:
        return write_ram(static_cast<CDB_SGATE_RAM_BASE*>(n), out, error);
      default:
        // Gate kinds without a case of their own land here. An atom that still knows its user cell
        // is written as that cell; the others become instances named after their type or component
        // kind. The null test on get_cell matters because write_user_cell dereferences the pointer
        // at once.
        if (const auto* atom = dynamic_cast<const CDB_SGATE_WYSIWYG*>(n); atom != nullptr && atom->get_cell() != nullptr) {
          write_user_cell(atom, out);
          return true;
        }
        write_instance(n, out);
        return true;
    }
  }

  // A Verilog concatenation starts with its top bit, so the loop runs downwards to make bit i of
  // the result terminal i.
  static std::string bits_of(const CDB_SGATE_OPER_PORT_ENTRY* p) {
    std::string e = "{";
    for (int i = p->get_width() - 1; i >= 0; --i) e += value(p->get_iterm(i)) + (i ? ", " : "");
    return e + "}";
  }

  bool write_operator(CDB_SGATE_OPERATOR* op, std::ostringstream& out, std::string* error) {
    const CDB_SGATE_OPER_PORT_ENTRY* sel = op->get_port(CDB_OPER_PORT_SELECT);
    const CDB_SGATE_OPER_PORT_ENTRY* outs = op->get_port(CDB_OPER_PORT_OUTPUT);
    const std::string tag = msg_format("op%d", op->get_id());
    if (op->get_oper_type() == CDB_OPER_MUX) {
      const CDB_SGATE_OPER_PORT_ENTRY* data = op->get_port(CDB_OPER_PORT_DATA);
      // The data and select bits get named wires because Verilog selects a bit from a name and not
      // from a concatenation. A select port of width 0 becomes the constant 0, which picks data
      // bit 0, since an empty "{}" is not legal.
      out << "  wire [" << data->get_width() - 1 << ":0] " << tag << "_d = " << bits_of(data) << ";\n";
      out << "  wire [" << std::max(0, sel->get_width() - 1) << ":0] " << tag << "_s = "
          << (sel->get_width() ? bits_of(sel) : std::string("1'b0")) << ";\n";
      out << "  assign " << wire(outs->get_oterm(0)) << " = " << tag << "_d[" << tag << "_s];\n";
      return true;
    }
    if (op->get_oper_type() == CDB_OPER_DECODER) {
      out << "  wire [" << std::max(0, sel->get_width() - 1) << ":0] " << tag << "_a = " << bits_of(sel) << ";\n";
      // Output w is 1 while the select value equals w: with two select bits at binary 10, output 2
      // is high.
      for (int w = 0; w < outs->get_width(); ++w)
        out << "  assign " << wire(outs->get_oterm(w)) << " = (" << tag << "_a == " << w << ");\n";
      return true;
    }
    *error = msg_format("operator %s: kind %d has no behaviour to write", op->get_name().c_str(), op->get_oper_type());
    return false;
  }

  // Gives the extra sensitivity term for an asynchronous control, or nothing when the control is
  // constant 0. it decides whether the term is needed and w is the wire name put into the text.
  static std::string edge(const CDB_SGATE_ITERM* it, const std::string& w) {
    return is_zero(it) ? std::string() : " or posedge " + w;
  }

  // Gives the nine slots named wires first, then writes one register and one process that refer to
  // those names. Priority runs from asynchronous clear through preset to the clocked load.
  void write_dff(CDB_SGATE_DFF* r, std::ostringstream& out) {
    const std::string q = msg_format("r%d", r->get_id());
    const std::string pfx = q + "_";
    const char* names[9] = {"d", "c", "clr", "pre", "ena", "gate", "sclr", "sset", "rsv"};
    for (int s = 0; s < 9; ++s) {
      const CDB_SGATE_ITERM* it = r->get_slot(s);
      // A missing slot gets the value that leaves the register working: 1 for ena and gate, 0 for
      // the others.
      std::string v = it == nullptr ? (s == 4 || s == 5 ? "1'b1" : "1'b0") : value(it);
      // An enable that exists but is unconnected must be 1 as well. value would give 0, and then d
      // would never be loaded.
      if (s == 4 && it != nullptr && !cdb_iterm_is_connected(it)) v = "1'b1";
      out << "  wire " << pfx << names[s] << " = " << v << ";\n";
    }
    out << "  reg " << q;
    // Without the 0x4 bit no initial value is written, so in simulation the register starts
    // unknown.
    if (r->get_power_up() & 0x4) out << " = 1'b" << (r->power_up_value() ? 1 : 0);
    out << ";\n  assign " << wire(r->get_oterm(0)) << " = " << q << ";\n";
    out << "  always @(posedge " << pfx << "c" << edge(r->get_slot(2), pfx + "clr") << edge(r->get_slot(3), pfx + "pre")
        << ")\n";
    // Only the asynchronous controls in the sensitivity list get a branch (clear first).
    std::string prefix = "    ";
    // The same zero test as in edge keeps the branches in step with the sensitivity list. prefix
    // becomes "else" once a branch is out: with clear constant 0 and a live preset, the preset
    // opens the chain with a plain "if".
    if (!is_zero(r->get_slot(2))) {
      out << prefix << "if (" << pfx << "clr) " << q << " <= 1'b0;\n";
      prefix = "    else ";
    }
    if (!is_zero(r->get_slot(3))) {
      out << prefix << "if (" << pfx << "pre) " << q << " <= 1'b1;\n";
      prefix = "    else ";
    }
    // gate decides how far the enable reaches. At 1, ena at 0 holds the register even while sclr
    // is 1. At 0, sclr and sset act whatever ena is, and ena just picks between d and the old
    // value. In both forms sclr wins over sset.
    out << prefix << "if (" << pfx << "gate) begin\n      if (" << pfx << "ena) " << q << " <= " << pfx << "sclr ? 1'b0 : "
        << pfx << "sset ? 1'b1 : " << pfx << "d;\n    end else\n      " << q << " <= " << pfx << "sclr ? 1'b0 : "
        << pfx << "sset ? 1'b1 : " << pfx << "ena ? " << pfx << "d : " << q << ";\n";
  }

  // Inputs 2 and 3 clear and set the latch ahead of input 1, which opens it for the data on input
  // 0. There is no final else, and that is what makes q hold its value. An unconnected clear or
  // set reads 0, so its branch is not taken.
  void write_latch(CDB_SGATE_NODE* l, std::ostringstream& out) {
    const std::string q = msg_format("l%d", l->get_id());
    out << "  reg " << q << ";\n  assign " << wire(l->get_oterm(0)) << " = " << q << ";\n";
    out << "  always @*\n    if (" << value(l->get_ordered_input_term(2)) << ") " << q << " = 1'b0;\n    else if ("
        << value(l->get_ordered_input_term(3)) << ") " << q << " = 1'b1;\n    else if ("
        << value(l->get_ordered_input_term(1)) << ") " << q << " = " << value(l->get_ordered_input_term(0)) << ";\n";
  }

  std::string vec(const CDB_SGATE_NODE* n, DB_INPUT_PORT_TYPE t, int width) const {
    // Width 0 needs its own answer because "{}" is not legal Verilog. A bit without a terminal
    // reads 0 through value.
    if (width == 0) return "1'b0";
    std::string e = "{";
    for (int i = width - 1; i >= 0; --i) e += value(n->get_iterm_by_type(t, i)) + (i ? ", " : "");
    return e + "}";
  }

  // Writes the memory as an array of small units so that ports of different widths can share it.
  // The order is array, initial content, write signals, write processes, read sides. The read
  // sides come last as they refer to the write signals when new data has to be passed through.
  bool write_ram(CDB_SGATE_RAM_BASE* ram, std::ostringstream& out, std::string* error) {
    const CDB_SGATE_RAM_SIZES& s = ram->get_sizes();
    const bool sync = ram->get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM;
    // The memory is kept in units of the greatest common width of its ports.
    int unit = 0;
    // gcd(0, w) is w, so the first width sets the unit. Widths 8 and 32 give 8, and two byte
    // enables on the 8-bit write port then cut it to 4. With more enables than data bits the
    // quotient is 0, and max makes the unit 1.
    for (int w : {s.write_data_width_a, s.read_data_width_a, s.write_data_width_b, s.read_data_width_b})
      if (w > 0) unit = std::gcd(unit, w);
    // Byte enables split the unit further.
    if (s.byte_enable_width_a > 0 && s.write_data_width_a > 0)
      unit = std::gcd(unit, std::max(1, s.write_data_width_a / s.byte_enable_width_a));
    if (s.byte_enable_width_b > 0 && s.write_data_width_b > 0)
      unit = std::gcd(unit, std::max(1, s.write_data_width_b / s.byte_enable_width_b));
    // With all widths at 0 there is nothing to write, and unit is a divisor from here on.
    if (unit == 0) return true;
    // The size comes from port A's write side, with the actual depth taking precedence over the
    // full address range. 8 bits by 256 words are 2048 bits, which at a unit of 4 makes 512 units.
    const long total_bits =
        static_cast<long>(s.write_data_width_a) * (ram->get_actual_write_depth() > 0 ? ram->get_actual_write_depth()
                                                                                     : (1L << s.write_address_width_a));
    const long units = total_bits / unit;
    const std::string m = msg_format("mem%d", ram->get_id());
    out << "  reg [" << unit - 1 << ":0] " << m << " [0:" << units - 1 << "];\n";
    if (const char* mif = ram->get_mif_file()) {
      // A file name from the design is read only inside the MIF folder.
      const std::string name = mif;
      if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == ".." || name.empty()) {
        *error = msg_format("RAM gate %s: MIF name \"%s\" is not a plain file name", ram->get_name().c_str(), mif);
        return false;
      }
      const std::string path = m_options.mif_dir + "/" + mif;
      MIF_CONTENT content;
      if (!MIF_FILE::read(path, content, error)) return false;
      // The file's words fill the memory in order; content the memory cannot hold is an error, a
      // file of another geometry that fits is taken with a warning naming both.
      const long depth = total_bits / std::max(1, s.write_data_width_a);
      const long file_bits = static_cast<long>(content.get_depth()) * content.get_width();
      const std::string geometries = msg_format("%s holds %u words of %u bits, RAM gate %s has %ld words of %d bits",
                                                path.c_str(), content.get_depth(), content.get_width(),
                                                ram->get_name().c_str(), depth, s.write_data_width_a);
      if (file_bits > total_bits) {
        *error = geometries + ": the content does not fit the memory";
        return false;
      }
      if (static_cast<long>(content.get_depth()) != depth || static_cast<int>(content.get_width()) != s.write_data_width_a) {
        MSG_W w;
        w.fill_args("Memory initialization file: %1!s!; its words are laid out over the RAM's words", geometries.c_str());
        w.post();
      }
      // At least 1, since it divides the bit number below.
      const long file_width = std::max(1u, content.get_width());
      out << "  initial begin\n";
      for (long u = 0; u < units; ++u) {
        std::string word;
        for (int b = unit - 1; b >= 0; --b) {
          // Bits are numbered through the whole memory, then turned back into a word and bit of
          // the file. With unit 4 and 8-bit file words, unit 3 holds bits 12 to 15, which are bits
          // 4 to 7 of word 1. Bits past the end of the file become 0. The inner loop runs
          // downwards because a binary literal starts with its top bit.
          const long i = u * unit + b;
          word.push_back(i < file_bits && content.get(static_cast<unsigned>(i / file_width),
                                                      static_cast<unsigned>(i % file_width))
                             ? '1'
                             : '0');
        }
        out << "    " << m << "[" << u << "] = " << unit << "'b" << word << ";\n";
      }
      out << "  end\n";
    }
    // Holds what differs between ports A and B so that the loops below serve both. sides is filled
    // by position, so a change in the order of the fields must be made in both initialisers too.
    struct SIDE {
      int ww, waw, rw, raw, be;
      DB_INPUT_PORT_TYPE data, we, byteena, waddr, wclk, raddr, rclk, rce, rclr;
      DB_OUTPUT_PORT_TYPE out;
    };
    const SIDE sides[2] = {
        {s.write_data_width_a, s.write_address_width_a, s.read_data_width_a, s.read_address_width_a,
         s.byte_enable_width_a, DB_IN_DATAIN, DB_IN_WE_A, DB_IN_BYTEENA_A, DB_IN_WADDR_A, DB_IN_WCLK_A, DB_IN_RADDR_A,
         DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_OUT_DATAOUT},
        {s.write_data_width_b, s.write_address_width_b, s.read_data_width_b, s.read_address_width_b,
         s.byte_enable_width_b, DB_IN_DATAIN_B, DB_IN_WE_B, DB_IN_BYTEENA_B, DB_IN_WADDR_B, DB_IN_WCLK_B, DB_IN_RADDR_B,
         DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B}};
    const int nsides = ram->has_port_b() ? 2 : 1;
    // Write side signals and the write process of each port (port B last: it wins a same-unit write).
    for (int p = 0; p < nsides; ++p) {
      // A port with write width 0 still gets these wires, since max and vec turn a zero width into
      // a one-bit wire at 0.
      const SIDE& sd = sides[p];
      const std::string w = msg_format("%s_w%d", m.c_str(), p);
      out << "  wire [" << std::max(0, sd.ww - 1) << ":0] " << w << "_d = " << vec(ram, sd.data, sd.ww) << ";\n";
      out << "  wire [" << std::max(0, sd.waw - 1) << ":0] " << w << "_a = " << vec(ram, sd.waddr, sd.waw) << ";\n";
      out << "  wire " << w << "_we = " << value(ram->get_iterm_by_type(sd.we, 0)) << ";\n";
      out << "  wire " << w << "_clk = " << value(ram->get_iterm_by_type(sd.wclk, 0)) << ";\n";
      // Per unit of the write word: its enable (write enable and the byte enable covering it).
      const int per = sd.ww / unit;
      for (int k = 0; k < per; ++k) {
        std::string en = w + "_we";
        if (sd.be > 0) {
          // The unit divides the byte width, so a unit lies within one byte. With 16 data bits,
          // two byte enables and a unit of 4, byte_width is 8: units 0 and 1 follow enable 0,
          // units 2 and 3 follow enable 1.
          const int byte_width = sd.ww / sd.be;
          en += " & " + value(ram->get_iterm_by_type(sd.byteena, (k * unit) / byte_width));
        }
        out << "  wire " << w << "_en" << k << " = " << en << ";\n";
      }
    }
    // Two write ports on one clock share one process, port B's writes after port A's, so that the
    // written netlist keeps the gate's priority on a same-edge write to one unit.
    const bool one_process = sync && nsides == 2 && sides[0].ww > 0 && sides[1].ww > 0 &&
                             value(ram->get_iterm_by_type(sides[0].wclk, 0)) ==
                                 value(ram->get_iterm_by_type(sides[1].wclk, 0));
    for (int p = 0; p < nsides; ++p) {
      const SIDE& sd = sides[p];
      if (sd.ww == 0) continue;
      const std::string w = msg_format("%s_w%d", m.c_str(), p);
      const int per = sd.ww / unit;
      // A shared process is opened in the pass for port A and closed in the pass for port B.
      // one_process requires both write widths to be above 0, so the skip above cannot leave it
      // half written.
      if (!one_process || p == 0) out << (sync ? "  always @(posedge " + w + "_clk) begin\n" : "  always @* begin\n");
      // Word address a covers the units from a * per on. With unit 4 and per 4, address 3 and k =
      // 2 write data bits 11:8 to unit 14. The unsized literals widen the index arithmetic to at
      // least 32 bits, so a narrow address does not wrap in the product.
      for (int k = 0; k < per; ++k)
        out << "    if (" << w << "_en" << k << ") " << m << "[" << w << "_a * " << per << " + " << k << "] "
            << (sync ? "<=" : "=") << " " << w << "_d[" << (k + 1) * unit - 1 << ":" << k * unit << "];\n";
      if (!one_process || p == 1) out << "  end\n";
    }
    // Read sides.
    for (int p = 0; p < nsides; ++p) {
      const SIDE& sd = sides[p];
      if (sd.rw == 0) continue;
      const std::string r = msg_format("%s_r%d", m.c_str(), p);
      const int per = sd.rw / unit;
      out << "  wire [" << std::max(0, sd.raw - 1) << ":0] " << r << "_a = " << vec(ram, sd.raddr, sd.raw) << ";\n";
      // The word read, unit by unit; with new-data behaviour a unit being written reads the new data.
      out << "  wire [" << sd.rw - 1 << ":0] " << r << "_word = {";
      for (int k = per - 1; k >= 0; --k) {
        const std::string addr = msg_format("(%s_a * %d + %d)", r.c_str(), per, k);
        std::string e = msg_format("%s[%s]", m.c_str(), addr.c_str());
        // The clocked writes are nonblocking, so a read on the same edge sees the old content;
        // this loop wraps the array read in a choice of the data being written. Comparing unit
        // addresses lets the widths differ: an 8-bit write replaces just its part of a 32-bit
        // read. Port B is wrapped last and so is tested first, matching its priority in the write
        // processes.
        for (int wp = 0; wp < nsides && sync; ++wp) {
          // Settings 0 and 1 are for a port reading what it writes itself, A and B in turn.
          // Setting 2 is for A reading B's write and 3 for B reading A's.
          const int which = p == 0 ? (wp == 0 ? 0 : 2) : (wp == 1 ? 1 : 3);
          if (ram->get_rdw_behavior(which) != CDB_RAM_RDW_NEW_DATA || sides[wp].ww == 0) continue;
          const std::string w = msg_format("%s_w%d", m.c_str(), wp);
          const int wper = sides[wp].ww / unit;
          for (int j = 0; j < wper; ++j) {
            const std::string term =
                msg_format("(%s_en%d && (%s_a * %d + %d) == %s)", w.c_str(), j, w.c_str(), wper, j, addr.c_str());
            e = msg_format("(%s ? %s_d[%d:%d] : %s)", term.c_str(), w.c_str(), (j + 1) * unit - 1, j * unit, e.c_str());
          }
        }
        out << e << (k ? ", " : "");
      }
      out << "};\n";
      const CDB_SGATE_ITERM* rclk = ram->get_iterm_by_type(sd.rclk, 0);
      // Without a read clock that has a source, the outputs follow the word combinationally.
      const bool registered = sync && rclk != nullptr && rclk->has_source();
      std::string q = r + "_word";
      if (registered) {
        q = r + "_q";
        out << "  wire " << r << "_clk = " << value(rclk) << ";\n";
        out << "  wire " << r << "_ce = " << value(ram->get_iterm_by_type(sd.rce, 0)) << ";\n";
        out << "  wire " << r << "_clr = " << value(ram->get_iterm_by_type(sd.rclr, 0)) << ";\n";
        out << "  reg [" << sd.rw - 1 << ":0] " << q << ";\n";
        // The clear branch is written even when edge has left the clear out of the sensitivity
        // list. The clear is then constant 0 and the branch is not taken.
        out << "  always @(posedge " << r << "_clk" << edge(ram->get_iterm_by_type(sd.rclr, 0), r + "_clr") << ")\n";
        out << "    if (" << r << "_clr) " << q << " <= 0;\n    else if (" << r << "_ce) " << q << " <= " << r
            << "_word;\n";
      }
      // Bits without an output terminal are left out.
      for (int i = 0; i < sd.rw; ++i)
        if (CDB_SGATE_OTERM* ot = ram->get_oterm_by_type(sd.out, i))
          out << "  assign " << wire(ot) << " = " << q << "[" << i << "];\n";
    }
    return true;
  }

  void write_instance(CDB_SGATE_NODE* n, std::ostringstream& out) {
    std::string module = n->get_type_name();
    std::ostringstream params;
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
      const auto* c = static_cast<const CDB_SGATE_COMPONENT*>(n);
      // A component type the catalog does not know still gets a module name made from its number,
      // for example "component_57".
      const RTL_COMPONENT_KIND* kind = rtl_get_component_kind(c->get_component_type());
      module = kind != nullptr ? kind->name : msg_format("component_%d", c->get_component_type());
      // tellp stays at 0 until something is written, which tells both whether a comma is due and,
      // below, whether to write "#(...)" at all.
      for (auto& [k, v] : c->get_int_parameters()) params << (params.tellp() ? ", " : "") << "." << k << "(" << v << ")";
      for (auto& [k, v] : c->get_string_parameters())
        params << (params.tellp() ? ", " : "") << "." << k << "(\"" << v << "\")";
    }
    out << "  " << ident(module);
    if (params.tellp()) out << " #(" << io_stream_text(params) << ")";
    // The node id in front keeps instance names distinct even when two gates have the same name.
    out << " " << ident(msg_format("g%d_%s", n->get_id(), n->get_name().c_str())) << " (";
    if (n->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM) {
      write_component_ports(static_cast<const CDB_SGATE_COMPONENT*>(n), out);
      return;
    }
    // Gates other than components have no port names here, so their ports are named by direction,
    // port type and index: ".i3_0" is an input of type 3, bit 0.
    bool first = true;
    for (CDB_SGATE_ITERM* it : n->get_iterms()) {
      out << (first ? "" : ", ") << ".i" << it->get_port_type() << "_" << it->get_index() << "(" << value(it) << ")";
      first = false;
    }
    for (CDB_SGATE_OTERM* ot : n->get_oterms()) {
      out << (first ? "" : ", ") << ".o" << ot->get_port_type() << "_" << ot->get_index() << "(" << wire(ot) << ")";
      first = false;
    }
    out << ");\n";
  }

  // A user atom written back as the cell it came from: its parameters as given, each port's bits
  // MSB first, a bit without a terminal left open on an output and at its idle value on an input.
  void write_user_cell(const CDB_SGATE_WYSIWYG* atom, std::ostringstream& out) {
    const CDB_WYSIWYG_CELL& cell = *atom->get_cell();
    std::ostringstream params;
    for (const auto& p : cell.parameters)
      params << (params.tellp() ? ", " : "") << "." << p.name << "(" << (p.is_string ? "\"" + p.value + "\"" : p.value)
             << ")";
    // Both maps are ordered, so ports come out by name and the highest bit is at the end of the
    // inner map. Terminals the cell has no pin for are dropped.
    std::map<std::string, std::map<int, std::string>> ports;
    std::set<std::string> outputs;
    for (CDB_SGATE_ITERM* it : atom->get_iterms()) {
      auto pin = cell.inputs.find({it->get_port_type(), it->get_index()});
      if (pin != cell.inputs.end()) ports[pin->second.first][pin->second.second] = value(it);
    }
    for (CDB_SGATE_OTERM* ot : atom->get_oterms()) {
      auto pin = cell.outputs.find({ot->get_port_type(), ot->get_index()});
      if (pin == cell.outputs.end()) continue;
      ports[pin->second.first][pin->second.second] = wire(ot);
      outputs.insert(pin->second.first);
    }
    out << "  " << ident(cell.kind);
    if (params.tellp()) out << " #(" << params.str() << ")";
    out << " " << ident(msg_format("g%d_%s", atom->get_id(), atom->get_name().c_str())) << " (";
    bool first = true;
    for (auto& [name, bits] : ports) {
      std::string e = "{";
      // Runs from the highest known bit down to 0 and fills the gaps, so bits keep their
      // positions: with bits 0 and 2 known, bit 1 of an input gets the idle value. A port enters
      // the map together with a bit, so rbegin is valid. A terminal that exists but is unconnected
      // has already been given 0 by value.
      for (int b = bits.rbegin()->first; b >= 0; --b) {
        auto i = bits.find(b);
        e += (i != bits.end() ? i->second : outputs.count(name) ? std::string("1'bz") : idle_value(name)) + (b ? ", " : "");
      }
      out << (first ? "" : ", ") << "." << name << "(" << e << "})";
      first = false;
    }
    out << ");\n";
  }

  // The value an unconnected input of a memory component reads: enables are on, all else off.
  static std::string idle_value(const std::string& port) {
    // Matched as a prefix, so "clocken0" and "rden_b" count as enables too. "inclocken" and
    // "outclocken" need their own entries because "clocken" is not at their start.
    for (const char* enable : {"clocken", "rden", "byteena", "inclocken", "outclocken", "clken"})
      if (port.rfind(enable, 0) == 0) return "1'b1";
    return "1'b0";
  }

  // Named ports, bits gathered MSB first; every input of the component's kind is written, the
  // unconnected ones (and missing bits) at their idle value, so that the component models see
  // defined inputs.
  static void write_component_ports(const CDB_SGATE_COMPONENT* c, std::ostringstream& out) {
    std::map<std::string, std::map<int, std::string>> ports;
    // An unconnected terminal must take the idle value here, since value would give 0 and switch
    // an enable off.
    for (auto& [key, it] : c->get_port_inputs())
      ports[key.first][key.second] = cdb_iterm_is_connected(it) ? value(it) : idle_value(key.first);
    if (const RTL_COMPONENT_KIND* kind = rtl_get_component_kind(c->get_component_type()))
      for (const std::string& in : kind->inputs)
        if (ports.count(in) == 0) ports[in][0] = idle_value(in);
    // Runs after the kind's inputs have been filled in. An input added there gets bit 0, so the
    // loop below finds at least one bit in whatever port it visits.
    for (auto& [key, ot] : c->get_port_outputs()) ports[key.first][key.second] = wire(ot);
    bool first = true;
    for (auto& [name, bits] : ports) {
      std::string e = "{";
      for (int b = bits.rbegin()->first; b >= 0; --b) {
        auto i = bits.find(b);
        const RTL_COMPONENT_KIND* kind = rtl_get_component_kind(c->get_component_type());
        const bool output = kind != nullptr ? kind->has_output(name) : c->find_port_output(name, b) != nullptr;
        e += (i != bits.end() ? i->second : output ? std::string("1'bz") : idle_value(name)) + (b ? ", " : "");
      }
      out << (first ? "" : ", ") << "." << name << "(" << e << "})";
      first = false;
    }
    out << ");\n";
  }

  // Held by reference, so the netlist must outlive the writer; the options are copied.
  const CDB_SGATE_NETLIST& m_netlist;
  SGATE_VERILOG_WRITE_OPTIONS m_options;
  std::vector<CDB_SGATE_NODE*> m_nodes;
  std::map<std::string, PORT> m_ports;
  // Port names in the order their first pin was met. m_ports sorts by name and so cannot give the
  // order of the module's port list.
  std::vector<std::string> m_port_order;
};

}  // namespace

bool sgate_verilog_text(const CDB_SGATE_NETLIST& netlist, const SGATE_VERILOG_WRITE_OPTIONS& options,
                        std::string* text, std::string* error) {
  WRITER w(netlist, options);
  return w.write(text, error);
}

bool sgate_verilog_write(const CDB_SGATE_NETLIST& netlist, const std::string& path,
                         const SGATE_VERILOG_WRITE_OPTIONS& options, std::string* error) {
  // The whole text exists in memory before write_file_replacing is called, so a gate that cannot
  // be written leaves the path alone. io_stream_text reports a stream that ran out of memory as
  // bad_alloc, and the catch turns it into an ordinary false with a message.
  try {
    std::string text;
    if (!sgate_verilog_text(netlist, options, &text, error)) return false;
    return FIO_FILE_SYSTEM::write_file_replacing(path, text, error);
  } catch (const std::bad_alloc&) {
    if (error) *error = path + ": out of memory while writing the file";
    return false;
  }
}
