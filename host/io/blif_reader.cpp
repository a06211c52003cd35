#include "blif_reader.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "host_record.h"
#include "msg_format.h"

IO_FILE_ERROR::IO_FILE_ERROR(const std::string& file, int line, const std::string& text)
    : std::runtime_error(line > 0 ? msg_format("%s:%d: %s", file.c_str(), line, text.c_str())
                                  : msg_format("%s: %s", file.c_str(), text.c_str())),
      m_file(file),
      m_line(line),
      m_text(text) {}

namespace {

struct LINE {
  int number;
  std::vector<std::string> tokens;
};

struct NAMES_BLOCK {
  int line;
  std::vector<std::string> inputs;
  std::string output;
  std::vector<std::pair<std::string, char>> rows;  // input part, output value
  int row_line = 0;
};

struct LATCH {
  int line;
  std::string in, out, type, control;
  int init = 3;
};

// A driver of a net, in the order drivers are defined.
struct DRIVER {
  enum KIND { INPUT, NAMES, LATCH_OUT } kind;
  size_t index;  // into inputs / names / latches
  int line;
};

class PARSER {
 public:
  PARSER(const std::string& text, const std::string& file) : m_text(text), m_file(file) {}

  std::unique_ptr<CDB_ATOM_NETLIST> run() {
    split_lines();
    parse();
    check_nets();
    return build();
  }

 private:
  [[noreturn]] void fail(int line, const std::string& text) const { throw IO_FILE_ERROR(m_file, line, text); }

  void split_lines() {
    std::istringstream in(m_text);
    std::string raw;
    int number = 0;
    LINE pending{0, {}};
    bool continued = false;
    while (std::getline(in, raw)) {
      ++number;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      size_t hash = raw.find('#');
      if (hash != std::string::npos) raw.erase(hash);
      bool cont = !raw.empty() && raw.back() == '\\';
      if (cont) raw.pop_back();
      if (!continued) pending = LINE{number, {}};
      std::istringstream words(raw);
      std::string w;
      while (words >> w) pending.tokens.push_back(w);
      continued = cont;
      if (!cont && !pending.tokens.empty()) m_lines.push_back(pending);
    }
    if (continued && !pending.tokens.empty()) m_lines.push_back(pending);
    m_last_line = number;
  }

  void define(const std::string& net, DRIVER d) {
    auto [it, inserted] = m_drivers.emplace(net, d);
    if (!inserted)
      fail(d.line, msg_format("name '%s' used twice: already driven at line %d", net.c_str(), it->second.line));
  }

  void use(const std::string& net, int line) { m_uses.emplace_back(net, line); }

  void parse() {
    bool model = false, ended = false;
    NAMES_BLOCK* open = nullptr;
    for (const LINE& l : m_lines) {
      const std::string& cmd = l.tokens[0];
      if (ended) fail(l.number, "text after .end");
      if (cmd[0] != '.') {
        if (!open) fail(l.number, msg_format("unexpected '%s' outside a .names cover", cmd.c_str()));
        add_row(*open, l);
        continue;
      }
      open = nullptr;
      if (cmd == ".model") {
        if (model) fail(l.number, "a second .model: hierarchical BLIF is not supported");
        model = true;
        m_model = l.tokens.size() > 1 ? l.tokens[1] : "top";
        continue;
      }
      if (!model) fail(l.number, msg_format("'%s' before .model", cmd.c_str()));
      if (cmd == ".inputs") {
        for (size_t i = 1; i < l.tokens.size(); ++i) {
          define(l.tokens[i], DRIVER{DRIVER::INPUT, m_inputs.size(), l.number});
          m_inputs.push_back(l.tokens[i]);
        }
      } else if (cmd == ".outputs") {
        for (size_t i = 1; i < l.tokens.size(); ++i) {
          if (!m_output_set.emplace(l.tokens[i], l.number).second)
            fail(l.number, msg_format("output '%s' listed twice", l.tokens[i].c_str()));
          m_outputs.push_back(l.tokens[i]);
          use(l.tokens[i], l.number);
        }
      } else if (cmd == ".names") {
        if (l.tokens.size() < 2) fail(l.number, ".names without an output");
        NAMES_BLOCK b;
        b.line = l.number;
        b.inputs.assign(l.tokens.begin() + 1, l.tokens.end() - 1);
        b.output = l.tokens.back();
        if (b.inputs.size() > 6)
          fail(l.number, msg_format("LUT '%s' has %zu inputs; at most 6 are supported", b.output.c_str(), b.inputs.size()));
        for (const std::string& in : b.inputs) use(in, l.number);
        define(b.output, DRIVER{DRIVER::NAMES, m_names.size(), l.number});
        m_names.push_back(std::move(b));
        open = &m_names.back();
      } else if (cmd == ".latch") {
        parse_latch(l);
      } else if (cmd == ".end") {
        ended = true;
      } else if (cmd == ".subckt" || cmd == ".gate" || cmd == ".mlatch") {
        fail(l.number, msg_format("'%s' is not supported", cmd.c_str()));
      } else {
        fail(l.number, msg_format("unknown directive '%s'", cmd.c_str()));
      }
    }
    if (!model) fail(m_last_line, "no .model");
    if (!ended) fail(m_last_line, "missing .end");
  }

