// End-to-end cost of the host program: `phopt-host` runs six phases (16, 1, 2, 4, 8, 32) on a
// generated design of bounded depth and local connectivity (gen_layered_design.h) of 10K, 100K and
// 1M atoms, read from BLIF; the design is generated and written before the timed loop. Reported: wall
// time of the run and its peak memory per atom, and, for scale, the time `yosys read_blif` takes
// on the same file (when yosys is installed). A run that fails is an error, never a figure.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_child_process.h"
#include "blif_writer.h"
#include "gen_layered_design.h"

namespace {

// The BLIF of the design of that many atoms, written once per process.
const std::string& design_file(int64_t atoms) {
  static std::map<int64_t, std::string> s_files;
  std::string& f = s_files[atoms];
  if (!f.empty()) return f;
  GEN_LAYERED_PARAMS p;
  p.atoms = static_cast<int>(atoms);
  auto netlist = gen_layered_design(p);
  f = (std::filesystem::temp_directory_path() / ("bench_six_phase_" + std::to_string(atoms) + ".blif")).string();
  BLIF_WRITER::write_file(*netlist, f);
  return f;
}

void BM_SixPhaseRun(benchmark::State& state) {
  const std::string& file = design_file(state.range(0));
  // Half a million atoms and more go on family 25's largest device.
  const std::string device = state.range(0) >= 500000 ? "host_device=25003" : "host_device=25001";
  long peak = 0;
  for (auto _ : state) {
    if (bench_run_child({PHOPT_HOST_PATH, file, "--phases", "16,1,2,4,8,32", "--set", device}, &peak) != 0) {
      state.SkipWithError("phopt-host failed");
      return;
    }
  }
  state.counters["atoms"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["bytes_per_atom"] = static_cast<double>(peak) / static_cast<double>(state.range(0));
}

void BM_YosysReadBlif(benchmark::State& state) {
  const std::string& file = design_file(state.range(0));
  long peak = 0;
  for (auto _ : state) {
    if (bench_run_child({"yosys", "-q", "-p", "read_blif " + file}, &peak) != 0) {
      state.SkipWithError("yosys read_blif failed (is yosys installed?)");
      return;
    }
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

}  // namespace

BENCHMARK(BM_YosysReadBlif)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SixPhaseRun)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
