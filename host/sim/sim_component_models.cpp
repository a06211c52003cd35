/*
 * Simulates parameterised memories and shift registers as blocks with three entry points: reset
 * loads the power-up state, clock updates it from the pin values before and after a change, and
 * evaluate drives the outputs. A shared base turns port names and bit numbers into positions in
 * the evaluator's value vectors and reads the parameters. Unknown values are carried along, so an
 * unclear address, enable or mask gives X instead of a guess. Constructors check the geometry and
 * call reset themselves; what they reject as an invalid argument becomes a null result with a
 * message in the factory at the end.
 */
#include "sim_component_models.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "mif_file.h"
#include "mif_project_files.h"
#include "sim_memory_array.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Only a clean 0 to 1 counts; a change from or to X is no edge.
bool rose(uint8_t before, uint8_t after) { return before == SIM_0 && after == SIM_1; }

// Pin lookup and parameter access shared by the models.
class SIM_COMPONENT_MODEL : public SIM_BLOCK {
 public:
  // Builds, per port, a table from bit number to position in the value vectors, with -1 for bits
  // the spec does not list. If bits 0 and 2 of a port are the first two inputs, its table is {0,
  // -1, 1}. Positions follow the order of spec.inputs and spec.outputs.
  explicit SIM_COMPONENT_MODEL(const SIM_COMPONENT_SPEC& spec) : m_name(spec.name) {
    for (const auto& p : spec.inputs) {
      auto& bits = m_in_pins[p.port];
      if (bits.size() <= static_cast<size_t>(p.bit)) bits.resize(static_cast<size_t>(p.bit) + 1, -1);
      bits[static_cast<size_t>(p.bit)] = static_cast<int>(m_inputs.size());
      m_inputs.push_back(p.ref);
    }
    for (const auto& o : spec.outputs) {
      auto& bits = m_out_pins[o.port];
      if (bits.size() <= static_cast<size_t>(o.bit)) bits.resize(static_cast<size_t>(o.bit) + 1, -1);
      bits[static_cast<size_t>(o.bit)] = static_cast<int>(m_outputs.size());
      m_outputs.push_back(o.net);
    }
    // Names are stored in upper case because the lookups use upper-case literals; the values keep
    // their case, which matters for file names.
    for (const auto& [k, v] : spec.parameters) m_params[upper(k)] = v;
  }

  std::string describe() const override { return m_name; }

