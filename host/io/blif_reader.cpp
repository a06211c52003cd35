#include "blif_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blif_cell_library.h"
#include "blif_dsp_cell.h"
#include "cdb_arith_cell.h"
#include "cfg.h"
#include "dev_device.h"
#include "host_record.h"
#include "msg_format.h"

namespace {

// The white space of the C locale (what std::isspace answers there), without a call per character.
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct LINE {
  int number;
  std::vector<std::string_view> tokens;  // into the text
};

// The rows of a cover, packed into one text: each row's input part, its output value and a '\0'
// (covers of large designs are many short rows; one string each would cost several times the file).
class ROWS {
 public:
  ROWS() = default;
  ROWS(std::initializer_list<std::pair<std::string, char>> rows) {
    for (const auto& [in, out] : rows) emplace_back(in, out);
  }
  void emplace_back(std::string_view in, char out) {
    m_text += in;
    m_text += out;
    m_text += '\0';
    ++m_count;
  }
  bool empty() const { return m_count == 0; }
  size_t size() const { return m_count; }

  class ITER {
   public:
    ITER(const std::string* text, size_t pos) : m_text(text), m_pos(pos) {}
    // A view into the rows' text: valid while no row is added.
    std::pair<std::string_view, char> operator*() const {
      const size_t end = m_text->find('\0', m_pos);
      return {std::string_view(*m_text).substr(m_pos, end - 1 - m_pos), (*m_text)[end - 1]};
    }
    ITER& operator++() {
      m_pos = m_text->find('\0', m_pos) + 1;
      return *this;
    }
    bool operator!=(const ITER& o) const { return m_pos != o.m_pos; }

   private:
    const std::string* m_text;
    size_t m_pos;
  };
  ITER begin() const { return ITER(&m_text, 0); }
  ITER end() const { return ITER(&m_text, m_text.size()); }
  std::pair<std::string_view, char> front() const { return *begin(); }

 private:
  std::string m_text;
  size_t m_count = 0;
};

// The nets of one model, numbered in the order they are first named: one hash lookup per name read
// from the file, integer ids after that. Open addressing (load at most one half); a slot holds the
// low 32 bits of the name's hash above its id, so a probe compares strings only on a hash match and
// growing never hashes again.
class NET_TABLE {
 public:
  static constexpr uint32_t s_none = ~0u;
  size_t size() const { return m_names.size(); }
  const std::string& name(uint32_t id) const { return m_names[id]; }
  // The id of `net`, or s_none.
  uint32_t find(std::string_view net) const {
    if (m_slots.empty()) return s_none;
    return static_cast<uint32_t>(m_slots[probe(net, hash(net))]);
  }
  // The id of `net`, numbered anew when first seen.
  uint32_t intern(std::string_view net) {
    if (2 * (m_names.size() + 1) > m_slots.size()) grow();
    const uint32_t h = hash(net);
    uint64_t& slot = m_slots[probe(net, h)];
    if (slot != s_free) return static_cast<uint32_t>(slot);
    const auto id = static_cast<uint32_t>(m_names.size());
    slot = (static_cast<uint64_t>(h) << 32) | id;
    m_names.emplace_back(net);
    return id;
  }

 private:
  static constexpr uint64_t s_free = ~0ull;  // its id part reads s_none
  static uint32_t hash(std::string_view net) { return static_cast<uint32_t>(std::hash<std::string_view>{}(net)); }
  // The slot holding `net`, else the free slot where it would go.
  size_t probe(std::string_view net, uint32_t h) const {
    for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
      const uint64_t slot = m_slots[i];
      if (slot == s_free) return i;
      if ((slot >> 32) == h && m_names[static_cast<uint32_t>(slot)] == net) return i;
    }
  }
  void grow() {
    std::vector<uint64_t> old = std::move(m_slots);
    const size_t capacity = old.empty() ? 64 : 2 * old.size();
    m_slots.assign(capacity, s_free);
    m_mask = capacity - 1;
    for (uint64_t slot : old) {
      if (slot == s_free) continue;
      size_t i = (slot >> 32) & m_mask;
      while (m_slots[i] != s_free) i = (i + 1) & m_mask;
      m_slots[i] = slot;
    }
  }

  std::vector<std::string> m_names;  // by id
  std::vector<uint64_t> m_slots;     // hash << 32 | id, s_free where free
  size_t m_mask = 0;
};

struct NAMES_BLOCK {
  int line;
  std::vector<std::string> inputs;
  std::string output;
  ROWS rows;  // input part, output value
};

struct LATCH {
  int line;
  std::string in, out, type, control;
  int init = 3;
  bool global_clock = false;  // no clock given: clocked by the model's global clock
  // Controls of a flip-flop cell, all active-high (empty: none): clock enable, asynchronous clear,
  // synchronous clear, synchronous load of 1.
  std::string enable, async_clear, sync_clear, sync_set;
};

struct SUBCKT {
  int line;
  std::string model;
  std::vector<std::pair<std::string, std::string>> bindings;  // formal, actual
  std::vector<std::pair<std::string, std::string>> params;    // .param lines after it
};

// One element of a model's body, in file order.
struct ITEM {
  // NONE: a library cell that drives nothing; DSP_ITEM: a .subckt of the DSP cell (blif_dsp_cell.h);
  // ADDER_ITEM: a .subckt of the one-bit adder of a carry chain.
  enum KIND { NAMES, LATCH_ITEM, SUBCKT_ITEM, NONE, DSP_ITEM, ADDER_ITEM } kind;
  size_t index;
};

struct MODEL {
  std::string name;
  int line = 0;
  std::vector<std::string> inputs, outputs;
  std::vector<NAMES_BLOCK> names;
  std::vector<LATCH> latches;
  std::vector<SUBCKT> subckts;
  std::vector<ITEM> items;
  NET_TABLE nets;
  std::vector<int> driver_line;                   // by net id: the line that drives it, 0 undriven
  std::vector<std::pair<uint32_t, int>> uses;     // net id, line; in file order
  std::map<std::string, int> output_set;
  bool blackbox = false;  // .blackbox: ports only, nothing inside
  std::map<std::string, std::string> helpers;  // nets made for flip-flop controls, by what they compute
};