  void add_row(NAMES_BLOCK& b, const LINE& l) {
    size_t k = b.inputs.size();
    std::string in_part;
    std::string out_part;
    if (k == 0) {
      if (l.tokens.size() != 1) fail(l.number, "a constant's cover row is one value");
      out_part = l.tokens[0];
    } else {
      if (l.tokens.size() != 2) fail(l.number, msg_format("cover row of '%s' must be inputs and output", b.output.c_str()));
      in_part = l.tokens[0];
      out_part = l.tokens[1];
      if (in_part.size() != k)
        fail(l.number, msg_format("cover row has %zu input values; '%s' has %zu inputs", in_part.size(), b.output.c_str(), k));
      for (char c : in_part)
        if (c != '0' && c != '1' && c != '-') fail(l.number, msg_format("bad cover value '%c'", c));
    }
    if (out_part != "0" && out_part != "1") fail(l.number, msg_format("bad cover output '%s'", out_part.c_str()));
    char out = out_part[0];
    if (!b.rows.empty() && b.rows.front().second != out)
      fail(l.number, msg_format("cover of '%s' mixes output values 0 and 1", b.output.c_str()));
    b.rows.emplace_back(in_part, out);
  }

  void parse_latch(const LINE& l) {
    size_t n = l.tokens.size() - 1;
    if (n < 2 || n > 5) fail(l.number, ".latch needs: input output [type control] [init]");
    LATCH x;
    x.line = l.number;
    x.in = l.tokens[1];
    x.out = l.tokens[2];
    std::string init;
    if (n == 3) init = l.tokens[3];
    if (n >= 4) {
      x.type = l.tokens[3];
      x.control = l.tokens[4];
    }
    if (n == 5) init = l.tokens[5];
    if (n == 3 && (init == "re" || init == "fe" || init == "ah" || init == "al" || init == "as"))
      fail(l.number, msg_format("latch '%s' has a type but no clock control", x.out.c_str()));
    if (!init.empty()) {
      if (init.size() != 1 || init[0] < '0' || init[0] > '3')
        fail(l.number, msg_format("bad latch init value '%s' (0, 1, 2 or 3)", init.c_str()));
      x.init = init[0] - '0';
    }
    if (x.control.empty() || x.control == "NIL")
      fail(l.number, msg_format("latch '%s' has no clock: give a type and a clock control", x.out.c_str()));
    if (x.type == "ah" || x.type == "al" || x.type == "as")
      fail(l.number, msg_format("latch '%s': level-sensitive latches are not supported", x.out.c_str()));
    if (x.type != "re" && x.type != "fe") fail(l.number, msg_format("bad latch type '%s'", x.type.c_str()));
    use(x.in, l.number);
    use(x.control, l.number);
    define(x.out, DRIVER{DRIVER::LATCH_OUT, m_latches.size(), l.number});
    m_latches.push_back(x);
  }

  void check_nets() {
    // Uses are kept in file order: the first undriven one is reported.
    for (const auto& [net, line] : m_uses)
      if (!m_drivers.count(net)) fail(line, msg_format("net '%s' is used but never driven", net.c_str()));
  }

  static unsigned long long cover_mask(const NAMES_BLOCK& b) {
    size_t k = b.inputs.size();
    unsigned long long onset = 0;
    for (const auto& [in, out] : b.rows) {
      (void)out;
      for (unsigned m = 0; m < (1u << k); ++m) {
        bool match = true;
        for (size_t i = 0; i < k && match; ++i) {
          bool bit = (m >> i) & 1u;
          if (in[i] == '1' && !bit) match = false;
          if (in[i] == '0' && bit) match = false;
        }
        if (match) onset |= 1ull << m;
      }
    }
    unsigned long long all = k == 6 ? ~0ull : ((1ull << (1u << k)) - 1);
    bool offset = !b.rows.empty() && b.rows.front().second == '0';
    return offset ? (~onset & all) : onset;
  }