 protected:
  int pin(const std::string& port, size_t bit = 0) const {
    auto it = m_in_pins.find(port);
    if (it == m_in_pins.end() || bit >= it->second.size()) return -1;
    return it->second[bit];
  }
  bool has_pin(const std::string& port) const { return m_in_pins.count(port) != 0; }
  // The caller chooses what a missing or unconnected pin reads as: the models pass 1 for enables,
  // 0 for clocks, clears and addresses, and X for data.
  uint8_t value(const std::vector<uint8_t>& in, const std::string& port, uint8_t unconnected, size_t bit = 0) const {
    int p = pin(port, bit);
    return p < 0 || !m_inputs[static_cast<size_t>(p)].connected() ? unconnected : in[static_cast<size_t>(p)];
  }
  std::vector<uint8_t> bus(const std::vector<uint8_t>& in, const std::string& port, size_t width,
                           uint8_t unconnected) const {
    std::vector<uint8_t> v(width);
    for (size_t b = 0; b < width; ++b) v[b] = value(in, port, unconnected, b);
    return v;
  }
  // Ports absent from the spec are skipped and surplus bits dropped, so a model can offer all its
  // outputs whichever ones are in use.
  void put(std::vector<uint8_t>& out, const std::string& port, const std::vector<uint8_t>& bits) const {
    auto it = m_out_pins.find(port);
    if (it == m_out_pins.end()) return;
    for (size_t b = 0; b < it->second.size() && b < bits.size(); ++b)
      if (it->second[b] >= 0) out[static_cast<size_t>(it->second[b])] = bits[b];
  }
  bool is_pin_of(size_t input, const std::string& port) const {
    auto it = m_in_pins.find(port);
    return it != m_in_pins.end() &&
           std::find(it->second.begin(), it->second.end(), static_cast<int>(input)) != it->second.end();
  }
  // Values come back in upper case for comparing with keywords; the fallback is returned as given.
  // Use raw_text for file names.
  std::string text(const std::string& name, const std::string& fallback) const {
    auto it = m_params.find(name);
    return it == m_params.end() ? fallback : upper(it->second);
  }
  std::string raw_text(const std::string& name) const {
    auto it = m_params.find(name);
    return it == m_params.end() ? std::string() : it->second;
  }
  long number(const std::string& name, long fallback) const {
    auto it = m_params.find(name);
    if (it == m_params.end()) return fallback;
    // stol reports overflow with a different exception type than bad text. Both are turned into
    // invalid_argument, the only type the factory catches.
    try {
      return std::stol(it->second);
    } catch (const std::exception&) {
      throw std::invalid_argument(m_name + ": parameter " + name + " = \"" + it->second + "\" is not a number");
    }
  }
  // Initial content from a MIF named by a parameter; a file that cannot be read throws the reason.
  void load_content(SIM_MEMORY_ARRAY& mem, const std::string& param, unsigned depth, unsigned width) const {
    std::string file = raw_text(param);
    // No file name means no load, so the fill value chosen by the caller's reset stays.
    if (file.empty()) return;
    MIF_CONTENT content;
    std::string error;
    if (!MIF_FILE::read(mif_resolve_path(file), depth, width, content, &error))
      throw std::invalid_argument(m_name + ": " + error);
    mem.load(content);
  }

  std::string m_name;
  std::map<std::string, std::vector<int>> m_in_pins, m_out_pins;
  std::map<std::string, std::string> m_params;
};

// Bits of the shared array a write touches: per global bit 0 untouched, 1 certainly, X possibly.
std::vector<uint8_t> touched_bits(size_t total, const std::vector<uint8_t>& address, size_t width,
                                  const std::vector<uint8_t>& mask, uint8_t enable) {
  // With width 8, a certain write to word 3 marks bit 2 of that word at index 3 x 8 + 2 = 26. If
  // the address could also mean word 7, indices 26 and 58 both become X, since either may have
  // been written.
  std::vector<uint8_t> t(total, SIM_0);
  if (enable == SIM_0 || width == 0) return t;
  auto words = SIM_MEMORY_ARRAY::candidates(address, total / width);
  for (size_t w : words)
    for (size_t b = 0; b < width; ++b) {
      uint8_t m = mask[b];
      if (m == SIM_0) continue;
      t[w * width + b] = (enable == SIM_1 && m == SIM_1 && words.size() == 1) ? SIM_1 : SIM_X;
    }
  return t;
}

