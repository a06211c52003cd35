#include "yosys_json_reader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "msg_format.h"
#include "ram_init_mif_file.h"

namespace {

using json = nlohmann::json;

struct READ_ERROR : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One bit of a connection: a net number, or a constant ('0', '1', 'x').
struct BIT {
  int net = -1;
  char constant = 'x';
  bool is_net() const { return net >= 0; }
};

// Where an input takes its value from: a bit of the design, or a terminal made here.
struct SRC {
  bool from_bit = true;
  BIT bit;
  CDB_SGATE_OTERM* oterm = nullptr;  // when !from_bit; null = constant `value`
  bool value = false;
  bool invert = false;
  static SRC of(BIT b, bool inv = false) {
    SRC s;
    s.bit = b;
    s.invert = inv;
    return s;
  }
  static SRC of(CDB_SGATE_OTERM* ot, bool inv = false) {
    SRC s;
    s.from_bit = false;
    s.oterm = ot;
    s.invert = inv;
    return s;
  }
  static SRC constant(bool v) {
    SRC s;
    s.from_bit = false;
    s.value = v;
    return s;
  }
  SRC operator!() const {
    SRC s = *this;
    s.invert = !s.invert;
    return s;
  }
};

// The resolved driver of a net: an output (null for a constant) and whether it is read inverted.
struct DRIVER {
  CDB_SGATE_OTERM* oterm = nullptr;
  bool inverted = false;  // for a constant: the value is !inverted
};

std::string strip(const std::string& name) { return !name.empty() && name[0] == '\\' ? name.substr(1) : name; }

class READER {
 public:
  READER(std::string file, const YOSYS_JSON_READ_OPTIONS& options) : m_file(std::move(file)), m_options(options) {}

