/*
 * Turns the formal and parameter names of a dsp_mac cell into port numbers, bit indexes and cell
 * data numbers. Both entry points try the fixed names first and then the names with a port number
 * inside, using the same digit parser and port tests. They write *out only on success and *error
 * only on failure, so the return value decides which one to read.
 */
#include "blif_dsp_cell.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cut_mac_unified_util.h"

namespace {

// A decimal number of at most 6 digits in [lo, hi].
bool number(const std::string& text, int lo, int hi, int* out) {
  // The length limit keeps the value within int for atoi. Leading zeros are accepted, so "00" and
  // "0" are the same bit; a sign or a blank is refused.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const int v = std::atoi(text.c_str());
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool is_input_port(int p) {
  const std::vector<int>& ports = CUT_MAC_UNIFIED_UTIL::input_ports();
  return p == 244 || std::find(ports.begin(), ports.end(), p) != ports.end();
}

bool is_output_port(int p) { return p == 363 || p == 364 || p == 223; }

// "<prefix><P>_<i>" with the port and bit parsed.
bool port_bit(const std::string& formal, const std::string& prefix, int* port, int* bit) {
  if (formal.rfind(prefix, 0) != 0) return false;
  // The search starts after the prefix: "in408_12" gives port 408 and bit 12. *port may be written
  // even when the bit part then fails, so it counts only on a true result.
  const size_t sep = formal.find('_', prefix.size());
  if (sep == std::string::npos) return false;
  return number(formal.substr(prefix.size(), sep - prefix.size()), 0, 99999, port) &&
         number(formal.substr(sep + 1), 0, 71, bit);
}

}  // namespace

bool blif_dsp_formal(const std::string& formal, BLIF_DSP_PORT* out, std::string* error) {
  struct CONTROL {
    const char* name;
    int port, count;
  };
  // count is exclusive: "clk2" gives port 7, index 2, while "clk3" matches nothing and ends in the
  // error.
  static const CONTROL s_controls[] = {{"clk", 7, 3}, {"ena", 8, 3}, {"clr", 6, 2}};
  for (const CONTROL& c : s_controls) {
    int k = 0;
    const std::string n = c.name;
    if (formal.rfind(n, 0) == 0 && number(formal.substr(n.size()), 0, c.count - 1, &k)) {
      *out = BLIF_DSP_PORT{c.port, static_cast<unsigned short>(k), false};
      return true;
    }
  }
  int port = 0, bit = 0;
  if (port_bit(formal, "in", &port, &bit) && is_input_port(port)) {
    *out = BLIF_DSP_PORT{port, static_cast<unsigned short>(bit), false};
    return true;
  }
  if (port_bit(formal, "out", &port, &bit) && is_output_port(port)) {
    *out = BLIF_DSP_PORT{port, static_cast<unsigned short>(bit), true};
    return true;
  }
  *error = "cell 'dsp_mac' has no port '" + formal + "'";
  return false;
}

bool blif_dsp_param(const std::string& name, const std::string& value, BLIF_DSP_PARAM* out, std::string* error) {
  struct FIXED {
    const char* name;
    int id, hi;
    bool is_bool;
  };
  // hi is the largest value allowed, inclusive.
  static const FIXED s_fixed[] = {
      {"STAGE1_CLOCK", CUT_MAC_UNIFIED_UTIL::STAGE1_CLOCK, 3, false},
      {"STAGE2_CLOCK", CUT_MAC_UNIFIED_UTIL::STAGE2_CLOCK, 3, false},
      {"ACCUM_CLOCK", 183, 3, false},
      {"LOAD_CONST_CLOCK", 169, 3, false},
      {"ACCUM_2ND_CLOCK", 184, 3, false},
      {"LOAD_CONST_2ND_CLOCK", 170, 3, false},
      {"BASIC_MODE", CUT_MAC_UNIFIED_UTIL::BASIC_MODE, 15, false},
      {"CLEAR_TYPE", CUT_MAC_UNIFIED_UTIL::CLEAR_TYPE, 3, false},
      {"CHAINOUT_ADDER", CUT_MAC_UNIFIED_UTIL::CHAINOUT_ADDER_USED, 1, true},
      {"CHAINOUT_ACCUM", CUT_MAC_UNIFIED_UTIL::CHAINOUT_ACCUM_USED, 1, true},
  };
  // id -1 means not found yet. The default limit 3 serves the per-port clock names, which have no
  // table entry.
  int id = -1, hi = 3;
  bool is_bool = false;
  for (const FIXED& f : s_fixed)
    if (name == f.name) id = f.id, hi = f.hi, is_bool = f.is_bool;
  int port = 0;
  const std::string in = "INPUT_CLOCK_", out_clock = "OUTPUT_CLOCK_";
  // INPUT_CLOCK_408 gives INPUT_REGISTER_BASE + 408. Port 244 is a valid input but has no register
  // parameter, hence the extra test.
  if (id < 0 && name.rfind(in, 0) == 0 && number(name.substr(in.size()), 0, 99999, &port) && is_input_port(port) &&
      port != 244)
    id = CUT_MAC_UNIFIED_UTIL::INPUT_REGISTER_BASE + port;
  // Port 223 is likewise an output without a register parameter.
  if (id < 0 && name.rfind(out_clock, 0) == 0 && number(name.substr(out_clock.size()), 0, 99999, &port) &&
      (port == 363 || port == 364))
    id = CUT_MAC_UNIFIED_UTIL::OUTPUT_REGISTER_BASE + port;
  if (id < 0) {
    *error = "cell 'dsp_mac' has no parameter '" + name + "'";
    return false;
  }
  int v = 0;
  if (!number(value, 0, hi, &v)) {
    *error = "bad value '" + value + "' of parameter '" + name + "' (0 to " + std::to_string(hi) + ")";
    return false;
  }
  *out = BLIF_DSP_PARAM{id, v, is_bool};
  return true;
}
