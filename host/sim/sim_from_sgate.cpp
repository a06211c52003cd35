/*
 * Turns a gate netlist into a simulation circuit and compares two netlists by simulating both. The
 * translation makes a net for each gate output, then finds the input pins that reach clocks, then
 * adds one circuit element per gate, so a gate may refer to outputs of gates later in the list.
 * Gate inputs become circuit references through one shared output-to-net map. A gate that can't be
 * modelled throws from deep inside the walk, and the entry point turns that into a null circuit
 * with a message, so no partly built circuit gets out.
 */
#include "sim_from_sgate.h"

#include <map>
#include <set>
#include <stdexcept>

#include "cdb_sgate_component.h"
#include "cdb_sgate_gates.h"
#include "cdb_sgate_operator.h"
#include "cdb_sgate_ram.h"
#include "rtl_component_builder.h"
#include "sim_component_models.h"
#include "sim_ram_gate.h"

namespace {

// Names are compared exactly. A component clock port with another name does not make the pin that
// drives it a clock input.
bool is_clock_port(const std::string& port) {
  return port == "clock0" || port == "clock1" || port == "clock" || port == "inclock" || port == "outclock";
}

// Holds the state of one translation. It is used once, since run() moves the finished circuit out.
class TRANSLATOR {
 public:
  explicit TRANSLATOR(const CDB_SGATE_NETLIST& n) : m_netlist(n), m_circuit(std::make_unique<SIM_CIRCUIT>()) {}

  std::unique_ptr<SIM_CIRCUIT> run() {
    std::vector<CDB_SGATE_NODE*> nodes = m_netlist.get_nodes();
    // Nets first, so that any gate can refer to any output.
    for (CDB_SGATE_NODE* n : nodes)
      for (CDB_SGATE_OTERM* o : n->get_oterms()) m_net[o] = m_circuit->add_net(n->get_string_hpath());
    // Must come before the gates are added: add_gate passes the clock flag to add_input when it
    // meets the pin, and the loads that decide the flag may stand later in the list.
    find_clock_loads(nodes);
    for (CDB_SGATE_NODE* n : nodes) add_gate(n);
    return std::move(m_circuit);
  }

 private:
  // Leaves the translation from any depth. The text carries the gate's id, path and type, because
  // it is all the caller of sim_translate_netlist gets to see.
  [[noreturn]] void refuse(const CDB_SGATE_NODE* n, const std::string& why) {
    throw std::invalid_argument("gate " + std::to_string(n->get_id()) + " \"" + n->get_string_hpath() + "\" (" +
                                n->get_type_name() + "): " + why);
  }

  // Gives -1 for a null output or one not in the map; the add functions are handed -1 wherever a
  // gate has no net to drive. The lookup goes by pointer, as all outputs of one gate share the
  // same net name.
  int net(const CDB_SGATE_OTERM* o) const {
    auto it = m_net.find(o);
    return it == m_net.end() ? -1 : it->second;
  }

  // Three cases in order: a missing or open terminal gives the default reference, a terminal
  // without a source gives one of the two constant nets, and the rest give the source's net with
  // the terminal's inversion. The constant test has to precede the use of get_source().
  SIM_REF ref(const CDB_SGATE_ITERM* it) const {
    if (it == nullptr || !cdb_iterm_is_connected(it)) return {};
    if (!it->has_source()) return {it->is_gnd() ? SIM_CIRCUIT::NET_GND : SIM_CIRCUIT::NET_VCC, false};
    return {net(it->get_source()), it->is_inverted()};
  }