// Both ports work on one flat bit array, so they may cut it into words differently: 1024 words of
// 8 bits on port A and 256 words of 32 bits on port B are the same 8192 bits. Inputs are taken
// only at clock edges, and q shows either the port's read latch or the output register behind it.
class SIM_ORVSYNCRAM final : public SIM_COMPONENT_MODEL {
 public:
  explicit SIM_ORVSYNCRAM(const SIM_COMPONENT_SPEC& spec) : SIM_COMPONENT_MODEL(spec) {
    m_mode = text("OPERATION_MODE", "SINGLE_PORT");
    if (m_mode != "ROM" && m_mode != "SINGLE_PORT" && m_mode != "DUAL_PORT" && m_mode != "BIDIR_DUAL_PORT")
      throw std::invalid_argument(m_name + ": OPERATION_MODE \"" + m_mode + "\" is not modelled");
    // Port A must be set up first, because port B's width and address width default to port A's.
    setup_port(m_port[0], "A");
    setup_port(m_port[1], "B");
    m_total = static_cast<size_t>(m_port[0].depth) * m_port[0].width;
    if (m_total == 0 || m_total > MIF_CONTENT::MAX_BITS)
      throw std::invalid_argument(m_name + ": memory size out of range");
    // Checked only in the dual-port modes; in the others port B never accesses the array.
    if (m_mode != "ROM" && m_mode != "SINGLE_PORT" && m_port[1].depth * m_port[1].width != m_total)
      throw std::invalid_argument(m_name + ": port B geometry does not match port A");
    m_byte_size = static_cast<size_t>(number("BYTE_SIZE", 8));
    m_mixed = text("READ_DURING_WRITE_MODE_MIXED_PORTS", "DONT_CARE");
    m_uninitialized = text("POWER_UP_UNINITIALIZED", "FALSE") == "TRUE";
    std::string b_clock = text("ADDRESS_REG_B", "CLOCK1");
    m_port[1].in_clock = (b_clock == "CLOCK1" && has_pin("clock1")) ? 1 : 0;
    // Loading the content here makes an unreadable INIT_FILE fail construction, not a later reset.
    reset();
  }

  // The clears are the only pins that act without a clock edge; everything else reaches q through
  // stored state.
  bool is_combinational_input(size_t input) const override {
    return is_pin_of(input, "aclr0") || is_pin_of(input, "aclr1");
  }

  // Latches and registers start at 0 even when the array itself starts as X.
  void reset() override {
    m_mem = SIM_MEMORY_ARRAY(m_total, m_uninitialized ? SIM_X : SIM_0);
    load_content(m_mem, "INIT_FILE", m_port[0].depth, m_port[0].width);
    for (PORT& p : m_port) {
      p.latch.assign(p.width, SIM_0);
      p.outreg.assign(p.width, SIM_0);
      p.addr_reg.assign(p.widthad, SIM_0);
    }
  }

