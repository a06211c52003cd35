/*
 * Prints a MAC block as .names and .latch lines. blif_dsp_unwritable must return an empty text
 * first, because the writer uses the clock of a registered stage without checking it. For each
 * unit with outputs, the operands are fetched and registered, combined by multiply_add, passed
 * through two pipeline stages and the output stage, and then copied to the output nets. Along this
 * path an empty bit means constant 0, which gate() folds away, so unused logic costs no lines.
 */
#include "blif_dsp_writer.h"

#include <algorithm>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cut_mac_function.h"

namespace {

// A bit of the block: a net name, or empty for constant 0 (folded away where it meets a gate).
using BIT = std::string;

// Lists the stages run() puts latches in, possibly with repeats. Keep the two in step, or a stage
// could be written without its clock having been checked.
std::vector<CUT_MAC_STAGE> stages_in_use(const CDB_ATOM_NODE* mac) {
  std::vector<CUT_MAC_STAGE> out;
  for (int u = 0; u < CUT_MAC_FUNCTION::UNIT_COUNT; ++u) {
    const CUT_MAC_UNIT& unit = CUT_MAC_FUNCTION::unit(u);
    if (CUT_MAC_FUNCTION::output_width(mac, unit.out) == 0) continue;
    for (int p : {unit.a, unit.b, unit.c})
      if (CUT_MAC_FUNCTION::input_width(mac, p) > 0) out.push_back(CUT_MAC_FUNCTION::input_stage(mac, p));
    out.push_back(CUT_MAC_FUNCTION::pipeline_stage(mac, 1));
    out.push_back(CUT_MAC_FUNCTION::pipeline_stage(mac, 2));
    out.push_back(CUT_MAC_FUNCTION::output_stage(mac, unit.out));
  }
  return out;
}

// Keeps references to the net callbacks and the stream, so both must outlive it. m_count runs over
// the whole block, giving each new net its own base name.
class DSP_WRITER {
 public:
  DSP_WRITER(const CDB_ATOM_NODE* mac, const BLIF_DSP_NETS& nets, std::ostream& text)
      : m_mac(mac), m_nets(nets), m_text(text) {}

  void run() {
    std::vector<const CDB_ATOM_OTERM*> written;
    for (int u = 0; u < CUT_MAC_FUNCTION::UNIT_COUNT; ++u) {
      const CUT_MAC_UNIT& unit = CUT_MAC_FUNCTION::unit(u);
      const size_t w = static_cast<size_t>(CUT_MAC_FUNCTION::output_width(m_mac, unit.out));
      if (w == 0) continue;
      std::vector<BIT> bits = multiply_add(port(unit.a), port(unit.b), port(unit.c), w);
      bits = registered(bits, CUT_MAC_FUNCTION::pipeline_stage(m_mac, 1));
      bits = registered(bits, CUT_MAC_FUNCTION::pipeline_stage(m_mac, 2));
      bits = registered(bits, CUT_MAC_FUNCTION::output_stage(m_mac, unit.out));
      for (const CDB_ATOM_OTERM* o : m_mac->oterms())
        if (o->get_port_type() == unit.out) {
          // Relies on output_width being larger than the index of each terminal of this port.
          drive(m_nets.output(o), bits[o->get_port_index()]);
          written.push_back(o);
        }
    }
    // Outputs that no unit wrote get constant 0, so their nets still have a driver.
    for (const CDB_ATOM_OTERM* o : m_mac->oterms())
      if (std::find(written.begin(), written.end(), o) == written.end()) drive(m_nets.output(o), BIT());
  }

 private:
  // One gate over the non-constant inputs: f of the input values (bit k of the argument is input k).
  template <typename F>
  BIT gate(const std::vector<BIT>& ins, F f) {
    std::vector<BIT> used;
    for (const BIT& b : ins)
      if (!b.empty()) used.push_back(b);
    // f over the full input list, constants at 0.
    auto eval = [&](unsigned m) {
      unsigned full = 0;
      // k advances only past non-constant inputs. For inputs {a, 0, c} and m=2, c takes bit 1 of m
      // and full becomes 4.
      for (size_t i = 0, k = 0; i < ins.size(); ++i)
        if (!ins[i].empty() && ((m >> k++) & 1u)) full |= 1u << i;
      return f(full);
    };
    bool any = false, all = true;
    for (unsigned m = 0; m < (1u << used.size()); ++m) {
      const bool v = eval(m);
      any = any || v;
      all = all && v;
    }
    // Constant results and plain copies need no gate: an XOR of {n, 0, 0} returns n itself, and an
    // AND with a 0 returns the empty bit.
    if (!any) return BIT();
    if (all) return m_nets.constant(true);
    if (used.size() == 1 && !eval(0) && eval(1)) return used[0];
    const BIT out = m_nets.fresh(m_mac->get_name() + "~" + std::to_string(m_count++));
    m_text << ".names";
    for (const BIT& b : used) m_text << ' ' << b;
    m_text << ' ' << out << "\n";
    for (unsigned m = 0; m < (1u << used.size()); ++m) {
      if (!eval(m)) continue;
      for (size_t k = 0; k < used.size(); ++k) m_text << (((m >> k) & 1u) ? '1' : '0');
      m_text << (used.empty() ? "1\n" : " 1\n");
    }
    return out;
  }

