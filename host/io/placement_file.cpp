/*
 * Reads early placements into a netlist and writes them back as text. apply works in two passes:
 * the first checks the lines and collects entries, the second moves the atoms, so a throw in the
 * first leaves the netlist as it was. read_file and read_string both end in apply, and read_string
 * records an error before passing it on.
 */
#include "placement_file.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "host_record.h"
#include "msg_format.h"

namespace {

// strtod also accepts "inf" and "nan", which isfinite turns away. The empty string needs its own
// test because strtod would leave end on the terminator.
bool parse_coordinate(const std::string& s, float* out) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e7) return false;
  *out = static_cast<float>(v);
  return true;
}

struct ENTRY {
  CDB_ATOM_NODE* atom;
  float x, y;
  int sub;
};

size_t apply(const std::string& text, const std::string& file, CDB_ATOM_NETLIST& netlist) {
  // Keeps all the atoms of a name, so a duplicate name is an error only when the file uses it.
  std::unordered_map<std::string, std::vector<CDB_ATOM_NODE*>> by_name;
  for (CDB_ATOM_NODE* a : netlist.get_atoms()) by_name[a->get_name()].push_back(a);
  std::unordered_map<unsigned, int> seen;  // atom id -> line
  std::vector<ENTRY> entries;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  auto fail = [&](const std::string& why) { throw IO_FILE_ERROR(file, line, why); };
  while (std::getline(in, raw)) {
    ++line;
    size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.erase(hash);
    if (raw.rfind("Netlist file:", 0) == 0 || raw.rfind("Array size:", 0) == 0) continue;
    std::istringstream words(raw);
    std::vector<std::string> w;
    std::string t;
    while (words >> t) w.push_back(t);
    if (w.empty()) continue;
    if (w.size() < 3 || w.size() > 4) fail("expected: <atom name> <x> <y> [<subblock>]");
    // A subblock of -1 means none was given; the atom's location element is then left alone.
    ENTRY e{nullptr, 0, 0, -1};
    if (!parse_coordinate(w[1], &e.x) || !parse_coordinate(w[2], &e.y))
      fail(msg_format("bad coordinates '%s %s'", w[1].c_str(), w[2].c_str()));
    if (w.size() == 4) {
      char* end = nullptr;
      long v = std::strtol(w[3].c_str(), &end, 10);
      // On overflow strtol returns the largest or smallest long, which the range test refuses, so
      // errno need not be looked at.
      if (*end != '\0' || v < 0 || v > 1000000) fail(msg_format("bad subblock '%s'", w[3].c_str()));
      e.sub = static_cast<int>(v);
    }
    auto it = by_name.find(w[0]);
    if (it == by_name.end()) fail(msg_format("no atom named '%s'", w[0].c_str()));
    if (it->second.size() > 1) fail(msg_format("atom name '%s' is ambiguous", w[0].c_str()));
    e.atom = it->second.front();
    auto [s, inserted] = seen.emplace(e.atom->get_id(), line);
    if (!inserted) fail(msg_format("atom '%s' already placed at line %d", w[0].c_str(), s->second));
    entries.push_back(e);
  }
  for (const ENTRY& e : entries) {
    e.atom->set_eplace_location(e.x, e.y);
    if (e.sub >= 0) e.atom->set_location_element(e.sub);
  }
  return entries.size();
}

}  // namespace

size_t PLACEMENT_FILE::read_string(const std::string& text, const std::string& file_name, CDB_ATOM_NETLIST& netlist) {
  try {
    return apply(text, file_name, netlist);
  } catch (const IO_FILE_ERROR& e) {
    // read_file calls io_read_whole_file outside this try block, and that function records its own
    // failure, so an unreadable file is recorded once.
    host_record::add_error(e.what());
    throw;
  }
}

size_t PLACEMENT_FILE::read_file(const std::string& path, CDB_ATOM_NETLIST& netlist) {
  return read_string(io_read_whole_file(path), path, netlist);
}

std::string PLACEMENT_FILE::write_string(const CDB_ATOM_NETLIST& netlist) {
  std::string out;
  for (const CDB_ATOM_NODE* a : netlist.get_atoms()) {
    // Written as a negated >= so that a NaN coordinate is skipped along with the negative ones.
    if (!(a->get_eplace_x() >= 0) || !(a->get_eplace_y() >= 0)) continue;
    out += msg_format("%s %g %g", a->get_name().c_str(), static_cast<double>(a->get_eplace_x()),
                      static_cast<double>(a->get_eplace_y()));
    if (a->get_location_element() >= 0) out += msg_format(" %d", a->get_location_element());
    out += "\n";
  }
  return out;
}
