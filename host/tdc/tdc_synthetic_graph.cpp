/*
 * Builds a seeded random netlist together with matching timing constraints. Stages run in order:
 * clocks, registers, primary inputs, LUT layers, endpoints. A list of candidate drivers passes
 * from one stage to the next, so each layer is fed only by the one before. Ranks rise along the
 * data path from register outputs and primary inputs to the endpoints, which keeps the
 * combinational logic free of loops. Drivers, loads, ranks and clock edges are recorded in the
 * graph object as the nodes and edges are made.
 */
#include "tdc_synthetic_graph.h"

#include <algorithm>
#include <random>

namespace {

void set_max_min(TDB_NETLIST& nl, uint32_t edge, int max_delay, int min_delay) {
  // Maximum and minimum alternate, so both transitions get the same pair and the setup analysis
  // sees exactly max_delay.
  int d[4] = {max_delay, min_delay, max_delay, min_delay};
  nl.set_4_delays(edge, d);
}

// Ranks: register outputs 0, LUT layer L inputs 2L + 1 and outputs 2L + 2, register data inputs
// and primary outputs the largest.
constexpr int RANK_END = 1 << 30;

}  // namespace

// Leaves the input pins undriven; the builder wires them afterwards, finding the new cell through
// the last entries of m_drivers and m_lut_atoms.
uint32_t TDC_SYNTHETIC_GRAPH::add_lut(int layer, int inputs, unsigned salt) {
  TDB_NETLIST& nl = *m_netlist;
  uint32_t atom = m_next_atom_id++;
  std::vector<uint32_t> ins;
  for (int i = 0; i < inputs; ++i) {
    TDB_NODE* in = nl.create_node(0, std::string(), atom, TDB_NETLIST::CELL_INPUT);
    ins.push_back(in->get_id());
  }
  TDB_NODE* out = nl.create_node(0, std::string(), atom, TDB_NETLIST::CELL_OUTPUT);
  // Ranks are indexed by node id, so the table must cover the new nodes before the writes below.
  m_rank.resize(nl.get_node_count(), -1);
  for (int i = 0; i < inputs; ++i) {
    // Later pins are slower, so which input a signal takes matters.
    TDB_EDGE* e = nl.create_edge(ins[static_cast<size_t>(i)], out->get_id(), TDB_EDGE_FANIN_TYPE_DATA, 12 + i);
    // Salt adds 0 to 6: pin 2 with salt 9 gets maximum 80 + 50 + 2 = 132 and minimum 100.
    set_max_min(nl, e->get_id(), 80 + 25 * i + static_cast<int>(salt % 7), 60 + 20 * i);
    m_rank[ins[static_cast<size_t>(i)]] = 2 * layer + 1;
    m_loads.push_back(ins[static_cast<size_t>(i)]);
  }
  m_rank[out->get_id()] = 2 * layer + 2;
  m_drivers.push_back(out->get_id());
  m_lut_atoms.push_back(atom);
  return atom;
}

