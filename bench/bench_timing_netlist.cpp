// Building the timing netlist of a generated layered design of 10K, 100K and 1M atoms (the designs
// of the six-phase run): the time of one build from the atom netlist, and the heap the timing
// netlist holds per node and per atom after it, with the record sizes of a node and an edge.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>

#include "gen_layered_design.h"
#include "tdb_atom_timing_source.h"
#include "tdb_netlist.h"

namespace {

CDB_ATOM_NETLIST& design(int64_t atoms) {
  static std::map<int64_t, std::unique_ptr<CDB_ATOM_NETLIST>> s_designs;
  std::unique_ptr<CDB_ATOM_NETLIST>& d = s_designs[atoms];
  if (!d) {
    GEN_LAYERED_PARAMS p;
    p.atoms = static_cast<int>(atoms);
    d = gen_layered_design(p);
  }
  return *d;
}

size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_TimingNetlistBuild(benchmark::State& state) {
  CDB_ATOM_NETLIST& netlist = design(state.range(0));
  double bytes = 0, nodes = 0, edges = 0;
  for (auto _ : state) {
    const size_t before = heap_in_use();
    auto tdb = std::make_unique<TDB_NETLIST>();
    auto source = std::make_unique<TDB_ATOM_TIMING_SOURCE>(&netlist, tdb.get());
    state.PauseTiming();
    bytes = static_cast<double>(heap_in_use() - before);
    nodes = tdb->get_live_node_count();
    edges = tdb->get_live_edge_count();
    source.reset();
    tdb.reset();
    state.ResumeTiming();
  }
  state.counters["atoms"] = static_cast<double>(state.range(0));
  state.counters["nodes"] = nodes;
  state.counters["edges"] = edges;
  // The heap of the timing netlist and the source's constraints and atom table, per node and atom.
  state.counters["bytes_per_node"] = bytes / nodes;
  state.counters["bytes_per_atom"] = bytes / static_cast<double>(state.range(0));
  state.counters["node_record"] = sizeof(TDB_NODE);
  state.counters["edge_record"] = sizeof(TDB_EDGE);
}

}  // namespace

BENCHMARK(BM_TimingNetlistBuild)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
