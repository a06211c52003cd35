/*
 * Turns SDC text and NAME=PERIOD options into clocks, port delays and false paths, with times
 * converted to whole picoseconds. Text is first split into commands of words, where a bracketed
 * list stays one word; read_sdc_file then interprets each command, using object_names for lists
 * and parse_time for times. Results gather in a copy that replaces the live set only after the
 * last command succeeds. The queries at the end look up clocks and false paths by name and work
 * out the setup relation between two periods.
 */
#include "tdc_user_constraints.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>

#include "host_test.h"

namespace {

// One command of the file: its words, with "[get_ports {a b}]" and "{a b}" kept as one word each.
struct COMMAND {
  std::vector<std::string> words;
  // Line where the command's first word starts, used in error messages and origins.
  int line = 0;
};

// Splits the text into commands (one a line, "\" continues a line, "#" starts a comment, ";" ends
// a command). Throws on an unclosed bracket or brace.
std::vector<COMMAND> split_commands(const std::string& text, const std::string& path) {
  std::vector<COMMAND> out;
  COMMAND c;
  std::string word;
  // depth counts open brackets and braces together; start is the line where the current word
  // began, which can lie before line when a list spans several lines.
  int depth = 0, line = 1, start = 1;
  // Empty words are dropped, so runs of spaces add nothing.
  auto end_word = [&]() {
    if (!word.empty()) {
      if (c.words.empty()) c.line = start;
      c.words.push_back(word);
    }
    word.clear();
  };
  auto end_command = [&]() {
    end_word();
    if (!c.words.empty()) out.push_back(c);
    c = COMMAND{};
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      ++line;
      if (depth == 0) end_word();
      continue;
    }
    if (ch == '\n') {
      ++line;
      // Inside a list a newline only separates names, so it becomes a space; outside it ends the
      // command.
      if (depth == 0) end_command();
      else word += ' ';
      continue;
    }
    // A '#' opens a comment only where a word could start; within a word, as in a#b, it is an
    // ordinary character.
    if (depth == 0 && ch == '#' && word.empty()) {
      while (i < text.size() && text[i] != '\n') ++i;
      // Steps back so that the loop's ++i lands on the newline, which must still be seen to count
      // the line and end the command.
      --i;
      continue;
    }
    if (depth == 0 && ch == ';') {
      end_command();
      continue;
    }
    if (ch == '[' || ch == '{') {
      if (depth == 0 && word.empty()) start = line;
      ++depth;
    } else if (ch == ']' || ch == '}') {
      if (depth == 0) throw TDC_SDC_ERROR(path + ":" + std::to_string(line) + ": unmatched '" + ch + "'");
      --depth;
    }
    // Whitespace within a list falls through and is kept in the word; object_names splits it
    // later.
    if (depth == 0 && std::isspace(static_cast<unsigned char>(ch))) {
      end_word();
      continue;
    }
    if (word.empty() && depth <= 1) start = line;
    word += ch;
  }
  if (depth != 0) throw TDC_SDC_ERROR(path + ":" + std::to_string(line) + ": unclosed bracket or brace");
  // The last command may end with the text instead of a newline.
  end_command();
  return out;
}