// Needs at least one clock, since registers and ports take theirs by modulo.
std::unique_ptr<TDC_SYNTHETIC_GRAPH> tdc_build_synthetic_graph(const TDC_SYNTHETIC_GRAPH_OPTIONS& o) {
  auto g = std::make_unique<TDC_SYNTHETIC_GRAPH>();
  g->m_netlist = std::make_unique<TDB_NETLIST>();
  TDB_NETLIST& nl = *g->m_netlist;
  TDC_TIMING_CONSTRAINTS& tc = g->m_constraints;
  std::mt19937 rng(o.m_seed);
  // Draws share one generator, so adding or reordering a call changes everything drawn later. The
  // distribution's mapping is library-specific, so a seed repeats a graph only with the same
  // standard library.
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto ic_edge = [&](uint32_t src, uint32_t dst) {
    TDB_EDGE* e = nl.create_edge(src, dst, TDB_EDGE_FANIN_TYPE_DATA, TDB_NO_INPUT_PORT);
    int d = rnd(40, 400);
    set_max_min(nl, e->get_id(), d, d * 3 / 4);
    return e->get_id();
  };

  // Clocks: source -> buffer.
  std::vector<uint32_t> clock_buffers;
  for (int c = 0; c < o.m_clocks; ++c) {
    TDB_NODE* src = nl.create_node(0, "clk" + std::to_string(c));
    TDB_NODE* buf = nl.create_node(0, "clkbuf" + std::to_string(c));
    int id = tc.add_clock("clk" + std::to_string(c), src->get_id());
    // A data-kind edge is enough here: non-keeper nodes driven from a clock source join the clock
    // network.
    set_max_min(nl, nl.create_edge(src->get_id(), buf->get_id(), TDB_EDGE_FANIN_TYPE_DATA)->get_id(), 300, 250);
    clock_buffers.push_back(buf->get_id());
    (void)id;
  }
  // The relation depends on the capture clock alone: with period 1000, captures by clocks 0, 1 and
  // 2 get 1000, 1250 and 1500.
  for (int l = 0; l < o.m_clocks; ++l)
    for (int c = 0; c < o.m_clocks; ++c) tc.set_setup_relation(l, c, o.m_period + 250 * c);
  g->m_rank.assign(nl.get_node_count(), -1);
  g->m_clock_buffers = clock_buffers;

  // Registers: CLK, keeper, Q, D.
  std::vector<uint32_t> reg_q, reg_d;
  for (int r = 0; r < o.m_registers; ++r) {
    uint32_t atom = g->m_next_atom_id++;
    uint32_t clk = nl.create_node(0, std::string(), atom, TDB_NETLIST::CELL_INPUT)->get_id();
    uint32_t d = nl.create_node(0, std::string(), atom, TDB_NETLIST::CELL_INPUT)->get_id();
    uint32_t q = nl.create_node(0, std::string(), atom, TDB_NETLIST::CELL_OUTPUT)->get_id();
    uint32_t k = nl.create_node(TDB_NODE_FLAG_KEEPER, std::string(), atom, TDB_NETLIST::CELL_INTERNAL)->get_id();
    uint32_t buf = clock_buffers[static_cast<size_t>(r % o.m_clocks)];
    set_max_min(nl, nl.create_edge(buf, clk, TDB_EDGE_FANIN_TYPE_DATA)->get_id(), rnd(100, 200), 90);
    // The CLOCK kind is what gives the keeper its clock; its delay of 0 adds no skew, so the clock
    // delay is 300 plus the 100 to 200 drawn above.
    TDB_EDGE* ce = nl.create_edge(clk, k, TDB_EDGE_FANIN_TYPE_CLOCK, 7);
    set_max_min(nl, ce->get_id(), 0, 0);
    g->m_clock_edges.push_back(ce->get_id());
    // This edge's delay acts as the setup time, 60.
    set_max_min(nl, nl.create_edge(d, k, TDB_EDGE_FANIN_TYPE_DATA, 20)->get_id(), 60, 40);
    set_max_min(nl, nl.create_edge(k, q, TDB_EDGE_FANIN_TYPE_DATA, 7)->get_id(), 150, 120);
    g->m_rank.resize(nl.get_node_count(), -1);
    g->m_rank[q] = 0;
    g->m_rank[d] = RANK_END;
    // The keeper ranks above its own D, so its edge to Q is the one that runs down in rank; the
    // register breaks that path.
    g->m_rank[k] = RANK_END + 1;
    reg_q.push_back(q);
    reg_d.push_back(d);
  }
  // Primary inputs with input constraints.
  std::vector<uint32_t> layer_drivers = reg_q;
  for (int i = 0; i < o.m_inputs; ++i) {
    uint32_t in = nl.create_node(0, "in" + std::to_string(i))->get_id();
    tc.add_input_constraint(in, i % o.m_clocks, 100);
    g->m_rank.resize(nl.get_node_count(), -1);
    g->m_rank[in] = 0;
    layer_drivers.push_back(in);
  }
  // Must precede the LUT layers, because add_lut appends to this list.
  g->m_drivers = layer_drivers;

  // LUT layers.
  for (int layer = 0; layer < o.m_layers; ++layer) {
    std::vector<uint32_t> outs;
    for (int i = 0; i < o.m_luts_per_layer; ++i) {
      g->add_lut(layer, o.m_lut_inputs, static_cast<unsigned>(i));
      uint32_t out = g->m_drivers.back();
      outs.push_back(out);
      const TDB_NETLIST_CELL* cell = nl.get_cell_from_atom_id(g->m_lut_atoms.back());
      // Drivers near the same relative position in the layer before.
      size_t n = layer_drivers.size();
      size_t centre = n * static_cast<size_t>(i) / static_cast<size_t>(o.m_luts_per_layer);
      for (uint32_t in : cell->get_input_nodes()) {
        // Signed arithmetic lets the pick fall below zero before clamping. With 100 drivers, 50
        // LUTs and window 8, LUT 10 centres on 20 and picks from 16 to 24.
        long pick = static_cast<long>(centre) + rnd(-o.m_window / 2, o.m_window / 2);
        pick = std::clamp(pick, 0L, static_cast<long>(n) - 1);
        ic_edge(layer_drivers[static_cast<size_t>(pick)], in);
      }
    }
    layer_drivers.swap(outs);
  }
  // Register data inputs from the last layer; primary outputs too.
  for (size_t r = 0; r < reg_d.size(); ++r) {
    size_t n = layer_drivers.size();
    // The random step can pass the end: with 10 drivers and 20 registers, register 19 gives 9 or
    // 10, held to 9.
    size_t pick = std::min(n - 1, n * r / reg_d.size() + static_cast<size_t>(rnd(0, 1)));
    ic_edge(layer_drivers[pick], reg_d[r]);
    g->m_loads.push_back(reg_d[r]);
  }
  for (int i = 0; i < o.m_outputs; ++i) {
    uint32_t out = nl.create_node(0, "out" + std::to_string(i))->get_id();
    tc.add_output_constraint(out, i % o.m_clocks, 200);
    g->m_rank.resize(nl.get_node_count(), -1);
    g->m_rank[out] = RANK_END;
    ic_edge(layer_drivers[static_cast<size_t>(rnd(0, static_cast<int>(layer_drivers.size()) - 1))], out);
    g->m_loads.push_back(out);
  }
  return g;
}
