#include "blif_writer.h"

#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "msg_format.h"

namespace {

class WRITER {
 public:
  explicit WRITER(const CDB_ATOM_NETLIST& n) : m_netlist(n) {}

  std::string run() {
    std::vector<CDB_ATOM_NODE*> atoms = m_netlist.get_atoms();
    for (CDB_ATOM_NODE* a : atoms) check_writable(a);
    // Net names: the driver atom's name, made unique in list order.
    for (CDB_ATOM_NODE* a : atoms)
      if (CDB_ATOM_OTERM* o = driven_output(a)) m_net[o] = unique(a->get_name());
    std::ostringstream body;
    std::vector<std::string> ins, outs;
    for (CDB_ATOM_NODE* a : atoms) {
      switch (a->get_basic_type()) {
        case CDB_BASIC_INPUT_PIN: ins.push_back(m_net[a->get_designated_output()]); break;
        case CDB_BASIC_OUTPUT_PIN: outs.push_back(write_output(a, body)); break;
        case CDB_BASIC_LCELL_COMB: write_lut(a, body); break;
        case CDB_BASIC_FF: write_ff(a, body); break;
        default: break;
      }
    }
    std::ostringstream os;
    os << ".model " << (m_netlist.get_name().empty() ? "top" : m_netlist.get_name()) << "\n";
    write_list(os, ".inputs", ins);
    write_list(os, ".outputs", outs);
    if (m_need_true) os << ".names " << m_true << "\n1\n";
    if (m_need_false) os << ".names " << m_false << "\n";
    os << body.str() << ".end\n";
    return os.str();
  }

 private:
  [[noreturn]] void refuse(const CDB_ATOM_NODE* a, const char* why) const {
    throw IO_FILE_ERROR(m_netlist.get_name(), 0, msg_format("atom '%s' cannot be written as BLIF: %s", a->get_name().c_str(), why));
  }

  void check_writable(const CDB_ATOM_NODE* a) const {
    switch (a->get_basic_type()) {
      case CDB_BASIC_INPUT_PIN:
      case CDB_BASIC_OUTPUT_PIN: return;
      case CDB_BASIC_LCELL_COMB:
        for (CDB_ATOM_OTERM* o : a->oterms())
          if (o->get_port_type() != DB_COMB_OUT && o->has_fanout()) refuse(a, "arithmetic outputs in use");
        for (CDB_ATOM_ITERM* t : a->iterms())
          if (!cdb_is_lut_data_port(t->get_port_type()) && t->is_connected()) refuse(a, "a carry or shared input in use");
        return;
      case CDB_BASIC_FF:
        for (CDB_ATOM_ITERM* t : a->iterms())
          if (t->get_port_type() != DB_FF_DATA && t->get_port_type() != DB_CLOCK && t->is_connected())
            refuse(a, "flip-flop inputs other than data and clock");
        if (!a->get_input_term_by_type(DB_CLOCK) || !a->get_input_term_by_type(DB_CLOCK)->is_connected())
          refuse(a, "flip-flop without a clock");
        return;
      default: refuse(a, cdb_basic_type_name(a->get_basic_type()));
    }
  }

  static CDB_ATOM_OTERM* driven_output(const CDB_ATOM_NODE* a) {
    if (a->get_basic_type() == CDB_BASIC_OUTPUT_PIN) return nullptr;
    return a->get_designated_output();
  }

  std::string unique(const std::string& base) {
    std::string name = base;
    for (int n = 1; !m_used.insert(name).second; ++n) name = msg_format("%s~%d", base.c_str(), n);
    return name;
  }

  // Name of the net an input terminal reads; constants map to the constant nets.
  std::string source_net(const CDB_ATOM_ITERM* t) {
    if (t && t->get_source()) return m_net.at(t->get_source());
    if (t && t->is_logical_gnd()) return false_net();
    if (t && t->is_logical_vcc()) return true_net();
    return false_net();  // an open input reads as 0
  }
  const std::string& true_net() {
    if (!m_need_true) m_true = unique("$true");
    m_need_true = true;
    return m_true;
  }
  const std::string& false_net() {
    if (!m_need_false) m_false = unique("$false");
    m_need_false = true;
    return m_false;
  }

