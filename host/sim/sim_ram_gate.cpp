/*
 * Models a RAM gate with one or two ports on top of a single bit store. The constructor registers
 * every pin as a block input and remembers its position, and all later access goes through those
 * positions. In a synchronous gate, clock() performs writes and loads the read registers from the
 * pin values around an edge, and evaluate() shows the registers, or reads the memory directly for
 * ports without a read clock. In an asynchronous gate, evaluate() also does the writing. The port
 * A write geometry sets the memory size that all ports share.
 */
#include "sim_ram_gate.h"

#include <stdexcept>

#include "mif_file.h"
#include "mif_project_files.h"
#include "sim_memory_array.h"

namespace {

// Only a change from 0 to 1 counts; a change from or to X is no edge.
bool rose(uint8_t before, uint8_t after) { return before == SIM_0 && after == SIM_1; }

struct PIN_TYPES {
  DB_INPUT_PORT_TYPE data, we, be, waddr, wclk, raddr, rclk, rce, rclr;
  DB_OUTPUT_PORT_TYPE out;
};
// Indexed by port, A then B. The entries are positional and must keep the field order of
// PIN_TYPES.
const PIN_TYPES PORT_TYPES[2] = {
    {DB_IN_DATAIN, DB_IN_WE_A, DB_IN_BYTEENA_A, DB_IN_WADDR_A, DB_IN_WCLK_A, DB_IN_RADDR_A, DB_IN_RCLK_A, DB_IN_RCE_A,
     DB_IN_RCLR_A, DB_OUT_DATAOUT},
    {DB_IN_DATAIN_B, DB_IN_WE_B, DB_IN_BYTEENA_B, DB_IN_WADDR_B, DB_IN_WCLK_B, DB_IN_RADDR_B, DB_IN_RCLK_B,
     DB_IN_RCE_B, DB_IN_RCLR_B, DB_OUT_DATAOUT_B},
};

class SIM_RAM_GATE final : public SIM_BLOCK {
 public:
  // Throws std::invalid_argument for a geometry or content it can't model; sim_make_ram_gate_model
  // turns that into an error text.
  SIM_RAM_GATE(const CDB_SGATE_RAM_BASE& gate, const SIM_ITERM_REF& ref_of, const SIM_OTERM_NET& net_of)
      : m_name(gate.get_string_hpath()), m_sync(gate.get_sgate_type() == CDB_SGATE_SYNCHRONOUS_RAM_ENUM) {
    const CDB_SGATE_RAM_SIZES& z = gate.get_sizes();
    const int waw[2] = {z.write_address_width_a, z.write_address_width_b};
    const int wdw[2] = {z.write_data_width_a, z.write_data_width_b};
    const int raw[2] = {z.read_address_width_a, z.read_address_width_b};
    const int rdw[2] = {z.read_data_width_a, z.read_data_width_b};
    const int bew[2] = {z.byte_enable_width_a, z.byte_enable_width_b};
    // Checked before the shift and the product below, which rely on these ranges.
    if (waw[0] < 0 || waw[0] > 24 || wdw[0] <= 0 || wdw[0] > 4096)
      throw std::invalid_argument(m_name + ": RAM gate geometry out of range");
    // An explicit depth wins over the address width; without one, 4 address bits give 16 words.
    m_write_depth = gate.get_actual_write_depth() > 0 ? static_cast<size_t>(gate.get_actual_write_depth())
                                                      : size_t{1} << waw[0];
    m_total = m_write_depth * static_cast<size_t>(wdw[0]);
    if (m_total > MIF_CONTENT::MAX_BITS) throw std::invalid_argument(m_name + ": RAM gate too large");
    m_write_width0 = static_cast<size_t>(wdw[0]);
    for (int p = 0; p < 2; ++p) {
      PORT& port = m_port[p];
      if (p == 1 && !gate.has_port_b()) continue;
      const PIN_TYPES& t = PORT_TYPES[p];
      port.present = true;
      // Adds the pins of one type as block inputs, bit 0 first, and returns their positions.
      // Missing pins take a position too, so the index lists always have the full width.
      auto pins = [&](DB_INPUT_PORT_TYPE type, int width) {
        std::vector<size_t> idx;
        for (int i = 0; i < width; ++i) idx.push_back(add_input(ref_of(gate.get_iterm_by_type(type, i))));
        return idx;
      };
      port.write_width = static_cast<size_t>(std::max(wdw[p], 0));
      port.read_width = static_cast<size_t>(std::max(rdw[p], 0));
      port.byte_enables = static_cast<size_t>(std::max(bew[p], 0));
      // Each port sees the store as whole words. 1024 bits work as 128 words of 8 or 32 words of
      // 32, but width 3 would leave one bit over and is refused.
      if ((port.write_width && m_total % port.write_width) || (port.read_width && m_total % port.read_width))
        throw std::invalid_argument(m_name + ": port widths do not divide the memory");
      port.data = pins(t.data, wdw[p]);
      port.we = pins(t.we, 1)[0];
      port.be = pins(t.be, bew[p]);
      port.waddr = pins(t.waddr, std::max(waw[p], 0));
      port.wclk = pins(t.wclk, 1)[0];
      port.raddr = pins(t.raddr, std::max(raw[p], 0));
      port.rclk = pins(t.rclk, 1)[0];
      port.rce = pins(t.rce, 1)[0];
      port.rclr = pins(t.rclr, 1)[0];
      const CDB_SGATE_ITERM* rclk = gate.get_iterm_by_type(t.rclk, 0);
      // Decides per port whether reads go through a register. A read clock that is absent or has
      // no source makes the port read combinationally, even in a synchronous gate.
      port.registered = m_sync && rclk != nullptr && rclk->has_source();
      for (int i = 0; i < rdw[p]; ++i) {
        const CDB_SGATE_OTERM* o = gate.get_oterm_by_type(t.out, i);
        port.outs.push_back(m_outputs.size());
        m_outputs.push_back(o != nullptr ? net_of(o) : -1);
      }
    }
    for (int k = 0; k < 4; ++k) m_rdw[k] = gate.get_rdw_behavior(k);
    // Without the clear-content setting the memory starts unknown, so reads of words never written
    // show X.
    m_fill = gate.get_clear_content() ? SIM_0 : SIM_X;
    if (const char* mif = gate.get_mif_file()) {
      std::string error;
      // The file is read in the word shape of port A's write side, whatever widths the other ports
      // use.
      if (!MIF_FILE::read(mif_resolve_path(mif), static_cast<unsigned>(m_write_depth),
                          static_cast<unsigned>(m_write_width0), m_content, &error))
        throw std::invalid_argument(m_name + ": " + error);
      m_has_content = true;
    }
    // Has to come last, since it uses the size, the fill value, the content and the read widths
    // set above.
    reset();
  }