std::vector<std::string> split_spaces(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  for (char ch : s) {
    if (std::isspace(static_cast<unsigned char>(ch))) {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += ch;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// Names of an object list: "[get_ports {a b}]", "[get_ports a]", "{a b}" or "a" give a and b; the
// query must be `query` when one is given.
std::vector<std::string> object_names(const std::string& word, const char* query, const std::string& where) {
  // The word must not be empty, since front() is read next; split_commands never produces an empty
  // one.
  std::string w = word;
  if (w.front() == '[') {
    if (w.back() != ']') throw TDC_SDC_ERROR(where + ": malformed object list " + word);
    // Splitting "[get_ports {a b}]" gives get_ports, "{a" and "b}", so the braces are stripped
    // from the single names below.
    std::vector<std::string> parts = split_spaces(w.substr(1, w.size() - 2));
    if (parts.empty() || parts[0] != query)
      throw TDC_SDC_ERROR(where + ": expected [" + query + " ...], got " + word);
    std::vector<std::string> names;
    for (size_t i = 1; i < parts.size(); ++i) {
      std::string p = parts[i];
      if (!p.empty() && p.front() == '{') p.erase(0, 1);
      if (!p.empty() && p.back() == '}') p.pop_back();
      if (!p.empty()) names.push_back(p);
    }
    if (names.empty()) throw TDC_SDC_ERROR(where + ": " + word + " names nothing");
    return names;
  }
  if (w.front() == '{') w = w.substr(1, w.size() - 2);
  // A bare or braced list carries no query word, so its kind is not checked against `query`.
  std::vector<std::string> names = split_spaces(w);
  if (names.empty()) throw TDC_SDC_ERROR(where + ": an empty list");
  return names;
}

// A time in ns ("4", "2.5", or with an "ns" or "ps" suffix) as ps; false when it is no time.
bool parse_time(const std::string& text, bool allow_negative, int* ps) {
  // The default scale takes a bare number as ns: "2.5" gives 2500, "2.5ns" the same, and "250ps"
  // gives 250. A lone "ps" is too short to lose its suffix and then fails as a number.
  std::string t = text;
  double scale = 1000.0;
  if (t.size() > 2 && t.compare(t.size() - 2, 2, "ps") == 0) {
    scale = 1.0;
    t.resize(t.size() - 2);
  } else if (t.size() > 2 && t.compare(t.size() - 2, 2, "ns") == 0) {
    t.resize(t.size() - 2);
  }
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // strtod must consume the whole text, and it also accepts words such as "inf" and "nan", hence
  // the finite test. The bound of 1e9 ps keeps the rounded value within an int.
  if (*end != '\0' || !std::isfinite(v) || (!allow_negative && v < 0) || std::fabs(v * scale) > 1e9) return false;
  *ps = static_cast<int>(std::lround(v * scale));
  return true;
}

}  // namespace

TDC_USER_CONSTRAINTS& TDC_USER_CONSTRAINTS::get() {
  static TDC_USER_CONSTRAINTS s_constraints;
  static std::once_flag s_hook;
  // The hook is registered once per process, however often get() is called, and empties the shared
  // set when it runs.
  std::call_once(s_hook, [] { host_test::add_reset_hook([] { TDC_USER_CONSTRAINTS::get().clear(); }); });
  return s_constraints;
}

void TDC_USER_CONSTRAINTS::clear() { *this = TDC_USER_CONSTRAINTS(); }

void TDC_USER_CONSTRAINTS::read_sdc_file(const std::string& path) {
  // With an error code the directory test does not throw for a path that cannot be examined; such
  // a path goes on to the open test below.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw TDC_SDC_ERROR(path + ": is a directory, not an SDC file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TDC_SDC_ERROR(path + ": cannot open the SDC file");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starts from the present constraints, so a file adds to what earlier files and options gave,
  // and a throw below discards only this copy.
  TDC_USER_CONSTRAINTS read = *this;
  for (const COMMAND& c : split_commands(text, path)) {
    const std::string where = path + ":" + std::to_string(c.line);
    const std::string& cmd = c.words[0];
    // Advances the caller's index to the value, so the option loop does not read it again as a
    // word of its own; afterwards c.words[i] is the value, which the -period message relies on.
    auto value_after = [&](size_t* i) -> const std::string& {
      if (*i + 1 >= c.words.size()) throw TDC_SDC_ERROR(where + ": " + c.words[*i] + " needs a value");
      return c.words[++*i];
    };
    if (cmd == "create_clock") {
      CLOCK clock;
      clock.origin = where;
      bool has_period = false;
      for (size_t i = 1; i < c.words.size(); ++i) {
        const std::string& w = c.words[i];
        if (w == "-period") {
          // The test for zero is needed after parsing too: "0.0004" is a valid time but rounds to
          // 0 ps.
          if (!parse_time(value_after(&i), false, &clock.period) || clock.period <= 0)
            throw TDC_SDC_ERROR(where + ": -period needs a positive time, got \"" + c.words[i] + "\"");
          has_period = true;
        } else if (w == "-name") {
          clock.name = value_after(&i);
        } else if (w.front() == '-') {
          throw TDC_SDC_ERROR(where + ": create_clock option " + w + " is not understood (-period, -name)");
        } else {
          for (const std::string& p : object_names(w, "get_ports", where)) clock.ports.push_back(p);
        }
      }
      if (!has_period) throw TDC_SDC_ERROR(where + ": create_clock needs -period");
      if (clock.name.empty()) {
        if (clock.ports.empty()) throw TDC_SDC_ERROR(where + ": create_clock needs -name or a port");
        // Without -name the clock is called after its first port.
        clock.name = clock.ports[0];
      }
      // The copy also holds clocks from earlier input, so a name clash across files is caught here
      // as well.
      for (const CLOCK& other : read.m_clocks)
        if (other.name == clock.name)
          throw TDC_SDC_ERROR(where + ": clock \"" + clock.name + "\" is already defined at " + other.origin);
      read.m_clocks.push_back(clock);
    } else if (cmd == "set_input_delay" || cmd == "set_output_delay") {
      std::string clock, delay;
      std::vector<std::string> ports;
      bool min_only = false;
      for (size_t i = 1; i < c.words.size(); ++i) {
        const std::string& w = c.words[i];
        if (w == "-clock") {
          // object_names throws rather than return an empty list, so at(0) has an element.
          clock = object_names(value_after(&i), "get_clocks", where).at(0);
        } else if (w == "-max") {
        } else if (w == "-min") {
          // A minus followed by a digit or a point is a negative delay, not an option, so "-0.5"
          // passes the next test and is taken as the delay.
          min_only = true;
        } else if (w.front() == '-' && !(w.size() > 1 && (std::isdigit(static_cast<unsigned char>(w[1])) || w[1] == '.'))) {
          throw TDC_SDC_ERROR(where + ": " + cmd + " option " + w + " is not understood (-clock, -max, -min)");
        } else if (delay.empty() && w.front() != '[' && w.front() != '{') {
          // The first plain word is the delay and later ones are ports: in "2 a b", 2 is the delay
          // of ports a and b.
          delay = w;
        } else {
          for (const std::string& p : object_names(w, "get_ports", where)) ports.push_back(p);
        }
      }
      int ps = 0;
      if (clock.empty()) throw TDC_SDC_ERROR(where + ": " + cmd + " needs -clock");
      if (delay.empty() || !parse_time(delay, true, &ps))
        throw TDC_SDC_ERROR(where + ": " + cmd + " needs a delay, got \"" + delay + "\"");
      if (ports.empty()) throw TDC_SDC_ERROR(where + ": " + cmd + " needs ports");
      // Skipped only after the checks above, so a malformed -min command is still reported.
      if (min_only) continue;  // setup analysis: the late (max) delays only
      for (const std::string& p : ports)
        (cmd == "set_input_delay" ? read.m_inputs : read.m_outputs).push_back({p, clock, ps, where});
    } else if (cmd == "set_false_path") {
      FALSE_PATH f;
      f.origin = where;
      for (size_t i = 1; i < c.words.size(); ++i) {
        const std::string& w = c.words[i];
        if (w == "-from") f.from = object_names(value_after(&i), "get_clocks", where).at(0);
        else if (w == "-to") f.to = object_names(value_after(&i), "get_clocks", where).at(0);
        else throw TDC_SDC_ERROR(where + ": set_false_path " + w + " is not understood (-from, -to with clocks)");
      }
      // One side may stay empty, which is_false_path treats as a match for any clock; both empty
      // would cut every path.
      if (f.from.empty() && f.to.empty()) throw TDC_SDC_ERROR(where + ": set_false_path needs -from or -to");
      read.m_false_paths.push_back(f);
    } else {
      throw TDC_SDC_ERROR(where + ": \"" + cmd +
                          "\" is not understood (create_clock, set_input_delay, set_output_delay, set_false_path)");
    }
  }
  *this = read;
}

void TDC_USER_CONSTRAINTS::add_clock_assignment(const std::string& text) {
  const size_t eq = text.find('=');
  int ps = 0;
  if (eq == std::string::npos || eq == 0 || !parse_time(text.substr(eq + 1), false, &ps) || ps <= 0)
    throw TDC_SDC_ERROR("--clock: expected NAME=PERIOD (ns, or with ns or ps), got \"" + text + "\"");
  const std::string name = text.substr(0, eq);
  for (CLOCK& c : m_clocks)
    if (c.name == name) {
      // Replaces the period but keeps the clock's ports, so an option given after an SDC file
      // overrides its period.
      c.period = ps;
      c.origin = "--clock";
      return;
    }
  // An unknown name makes a clock on the port of the same name: "clk=4" gives clock clk on port
  // clk with 4000 ps.
  m_clocks.push_back({name, {name}, ps, "--clock"});
}

const TDC_USER_CONSTRAINTS::CLOCK* TDC_USER_CONSTRAINTS::find_clock_of_port(const std::string& port) const {
  // Ports are searched in all clocks before names, so a clock placed on the port wins over one
  // that merely shares its name. The returned pointer refers into m_clocks and does not outlast a
  // change to that list.
  for (const CLOCK& c : m_clocks)
    for (const std::string& p : c.ports)
      if (p == port) return &c;
  for (const CLOCK& c : m_clocks)
    if (c.name == port) return &c;
  return nullptr;
}

bool TDC_USER_CONSTRAINTS::is_false_path(const std::string& from, const std::string& to) const {
  for (const FALSE_PATH& f : m_false_paths)
    if ((f.from.empty() || f.from == from) && (f.to.empty() || f.to == to)) return true;
  return false;
}

int TDC_USER_CONSTRAINTS::edge_relation(int launch, int capture) {
  // A period that is not positive has no edges, and the division below needs a nonzero capture.
  if (launch <= 0 || capture <= 0) return 0;
  if (launch == capture) return launch;
  // Launch edges over one common period (bounded: unrelated periods are taken over their first
  // edges only).
  const long long common = std::lcm(static_cast<long long>(launch), static_cast<long long>(capture));
  // The edge pattern repeats after the common period. The count equals capture divided by the
  // greatest common divisor, so the cap can only take effect for capture periods above 100000 ps.
  const long long edges = std::min<long long>(common / launch, 100000);
  long long best = capture;
  for (long long k = 0; k < edges; ++k) {
    const long long t = k * launch;
    // The next capture edge lies strictly after t, so coinciding edges give a full capture period.
    // For launch 2000 and capture 3000, launches at 0, 2000 and 4000 leave 3000, 1000 and 2000,
    // and the result is 1000.
    const long long next = (t / capture + 1) * capture;
    best = std::min(best, next - t);
  }
  return static_cast<int>(best);
}
