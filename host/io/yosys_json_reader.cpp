#include "yosys_json_reader.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "hdb_sgate_option.h"
#include "msg_format.h"
#include "mif_project_files.h"
#include "ram_init_mif_file.h"
#include "yosys_gate_builder.h"
#include "yosys_json_member.h"
#include "yosys_memory_cells.h"
#include "yosys_memory_collect.h"
#include "yosys_word_lowering.h"

namespace {

using json = nlohmann::json;

struct READ_ERROR : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using BIT = YOSYS_BIT;
using SRC = YOSYS_SIGNAL;

// The resolved driver of a net: an output (null for a constant) and whether it is read inverted.
struct DRIVER {
  CDB_SGATE_OTERM* oterm = nullptr;
  bool inverted = false;  // for a constant: the value is !inverted
};

std::string strip(const std::string& name) { return !name.empty() && name[0] == '\\' ? name.substr(1) : name; }

class READER : public YOSYS_GATE_BUILDER {
 public:
  READER(std::string file, const YOSYS_JSON_READ_OPTIONS& options) : m_file(std::move(file)), m_options(options) {}

  // With `owned` (the same string as `text`), the text is freed once parsed: the document and the
  // netlist built from it need memory enough without it.
  void read(const std::string& text, YOSYS_JSON_DESIGN* out, std::string* owned = nullptr) {
    json doc;
    try {
      doc = json::parse(text);
    } catch (const json::parse_error& e) {
      size_t byte = e.byte == 0 ? 0 : e.byte - 1;
      int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + std::min(byte, text.size()), '\n'));
      throw READ_ERROR(msg_format("%s:%d: malformed JSON: %s", m_file.c_str(), line, e.what()));
    }
    if (owned) std::string().swap(*owned);
    if (!doc.is_object() || !doc.contains("modules") || !doc["modules"].is_object())
      throw READ_ERROR(msg_format("%s:1: not a Yosys JSON netlist (no \"modules\" object)", m_file.c_str()));
    json& modules = doc["modules"];
    std::string top = m_options.top;
    if (top.empty()) {
      for (auto it = modules.begin(); it != modules.end(); ++it) {
        const json& attrs = yosys_json_member(it.value(), "attributes");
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
    out->modules = modules.size();
  }

 private:
  struct PENDING {
    CDB_SGATE_ITERM* iterm;
    SRC src;
    uint32_t cell;  // in m_pending_cells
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
        if (r > (1L << 30)) return 0;  // no attribute we read is that large
      }
      return r;
    }
    return 0;
  }

  // Parameters come as binary strings (MSB first) or numbers.
  std::string param_bits(const json& cell, const char* name, bool required = true) const {
    const json& params = yosys_json_member(cell, "parameters");
    if (!params.contains(name)) {
      if (required) cell_error(msg_format("missing parameter %s", name));
      return "";
    }
    const json& v = params[name];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) {
      if (v.is_number_unsigned() ? v.get<unsigned long>() > 0x7fffffffUL : v.get<long>() < 0)
        cell_error(msg_format("parameter %s is out of range", name));
      const long n = v.get<long>();
      std::string s;
      for (int i = 31; i >= 0; --i) s.push_back(((n >> i) & 1) ? '1' : '0');
      return s;
    }
    cell_error(msg_format("parameter %s is not a bit string", name));
  }

  long param_int(const json& cell, const char* name, long fallback = -1, bool required = true) const {
    std::string s = param_bits(cell, name, required);
    if (s.empty() && required) cell_error(msg_format("parameter %s is empty", name));
    if (s.empty()) return fallback;
    long r = 0;
    for (char c : s) {
      if (c != '0' && c != '1') cell_error(msg_format("parameter %s is not a number", name));
      r = (r << 1) | (c == '1');
      if (r > (1L << 30)) cell_error(msg_format("parameter %s is too large", name));
    }
    return r;
  }

  // A net number of the file, refused when it does not fit a non-negative int.
  static bool net_number(const json& v, int* net) {
    if (!v.is_number_integer()) return false;
    if (v.is_number_unsigned() ? v.get<unsigned long>() > 0x7fffffffUL : (v.get<long>() < 0 || v.get<long>() > 0x7fffffffL))
      return false;
    *net = static_cast<int>(v.get<long>());
    return true;
  }

  // Bit i (LSB first) of a parameter bit string; 'x' beyond its length.
  static char bit_of(const std::string& bits, long i) {
    return i < static_cast<long>(bits.size()) ? bits[bits.size() - 1 - i] : 'x';
  }

  BIT parse_bit(const json& v) const {
    BIT b;
    if (v.is_number_integer()) {
      if (!net_number(v, &b.net)) cell_error("a net number is negative or above 2147483647");
      return b;
    }
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (s == "0" || s == "1") {
        b.constant = s[0];
        return b;
      }
      if (s == "x") return b;
      if (s == "z") {
        b.constant = 'z';  // reads as 0, but marks a tri-state multiplexer input
        return b;
      }
    }
    cell_error("a connection bit is neither a net number nor 0, 1, x or z");
  }

  std::vector<BIT> port(const json& cell, const char* name, long width) const {
    const json& conns = yosys_json_member(cell, "connections");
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

  // A cell flattened out of a submodule instance keeps its instance path in "hdlname" ("u m"): its
  // name (the flat text, "u.m", so names stay unique) then sits under those instances, so the
  // entity holding it is the submodule instance rather than the top.
  HDB_INSTANCE_NAME* scoped_name_of(const std::string& text, const json& c) {
    const json& attrs = yosys_json_member(c, "attributes");
    if (!attrs.contains("hdlname") || !attrs["hdlname"].is_string()) return name_of(text);
    std::vector<std::string> path;
    std::istringstream words(attrs["hdlname"].get<std::string>());
    for (std::string w; words >> w;) path.push_back(w);
    HDB_SGATE_NAME_TABLE& table = m_netlist->get_name_table();
    HDB_INSTANCE_NAME* parent = m_top_name;
    for (size_t i = 0; i + 1 < path.size(); ++i) parent = table.get_or_create(path[i], parent);
    return table.get_or_create(strip(text), parent);
  }

  template <class T>
  T* add(T* node) {
    m_netlist->add_node(node, true);
    return node;
  }

  // Records the cell driving a net; a second driver is an error naming both (tri-state buffers
  // share their nets and are resolved together).
  void claim(const BIT& bit, bool tristate = false) {
    auto [it, fresh] = m_net_driver.emplace(bit.net, m_cell_name);
    if (fresh || (tristate && m_tristate.count(bit.net))) return;
    auto name = m_net_names.find(bit.net);
    cell_error(msg_format("net %d%s has more than one driver (also %s)", bit.net,
                          name != m_net_names.end() ? (" (" + name->second + ")").c_str() : "",
                          it->second.c_str()));
  }
  void drive(const BIT& bit, CDB_SGATE_OTERM* ot, bool inverted = false) {
    if (!bit.is_net()) return;  // an output tied to a constant drives nothing
    claim(bit);
    m_drivers[bit.net] = DRIVER{ot, inverted};
  }
  void alias(const BIT& bit, const BIT& src, bool invert) {
    if (!bit.is_net()) return;
    claim(bit);
    m_aliases[bit.net] = std::make_pair(src, invert);
  }
  // The cell's name is kept once for all its pending connections (a name a connection would cost
  // more than the connection itself).
  void connect(CDB_SGATE_ITERM* it, const SRC& src) {
    if (m_pending_cells.empty() || m_pending_cells.back() != m_cell_name) m_pending_cells.push_back(m_cell_name);
    m_pending.push_back({it, src, static_cast<uint32_t>(m_pending_cells.size() - 1)});
  }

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

  // Each cell is freed once read: the gates made from it take its place in memory.
  void read_module(json& module) {
    if (!module.is_object()) throw READ_ERROR(msg_format("%s: module is not an object", m_file.c_str()));
    // Initial values of register outputs, by net.
    const json& nets = yosys_json_member(module, "netnames");
    for (auto it = nets.begin(); it != nets.end(); ++it) {
      // Public names of nets, for the registers that drive them.
      if (it.value().value("hide_name", 0) == 0 && it.value().contains("bits") && it.value()["bits"].is_array()) {
        const json& bits = it.value()["bits"];
        for (size_t i = 0; i < bits.size(); ++i)
          if (int net; net_number(bits[i], &net) && !m_net_names.count(net))
            m_net_names[net] =
                bits.size() > 1 ? msg_format("%s[%d]", strip(it.key()).c_str(), static_cast<int>(i)) : strip(it.key());
      }
      const json& attrs = yosys_json_member(it.value(), "attributes");
      if (!attrs.contains("init") || !it.value().contains("bits")) continue;
      std::string init = attrs["init"].is_string() ? attrs["init"].get<std::string>() : std::string();
      const json& bits = it.value()["bits"];
      for (size_t i = 0; i < bits.size(); ++i)
        if (int net; net_number(bits[i], &net)) m_init[net] = bit_of(init, static_cast<long>(i));
    }
    // Ports: input pins drive their nets; output pins are connected at the end.
    const json& ports = yosys_json_member(module, "ports");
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
    const json& cells = yosys_json_member(module, "cells");
    if (!cells.is_object()) throw READ_ERROR(msg_format("%s: cells is not an object", m_file.c_str()));
    find_decoders(cells);
    // Memory port cells not yet collected into memories are joined first, as "memory_collect" would.
    std::set<std::string> consumed;
    std::vector<YOSYS_COLLECTED_MEMORY> collected;
    try {
      collected = yosys_collect_memories(module, &consumed);
    } catch (const YOSYS_MEMORY_COLLECT_ERROR& e) {
      m_cell_name = e.cell;
      m_cell_type = e.type;
      cell_error(e.what());
    }
    for (const YOSYS_COLLECTED_MEMORY& m : collected) {
      m_cell_name = m.memid;
      m_cell_label = strip(m.memid);
      m_cell_type = "$mem_v2";
      read_memory(m.cell);
    }
    json no_cells = json::object();
    json& own_cells = module.contains("cells") ? module["cells"] : no_cells;
    for (auto it = own_cells.begin(); it != own_cells.end(); ++it) {
      if (consumed.count(it.key())) continue;
      m_cell_name = it.key();
      m_cell_label = strip(it.key());
      m_cell_type = it.value().value("type", "");
      read_cell(it.value());
      it.value() = nullptr;
    }
    resolve_tristate();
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
      m_cell_name = m_pending_cells[p.cell];
      apply(p.iterm, p.src);
    }
  }

  // Follows a chain of aliases (buffers and inverters) to its driver without recursion, so a long
  // buffer chain cannot overflow the stack; every net on the chain caches the driver it reads.
  DRIVER resolve(int net) {
    std::vector<int> chain;
    std::set<int> on_chain;
    DRIVER r;
    for (int n = net;;) {
      if (auto d = m_drivers.find(n); d != m_drivers.end()) {
        r = d->second;
        break;
      }
      auto a = m_aliases.find(n);
      if (a == m_aliases.end()) {
        r = DRIVER{nullptr, true};  // undriven: read as 0
        break;
      }
      if (!on_chain.insert(n).second) cell_error(msg_format("combinational loop through net %d", n));
      chain.push_back(n);
      const BIT& src = a->second.first;
      if (!src.is_net()) {
        r = DRIVER{nullptr, src.constant != '1'};  // x and z read as 0
        break;
      }
      n = src.net;
    }
    for (size_t i = chain.size(); i-- > 0;) {
      r.inverted = r.inverted != m_aliases.at(chain[i]).second;
      m_drivers[chain[i]] = r;
    }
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
    const json& attrs = yosys_json_member(c, "attributes");
    if (name == nullptr || !attrs.contains("src") || !attrs["src"].is_string()) return;
    std::string src = attrs["src"].get<std::string>();
    src = src.substr(0, src.find('|'));
    const size_t colon = src.rfind(':');
    if (colon == std::string::npos || colon + 1 >= src.size()) return;
    const std::string line = src.substr(colon + 1, src.find_first_not_of("0123456789", colon + 1) - colon - 1);
    if (line.empty() || line.size() > 9) return;
    name->set_location(src.substr(0, colon), std::stoi(line));
  }

  // The memory attributes of the source: "ramstyle", "ram_style" and "romstyle" become the
  // gate's ramstyle option (579) and "ram_init_file" its initial-content file when the memory
  // has no initial value of its own. A style the table does not know leaves the choice to
  // inference.
  void set_memory_style(CDB_SGATE_RAM_BASE* ram, const json& c) const {
    const json& attrs = yosys_json_member(c, "attributes");
    for (const char* key : {"ramstyle", "ram_style", "romstyle"}) {
      if (!attrs.contains(key) || !attrs[key].is_string()) continue;
      std::string style = attrs[key].get<std::string>();
      for (char& ch : style) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (style.find("no_rw_check") != std::string::npos)
        ram->set_flags(static_cast<uint8_t>(ram->get_flags() | CDB_SGATE_RAM_BASE::FLAG_NO_RW_CHECK));
      static const std::pair<const char*, int> styles[] = {
          {"logic", ACF_RAMSTYLE_LOGIC},     {"registers", ACF_RAMSTYLE_LOGIC}, {"vask", ACF_RAMSTYLE_VASK},
          {"drobe", ACF_RAMSTYLE_DROBE},     {"fennik", ACF_RAMSTYLE_FENNIK},   {"garlo", ACF_RAMSTYLE_GARLO},
          {"holmet", ACF_RAMSTYLE_HOLMET},   {"jaspek", ACF_RAMSTYLE_JASPEK},   {"lumtab", ACF_RAMSTYLE_LUMTAB},
          {"distributed", ACF_RAMSTYLE_LUMTAB}, {"korban", ACF_RAMSTYLE_KORBAN}};
      for (const auto& [text, value] : styles) {
        if (style.find(text) == std::string::npos) continue;
        hdb_set_option(ram->get_instance_name(), HDB_OPTION_RAMSTYLE, value, attrs[key].get<std::string>());
        break;
      }
      break;
    }
    const char* mif = ram->get_mif_file();
    if ((mif == nullptr || *mif == '\0') && attrs.contains("ram_init_file") && attrs["ram_init_file"].is_string()) {
      const std::string file = attrs["ram_init_file"].get<std::string>();
      // A plain file name only: the content is looked up in the project folder. A name reaching
      // outside it is refused rather than dropped (the memory would lose its content).
      if (!file.empty() && file.find('/') == std::string::npos && file.find("..") == std::string::npos)
        ram->set_mif_file(file.c_str());
      else if (!file.empty())
        cell_error("attribute ram_init_file \"" + file.substr(0, 200) +
                   "\" names a file outside the project folder (a plain file name is read from there)");
    }
  }

  void read_cell(const json& c) {
    const std::string& t = m_cell_type;
    if (yosys_is_memory_cell(t)) return read_memory_cell(c);
    if (t.empty() || t[0] != '$')
      cell_error("a module instance (flatten the design before writing it)");
    if (t.rfind("$_", 0) == 0) return read_gate_cell(c);
    if (t == "$not" || t == "$pos" || t == "$buf") return read_unary(c);
    if (t == "$and" || t == "$or" || t == "$xor" || t == "$xnor") return read_bitwise(c);
    if (t.rfind("$reduce_", 0) == 0 || t == "$logic_not" || t == "$logic_and" || t == "$logic_or" || t == "$eq" ||
        t == "$ne" || t == "$eqx" || t == "$nex")
      return read_logic(c);
    if (t == "$add" || t == "$sub" || t == "$mul" || t == "$neg") return read_arith(c);
    if (t == "$div" || t == "$mod" || t == "$divfloor" || t == "$modfloor") return read_divide(c);
    if (t == "$lt" || t == "$le" || t == "$gt" || t == "$ge") return read_compare(c);
    if (t == "$shl" || t == "$sshl" || t == "$shr" || t == "$sshr" || t == "$shift" ||
        (t == "$shiftx" && (param_int(c, "B_SIGNED", 0, false) != 0 || param_int(c, "B_WIDTH") > 16)))
      return read_shift(c);
    if (t == "$alu" || t == "$lcu" || t == "$fa") return read_carry_cell(c);
    if (t == "$mux") return read_mux(c);
    if (t == "$bwmux" || t == "$bweqx") return read_bitwise_select(c);
    if (t == "$pmux") return read_pmux(c);
    if (t == "$bmux" || t == "$shiftx") return read_select(c);
    if (t == "$demux") return read_demux(c);
    if (t == "$tribuf") return read_tribuf(c);
    if (t == "$dff" || t == "$dffe" || t == "$adff" || t == "$adffe" || t == "$sdff" || t == "$sdffe" ||
        t == "$sdffce" || t == "$dffsr" || t == "$dffsre" || t == "$aldff" || t == "$aldffe")
      return read_dff(c);
    if (t == "$dlatch" || t == "$adlatch" || t == "$dlatchsr" || t == "$sr") return read_latch(c);
    if (t == "$mem_v2" || t == "$mem") return read_memory(c);
    if (t == "$lut") return read_lut(c);
    // Checks and notes for simulation and proofs drive nothing.
    if (t == "$assert" || t == "$assume" || t == "$cover" || t == "$live" || t == "$fair" || t == "$check" ||
        t == "$print" || t == "$scopeinfo")
      return;
    if (t == "$ff" || t == "$_FF_" || t == "$initstate" || t == "$anyconst" || t == "$anyseq" || t == "$anyinit" ||
        t == "$allconst" || t == "$allseq" || t == "$equiv")
      cell_error("cells for formal proofs (global clock, free values) are not mapped");
    cell_error("cell kind not mapped");
  }

  // A memory component the design instantiates: a user memory atom, wired bit by bit.
  void read_memory_cell(const json& c) {
    std::vector<YOSYS_MEMORY_CELL_PIN> pins;
    std::string error;
    CDB_SGATE_WYSIWYG* atom = yosys_memory_cell_atom(c, m_cell_type, name_of(m_cell_name), m_cell_label, &pins, &error);
    if (atom == nullptr) cell_error(error);
    add(atom);
    set_location(atom->get_instance_name(), c);
    for (const YOSYS_MEMORY_CELL_PIN& p : pins) {
      if (p.input != nullptr) connect(p.input, SRC::of(parse_bit(*p.bit)));
      else drive(parse_bit(*p.bit), p.output);
    }
  }

  // ---- word-level arithmetic ----
  CDB_SGATE_OTERM* make_comb(CDB_COMB_TYPE type, const std::vector<SRC>& ins) override { return comb(type, ins); }
  CDB_SGATE_OTERM* make_mux(const SRC& sel, const SRC& d0, const SRC& d1) override { return mux2(sel, d0, d1); }

  static YOSYS_WORD word(const std::vector<BIT>& bits) {
    YOSYS_WORD w;
    for (const BIT& b : bits) w.push_back(SRC::of(b));
    return w;
  }
  void drive_word(const std::vector<BIT>& y, const YOSYS_WORD& w) {
    for (size_t i = 0; i < y.size(); ++i) drive_src(y[i], w[i]);
  }
  // A one-bit result on bit 0, zeros above.
  void drive_flag(const std::vector<BIT>& y, const SRC& r) {
    if (y.empty()) cell_error("width mismatch: Y is empty");
    YOSYS_WORD w(y.size(), SRC::constant(false));
    w[0] = r;
    drive_word(y, w);
  }
  struct OPERANDS {
    std::vector<BIT> a, b, y;
    bool a_signed = false, b_signed = false;
  };
  OPERANDS operands(const json& c, bool with_b) {
    OPERANDS o;
    o.y = port(c, "Y", param_int(c, "Y_WIDTH"));  // first: its length is bounded by the file
    o.a = port(c, "A", param_int(c, "A_WIDTH"));
    if (with_b) o.b = port(c, "B", param_int(c, "B_WIDTH"));
    o.a_signed = param_int(c, "A_SIGNED", 0, false) != 0;
    o.b_signed = param_int(c, "B_SIGNED", 0, false) != 0;
    return o;
  }

  void read_arith(const json& c) {
    const std::string& t = m_cell_type;
    OPERANDS o = operands(c, t != "$neg");
    const long w = static_cast<long>(o.y.size());
    YOSYS_WORD_LOWERING lower(*this);
    if (t == "$neg") return drive_word(o.y, lower.negate(word(extend(o.a, w, o.a_signed))));
    const bool sgn = o.a_signed && o.b_signed;
    const YOSYS_WORD a = word(extend(o.a, w, sgn)), b = word(extend(o.b, w, sgn));
    if (t == "$add") return drive_word(o.y, lower.add(a, b, SRC::constant(false)));
    if (t == "$sub") return drive_word(o.y, lower.subtract(a, b));
    // An array multiplier grows with the square of the width.
    if (w > 2048) cell_error("multiplier wider than 2048 bits is not lowered");
    drive_word(o.y, lower.multiply(a, b));
  }

  // $div truncates toward zero and $mod takes the dividend's sign; $divfloor rounds down and
  // $modfloor takes the divisor's sign. Division by zero, undefined for the cells, gives what the
  // divider makes of it. All work in the widest of A, B and Y.
  void read_divide(const json& c) {
    OPERANDS o = operands(c, true);
    const bool sgn = o.a_signed && o.b_signed;
    const long w = static_cast<long>(std::max({o.a.size(), o.b.size(), o.y.size()}));
    if (w > 512) cell_error("divider wider than 512 bits is not lowered");
    const YOSYS_WORD a = word(extend(o.a, w, sgn)), b = word(extend(o.b, w, sgn));
    YOSYS_WORD_LOWERING lower(*this);
    YOSYS_WORD q, r;
    if (!sgn) {
      lower.divide(a, b, &q, &r);
    } else {
      lower.divide(lower.magnitude(a), lower.magnitude(b), &q, &r);
      const SRC differ = gate_xor(a.back(), b.back());
      q = lower.negate_if(differ, q);
      r = lower.negate_if(a.back(), r);
      if (m_cell_type == "$divfloor" || m_cell_type == "$modfloor") {
        // Signs differ and the division is not exact: one less, and the remainder moved by b.
        const SRC adjust = gate_and(differ, gate_all(CDB_COMB_OR, r));
        YOSYS_WORD minus_one(w, adjust), b_if(w, SRC::constant(false));
        for (long i = 0; i < w; ++i) b_if[i] = gate_and(adjust, b[i]);
        q = lower.add(q, minus_one, SRC::constant(false));
        r = lower.add(r, b_if, SRC::constant(false));
      }
    }
    const YOSYS_WORD& result = m_cell_type == "$div" || m_cell_type == "$divfloor" ? q : r;
    drive_word(o.y, YOSYS_WORD(result.begin(), result.begin() + static_cast<long>(o.y.size())));
  }

  void read_compare(const json& c) {
    const std::string& t = m_cell_type;
    OPERANDS o = operands(c, true);
    const bool sgn = o.a_signed && o.b_signed;
    const long w = static_cast<long>(std::max(o.a.size(), o.b.size()));
    const YOSYS_WORD a = word(extend(o.a, w, sgn)), b = word(extend(o.b, w, sgn));
    YOSYS_WORD_LOWERING lower(*this);
    SRC r;
    if (t == "$lt") r = lower.less_than(a, b, sgn);
    if (t == "$ge") r = !lower.less_than(a, b, sgn);
    if (t == "$gt") r = lower.less_than(b, a, sgn);
    if (t == "$le") r = !lower.less_than(b, a, sgn);
    drive_flag(o.y, r);
  }

  // Shifts work in the wider of A and Y, A extended by its signedness; the amount is unsigned but
  // for $shift and $shiftx with B_SIGNED (a negative amount shifts up). x bits shifted in read 0.
  void read_shift(const json& c) {
    const std::string& t = m_cell_type;
    OPERANDS o = operands(c, true);
    const long yw = static_cast<long>(o.y.size());
    YOSYS_WORD_LOWERING lower(*this);
    const YOSYS_WORD b = word(o.b);
    // A barrel shifter has a layer of multiplexers per amount bit that can move a bit.
    if (std::max(static_cast<long>(o.a.size()), yw) > (1L << 16)) cell_error("shift wider than 65536 bits is not lowered");
    if (t == "$shl" || t == "$sshl") return drive_word(o.y, lower.shift_up(word(extend(o.a, yw, o.a_signed)), b));
    const long w = std::max(static_cast<long>(o.a.size()), yw);
    const YOSYS_WORD x = t == "$shiftx" ? word(o.a) : word(extend(o.a, w, o.a_signed));
    const SRC fill = t == "$sshr" && o.a_signed && !x.empty() ? x.back() : SRC::constant(false);
    if ((t == "$shift" || t == "$shiftx") && o.b_signed) return drive_word(o.y, lower.shift_signed(x, b, fill, yw));
    drive_word(o.y, lower.shift_down(x, b, fill, yw));
  }

  // $alu (sum, XOR and every carry), $lcu (carry chain) and $fa (full adders).
  void read_carry_cell(const json& c) {
    const std::string& t = m_cell_type;
    if (t == "$fa") {
      const long w = param_int(c, "WIDTH");
      const YOSYS_WORD a = word(port(c, "A", w)), b = word(port(c, "B", w)), ci = word(port(c, "C", w));
      std::vector<BIT> x = port(c, "X", w), y = port(c, "Y", w);
      for (long i = 0; i < w; ++i) {
        const SRC half = gate_xor(a[i], b[i]);
        drive_src(y[i], gate_xor(half, ci[i]));
        drive_src(x[i], gate_or(gate_and(a[i], b[i]), gate_and(ci[i], half)));
      }
      return;
    }
    if (t == "$lcu") {
      const long w = param_int(c, "WIDTH");
      const YOSYS_WORD p = word(port(c, "P", w)), g = word(port(c, "G", w));
      std::vector<BIT> co = port(c, "CO", w);
      SRC carry = SRC::of(port(c, "CI", 1)[0]);
      for (long i = 0; i < w; ++i) drive_src(co[i], carry = gate_or(g[i], gate_and(p[i], carry)));
      return;
    }
    OPERANDS o = operands(c, true);
    const long w = static_cast<long>(o.y.size());
    const bool sgn = o.a_signed && o.b_signed;
    const YOSYS_WORD a = word(extend(o.a, w, sgn));
    const SRC bi = SRC::of(port(c, "BI", 1)[0]);
    YOSYS_WORD b = word(extend(o.b, w, sgn));
    for (SRC& s : b) s = gate_xor(s, bi);
    std::vector<BIT> x = port(c, "X", w), co = port(c, "CO", w);
    SRC carry = SRC::of(port(c, "CI", 1)[0]);
    for (long i = 0; i < w; ++i) {
      const SRC half = gate_xor(a[i], b[i]);
      drive_src(x[i], half);
      drive_src(o.y[i], gate_xor(half, carry));
      drive_src(co[i], carry = gate_or(gate_and(a[i], b[i]), gate_and(carry, half)));
    }
  }

  // A look-up table: the constant of its LUT parameter chosen by A, as a multiplexer tree.
  void read_lut(const json& c) {
    const long w = param_int(c, "WIDTH");
    if (w > 16) cell_error("look-up table wider than 16 inputs");
    const std::string lut = param_bits(c, "LUT");
    std::vector<BIT> y = port(c, "Y", 1), a = port(c, "A", w);
    YOSYS_WORD level;
    for (long k = 0; k < (1L << w); ++k) level.push_back(SRC::constant(bit_of(lut, k) == '1'));
    for (long i = 0; i < w; ++i) {
      YOSYS_WORD next;
      for (size_t k = 0; k + 1 < level.size(); k += 2) next.push_back(gate_mux(SRC::of(a[i]), level[k], level[k + 1]));
      level = std::move(next);
    }
    drive_src(y[0], level[0]);
  }

  void read_bitwise_select(const json& c) {
    const long w = param_int(c, "WIDTH");
    std::vector<BIT> y = port(c, "Y", w), a = port(c, "A", w), b = port(c, "B", w);
    if (m_cell_type == "$bweqx") {
      for (long i = 0; i < w; ++i) drive_src(y[i], !gate_xor(SRC::of(a[i]), SRC::of(b[i])));
      return;
    }
    std::vector<BIT> s = port(c, "S", w);
    for (long i = 0; i < w; ++i) drive_src(y[i], gate_mux(SRC::of(s[i]), SRC::of(a[i]), SRC::of(b[i])));
  }

  // A tri-state buffer drives its net while enabled; the nets of several become one bus, resolved
  // once every cell is read.
  void read_tribuf(const json& c) {
    const bool gate = m_cell_type == "$_TBUF_";
    const long w = gate ? 1 : param_int(c, "WIDTH");
    std::vector<BIT> y = port(c, "Y", w), a = port(c, "A", w), en = port(c, gate ? "E" : "EN", 1);
    for (long i = 0; i < w; ++i) tristate(y[i], SRC::of(en[0]), SRC::of(a[i]));
  }
  void tristate(const BIT& y, const SRC& en, const SRC& data) {
    if (!y.is_net()) return;
    claim(y, true);
    m_tristate[y.net].push_back(TRISTATE{en, data, m_cell_name});
  }
  static bool is_z(const BIT& b) { return !b.is_net() && b.constant == 'z'; }
  // A multiplexer with a z input is a tri-state buffer enabled by the other select value.
  bool mux_tristate(const BIT& y, const BIT& sel, const BIT& d0, const BIT& d1) {
    if (is_z(d1) && !is_z(d0)) {
      tristate(y, SRC::of(sel, true), SRC::of(d0));
      return true;
    }
    if (is_z(d0) && !is_z(d1)) {
      tristate(y, SRC::of(sel), SRC::of(d1));
      return true;
    }
    return false;
  }

  // Each tri-state net: the OR of every enabled buffer's data (a net nobody drives reads 0; two
  // buffers enabled at once are a conflict the design must avoid).
  void resolve_tristate() {
    for (auto& [net, drivers] : m_tristate) {
      m_cell_name = drivers.front().cell;
      m_cell_type = "$tribuf";
      BIT y;
      y.net = net;
      std::vector<SRC> terms;
      for (const TRISTATE& d : drivers) terms.push_back(gate_and(d.en, d.data));
      m_net_driver.erase(net);
      drive_src(y, gate_all(CDB_COMB_OR, terms));
    }
  }

  // ---- gate-level cells ($_..._) ----
  SRC gate_port(const json& c, const char* name) { return SRC::of(port(c, name, 1)[0]); }
  std::vector<BIT> gate_bits(const json& c, const char* name) { return port(c, name, 1); }

  void read_gate_cell(const json& c) {
    const std::string& t = m_cell_type;
    // The letters after the kind: P/N polarities and 0/1 reset values, as in $_DFFE_PN0P_.
    auto tail = [&](const char* kind) -> std::string {
      const std::string k = std::string("$_") + kind + "_";
      if (t.rfind(k, 0) != 0 || t.size() < k.size() + 1 || t.back() != '_') return "?";
      return t.substr(k.size(), t.size() - k.size() - 1);
    };
    auto pol_ok = [](const std::string& s, const char* pattern) {
      if (s.size() != std::char_traits<char>::length(pattern)) return false;
      for (size_t i = 0; i < s.size(); ++i) {
        if (pattern[i] == 'P' && s[i] != 'P' && s[i] != 'N') return false;
        if (pattern[i] == '0' && s[i] != '0' && s[i] != '1') return false;
      }
      return true;
    };
    if (t == "$_TBUF_") return read_tribuf(c);
    if (t == "$_BUF_" || t == "$_NOT_") {
      BIT a = gate_bits(c, "A")[0];
      return alias(gate_bits(c, "Y")[0], a, t == "$_NOT_");
    }
    static const std::map<std::string, int> two_input = {{"$_AND_", 0},  {"$_NAND_", 1}, {"$_OR_", 2},
                                                         {"$_NOR_", 3},  {"$_XOR_", 4},  {"$_XNOR_", 5},
                                                         {"$_ANDNOT_", 6}, {"$_ORNOT_", 7}};
    auto two = two_input.find(t);
    if (two != two_input.end()) {
      const std::vector<BIT> y = gate_bits(c, "Y");
      const SRC a = gate_port(c, "A"), b = gate_port(c, "B");
      SRC r;
      switch (two->second) {
        case 0: r = gate_and(a, b); break;
        case 1: r = !gate_and(a, b); break;
        case 2: r = gate_or(a, b); break;
        case 3: r = !gate_or(a, b); break;
        case 4: r = gate_xor(a, b); break;
        case 5: r = !gate_xor(a, b); break;
        case 6: r = gate_and(a, !b); break;
        default: r = gate_or(a, !b); break;
      }
      return drive_src(y[0], r);
    }
    if (t == "$_AOI3_" || t == "$_OAI3_" || t == "$_AOI4_" || t == "$_OAI4_") {
      const std::vector<BIT> y = gate_bits(c, "Y");
      const SRC a = gate_port(c, "A"), b = gate_port(c, "B"), cc = gate_port(c, "C");
      const bool aoi = t[2] == 'A';
      const SRC ab = aoi ? gate_and(a, b) : gate_or(a, b);
      SRC rest = cc;
      if (t.back() == '_' && t[5] == '4') {
        const SRC d = gate_port(c, "D");
        rest = aoi ? gate_and(cc, d) : gate_or(cc, d);
      }
      return drive_src(y[0], !(aoi ? gate_or(ab, rest) : gate_and(ab, rest)));
    }
    if (t == "$_MUX_" && mux_tristate(gate_bits(c, "Y")[0], gate_bits(c, "S")[0], gate_bits(c, "A")[0],
                                      gate_bits(c, "B")[0]))
      return;
    if (t == "$_MUX_" || t == "$_NMUX_" || t == "$_MUX4_" || t == "$_MUX8_" || t == "$_MUX16_") {
      const int sel = t == "$_MUX4_" ? 2 : t == "$_MUX8_" ? 3 : t == "$_MUX16_" ? 4 : 1;
      const char* data_names = "ABCDEFGHIJKLMNOP";
      const char* sel_names = "STUV";
      YOSYS_WORD level;
      for (int k = 0; k < (1 << sel); ++k) level.push_back(gate_port(c, std::string(1, data_names[k]).c_str()));
      for (int s = 0; s < sel; ++s) {
        const SRC select = gate_port(c, std::string(1, sel_names[s]).c_str());
        YOSYS_WORD next;
        for (size_t k = 0; k + 1 < level.size(); k += 2) next.push_back(gate_mux(select, level[k], level[k + 1]));
        level = std::move(next);
      }
      return drive_src(gate_bits(c, "Y")[0], t == "$_NMUX_" ? !level[0] : level[0]);
    }
    if (read_gate_register(c, tail, pol_ok)) return;
    cell_error("cell kind not mapped");
  }

  template <class TAIL, class POL>
  bool read_gate_register(const json& c, TAIL tail, POL pol_ok) {
    const std::string& t = m_cell_type;
    auto neg = [](char p) { return p == 'N'; };
    FF_SPEC f;
    std::string p;
    auto clocked = [&](const std::string& pol) {
      f.d = gate_bits(c, "D");
      f.q = gate_bits(c, "Q");
      f.clk = gate_bits(c, "C");
      f.clk_inv = neg(pol[0]);
    };
    auto reset = [&](std::vector<BIT>* to, bool* inv, char pol, char value) {
      *to = gate_bits(c, "R");
      *inv = neg(pol);
      f.rst_value = std::string(1, value);
    };
    auto enable = [&](char pol) {
      f.en = gate_bits(c, "E");
      f.en_inv = neg(pol);
    };
    if (pol_ok(p = tail("DFF"), "P")) {
      clocked(p);
    } else if (pol_ok(p = tail("DFF"), "PP0")) {
      clocked(p);
      reset(&f.arst, &f.arst_inv, p[1], p[2]);
    } else if (pol_ok(p = tail("DFFE"), "PP")) {
      clocked(p);
      enable(p[1]);
    } else if (pol_ok(p = tail("DFFE"), "PP0P")) {
      clocked(p);
      reset(&f.arst, &f.arst_inv, p[1], p[2]);
      enable(p[3]);
    } else if (pol_ok(p = tail("SDFF"), "PP0")) {
      clocked(p);
      reset(&f.srst, &f.srst_inv, p[1], p[2]);
    } else if (pol_ok(p = tail("SDFFE"), "PP0P") || pol_ok(p = tail("SDFFCE"), "PP0P")) {
      clocked(p);
      reset(&f.srst, &f.srst_inv, p[1], p[2]);
      enable(p[3]);
      f.reset_over_enable = t.rfind("$_SDFFE_", 0) == 0;
    } else if (pol_ok(p = tail("DFFSR"), "PPP") || pol_ok(p = tail("DFFSRE"), "PPPP")) {
      clocked(p);
      f.set = gate_bits(c, "S");
      f.set_inv = neg(p[1]);
      f.clr = gate_bits(c, "R");
      f.clr_inv = neg(p[2]);
      if (p.size() == 4) enable(p[3]);
    } else if (pol_ok(p = tail("ALDFF"), "PP") || pol_ok(p = tail("ALDFFE"), "PPP")) {
      clocked(p);
      f.aload = gate_bits(c, "L");
      f.aload_inv = neg(p[1]);
      f.ad = gate_bits(c, "AD");
      if (p.size() == 3) enable(p[2]);
    } else {
      return read_gate_latch(c, tail, pol_ok);
    }
    build_registers(f, c);
    return true;
  }

  template <class TAIL, class POL>
  bool read_gate_latch(const json& c, TAIL tail, POL pol_ok) {
    auto neg = [](char p) { return p == 'N'; };
    LATCH_SPEC l;
    // Set and clear inputs S and R with their polarity letters at `at`.
    auto set_clear = [&](const std::string& p, size_t at) {
      l.set = gate_bits(c, "S");
      l.set_inv = neg(p[at]);
      l.clr = gate_bits(c, "R");
      l.clr_inv = neg(p[at + 1]);
    };
    const std::string sr_pol = tail("SR"), sr_latch = tail("DLATCHSR"), latch = tail("DLATCH");
    if (pol_ok(sr_pol, "PP")) {
      l.q = gate_bits(c, "Q");
      set_clear(sr_pol, 0);
      build_latches(l);
      return true;
    }
    const bool reset = pol_ok(latch, "PP0"), sr = pol_ok(sr_latch, "PPP");
    if (!pol_ok(latch, "P") && !reset && !sr) return false;
    const std::string& p = sr ? sr_latch : latch;
    l.d = gate_bits(c, "D");
    l.q = gate_bits(c, "Q");
    l.en = gate_bits(c, "E");
    l.en_inv = neg(p[0]);
    if (reset) {
      l.arst = gate_bits(c, "R");
      l.arst_inv = neg(p[1]);
      l.arst_value = std::string(1, p[2]);
    }
    if (sr) set_clear(p, 1);
    build_latches(l);
    return true;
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
    if (t == "$eq" || t == "$ne" || t == "$eqx" || t == "$nex") {
      std::vector<BIT> b = port(c, "B", param_int(c, "B_WIDTH"));
      const long w = std::max(a.size(), b.size());
      const bool sgn = param_int(c, "A_SIGNED", 0, false) != 0 && param_int(c, "B_SIGNED", 0, false) != 0;
      auto dec = m_decoded.find(m_cell_name);
      r = dec != m_decoded.end() ? SRC::of(dec->second) : equal(extend(a, w, sgn), extend(b, w, sgn));
      if (t == "$ne" || t == "$nex") r = !r;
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
    for (long i = 0; i < w; ++i)
      if (!mux_tristate(y[i], s[0], a[i], b[i])) drive(y[i], mux2(SRC::of(s[0]), SRC::of(a[i]), SRC::of(b[i])));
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
    // Low shift bits tied to 0 (a word select: the index times a power of two) leave only every
    // 2^low-th position reachable, so the multiplexers select by the other bits alone.
    long low = 0;
    while (low + 1 < bw && !b[low].is_net() && b[low].constant == '0') ++low;
    const std::vector<BIT> select(b.begin() + low, b.end());
    // Each result bit gets a multiplexer of 2^(B_WIDTH - low) inputs.
    if (yw * (1L << (bw - low)) > (1L << 22)) cell_error("shift multiplexers would need more than 2^22 inputs");
    for (long i = 0; i < yw; ++i) {
      std::vector<BIT> data;
      for (long k = 0; k < (1L << (bw - low)) && (k << low) + i < aw; ++k) data.push_back(a[(k << low) + i]);
      drive(y[i], op_mux(select, data));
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

  // A register cell, word- or gate-level, in one form: every control optional.
  struct FF_SPEC {
    std::vector<BIT> d, q, clk, en, arst, srst, set, clr, aload, ad;
    bool clk_inv = false, en_inv = false, arst_inv = false, srst_inv = false, set_inv = false, clr_inv = false,
         aload_inv = false;
    bool reset_over_enable = false;  // a synchronous reset acting also while the enable is off
    std::string rst_value;           // per bit, MSB first (asynchronous or synchronous reset)
  };

  void read_dff(const json& c) {
    const std::string& t = m_cell_type;
    const long w = param_int(c, "WIDTH");
    FF_SPEC f;
    f.d = port(c, "D", w);
    f.q = port(c, "Q", w);
    f.clk = port(c, "CLK", 1);
    f.clk_inv = param_int(c, "CLK_POLARITY") == 0;
    if (t == "$dffe" || t == "$adffe" || t == "$sdffe" || t == "$sdffce" || t == "$dffsre" || t == "$aldffe") {
      f.en = port(c, "EN", 1);
      f.en_inv = param_int(c, "EN_POLARITY") == 0;
    }
    if (t == "$adff" || t == "$adffe") {
      f.arst = port(c, "ARST", 1);
      f.arst_inv = param_int(c, "ARST_POLARITY") == 0;
      f.rst_value = param_bits(c, "ARST_VALUE");
    }
    if (t == "$sdff" || t == "$sdffe" || t == "$sdffce") {
      f.srst = port(c, "SRST", 1);
      f.srst_inv = param_int(c, "SRST_POLARITY") == 0;
      f.rst_value = param_bits(c, "SRST_VALUE");
      f.reset_over_enable = t == "$sdffe";
    }
    if (t == "$dffsr" || t == "$dffsre") {
      f.set = port(c, "SET", w);
      f.clr = port(c, "CLR", w);
      f.set_inv = param_int(c, "SET_POLARITY") == 0;
      f.clr_inv = param_int(c, "CLR_POLARITY") == 0;
    }
    if (t == "$aldff" || t == "$aldffe") {
      f.aload = port(c, "ALOAD", 1);
      f.ad = port(c, "AD", w);
      f.aload_inv = param_int(c, "ALOAD_POLARITY") == 0;
    }
    build_registers(f, c);
  }

  void build_registers(const FF_SPEC& f, const json& c) {
    for (size_t i = 0; i < f.q.size(); ++i) {
      CDB_SGATE_DFF* r = add(new CDB_SGATE_DFF(nullptr, true, m_cell_label));
      r->create_standard_inputs();
      connect(r->get_slot(0), SRC::of(f.d[i]));
      connect(r->get_slot(1), SRC::of(f.clk[0], f.clk_inv));
      if (!f.en.empty()) connect(r->get_slot(4), SRC::of(f.en[0], f.en_inv));
      const bool high = bit_of(f.rst_value, static_cast<long>(i)) == '1';
      if (!f.arst.empty()) connect(r->get_slot(high ? 3 : 2), SRC::of(f.arst[0], f.arst_inv));
      if (!f.srst.empty()) {
        connect(r->get_slot(high ? 7 : 6), SRC::of(f.srst[0], f.srst_inv));
        if (f.reset_over_enable) r->get_slot(5)->set_gnd();
      }
      if (!f.clr.empty()) connect(r->get_slot(2), SRC::of(f.clr[i], f.clr_inv));
      if (!f.set.empty()) connect(r->get_slot(3), SRC::of(f.set[i], f.set_inv));
      if (!f.aload.empty()) {
        // An asynchronous load of AD: a clear while AD is 0, a preset while it is 1.
        const SRC load = SRC::of(f.aload[0], f.aload_inv);
        connect(r->get_slot(2), gate_and(load, SRC::of(f.ad[i], true)));
        connect(r->get_slot(3), gate_and(load, SRC::of(f.ad[i])));
      }
      set_power_up(r, f.q[i]);
      name_register(r, f.q[i], c);
      drive(f.q[i], r->get_oterm(0));
    }
  }

  // A latch cell: enable optional ($sr has none), asynchronous reset to a value, set and clear.
  struct LATCH_SPEC {
    std::vector<BIT> d, q, en, arst, set, clr;
    bool en_inv = false, arst_inv = false, set_inv = false, clr_inv = false;
    std::string arst_value;
  };

  void read_latch(const json& c) {
    const std::string& t = m_cell_type;
    const long w = param_int(c, "WIDTH");
    LATCH_SPEC l;
    l.q = port(c, "Q", w);
    if (t != "$sr") {
      l.d = port(c, "D", w);
      l.en = port(c, "EN", 1);
      l.en_inv = param_int(c, "EN_POLARITY") == 0;
    }
    if (t == "$adlatch") {
      l.arst = port(c, "ARST", 1);
      l.arst_inv = param_int(c, "ARST_POLARITY") == 0;
      l.arst_value = param_bits(c, "ARST_VALUE");
    }
    if (t == "$dlatchsr" || t == "$sr") {
      l.set = port(c, "SET", w);
      l.clr = port(c, "CLR", w);
      l.set_inv = param_int(c, "SET_POLARITY") == 0;
      l.clr_inv = param_int(c, "CLR_POLARITY") == 0;
    }
    build_latches(l);
  }

  void build_latches(const LATCH_SPEC& s) {
    for (size_t i = 0; i < s.q.size(); ++i) {
      CDB_SGATE_LATCH* l = add(new CDB_SGATE_LATCH(nullptr, m_cell_label));
      const DB_INPUT_PORT_TYPE types[4] = {DB_IN_DATAIN, DB_IN_LATCH_ENA, DB_IN_ACLR, DB_IN_APRESET};
      for (int k = 0; k < 4; ++k) l->set_ordered_input_term(k, l->create_input_term(types[k], 0));
      // A set-reset latch without data holds: enable off, data 0.
      connect(l->get_ordered_input_term(0), s.d.empty() ? SRC::constant(false) : SRC::of(s.d[i]));
      connect(l->get_ordered_input_term(1), s.en.empty() ? SRC::constant(false) : SRC::of(s.en[0], s.en_inv));
      SRC clear = SRC::constant(false), preset = SRC::constant(false);
      if (!s.arst.empty()) {
        (bit_of(s.arst_value, static_cast<long>(i)) == '1' ? preset : clear) = SRC::of(s.arst[0], s.arst_inv);
      }
      if (!s.clr.empty()) clear = SRC::of(s.clr[i], s.clr_inv);
      if (!s.set.empty()) preset = SRC::of(s.set[i], s.set_inv);
      connect(l->get_ordered_input_term(2), clear);
      connect(l->get_ordered_input_term(3), preset);
      drive(s.q[i], l->get_oterm(0));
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
      if (log2_exact(mp.count) > static_cast<int>(mp.addr.size()))
        cell_error(msg_format("a wide port of %d ports has only %d address bits", mp.count, static_cast<int>(mp.addr.size())));
      mp.addr.erase(mp.addr.begin(), mp.addr.begin() + log2_exact(mp.count));
    }
    return ports;
  }

  static bool is_const(const std::vector<BIT>& v, char value) {
    return v.size() == 1 && !v[0].is_net() && (v[0].constant == value || (value == '0' && (v[0].constant == 'x' || v[0].constant == 'z')));
  }

  void read_memory(const json& c) {
    const long abits = param_int(c, "ABITS"), width = param_int(c, "WIDTH"), size = param_int(c, "SIZE");
    if (param_int(c, "OFFSET", 0, false) != 0) cell_error("memories with an address offset are not mapped");
    if (abits < 1 || abits > 24 || width < 1 || size < 1 || size > (1L << abits))
      cell_error("width mismatch: memory geometry out of range");
    if (size * width > (1L << 26)) cell_error("memory larger than 2^26 bits");
    std::vector<MEM_PORT> wr = memory_ports(c, false, abits, width);
    std::vector<MEM_PORT> rd = memory_ports(c, true, abits, width);
    for (const MEM_PORT& w : wr)
      if (!w.clocked) cell_error("asynchronous write ports are not mapped");
    const std::string transparency = param_bits(c, "RD_TRANSPARENCY_MASK");
    const std::string collision = param_bits(c, "RD_COLLISION_X_MASK");
    const long nwr_yosys = param_int(c, "WR_PORTS");
    auto mask_bit = [&](const std::string& mask, const MEM_PORT& r, const MEM_PORT& w) {
      return bit_of(mask, static_cast<long>(r.first) * nwr_yosys + w.first) == '1';
    };
    // A RAM gate's port B wins a same-edge write over port A: the write port of higher priority
    // goes on port B.
    const std::string priority = param_bits(c, "WR_PRIORITY_MASK", false);
    if (wr.size() == 2 && bit_of(priority, static_cast<long>(wr[0].first) * nwr_yosys + wr[1].first) == '1')
      std::swap(wr[0], wr[1]);
    std::string memid = strip(param_bits(c, "MEMID", false));
    if (memid.empty()) memid = m_cell_label;
    // More write ports than a RAM gate has: the memory stays a register array when one can hold it
    // exactly, and is refused otherwise.
    const bool too_many_writes = wr.size() > 2;
    if ((m_options.memories_as_registers || too_many_writes) && can_be_registers(wr, rd, transparency, priority, nwr_yosys)) {
      memory_registers(wr, rd, abits, width, size, param_bits(c, "INIT", false));
      return;
    }
    if (too_many_writes)
      cell_error("more than two write ports that no register array holds (\"memory -nomap\" joins the byte lanes of one write)");
    // Initial content, one file for every gate of the memory.
    std::string mif_name;
    const std::string init = param_bits(c, "INIT", false);
    if (init.find_first_of("01") != std::string::npos) {
      mif_name = msg_format("%s_%s.mif", m_netlist->get_name().c_str(), memid.c_str());
      for (char& ch : mif_name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '_') ch = '_';
      // Names that differ only in the characters replaced above would share a file: a later
      // memory of the same cleaned name gets the first free numeric suffix, in file order.
      mif_name = mif_short_file_name(mif_name);
      const std::string stem = mif_name.substr(0, mif_name.size() - 4);
      for (int k = 2; !m_mif_names.insert(mif_name).second; ++k) mif_name = msg_format("%s_%d.mif", stem.c_str(), k);
      MIF mif{m_options.mif_dir + "/" + mif_name, static_cast<int>(size), static_cast<int>(width), {}};
      for (long a = 0; a < size; ++a) {
        std::string word;
        for (long b = 0; b < width; ++b) word.push_back(bit_of(init, a * width + b) == '1' ? '1' : '0');
        mif.words.push_back(word);
      }
      m_mifs.push_back(std::move(mif));
    }
    // With at most one write port, a gate per read port, each with the write port (as synthesis
    // splits a memory of many reads); two write ports share each gate with two read ports.
    const int reads_per_gate = wr.size() > 1 ? 2 : 1;
    const int nrd = static_cast<int>(rd.size());
    const int gates = std::max<int>(1, (nrd + reads_per_gate - 1) / reads_per_gate);
    for (int g = 0; g < gates; ++g) {
      const int first = g * reads_per_gate;
      const MEM_PORT* ra = first < nrd ? &rd[first] : nullptr;
      const MEM_PORT* rb = reads_per_gate == 2 && first + 1 < nrd ? &rd[first + 1] : nullptr;
      const MEM_PORT* wa = !wr.empty() ? &wr[0] : nullptr;
      const MEM_PORT* wb = wr.size() > 1 ? &wr[1] : nullptr;
      // Where the gate cannot hold a read register (reset or initial value), the read stays
      // combinational in the gate and the register is built from gates behind it. A memory that is
      // never written (a ROM) keeps its read register outside too, as synthesis hands ROMs on: a
      // never-written gate read combinationally into its output registers.
      // A read register whose only control beyond its enable is a synchronous reset stays in the
      // gate; the reset becomes a register of its own behind the gate that forces the reset value
      // onto the data read (see `read_reset_register`).
      auto sync_reset_only = [&](const MEM_PORT* r) {
        return r != nullptr && r->clocked && !wr.empty() && is_const(r->arst, '0') && !is_const(r->srst, '0') &&
               r->init_value.find_first_of("01") == std::string::npos;
      };
      auto needs_outside_register = [&](const MEM_PORT* r) {
        if (r == nullptr || !r->clocked || sync_reset_only(r)) return false;
        bool plain = r->arst.size() == 1 && is_const(r->arst, '0') && r->srst.size() == 1 && is_const(r->srst, '0') &&
                     r->init_value.find_first_of("01") == std::string::npos && !wr.empty();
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
      // Read ports that all read combinationally make an asynchronous RAM gate, written through
      // registers on the write clock in front of it.
      const bool async_gate = m_options.async_read_gates && !wr.empty() && (ra != nullptr || rb != nullptr) &&
                              (ra == nullptr || !ra->clocked) && (rb == nullptr || !rb->clocked);
      CDB_SGATE_RAM_BASE* ram = async_gate ? static_cast<CDB_SGATE_RAM_BASE*>(add(new CDB_SGATE_ASYNCHRONOUS_RAM(gate_name, s)))
                                           : static_cast<CDB_SGATE_RAM_BASE*>(add(new CDB_SGATE_SYNCHRONOUS_RAM(gate_name, s)));
      ram->set_instance_name(scoped_name_of(gate_name, c));
      set_location(ram->get_instance_name(), c);
      set_memory_style(ram, c);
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
          // The write side's value of a bit: the bit itself, or for an asynchronous gate the output of
          // a register on the write clock.
          auto written = [&](const SRC& value) {
            return async_gate ? SRC::of(write_register(*sd.w, value)) : value;
          };
          for (size_t i = 0; i < sd.w->data.size(); ++i) connect(in(sd.data, (int)i), written(SRC::of(sd.w->data[i])));
          for (size_t i = 0; i < sd.w->addr.size(); ++i) connect(in(sd.waddr, (int)i), written(SRC::of(sd.w->addr[i])));
          if (async_gate)
            tie(sd.wclk, 0, false);
          else
            connect(in(sd.wclk, 0), SRC::of(sd.w->clk[0], sd.w->clk_inv));
          if (sd.be == 0) {
            connect(in(sd.we, 0), written(SRC::of(sd.w->en[0])));
          } else {
            if (async_gate)
              connect(in(sd.we, 0), written(SRC::constant(true)));
            else
              tie(sd.we, 0, true);
            const int b = static_cast<int>(sd.w->en.size()) / sd.be;
            for (int i = 0; i < sd.be; ++i) connect(in(sd.byteena, i), written(SRC::of(sd.w->en[i * b])));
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
        CDB_SGATE_OTERM* reset = sync_reset_only(sd.r) ? read_reset_register(*sd.r) : nullptr;
        for (size_t i = 0; i < sd.r->data.size(); ++i) {
          CDB_SGATE_OTERM* q = ram->get_oterm_by_type(sd.out, static_cast<int>(i));
          if (sd.outside) q = read_register(*sd.r, static_cast<int>(i), q);
          if (reset != nullptr) {
            const char v = sd.r->srst_value[i];
            if (v != '0' && v != '1') cell_error("a read reset without a value");
            q = v == '1' ? comb(CDB_COMB_OR, {SRC::of(reset), SRC::of(q)})
                         : comb(CDB_COMB_AND, {SRC::of(reset, true), SRC::of(q)});
          }
          drive(sd.r->data[i], q);
        }
      }
    }
  }

  // Write ports on one clock edge, each outranking only earlier ones, and read ports that read
  // combinationally or through a plain register that never reads a word written at its edge: a
  // memory such a register array can hold exactly.
  static bool can_be_registers(const std::vector<MEM_PORT>& wr, const std::vector<MEM_PORT>& rd,
                               const std::string& transparency, const std::string& priority, long nwr_yosys) {
    if (wr.empty()) return false;
    for (const MEM_PORT& w : wr) {
      if (w.count != 1) return false;
      const MEM_PORT& w0 = wr[0];
      if (w.clk_inv != w0.clk_inv || w.clk[0].net != w0.clk[0].net || w.clk[0].constant != w0.clk[0].constant)
        return false;
      // A port that outranks a later one would need another order than the ports' own.
      for (const MEM_PORT& later : wr)
        if (later.first > w.first &&
            bit_of(priority, static_cast<long>(w.first) * nwr_yosys + later.first) == '1')
          return false;
    }
    for (const MEM_PORT& r : rd) {
      if (r.count != 1) return false;
      if (!r.clocked) continue;
      for (const MEM_PORT& w : wr)
        if (bit_of(transparency, static_cast<long>(r.first) * nwr_yosys + w.first) == '1') return false;
      if (!is_const(r.arst, '0') || !is_const(r.srst, '0') || r.init_value.find_first_of("01") != std::string::npos)
        return false;
    }
    return true;
  }

  // The memory as a register array: a register per word and bit, loaded when a write address
  // decoder's output for its word and the bit's write enable are 1; per read port and bit an op-9
  // multiplexer over the bit's registers, behind it the read register of a clocked port. With one
  // write port the register takes the write data under that enable; with several, it loads when
  // any port writes it and takes the data of the last of them (a later port outranks an earlier
  // one, as the memory's priorities allow). Initial values become the registers' power-up values.
  void memory_registers(const std::vector<MEM_PORT>& wr, const std::vector<MEM_PORT>& rd, long abits, long width,
                        long size, const std::string& init) {
    const long words = 1L << abits;
    std::vector<CDB_SGATE_OPER_PORT_ENTRY*> decoded;
    for (const MEM_PORT& w : wr) {
      CDB_SGATE_OPERATOR* dec = add(new CDB_SGATE_OPERATOR(m_cell_label + "_decoder", CDB_OPER_DECODER));
      CDB_SGATE_OPER_PORT_ENTRY* addr = dec->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(abits));
      decoded.push_back(dec->create_port(CDB_OPER_PORT_OUTPUT, static_cast<int>(words)));
      for (long i = 0; i < abits; ++i) connect(addr->get_iterm(static_cast<int>(i)), SRC::of(w.addr[i]));
    }
    std::vector<std::vector<CDB_SGATE_OTERM*>> q(static_cast<size_t>(size), std::vector<CDB_SGATE_OTERM*>(width));
    for (long a = 0; a < size; ++a) {
      for (long b = 0; b < width; ++b) {
        CDB_SGATE_DFF* reg = add(new CDB_SGATE_DFF(nullptr, true, m_cell_label + "_word"));
        reg->create_standard_inputs();
        connect(reg->get_slot(1), SRC::of(wr[0].clk[0], wr[0].clk_inv));
        std::vector<SRC> writes;
        for (size_t p = 0; p < wr.size(); ++p)
          writes.push_back(SRC::of(comb(CDB_COMB_AND, {SRC::of(decoded[p]->get_oterm(static_cast<int>(a))), SRC::of(wr[p].en[b])})));
        SRC data = SRC::of(wr[0].data[b]);
        for (size_t p = 1; p < wr.size(); ++p) data = SRC::of(mux2(writes[p], data, SRC::of(wr[p].data[b])));
        connect(reg->get_slot(0), data);
        connect(reg->get_slot(4), writes.size() == 1 ? writes[0] : SRC::of(comb(CDB_COMB_OR, writes)));
        const char v = bit_of(init, a * width + b);
        if (v == '1') reg->set_power_up_high();
        if (v == '0') reg->set_power_up_low();
        q[a][b] = reg->get_oterm(0);
      }
    }
    for (const MEM_PORT& r : rd) {
      for (long b = 0; b < width; ++b) {
        CDB_SGATE_OPERATOR* op = add(new CDB_SGATE_OPERATOR(m_cell_label + "_read", CDB_OPER_MUX));
        CDB_SGATE_OPER_PORT_ENTRY* sel = op->create_port(CDB_OPER_PORT_SELECT, static_cast<int>(abits));
        CDB_SGATE_OPER_PORT_ENTRY* data = op->create_port(CDB_OPER_PORT_DATA, static_cast<int>(words));
        op->create_port(CDB_OPER_PORT_OUTPUT, 1);
        for (long i = 0; i < abits; ++i) connect(sel->get_iterm(static_cast<int>(i)), SRC::of(r.addr[i]));
        for (long a = 0; a < words; ++a)
          connect(data->get_iterm(static_cast<int>(a)), a < size ? SRC::of(q[a][b]) : SRC::constant(false));
        CDB_SGATE_OTERM* out = op->get_oterm(0);
        if (r.clocked) {
          CDB_SGATE_DFF* reg = add(new CDB_SGATE_DFF(nullptr, true, m_cell_label + "_rdreg"));
          reg->create_standard_inputs();
          connect(reg->get_slot(0), SRC::of(out));
          connect(reg->get_slot(1), SRC::of(r.clk[0], r.clk_inv));
          connect(reg->get_slot(4), SRC::of(r.en[0]));
          out = reg->get_oterm(0);
        }
        drive(r.data[b], out);
      }
    }
  }

  // A register on the write clock of `w` in front of an asynchronous RAM gate's write input.
  CDB_SGATE_OTERM* write_register(const MEM_PORT& w, const SRC& value) {
    CDB_SGATE_DFF* reg = add(new CDB_SGATE_DFF(nullptr, true, m_cell_label + "_wrreg"));
    reg->create_standard_inputs();
    connect(reg->get_slot(0), value);
    connect(reg->get_slot(1), SRC::of(w.clk[0], w.clk_inv));
    return reg->get_oterm(0);
  }

  // The register of a read port built from gates behind a combinational read.
  // The synchronous reset of a read register held by the gate: a register on the read clock that
  // is 1 from a reset until the next enabled read (it loads the reset when the read register
  // would load, or at every reset when the reset outranks the enable). While it is 1 the port
  // reads the reset value.
  CDB_SGATE_OTERM* read_reset_register(const MEM_PORT& r) {
    CDB_SGATE_DFF* reg = add(new CDB_SGATE_DFF(nullptr, true, m_cell_label + "_rdrst"));
    reg->create_standard_inputs();
    connect(reg->get_slot(0), SRC::of(r.srst[0]));
    connect(reg->get_slot(1), SRC::of(r.clk[0], r.clk_inv));
    const bool always_enabled = is_const(r.en, '1');
    if (r.ce_over_srst || always_enabled)
      connect(reg->get_slot(4), SRC::of(r.en[0]));
    else
      connect(reg->get_slot(4), SRC::of(comb(CDB_COMB_OR, {SRC::of(r.srst[0]), SRC::of(r.en[0])})));
    reg->set_power_up_low();
    return reg->get_oterm(0);
  }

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
  std::map<int, char> m_init;
  std::map<int, std::string> m_net_names;
  std::map<std::string, CDB_SGATE_OTERM*> m_decoded;
  std::deque<PENDING> m_pending;  // in blocks: no copy of millions of entries as it grows
  std::vector<std::string> m_pending_cells;
  struct TRISTATE {
    SRC en, data;
    std::string cell;
  };
  std::map<int, std::vector<TRISTATE>> m_tristate;  // by net
  std::map<int, std::string> m_net_driver;           // the cell (or input port) driving each net
  std::vector<MIF> m_mifs;
  std::set<std::string> m_mif_names;  // MIF file names given out so far
};

}  // namespace

namespace {

// The design from text; `owned` (the same string as `text`, or null) is freed once parsed.
bool read_design(const std::string& text, std::string* owned, const std::string& file_label,
                 const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out, std::string* error) {
  YOSYS_JSON_DESIGN design;
  try {
    READER reader(file_label, options);
    reader.read(text, &design, owned);
  } catch (const READ_ERROR& e) {
    *error = e.what();
    return false;
  } catch (const json::exception& e) {
    *error = msg_format("%s: unexpected JSON structure: %s", file_label.c_str(), e.what());
    return false;
  }
  catch (const std::bad_alloc&) {
    *error = msg_format("%s: out of memory while reading the design", file_label.c_str());
    return false;
  }
  *out = std::move(design);
  return true;
}

}  // namespace

bool yosys_json_read_text(const std::string& text, const std::string& file_label,
                          const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out, std::string* error) {
  return read_design(text, nullptr, file_label, options, out, error);
}

bool yosys_json_read(const std::string& path, const YOSYS_JSON_READ_OPTIONS& options, YOSYS_JSON_DESIGN* out,
                     std::string* error) {
  // Read in one piece of the file's size: a stream copy would hold the text two or three times.
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (!in || size < 0) {
    *error = msg_format("%s: cannot be read", path.c_str());
    return false;
  }
  std::string text(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size)) {
    *error = msg_format("%s: cannot be read", path.c_str());
    return false;
  }
  return read_design(text, &text, path, options, out, error);
}
