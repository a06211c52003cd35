// The post-quench phase with one generator run over the critical paths of every domain (a unit
// script "run_dup" for moves and duplicates, "run_resyn" for resynthesis), on generated designs of
// 10K and 100K atoms (seven LUTs to three flip-flops, two clock domains, high-fanout nets, carry
// chains and DSP blocks) placed through legalisation by the host's placer: the phase's time, the WNS
// cost gained and the time per trial. The second argument caps the solutions the engine keeps
// ("phopt_apply_max_accept"), so the run stays bounded on the large design. One iteration each,
// since the phase changes the design.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "bench_design_generator.h"
#include "cfg.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "phopt.h"
#include "phopt_apply_stats.h"
#include "phopt_wns_report.h"
#include "place_design.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {

int wns_cost() {
  int launch[64], capture[64], slack[64], real[64], cost = 0;
  phopt_report_wns(8, 64, launch, capture, slack, real, &cost);
  return cost;
}

void run_trick_phase(benchmark::State& state, const char* command) {
  const auto dir = std::filesystem::temp_directory_path() / ("bench_dup_phase_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string script = (dir / "dup.txt").string();
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fprintf(f, "%s\n", command);
    std::fclose(f);
  }
  BENCH_DESIGN_PARAMS p;
  p.luts = static_cast<int>(state.range(0) * 7 / 10);
  p.ffs = static_cast<int>(state.range(0) * 3 / 10);
  FITCC_ENV::get()->set_atom_netlist(bench_generate_design(p));
  std::string error;
  if (!place_netlist(FITCC_ENV::get()->get_atom_netlist(), place_default_options(), PLACE_STAGE::LEGAL, nullptr,
                     &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  cfg_set_value("phopt_run_unit_script", script.c_str());
  cfg_set_value("phopt_apply_max_accept", std::to_string(state.range(1)).c_str());
  for (auto _ : state) {
    TDB_NETLIST tdb;
    tdc_get_accessories()->set_tdb_netlist(&tdb);
    const int before = wns_cost();
    phopt_reset_trick_stats();
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(phopt(PHOPT_STRATEGY_POST_QUENCH));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int after = wns_cost();
    const PHOPT_TRICK_STATS& s = PHOPT_APPLY_STATS::all().at(command);
    state.counters["wns_cost_before_ps"] = before;
    state.counters["wns_gain_ps"] = after - before;
    state.counters["trials"] = static_cast<double>(s.tried);
    state.counters["kept"] = static_cast<double>(s.accepted);
    state.counters["ms_per_trial"] = s.tried ? 1000.0 * seconds / static_cast<double>(s.tried) : 0.0;
    tdc_get_accessories()->set_tdb_netlist(nullptr);
  }
  cfg_unset_value("phopt_run_unit_script");
  cfg_unset_value("phopt_apply_max_accept");
  FMAIN_ENV::install_placer_facade(nullptr);
  FITCC_ENV::reset();
  std::filesystem::remove_all(dir);
}

void BM_PostQuenchDupPhase(benchmark::State& state) { run_trick_phase(state, "run_dup"); }
void BM_PostQuenchResynPhase(benchmark::State& state) { run_trick_phase(state, "run_resyn"); }

}  // namespace

BENCHMARK(BM_PostQuenchDupPhase)
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostQuenchResynPhase)
    ->Args({10000, 5})
    ->Args({10000, 20})
    ->Args({100000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
