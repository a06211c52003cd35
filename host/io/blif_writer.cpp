#include "blif_writer.h"

#include <new>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "blif_dsp_writer.h"
#include "blif_arith_cell.h"
#include "cdb_lutram_mode.h"
#include "cga_interface.h"
#include "dev_device.h"
#include "fio_file_system.h"
#include "io_file_error.h"
#include "msg_format.h"

namespace {

// Models written so far, in order: a body text is written once under one name.
struct MODELS {
  std::vector<std::pair<std::string, std::string>> list;  // name, body
  std::map<std::string, std::string> name_of_body;
  std::set<std::string> names;

  std::string add(const std::string& wanted, const std::string& body) {
    auto it = name_of_body.find(body);
    if (it != name_of_body.end()) return it->second;
    std::string name = wanted;
    for (int n = 1; !names.insert(name).second; ++n) name = msg_format("%s~%d", wanted.c_str(), n);
    name_of_body[body] = name;
    list.emplace_back(name, body);
    return name;
  }
};

// Writes one netlist level as a model body (.inputs to the last line before .end). At the top
// level pins are the ports; inside a black box the box's boundary atoms are.
class MODEL_WRITER {
 public:
  MODEL_WRITER(const CDB_ATOM_NETLIST& n, const CDB_ATOM_NODE* box, MODELS& models, const BLIF_OPTIONS& options)
      : m_netlist(n), m_box(box), m_models(models), m_options(options) {
    if (box) m_prefix = box->get_name() + HDB_INSTANCE_NAME::SEPARATOR;
  }

  std::string body() {
    std::vector<CDB_ATOM_NODE*> atoms = m_netlist.get_atoms();
    for (CDB_ATOM_NODE* a : atoms) check_writable(a);
    name_nets(atoms);
    std::ostringstream text;
    std::vector<std::string> ins, outs;
    if (m_box && is_black_box_model(atoms)) {
      // Nothing inside and no output driven: the model is declared a black box.
      std::ostringstream os;
      for (const CDB_ATOM_ITERM* t : m_box->iterms()) ins.push_back(m_net.at(t->get_hier_equivalent()));
      for (const CDB_ATOM_OTERM* o : m_box->oterms()) outs.push_back(formal(o->get_hier_equivalent()->get_my_node(), m_box));
      write_list(os, ".inputs", ins);
      write_list(os, ".outputs", outs);
      os << ".blackbox\n";
      return io_stream_text(os);
    }
    if (m_box) {
      for (const CDB_ATOM_ITERM* t : m_box->iterms()) ins.push_back(m_net.at(t->get_hier_equivalent()));
      for (const CDB_ATOM_OTERM* o : m_box->oterms()) outs.push_back(write_output(o->get_hier_equivalent(), text));
    }
    for (CDB_ATOM_NODE* a : atoms) {
      switch (a->get_basic_type()) {
        case CDB_BASIC_INPUT_PIN: ins.push_back(m_net.at(a->get_designated_output())); break;
        case CDB_BASIC_OUTPUT_PIN: outs.push_back(write_output(a->get_input_term_by_type(DB_DATAIN), text)); break;
        case CDB_BASIC_LCELL_COMB:
          if (!a->is_arithmetic()) {
            write_lut(a, text);
          } else {
            // A carry cell's combinational output is written only when something reads it.
            const CDB_ATOM_OTERM* comb = a->get_output_term_by_type(DB_COMB_OUT);
            if (comb && comb->has_fanout()) write_lut(a, text);
            write_arith(a, text);
          }
          break;
        case CDB_BASIC_FF: write_ff(a, text); break;
        case CDB_BASIC_BLACK_BOX: write_box(a, text); break;
        case CDB_BASIC_MAC: write_dsp(a, text); break;
        case CDB_BASIC_LUTRAM: write_lutram(a, text); break;
        default: break;  // boundary atoms of this level are the ports
      }
    }
    std::ostringstream os;
    write_list(os, ".inputs", ins);
    write_list(os, ".outputs", outs);
    if (m_need_true) os << ".names " << m_true << "\n1\n";
    if (m_need_false) os << ".names " << m_false << "\n";
    os << io_stream_text(text);
    return io_stream_text(os);
  }