  // Names the inputs that can change an output without a clock edge: the read clears, and the read
  // addresses of ports without a register.
  bool is_combinational_input(size_t input) const override {
    for (const PORT& p : m_port) {
      if (!p.present) continue;
      if (input == p.rclr) return true;
      if (!p.registered)
        for (size_t a : p.raddr)
          if (a == input) return true;
    }
    return !m_sync;  // an asynchronous gate's writes reach its reads at once
  }

  void reset() override {
    m_mem = SIM_MEMORY_ARRAY(m_total, m_fill);
    if (m_has_content) m_mem.load(m_content);
    // The read registers start at 0 even when the memory itself starts at X.
    for (PORT& p : m_port) p.reg.assign(p.read_width, SIM_0);
  }

  void evaluate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    // All writes go first, so a read through either port sees them in the same evaluation.
    if (!m_sync)
      for (const PORT& p : m_port)
        if (p.present) write(in, p);
    for (PORT& p : m_port) {
      // A port without read data has nothing to show.
      if (!p.present || p.read_width == 0) continue;
      // Clears the register itself and not just the output, so the port still shows 0 after the
      // clear is released, until a read edge loads it again.
      if (p.registered && in[p.rclr] == SIM_1) std::fill(p.reg.begin(), p.reg.end(), SIM_0);
      std::vector<uint8_t> q = p.registered ? p.reg : m_mem.read(gather(in, p.raddr), p.read_width);
      for (size_t b = 0; b < p.outs.size(); ++b) out[p.outs[b]] = q[b];
    }
  }