  BIT input(const CDB_ATOM_ITERM* t) {
    // A null or open terminal reads 0, as does a tie to ground. A connected terminal without a
    // source is then a tie to 1; ties return before the inversion is looked at.
    if (!t || !t->is_connected() || t->is_logical_gnd()) return BIT();
    if (!t->get_source()) return m_nets.constant(true);
    const BIT net = m_nets.source(t);
    return t->is_inverted() ? gate({net}, [](unsigned v) { return v == 0; }) : net;
  }

  std::vector<BIT> port(int p) {
    std::vector<BIT> bits(static_cast<size_t>(CUT_MAC_FUNCTION::input_width(m_mac, p)));
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = input(m_mac->get_input_term_by_type(p, static_cast<unsigned short>(i)));
    return registered(bits, CUT_MAC_FUNCTION::input_stage(m_mac, p));
  }

  // acc = C; for each bit i of A: acc += (A_i & B) << i, each row a ripple of full adders.
  std::vector<BIT> multiply_add(const std::vector<BIT>& a, const std::vector<BIT>& b, const std::vector<BIT>& c, size_t w) {
    // The operands are unsigned and the sum wraps at w bits. With A=3, B=3, C=1 and w=4, acc goes
    // from 1 to 4 after row 0 and to 10 after row 1.
    std::vector<BIT> acc(w);
    for (size_t k = 0; k < w && k < c.size(); ++k) acc[k] = c[k];
    for (size_t i = 0; i < a.size() && i < w; ++i) {
      if (a[i].empty()) continue;
      BIT carry;
      // The row runs on to w, past the end of B, so that its carry reaches the upper bits.
      for (size_t k = i; k < w; ++k) {
        const BIT x = k - i < b.size() ? gate({a[i], b[k - i]}, [](unsigned v) { return v == 3; }) : BIT();
        const BIT s = gate({acc[k], x, carry}, [](unsigned v) { return __builtin_popcount(v) & 1; });
        // The carry still needs the old acc[k], so the sum is stored only afterwards. The carry
        // out of the top bit is dropped.
        if (k + 1 < w) carry = gate({acc[k], x, carry}, [](unsigned v) { return __builtin_popcount(v) >= 2; });
        acc[k] = s;
      }
    }
    return acc;
  }

  std::vector<BIT> registered(const std::vector<BIT>& bits, const CUT_MAC_STAGE& s) {
    if (s.clock == 0) return bits;
    const CDB_ATOM_ITERM* clk = CUT_MAC_FUNCTION::clock_of(m_mac, s);
    const BIT ena = CUT_MAC_FUNCTION::enable_of(m_mac, s) ? input(CUT_MAC_FUNCTION::enable_of(m_mac, s)) : m_nets.constant(true);
    // An open enable means enabled at each edge, but input() would read it as 0; this flag keeps
    // the two cases apart.
    const bool has_ena = CUT_MAC_FUNCTION::enable_of(m_mac, s) && CUT_MAC_FUNCTION::enable_of(m_mac, s)->is_connected();
    const BIT sclr = input(CUT_MAC_FUNCTION::clear_of(m_mac, s));
    std::vector<BIT> out;
    for (const BIT& d : bits) {
      // The state net is named before the logic in front of it, because the hold path reads it.
      const BIT q = m_nets.fresh(m_mac->get_name() + "~" + std::to_string(m_count++));
      BIT next = d;
      if (has_ena || !sclr.empty()) {
        // Inputs: enable, clear, data, state. Enabled: clear ? 0 : data; else the state.
        next = gate({has_ena ? ena : m_nets.constant(true), sclr, d, q}, [](unsigned v) {
          return (v & 1u) ? !(v & 2u) && (v & 4u) : (v & 8u) != 0;
        });
      }
      // The data field cannot be left blank, so constant 0 becomes a named net here. The clock net
      // is uninverted; an inverting terminal is expressed as the falling edge.
      m_text << ".latch " << (next.empty() ? m_nets.constant(false) : next) << ' ' << q << ' '
             << (clk->get_source() && clk->is_inverted() ? "fe" : "re") << ' ' << m_nets.source(clk) << " 0\n";
      out.push_back(q);
    }
    return out;
  }

  // A .names without rows is constant 0 in BLIF; the single row "1 1" makes a copy.
  void drive(const std::string& net, const BIT& bit) {
    if (bit.empty())
      m_text << ".names " << net << "\n";
    else
      m_text << ".names " << bit << ' ' << net << "\n1 1\n";
  }

  const CDB_ATOM_NODE* m_mac;
  const BLIF_DSP_NETS& m_nets;
  std::ostream& m_text;
  int m_count = 0;
};

}  // namespace

std::string blif_dsp_unwritable(const CDB_ATOM_NODE* mac) {
  std::string why = CUT_MAC_FUNCTION::unmodelled_reason(mac);
  if (!why.empty()) return why;
  for (const CUT_MAC_STAGE& s : stages_in_use(mac)) {
    if (s.clock == 0) continue;
    const CDB_ATOM_ITERM* clk = CUT_MAC_FUNCTION::clock_of(mac, s);
    if (!clk || !clk->get_source()) return "a register stage without a clock";
    const CDB_ATOM_ITERM* clr = CUT_MAC_FUNCTION::clear_of(mac, s);
    // An asynchronous clear that is left open does not prevent writing.
    if (s.async_clear && clr && clr->is_connected()) return "an asynchronous clear in use";
  }
  return {};
}

void blif_write_dsp(const CDB_ATOM_NODE* mac, const BLIF_DSP_NETS& nets, std::ostream& text) {
  DSP_WRITER(mac, nets, text).run();
}