 private:
  [[noreturn]] void refuse(const CDB_ATOM_NODE* a, const char* why) const {
    throw IO_FILE_ERROR(m_netlist.get_name(), 0,
                        msg_format("atom '%s' cannot be written as BLIF: %s", a->get_name().c_str(), why));
  }

  // Only boundary atoms, and outputs neither driven nor tied (as a .blackbox model reads).
  bool is_black_box_model(const std::vector<CDB_ATOM_NODE*>& atoms) const {
    for (const CDB_ATOM_NODE* a : atoms)
      if (a->get_basic_type() != CDB_BASIC_BOUNDARY) return false;
    for (const CDB_ATOM_OTERM* o : m_box->oterms()) {
      const CDB_ATOM_ITERM* t = o->get_hier_equivalent();
      if (t == nullptr || t->get_source() != nullptr || t->is_vcc_or_gnd()) return false;
    }
    return true;
  }

  void check_writable(const CDB_ATOM_NODE* a) const {
    switch (a->get_basic_type()) {
      case CDB_BASIC_INPUT_PIN:
      case CDB_BASIC_OUTPUT_PIN:
        if (m_box) refuse(a, "a pin inside a black box");
        return;
      case CDB_BASIC_LCELL_COMB:
        if (a->is_arithmetic()) return;  // written as plain logic (blif_arith_cell.h)
        for (CDB_ATOM_OTERM* o : a->oterms())
          if (o->get_port_type() != DB_COMB_OUT && o->has_fanout()) refuse(a, "arithmetic outputs in use");
        for (CDB_ATOM_ITERM* t : a->iterms())
          if (!cdb_is_lut_data_port(t->get_port_type()) && t->is_connected()) refuse(a, "a carry or shared input in use");
        return;
      case CDB_BASIC_FF:
        for (CDB_ATOM_ITERM* t : a->iterms())
          if (!is_ff_port(t->get_port_type()) && t->is_connected()) refuse(a, "a flip-flop input of an unknown kind");
        if (!a->get_input_term_by_type(DB_CLOCK) || !a->get_input_term_by_type(DB_CLOCK)->is_connected())
          refuse(a, "flip-flop without a clock");
        return;
      case CDB_BASIC_BLACK_BOX:
        if (!a->get_child_netlist()) refuse(a, "black box without a child netlist");
        return;
      case CDB_BASIC_BOUNDARY:
        if (!m_box) refuse(a, "boundary atom outside a black box");
        return;
      case CDB_BASIC_LUTRAM: {
        const CDB_ATOM_ITERM* clk = a->get_input_term_by_type(DB_LUTRAM_CLK0);
        const CDB_ATOM_ITERM* read_clk = a->get_input_term_by_type(DB_LUTRAM_CLK1);
        if (!clk || !clk->get_source()) refuse(a, "LUT-RAM without a clock");
        if (read_clk && read_clk->is_connected() &&
            (read_clk->get_source() != clk->get_source() || read_clk->is_inverted() != clk->is_inverted()))
          refuse(a, "LUT-RAM with a read clock of its own");
        long long bits = 0;
        if (!a->get_int_param(128, &bits) || bits < 0 || bits > 6) refuse(a, "LUT-RAM without 0 to 6 address bits");
        return;
      }
      case CDB_BASIC_MAC: {
        const std::string why = blif_dsp_unwritable(a);
        if (!why.empty()) refuse(a, why.c_str());
        return;
      }
      default: refuse(a, cdb_basic_type_name(a->get_basic_type()));
    }
  }

  // A name relative to the model: the box's path prefix taken off.
  std::string local(const std::string& name) const {
    if (!m_prefix.empty() && name.compare(0, m_prefix.size(), m_prefix) == 0) return name.substr(m_prefix.size());
    return name;
  }

  std::string unique(const std::string& base) {
    std::string name = base;
    for (int n = 1; !m_used.insert(name).second; ++n) name = msg_format("%s~%d", base.c_str(), n);
    return name;
  }