  std::unique_ptr<CDB_ATOM_NETLIST> build() {
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>(m_model);
    std::unordered_map<std::string, CDB_ATOM_OTERM*> net;
    std::unordered_map<std::string, bool> constant;
    for (const std::string& in : m_inputs) net[in] = netlist->create_atom(CDB_BASIC_INPUT_PIN, in)->get_designated_output();
    // Create LUTs and flip-flops in file order (by their line), then wire them.
    std::vector<std::pair<int, DRIVER>> order;
    for (size_t i = 0; i < m_names.size(); ++i) order.push_back({m_names[i].line, {DRIVER::NAMES, i, m_names[i].line}});
    for (size_t i = 0; i < m_latches.size(); ++i) order.push_back({m_latches[i].line, {DRIVER::LATCH_OUT, i, m_latches[i].line}});
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CDB_ATOM_NODE*> atoms(order.size(), nullptr);
    for (size_t j = 0; j < order.size(); ++j) {
      const DRIVER& d = order[j].second;
      if (d.kind == DRIVER::NAMES) {
        const NAMES_BLOCK& b = m_names[d.index];
        if (b.inputs.empty()) {
          constant[b.output] = cover_mask(b) & 1u;
          continue;
        }
        CDB_ATOM_NODE* a = netlist->create_atom(CDB_BASIC_LCELL_COMB, b.output);
        a->set_lutmask(CDB_LUTMASK(cover_mask(b), static_cast<int>(b.inputs.size())));
        net[b.output] = a->get_designated_output();
        atoms[j] = a;
      } else {
        const LATCH& x = m_latches[d.index];
        CDB_ATOM_NODE* a = netlist->create_atom(CDB_BASIC_FF, x.out);
        a->set_power_up(x.init);
        net[x.out] = a->get_designated_output();
        atoms[j] = a;
      }
    }
    auto hook = [&](CDB_ATOM_ITERM* t, const std::string& name) {
      auto c = constant.find(name);
      if (c != constant.end())
        netlist->tie(t, c->second);
      else
        netlist->connect(t, net.at(name));
    };
    for (size_t j = 0; j < order.size(); ++j) {
      const DRIVER& d = order[j].second;
      if (!atoms[j]) continue;
      if (d.kind == DRIVER::NAMES) {
        const NAMES_BLOCK& b = m_names[d.index];
        for (size_t i = 0; i < b.inputs.size(); ++i) hook(atoms[j]->add_iterm(cdb_lut_data_port(static_cast<int>(i))), b.inputs[i]);
      } else {
        const LATCH& x = m_latches[d.index];
        hook(atoms[j]->add_iterm(DB_FF_DATA), x.in);
        CDB_ATOM_ITERM* clk = atoms[j]->add_iterm(DB_CLOCK);
        hook(clk, x.control);
        if (x.type == "fe" && clk->get_source()) clk->set_inverted(true);
      }
    }
    for (const std::string& out : m_outputs) {
      CDB_ATOM_NODE* pin = netlist->create_atom(CDB_BASIC_OUTPUT_PIN, out);
      hook(pin->add_iterm(DB_DATAIN), out);
    }
    return netlist;
  }

  const std::string& m_text;
  const std::string& m_file;
  std::vector<LINE> m_lines;
  int m_last_line = 0;
  std::string m_model = "top";
  std::vector<std::string> m_inputs;
  std::vector<std::string> m_outputs;
  std::map<std::string, int> m_output_set;
  std::vector<NAMES_BLOCK> m_names;
  std::vector<LATCH> m_latches;
  std::unordered_map<std::string, DRIVER> m_drivers;
  std::vector<std::pair<std::string, int>> m_uses;
};

}  // namespace

std::unique_ptr<CDB_ATOM_NETLIST> BLIF_READER::read_string(const std::string& text, const std::string& file_name) {
  try {
    return PARSER(text, file_name).run();
  } catch (const IO_FILE_ERROR& e) {
    host_record::add_error(e.what());
    throw;
  }
}

std::unique_ptr<CDB_ATOM_NETLIST> BLIF_READER::read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    IO_FILE_ERROR e(path, 0, "cannot open the file");
    host_record::add_error(e.what());
    throw e;
  }
  std::ostringstream s;
  s << in.rdbuf();
  return read_string(s.str(), path);
}
