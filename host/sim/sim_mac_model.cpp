/*
 * Builds a MAC atom out of circuit elements. For each multiply-add unit with a nonzero output
 * width, the input ports pass through their optional registers into a combinational block, whose
 * sum then passes through two optional pipeline stages and an optional output stage to the atom's
 * output nets. The registers are ordinary circuit flip-flops, so the arithmetic block itself keeps
 * no state. Outputs that no unit drives are tied to 0.
 */
#include "sim_mac_model.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cut_mac_function.h"

namespace {

// out = (A x B + C) mod 2^W over unsigned bit vectors, bit 0 first; any X input makes every
// output X.
class SIM_MAC_MULTIPLY_ADD : public SIM_BLOCK {
 public:
  // The inputs are laid end to end as A, B, C. Only the sizes of A and B are kept, as C is
  // whatever follows them; evaluate() relies on this layout.
  SIM_MAC_MULTIPLY_ADD(std::string name, const std::vector<SIM_REF>& a, const std::vector<SIM_REF>& b,
                       const std::vector<SIM_REF>& c, std::vector<int> outs)
      : m_name(std::move(name)), m_a(a.size()), m_b(b.size()) {
    m_inputs = a;
    m_inputs.insert(m_inputs.end(), b.begin(), b.end());
    m_inputs.insert(m_inputs.end(), c.begin(), c.end());
    m_outputs = std::move(outs);
  }
  bool is_combinational_input(size_t) const override { return true; }
  void evaluate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) override {
    const size_t w = m_outputs.size();
    out.assign(w, SIM_X);
    // One unknown bit can change every higher sum bit through the carries, so the whole result is
    // given up rather than tracked bit by bit.
    if (std::find(in.begin(), in.end(), SIM_X) != in.end()) return;
    std::vector<uint8_t> acc(w, 0);
    // Starts the sum with C. Bits of C at or above the output width are dropped, and a shorter C
    // is extended with zeros.
    for (size_t k = m_a + m_b; k < in.size() && k - m_a - m_b < w; ++k) acc[k - m_a - m_b] = in[k];
    // Shift and add: each set bit i of A adds B shifted up by i. With A = 3, B = 2, C = 1 and four
    // output bits, the sum goes 1, 3, 7.
    for (size_t i = 0; i < m_a; ++i) {
      if (!in[i]) continue;
      uint8_t carry = 0;
      for (size_t k = i; k < w; ++k) {
        const uint8_t x = k - i < m_b ? in[m_a + k - i] : 0;
        // At most 1 + 1 + 1 = 3, which leaves bit 1 and carry 1. A carry out of the top bit is
        // lost, which gives the modulo.
        const uint8_t s = acc[k] + x + carry;
        acc[k] = s & 1u;
        carry = s >> 1;
      }
    }
    out = acc;
  }
  void clock(const std::vector<uint8_t>&, const std::vector<uint8_t>&) override {}
  void reset() override {}
  std::string describe() const override { return m_name; }

 private:
  std::string m_name;
  size_t m_a, m_b;
};

// Adds one atom's nets, blocks and registers to a circuit owned by the caller.
class MAC_BUILDER {
 public:
  MAC_BUILDER(SIM_CIRCUIT& c, const CDB_ATOM_NODE* mac, const SIM_MAC_NETS& nets) : m_c(c), m_mac(mac), m_nets(nets) {}

  void run() {
    std::vector<const CDB_ATOM_OTERM*> driven;
    for (int u = 0; u < CUT_MAC_FUNCTION::UNIT_COUNT; ++u) {
      const CUT_MAC_UNIT& unit = CUT_MAC_FUNCTION::unit(u);
      const int w = CUT_MAC_FUNCTION::output_width(m_mac, unit.out);
      // A unit whose output has width 0 is not built. Output terminals it may still have are then
      // caught by the last loop.
      if (w == 0) continue;
      std::vector<int> sum;
      for (int k = 0; k < w; ++k) sum.push_back(m_c.add_net(m_mac->get_name() + "~sum" + std::to_string(u)));
      m_c.add_block(std::make_unique<SIM_MAC_MULTIPLY_ADD>(m_mac->get_name(), port(unit.a), port(unit.b), port(unit.c), sum));
      std::vector<SIM_REF> bits;
      for (int n : sum) bits.push_back({n, false});
      // Data order matters: first pipeline stage, second, then output register. Each stage in use
      // delays the result by one clock edge; an unused one returns the bits unchanged.
      bits = registered(bits, CUT_MAC_FUNCTION::pipeline_stage(m_mac, 1));
      bits = registered(bits, CUT_MAC_FUNCTION::pipeline_stage(m_mac, 2));
      bits = registered(bits, CUT_MAC_FUNCTION::output_stage(m_mac, unit.out));
      for (const CDB_ATOM_OTERM* o : m_mac->oterms())
        if (o->get_port_type() == unit.out) {
          // The terminal's port index picks the sum bit, so it must lie below the unit's width.
          m_c.add_buffer(bits[o->get_port_index()], m_nets.output(o));
          driven.push_back(o);
        }
    }
    // Outputs outside the units (scan-out without fanout) read 0.
    for (const CDB_ATOM_OTERM* o : m_mac->oterms())
      if (std::find(driven.begin(), driven.end(), o) == driven.end())
        m_c.add_buffer({SIM_CIRCUIT::NET_GND, false}, m_nets.output(o));
  }

 private:
  // The port's bits after its input register.
  std::vector<SIM_REF> port(int p) {
    // Bits start at ground so that open inputs read 0 and don't turn the sum into X.
    std::vector<SIM_REF> bits(static_cast<size_t>(CUT_MAC_FUNCTION::input_width(m_mac, p)),
                              SIM_REF{SIM_CIRCUIT::NET_GND, false});
    for (size_t i = 0; i < bits.size(); ++i) {
      const SIM_REF r = m_nets.input(m_mac->get_input_term_by_type(p, static_cast<unsigned short>(i)));
      if (r.connected()) bits[i] = r;
    }
    return registered(bits, CUT_MAC_FUNCTION::input_stage(m_mac, p));
  }

  std::vector<SIM_REF> registered(const std::vector<SIM_REF>& bits, const CUT_MAC_STAGE& s) {
    // Clock 0 marks a stage that is bypassed: no nets or registers are made.
    if (s.clock == 0) return bits;
    std::vector<SIM_REF> out;
    for (const SIM_REF& d : bits) {
      SIM_DFF dff;
      dff.d = d;
      dff.clk = m_nets.input(CUT_MAC_FUNCTION::clock_of(m_mac, s));
      dff.ce = m_nets.input(CUT_MAC_FUNCTION::enable_of(m_mac, s));
      (s.async_clear ? dff.aclr : dff.sclr) = m_nets.input(CUT_MAC_FUNCTION::clear_of(m_mac, s));
      dff.q = m_c.add_net(m_mac->get_name() + "~stage");
      m_c.add_dff(dff);
      out.push_back({dff.q, false});
    }
    return out;
  }

  SIM_CIRCUIT& m_c;
  const CDB_ATOM_NODE* m_mac;
  const SIM_MAC_NETS& m_nets;
};

}  // namespace

void sim_add_mac(SIM_CIRCUIT& circuit, const CDB_ATOM_NODE* mac, const SIM_MAC_NETS& nets) {
  MAC_BUILDER(circuit, mac, nets).run();
}
