// Building and walking generated atom netlists of 10K, 100K and 1M atoms: time per atom (rate
// counters) and heap bytes per atom. A build runs once per process and size (--benchmark_filter with
// one size): the atom and terminal pools keep the blocks of a netlist freed before, and a second build
// would reuse them unseen.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_oterm_sys.h"
#include "gen_atom_netlist.h"

namespace {

size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_BuildAtomNetlist(benchmark::State& state) {
  size_t atoms = static_cast<size_t>(state.range(0));
  size_t bytes = 0;
  for (auto _ : state) {
    size_t before = heap_in_use();
    auto n = gen_atom_netlist(atoms);
    bytes = heap_in_use() - before;
    benchmark::DoNotOptimize(n.get());
    state.PauseTiming();
    n.reset();
    state.ResumeTiming();
  }
  state.counters["atoms"] = benchmark::Counter(static_cast<double>(atoms), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes_per_atom"] = static_cast<double>(bytes) / static_cast<double>(atoms);
}

// One hierarchical walk over the atoms and, for each, over the loads of its outputs.
void BM_WalkAtomNetlist(benchmark::State& state) {
  size_t atoms = static_cast<size_t>(state.range(0));
  auto n = gen_atom_netlist(atoms);
  size_t loads = 0;
  for (auto _ : state) {
    loads = 0;
    for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
      for (CDB_ATOM_OTERM* o : a->oterms())
        for (CDB_ATOM_ITERM* t : o->fanout(CDB_TRAVERSE::HIERARCHICAL)) {
          benchmark::DoNotOptimize(t);
          ++loads;
        }
  }
  state.counters["atoms"] = benchmark::Counter(static_cast<double>(atoms), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["loads_per_atom"] = static_cast<double>(loads) / static_cast<double>(atoms);
}

// Deleting every fourth atom and walking again: holes in the atom list.
void BM_DeleteAndWalk(benchmark::State& state) {
  size_t atoms = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto n = gen_atom_netlist(atoms);
    std::vector<CDB_ATOM_NODE*> doomed;
    size_t i = 0;
    for (CDB_ATOM_NODE* a : n->get_atoms())
      if (i++ % 4 == 0 && a->is_lcell_comb()) doomed.push_back(a);
    state.ResumeTiming();
    for (CDB_ATOM_NODE* a : doomed) n->delete_atom(a);
    size_t seen = 0;
    for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::LOCAL)) {
      benchmark::DoNotOptimize(a);
      ++seen;
    }
    benchmark::DoNotOptimize(seen);
    state.PauseTiming();
    n.reset();
    state.ResumeTiming();
  }
  state.counters["atoms"] = benchmark::Counter(static_cast<double>(atoms), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_BuildAtomNetlist)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WalkAtomNetlist)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteAndWalk)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
