/*
 * Parses a sectioned text file into records, then turns them into a timing netlist, constraints
 * and expected results. All text is read before any record is interpreted, so sections may stand
 * in any order; they are then consumed as graph, delays, constraints and results. Later stages
 * lean on earlier ones: delays find their edges through m_edges, and constraints check node and
 * clock numbers against what is already loaded. A missing section counts as empty, and one with
 * another name is parsed but ignored. Malformed input ends the load by exception, so no partly
 * built design is returned.
 */
#include "tatum_reader.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tatum_test {

namespace {

// One logical line: key -> values, in order.
struct RECORD {
  // First physical line of the record, kept so that errors found long after parsing can still name
  // their place.
  int m_line = 0;
  std::vector<std::pair<std::string, std::vector<std::string>>> m_fields;

  // A repeated key yields its first occurrence. Null means the key is absent, while a key written
  // without values yields an empty list. The pointer refers into m_fields and lasts only while the
  // record is unchanged.
  const std::vector<std::string>* find(const std::string& key) const {
    for (const auto& f : m_fields)
      if (f.first == key) return &f.second;
    return nullptr;
  }
};

class PARSER {
 public:
  explicit PARSER(std::string path) : m_path(std::move(path)) {}

  // Being noreturn lets int_value and real_value end in this call without a return statement.
  [[noreturn]] void fail(int line, const std::string& what) const {
    throw std::runtime_error(m_path + ":" + std::to_string(line) + ": " + what);
  }
  const std::string& value(const RECORD& r, const std::string& key) const {
    const auto* v = r.find(key);
    if (!v || v->size() != 1) fail(r.m_line, "expected one value for '" + key + "'");
    return v->front();
  }
  int int_value(const RECORD& r, const std::string& key) const {
    const std::string& s = value(r, key);
    try {
      size_t used = 0;
      int v = std::stoi(s, &used);
      // The whole token must be consumed: for "12ab" stoi returns 12 with used = 2, not 4, so
      // control falls through to the failure below. Text without digits or beyond the range of int
      // throws and ends there too. The call to fail stays outside the try, because the handler
      // would swallow its exception.
      if (used == s.size()) return v;
    } catch (const std::exception&) {
    }
    fail(r.m_line, "bad integer '" + s + "' for '" + key + "'");
  }
  double real_value(const RECORD& r, const std::string& key) const {
    const std::string& s = value(r, key);
    try {
      size_t used = 0;
      double v = std::stod(s, &used);
      // stod also accepts "inf" and "nan", hence the finite check.
      if (used == s.size() && std::isfinite(v)) return v;
    } catch (const std::exception&) {
    }
    fail(r.m_line, "bad number '" + s + "' for '" + key + "'");
  }