  // Handles one clock event: pin values just before it and just after it. Writes of both ports
  // come first, then the reads, which choose between the old and the new content. Address, data
  // and enables are taken from before the edge, as a register would sample them.
  void clock(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) override {
    if (!m_sync) return;
    // Copied before any write, so that a read colliding with a write can still return the earlier
    // content.
    const SIM_MEMORY_ARRAY old = m_mem;
    std::vector<uint8_t> written[2];
    for (int w = 0; w < 2; ++w) {
      const PORT& p = m_port[w];
      if (!p.present || !rose(before[p.wclk], after[p.wclk])) continue;
      // Finds which bits the write may touch by writing all ones, with the same address, mask and
      // enable, into a memory of zeros. Afterwards 1 means written, X means possibly written and 0
      // means untouched.
      SIM_MEMORY_ARRAY probe(m_total, SIM_0);
      probe.write(gather(before, p.waddr), p.write_width, std::vector<uint8_t>(p.write_width, SIM_1),
                  mask(before, p), before[p.we]);
      // Sized only when the port had a write edge; an empty list later means there is nothing to
      // collide with.
      written[w].resize(m_total);
      for (size_t i = 0; i < m_total; ++i) written[w][i] = probe.bit(i);
      write(before, p);
    }
    for (int r = 0; r < 2; ++r) {
      PORT& p = m_port[r];
      if (!p.present || !p.registered || p.read_width == 0 || !rose(before[p.rclk], after[p.rclk])) continue;
      // An unconnected read enable counts as 1.
      const uint8_t rce = m_inputs[p.rce].connected() ? before[p.rce] : SIM_1;
      // The clear is taken from after the edge, unlike the enable: an active clear keeps the read
      // from loading.
      if (rce == SIM_0 || after[p.rclr] == SIM_1) continue;
      std::vector<uint8_t> addr = gather(before, p.raddr);
      std::vector<uint8_t> result = old.read(addr, p.read_width), fresh = m_mem.read(addr, p.read_width);
      // The same candidate words the read used, needed to compare the read with the written bits.
      auto words = SIM_MEMORY_ARRAY::candidates(addr, m_total / p.read_width);
      for (int w = 0; w < 2; ++w) {
        if (written[w].empty()) continue;
        // 0 A during A, 1 B during B, 2 A during B, 3 B during A.
        CDB_RAM_READ_DURING_WRITE_BEHAVIOR mode = m_rdw[r == w ? r : (r == 0 ? 2 : 3)];
        // Decided per bit, because ports of different widths or byte enables may overlap in only
        // part of the word.
        for (size_t b = 0; b < p.read_width; ++b) {
          bool hit = false;
          // With an unknown address, a possible write to any candidate word counts as a collision.
          for (size_t word : words) hit = hit || written[w][word * p.read_width + b] != SIM_0;
          // Old data is already in the result. Delayed new data is treated the same way here.
          if (!hit || mode == CDB_RAM_RDW_OLD_DATA || mode == CDB_RAM_RDW_DELAYED_NEW_DATA) continue;
          // New data takes the content after both ports' writes; any remaining mode gives X.
          result[b] = mode == CDB_RAM_RDW_NEW_DATA ? fresh[b] : SIM_X;
        }
      }
      // With an unknown enable the register may have loaded or held, so a bit stays known only if
      // both agree: held 1 and read 1 stay 1, held 1 and read 0 become X.
      if (rce == SIM_X)
        for (size_t b = 0; b < result.size(); ++b) result[b] = result[b] == p.reg[b] ? result[b] : SIM_X;
      p.reg = result;
    }
  }

  std::string describe() const override { return m_name; }

 private:
  // The pin members are positions in the block's input list, except outs, which points into the
  // output list. reg holds the last registered read word.
  struct PORT {
    bool present = false, registered = false;
    size_t write_width = 0, read_width = 0, byte_enables = 0;
    std::vector<size_t> data, be, waddr, raddr, outs;
    size_t we = 0, wclk = 0, rclk = 0, rce = 0, rclr = 0;
    std::vector<uint8_t> reg;
  };

  size_t add_input(SIM_REF r) {
    m_inputs.push_back(r);
    return m_inputs.size() - 1;
  }
  static std::vector<uint8_t> gather(const std::vector<uint8_t>& in, const std::vector<size_t>& idx) {
    std::vector<uint8_t> v;
    for (size_t i : idx) v.push_back(in[i]);
    return v;
  }
  // Expands the byte enables to one mask bit per data bit; open enables count as 1. With 16 bits
  // and 2 enables, bit 9 belongs to enable 1. With 9 bits and 2 enables the group is 4 wide, and
  // bit 8 would fall to enable 2, so it is clamped to 1.
  std::vector<uint8_t> mask(const std::vector<uint8_t>& in, const PORT& p) const {
    std::vector<uint8_t> m(p.write_width, SIM_1);
    if (p.byte_enables == 0) return m;
    const size_t per = std::max<size_t>(1, p.write_width / p.byte_enables);
    for (size_t b = 0; b < p.write_width; ++b) {
      size_t i = std::min(b / per, p.byte_enables - 1);
      uint8_t v = in[p.be[i]];
      m[b] = m_inputs[p.be[i]].connected() ? v : SIM_1;
    }
    return m;
  }
  void write(const std::vector<uint8_t>& in, const PORT& p) {
    // A port with an open write enable never writes, which suits ports used only for reading.
    if (p.write_width == 0 || !m_inputs[p.we].connected()) return;
    m_mem.write(gather(in, p.waddr), p.write_width, gather(in, p.data), mask(in, p), in[p.we]);
  }

  std::string m_name;
  bool m_sync;
  size_t m_write_depth = 0, m_total = 0, m_write_width0 = 0;
  PORT m_port[2];
  // Indexed by kind of collision: first the two within one port, then the two across ports, as
  // listed in clock().
  CDB_RAM_READ_DURING_WRITE_BEHAVIOR m_rdw[4];
  uint8_t m_fill = SIM_X;
  bool m_has_content = false;
  MIF_CONTENT m_content;
  SIM_MEMORY_ARRAY m_mem;
};

}  // namespace

// Wraps the throwing constructor, so callers get null and a message instead of an exception. The
// callbacks are used only during construction and are not kept.
std::unique_ptr<SIM_BLOCK> sim_make_ram_gate_model(const CDB_SGATE_RAM_BASE& gate, const SIM_ITERM_REF& ref_of,
                                                   const SIM_OTERM_NET& net_of, std::string* error) {
  try {
    return std::make_unique<SIM_RAM_GATE>(gate, ref_of, net_of);
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}