  // Pins whose output reaches a clock input, directly or through buffers.
  void find_clock_loads(const std::vector<CDB_SGATE_NODE*>& nodes) {
    for (CDB_SGATE_NODE* n : nodes) {
      auto* io = dynamic_cast<CDB_SGATE_IO*>(n);
      if (io == nullptr || !io->is_input() || io->get_oterm_count() == 0) continue;
      std::vector<const CDB_SGATE_OTERM*> work{io->get_oterm(0)};
      std::set<const CDB_SGATE_OTERM*> seen;
      // The list grows while it is walked, so it is indexed rather than iterated. The walk ends
      // once the pin is marked.
      for (size_t k = 0; k < work.size() && !m_clock_pins.count(io); ++k) {
        // Skips an output reached a second time, which also ends the walk when buffers form a
        // loop.
        if (!seen.insert(work[k]).second) continue;
        for (const CDB_SGATE_ITERM* load : work[k]->get_fanouts()) {
          const CDB_SGATE_NODE* g = load->get_my_node();
          if (is_clock_input(g, load)) m_clock_pins.insert(io);
          // Only buffers are followed. A pin that reaches a register clock through a combinational
          // gate is not marked as a clock.
          if (g->get_sgate_type() == CDB_SGATE_BUFFER_ENUM) work.push_back(g->get_oterm(0));
        }
      }
    }
  }

  // Tells whether this terminal is a clock of its gate. The same gate can be reached by data
  // terminals too, so the terminal itself is compared, not just the gate kind. Latches and
  // asynchronous RAMs fall to the default and never mark a pin.
  static bool is_clock_input(const CDB_SGATE_NODE* g, const CDB_SGATE_ITERM* load) {
    switch (g->get_sgate_type()) {
      case CDB_SGATE_DFF_ENUM:
        return g->get_ordered_input_term(1) == load;
      case CDB_SGATE_SYNCHRONOUS_RAM_ENUM: {
        const int t = load->get_port_type();
        return t == DB_IN_WCLK_A || t == DB_IN_RCLK_A || t == DB_IN_WCLK_B || t == DB_IN_RCLK_B;
      }
      case CDB_SGATE_COMPONENT_ENUM: {
        // The terminal doesn't give its component port name here, so the port map is searched for
        // the entry that holds it.
        for (const auto& [key, in] : static_cast<const CDB_SGATE_COMPONENT*>(g)->get_port_inputs())
          if (in == load) return is_clock_port(key.first);
        return false;
      }
      default:
        return false;
    }
  }