  std::string m_path;
};

// Splits on whitespace, except that a quote at the start of a token runs to the next quote, blanks
// included, and loses its quotes. A quote in the middle of a word is an ordinary character.
std::vector<std::string> tokenize(const std::string& text, int line, const PARSER& p) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    if (isspace(static_cast<unsigned char>(text[i]))) { ++i; continue; }
    if (text[i] == '"') {
      size_t j = text.find('"', i + 1);
      if (j == std::string::npos) p.fail(line, "unterminated string");
      out.push_back(text.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !isspace(static_cast<unsigned char>(text[j]))) ++j;
    out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

// Halves round away from zero. One nanosecond gives 1e-9 * 1e15 = 1000000 units; the result must
// fit an int, which allows about 2.1 microseconds either way.
int to_units(double seconds) { return static_cast<int>(std::llround(seconds * UNITS_PER_SECOND)); }

std::unique_ptr<TATUM_DESIGN> read_tatum(const std::string& path) {
  PARSER p(path);
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open");

  // Join continued lines; split into sections of records.
  std::map<std::string, std::vector<RECORD>> sections;
  std::string section, raw, logical;
  int line_no = 0, start_line = 0;
  // Turns the joined text into either a change of section or one record of the current section,
  // and empties logical for the next line. Blank lines yield no tokens and leave the section as it
  // is.
  auto flush = [&]() {
    std::vector<std::string> toks = tokenize(logical, start_line, p);
    logical.clear();
    if (toks.empty()) return;
    if (toks.size() == 1 && toks[0].back() == ':') {
      section = toks[0].substr(0, toks[0].size() - 1);
      return;
    }
    if (section.empty()) p.fail(start_line, "record outside a section");
    RECORD r;
    r.m_line = start_line;
    for (const std::string& t : toks) {
      // A token ending in a colon opens a field and the tokens after it are its values: "edge: 3
      // src_node: 0" gives edge -> 3 and src_node -> 0. A lone colon is taken as a value.
      if (t.size() > 1 && t.back() == ':') r.m_fields.push_back({t.substr(0, t.size() - 1), {}});
      else if (r.m_fields.empty()) p.fail(start_line, "value '" + t + "' without a key");
      else r.m_fields.back().second.push_back(t);
    }
    sections[section].push_back(std::move(r));
  };
  while (std::getline(in, raw)) {
    ++line_no;
    // Set only at the start of a logical line, so a continued record reports its first line.
    if (logical.empty()) start_line = line_no;
    bool cont = false;
    size_t end = raw.find_last_not_of(" \t\r");
    if (end != std::string::npos && raw[end] == '\\') {
      cont = true;
      raw = raw.substr(0, end);
    }
    // The added space keeps tokens of joined lines apart, and makes logical non-empty even when
    // the first piece is blank, which the test for start_line needs.
    logical += " " + raw;
    if (!cont) flush();
  }
  // Handles a file whose last line ends in a continuation mark; otherwise logical is already empty
  // and nothing happens.
  flush();

  auto design = std::make_unique<TATUM_DESIGN>();
  design->m_netlist = std::make_unique<TDB_NETLIST>();
  TDB_NETLIST& nl = *design->m_netlist;

  struct EDGE_REC {
    std::string type;
    int src, dst, line;
    bool disabled;
  };
  std::map<int, EDGE_REC> edges;
  std::vector<std::string> node_types;
  for (const RECORD& r : sections["timing_graph"]) {
    if (r.find("node")) {
      int id = p.int_value(r, "node");
      // Dense ids let the position in node_types serve as the id, and its size as the node count.
      if (id != static_cast<int>(node_types.size())) p.fail(r.m_line, "node ids must be dense and in order");
      node_types.push_back(p.value(r, "type"));
    } else if (r.find("edge")) {
      int id = p.int_value(r, "edge");
      EDGE_REC e{p.value(r, "type"), p.int_value(r, "src_node"), p.int_value(r, "sink_node"), r.m_line,
                 p.value(r, "disabled") == "true"};
      if (!edges.emplace(id, e).second) p.fail(r.m_line, "duplicate edge id");
    } else {
      p.fail(r.m_line, "expected a node or an edge");
    }
  }
  int n = static_cast<int>(node_types.size());
  design->m_file_node_count = n;
  std::vector<bool> keeper(static_cast<size_t>(n), false);
  for (const auto& [id, e] : edges) {
    // Checked only now because an edge record may precede the nodes it names.
    if (e.src < 0 || e.src >= n || e.dst < 0 || e.dst >= n) p.fail(e.line, "edge node out of range");
    // Found in a pass of its own, since the keeper flag is passed to create_node and must be known
    // before the nodes exist.
    if (e.type == "PRIMITIVE_CLOCK_LAUNCH") keeper[static_cast<size_t>(e.dst)] = true;
  }
  // Edges below use file node ids directly as core ids, so these nodes must be created first and
  // in file order.
  for (int i = 0; i < n; ++i)
    nl.create_node(keeper[static_cast<size_t>(i)] ? TDB_NODE_FLAG_KEEPER : 0, std::to_string(i));

  std::map<int, uint32_t> capture_keeper;  // file capture edge -> its keeper node
  for (const auto& [id, e] : edges) {
    // A disabled edge gets no entry in m_edges, so a delay record naming it is rejected as
    // unknown.
    if (e.disabled) continue;
    uint32_t src = static_cast<uint32_t>(e.src), dst = static_cast<uint32_t>(e.dst);
    if (e.type == "INTERCONNECT") {
      design->m_edges[id] = nl.create_edge(src, dst, TDB_EDGE_FANIN_TYPE_DATA, TDB_NO_INPUT_PORT)->get_id();
    } else if (e.type == "PRIMITIVE_COMBINATIONAL") {
      design->m_edges[id] = nl.create_edge(src, dst, TDB_EDGE_FANIN_TYPE_DATA, 0)->get_id();
    } else if (e.type == "PRIMITIVE_CLOCK_LAUNCH") {
      design->m_edges[id] = nl.create_edge(src, dst, TDB_EDGE_FANIN_TYPE_CLOCK, 7)->get_id();
    } else if (e.type == "PRIMITIVE_CLOCK_CAPTURE") {
      // For a capture edge from 2 to 5 with new keeper k, this makes a clock edge 2 -> k and a
      // data edge 5 -> k. Only the data edge is recorded under the file id, so the setup time
      // lands on it.
      TDB_NODE* k = nl.create_node(TDB_NODE_FLAG_KEEPER, "keeper of " + std::to_string(e.dst));
      nl.create_edge(src, k->get_id(), TDB_EDGE_FANIN_TYPE_CLOCK, 7);
      design->m_edges[id] = nl.create_edge(dst, k->get_id(), TDB_EDGE_FANIN_TYPE_DATA, 20)->get_id();
      capture_keeper[id] = k->get_id();
    } else {
      p.fail(e.line, "unknown edge type " + e.type);
    }
  }

  for (const RECORD& r : sections["delay_model"]) {
    int id = p.int_value(r, "edge");
    auto it = design->m_edges.find(id);
    if (it == design->m_edges.end()) p.fail(r.m_line, "delay of an unknown edge");
    int d[4];
    // A setup record carries no min delay, so those entries are marked unset.
    if (r.find("setup_time")) {
      int su = to_units(p.real_value(r, "setup_time"));
      d[0] = d[2] = su;
      d[1] = d[3] = TDB_UNSET_MIN_DELAY;
    } else {
      d[TDB_MAX_RISE] = d[TDB_MAX_FALL] = to_units(p.real_value(r, "max_delay"));
      d[TDB_MIN_RISE] = d[TDB_MIN_FALL] = to_units(p.real_value(r, "min_delay"));
    }
    nl.set_4_delays(it->second, d);
  }

  TDC_TIMING_CONSTRAINTS& tc = design->m_constraints;
  // The limit is the file's node count, so keepers added for capture edges cannot be named by a
  // record.
  auto node_of = [&](const RECORD& r) {
    int v = p.int_value(r, "node");
    if (v < 0 || v >= n) p.fail(r.m_line, "node out of range");
    return static_cast<uint32_t>(v);
  };
  // Checks against the clocks added so far, so a CLOCK record must precede the records that refer
  // to its domain.
  auto clock_of = [&](const RECORD& r, const char* key) {
    int v = p.int_value(r, key);
    if (v < 0 || v >= tc.get_clock_count()) p.fail(r.m_line, "unknown clock domain");
    return v;
  };
  // Early and late values arrive in separate records but are set together, so they are gathered
  // here first. A side that is not given stays 0.
  std::map<int, std::pair<int, int>> latency;  // clock -> early, late
  for (const RECORD& r : sections["timing_constraints"]) {
    const std::string& type = p.value(r, "type");
    if (type == "CLOCK") {
      if (p.int_value(r, "domain") != tc.get_clock_count()) p.fail(r.m_line, "clock domains must be dense and in order");
      tc.add_clock(p.value(r, "name"));
    } else if (type == "CLOCK_SOURCE") {
      tc.set_clock_source(clock_of(r, "domain"), node_of(r));
    } else if (type == "MAX_INPUT_CONSTRAINT") {
      tc.add_input_constraint(node_of(r), clock_of(r, "domain"), to_units(p.real_value(r, "constraint")));
    } else if (type == "MAX_OUTPUT_CONSTRAINT") {
      tc.add_output_constraint(node_of(r), clock_of(r, "domain"), to_units(p.real_value(r, "constraint")));
    } else if (type == "SETUP_CONSTRAINT") {
      tc.set_setup_relation(clock_of(r, "launch_domain"), clock_of(r, "capture_domain"),
                            to_units(p.real_value(r, "constraint")));
    } else if (type == "SETUP_UNCERTAINTY") {
      tc.set_setup_uncertainty(clock_of(r, "launch_domain"), clock_of(r, "capture_domain"),
                               to_units(p.real_value(r, "uncertainty")));
    } else if (type == "EARLY_SOURCE_LATENCY") {
      latency[clock_of(r, "domain")].first = to_units(p.real_value(r, "latency"));
    } else if (type == "LATE_SOURCE_LATENCY") {
      latency[clock_of(r, "domain")].second = to_units(p.real_value(r, "latency"));
    } else if (type == "MIN_INPUT_CONSTRAINT" || type == "MIN_OUTPUT_CONSTRAINT" || type == "HOLD_CONSTRAINT" ||
               type == "HOLD_UNCERTAINTY") {
      // Hold analysis: not done by this timer.
    } else {
      p.fail(r.m_line, "unknown constraint type " + type);
    }
  }
  for (const auto& [clock, el] : latency) tc.set_source_latency(clock, el.first, el.second);

  GOLDEN& g = design->m_golden;
  for (const RECORD& r : sections["analysis_result"]) {
    const std::string& type = p.value(r, "type");
    if (type.rfind("SETUP_", 0) != 0) continue;  // hold results: not ours
    if (!r.find("node")) continue;               // edge slacks: the core reports node slacks
    int node = static_cast<int>(node_of(r));
    // Both domains are read before the type is examined, so arrival and clock records must carry
    // both keys as well.
    int l = p.int_value(r, "launch_domain"), c = p.int_value(r, "capture_domain");
    // Results stay in seconds as read, unlike delays and constraints, which go through to_units.
    // The capture domain is not part of this key, so arrivals differing only in it share one entry
    // and the last one read stays.
    if (type == "SETUP_DATA_ARRIVAL") g.m_arrival[{node, l}] = p.real_value(r, "time");
    else if (type == "SETUP_DATA_REQUIRED") g.m_required[{node, l, c}] = p.real_value(r, "time");
    else if (type == "SETUP_SLACK") g.m_slack[{node, l, c}] = p.real_value(r, "slack");
    else if (type == "SETUP_LAUNCH_CLOCK") g.m_launch_clock[{node, l}] = p.real_value(r, "time");
    else if (type == "SETUP_CAPTURE_CLOCK") g.m_capture_clock[{node, c}] = p.real_value(r, "time");
    else p.fail(r.m_line, "unknown result type " + type);
  }
  return design;
}

}  // namespace tatum_test
