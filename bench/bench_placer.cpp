// Placement time of generated designs (early placement, clustering, legalisation, annealing and
// routes) on the largest family's device.
#include <benchmark/benchmark.h>

#include "bench_design_generator.h"
#include "dev_device.h"
#include "place_design.h"

namespace {

void BM_PlaceDesign(benchmark::State& state) {
  BENCH_DESIGN_PARAMS p;
  p.luts = static_cast<int>(state.range(0)) * 6 / 10;
  p.ffs = static_cast<int>(state.range(0)) - p.luts;
  p.clock_domains = 4;
  p.high_fanout_nets = 8;
  p.carry_chains = p.luts / 500;
  p.dsps = 16;
  std::unique_ptr<CDB_ATOM_NETLIST> n = bench_generate_design(p);
  DMGR_UTILITY::set_current_device(56);
  long long wl = 0;
  size_t labs = 0;
  for (auto _ : state) {
    PLACE_SUMMARY s;
    std::string err;
    if (!place_netlist(n.get(), place_default_options(), PLACE_STAGE::ROUTED, &s, &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    wl = s.wire_length;
    labs = s.labs;
  }
  state.counters["atoms"] = static_cast<double>(n->get_atom_count());
  state.counters["labs"] = static_cast<double>(labs);
  state.counters["wire_length"] = static_cast<double>(wl);
}

}  // namespace

BENCHMARK(BM_PlaceDesign)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