  // Net names: the driver atom's local name; ports first so that they keep their own names; a box
  // output takes the name of the first output port it feeds directly, else "<box>~<formal>".
  void name_nets(const std::vector<CDB_ATOM_NODE*>& atoms) {
    if (m_box)
      for (const CDB_ATOM_ITERM* t : m_box->iterms())
        m_net[t->get_hier_equivalent()] = unique(local(t->get_hier_equivalent()->get_my_node()->get_name()));
    for (CDB_ATOM_NODE* a : atoms)
      if (a->is_pin() && a->get_basic_type() == CDB_BASIC_INPUT_PIN) m_net[a->get_designated_output()] = unique(a->get_name());
    // Output pins keep their names too: a LUT or flop that feeds one directly takes the pin's
    // name, and no other net takes it (a moved register may leave its old name on a LUT).
    std::set<std::string> out_pins;
    for (CDB_ATOM_NODE* a : atoms)
      if (!m_box && a->get_basic_type() == CDB_BASIC_OUTPUT_PIN) out_pins.insert(a->get_name());
    for (CDB_ATOM_NODE* a : atoms) {
      if (a->get_basic_type() == CDB_BASIC_LCELL_COMB || a->get_basic_type() == CDB_BASIC_FF) {
        const CDB_ATOM_OTERM* o = a->get_designated_output();
        std::string name;
        for (const CDB_ATOM_ITERM* l : o->get_raw_fanout())
          if (!l->is_inverted() && port_name_of_load(l, &name) && !m_box && !m_used.count(name)) break;
        if (name.empty() || m_box || m_used.count(name) || !out_pins.count(name)) {
          name = local(a->get_name());
          if (out_pins.count(name)) name += "~net";
        }
        m_net[o] = unique(name);
        if (a->is_arithmetic()) name_arith_outputs(a);
      }
      if (a->get_basic_type() == CDB_BASIC_LUTRAM) m_net[a->get_designated_output()] = unique(local(a->get_name()));
      if (a->get_basic_type() == CDB_BASIC_MAC)
        for (const CDB_ATOM_OTERM* o : a->oterms())
          m_net[o] = unique(msg_format("%s~out%d_%d", local(a->get_name()).c_str(), o->get_port_type(), o->get_port_index()));
      if (a->get_basic_type() != CDB_BASIC_BLACK_BOX) continue;
      for (const CDB_ATOM_OTERM* o : a->oterms()) {
        std::string name;
        for (const CDB_ATOM_ITERM* l : o->get_raw_fanout())
          if (port_name_of_load(l, &name) && !m_used.count(name)) break;
        if (name.empty() || m_used.count(name)) name = local(a->get_name()) + "~" + formal(o->get_hier_equivalent()->get_my_node(), a);
        m_net[o] = unique(name);
      }
    }
  }

  // The port name when the load is an output port of this level.
  bool port_name_of_load(const CDB_ATOM_ITERM* l, std::string* name) const {
    const CDB_ATOM_NODE* n = l->get_my_node();
    if (n->get_basic_type() == CDB_BASIC_OUTPUT_PIN && !m_box) {
      *name = n->get_name();
      return true;
    }
    if (n->get_basic_type() == CDB_BASIC_BOUNDARY && m_box) {
      *name = formal(n, m_box);
      return true;
    }
    return false;
  }

  // A boundary atom's port name relative to its box.
  static std::string formal(const CDB_ATOM_NODE* boundary, const CDB_ATOM_NODE* box) {
    std::string prefix = box->get_name() + HDB_INSTANCE_NAME::SEPARATOR;
    const std::string& n = boundary->get_name();
    return n.compare(0, prefix.size(), prefix) == 0 ? n.substr(prefix.size()) : boundary->get_instance_name().get_short_hpath();
  }