// The one-bit adder of carry chains ("sumout" = a + b + cin, "cout" its carry), as the open
// benchmark flows instantiate it without defining it: a carry-chain cell.
constexpr const char* BLIF_ADDER_MODEL = "adder";
const char* const kAdderInputs[] = {"a", "b", "cin"};
const char* const kAdderOutputs[] = {"sumout", "cout"};

class PARSER {
 public:
  PARSER(const std::string& text, const std::string& file, const BLIF_OPTIONS& options)
      : m_text(text), m_file(file), m_options(options) {}

  std::unique_ptr<CDB_ATOM_NETLIST> run() {
    parse();
    for (MODEL& m : m_models) {
      resolve_subckts(m);
      split_wide_covers(m);
    }
    for (MODEL& m : m_models) {
      implicit_constants(m);
      resolve_global_clock(m, &m == &m_models.front());
    }
    for (const MODEL& m : m_models) check_nets(m);
    std::vector<long> cells(m_models.size(), -1);
    std::vector<const MODEL*> counting;
    expanded_cells(m_models.front(), counting, cells);
    auto netlist = std::make_unique<CDB_ATOM_NETLIST>(m_models.front().name);
    std::vector<const MODEL*> stack;
    build(m_models.front(), *netlist, "", stack);
    return netlist;
  }

 private:
  [[noreturn]] void fail(int line, const std::string& text) const { throw IO_FILE_ERROR(m_file, line, text); }

  // The next logical line (comments cut, continuations joined, blank lines skipped) into `out`;
  // false at the end of the text, with m_last_line the number of the last physical line. Lines are
  // read one at a time, so the text is never held a second time as tokens.
  bool next_line(LINE* out) {
    out->tokens.clear();
    bool continued = false;
    while (m_pos < m_text.size()) {
      size_t end = m_text.find('\n', m_pos);
      if (end == std::string::npos) end = m_text.size();
      std::string_view raw(m_text.data() + m_pos, end - m_pos);
      m_pos = end + 1;
      const int number = ++m_last_line;
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      const size_t hash = raw.find('#');
      if (hash != std::string_view::npos) raw = raw.substr(0, hash);
      const bool cont = !raw.empty() && raw.back() == '\\';
      if (cont) raw.remove_suffix(1);
      if (!continued) out->number = number;
      for (size_t i = 0; i < raw.size();) {
        while (i < raw.size() && is_blank(raw[i])) ++i;
        size_t j = i;
        while (j < raw.size() && !is_blank(raw[j])) ++j;
        if (j > i) out->tokens.emplace_back(raw.substr(i, j - i));
        i = j;
      }
      continued = cont;
      if (!cont && !out->tokens.empty()) return true;
    }
    return !out->tokens.empty();
  }

  void define(MODEL& m, std::string_view net, int line) {
    const uint32_t id = m.nets.intern(net);
    if (id >= m.driver_line.size()) m.driver_line.resize(id + 1, 0);
    if (m.driver_line[id] != 0)
      fail(line, msg_format("name '%s' used twice: already driven at line %d", std::string(net).c_str(), m.driver_line[id]));
    m.driver_line[id] = line;
  }

  static void use(MODEL& m, std::string_view net, int line) { m.uses.emplace_back(m.nets.intern(net), line); }

  static bool driven(const MODEL& m, const std::string& net) {
    const uint32_t id = m.nets.find(net);
    return id != NET_TABLE::s_none && id < m.driver_line.size() && m.driver_line[id] != 0;
  }

  void parse() {
    MODEL* m = nullptr;
    bool ended = true;
    NAMES_BLOCK* open = nullptr;
    SUBCKT* last_subckt = nullptr;  // the cell a .param line belongs to
    bool exdc = false;              // inside an external don't-care network: skipped to .end
    LINE l{0, {}};
    while (next_line(&l)) {
      const std::string_view cmd = l.tokens[0];
      if (exdc && cmd != ".end") continue;
      if (cmd[0] != '.') {
        if (!open) fail(l.number, msg_format("unexpected '%s' outside a .names cover", std::string(cmd).c_str()));
        add_row(*open, l);
        continue;
      }
      open = nullptr;
      if (cmd != ".cname" && cmd != ".attr" && cmd != ".param") last_subckt = nullptr;
      if (cmd == ".model") {
        if (!ended) fail(l.number, ".model before the previous model's .end");
        std::string name = l.tokens.size() > 1 ? std::string(l.tokens[1]) : "top";
        const auto [known, added] = m_model_index.emplace(name, m_models.size());
        if (!added)
          fail(l.number, msg_format("model '%s' defined twice: already at line %d", name.c_str(), m_models[known->second].line));
        m_models.push_back(MODEL{});
        m = &m_models.back();
        m->name = name;
        m->line = l.number;
        ended = false;
        continue;
      }
      if (!m || ended) fail(l.number, msg_format("'%s' outside a .model", std::string(cmd).c_str()));
      if (cmd == ".inputs") {
        for (size_t i = 1; i < l.tokens.size(); ++i) {
          define(*m, l.tokens[i], l.number);
          m->inputs.emplace_back(l.tokens[i]);
        }
      } else if (cmd == ".outputs") {
        for (size_t i = 1; i < l.tokens.size(); ++i) {
          if (!m->output_set.emplace(l.tokens[i], l.number).second)
            fail(l.number, msg_format("output '%s' listed twice", std::string(l.tokens[i]).c_str()));
          m->outputs.emplace_back(l.tokens[i]);
          use(*m, l.tokens[i], l.number);
        }
      } else if (cmd == ".names") {
        if (l.tokens.size() < 2) fail(l.number, ".names without an output");
        NAMES_BLOCK b;
        b.line = l.number;
        b.inputs.assign(l.tokens.begin() + 1, l.tokens.end() - 1);
        b.output = l.tokens.back();
        open = add_names(*m, std::move(b));
      } else if (cmd == ".latch") {
        parse_latch(*m, l);
      } else if (cmd == ".subckt" || cmd == ".gate") {
        parse_subckt(*m, l);
        last_subckt = &m->subckts.back();
        continue;
      } else if (cmd == ".conn") {
        // A connection: the second net is a copy of the first.
        if (l.tokens.size() != 3) fail(l.number, ".conn needs: from to");
        NAMES_BLOCK b{l.number, {std::string(l.tokens[1])}, std::string(l.tokens[2]), {{"1", '1'}}};
        add_names(*m, std::move(b));
      } else if (cmd == ".param") {
        if (l.tokens.size() != 3) fail(l.number, ".param needs: name value");
        if (last_subckt != nullptr) last_subckt->params.emplace_back(l.tokens[1], l.tokens[2]);
        continue;  // stays with the cell before it
      } else if (cmd == ".cname" || cmd == ".attr") {
        if (l.tokens.size() < 2) fail(l.number, msg_format("%s needs a value", std::string(cmd).c_str()));
        continue;  // names and attributes of cells are not kept; the cell before may take more
      } else if (cmd == ".blackbox") {
        m->blackbox = true;
      } else if (cmd == ".exdc") {
        exdc = true;
      } else if (cmd == ".end") {
        ended = true;
        exdc = false;
      } else if (cmd == ".mlatch") {
        fail(l.number, msg_format("'%s' is not supported", std::string(cmd).c_str()));
      } else if (cmd == ".clock" || cmd == ".area" || cmd == ".delay" || cmd == ".wire_load_slope" ||
                 cmd == ".input_arrival" || cmd == ".output_required" || cmd == ".default_input_arrival" ||
                 cmd == ".default_output_required" || cmd == ".default_input_drive" || cmd == ".input_drive" ||
                 cmd == ".default_output_load" || cmd == ".output_load" || cmd == ".max_input_load" ||
                 cmd == ".default_max_input_load") {
        // Clock lists and timing assertions: the timing comes from the device model, not the file.
      } else {
        fail(l.number, msg_format("unknown directive '%s'", std::string(cmd).c_str()));
      }
    }
    if (m_models.empty()) fail(m_last_line, "no .model");
    if (!ended) fail(m_last_line, "missing .end");
  }

