/*
 * Turns an atom netlist into a simulation circuit, and compares two netlists by translating both
 * and running them on the same random stimulus. Each output terminal first gets a net; then each
 * atom is turned into pins, multiplexers, flip-flops, or arithmetic or MAC cells that refer to
 * those nets. An atom that cannot be represented stops the whole translation with a reason, so a
 * circuit is never returned with an atom silently left out.
 */
#include "sim_from_atoms.h"

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lut_polarity.h"
#include "cga_interface.h"
#include "cut_mac_function.h"
#include "sim_mac_model.h"
#include "sim_arith_cell.h"

namespace {

class ATOM_TRANSLATOR {
 public:
  explicit ATOM_TRANSLATOR(const CDB_ATOM_NETLIST& n) : m_atoms(n.get_atoms()), m_circuit(std::make_unique<SIM_CIRCUIT>()) {}

  std::unique_ptr<SIM_CIRCUIT> run() {
    // All nets must exist before any atom is added, because an atom may be fed by one later in the
    // list or, through a register, by itself. A source terminal without an entry makes m_net.at
    // throw.
    for (const CDB_ATOM_NODE* a : m_atoms)
      for (const CDB_ATOM_OTERM* o : a->oterms()) m_net[o] = m_circuit->add_net(a->get_name());
    for (const CDB_ATOM_NODE* a : m_atoms) add_atom(a);
    // The circuit is handed over here, so run works only once per translator.
    return std::move(m_circuit);
  }

 private:
  // Throws the type the public function catches, naming the atom. Being noreturn, it lets callers
  // use the checked value straight after the call.
  [[noreturn]] static void refuse(const CDB_ATOM_NODE* a, const std::string& why) {
    throw std::invalid_argument("atom " + std::to_string(a->get_id()) + " \"" + a->get_name() + "\" (" +
                                a->get_wysiwyg_type() + "): " + why);
  }

  // An unconnected terminal gives a default reference, which callers test with connected(). A
  // connected terminal without a source is a constant and gets a constant net without inversion;
  // otherwise the terminal's inversion travels with the reference.
  SIM_REF ref(const CDB_ATOM_ITERM* t) const {
    if (!t || !t->is_connected()) return {};
    const CDB_ATOM_OTERM* src = t->get_source(CDB_TRAVERSE::LOCAL);
    if (!src) return {t->is_logical_gnd() ? SIM_CIRCUIT::NET_GND : SIM_CIRCUIT::NET_VCC, false};
    return {m_net.at(src), t->is_inverted()};
  }

  SIM_REF ref(const CDB_ATOM_NODE* a, int port) const { return ref(a->get_input_term_by_type(port)); }

  // -1 means that the atom lacks this output; each caller decides whether that is an error.
  int out_net(const CDB_ATOM_NODE* a, int port) const {
    const CDB_ATOM_OTERM* o = a->get_output_term_by_type(port);
    return o ? m_net.at(o) : -1;
  }

  // Only direct loads count: a pin that reaches a clock port through a LUT is not marked. The mark
  // matters because the random comparison does not drive clock inputs.
  static bool drives_a_clock(const CDB_ATOM_NODE* pin) {
    for (const CDB_ATOM_OTERM* o : pin->oterms())
      for (const CDB_ATOM_ITERM* load : o->get_raw_fanout())
        if ((load->get_my_node()->is_ff() || load->get_my_node()->is_mac()) && load->get_port_type() == DB_CLOCK)
          return true;
    return false;
  }

  void add_atom(const CDB_ATOM_NODE* a) {
    switch (a->get_basic_type()) {
      case CDB_BASIC_INPUT_PIN: {
        const int n = out_net(a, DB_DATAOUT);
        if (n < 0) refuse(a, "input pin without output");
        m_circuit->add_input(a->get_name(), n, drives_a_clock(a));
        return;
      }
      case CDB_BASIC_OUTPUT_PIN: m_circuit->add_output(a->get_name(), ref(a, DB_DATAIN)); return;
      case CDB_BASIC_LCELL_COMB: add_lut(a); return;
      case CDB_BASIC_FF: add_ff(a); return;
      case CDB_BASIC_MAC: add_mac(a); return;
      default: refuse(a, "no model for this atom kind");
    }
  }