  std::string source_net(const CDB_ATOM_ITERM* t) {
    if (t && t->get_source()) return m_net.at(t->get_source());
    if (t && t->is_logical_vcc()) return true_net();
    return false_net();  // tied to 0, or open: reads as 0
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

  // An output port (output pin or output-side boundary atom) observing the terminal's net. When that
  // net has another name, a buffer (or inverter, or constant) drives the port's own net.
  std::string write_output(const CDB_ATOM_ITERM* t, std::ostream& text) {
    const CDB_ATOM_NODE* port = t->get_my_node();
    std::string name = m_box ? formal(port, m_box) : port->get_name();
    if (t->get_source() && m_net.at(t->get_source()) == name && !t->is_inverted()) return name;
    std::string net = unique(name);
    if (t->is_vcc_or_gnd())
      text << ".names " << net << "\n" << (t->is_logical_vcc() ? "1\n" : "");
    else
      text << ".names " << source_net(t) << ' ' << net << "\n" << (t->is_inverted() ? "0 1\n" : "1 1\n");
    return net;
  }

  void write_lut(const CDB_ATOM_NODE* a, std::ostream& text) {
    std::vector<const CDB_ATOM_ITERM*> ins;
    std::vector<int> pos;  // data input number of each written input
    for (int k = 0; k < 6; ++k) {
      const CDB_ATOM_ITERM* t = a->get_input_term_by_type(cdb_lut_data_port(k));
      if (t && t->is_connected()) {
        ins.push_back(t);
        pos.push_back(k);
      }
    }
    text << ".names";
    for (const CDB_ATOM_ITERM* t : ins) text << ' ' << source_net(t);
    text << ' ' << m_net.at(a->get_designated_output()) << "\n";
    CDB_LUTMASK mask = a->get_lutmask();
    if (m_options.active_low_lut_inputs) mask.complement_inputs();
    for (unsigned m = 0; m < (1u << ins.size()); ++m) {
      unsigned phys = 0;
      for (size_t i = 0; i < ins.size(); ++i) {
        bool bit = (m >> i) & 1u;
        if (ins[i]->get_source() && ins[i]->is_inverted()) bit = !bit;  // fold the input inversion
        if (bit) phys |= 1u << pos[i];
      }
      if (!mask.eval(phys)) continue;
      for (size_t i = 0; i < ins.size(); ++i) text << (((m >> i) & 1u) ? '1' : '0');
      text << (ins.empty() ? "1\n" : " 1\n");
    }
  }

  // The used sum, carry and share outputs of a carry-chain cell: "<cell>~sum", "~cout", "~share".
  void name_arith_outputs(const CDB_ATOM_NODE* a) {
    static const std::pair<int, const char*> outs[] = {{DB_SUM_OUT, "~sum"}, {DB_COUT, "~cout"}, {DB_SHARE_OUT, "~share"}};
    for (const auto& [port, suffix] : outs) {
      const CDB_ATOM_OTERM* o = a->get_output_term_by_type(port);
      if (o && o->has_fanout() && !m_net.count(o)) m_net[o] = unique(local(a->get_name()) + suffix);
    }
  }

  void write_arith(const CDB_ATOM_NODE* a, std::ostream& text) {
    std::vector<BLIF_ARITH_INPUT> ins;
    static const int ports[] = {DB_DATAA, DB_DATAB, DB_DATAC, DB_DATAD, DB_DATAE, DB_DATAF, DB_CIN, DB_SHARE_IN};
    for (int port : ports) {
      const CDB_ATOM_ITERM* t = a->get_input_term_by_type(port);
      BLIF_ARITH_INPUT in;
      if (t && t->is_connected()) {
        in.net = source_net(t);
        in.inverted = t->get_source() && t->is_inverted();
      }
      ins.push_back(in);
    }
    std::vector<std::string> outs;
    for (int port : {DB_SUM_OUT, DB_COUT, DB_SHARE_OUT}) {
      const CDB_ATOM_OTERM* o = a->get_output_term_by_type(port);
      outs.push_back(o && m_net.count(o) ? m_net.at(o) : std::string());
    }
    if (!blif_write_arith_cell(a, ins, outs, text)) refuse(a, "shared arithmetic has no model in this family");
  }

  static bool is_ff_port(int port) {
    return port == DB_FF_DATA || port == DB_CLOCK || port == DB_ENA || port == DB_CLR || port == DB_SCLR ||
           port == DB_SLOAD || port == DB_SDATA;
  }

  // One input of a written cover: a net (read inverted or not), or a constant level.
  struct COVER_INPUT {
    std::string net;  // empty: the constant `level`
    bool inverted = false;
    bool level = false;
  };
  // What a terminal reads: its driver's net, its tie, or `open_level` when nothing drives it.
  COVER_INPUT cover_input(const CDB_ATOM_ITERM* t, bool open_level) const {
    COVER_INPUT in;
    in.level = open_level;
    if (t && t->get_source()) {
      in.net = m_net.at(t->get_source());
      in.inverted = t->is_inverted();
    } else if (t && t->is_vcc_or_gnd()) {
      in.level = t->is_logical_vcc();
    }
    return in;
  }

  // A cover of `out` over the inputs that are nets: f(values) gives its value, values[i] the level
  // input i reads.
  template <typename F>
  static void write_cover(const std::vector<COVER_INPUT>& ins, const std::string& out, std::ostream& text, F f) {
    std::vector<size_t> used;
    for (size_t i = 0; i < ins.size(); ++i)
      if (!ins[i].net.empty()) used.push_back(i);
    text << ".names";
    for (size_t i : used) text << ' ' << ins[i].net;
    text << ' ' << out << "\n";
    std::vector<bool> v(ins.size());
    for (unsigned m = 0; m < (1u << used.size()); ++m) {
      for (size_t i = 0; i < ins.size(); ++i) v[i] = ins[i].level;
      for (size_t k = 0; k < used.size(); ++k) v[used[k]] = (((m >> k) & 1u) != 0) != ins[used[k]].inverted;
      if (!f(v)) continue;
      for (size_t k = 0; k < used.size(); ++k) text << (((m >> k) & 1u) ? '1' : '0');
      text << (used.empty() ? "1\n" : " 1\n");
    }
  }

  // A flip-flop as a plain latch: its enable, synchronous clear and load fold into the next-state
  // logic in front of the latch. An asynchronous clear is written as the cycle evaluator models it:
  // the state clears at each edge while it is high, and the output reads 0 meanwhile.
  void write_ff(const CDB_ATOM_NODE* a, std::ostream& text) {
    const CDB_ATOM_ITERM* d = a->get_input_term_by_type(DB_FF_DATA);
    const CDB_ATOM_ITERM* clk = a->get_input_term_by_type(DB_CLOCK);
    const std::string& q = m_net.at(a->get_designated_output());
    const COVER_INPUT data = cover_input(d, false);
    auto buffer = [](const std::vector<bool>& v) { return v[0]; };
    if (cga_is_bypassed_register(a)) {  // a wire from DATA to Q
      write_cover({data}, q, text, buffer);
      return;
    }
    auto control = [a](int port) {
      const CDB_ATOM_ITERM* t = a->get_input_term_by_type(port);
      return t && (t->get_source() || t->is_vcc_or_gnd()) ? t : nullptr;
    };
    const CDB_ATOM_ITERM *ena = control(DB_ENA), *clr = control(DB_CLR), *sclr = control(DB_SCLR),
                         *sload = control(DB_SLOAD);
    const std::string state = clr ? unique(local(a->get_name()) + "~state") : q;
    std::string next = source_net(d);
    if (ena || clr || sclr || sload) {
      next = unique(local(a->get_name()) + "~next");
      COVER_INPUT held;
      held.net = state;
      // Inputs: data, enable, clear, synchronous clear, load, load data, the state.
      write_cover({data, cover_input(ena, true), cover_input(clr, false), cover_input(sclr, false),
                   cover_input(sload, false), cover_input(a->get_input_term_by_type(DB_SDATA), false), held},
                  next, text, [](const std::vector<bool>& v) {
                    return v[2] ? false : !v[1] ? v[6] : v[3] ? false : v[4] ? v[5] : v[0];
                  });
    } else if (data.inverted) {
      next = unique(local(a->get_name()) + "~d");
      write_cover({data}, next, text, buffer);
    }
    text << ".latch " << next << ' ' << state << ' ' << (clk->get_source() && clk->is_inverted() ? "fe" : "re") << ' '
         << source_net(clk) << ' ' << a->get_power_up() << "\n";
    if (clr) {
      COVER_INPUT held;
      held.net = state;
      write_cover({cover_input(clr, false), held}, q, text, [](const std::vector<bool>& v) { return !v[0] && v[1]; });
    }
  }

  // A LUT-RAM column as a latch per word (starting at its initial content) and a read multiplexer.
  // At a clock edge under its clock enable (open: 1) it writes its data input at the write address
  // when its write enable is high; a registered column (cdb_lutram_mode.h) registers the word at
  // the read address at the same edge (read before write), another reads it at once. On family 45
  // the write asked for at one edge happens at the next, with the data then on the data input.
  void write_lutram(const CDB_ATOM_NODE* a, std::ostream& text) {
    long long bits = 0;
    a->get_int_param(128, &bits);
    const int n = static_cast<int>(bits);
    const unsigned words = 1u << n;
    std::vector<bool> init;
    a->get_bits_param(CDB_ATOM_NODE::CDB_PARAM_CONTENT_BASE + 0, &init);
    init.resize(words, false);
    const CDB_ATOM_ITERM* clk = a->get_input_term_by_type(DB_LUTRAM_CLK0);
    const std::string clock = std::string(clk->is_inverted() ? " fe " : " re ") + source_net(clk);
    const std::string base = local(a->get_name());
    COVER_INPUT enable = cover_input(a->get_input_term_by_type(DB_LUTRAM_ENA0), true);
    COVER_INPUT write = cover_input(a->get_input_term_by_type(DB_LUTRAM_WRITE_ENABLE), false);
    const COVER_INPUT data = cover_input(a->get_input_term_by_type(DB_LUTRAM_DATA_IN), false);
    std::vector<COVER_INPUT> waddr, raddr;
    for (int i = 0; i < n; ++i) {
      waddr.push_back(cover_input(a->get_input_term_by_type(DB_LUTRAM_WADDR, static_cast<unsigned short>(i)), false));
      raddr.push_back(cover_input(a->get_input_term_by_type(DB_LUTRAM_RADDR, static_cast<unsigned short>(i)), false));
    }
    auto net_input = [](const std::string& net) {
      COVER_INPUT in;
      in.net = net;
      return in;
    };
    auto and_of = [](const std::vector<bool>& v) { return v[0] && v[1]; };
    auto buffer = [](const std::vector<bool>& v) { return v[0]; };
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device && device->get_family() == 45) {
      // The request and its address are latched; the write then happens unconditionally.
      const std::string pending = unique(base + "~wpend"), asked = unique(base + "~wask");
      write_cover({enable, write}, asked, text, and_of);
      text << ".latch " << asked << ' ' << pending << clock << " 0\n";
      for (COVER_INPUT& w : waddr) {
        const std::string d = unique(base + "~wa"), q = unique(base + "~wareg");
        write_cover({w}, d, text, buffer);
        text << ".latch " << d << ' ' << q << clock << " 0\n";
        w = net_input(q);
      }
      enable = COVER_INPUT{std::string(), false, true};
      write = net_input(pending);
    }
    auto mux = [](const std::vector<bool>& v) { return v[0] ? v[2] : v[1]; };  // select, 0, 1
    std::vector<COVER_INPUT> level;  // the words, then pairs chosen by each read address bit
    for (unsigned word = 0; word < words; ++word) {
      const std::string mem = unique(base + "~w" + std::to_string(word)), selected = unique(base + "~wsel"),
                        next = unique(base + "~wnext");
      std::vector<COVER_INPUT> ins = {enable, write};
      ins.insert(ins.end(), waddr.begin(), waddr.end());
      write_cover(ins, selected, text, [word, n](const std::vector<bool>& v) {
        bool on = v[0] && v[1];
        for (int i = 0; i < n; ++i) on = on && v[2 + i] == (((word >> i) & 1u) != 0);
        return on;
      });
      write_cover({net_input(selected), net_input(mem), data}, next, text, mux);
      text << ".latch " << next << ' ' << mem << clock << ' ' << (init[word] ? 1 : 0) << "\n";
      level.push_back(net_input(mem));
    }
    const std::string& q = m_net.at(a->get_designated_output());
    const std::string word = cdb_is_registered_lutram(a) ? unique(base + "~rd") : q;
    for (int i = 0; i < n; ++i) {
      std::vector<COVER_INPUT> up;
      for (size_t k = 0; k < level.size(); k += 2) {
        const std::string out = level.size() == 2 ? word : unique(base + "~rmux");
        write_cover({raddr[i], level[k], level[k + 1]}, out, text, mux);
        up.push_back(net_input(out));
      }
      level = std::move(up);
    }
    if (n == 0) write_cover({level[0]}, word, text, buffer);
    if (!cdb_is_registered_lutram(a)) return;
    const std::string next = unique(base + "~rnext");
    write_cover({enable, net_input(word), net_input(q)}, next, text,
                [](const std::vector<bool>& v) { return v[0] ? v[1] : v[2]; });
    text << ".latch " << next << ' ' << q << clock << " 0\n";
  }