  void evaluate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    for (int k = 0; k < 2; ++k) {
      PORT& p = m_port[k];
      // Only a definite 1 clears; an X on the clear pin leaves the state as it is.
      if (p.clear_pin.empty() || value(in, p.clear_pin, SIM_0) != SIM_1) continue;
      // With an output register only that register is cleared. The latch keeps its word, which the
      // next enabled output edge brings to q again.
      std::fill((p.out_clock >= 0 ? p.outreg : p.latch).begin(), (p.out_clock >= 0 ? p.outreg : p.latch).end(), SIM_0);
    }
    put(out, "q_a", m_port[0].out_clock >= 0 ? m_port[0].outreg : m_port[0].latch);
    put(out, "q_b", m_port[1].out_clock >= 0 ? m_port[1].outreg : m_port[1].latch);
  }

  void clock(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) override {
    bool edge[2];
    for (int c = 0; c < 2; ++c) {
      std::string clk = c == 0 ? "clock0" : "clock1";
      // The enable is sampled before the edge, and X counts as enabled. The same two flags serve
      // input and output registers, so one clock enable gates both.
      edge[c] = rose(value(before, clk, SIM_0), value(after, clk, SIM_0)) &&
                value(before, c == 0 ? "clocken0" : "clocken1", SIM_1) != SIM_0;
    }
    const bool dual = m_mode == "DUAL_PORT" || m_mode == "BIDIR_DUAL_PORT";
    // Output registers take the latch as it was before this edge.
    for (int k = 0; k < 2; ++k) {
      PORT& p = m_port[k];
      if (p.out_clock >= 0 && edge[p.out_clock]) p.outreg = p.latch;
    }
    // What each port does at this edge is collected for both ports before the array changes, so
    // the write of one cannot influence what the other samples.
    struct ACCESS {
      bool active = false, reads = false;
      uint8_t write_enable = SIM_0;
      std::vector<uint8_t> data, mask;
    } acc[2];
    for (int k = 0; k < 2; ++k) {
      PORT& p = m_port[k];
      if (k == 1 && !dual) continue;
      if (!edge[p.in_clock]) continue;
      ACCESS& a = acc[k];
      a.active = true;
      const std::string s = k == 0 ? "_a" : "_b";
      // A stalled address keeps the register's old value, and the access then goes to that earlier
      // address.
      if (value(before, "addressstall" + s, SIM_0) != SIM_1) p.addr_reg = bus(before, "address" + s, p.widthad, SIM_0);
      // In DUAL_PORT mode A only writes and B only reads; in BIDIR_DUAL_PORT both do both, and ROM
      // never writes.
      bool can_write = m_mode == "SINGLE_PORT" || m_mode == "BIDIR_DUAL_PORT" || (m_mode == "DUAL_PORT" && k == 0);
      bool can_read = m_mode == "ROM" || m_mode == "SINGLE_PORT" || m_mode == "BIDIR_DUAL_PORT" ||
                      (m_mode == "DUAL_PORT" && k == 1);
      a.write_enable = can_write ? value(before, "wren" + s, SIM_0) : SIM_0;
      a.reads = can_read && value(before, "rden" + s, SIM_1) != SIM_0;
      a.data = bus(before, "data" + s, p.width, SIM_X);
      a.mask.assign(p.width, SIM_1);
      if (p.byteena_width > 1 || has_pin("byteena" + s)) {
        for (size_t b = 0; b < p.width; ++b) {
          // Each byte enable covers m_byte_size bits, and the last one takes any remainder. With
          // bytes of 8 and two enables, bit 11 belongs to enable 1, and bit 17 gives 17 / 8 = 2,
          // which is limited to 1.
          size_t byte = p.byteena_width > 1 ? std::min(b / m_byte_size, p.byteena_width - 1) : 0;
          a.mask[b] = value(before, "byteena" + s, SIM_1, byte);
        }
      }
    }
    // The copy keeps the content from before the edge, which reads need once the writes below have
    // changed m_mem.
    const SIM_MEMORY_ARRAY old = m_mem;
    std::vector<uint8_t> touched[2];
    for (int k = 0; k < 2; ++k) {
      if (!acc[k].active) continue;
      PORT& p = m_port[k];
      // Kept per writing port, because a read that meets its own port's write follows a different
      // rule from one that meets the other port's.
      touched[k] = touched_bits(m_total, p.addr_reg, p.width, acc[k].mask, acc[k].write_enable);
      m_mem.write(p.addr_reg, p.width, acc[k].data, acc[k].mask, acc[k].write_enable);
    }
    for (int r = 0; r < 2; ++r) {
      PORT& p = m_port[r];
      if (!acc[r].active || !acc[r].reads) continue;
      // The result starts as the old content; the loop below replaces only bits that a write at
      // this edge touched or may have touched.
      std::vector<uint8_t> result = old.read(p.addr_reg, p.width);
      std::vector<uint8_t> fresh = m_mem.read(p.addr_reg, p.width);
      auto words = SIM_MEMORY_ARRAY::candidates(p.addr_reg, m_total / p.width);
      for (int w = 0; w < 2; ++w) {
        if (!acc[w].active || acc[w].write_enable == SIM_0) continue;
        // w == r is a port reading while it writes itself; otherwise the mixed-port setting
        // decides.
        const std::string& mode = w == r ? p.rdw_mode : m_mixed;
        for (size_t b = 0; b < p.width; ++b) {
          // hit means that the bit may have been written in at least one word the read address
          // could mean; sure means that the address is one definite word and the bit was certainly
          // written. New data is used only when sure. A byte enable of X, for example, gives hit
          // without sure, so the bit reads X unless the mode is OLD_DATA.
          bool hit = false, sure = words.size() == 1;
          for (size_t word : words) {
            uint8_t t = touched[w][word * p.width + b];
            if (t != SIM_0) hit = true;
            if (t != SIM_1) sure = false;
          }
          if (!hit) {
            // The same port's word with this byte not enabled: no defined read for "NO_NBE".
            if (w == r && mode == "NEW_DATA_NO_NBE_READ" && acc[w].mask[b] == SIM_0) result[b] = SIM_X;
            continue;
          }
          if (mode == "OLD_DATA") continue;
          if (mode == "DONT_CARE" || !sure)
            result[b] = SIM_X;
          else
            result[b] = fresh[b];
        }
      }
      // Reached only when the port reads, so with its read enable at 0 the latch holds the last
      // word.
      p.latch = result;
    }
  }

 private:
  // Clock fields hold 0 or 1 for clock0 or clock1; an out_clock of -1 means no output register, so
  // q comes straight from the latch. The address register holds one SIM value per address bit.
  struct PORT {
    size_t width = 0, widthad = 0, depth = 0, byteena_width = 1;
    int in_clock = 0, out_clock = -1;
    std::string clear_pin, rdw_mode;
    std::vector<uint8_t> latch, outreg, addr_reg;
  };

  void setup_port(PORT& p, const std::string& s) {
    const PORT& a = m_port[0];
    p.width = static_cast<size_t>(number("WIDTH_" + s, s == "B" ? static_cast<long>(a.width) : 1));
    p.widthad = static_cast<size_t>(number("WIDTHAD_" + s, s == "B" ? static_cast<long>(a.widthad) : 1));
    // The address width must be checked before it is used as a shift count below. An address width
    // of 10 gives a default depth of 1024 words.
    if (p.width == 0 || p.width > 4096 || p.widthad == 0 || p.widthad > 24)
      throw std::invalid_argument(m_name + ": width or address width of port " + s + " out of range");
    p.depth = static_cast<size_t>(number("NUMWORDS_" + s, 1L << p.widthad));
    // Fewer words than the address can reach are allowed, such as 600 words with 10 address bits,
    // but not more.
    if (p.depth == 0 || p.depth > (size_t{1} << p.widthad))
      throw std::invalid_argument(m_name + ": NUMWORDS_" + s + " does not fit the address width");
    p.byteena_width = static_cast<size_t>(number("WIDTH_BYTEENA_" + s, 1));
    if (p.byteena_width == 0) p.byteena_width = 1;
    std::string out = text("OUTDATA_REG_" + s, "UNREGISTERED");
    // CLOCK1 falls back to clock0 when the spec has no clock1 pin, the same rule as for port B's
    // input clock.
    p.out_clock = out == "CLOCK0" ? 0 : out == "CLOCK1" ? (has_pin("clock1") ? 1 : 0) : -1;
    std::string clr = text("OUTDATA_ACLR_" + s, "NONE");
    p.clear_pin = clr == "CLEAR0" ? "aclr0" : clr == "CLEAR1" ? "aclr1" : "";
    p.rdw_mode = text("READ_DURING_WRITE_MODE_PORT_" + s, "NEW_DATA_NO_NBE_READ");
  }

  std::string m_mode, m_mixed;
  PORT m_port[2];
  size_t m_total = 0, m_byte_size = 8;
  bool m_uninitialized = false;
  SIM_MEMORY_ARRAY m_mem;
};

