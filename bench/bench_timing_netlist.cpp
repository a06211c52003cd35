// Building the timing netlist of a generated layered design of 10K, 100K and 1M atoms (the designs
// of the six-phase run): the time of one build from the atom netlist, and the heap the timing
// netlist holds per node and per atom after it, with the record sizes of a node and an edge.
// Then the full setup analysis of the timing netlist of a design of realistic depth
// (gen_rent_design.h: 40 LUT levels, 100K atoms) on 1 and 8 threads, repeated over a standing
// structure and after one structural edit (a LUT input's edge deleted and made again).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <random>

#include "gen_layered_design.h"
#include "gen_rent_design.h"
#include "tdb_atom_timing_source.h"
#include "tdb_netlist.h"
#include "tdc_setup_analysis.h"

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

struct RENT_TIMING {
  std::unique_ptr<CDB_ATOM_NETLIST> design;
  std::unique_ptr<TDB_NETLIST> tdb;
  std::unique_ptr<TDB_ATOM_TIMING_SOURCE> source;
  std::unique_ptr<TDC_SETUP_ANALYSIS> sta;
  std::vector<uint32_t> loads;  // nodes with one data fanin edge from a non-keeper
};

RENT_TIMING& rent_timing(int64_t atoms) {
  static std::map<int64_t, RENT_TIMING> s_cache;
  RENT_TIMING& r = s_cache[atoms];
  if (r.sta) return r;
  GEN_RENT_PARAMS p;
  p.atoms = static_cast<int>(atoms);
  r.design = gen_rent_design(p);
  r.tdb = std::make_unique<TDB_NETLIST>();
  r.source = std::make_unique<TDB_ATOM_TIMING_SOURCE>(r.design.get(), r.tdb.get());
  r.sta = std::make_unique<TDC_SETUP_ANALYSIS>(r.tdb.get(), r.source->get_constraints());
  r.sta->update();
  for (uint32_t id = 0; id < r.tdb->get_node_count(); ++id) {
    const TDB_NODE* n = r.tdb->get_node(id);
    if (!n || n->is_keeper() || n->begin_fanin_edges().at_end()) continue;
    const TDB_EDGE* e = *n->begin_fanin_edges();
    if (e->get_kind() == TDB_EDGE_FANIN_TYPE_DATA && !r.tdb->get_node(e->get_src_id())->is_keeper()) r.loads.push_back(id);
  }
  return r;
}

void rent_counters(benchmark::State& state, const RENT_TIMING& r) {
  state.counters["atoms"] = static_cast<double>(state.range(0));
  state.counters["nodes"] = static_cast<double>(r.tdb->get_live_node_count());
  state.counters["threads"] = static_cast<double>(state.range(1));
}

void BM_TimingFullRent(benchmark::State& state) {
  RENT_TIMING& r = rent_timing(state.range(0));
  r.sta->set_thread_count(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    r.sta->request_full();
    r.sta->update();
  }
  r.sta->set_thread_count(0);
  rent_counters(state, r);
}

void BM_TimingFullRentAfterStructuralEdit(benchmark::State& state) {
  RENT_TIMING& r = rent_timing(state.range(0));
  std::mt19937 rng(3);
  r.sta->set_thread_count(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t load = r.loads[rng() % r.loads.size()];
    const TDB_EDGE* e = *r.tdb->get_node(load)->begin_fanin_edges();
    const uint32_t src = e->get_src_id(), kind = e->get_kind();
    const int input = e->deprecated_get_input_type();
    int delays[4];
    e->get_4_delays(delays);
    r.tdb->delete_edge(e->get_id());
    r.tdb->set_4_delays(r.tdb->create_edge(src, load, kind, input)->get_id(), delays);
    state.ResumeTiming();
    r.sta->request_full();
    r.sta->update();
  }
  r.sta->set_thread_count(0);
  rent_counters(state, r);
}

}  // namespace

BENCHMARK(BM_TimingFullRent)->Args({100000, 1})->Args({100000, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimingFullRentAfterStructuralEdit)->Args({100000, 1})->Args({100000, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimingNetlistBuild)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