  static void write_list(std::ostream& os, const char* what, const std::vector<std::string>& names) {
    os << what;
    size_t width = 0;
    for (const std::string& n : names) {
      if (width > 70) {
        os << " \\\n";
        width = 0;
      }
      os << ' ' << n;
      width += n.size() + 1;
    }
    os << "\n";
  }

  std::string write_output(const CDB_ATOM_NODE* pin, std::ostream& body) {
    std::string name = pin->get_name();
    const CDB_ATOM_ITERM* t = pin->get_input_term_by_type(DB_DATAIN);
    if (t && t->get_source() && m_net.at(t->get_source()) == name && !t->is_inverted()) return name;
    // The pin observes a net of another name: a buffer (or inverter) drives the port's own net.
    std::string net = unique(name);
    if (t && t->is_vcc_or_gnd()) {
      body << ".names " << net << "\n" << (t->is_logical_vcc() ? "1\n" : "");
    } else {
      body << ".names " << source_net(t) << ' ' << net << "\n" << (t && t->is_inverted() ? "0 1\n" : "1 1\n");
    }
    return net;
  }

  void write_lut(const CDB_ATOM_NODE* a, std::ostream& body) {
    std::vector<const CDB_ATOM_ITERM*> ins;
    std::vector<int> pos;  // data input number of each written input
    for (int k = 0; k < 6; ++k) {
      const CDB_ATOM_ITERM* t = a->get_input_term_by_type(cdb_lut_data_port(k));
      if (t && t->is_connected()) {
        ins.push_back(t);
        pos.push_back(k);
      }
    }
    body << ".names";
    for (const CDB_ATOM_ITERM* t : ins) body << ' ' << source_net(t);
    body << ' ' << m_net.at(a->get_designated_output()) << "\n";
    const CDB_LUTMASK& mask = a->get_lutmask();
    for (unsigned m = 0; m < (1u << ins.size()); ++m) {
      unsigned phys = 0;
      for (size_t i = 0; i < ins.size(); ++i) {
        bool bit = (m >> i) & 1u;
        if (ins[i]->get_source() && ins[i]->is_inverted()) bit = !bit;  // fold the input inversion
        if (bit) phys |= 1u << pos[i];
      }
      if (!mask.eval(phys)) continue;
      for (size_t i = 0; i < ins.size(); ++i) body << (((m >> i) & 1u) ? '1' : '0');
      body << (ins.empty() ? "1\n" : " 1\n");
    }
  }

  void write_ff(const CDB_ATOM_NODE* a, std::ostream& body) {
    const CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_FF_DATA);
    const CDB_ATOM_ITERM* clk = a->get_input_term_by_type(DB_CLOCK);
    std::string dnet = source_net(d);
    if (d && d->get_source() && d->is_inverted()) {
      std::string inv = unique(a->get_name() + "~d_inv");
      body << ".names " << dnet << ' ' << inv << "\n0 1\n";
      dnet = inv;
    }
    body << ".latch " << dnet << ' ' << m_net.at(a->get_designated_output()) << ' '
         << (clk->get_source() && clk->is_inverted() ? "fe" : "re") << ' ' << source_net(clk) << ' '
         << a->get_power_up() << "\n";
  }

  const CDB_ATOM_NETLIST& m_netlist;
  std::unordered_map<const CDB_ATOM_OTERM*, std::string> m_net;
  std::set<std::string> m_used;
  std::string m_true, m_false;
  bool m_need_true = false, m_need_false = false;
};

}  // namespace

std::string BLIF_WRITER::write_string(const CDB_ATOM_NETLIST& netlist) { return WRITER(netlist).run(); }

void BLIF_WRITER::write_file(const CDB_ATOM_NETLIST& netlist, const std::string& path) {
  std::string text = write_string(netlist);
  std::ofstream out(path, std::ios::binary);
  if (!out) throw IO_FILE_ERROR(path, 0, "cannot write the file");
  out << text;
  if (!out) throw IO_FILE_ERROR(path, 0, "cannot write the file");
}