  void add_gate(CDB_SGATE_NODE* n) {
    SIM_CIRCUIT& c = *m_circuit;
    // A gate without an output terminal yields -1 instead of an access to a missing terminal.
    auto out0 = [&] { return n->get_oterm_count() > 0 ? net(n->get_oterm(0)) : -1; };
    switch (n->get_sgate_type()) {
      case CDB_SGATE_IO_ENUM: {
        auto* io = static_cast<CDB_SGATE_IO*>(n);
        if (io->is_input())
          c.add_input(io->get_name(), out0(), m_clock_pins.count(io) != 0);
        else if (io->is_output())
          c.add_output(io->get_name(), ref(io->get_iterm_count() > 0 ? io->get_iterm(0) : nullptr));
        else
          refuse(n, "bidirectional pins have no behaviour");
        return;
      }
      case CDB_SGATE_BUFFER_ENUM:
        c.add_buffer(ref(n->get_iterm_count() > 0 ? n->get_iterm(0) : nullptr), out0());
        return;
      case CDB_SGATE_COMB_ENUM: {
        std::vector<SIM_REF> ins;
        for (const CDB_SGATE_ITERM* it : n->get_iterms()) ins.push_back(ref(it));
        auto t = static_cast<CDB_SGATE_COMB*>(n)->get_comb_type();
        // XOR is the remaining case: every type other than AND and OR ends up there.
        c.add_comb(t == CDB_COMB_AND ? SIM_COMB_OP::AND : t == CDB_COMB_OR ? SIM_COMB_OP::OR : SIM_COMB_OP::XOR, ins,
                   out0());
        return;
      }
      case CDB_SGATE_DFF_ENUM: {
        auto* r = static_cast<CDB_SGATE_DFF*>(n);
        // Slot 8 has no counterpart in SIM_DFF. It is accepted only when open or tied to ground;
        // anything else is refused, since dropping it would change the register's behaviour.
        if (ref(r->get_slot(8)).connected() && ref(r->get_slot(8)).net != SIM_CIRCUIT::NET_GND)
          refuse(n, "slot 8 must stay 0");
        SIM_DFF f;
        f.d = ref(r->get_slot(0));
        f.clk = ref(r->get_slot(1));
        f.aclr = ref(r->get_slot(2));
        f.apre = ref(r->get_slot(3));
        f.ce = ref(r->get_slot(4));
        f.sync_gate = ref(r->get_slot(5));
        f.sclr = ref(r->get_slot(6));
        f.sset = ref(r->get_slot(7));
        f.q = out0();
        const uint8_t p = r->get_power_up();
        // Bit 2 says an explicit value is given and bit 0 is that value; bit 1 means don't care
        // and counts only without bit 2. So 5 gives 1, 4 and 6 give 0, 2 gives X and 0 gives 0.
        f.power_up = (p & 0x4) ? ((p & 0x1) ? SIM_1 : SIM_0) : (p & 0x2) ? SIM_X : SIM_0;
        c.add_dff(f);
        return;
      }
      case CDB_SGATE_LATCH_ENUM:
        c.add_latch(ref(n->get_ordered_input_term(0)), ref(n->get_ordered_input_term(1)),
                    ref(n->get_ordered_input_term(2)), out0(), SIM_0, ref(n->get_ordered_input_term(3)));
        return;
      case CDB_SGATE_MUX_ENUM:
        // The argument order differs from the terminal order: terminal 2 goes first, then 0 and 1.
        c.add_mux2(ref(n->get_ordered_input_term(2)), ref(n->get_ordered_input_term(0)),
                   ref(n->get_ordered_input_term(1)), out0());
        return;
      case CDB_SGATE_OPERATOR_ENUM:
        add_operator(static_cast<CDB_SGATE_OPERATOR*>(n));
        return;
      case CDB_SGATE_SYNCHRONOUS_RAM_ENUM:
      case CDB_SGATE_ASYNCHRONOUS_RAM_ENUM: {
        std::string error;
        // The RAM model knows nothing of the net map, so it gets two callbacks into this
        // translator. Both capture this, and the translator outlives the call.
        auto block = sim_make_ram_gate_model(
            *static_cast<CDB_SGATE_RAM_BASE*>(n), [this](const CDB_SGATE_ITERM* it) { return ref(it); },
            [this](const CDB_SGATE_OTERM* o) { return net(o); }, &error);
        if (!block) refuse(n, error);
        c.add_block(std::move(block));
        return;
      }
      case CDB_SGATE_COMPONENT_ENUM:
        add_component(static_cast<CDB_SGATE_COMPONENT*>(n));
        return;
      default:
        refuse(n, "gate kind has no behaviour");
    }
  }

