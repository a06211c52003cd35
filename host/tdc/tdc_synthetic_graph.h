// A generated timing graph of registers and LUTs in the host's register cell model, for tests and
// benchmarks of the timer: clock sources drive registers through a clock buffer; each register is a
// cell CLK -> keeper (clock edge) -> Q, D -> keeper (setup time); LUT cells have k input nodes with
// per-pin cell delays to one output node; interconnect edges join drivers to loads. LUT layers sit
// between the registers' outputs and their data inputs, each input driven from the layer before
// (or from register outputs) within a window of nearby indices, so cones stay local as in a placed
// design. Every node has a rank; a driver may feed a load of higher rank without making a loop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tdb_netlist.h"
#include "tdc_timing_constraints.h"

struct TDC_SYNTHETIC_GRAPH_OPTIONS {
  int m_luts_per_layer = 100;
  int m_layers = 8;
  int m_registers = 100;
  int m_clocks = 1;
  int m_lut_inputs = 4;
  int m_window = 16;          // drivers of a load are chosen among this many nearby indices
  int m_inputs = 4;           // primary inputs (input-constrained sources)
  int m_outputs = 4;          // primary outputs (output-constrained loads)
  int m_period = 2000;        // per clock; clock k gets period + 250 k
  unsigned m_seed = 1;
};

struct TDC_SYNTHETIC_GRAPH {
  std::unique_ptr<TDB_NETLIST> m_netlist;
  TDC_TIMING_CONSTRAINTS m_constraints;
  std::vector<int> m_rank;               // by node id; -1 for clock-network nodes
  std::vector<uint32_t> m_drivers;       // output nodes that may drive loads
  std::vector<uint32_t> m_loads;         // input nodes that take one interconnect edge
  std::vector<uint32_t> m_clock_edges;   // CLK -> keeper edges of the registers
  std::vector<uint32_t> m_clock_buffers; // one per clock, driving the registers' CLK inputs
  std::vector<uint32_t> m_lut_atoms;     // atom ids of the LUT cells
  uint32_t m_next_atom_id = 0;

  // Adds one LUT cell at the rank of a layer (its inputs unconnected); returns its atom id.
  uint32_t add_lut(int layer, int inputs, unsigned salt);
};

std::unique_ptr<TDC_SYNTHETIC_GRAPH> tdc_build_synthetic_graph(const TDC_SYNTHETIC_GRAPH_OPTIONS& options);