  NAMES_BLOCK* add_names(MODEL& m, NAMES_BLOCK b) {
    for (const std::string& in : b.inputs) use(m, in, b.line);
    define(m, b.output, b.line);
    m.items.push_back(ITEM{ITEM::NAMES, m.names.size()});
    m.names.push_back(std::move(b));
    return &m.names.back();
  }

  void add_latch(MODEL& m, LATCH x) {
    use(m, x.in, x.line);
    if (!x.global_clock) use(m, x.control, x.line);
    for (const std::string* c : {&x.enable, &x.async_clear, &x.sync_clear, &x.sync_set})
      if (!c->empty()) use(m, *c, x.line);
    define(m, x.out, x.line);
    m.items.push_back(ITEM{ITEM::LATCH_ITEM, m.latches.size()});
    m.latches.push_back(std::move(x));
  }

  void add_row(NAMES_BLOCK& b, const LINE& l) {
    size_t k = b.inputs.size();
    std::string_view in_part, out_part;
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
    if (out_part != "0" && out_part != "1") fail(l.number, msg_format("bad cover output '%s'", std::string(out_part).c_str()));
    char out = out_part[0];
    if (!b.rows.empty() && b.rows.front().second != out)
      fail(l.number, msg_format("cover of '%s' mixes output values 0 and 1", b.output.c_str()));
    b.rows.emplace_back(in_part, out);
  }

  void parse_latch(MODEL& m, const LINE& l) {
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
    // Without a clock control (or with NIL) the latch is clocked by the model's global clock.
    x.global_clock = x.control.empty() || x.control == "NIL";
    if (x.global_clock) x.control.clear();
    if (x.type == "ah" || x.type == "al" || x.type == "as")
      fail(l.number, msg_format("latch '%s': level-sensitive latches are not supported", x.out.c_str()));
    if (!x.type.empty() && x.type != "re" && x.type != "fe")
      fail(l.number, msg_format("bad latch type '%s'", x.type.c_str()));
    add_latch(m, std::move(x));
  }