// Writing, read address and output can each be registered or not, independently of the others. The
// read between the last two is asynchronous, so with both unregistered q follows the address and
// the content directly.
class SIM_ORVDPRAM final : public SIM_COMPONENT_MODEL {
 public:
  explicit SIM_ORVDPRAM(const SIM_COMPONENT_SPEC& spec) : SIM_COMPONENT_MODEL(spec) {
    m_width = static_cast<size_t>(number("WIDTH", 1));
    m_widthad = static_cast<size_t>(number("WIDTHAD", 1));
    if (m_width == 0 || m_width > 4096 || m_widthad == 0 || m_widthad > 24)
      throw std::invalid_argument(m_name + ": WIDTH or WIDTHAD out of range");
    m_depth = static_cast<size_t>(number("NUMWORDS", 1L << m_widthad));
    if (m_depth == 0 || m_depth > (size_t{1} << m_widthad))
      throw std::invalid_argument(m_name + ": NUMWORDS does not fit WIDTHAD");
    m_write_registered = text("WRCONTROL_REG", "INCLOCK") == "INCLOCK";
    m_read_clock = clock_of(text("RDADDRESS_REG", "INCLOCK"));
    m_out_clock = clock_of(text("OUTDATA_REG", "UNREGISTERED"));
    m_out_aclr = text("OUTDATA_ACLR", "OFF") == "ON";
    m_rd_aclr = text("RDADDRESS_ACLR", "OFF") == "ON";
    reset();
  }