  void add_lut(const CDB_ATOM_NODE* a) {
    if (a->test_bit(CDB_ATOM_BITS_EXTENDED_LUT)) refuse(a, "extended-mode LUTs are not modelled");
    // An arithmetic cell gets its chain outputs here and, if it also has a combinational output,
    // the LUT multiplexer below as well.
    if (a->is_arithmetic()) add_arith(a);
    for (const CDB_ATOM_ITERM* t : a->iterms())
      if (t->is_connected() && !cdb_is_lut_data_port(t->get_port_type()) && !a->is_arithmetic())
        refuse(a, "connected non-data input");
    // The polarity of DATAA is applied to all the inputs.
    const bool active_high = cdb_lut_input_polarity(a, DB_DATAA) == 1;
    std::vector<SIM_REF> sel;
    for (int k = 0; k < CDB_LUTMASK::max_num_inputs; ++k) {
      SIM_REF r = ref(a, DB_DATAA + k);
      // An unconnected input counts as low, so with active-low polarity its row bit ends up set.
      if (!r.connected()) r = {SIM_CIRCUIT::NET_GND, false};
      // An active-low row bit is set when the input is low.
      if (!active_high) r.inverted = !r.inverted;
      sel.push_back(r);
    }
    std::vector<SIM_REF> data;
    // The LUT becomes a multiplexer over 64 constants, one per mask bit: a mask of 0x8 puts VCC on
    // row 3 and GND on the others.
    const unsigned long long mask = a->get_lutmask_value();
    for (unsigned row = 0; row < 64; ++row)
      data.push_back({(mask >> row) & 1u ? SIM_CIRCUIT::NET_VCC : SIM_CIRCUIT::NET_GND, false});
    const int out = out_net(a, DB_COMB_OUT);
    // An arithmetic cell may use only its chain outputs, so a missing combinational output is an
    // error just for ordinary LUTs.
    if (out < 0 && a->is_arithmetic()) return;
    if (out < 0) refuse(a, "LUT without combinational output");
    m_circuit->add_muxn(sel, data, out);
  }

  void add_mac(const CDB_ATOM_NODE* a) {
    const std::string why = CUT_MAC_FUNCTION::unmodelled_reason(a);
    if (!why.empty()) refuse(a, why);
    // The lambdas let the MAC builder resolve terminals through this translator's net table; they
    // capture this and need it only during the call.
    sim_add_mac(*m_circuit, a, {[this](const CDB_ATOM_ITERM* t) { return ref(t); },
                                [this](const CDB_ATOM_OTERM* o) { return m_net.at(o); }});
  }

  // The sum, carry and share outputs of a carry-chain cell (sim_arith_cell.h).
  void add_arith(const CDB_ATOM_NODE* a) {
    std::vector<SIM_REF> sel;
    // Selects are passed in this order, the six data inputs first and then the two chain inputs;
    // unconnected ones read as 0, so a chain starts with no carry.
    static const int ports[] = {DB_DATAA, DB_DATAB, DB_DATAC, DB_DATAD, DB_DATAE, DB_DATAF, DB_CIN, DB_SHARE_IN};
    for (int port : ports) {
      SIM_REF r = ref(a, port);
      sel.push_back(r.connected() ? r : SIM_REF{SIM_CIRCUIT::NET_GND, false});
    }
    std::string error;
    if (!sim_add_arith_cell(*m_circuit, a, sel, out_net(a, DB_SUM_OUT), out_net(a, DB_COUT), out_net(a, DB_SHARE_OUT),
                            &error))
      refuse(a, error);
  }

