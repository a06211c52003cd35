// Placement time of generated designs (early placement, clustering, legalisation, annealing and
// routes) on the largest family's device, and the time to build the placer's problem from the
// netlist alone (linear in the nets' fanout: the high-fanout nets reach 5 % of the LUTs). Each placement is checked legal, and the wire length of a
// random legal placement of the same design is the baseline it is compared with; a placement that
// fails, is not legal, or whose baseline cannot be made stops the benchmark with the reason.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_design_generator.h"
#include "dev_device.h"
#include "place_netlist_problem.h"
#include "place_design.h"
#include "place_memo.h"

namespace {

std::unique_ptr<CDB_ATOM_NETLIST> design(int atoms) {
  BENCH_DESIGN_PARAMS p;
  p.luts = atoms * 6 / 10;
  p.ffs = atoms - p.luts;
  p.clock_domains = 4;
  p.high_fanout_nets = 8;
  p.carry_chains = p.luts / 500;
  p.dsps = 16;
  return bench_generate_design(p);
}

void BM_BuildProblem(benchmark::State& state) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = design(static_cast<int>(state.range(0)));
  size_t pins = 0;
  for (auto _ : state) {
    PLACE_NETLIST_PROBLEM np;
    place_build_problem(n.get(), &np);
    pins = 0;
    for (const PLACE_NET& net : np.problem.nets) pins += net.atoms.size();
    benchmark::DoNotOptimize(pins);
  }
  state.counters["atoms"] = static_cast<double>(n->get_atom_count());
  state.counters["net_pins"] = static_cast<double>(pins);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n->get_atom_count()));
}

void BM_PlaceDesign(benchmark::State& state) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = design(static_cast<int>(state.range(0)));
  DMGR_UTILITY::set_current_device(56);
  long long wl = 0;
  size_t labs = 0;
  for (auto _ : state) {
    PLACE_MEMO::get().clear();  // every iteration places, none takes the kept placement
    PLACE_SUMMARY s;
    std::string err;
    if (!place_netlist(n.get(), place_default_options(), PLACE_STAGE::ROUTED, &s, &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    wl = s.wire_length;
    labs = s.labs;
    state.PauseTiming();
    if (!place_all_labs_legal(&err)) {
      state.SkipWithError(("placement not legal: " + err).c_str());
      return;
    }
    state.ResumeTiming();
  }
  std::string err;
  const long long random_wl = place_random_wire_length(n.get(), place_default_options().seed, &err);
  if (random_wl < 0) {
    state.SkipWithError(("random baseline failed: " + err).c_str());
    return;
  }
  state.counters["atoms"] = static_cast<double>(n->get_atom_count());
  state.counters["labs"] = static_cast<double>(labs);
  state.counters["wire_length"] = static_cast<double>(wl);
  state.counters["random_wire_length"] = static_cast<double>(random_wl);
  state.counters["vs_random"] = static_cast<double>(wl) / static_cast<double>(random_wl);
}

}  // namespace

BENCHMARK(BM_BuildProblem)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceDesign)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