  void read(const std::string& text, YOSYS_JSON_DESIGN* out) {
    json doc;
    try {
      doc = json::parse(text);
    } catch (const json::parse_error& e) {
      size_t byte = e.byte == 0 ? 0 : e.byte - 1;
      int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + std::min(byte, text.size()), '\n'));
      throw READ_ERROR(msg_format("%s:%d: malformed JSON: %s", m_file.c_str(), line, e.what()));
    }
    if (!doc.is_object() || !doc.contains("modules") || !doc["modules"].is_object())
      throw READ_ERROR(msg_format("%s:1: not a Yosys JSON netlist (no \"modules\" object)", m_file.c_str()));
    const json& modules = doc["modules"];
    std::string top = m_options.top;
    if (top.empty()) {
      for (auto it = modules.begin(); it != modules.end(); ++it) {
        const json& attrs = it.value().value("attributes", json::object());
        if (attrs.contains("top") && attribute_int(attrs["top"]) != 0) top = it.key();
      }
      if (top.empty() && modules.size() == 1) top = modules.begin().key();
      if (top.empty()) throw READ_ERROR(msg_format("%s: no top module (mark one or flatten)", m_file.c_str()));
    }
    if (!modules.contains(top)) throw READ_ERROR(msg_format("%s: no module \"%s\"", m_file.c_str(), top.c_str()));
    m_netlist = std::make_unique<CDB_SGATE_NETLIST>(0, strip(top));
    m_top_name = m_netlist->get_name_table().get_or_create(strip(top), nullptr, strip(top));
    m_netlist->get_hierarchy()->set_instance_name(m_top_name);
    read_module(modules[top]);
    // Everything is built; only now are the initial-content files written.
    for (auto& mif : m_mifs) {
      std::string err;
      if (!ram_init_mif_write(mif.path, mif.depth, mif.width, mif.words, &err)) throw READ_ERROR(err);
      out->mif_files.push_back(mif.path);
    }
    m_netlist->prepare_for_use();
    out->netlist = std::move(m_netlist);
    out->top = strip(top);
  }

 private:
  struct PENDING {
    CDB_SGATE_ITERM* iterm;
    SRC src;
    std::string cell;
  };
  struct MIF {
    std::string path;
    int depth, width;
    std::vector<std::string> words;
  };

  [[noreturn]] void cell_error(const std::string& what) const {
    throw READ_ERROR(msg_format("%s: cell %s (%s): %s", m_file.c_str(), m_cell_name.c_str(), m_cell_type.c_str(),
                                what.c_str()));
  }

  static long attribute_int(const json& v) {
    if (v.is_number_integer()) return v.get<long>();
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      long r = 0;
      for (char c : s) {
        if (c != '0' && c != '1') return 0;
        r = (r << 1) | (c == '1');
      }
      return r;
    }
    return 0;
  }

  // Parameters come as binary strings (MSB first) or numbers.
  std::string param_bits(const json& cell, const char* name, bool required = true) const {
    const json& params = cell.value("parameters", json::object());
    if (!params.contains(name)) {
      if (required) cell_error(msg_format("missing parameter %s", name));
      return "";
    }
    const json& v = params[name];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) {
      long n = v.get<long>();
      std::string s;
      for (int i = 31; i >= 0; --i) s.push_back(((n >> i) & 1) ? '1' : '0');
      return s;
    }
    cell_error(msg_format("parameter %s is not a bit string", name));
  }

  long param_int(const json& cell, const char* name, long fallback = -1, bool required = true) const {
    std::string s = param_bits(cell, name, required);
    if (s.empty()) return fallback;
    long r = 0;
    for (char c : s) {
      if (c != '0' && c != '1') cell_error(msg_format("parameter %s is not a number", name));
      r = (r << 1) | (c == '1');
      if (r > (1L << 30)) cell_error(msg_format("parameter %s is too large", name));
    }
    return r;
  }

  // Bit i (LSB first) of a parameter bit string; 'x' beyond its length.
  static char bit_of(const std::string& bits, long i) {
    return i < static_cast<long>(bits.size()) ? bits[bits.size() - 1 - i] : 'x';
  }

  BIT parse_bit(const json& v) const {
    BIT b;
    if (v.is_number_integer()) {
      b.net = v.get<int>();
      if (b.net < 0) cell_error("negative net number");
      return b;
    }
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (s == "0" || s == "1") {
        b.constant = s[0];
        return b;
      }
      if (s == "x" || s == "z") return b;
    }
    cell_error("a connection bit is neither a net number nor 0, 1, x or z");
  }

  std::vector<BIT> port(const json& cell, const char* name, long width) const {
    const json& conns = cell.value("connections", json::object());
    if (!conns.contains(name) || !conns[name].is_array()) cell_error(msg_format("missing connection %s", name));
    const json& arr = conns[name];
    if (width >= 0 && static_cast<long>(arr.size()) != width)
      cell_error(msg_format("width mismatch on %s: %d bits connected, %ld expected", name, (int)arr.size(), width));
    std::vector<BIT> bits;
    for (const json& b : arr) bits.push_back(parse_bit(b));
    return bits;
  }

  // Extends or cuts an operand to `width` (sign extension when `is_signed`).
  static std::vector<BIT> extend(std::vector<BIT> bits, long width, bool is_signed) {
    BIT fill;
    fill.constant = '0';
    if (is_signed && !bits.empty()) fill = bits.back();
    bits.resize(width, fill);
    return bits;
  }

  HDB_INSTANCE_NAME* name_of(const std::string& text) {
    return m_netlist->get_name_table().get_or_create(strip(text), m_top_name);
  }

  template <class T>
  T* add(T* node) {
    m_netlist->add_node(node, true);
    return node;
  }

  void drive(const BIT& bit, CDB_SGATE_OTERM* ot, bool inverted = false) {
    if (!bit.is_net()) return;  // an output tied to a constant drives nothing
    if (m_drivers.count(bit.net) || m_aliases.count(bit.net))
      cell_error(msg_format("net %d has more than one driver", bit.net));
    m_drivers[bit.net] = DRIVER{ot, inverted};
  }
  void alias(const BIT& bit, const BIT& src, bool invert) {
    if (!bit.is_net()) return;
    if (m_drivers.count(bit.net) || m_aliases.count(bit.net))
      cell_error(msg_format("net %d has more than one driver", bit.net));
    m_aliases[bit.net] = std::make_pair(src, invert);
  }
  void connect(CDB_SGATE_ITERM* it, const SRC& src) { m_pending.push_back({it, src, m_cell_name}); }

  CDB_SGATE_OTERM* comb(CDB_COMB_TYPE type, const std::vector<SRC>& ins) {
    CDB_SGATE_COMB* g = add(new CDB_SGATE_COMB(nullptr, type, true, m_cell_label));
    for (const SRC& s : ins) connect(g->create_input_term(DB_IN_DATAIN, g->get_iterm_count()), s);
    return g->get_oterm(0);
  }
  CDB_SGATE_OTERM* mux2(const SRC& sel, const SRC& d0, const SRC& d1) {
    CDB_SGATE_MUX* m = add(new CDB_SGATE_MUX(nullptr, m_cell_label));
    m->create_standard_inputs();
    connect(m->get_ordered_input_term(0), d0);
    connect(m->get_ordered_input_term(1), d1);
    connect(m->get_ordered_input_term(2), sel);
    return m->get_oterm(0);
  }
  // Equality of bits against bits: the AND of XNORs; against a constant bit, the bit read true or
  // inverted.
  SRC equal(const std::vector<BIT>& a, const std::vector<BIT>& b) {
    std::vector<SRC> terms;
    for (size_t i = 0; i < a.size(); ++i) {
      const BIT& x = a[i];
      const BIT& y = b[i];
      if (!x.is_net() && !y.is_net()) {
        if (x.constant != y.constant) return SRC::constant(false);
        continue;
      }
      if (!y.is_net())
        terms.push_back(SRC::of(x, y.constant != '1'));
      else if (!x.is_net())
        terms.push_back(SRC::of(y, x.constant != '1'));
      else
        terms.push_back(SRC::of(comb(CDB_COMB_XOR, {SRC::of(x), SRC::of(y)}), true));
    }
    if (terms.empty()) return SRC::constant(true);
    if (terms.size() == 1) return terms[0];
    return SRC::of(comb(CDB_COMB_AND, terms));
  }
  SRC reduce_or(const std::vector<BIT>& a) {
    std::vector<SRC> t;
    for (const BIT& b : a) t.push_back(SRC::of(b));
    return t.size() == 1 ? t[0] : SRC::of(comb(CDB_COMB_OR, t));
  }

  void read_module(const json& module) {
    if (!module.is_object()) throw READ_ERROR(msg_format("%s: module is not an object", m_file.c_str()));
    // Initial values of register outputs, by net.
    const json& nets = module.value("netnames", json::object());
    for (auto it = nets.begin(); it != nets.end(); ++it) {
      // Public names of nets, for the registers that drive them.
      if (it.value().value("hide_name", 0) == 0 && it.value().contains("bits") && it.value()["bits"].is_array()) {
        const json& bits = it.value()["bits"];
        for (size_t i = 0; i < bits.size(); ++i)
          if (bits[i].is_number_integer() && !m_net_names.count(bits[i].get<int>()))
            m_net_names[bits[i].get<int>()] =
                bits.size() > 1 ? msg_format("%s[%d]", strip(it.key()).c_str(), static_cast<int>(i)) : strip(it.key());
      }
      const json& attrs = it.value().value("attributes", json::object());
      if (!attrs.contains("init") || !it.value().contains("bits")) continue;
      std::string init = attrs["init"].is_string() ? attrs["init"].get<std::string>() : std::string();
      const json& bits = it.value()["bits"];
      for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i].is_number_integer()) m_init[bits[i].get<int>()] = bit_of(init, static_cast<long>(i));
    }
    // Ports: input pins drive their nets; output pins are connected at the end.
    const json& ports = module.value("ports", json::object());
    std::vector<std::pair<std::string, std::vector<BIT>>> outputs;
    m_cell_type = "port";
    for (auto it = ports.begin(); it != ports.end(); ++it) {
      m_cell_name = it.key();
      const std::string dir = it.value().value("direction", "");
      if (!it.value().contains("bits") || !it.value()["bits"].is_array()) cell_error("port without bits");
      std::vector<BIT> bits;
      for (const json& b : it.value()["bits"]) bits.push_back(parse_bit(b));
      const std::string pin = strip(it.key());
      HDB_INSTANCE_NAME* bus = bits.size() > 1 ? name_of(pin) : nullptr;
      if (dir == "input") {
        for (size_t i = 0; i < bits.size(); ++i) {
          std::string n = bits.size() > 1 ? msg_format("%s[%d]", pin.c_str(), (int)i) : pin;
          CDB_SGATE_IO* io = add(new CDB_SGATE_IO(name_of(n), 0, n));
          io->get_instance_name()->set_enclosing_name(bus);
          drive(bits[i], io->get_oterm(0));
        }
      } else if (dir == "output") {
        outputs.emplace_back(pin, bits);
      } else {
        cell_error("only input and output ports are read");
      }
    }
    const json& cells = module.value("cells", json::object());
    if (!cells.is_object()) throw READ_ERROR(msg_format("%s: cells is not an object", m_file.c_str()));
    find_decoders(cells);
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      m_cell_name = it.key();
      m_cell_label = strip(it.key());
      m_cell_type = it.value().value("type", "");
      read_cell(it.value());
    }
    m_cell_type = "port";
    for (auto& [pin, bits] : outputs) {
      HDB_INSTANCE_NAME* bus = bits.size() > 1 ? name_of(pin) : nullptr;
      for (size_t i = 0; i < bits.size(); ++i) {
        std::string n = bits.size() > 1 ? msg_format("%s[%d]", pin.c_str(), (int)i) : pin;
        CDB_SGATE_IO* io = add(new CDB_SGATE_IO(name_of(n), 1, n));
        io->get_instance_name()->set_enclosing_name(bus);
        m_cell_name = pin;
        connect(io->get_iterm(0), SRC::of(bits[i]));
      }
    }
    for (const PENDING& p : m_pending) {
      m_cell_name = p.cell;
      apply(p.iterm, p.src);
    }
  }

  DRIVER resolve(int net) {
    auto d = m_drivers.find(net);
    if (d != m_drivers.end()) return d->second;
    auto a = m_aliases.find(net);
    if (a == m_aliases.end()) return DRIVER{nullptr, true};  // undriven: read as 0
    if (!m_resolving.insert(net).second) cell_error(msg_format("combinational loop through net %d", net));
    DRIVER r = resolve_bit(a->second.first);
    r.inverted = r.inverted != a->second.second;
    m_resolving.erase(net);
    m_drivers[net] = r;
    return r;
  }
  DRIVER resolve_bit(const BIT& b) {
    if (b.is_net()) return resolve(b.net);
    return DRIVER{nullptr, b.constant != '1'};  // x and z read as 0
  }

  void apply(CDB_SGATE_ITERM* it, const SRC& src) {
    DRIVER d;
    if (src.from_bit)
      d = resolve_bit(src.bit);
    else
      d = DRIVER{src.oterm, src.oterm == nullptr ? !src.value : false};
    const bool inverted = d.inverted != src.invert;
    if (d.oterm == nullptr) {
      if (inverted)
        it->set_gnd();
      else
        it->set_vcc();
    } else {
      d.oterm->insert_fanout(it);
      it->set_inverted(inverted);
    }
  }

  // Groups of $eq cells comparing one signal with every one of its values: an op-11 decoder each.
  void find_decoders(const json& cells) {
    std::map<std::string, std::map<long, std::string>> groups;  // A bits -> value -> cell
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      const json& c = it.value();
      if (c.value("type", "") != "$eq" || !c.contains("connections")) continue;
      m_cell_name = it.key();
      m_cell_type = "$eq";
      const json& conns = c["connections"];
      if (!conns.contains("A") || !conns.contains("B") || !conns.contains("Y")) continue;
      if (conns["A"].size() != conns["B"].size() || conns["A"].empty() || conns["A"].size() > 12) continue;
      long value = 0;
      bool constant = true;
      for (size_t i = 0; i < conns["B"].size(); ++i) {
        const json& b = conns["B"][i];
        if (!b.is_string() || (b != "0" && b != "1")) constant = false;
        else if (b == "1") value |= 1L << i;
      }
      bool nets = true;
      for (const json& a : conns["A"]) nets = nets && a.is_number_integer();
      if (constant && nets) groups[conns["A"].dump()][value] = it.key();
    }
    for (auto& [a, values] : groups) {
      const json bits = json::parse(a);
      if (values.size() != (size_t(1) << bits.size()) || values.size() < 4) continue;
      CDB_SGATE_OPERATOR* dec = add(new CDB_SGATE_OPERATOR(strip(values.begin()->second) + "_decoder", CDB_OPER_DECODER));
      CDB_SGATE_OPER_PORT_ENTRY* addr = dec->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(bits.size()));
      CDB_SGATE_OPER_PORT_ENTRY* outs = dec->create_port(CDB_OPER_PORT_OUTPUT, static_cast<int>(values.size()));
      m_cell_name = values.begin()->second;
      for (size_t i = 0; i < bits.size(); ++i) connect(addr->get_iterm(static_cast<int>(i)), SRC::of(parse_bit(bits[i])));
      for (auto& [v, cell] : values) m_decoded[cell] = outs->get_oterm(static_cast<int>(v));
    }
  }

  // "file:line.col-line.col|..." -> file and line of the first place.
  void set_location(HDB_INSTANCE_NAME* name, const json& c) const {
    const json& attrs = c.value("attributes", json::object());
    if (name == nullptr || !attrs.contains("src") || !attrs["src"].is_string()) return;
    std::string src = attrs["src"].get<std::string>();
    src = src.substr(0, src.find('|'));
    const size_t colon = src.rfind(':');
    if (colon == std::string::npos || colon + 1 >= src.size()) return;
    const std::string line = src.substr(colon + 1, src.find_first_not_of("0123456789", colon + 1) - colon - 1);
    if (line.empty() || line.size() > 9) return;
    name->set_location(src.substr(0, colon), std::stoi(line));
  }

  void read_cell(const json& c) {
    const std::string& t = m_cell_type;
    if (t.empty() || t[0] != '$')
      cell_error("a module instance (flatten the design before writing it)");
    if (t == "$not" || t == "$pos" || t == "$buf") return read_unary(c);
    if (t == "$and" || t == "$or" || t == "$xor" || t == "$xnor") return read_bitwise(c);
    if (t.rfind("$reduce_", 0) == 0 || t == "$logic_not" || t == "$logic_and" || t == "$logic_or" || t == "$eq" ||
        t == "$ne")
      return read_logic(c);
    if (t == "$mux") return read_mux(c);
    if (t == "$pmux") return read_pmux(c);
    if (t == "$bmux" || t == "$shiftx") return read_select(c);
    if (t == "$demux") return read_demux(c);
    if (t == "$dff" || t == "$dffe" || t == "$adff" || t == "$adffe" || t == "$sdff" || t == "$sdffe" ||
        t == "$sdffce" || t == "$dffsr" || t == "$dffsre")
      return read_dff(c);
    if (t == "$dlatch") return read_latch(c);
    if (t == "$mem_v2") return read_memory(c);
    cell_error("cell kind not mapped");
  }

  void read_unary(const json& c) {
    const long aw = param_int(c, "A_WIDTH", -1, m_cell_type != "$buf");
    const long yw = m_cell_type == "$buf" ? param_int(c, "WIDTH") : param_int(c, "Y_WIDTH");
    std::vector<BIT> y = port(c, "Y", yw);  // first: its length is bounded by the file
    std::vector<BIT> a = port(c, "A", m_cell_type == "$buf" ? yw : aw);
    a = extend(a, yw, param_int(c, "A_SIGNED", 0, false) != 0);
    for (long i = 0; i < yw; ++i) alias(y[i], a[i], m_cell_type == "$not");
  }

  void read_bitwise(const json& c) {
    const long yw = param_int(c, "Y_WIDTH");
    std::vector<BIT> y = port(c, "Y", yw);  // first: its length is bounded by the file
    std::vector<BIT> a = extend(port(c, "A", param_int(c, "A_WIDTH")), yw, param_int(c, "A_SIGNED", 0, false) != 0);
    std::vector<BIT> b = extend(port(c, "B", param_int(c, "B_WIDTH")), yw, param_int(c, "B_SIGNED", 0, false) != 0);
    const std::string& t = m_cell_type;
    const CDB_COMB_TYPE kind = t == "$and" ? CDB_COMB_AND : t == "$or" ? CDB_COMB_OR : CDB_COMB_XOR;
    for (long i = 0; i < yw; ++i) drive(y[i], comb(kind, {SRC::of(a[i]), SRC::of(b[i])}), t == "$xnor");
  }

  void drive_src(const BIT& y, const SRC& s) {
    if (s.from_bit) {
      alias(y, s.bit, s.invert);
    } else if (s.oterm == nullptr) {
      BIT k;
      k.constant = s.value != s.invert ? '1' : '0';
      alias(y, k, false);
    } else {
      drive(y, s.oterm, s.invert);
    }
  }

  void read_logic(const json& c) {
    const std::string& t = m_cell_type;
    const long yw = param_int(c, "Y_WIDTH");
    std::vector<BIT> y = port(c, "Y", yw);
    std::vector<BIT> a = port(c, "A", param_int(c, "A_WIDTH"));
    SRC r;
    if (t == "$eq" || t == "$ne") {
      std::vector<BIT> b = port(c, "B", param_int(c, "B_WIDTH"));
      const long w = std::max(a.size(), b.size());
      const bool sgn = param_int(c, "A_SIGNED", 0, false) != 0 && param_int(c, "B_SIGNED", 0, false) != 0;
      auto dec = m_decoded.find(m_cell_name);
      r = dec != m_decoded.end() ? SRC::of(dec->second) : equal(extend(a, w, sgn), extend(b, w, sgn));
      if (t == "$ne") r = !r;
    } else if (t == "$reduce_and") {
      std::vector<SRC> s;
      for (const BIT& b : a) s.push_back(SRC::of(b));
      r = s.size() == 1 ? s[0] : SRC::of(comb(CDB_COMB_AND, s));
    } else if (t == "$reduce_or" || t == "$reduce_bool") {
      r = reduce_or(a);
    } else if (t == "$reduce_xor" || t == "$reduce_xnor") {
      std::vector<SRC> s;
      for (const BIT& b : a) s.push_back(SRC::of(b));
      r = s.size() == 1 ? s[0] : SRC::of(comb(CDB_COMB_XOR, s));
      if (t == "$reduce_xnor") r = !r;
    } else if (t == "$logic_not") {
      r = !reduce_or(a);
    } else if (t == "$logic_and" || t == "$logic_or") {
      std::vector<BIT> b = port(c, "B", param_int(c, "B_WIDTH"));
      r = SRC::of(comb(t == "$logic_and" ? CDB_COMB_AND : CDB_COMB_OR, {reduce_or(a), reduce_or(b)}));
    } else {
      cell_error("cell kind not mapped");
    }
    if (yw < 1) cell_error("width mismatch: Y is empty");
    drive_src(y[0], r);
    BIT zero;
    zero.constant = '0';
    for (long i = 1; i < yw; ++i) alias(y[i], zero, false);
  }

  void read_mux(const json& c) {
    const long w = param_int(c, "WIDTH");
    std::vector<BIT> a = port(c, "A", w), b = port(c, "B", w), s = port(c, "S", 1), y = port(c, "Y", w);
    for (long i = 0; i < w; ++i) drive(y[i], mux2(SRC::of(s[0]), SRC::of(a[i]), SRC::of(b[i])));
  }

  // Parallel multiplexer: B slice i when select bit i is set (the lowest set bit wins; more than one
  // set bit is undefined for the cell), else A: a chain of two-input multiplexers.
  void read_pmux(const json& c) {
    const long w = param_int(c, "WIDTH"), sw = param_int(c, "S_WIDTH");
    std::vector<BIT> y = port(c, "Y", w), s = port(c, "S", sw);
    std::vector<BIT> a = port(c, "A", w), b = port(c, "B", w * sw);
    for (long i = 0; i < w; ++i) {
      SRC acc = SRC::of(a[i]);
      for (long k = sw - 1; k >= 0; --k) acc = SRC::of(mux2(SRC::of(s[k]), acc, SRC::of(b[k * w + i])));
      drive_src(y[i], acc);
    }
  }

  // An op-9 multiplexer selecting data[k] by `sel`; data beyond the given ones read 0.
  CDB_SGATE_OTERM* op_mux(const std::vector<BIT>& sel, const std::vector<BIT>& data) {
    if (sel.size() > 16) cell_error("select wider than 16 bits");
    CDB_SGATE_OPERATOR* op = add(new CDB_SGATE_OPERATOR(m_cell_label, CDB_OPER_MUX));
    CDB_SGATE_OPER_PORT_ENTRY* s = op->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(sel.size()));
    CDB_SGATE_OPER_PORT_ENTRY* d = op->create_port(CDB_OPER_PORT_DATA, 1 << sel.size());
    op->create_port(CDB_OPER_PORT_OUTPUT, 1);
    for (size_t i = 0; i < sel.size(); ++i) connect(s->get_iterm(static_cast<int>(i)), SRC::of(sel[i]));
    BIT zero;
    zero.constant = '0';
    for (int k = 0; k < d->get_width(); ++k)
      connect(d->get_iterm(k), SRC::of(k < static_cast<int>(data.size()) ? data[k] : zero));
    return op->get_port(CDB_OPER_PORT_OUTPUT)->get_oterm(0);
  }

  void read_select(const json& c) {
    if (m_cell_type == "$bmux") {
      const long w = param_int(c, "WIDTH"), sw = param_int(c, "S_WIDTH");
      if (sw > 16) cell_error("select wider than 16 bits");
      std::vector<BIT> a = port(c, "A", w << sw), s = port(c, "S", sw), y = port(c, "Y", w);
      for (long i = 0; i < w; ++i) {
        std::vector<BIT> data;
        for (long k = 0; k < (1L << sw); ++k) data.push_back(a[k * w + i]);
        drive(y[i], op_mux(s, data));
      }
      return;
    }
    if (param_int(c, "B_SIGNED", 0, false) != 0) cell_error("signed shift amount not mapped");
    const long aw = param_int(c, "A_WIDTH"), bw = param_int(c, "B_WIDTH"), yw = param_int(c, "Y_WIDTH");
    std::vector<BIT> a = port(c, "A", aw), b = port(c, "B", bw), y = port(c, "Y", yw);
    if (bw > 16) cell_error("shift amount wider than 16 bits");
    for (long i = 0; i < yw; ++i) {
      std::vector<BIT> data;
      for (long k = 0; k < (1L << bw) && k + i < aw; ++k) data.push_back(a[k + i]);
      drive(y[i], op_mux(b, data));
    }
  }

  void read_demux(const json& c) {
    const long w = param_int(c, "WIDTH"), sw = param_int(c, "S_WIDTH");
    if (sw > 16) cell_error("select wider than 16 bits");
    std::vector<BIT> a = port(c, "A", w), s = port(c, "S", sw), y = port(c, "Y", w << sw);
    CDB_SGATE_OPERATOR* dec = add(new CDB_SGATE_OPERATOR(m_cell_label, CDB_OPER_DECODER));
    CDB_SGATE_OPER_PORT_ENTRY* addr = dec->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(sw));
    CDB_SGATE_OPER_PORT_ENTRY* outs = dec->create_port(CDB_OPER_PORT_OUTPUT, 1 << sw);
    for (long i = 0; i < sw; ++i) connect(addr->get_iterm(static_cast<int>(i)), SRC::of(s[i]));
    for (long k = 0; k < (1L << sw); ++k)
      for (long i = 0; i < w; ++i)
        drive(y[k * w + i], comb(CDB_COMB_AND, {SRC::of(outs->get_oterm(static_cast<int>(k))), SRC::of(a[i])}));
  }

  void read_dff(const json& c) {
    const std::string& t = m_cell_type;
    const long w = param_int(c, "WIDTH");
    std::vector<BIT> d = port(c, "D", w), q = port(c, "Q", w), clk = port(c, "CLK", 1);
    const bool clk_inv = param_int(c, "CLK_POLARITY") == 0;
    const bool has_en = t == "$dffe" || t == "$adffe" || t == "$sdffe" || t == "$sdffce" || t == "$dffsre";
    const bool has_arst = t == "$adff" || t == "$adffe";
    const bool has_srst = t == "$sdff" || t == "$sdffe" || t == "$sdffce";
    const bool has_sr = t == "$dffsr" || t == "$dffsre";
    std::vector<BIT> en, arst, srst, set, clr;
    bool en_inv = false, arst_inv = false, srst_inv = false, set_inv = false, clr_inv = false;
    std::string rst_value;
    if (has_en) {
      en = port(c, "EN", 1);
      en_inv = param_int(c, "EN_POLARITY") == 0;
    }
    if (has_arst) {
      arst = port(c, "ARST", 1);
      arst_inv = param_int(c, "ARST_POLARITY") == 0;
      rst_value = param_bits(c, "ARST_VALUE");
    }
    if (has_srst) {
      srst = port(c, "SRST", 1);
      srst_inv = param_int(c, "SRST_POLARITY") == 0;
      rst_value = param_bits(c, "SRST_VALUE");
    }
    if (has_sr) {
      set = port(c, "SET", w);
      clr = port(c, "CLR", w);
      set_inv = param_int(c, "SET_POLARITY") == 0;
      clr_inv = param_int(c, "CLR_POLARITY") == 0;
    }
    for (long i = 0; i < w; ++i) {
      CDB_SGATE_DFF* r = add(new CDB_SGATE_DFF(nullptr, true, m_cell_label));
      r->create_standard_inputs();
      connect(r->get_slot(0), SRC::of(d[i]));
      connect(r->get_slot(1), SRC::of(clk[0], clk_inv));
      if (has_en) connect(r->get_slot(4), SRC::of(en[0], en_inv));
      if (has_arst) connect(r->get_slot(bit_of(rst_value, i) == '1' ? 3 : 2), SRC::of(arst[0], arst_inv));
      if (has_srst) {
        connect(r->get_slot(bit_of(rst_value, i) == '1' ? 7 : 6), SRC::of(srst[0], srst_inv));
        if (t == "$sdffe") r->get_slot(5)->set_gnd();  // the reset wins over the enable
      }
      if (has_sr) {
        connect(r->get_slot(2), SRC::of(clr[i], clr_inv));
        connect(r->get_slot(3), SRC::of(set[i], set_inv));
      }
      set_power_up(r, q[i]);
      name_register(r, q[i], c);
      drive(q[i], r->get_oterm(0));
    }
  }

  // A register takes the public name of the net it drives, with the cell's source location.
  void name_register(CDB_SGATE_NODE* r, const BIT& q, const json& c) {
    if (!q.is_net()) return;
    auto n = m_net_names.find(q.net);
    if (n == m_net_names.end()) return;
    r->set_name(n->second);
    r->set_instance_name(name_of(n->second));
    set_location(r->get_instance_name(), c);
  }

  void set_power_up(CDB_SGATE_DFF* r, const BIT& q) {
    if (!q.is_net()) return;
    auto i = m_init.find(q.net);
    if (i == m_init.end() || (i->second != '0' && i->second != '1')) return;
    if (i->second == '1')
      r->set_power_up_high();
    else
      r->set_power_up_low();
  }

  void read_latch(const json& c) {
    const long w = param_int(c, "WIDTH");
    std::vector<BIT> d = port(c, "D", w), q = port(c, "Q", w), en = port(c, "EN", 1);
    const bool en_inv = param_int(c, "EN_POLARITY") == 0;
    for (long i = 0; i < w; ++i) {
      CDB_SGATE_LATCH* l = add(new CDB_SGATE_LATCH(nullptr, m_cell_label));
      const DB_INPUT_PORT_TYPE types[4] = {DB_IN_DATAIN, DB_IN_LATCH_ENA, DB_IN_ACLR, DB_IN_APRESET};
      for (int s = 0; s < 4; ++s) l->set_ordered_input_term(s, l->create_input_term(types[s], 0));
      connect(l->get_ordered_input_term(0), SRC::of(d[i]));
      connect(l->get_ordered_input_term(1), SRC::of(en[0], en_inv));
      l->get_ordered_input_term(2)->set_gnd();
      l->get_ordered_input_term(3)->set_gnd();
      drive(q[i], l->get_oterm(0));
    }
  }

  // ---- memories ----
  struct MEM_PORT {
    int first = 0, count = 1;  // the Yosys ports it joins (a wide port is several)
    std::vector<BIT> addr, data, en, clk, arst, srst;
    bool clocked = true, clk_inv = false, ce_over_srst = false;
    std::string arst_value, srst_value, init_value;
  };

  static int log2_exact(int v) {
    int l = 0;
    while ((1 << l) < v) ++l;
    return l;
  }

  std::vector<MEM_PORT> memory_ports(const json& c, bool read, long abits, long width) {
    const char* pre = read ? "RD_" : "WR_";
    const long n = param_int(c, read ? "RD_PORTS" : "WR_PORTS");
    const std::string wide = param_bits(c, read ? "RD_WIDE_CONTINUATION" : "WR_WIDE_CONTINUATION");
    const std::string clk_en = param_bits(c, read ? "RD_CLK_ENABLE" : "WR_CLK_ENABLE");
    const std::string clk_pol = param_bits(c, read ? "RD_CLK_POLARITY" : "WR_CLK_POLARITY");
    auto conn = [&](const char* what, long per_port) { return port(c, (std::string(pre) + what).c_str(), n * per_port); };
    std::vector<BIT> addr = conn("ADDR", abits), data = conn("DATA", width), clk = conn("CLK", 1);
    std::vector<BIT> en = conn("EN", read ? 1 : width);
    std::vector<BIT> arst, srst;
    std::string arst_v, srst_v, init_v, ce_over;
    if (read) {
      arst = conn("ARST", 1);
      srst = conn("SRST", 1);
      arst_v = param_bits(c, "RD_ARST_VALUE");
      srst_v = param_bits(c, "RD_SRST_VALUE");
      init_v = param_bits(c, "RD_INIT_VALUE");
      ce_over = param_bits(c, "RD_CE_OVER_SRST");
    }
    std::vector<MEM_PORT> ports;
    for (long p = 0; p < n; ++p) {
      const bool continuation = bit_of(wide, p) == '1';
      if (continuation) {
        if (ports.empty()) cell_error("a wide-port continuation without its first port");
        ports.back().count++;
      } else {
        ports.emplace_back();
        ports.back().first = static_cast<int>(p);
      }
      MEM_PORT& mp = ports.back();
      auto slice = [&](const std::vector<BIT>& v, long per) {
        return std::vector<BIT>(v.begin() + p * per, v.begin() + (p + 1) * per);
      };
      auto append = [](std::vector<BIT>& to, const std::vector<BIT>& from) { to.insert(to.end(), from.begin(), from.end()); };
      append(mp.data, slice(data, width));
      if (!read) append(mp.en, slice(en, width));
      if (continuation) continue;
      mp.addr = slice(addr, abits);
      mp.clk = slice(clk, 1);
      mp.clocked = bit_of(clk_en, p) == '1';
      mp.clk_inv = bit_of(clk_pol, p) == '0';
      if (read) {
        mp.en = slice(en, 1);
        mp.arst = slice(arst, 1);
        mp.srst = slice(srst, 1);
        mp.ce_over_srst = bit_of(ce_over, p) == '1';
      }
    }
    // Per-port parameter slices (reset and initial values are per data bit of all ports).
    for (MEM_PORT& mp : ports) {
      if ((mp.count & (mp.count - 1)) != 0) cell_error("a wide port of a width that is not a power of two");
      if (read) {
        for (long b = 0; b < static_cast<long>(mp.data.size()); ++b) {
          const long bit = mp.first * width + b;
          mp.arst_value.push_back(bit_of(arst_v, bit));
          mp.srst_value.push_back(bit_of(srst_v, bit));
          mp.init_value.push_back(bit_of(init_v, bit));
        }
      }
      // The address of a wide port drops its low bits (they select the continuation ports).
      mp.addr.erase(mp.addr.begin(), mp.addr.begin() + log2_exact(mp.count));
    }
    return ports;
  }

  static bool is_const(const std::vector<BIT>& v, char value) {
    return v.size() == 1 && !v[0].is_net() && (v[0].constant == value || (value == '0' && v[0].constant == 'x'));
  }

  void read_memory(const json& c) {
    const long abits = param_int(c, "ABITS"), width = param_int(c, "WIDTH"), size = param_int(c, "SIZE");
    if (param_int(c, "OFFSET", 0, false) != 0) cell_error("memories with an address offset are not mapped");
    if (abits < 1 || abits > 24 || width < 1 || size < 1 || size > (1L << abits))
      cell_error("width mismatch: memory geometry out of range");
    if (size * width > (1L << 26)) cell_error("memory larger than 2^26 bits");
    std::vector<MEM_PORT> wr = memory_ports(c, false, abits, width);
    std::vector<MEM_PORT> rd = memory_ports(c, true, abits, width);
    if (wr.size() > 2) cell_error("more than two write ports");
    for (const MEM_PORT& w : wr)
      if (!w.clocked) cell_error("asynchronous write ports are not mapped");
    const std::string transparency = param_bits(c, "RD_TRANSPARENCY_MASK");
    const std::string collision = param_bits(c, "RD_COLLISION_X_MASK");
    const long nwr_yosys = param_int(c, "WR_PORTS");
    auto mask_bit = [&](const std::string& mask, const MEM_PORT& r, const MEM_PORT& w) {
      return bit_of(mask, static_cast<long>(r.first) * nwr_yosys + w.first) == '1';
    };
    std::string memid = strip(param_bits(c, "MEMID", false));
    if (memid.empty()) memid = m_cell_label;
    // Initial content, one file for every gate of the memory.
    std::string mif_name;
    const std::string init = param_bits(c, "INIT", false);
    if (init.find_first_of("01") != std::string::npos) {
      mif_name = msg_format("%s_%s.mif", m_netlist->get_name().c_str(), memid.c_str());
      for (char& ch : mif_name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '_') ch = '_';
      MIF mif{m_options.mif_dir + "/" + mif_name, static_cast<int>(size), static_cast<int>(width), {}};
      for (long a = 0; a < size; ++a) {
        std::string word;
        for (long b = 0; b < width; ++b) word.push_back(bit_of(init, a * width + b) == '1' ? '1' : '0');
        mif.words.push_back(word);
      }
      m_mifs.push_back(std::move(mif));
    }
    const int gates = std::max<int>(1, static_cast<int>((rd.size() + 1) / 2));
    for (int g = 0; g < gates; ++g) {
      const MEM_PORT* ra = g * 2 < static_cast<int>(rd.size()) ? &rd[g * 2] : nullptr;
      const MEM_PORT* rb = g * 2 + 1 < static_cast<int>(rd.size()) ? &rd[g * 2 + 1] : nullptr;
      const MEM_PORT* wa = !wr.empty() ? &wr[0] : nullptr;
      const MEM_PORT* wb = wr.size() > 1 ? &wr[1] : nullptr;
      // Where the gate cannot hold a read register (reset or initial value), the read stays
      // combinational in the gate and the register is built from gates behind it.
      auto needs_outside_register = [&](const MEM_PORT* r) {
        if (r == nullptr || !r->clocked) return false;
        bool plain = r->arst.size() == 1 && is_const(r->arst, '0') && r->srst.size() == 1 && is_const(r->srst, '0') &&
                     r->init_value.find_first_of("01") == std::string::npos;
        if (plain) return false;
        for (const MEM_PORT& w : wr)
          if (mask_bit(transparency, *r, w))
            cell_error("a transparent read port with a reset or initial value is not mapped");
        return true;
      };
      const bool out_a = needs_outside_register(ra), out_b = needs_outside_register(rb);
      auto data_width = [](const MEM_PORT* p) { return p != nullptr ? static_cast<int>(p->data.size()) : 0; };
      auto addr_width = [](const MEM_PORT* p) { return p != nullptr ? static_cast<int>(p->addr.size()) : 0; };
      // Byte enables of a write port: the widest grouping in which each group shares one enable.
      auto byte_groups = [&](const MEM_PORT* w) {
        if (w == nullptr) return 0;
        const int n = static_cast<int>(w->en.size());
        for (int groups = 1; groups <= n; ++groups) {
          if (n % groups != 0) continue;
          const int b = n / groups;
          bool ok = true;
          for (int i = 0; i < n && ok; ++i) {
            const BIT& x = w->en[i];
            const BIT& y = w->en[(i / b) * b];
            ok = x.is_net() == y.is_net() && (x.is_net() ? x.net == y.net : x.constant == y.constant);
          }
          if (ok) return groups == 1 ? 0 : groups;
        }
        return n;
      };
      CDB_SGATE_RAM_SIZES s;
      s.read_address_width_a = addr_width(ra);
      s.read_data_width_a = data_width(ra);
      s.write_address_width_a = wa != nullptr ? addr_width(wa) : static_cast<int>(abits);
      s.write_data_width_a = wa != nullptr ? data_width(wa) : static_cast<int>(width);
      s.byte_enable_width_a = byte_groups(wa);
      if (rb != nullptr || wb != nullptr) {
        s.read_address_width_b = addr_width(rb);
        s.read_data_width_b = data_width(rb);
        s.write_address_width_b = wb != nullptr ? addr_width(wb) : (rb != nullptr ? s.write_address_width_a : 0);
        s.write_data_width_b = wb != nullptr ? data_width(wb) : (rb != nullptr ? s.write_data_width_a : 0);
        s.byte_enable_width_b = byte_groups(wb);
      }
      const std::string gate_name = gates == 1 ? memid : msg_format("%s_%d", memid.c_str(), g);
      CDB_SGATE_SYNCHRONOUS_RAM* ram = add(new CDB_SGATE_SYNCHRONOUS_RAM(gate_name, s));
      ram->set_instance_name(name_of(gate_name));
      set_location(ram->get_instance_name(), c);
      ram->set_actual_write_depth(static_cast<int>(size * width / std::max(1, s.write_data_width_a)));
      ram->set_actual_read_depth(ra != nullptr ? static_cast<int>(size * width / std::max(1, s.read_data_width_a)) : 0);
      ram->set_maximum_depth(static_cast<int>(size));
      if (!mif_name.empty()) ram->set_mif_file(mif_name.c_str());
      if (rb != nullptr || wb != nullptr) ram->set_flags(CDB_SGATE_RAM_BASE::FLAG_TRUE_DUAL_PORT);
      auto rdw = [&](const MEM_PORT* r, const MEM_PORT* w) {
        if (r == nullptr || w == nullptr) return CDB_RAM_RDW_DONT_CARE;
        if (mask_bit(collision, *r, *w)) return CDB_RAM_RDW_DONT_CARE;
        return mask_bit(transparency, *r, *w) ? CDB_RAM_RDW_NEW_DATA : CDB_RAM_RDW_OLD_DATA;
      };
      ram->set_rdw_behavior(0, rdw(ra, wa));
      ram->set_rdw_behavior(1, rdw(rb, wb));
      ram->set_rdw_behavior(2, rdw(ra, wb));
      ram->set_rdw_behavior(3, rdw(rb, wa));
      struct SIDE {
        const MEM_PORT* w;
        const MEM_PORT* r;
        bool outside;
        int be;
        DB_INPUT_PORT_TYPE data, we, byteena, waddr, wclk, wclr, raddr, rclk, rce, rclr;
        DB_OUTPUT_PORT_TYPE out;
      };
      const SIDE sides[2] = {
          {wa, ra, out_a, s.byte_enable_width_a, DB_IN_DATAIN, DB_IN_WE_A, DB_IN_BYTEENA_A, DB_IN_WADDR_A,
           DB_IN_WCLK_A, DB_IN_WCLR_A, DB_IN_RADDR_A, DB_IN_RCLK_A, DB_IN_RCE_A, DB_IN_RCLR_A, DB_OUT_DATAOUT},
          {wb, rb, out_b, s.byte_enable_width_b, DB_IN_DATAIN_B, DB_IN_WE_B, DB_IN_BYTEENA_B, DB_IN_WADDR_B,
           DB_IN_WCLK_B, DB_IN_WCLR_B, DB_IN_RADDR_B, DB_IN_RCLK_B, DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B}};
      for (int side = 0; side < (ram->has_port_b() ? 2 : 1); ++side) {
        const SIDE& sd = sides[side];
        auto in = [&](DB_INPUT_PORT_TYPE t, int i) { return ram->get_iterm_by_type(t, i); };
        auto tie = [&](DB_INPUT_PORT_TYPE t, int i, bool v) {
          if (CDB_SGATE_ITERM* it = in(t, i)) {
            if (v)
              it->set_vcc();
            else
              it->set_gnd();
          }
        };
        if (sd.w != nullptr) {
          for (size_t i = 0; i < sd.w->data.size(); ++i) connect(in(sd.data, (int)i), SRC::of(sd.w->data[i]));
          for (size_t i = 0; i < sd.w->addr.size(); ++i) connect(in(sd.waddr, (int)i), SRC::of(sd.w->addr[i]));
          connect(in(sd.wclk, 0), SRC::of(sd.w->clk[0], sd.w->clk_inv));
          if (sd.be == 0) {
            connect(in(sd.we, 0), SRC::of(sd.w->en[0]));
          } else {
            tie(sd.we, 0, true);
            const int b = static_cast<int>(sd.w->en.size()) / sd.be;
            for (int i = 0; i < sd.be; ++i) connect(in(sd.byteena, i), SRC::of(sd.w->en[i * b]));
          }
        } else {
          // A read-only side of a two-port gate: never writes.
          for (int i = 0; i < (side == 0 ? s.write_data_width_a : s.write_data_width_b); ++i) tie(sd.data, i, false);
          for (int i = 0; i < (side == 0 ? s.write_address_width_a : s.write_address_width_b); ++i) tie(sd.waddr, i, false);
          tie(sd.we, 0, false);
          tie(sd.wclk, 0, false);
          for (int i = 0; i < sd.be; ++i) tie(sd.byteena, i, true);
        }
        tie(sd.wclr, 0, false);
        if (sd.r == nullptr) {
          tie(sd.rclk, 0, false);
          tie(sd.rce, 0, true);
          tie(sd.rclr, 0, false);
          continue;
        }
        for (size_t i = 0; i < sd.r->addr.size(); ++i) connect(in(sd.raddr, (int)i), SRC::of(sd.r->addr[i]));
        if (sd.r->clocked && !sd.outside) {
          connect(in(sd.rclk, 0), SRC::of(sd.r->clk[0], sd.r->clk_inv));
          connect(in(sd.rce, 0), SRC::of(sd.r->en[0]));
          tie(sd.rclr, 0, false);
        } else {
          tie(sd.rclk, 0, false);
          tie(sd.rce, 0, true);
          tie(sd.rclr, 0, false);
        }
        for (size_t i = 0; i < sd.r->data.size(); ++i) {
          CDB_SGATE_OTERM* q = ram->get_oterm_by_type(sd.out, static_cast<int>(i));
          if (sd.outside) q = read_register(*sd.r, static_cast<int>(i), q);
          drive(sd.r->data[i], q);
        }
      }
    }
  }

  // The register of a read port built from gates behind a combinational read.
  CDB_SGATE_OTERM* read_register(const MEM_PORT& r, int bit, CDB_SGATE_OTERM* data) {
    CDB_SGATE_DFF* reg = add(new CDB_SGATE_DFF(nullptr, true, m_cell_label + "_rdreg"));
    reg->create_standard_inputs();
    connect(reg->get_slot(0), SRC::of(data));
    connect(reg->get_slot(1), SRC::of(r.clk[0], r.clk_inv));
    connect(reg->get_slot(4), SRC::of(r.en[0]));
    if (!is_const(r.arst, '0')) {
      const char v = r.arst_value[bit];
      if (v != '0' && v != '1') cell_error("a read reset without a value");
      connect(reg->get_slot(v == '1' ? 3 : 2), SRC::of(r.arst[0]));
    }
    if (!is_const(r.srst, '0')) {
      const char v = r.srst_value[bit];
      if (v != '0' && v != '1') cell_error("a read reset without a value");
      connect(reg->get_slot(v == '1' ? 7 : 6), SRC::of(r.srst[0]));
      if (!r.ce_over_srst) reg->get_slot(5)->set_gnd();
    }
    if (r.init_value[bit] == '1') reg->set_power_up_high();
    if (r.init_value[bit] == '0') reg->set_power_up_low();
    return reg->get_oterm(0);
  }

  std::string m_file;
  YOSYS_JSON_READ_OPTIONS m_options;
  std::unique_ptr<CDB_SGATE_NETLIST> m_netlist;
  HDB_INSTANCE_NAME* m_top_name = nullptr;
  std::string m_cell_name, m_cell_label, m_cell_type;
  std::map<int, DRIVER> m_drivers;
  std::map<int, std::pair<BIT, bool>> m_aliases;
  std::set<int> m_resolving;
  std::map<int, char> m_init;
  std::map<int, std::string> m_net_names;
  std::map<std::string, CDB_SGATE_OTERM*> m_decoded;
  std::vector<PENDING> m_pending;
  std::vector<MIF> m_mifs;
};

}  // namespace

bool yosys_json_read_text(const std::string& text, const std::string& file_label,
                          const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out, std::string* error) {
  YOSYS_JSON_DESIGN design;
  try {
    READER reader(file_label, options);
    reader.read(text, &design);
  } catch (const READ_ERROR& e) {
    *error = e.what();
    return false;
  } catch (const json::exception& e) {
    *error = msg_format("%s: unexpected JSON structure: %s", file_label.c_str(), e.what());
    return false;
  }
  *out = std::move(design);
  return true;
}

bool yosys_json_read(const std::string& path, const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out,
                     std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = msg_format("%s: cannot be read", path.c_str());
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return yosys_json_read_text(ss.str(), path, options, out, error);
}
