// The optimiser at work: `phopt-host` runs phases 16, 1, 2, 4, 8, 32 with post-quench flow 2
// ("phopt_run_flow" 2: rolling, duplication and resynthesis tricks) on designs of realistic depth
// (gen_rent_design.h, 40 LUT levels, 2.5K to 40K atoms) and on the MCNC circuits found in
// ../shared/external/mcnc. Reported: wall time of the run, the trials the tricks made (solutions
// tried, summed over tricks and phases), the time a trial and the WNS cost after the last phase.
// The designs are generated and written before the timed loop; a run that fails is an error.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_child_process.h"
#include "blif_writer.h"
#include "gen_rent_design.h"

namespace {

const std::string& rent_file(int64_t atoms) {
  static std::map<int64_t, std::string> s_files;
  std::string& f = s_files[atoms];
  if (!f.empty()) return f;
  GEN_RENT_PARAMS p;
  p.atoms = static_cast<int>(atoms);
  f = (std::filesystem::temp_directory_path() / ("bench_flow_rent_" + std::to_string(atoms) + ".blif")).string();
  BLIF_WRITER::write_file(*gen_rent_design(p), f);
  return f;
}

const std::vector<std::string> s_mcnc = {"tseng", "bigkey", "s298", "clma", "s38417", "frisc", "elliptic"};
const std::string s_mcnc_dir = BENCH_EXTERNAL_DIR "/mcnc";

void run_flow(benchmark::State& state, const std::string& file) {
  const std::string report = (std::filesystem::temp_directory_path() /
                              ("bench_flow_report_" + std::filesystem::path(file).stem().string() + ".json")).string();
  long peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (bench_run_child({PHOPT_HOST_PATH, file, "--phases", "16,1,2,4,8,32", "--set", "phopt_run_flow=2", "--report", report},
                        &peak) != 0) {
      state.SkipWithError("phopt-host failed");
      return;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::ifstream in(report);
  nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
  if (r.is_discarded() || !r.contains("designs") || r["designs"].empty()) {
    state.SkipWithError("no report");
    return;
  }
  const nlohmann::json& d = r["designs"][0];
  double trials = 0;
  for (const auto& ph : d["phases"])
    for (const auto& [name, t] : ph["tricks"].items()) trials += t.value("solutions_tried", 0);
  state.counters["atoms"] = d.value("atoms", 0);
  state.counters["trials"] = trials;
  state.counters["ms_per_trial"] = trials > 0 ? 1e3 * seconds / trials : 0;
  state.counters["wns_cost"] = d["phases"].back()["wns_after"].value("cost", 0);
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

void BM_Flow2Rent(benchmark::State& state) { run_flow(state, rent_file(state.range(0))); }

void BM_Flow2Mcnc(benchmark::State& state) {
  const std::string file = s_mcnc_dir + "/" + s_mcnc[static_cast<size_t>(state.range(0))] + ".blif";
  if (!std::filesystem::exists(file)) {
    state.SkipWithError((file + " is absent").c_str());
    return;
  }
  state.SetLabel(s_mcnc[static_cast<size_t>(state.range(0))]);
  run_flow(state, file);
}

}  // namespace

BENCHMARK(BM_Flow2Rent)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Flow2Mcnc)->DenseRange(0, 6)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