  void add_ff(const CDB_ATOM_NODE* a) {
    // A connected input outside this set is refused, since ignoring it would change the behaviour
    // unnoticed.
    static const std::set<int> known = {DB_FF_DATA, DB_CLOCK, DB_ENA, DB_CLR, DB_SCLR, DB_SLOAD, DB_SDATA};
    for (const CDB_ATOM_ITERM* t : a->iterms())
      if (t->is_connected() && !known.count(t->get_port_type())) refuse(a, "connected input of unknown kind");
    if (cga_is_bypassed_register(a)) {  // a wire from DATA to Q
      const int q = out_net(a, DB_REGOUT);
      if (q < 0) refuse(a, "flip-flop without register output");
      const SIM_REF d = ref(a, DB_FF_DATA);
      // The bypassed register adds no state, so its clock and control inputs play no part; missing
      // data reads as 0.
      m_circuit->add_buffer(d.connected() ? d : SIM_REF{SIM_CIRCUIT::NET_GND, false}, q);
      return;
    }
    SIM_DFF dff;
    dff.d = ref(a, DB_FF_DATA);
    const SIM_REF sload = ref(a, DB_SLOAD);
    // Without a load signal the data reference is used directly and no extra net is made.
    if (sload.connected()) {
      // The synchronous load picks SDATA over DATA; the clear still wins over both.
      const int picked = m_circuit->add_net(a->get_name() + "~sload");
      SIM_REF data = dff.d.connected() ? dff.d : SIM_REF{SIM_CIRCUIT::NET_GND, false};
      SIM_REF sdata = ref(a, DB_SDATA);
      if (!sdata.connected()) sdata = {SIM_CIRCUIT::NET_GND, false};
      m_circuit->add_mux2(sload, data, sdata, picked);
      dff.d = {picked, false};
    }
    dff.clk = ref(a, DB_CLOCK);
    dff.ce = ref(a, DB_ENA);
    dff.sclr = ref(a, DB_SCLR);
    dff.aclr = ref(a, DB_CLR);
    dff.q = out_net(a, DB_REGOUT);
    if (dff.q < 0) refuse(a, "flip-flop without register output");
    bool dont_care = false;
    // X is used only when the query succeeds and reports don't care; if it fails, the register
    // powers up 0.
    dff.power_up =
        cga_current_interface()->get_bool_data(a, CGA_BOOL_POWER_UP_DONT_CARE, &dont_care) && dont_care ? SIM_X : SIM_0;
    m_circuit->add_dff(dff);
  }

  std::vector<CDB_ATOM_NODE*> m_atoms;
  std::unique_ptr<SIM_CIRCUIT> m_circuit;
  std::map<const CDB_ATOM_OTERM*, int> m_net;
};

}  // namespace

// Only refusals are turned into a null result; any other exception passes through. error may be
// null.
std::unique_ptr<SIM_CIRCUIT> sim_translate_atom_netlist(const CDB_ATOM_NETLIST& netlist, std::string* error) {
  try {
    return ATOM_TRANSLATOR(netlist).run();
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

SIM_COMPARE_RESULT sim_compare_atom_netlists(const CDB_ATOM_NETLIST& first, const CDB_ATOM_NETLIST& second,
                                             int cycles, uint64_t seed, const SIM_STIMULUS_SHAPER& shaper) {
  SIM_COMPARE_RESULT result;
  std::string error;
  std::unique_ptr<SIM_CIRCUIT> a = sim_translate_atom_netlist(first, &error);
  // The second netlist is translated only if the first succeeded, so error holds the reason of the
  // one that failed.
  std::unique_ptr<SIM_CIRCUIT> b = a ? sim_translate_atom_netlist(second, &error) : nullptr;
  if (!a || !b) {
    // A failed translation is reported like a port mismatch, so equal() is false although no cycle
    // ran.
    result.ports_match = false;
    result.error = (a ? "second netlist: " : "first netlist: ") + error;
    return result;
  }
  return sim_compare_random(*a, *b, cycles, seed, shaper);
}