  void parse_subckt(MODEL& m, const LINE& l) {
    if (l.tokens.size() < 2) fail(l.number, ".subckt needs a model name");
    SUBCKT s;
    s.line = l.number;
    s.model = l.tokens[1];
    for (size_t i = 2; i < l.tokens.size(); ++i) {
      size_t eq = l.tokens[i].find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == l.tokens[i].size())
        fail(l.number, msg_format("bad .subckt binding '%s' (formal=actual)", std::string(l.tokens[i]).c_str()));
      std::string formal(l.tokens[i].substr(0, eq));
      for (const auto& [f, a] : s.bindings)
        if (f == formal) fail(l.number, msg_format("formal '%s' bound twice", formal.c_str()));
      s.bindings.emplace_back(formal, l.tokens[i].substr(eq + 1));
    }
    m.items.push_back(ITEM{ITEM::SUBCKT_ITEM, m.subckts.size()});
    m.subckts.push_back(std::move(s));
  }

  const MODEL* find_model(const std::string& name) const {
    const auto it = m_model_index.find(name);
    return it == m_model_index.end() ? nullptr : &m_models[it->second];
  }

  // Once every model is known: a binding of a formal input uses its actual net, one of a formal
  // output drives it. Cells of the library that no model defines become LUTs and latches in place.
  void resolve_subckts(MODEL& m) {
    const size_t count = m.items.size();
    for (size_t k = 0; k < count; ++k) {
      if (m.items[k].kind != ITEM::SUBCKT_ITEM) continue;
      SUBCKT& s = m.subckts[m.items[k].index];
      const MODEL* sub = find_model(s.model);
      if (!sub && s.model == BLIF_DSP_MODEL) {
        dsp_cell(m, k, s);
        continue;
      }
      if (!sub && s.model == BLIF_ADDER_MODEL) {
        adder_cell(m, k, s);
        continue;
      }
      BLIF_FLOP_CELL flop;
      std::string flop_error;
      if (!sub && blif_flop_cell(s.model, &flop, &flop_error)) {
        if (!flop_error.empty()) fail(s.line, flop_error);
        flop_cell(m, k, s, flop);
        continue;
      }
      if (!sub) {
        const BLIF_LIBRARY_CELL* cell = blif_library_cell(s.model);
        if (!cell) fail(s.line, msg_format("no model named '%s'", s.model.c_str()));
        library_cell(m, k, s, *cell);
        continue;
      }
      if (sub == &m_models.front()) fail(s.line, msg_format("the top model '%s' cannot be instantiated", s.model.c_str()));
      for (const auto& [formal, actual] : s.bindings) {
        bool in = std::find(sub->inputs.begin(), sub->inputs.end(), formal) != sub->inputs.end();
        bool out = sub->output_set.count(formal) != 0;
        if (!in && !out) fail(s.line, msg_format("model '%s' has no port '%s'", s.model.c_str(), formal.c_str()));
        if (in)
          use(m, actual, s.line);
        else
          define(m, actual, s.line);
      }
    }
  }

  // A cover of more than six inputs becomes LUTs of at most six: one over the inputs its rows read,
  // when six or fewer; else an AND per row (in sixes) and an OR of the rows (in sixes) whose last LUT
  // keeps the cover's name and is inverted for an off-set cover. New nets are "<out>~<k>".
  void split_wide_covers(MODEL& m) {
    const size_t count = m.names.size();
    for (size_t i = 0; i < count; ++i) {
      if (m.names[i].inputs.size() <= 6) continue;
      const NAMES_BLOCK b = m.names[i];  // a copy: m.names grows below
      std::vector<size_t> read;
      for (size_t k = 0; k < b.inputs.size(); ++k)
        for (const auto& row : b.rows)
          if (row.first[k] != '-') {
            read.push_back(k);
            break;
          }
      const bool offset = !b.rows.empty() && b.rows.front().second == '0';
      bool always = false;
      for (const auto& row : b.rows) always = always || row.first.find_first_not_of('-') == std::string::npos;
      if (always) {
        // A row of don't-cares covers everything: a constant.
        m.names[i] = NAMES_BLOCK{b.line, {}, b.output, offset ? ROWS{} : ROWS{{"", '1'}}};
        continue;
      }
      if (read.size() <= 6) {
        NAMES_BLOCK n{b.line, {}, b.output, {}};
        for (size_t k : read) n.inputs.push_back(b.inputs[k]);
        for (const auto& [in, out] : b.rows) {
          std::string r;
          for (size_t k : read) r.push_back(in[k]);
          n.rows.emplace_back(r, out);
        }
        m.names[i] = n;
        continue;
      }
      int serial = 0;
      auto make = [&](std::vector<std::string> ins, ROWS rows) {
        std::string name;
        do name = msg_format("%s~%d", b.output.c_str(), serial++);
        while (driven(m, name));
        add_names(m, NAMES_BLOCK{b.line, std::move(ins), name, std::move(rows)});
        return name;
      };
      // An AND of literals (net, value), six at a time.
      std::function<std::string(const std::vector<std::pair<std::string, char>>&)> conjunction =
          [&](const std::vector<std::pair<std::string, char>>& lits) {
            std::vector<std::pair<std::string, char>> next;
            for (size_t at = 0; at < lits.size(); at += 6) {
              std::vector<std::string> ins;
              std::string row;
              for (size_t j = at; j < lits.size() && j < at + 6; ++j) {
                ins.push_back(lits[j].first);
                row.push_back(lits[j].second);
              }
              next.emplace_back(make(ins, {{row, '1'}}), '1');
            }
            return next.size() == 1 ? next[0].first : conjunction(next);
          };
      std::vector<std::string> terms;
      for (const auto& [in, out] : b.rows) {
        std::vector<std::pair<std::string, char>> lits;
        for (size_t k = 0; k < in.size(); ++k)
          if (in[k] != '-') lits.emplace_back(b.inputs[k], in[k]);
        terms.push_back(conjunction(lits));
      }
      // An OR row for input j of n: 1 there, don't-care elsewhere.
      auto or_rows = [](size_t n, char out) {
        ROWS rows;
        for (size_t j = 0; j < n; ++j) {
          std::string r(n, '-');
          r[j] = '1';
          rows.emplace_back(r, out);
        }
        return rows;
      };
      while (terms.size() > 6) {
        std::vector<std::string> next;
        for (size_t at = 0; at < terms.size(); at += 6) {
          std::vector<std::string> ins(terms.begin() + static_cast<long>(at),
                                       terms.begin() + static_cast<long>(std::min(terms.size(), at + 6)));
          next.push_back(make(ins, or_rows(ins.size(), '1')));
        }
        terms = std::move(next);
      }
      m.names[i] = NAMES_BLOCK{b.line, terms, b.output, or_rows(terms.size(), offset ? '0' : '1')};
    }
  }

  // Checks the formals and parameters of a DSP cell; its inputs are read, its outputs driven.
  void dsp_cell(MODEL& m, size_t k, const SUBCKT& s) {
    std::set<std::pair<int, int>> seen;
    for (const auto& [formal, actual] : s.bindings) {
      BLIF_DSP_PORT port;
      std::string error;
      if (!blif_dsp_formal(formal, &port, &error)) fail(s.line, error);
      if (!seen.insert({port.output ? -port.port : port.port, port.index}).second)
        fail(s.line, msg_format("port '%s' is bound twice", formal.c_str()));
      if (port.output)
        define(m, actual, s.line);
      else
        use(m, actual, s.line);
    }
    for (const auto& [name, value] : s.params) {
      BLIF_DSP_PARAM param;
      std::string error;
      if (!blif_dsp_param(name, value, &param, &error)) fail(s.line, error);
    }
    m.items[k].kind = ITEM::DSP_ITEM;
  }

  // Checks the formals of a one-bit adder; its inputs are read, its outputs driven.
  void adder_cell(MODEL& m, size_t k, const SUBCKT& s) {
    for (const auto& [formal, actual] : s.bindings) {
      const bool in = std::find(std::begin(kAdderInputs), std::end(kAdderInputs), formal) != std::end(kAdderInputs);
      const bool out = std::find(std::begin(kAdderOutputs), std::end(kAdderOutputs), formal) != std::end(kAdderOutputs);
      if (!in && !out) fail(s.line, msg_format("cell 'adder' has no port '%s'", formal.c_str()));
      if (in)
        use(m, actual, s.line);
      else
        define(m, actual, s.line);
    }
    m.items[k].kind = ITEM::ADDER_ITEM;
  }

  // A net computing `rows` over `inputs` (a helper of flip-flop controls), made once per model for
  // the same function of the same nets and named "<first input>~<what>".
  std::string helper_net(MODEL& m, int line, const std::vector<std::string>& inputs, ROWS rows, const char* what) {
    std::string key = what;
    for (const std::string& in : inputs) key += "\n" + in;
    auto it = m.helpers.find(key);
    if (it != m.helpers.end()) return it->second;
    std::string name = inputs[0] + "~" + what;
    for (int n = 1; driven(m, name); ++n) name = msg_format("%s~%s%d", inputs[0].c_str(), what, n);
    add_names(m, NAMES_BLOCK{line, inputs, name, std::move(rows)});
    m.helpers.emplace(key, name);
    return name;
  }

  // The net that is 1 when `net` is active: the net itself, or its inverse for an active-low one.
  std::string active_high(MODEL& m, int line, const std::string& net, bool inverted) {
    return inverted ? helper_net(m, line, {net}, {{"0", '1'}}, "n") : net;
  }

  // Replaces item `k` (the .subckt `s` of a flip-flop cell with controls) with a flip-flop holding
  // them, active-high: active-low controls read an inverter; an enable that a synchronous reset
  // overrides reads "enable or reset", since the flip-flop's enable gates its synchronous controls.
  void flop_cell(MODEL& m, size_t k, const SUBCKT& s, const BLIF_FLOP_CELL& cell) {
    std::map<std::string, std::string> bound;
    std::vector<std::string> inputs = {"C", "D"};
    if (cell.has_enable) inputs.push_back("E");
    if (cell.reset != BLIF_FLOP_CELL::NO_RESET) inputs.push_back("R");
    for (const auto& [formal, actual] : s.bindings) {
      if (formal != "Q" && std::find(inputs.begin(), inputs.end(), formal) == inputs.end())
        fail(s.line, msg_format("cell '%s' has no port '%s'", s.model.c_str(), formal.c_str()));
      bound[formal] = actual;
    }
    for (const std::string& in : inputs)
      if (!bound.count(in)) fail(s.line, msg_format("port '%s' of cell '%s' is not connected", in.c_str(), s.model.c_str()));
    if (!bound.count("Q")) {
      for (const std::string& in : inputs) use(m, bound[in], s.line);
      m.items[k].kind = ITEM::NONE;
      return;
    }
    const size_t before = m.items.size();
    LATCH x;
    x.line = s.line;
    x.in = bound["D"];
    x.out = bound["Q"];
    x.type = cell.clock_inverted ? "fe" : "re";
    x.control = bound["C"];
    std::string reset;
    if (cell.reset != BLIF_FLOP_CELL::NO_RESET) reset = active_high(m, s.line, bound["R"], cell.reset_inverted);
    if (cell.has_enable && cell.reset == BLIF_FLOP_CELL::SYNC) {
      const char e = cell.enable_inverted ? '0' : '1', r = cell.reset_inverted ? '0' : '1';
      x.enable = helper_net(m, s.line, {bound["E"], bound["R"]}, {{std::string{e, '-'}, '1'}, {std::string{'-', r}, '1'}},
                            "ena_or_reset");
    } else if (cell.has_enable) {
      x.enable = active_high(m, s.line, bound["E"], cell.enable_inverted);
    }
    if (cell.reset == BLIF_FLOP_CELL::ASYNC) x.async_clear = reset;
    if (cell.reset == BLIF_FLOP_CELL::SYNC || cell.reset == BLIF_FLOP_CELL::SYNC_GATED)
      (cell.reset_value ? x.sync_set : x.sync_clear) = reset;
    add_latch(m, std::move(x));
    // The flip-flop takes the cell's place in file order; its helpers follow at the end.
    if (m.items.size() > before) {
      std::swap(m.items[k], m.items.back());
      m.items.pop_back();
    }
  }

  // Replaces item `k` (the .subckt `s` of a library cell) with the LUT or latch it stands for.
  void library_cell(MODEL& m, size_t k, const SUBCKT& s, const BLIF_LIBRARY_CELL& cell) {
    std::map<std::string, std::string> bound;
    for (const auto& [formal, actual] : s.bindings) {
      if (formal != cell.output && std::find(cell.inputs.begin(), cell.inputs.end(), formal) == cell.inputs.end())
        fail(s.line, msg_format("cell '%s' has no port '%s'", cell.name, formal.c_str()));
      bound[formal] = actual;
    }
    for (const std::string& in : cell.inputs)
      if (!bound.count(in)) fail(s.line, msg_format("port '%s' of cell '%s' is not connected", in.c_str(), cell.name));
    const size_t before = m.items.size();
    if (!bound.count(cell.output)) {
      // Drives nothing: no atom. Its inputs still count as read.
      for (const std::string& in : cell.inputs) use(m, bound[in], s.line);
      m.items[k].kind = ITEM::NONE;
      return;
    }
    if (cell.kind == BLIF_LIBRARY_CELL::LOGIC) {
      NAMES_BLOCK b{s.line, {}, bound[cell.output], {}};
      for (const std::string& in : cell.inputs) b.inputs.push_back(bound[in]);
      const size_t n = cell.inputs.size();
      for (unsigned mt = 0; mt < (1u << n); ++mt) {
        if (!cell.function(mt)) continue;
        std::string row;
        for (size_t i = 0; i < n; ++i) row.push_back(((mt >> i) & 1u) ? '1' : '0');
        b.rows.emplace_back(row, '1');
      }
      add_names(m, std::move(b));
    } else {
      LATCH x;
      x.line = s.line;
      x.in = bound[cell.inputs[0]];
      x.out = bound[cell.output];
      x.global_clock = cell.global_clock;
      bool inverted = cell.clock_inverted;
      for (const auto& [name, value] : s.params)
        if (name == "CLK_POLARITY") inverted = value.empty() || value.back() == '0';
      x.type = inverted ? "fe" : "re";
      if (!x.global_clock) x.control = bound[cell.inputs[1]];
      add_latch(m, std::move(x));
    }
    // The new element takes the cell's place in file order.
    if (m.items.size() > before) {
      m.items[k] = m.items.back();
      m.items.pop_back();
    }
  }

  // Yosys's BLIF writer may use its constant nets "$true", "$false" and "$undef" without defining
  // them ("-impltf"): undefined, they are the constants 1, 0 and 0.
  void implicit_constants(MODEL& m) {
    // A constant block has no inputs, so adding one leaves the uses as they are.
    for (size_t u = 0; u < m.uses.size(); ++u) {
      const auto [id, line] = m.uses[u];
      const std::string& name = m.nets.name(id);
      if ((name != "$true" && name != "$false" && name != "$undef") || driven(m, name)) continue;
      const std::string net = name;  // a copy: adding the block grows the table
      NAMES_BLOCK b{line, {}, net, {}};
      if (net == "$true") b.rows.emplace_back("", '1');
      add_names(m, std::move(b));
    }
  }

  // Latches given without a clock take the model's global clock: the one named in the options,
  // else the one clock every other latch of the model uses, else the model's only input that
  // nothing reads (berkeley-abc keeps the clock input it no longer uses) or, of several, the only
  // one named as a clock ("clk" or "clock" in any case), else a new input "global_clock" of the top
  // model.
  void resolve_global_clock(MODEL& m, bool top) {
    std::vector<LATCH*> pending;
    std::set<std::string> controls;
    for (LATCH& x : m.latches) {
      if (x.global_clock)
        pending.push_back(&x);
      else
        controls.insert(x.control);
    }
    if (pending.empty()) return;
    std::string clock = m_options.global_clock;
    if (clock.empty() && controls.size() == 1) clock = *controls.begin();
    if (clock.empty() && controls.empty()) {
      std::vector<bool> read(m.nets.size(), false);
      for (const auto& [id, line] : m.uses) read[id] = true;
      std::vector<std::string> idle;
      for (const std::string& in : m.inputs)
        if (!read[m.nets.find(in)]) idle.push_back(in);
      if (idle.size() > 1) {
        // Several: the one named as a clock.
        std::vector<std::string> named;
        for (const std::string& in : idle) {
          std::string lower = in;
          std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
          if (lower.find("clk") != std::string::npos || lower.find("clock") != std::string::npos) named.push_back(in);
        }
        idle = named;
      }
      if (idle.size() == 1) clock = idle[0];
    }
    if (clock.empty()) {
      if (!top)
        fail(pending[0]->line, msg_format("latch '%s' has no clock, and model '%s' no single clock to give it",
                                          pending[0]->out.c_str(), m.name.c_str()));
      clock = "global_clock";
      for (int i = 1; driven(m, clock); ++i) clock = msg_format("global_clock_%d", i);
      define(m, clock, m.line);
      m.inputs.push_back(clock);
    }
    for (LATCH* x : pending) {
      x->control = clock;
      x->global_clock = false;
      if (x->type.empty()) x->type = "re";
      use(m, clock, x->line);
    }
  }

  void check_nets(const MODEL& m) const {
    if (m.blackbox) return;  // a black box's outputs are driven inside it, out of sight
    // Uses are kept in file order: the first undriven one is reported.
    for (const auto& [id, line] : m.uses)
      if (id >= m.driver_line.size() || m.driver_line[id] == 0)
        fail(line, msg_format("net '%s' is used but never driven", m.nets.name(id).c_str()));
  }

  static unsigned long long cover_mask(const NAMES_BLOCK& b) {
    // The minterms where input i is 1, as a truth table: a row's cube is the AND of its literals.
    static constexpr unsigned long long s_var[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull,
                                                    0xF0F0F0F0F0F0F0F0ull, 0xFF00FF00FF00FF00ull,
                                                    0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    size_t k = b.inputs.size();
    unsigned long long all = k == 6 ? ~0ull : ((1ull << (1u << k)) - 1);
    unsigned long long onset = 0;
    for (const auto& [in, out] : b.rows) {
      (void)out;
      unsigned long long cube = all;
      for (size_t i = 0; i < k; ++i) {
        if (in[i] == '1') cube &= s_var[i];
        if (in[i] == '0') cube &= ~s_var[i];
      }
      onset |= cube;
    }
    bool offset = !b.rows.empty() && b.rows.front().second == '0';
    return offset ? (~onset & all) : onset;
  }

  // The nets of one model instance by the model's net ids: their drivers, and the constants (0 or 1;
  // -1 not a constant).
  struct SCOPE {
    explicit SCOPE(const MODEL& m) : model(m), drivers(m.nets.size(), nullptr), constant(m.nets.size(), -1) {}
    CDB_ATOM_OTERM*& net(const std::string& name) { return drivers[model.nets.find(name)]; }
    const MODEL& model;
    std::vector<CDB_ATOM_OTERM*> drivers;
    std::vector<signed char> constant;
  };

  // Builds the model into netlist. At the top level (prefix "") input and output pins stand for the
  // ports; inside a black box (prefix "<box>|") the box's boundary atoms do, already made by the caller
  // and passed in through scope (inputs) and outputs (output-side boundary atoms by formal name).
  void build(const MODEL& m, CDB_ATOM_NETLIST& netlist, const std::string& prefix, std::vector<const MODEL*>& stack,
             SCOPE* inner = nullptr, const std::unordered_map<std::string, CDB_ATOM_NODE*>* outputs = nullptr) {
    enter(m, stack);
    std::optional<SCOPE> own;
    if (!inner) own.emplace(m);
    SCOPE& scope = inner ? *inner : *own;
    if (!inner)
      for (const std::string& in : m.inputs)
        scope.net(in) = netlist.create_atom(CDB_BASIC_INPUT_PIN, in)->get_designated_output();
    // Create LUTs, flip-flops and black boxes in file order, then wire them.
    struct MADE {
      const ITEM* item;
      CDB_ATOM_NODE* atom;
    };
    std::vector<MADE> made;
    int box_count = 0;
    for (const ITEM& it : m.items) {
      CDB_ATOM_NODE* a = nullptr;
      if (it.kind == ITEM::NONE) continue;
      if (it.kind == ITEM::NAMES) {
        const NAMES_BLOCK& b = m.names[it.index];
        if (b.inputs.empty()) {
          scope.constant[m.nets.find(b.output)] = static_cast<signed char>(cover_mask(b) & 1u);
          continue;
        }
        a = netlist.create_atom(CDB_BASIC_LCELL_COMB, prefix + b.output);
        CDB_LUTMASK mask(cover_mask(b), static_cast<int>(b.inputs.size()));
        if (m_options.active_low_lut_inputs) mask.complement_inputs();
        a->set_lutmask(mask);
        scope.net(b.output) = a->get_designated_output();
      } else if (it.kind == ITEM::LATCH_ITEM) {
        const LATCH& x = m.latches[it.index];
        a = netlist.create_atom(CDB_BASIC_FF, prefix + x.out);
        a->set_power_up(x.init);
        scope.net(x.out) = a->get_designated_output();
      } else if (it.kind == ITEM::ADDER_ITEM) {
        // Named after the sum it drives (else its carry); an open input reads 0.
        const SUBCKT& s = m.subckts[it.index];
        std::string name = msg_format("%s_inst%d", s.model.c_str(), box_count++), sum, carry;
        for (const auto& [formal, actual] : s.bindings) {
          if (formal == "sumout") sum = actual;
          if (formal == "cout") carry = actual;
        }
        a = netlist.create_atom(CDB_BASIC_LCELL_COMB, prefix + (!sum.empty() ? sum : !carry.empty() ? carry : name));
        a->set_lutmask(CDB_LUTMASK(cdb_arith_adder_mask(cfg_is_on("ossel_arith_physical_lutmask", true)),
                                   CDB_LUTMASK::max_num_inputs));
        a->add_iterm(DB_CIN);
        CDB_ATOM_OTERM* sum_out = a->add_oterm(DB_SUM_OUT);
        CDB_ATOM_OTERM* carry_out = a->add_oterm(DB_COUT);
        if (!sum.empty()) scope.net(sum) = sum_out;
        if (!carry.empty()) scope.net(carry) = carry_out;
      } else if (it.kind == ITEM::DSP_ITEM) {
        const SUBCKT& s = m.subckts[it.index];
        a = netlist.create_atom(CDB_BASIC_MAC, prefix + msg_format("%s_inst%d", s.model.c_str(), box_count++));
        for (const auto& [formal, actual] : s.bindings) {
          BLIF_DSP_PORT port;
          std::string error;
          if (blif_dsp_formal(formal, &port, &error) && port.output)
            scope.net(actual) = a->add_oterm(static_cast<DB_OUTPUT_PORT_TYPE>(port.port), port.index);
        }
        for (const auto& [name, value] : s.params) {
          BLIF_DSP_PARAM param;
          std::string error;
          if (!blif_dsp_param(name, value, &param, &error)) continue;
          if (param.is_bool)
            a->set_bool_data(param.id, param.value != 0);
          else
            a->set_enum_data(param.id, param.value);
        }
      } else {
        const SUBCKT& s = m.subckts[it.index];
        a = make_box(netlist, s, prefix + msg_format("%s_inst%d", s.model.c_str(), box_count++), stack);
        const MODEL& sub = *find_model(s.model);
        for (const auto& [formal, actual] : s.bindings)
          if (sub.output_set.count(formal)) {
            size_t j = static_cast<size_t>(std::find(sub.outputs.begin(), sub.outputs.end(), formal) - sub.outputs.begin());
            scope.net(actual) = a->get_output_term_by_type(DB_DATAOUT, static_cast<unsigned short>(j));
          }
      }
      made.push_back(MADE{&it, a});
    }
    auto hook = [&](CDB_ATOM_ITERM* t, const std::string& name) {
      const uint32_t id = m.nets.find(name);
      if (id == NET_TABLE::s_none) throw std::out_of_range("net '" + name + "' has no driver");
      if (scope.constant[id] >= 0) {
        netlist.tie(t, scope.constant[id] != 0);
      } else {
        if (!scope.drivers[id]) throw std::out_of_range("net '" + name + "' has no driver");
        netlist.connect(t, scope.drivers[id]);
      }
    };
    for (const MADE& w : made) {
      if (w.item->kind == ITEM::NAMES) {
        const NAMES_BLOCK& b = m.names[w.item->index];
        for (size_t i = 0; i < b.inputs.size(); ++i) hook(w.atom->add_iterm(cdb_lut_data_port(static_cast<int>(i))), b.inputs[i]);
      } else if (w.item->kind == ITEM::LATCH_ITEM) {
        const LATCH& x = m.latches[w.item->index];
        hook(w.atom->add_iterm(DB_FF_DATA), x.in);
        CDB_ATOM_ITERM* clk = w.atom->add_iterm(DB_CLOCK);
        hook(clk, x.control);
        if (x.type == "fe" && clk->get_source()) clk->set_inverted(true);
        if (!x.enable.empty()) hook(w.atom->add_iterm(DB_ENA), x.enable);
        if (!x.async_clear.empty()) hook(w.atom->add_iterm(DB_CLR), x.async_clear);
        if (!x.sync_clear.empty()) hook(w.atom->add_iterm(DB_SCLR), x.sync_clear);
        if (!x.sync_set.empty()) {
          hook(w.atom->add_iterm(DB_SLOAD), x.sync_set);
          netlist.tie(w.atom->add_iterm(DB_SDATA), true);
        }
      } else if (w.item->kind == ITEM::ADDER_ITEM) {
        const SUBCKT& s = m.subckts[w.item->index];
        for (const auto& [formal, actual] : s.bindings) {
          if (formal == "a") hook(w.atom->add_iterm(DB_DATAA), actual);
          if (formal == "b") hook(w.atom->add_iterm(DB_DATAB), actual);
          if (formal == "cin") hook(w.atom->get_input_term_by_type(DB_CIN), actual);
        }
      } else if (w.item->kind == ITEM::DSP_ITEM) {
        const SUBCKT& s = m.subckts[w.item->index];
        for (const auto& [formal, actual] : s.bindings) {
          BLIF_DSP_PORT port;
          std::string error;
          if (blif_dsp_formal(formal, &port, &error) && !port.output)
            hook(w.atom->add_iterm(static_cast<DB_INPUT_PORT_TYPE>(port.port), port.index), actual);
        }
      } else {
        const SUBCKT& s = m.subckts[w.item->index];
        const MODEL& sub = *find_model(s.model);
        for (const auto& [formal, actual] : s.bindings) {
          auto in = std::find(sub.inputs.begin(), sub.inputs.end(), formal);
          if (in == sub.inputs.end()) continue;
          hook(w.atom->get_input_term_by_type(DB_DATAIN, static_cast<unsigned short>(in - sub.inputs.begin())), actual);
        }
      }
    }
    for (const std::string& out : m.outputs) {
      if (m.blackbox) break;  // nothing inside drives them
      CDB_ATOM_ITERM* t = outputs ? outputs->at(out)->get_input_term_by_type(DB_DATAIN)
                                  : netlist.create_atom(CDB_BASIC_OUTPUT_PIN, out)->add_iterm(DB_DATAIN);
      hook(t, out);
    }
    stack.pop_back();
  }

  // A black box for one .subckt: one paired port per model input and output, in the model's order,
  // and the model built inside its child netlist.
  void enter(const MODEL& m, std::vector<const MODEL*>& stack) const {
    if (std::find(stack.begin(), stack.end(), &m) != stack.end())
      fail(m.line, msg_format("model '%s' instantiates itself", m.name.c_str()));
    // A bound on the nesting keeps a hostile file from exhausting the stack.
    if (stack.size() >= 256) fail(m.line, "models nested deeper than 256 levels");
    stack.push_back(&m);
  }

  // The atoms one instance of `m` expands to, each model counted once (`cells` by model index, -1
  // not yet known). A small file whose models instantiate each other several times grows
  // exponentially: the count is refused past s_max_cells at the .subckt that crosses it, before
  // anything is built.
  static constexpr long s_max_cells = 1L << 24;
  long expanded_cells(const MODEL& m, std::vector<const MODEL*>& stack, std::vector<long>& cells) const {
    long& known = cells[static_cast<size_t>(&m - m_models.data())];
    if (known >= 0) return known;
    enter(m, stack);
    long total = static_cast<long>(m.inputs.size() + m.outputs.size());
    for (const ITEM& it : m.items) {
      if (it.kind == ITEM::NAMES || it.kind == ITEM::LATCH_ITEM || it.kind == ITEM::DSP_ITEM || it.kind == ITEM::ADDER_ITEM)
        ++total;
      if (it.kind != ITEM::SUBCKT_ITEM) continue;
      const SUBCKT& s = m.subckts[it.index];
      total += 1 + expanded_cells(*find_model(s.model), stack, cells);
      if (total > s_max_cells)
        fail(s.line, msg_format("the hierarchy expands to more than %ld cells", s_max_cells));
    }
    stack.pop_back();
    known = total;
    return total;
  }

  CDB_ATOM_NODE* make_box(CDB_ATOM_NETLIST& netlist, const SUBCKT& s, const std::string& name,
                          std::vector<const MODEL*>& stack) {
    const MODEL& sub = *find_model(s.model);
    CDB_ATOM_NODE* box = netlist.create_atom(CDB_BASIC_BLACK_BOX, name);
    CDB_ATOM_NETLIST* child = netlist.create_child_netlist(box);
    child->set_name(sub.name);
    SCOPE inner(sub);
    std::unordered_map<std::string, CDB_ATOM_NODE*> outputs;
    for (const std::string& in : sub.inputs) inner.net(in) = netlist.add_box_input(box, in)->get_designated_output();
    for (const std::string& out : sub.outputs) outputs[out] = netlist.add_box_output(box, out);
    build(sub, *child, name + HDB_INSTANCE_NAME::SEPARATOR, stack, &inner, &outputs);
    return box;
  }

  const std::string& m_text;
  const std::string& m_file;
  const BLIF_OPTIONS& m_options;
  size_t m_pos = 0;  // where next_line reads on
  int m_last_line = 0;
  std::vector<MODEL> m_models;  // the first is the top
  std::unordered_map<std::string, size_t> m_model_index;  // model name -> index in m_models
};

}  // namespace

BLIF_OPTIONS BLIF_OPTIONS::for_current_device() {
  BLIF_OPTIONS options;
  const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  options.active_low_lut_inputs = device && CDB_LUTMASK::family_has_active_low_inputs(device->get_family());
  return options;
}

std::unique_ptr<CDB_ATOM_NETLIST> BLIF_READER::read_string(const std::string& text, const std::string& file_name,
                                                         const BLIF_OPTIONS& options) {
  try {
    return PARSER(text, file_name, options).run();
  } catch (const IO_FILE_ERROR& e) {
    host_record::add_error(e.what());
    throw;
  } catch (const std::bad_alloc&) {
    const IO_FILE_ERROR e(file_name, 0, "out of memory while reading the design");
    host_record::add_error(e.what());
    throw e;
  }
}

std::unique_ptr<CDB_ATOM_NETLIST> BLIF_READER::read_file(const std::string& path, const BLIF_OPTIONS& options) {
  return read_string(io_read_whole_file(path), path, options);
}