  void write_dsp(const CDB_ATOM_NODE* mac, std::ostream& text) {
    blif_write_dsp(mac,
                   {[this](const CDB_ATOM_ITERM* t) { return source_net(t); },
                    [this](const std::string& base) { return unique(local(base)); },
                    [this](const CDB_ATOM_OTERM* o) { return m_net.at(o); },
                    [this](bool v) { return v ? true_net() : false_net(); }},
                   text);
  }

  void write_box(const CDB_ATOM_NODE* box, std::ostream& text) {
    std::string model_body = MODEL_WRITER(*box->get_child_netlist(), box, m_models, m_options).body();
    std::string model = m_models.add(box->get_child_netlist()->get_name(), model_body);
    text << ".subckt " << model;
    for (const CDB_ATOM_ITERM* t : box->iterms()) {
      if (!t->is_connected() || !t->get_hier_equivalent()) continue;
      if (t->get_source() && t->is_inverted()) refuse(box, "an inverted black-box input");
      text << ' ' << formal(t->get_hier_equivalent()->get_my_node(), box) << '=' << source_net(t);
    }
    for (const CDB_ATOM_OTERM* o : box->oterms())
      if (o->has_fanout() && o->get_hier_equivalent())
        text << ' ' << formal(o->get_hier_equivalent()->get_my_node(), box) << '=' << m_net.at(o);
    text << "\n";
  }