  // All pins except the clocks are reported, whatever the configuration, because an unregistered
  // write reacts to data, address and wren, and an unregistered read to its address.
  bool is_combinational_input(size_t input) const override {
    return !is_pin_of(input, "inclock") && !is_pin_of(input, "outclock");
  }

  void reset() override {
    m_mem = SIM_MEMORY_ARRAY(m_depth * m_width, SIM_0);
    load_content(m_mem, "LPM_FILE", static_cast<unsigned>(m_depth), static_cast<unsigned>(m_width));
    m_rd_reg.assign(m_widthad, SIM_0);
    m_outreg.assign(m_width, SIM_0);
  }

  void evaluate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    // An unregistered write happens during evaluation and changes the array. It must come before
    // the read below, so that q shows the new data in the same pass when it reads that word.
    if (!m_write_registered)
      m_mem.write(bus(in, "wraddress", m_widthad, SIM_0), m_width, bus(in, "data", m_width, SIM_X),
                  std::vector<uint8_t>(m_width, SIM_1), value(in, "wren", SIM_0));
    // The clear never touches the array; it resets only the registers whose own clear parameter is
    // ON.
    if (value(in, "aclr", SIM_0) == SIM_1) {
      if (m_out_aclr) std::fill(m_outreg.begin(), m_outreg.end(), SIM_0);
      if (m_rd_aclr && m_read_clock >= 0) std::fill(m_rd_reg.begin(), m_rd_reg.end(), SIM_0);
    }
    put(out, "q", m_out_clock >= 0 ? m_outreg : read(in));
  }

  void clock(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) override {
    // Entry 0 is inclock and entry 1 outclock, matching the numbers clock_of returns.
    bool edge[2] = {rose(value(before, "inclock", SIM_0), value(after, "inclock", SIM_0)) &&
                        value(before, "inclocken", SIM_1) != SIM_0,
                    rose(value(before, "outclock", SIM_0), value(after, "outclock", SIM_0)) &&
                        value(before, "outclocken", SIM_1) != SIM_0};
    // Read before the write and the address update below, so an output register clocked at the
    // same edge takes the word that was visible before it.
    std::vector<uint8_t> read_before = read(before);
    if (m_write_registered && edge[0])
      m_mem.write(bus(before, "wraddress", m_widthad, SIM_0), m_width, bus(before, "data", m_width, SIM_X),
                  std::vector<uint8_t>(m_width, SIM_1), value(before, "wren", SIM_0));
    if (m_read_clock >= 0 && edge[m_read_clock]) m_rd_reg = bus(before, "rdaddress", m_widthad, SIM_0);
    if (m_out_clock >= 0 && edge[m_out_clock]) m_outreg = read_before;
  }

 private:
  // Any value other than the two clock names means unregistered and gives -1.
  static int clock_of(const std::string& reg) { return reg == "INCLOCK" ? 0 : reg == "OUTCLOCK" ? 1 : -1; }
  std::vector<uint8_t> read(const std::vector<uint8_t>& in) const {
    return m_mem.read(m_read_clock >= 0 ? m_rd_reg : bus(in, "rdaddress", m_widthad, SIM_0), m_width);
  }

  size_t m_width = 0, m_widthad = 0, m_depth = 0;
  bool m_write_registered = true, m_out_aclr = false, m_rd_aclr = false;
  int m_read_clock = 0, m_out_clock = -1;
  SIM_MEMORY_ARRAY m_mem;
  std::vector<uint8_t> m_rd_reg, m_outreg;
};