  void add_operator(CDB_SGATE_OPERATOR* op) {
    // Collects a port's references with bit 0 first. A port the operator lacks gives an empty
    // list.
    auto refs_of = [&](int port) {
      std::vector<SIM_REF> v;
      if (const CDB_SGATE_OPER_PORT_ENTRY* e = static_cast<const CDB_SGATE_OPERATOR*>(op)->get_port(port))
        for (int i = 0; i < e->get_width(); ++i) v.push_back(ref(e->get_iterm(i)));
      return v;
    };
    std::vector<int> outs;
    if (const CDB_SGATE_OPER_PORT_ENTRY* e = static_cast<const CDB_SGATE_OPERATOR*>(op)->get_port(CDB_OPER_PORT_OUTPUT))
      for (int i = 0; i < e->get_width(); ++i) outs.push_back(net(e->get_oterm(i)));
    std::vector<SIM_REF> sel = refs_of(CDB_OPER_PORT_SELECT);
    // Must stand before the shifts below. It bounds the 2^select tables at 16,777,216 entries.
    if (sel.size() > 24) refuse(op, "select wider than 24 bits");
    if (op->get_oper_type() == CDB_OPER_MUX) {
      std::vector<SIM_REF> data = refs_of(CDB_OPER_PORT_DATA);
      // Three select bits need exactly 8 data inputs; with no select bits one data input is
      // expected.
      if (data.size() != (size_t{1} << sel.size()) || outs.size() != 1)
        refuse(op, "multiplexer needs 2^select data inputs and one output");
      m_circuit->add_muxn(sel, data, outs[0]);
    } else if (op->get_oper_type() == CDB_OPER_DECODER) {
      if (outs.size() > (size_t{1} << sel.size())) refuse(op, "decoder has more outputs than addresses");
      // Pads the unused addresses with -1, so 3 select bits and 5 outputs give 8 entries, the last
      // three without a net. The check above matters because resize would otherwise cut off
      // surplus outputs silently.
      outs.resize(size_t{1} << sel.size(), -1);
      m_circuit->add_decoder(sel, outs);
    } else {
      refuse(op, "operator kind " + std::to_string(op->get_oper_type()) + " has no behaviour");
    }
  }

  // Flattens the component into a spec of text parameters and named port bits, so that the model
  // factory needs no access to the netlist.
  void add_component(CDB_SGATE_COMPONENT* comp) {
    SIM_COMPONENT_SPEC spec;
    spec.type = comp->get_component_type();
    spec.name = comp->get_string_hpath();
    if (auto* rtl = dynamic_cast<RTL_COMPONENT*>(comp)) {
      spec.parameters = rtl->get_parameters_in_order();
    } else {
      // Integers are written as text to share one list with the string parameters, integers first.
      for (const auto& [k, v] : comp->get_int_parameters()) spec.parameters.emplace_back(k, std::to_string(v));
      for (const auto& [k, v] : comp->get_string_parameters()) spec.parameters.emplace_back(k, v);
    }
    for (const auto& [key, in] : comp->get_port_inputs()) spec.inputs.push_back({key.first, key.second, ref(in)});
    for (const auto& [key, out] : comp->get_port_outputs()) spec.outputs.push_back({key.first, key.second, net(out)});
    std::string error;
    auto block = sim_make_component_model(spec, &error);
    if (!block) refuse(comp, error);
    m_circuit->add_block(std::move(block));
  }

  const CDB_SGATE_NETLIST& m_netlist;
  std::unique_ptr<SIM_CIRCUIT> m_circuit;
  std::map<const CDB_SGATE_OTERM*, int> m_net;  // lookup only; nets are made in node-list order
  std::set<const CDB_SGATE_IO*> m_clock_pins;   // lookup only
};

}  // namespace

// Catches only std::invalid_argument, the type refuse() throws; other exceptions pass through. The
// error text is left untouched on success.
std::unique_ptr<SIM_CIRCUIT> sim_translate_netlist(const CDB_SGATE_NETLIST& netlist, std::string* error) {
  try {
    return TRANSLATOR(netlist).run();
  } catch (const std::invalid_argument& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

SIM_COMPARE_RESULT sim_compare_netlists(const CDB_SGATE_NETLIST& first, const CDB_SGATE_NETLIST& second, int cycles,
                                        uint64_t seed, const SIM_STIMULUS_SHAPER& shaper) {
  SIM_COMPARE_RESULT result;
  std::string error;
  auto a = sim_translate_netlist(first, &error);
  // The second netlist is translated only if the first succeeded. So the error text belongs to the
  // one that failed, and a non-null first circuit tells the message below which side that was.
  auto b = a ? sim_translate_netlist(second, &error) : nullptr;
  if (!a || !b) {
    result.ports_match = false;
    result.error = (a ? "second netlist: " : "first netlist: ") + error;
    return result;
  }
  return sim_compare_random(*a, *b, cycles, seed, shaper);
}