  const CDB_ATOM_NETLIST& m_netlist;
  const CDB_ATOM_NODE* m_box;
  MODELS& m_models;
  const BLIF_OPTIONS& m_options;
  std::string m_prefix;
  std::unordered_map<const CDB_ATOM_OTERM*, std::string> m_net;
  std::set<std::string> m_used;
  std::string m_true, m_false;
  bool m_need_true = false, m_need_false = false;
};

}  // namespace

std::string BLIF_WRITER::write_string(const CDB_ATOM_NETLIST& netlist, const BLIF_OPTIONS& options) {
  MODELS models;
  std::string top_name = netlist.get_name().empty() ? "top" : netlist.get_name();
  models.names.insert(top_name);
  std::string body = MODEL_WRITER(netlist, nullptr, models, options).body();
  std::string out = ".model " + top_name + "\n" + body + ".end\n";
  for (const auto& [name, model_body] : models.list) out += "\n.model " + name + "\n" + model_body + ".end\n";
  return out;
}

void BLIF_WRITER::write_file(const CDB_ATOM_NETLIST& netlist, const std::string& path, const BLIF_OPTIONS& options) {
  std::string error;
  bool written = false;
  try {
    written = FIO_FILE_SYSTEM::write_file_replacing(path, write_string(netlist, options), &error);
  } catch (const std::bad_alloc&) {
    throw IO_FILE_ERROR(path, 0, "out of memory while writing the file");
  }
  if (!written) throw IO_FILE_ERROR(path, 0, "cannot write the file (" + error + ")");
}