// A read-only array with an optional register on the address and one on the data, each on its own
// clock. With both present and both clocks rising together, an address taken at one edge shows its
// word on q after the next edge.
class SIM_LPM_ROM final : public SIM_COMPONENT_MODEL {
 public:
  explicit SIM_LPM_ROM(const SIM_COMPONENT_SPEC& spec) : SIM_COMPONENT_MODEL(spec) {
    m_width = static_cast<size_t>(number("LPM_WIDTH", 1));
    m_widthad = static_cast<size_t>(number("LPM_WIDTHAD", 1));
    if (m_width == 0 || m_width > 4096 || m_widthad == 0 || m_widthad > 24)
      throw std::invalid_argument(m_name + ": LPM_WIDTH or LPM_WIDTHAD out of range");
    m_depth = static_cast<size_t>(number("LPM_NUMWORDS", 1L << m_widthad));
    if (m_depth == 0 || m_depth > (size_t{1} << m_widthad))
      throw std::invalid_argument(m_name + ": LPM_NUMWORDS does not fit LPM_WIDTHAD");
    m_addr_registered = text("LPM_ADDRESS_CONTROL", "REGISTERED") == "REGISTERED";
    m_out_registered = text("LPM_OUTDATA", "REGISTERED") == "REGISTERED";
    reset();
  }
  // With a registered address, q changes only through a clock edge, so no pin is combinational.
  bool is_combinational_input(size_t input) const override { return !m_addr_registered && is_pin_of(input, "address"); }
  void reset() override {
    // Without a file the content is unknown; with one, the array starts at 0 before the file is
    // loaded.
    m_mem = SIM_MEMORY_ARRAY(m_depth * m_width, raw_text("LPM_FILE").empty() ? SIM_X : SIM_0);
    load_content(m_mem, "LPM_FILE", static_cast<unsigned>(m_depth), static_cast<unsigned>(m_width));
    m_addr_reg.assign(m_widthad, SIM_0);  // registers power up 0
    m_outreg.assign(m_width, SIM_0);
  }
  void evaluate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    put(out, "q", m_out_registered ? m_outreg : read(in));
  }
  void clock(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) override {
    // Taken before the address register moves, so the output register gets the word of the
    // previous address when both clocks rise at once.
    std::vector<uint8_t> read_before = read(before);
    if (m_addr_registered && rose(value(before, "inclock", SIM_0), value(after, "inclock", SIM_0)))
      m_addr_reg = bus(before, "address", m_widthad, SIM_0);
    if (m_out_registered && rose(value(before, "outclock", SIM_0), value(after, "outclock", SIM_0)))
      m_outreg = read_before;
  }

 private:
  std::vector<uint8_t> read(const std::vector<uint8_t>& in) const {
    return m_mem.read(m_addr_registered ? m_addr_reg : bus(in, "address", m_widthad, SIM_0), m_width);
  }
  size_t m_width = 0, m_widthad = 0, m_depth = 0;
  bool m_addr_registered = true, m_out_registered = true;
  SIM_MEMORY_ARRAY m_mem;
  std::vector<uint8_t> m_addr_reg, m_outreg;
};

// Each data bit has its own chain of m_taps x m_distance stages, with the newest value at index 0;
// the taps are read from fixed positions along it.
class SIM_ORVSHIFT_TAPS final : public SIM_COMPONENT_MODEL {
 public:
  explicit SIM_ORVSHIFT_TAPS(const SIM_COMPONENT_SPEC& spec) : SIM_COMPONENT_MODEL(spec) {
    m_taps = static_cast<size_t>(number("NUMBER_OF_TAPS", 1));
    m_distance = static_cast<size_t>(number("TAP_DISTANCE", 1));
    m_width = static_cast<size_t>(number("WIDTH", 1));
    if (m_taps == 0 || m_distance == 0 || m_width == 0 || m_taps * m_distance * m_width > MIF_CONTENT::MAX_BITS)
      throw std::invalid_argument(m_name + ": NUMBER_OF_TAPS, TAP_DISTANCE or WIDTH out of range");
    m_power_up = (text("POWER_UP_STATE", "CLEARED") == "DONT_CARE" || text("POWER_UP_UNINITIALIZED", "FALSE") == "TRUE")
                     ? SIM_X
                     : SIM_0;
    reset();
  }
  bool is_combinational_input(size_t input) const override { return is_pin_of(input, "aclr"); }
  // All stages take the same power-up value, which is X when the parameters ask for an undefined
  // start.
  void reset() override { m_stages.assign(m_width, std::vector<uint8_t>(m_taps * m_distance, m_power_up)); }
  void evaluate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    if (value(in, "aclr", SIM_0) == SIM_1)
      for (auto& s : m_stages) std::fill(s.begin(), s.end(), SIM_0);
    std::vector<uint8_t> taps(m_taps * m_width);
    // With width 8 and distance 3, bit 2 of the second tap (k = 1) is taps[10] and comes from
    // stage index 5, the value shifted in six edges ago.
    for (size_t k = 0; k < m_taps; ++k)
      for (size_t i = 0; i < m_width; ++i) taps[i + k * m_width] = m_stages[i][(k + 1) * m_distance - 1];
    put(out, "taps", taps);
  }
  void clock(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) override {
    if (!rose(value(before, "clock", SIM_0), value(after, "clock", SIM_0))) return;
    uint8_t en = value(before, "clken", SIM_1);
    // The clear is looked at after the edge, unlike the data and enable, so a shift cannot put
    // data into a chain being cleared.
    if (en == SIM_0 || value(after, "aclr", SIM_0) == SIM_1) return;
    for (size_t i = 0; i < m_width; ++i) {
      auto& s = m_stages[i];
      std::vector<uint8_t> next(s.size());
      next[0] = value(before, "shiftin", SIM_X, i);
      for (size_t j = 1; j < s.size(); ++j) next[j] = s[j - 1];
      // With an unknown enable, a stage keeps its value only if shifting would give the same one.
      // Stages {1, 1, 0} with 1 shifted in become {1, 1, X}.
      if (en == SIM_X)
        for (size_t j = 0; j < s.size(); ++j) next[j] = next[j] == s[j] ? s[j] : SIM_X;
      s = std::move(next);
    }
  }

 private:
  size_t m_taps = 1, m_distance = 1, m_width = 1;
  uint8_t m_power_up = SIM_0;
  std::vector<std::vector<uint8_t>> m_stages;
};

}  // namespace

// The constructors do the checking, so a returned model is already reset. Only invalid_argument
// becomes a null result; other exceptions reach the caller. error may be null.
std::unique_ptr<SIM_BLOCK> sim_make_component_model(const SIM_COMPONENT_SPEC& spec, std::string* error) {
  try {
    switch (spec.type) {
      case 2:
      case 7:
        return std::make_unique<SIM_ORVSYNCRAM>(spec);
      case 3:
        return std::make_unique<SIM_ORVDPRAM>(spec);
      case 4:
        return std::make_unique<SIM_LPM_ROM>(spec);
      case 5:
        return std::make_unique<SIM_ORVSHIFT_TAPS>(spec);
      default:
        if (error) *error = spec.name + ": component type " + std::to_string(spec.type) + " has no model";
        return nullptr;
    }
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}
