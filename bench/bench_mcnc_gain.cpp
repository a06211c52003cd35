// The optimiser's gain on top of the placer: for each MCNC circuit found in ../shared/external/mcnc,
// phopt-host places it (timing-driven, or wire length only with "host_place_timing_tradeoff" 0)
// and runs its default flow (phases 16, 1, 2, 4, 8, 32 with the default preset) at a target period
// that no design meets, so every phase has a critical path to work on. Reported per design: the
// critical path after placement and at the end (ns: period - worst slack of the most critical
// clock); overall the geometric mean of the gains (placed / end critical path). A run that fails
// is an error.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_child_process.h"

namespace {

const std::vector<std::string> s_mcnc = {"tseng", "s298", "bigkey", "clma", "s38417", "frisc", "elliptic", "diffeq",
                                         "dsip", "s38584.1"};
const std::string s_mcnc_dir = BENCH_EXTERNAL_DIR "/mcnc";
constexpr int PERIOD_PS = 2000;

// Critical paths (ps) after placement and at the end of the run, from the report's clock summary.
bool run(const std::string& file, int tradeoff, double* placed, double* end) {
  const std::string report =
      (std::filesystem::temp_directory_path() / ("bench_mcnc_gain_" + std::filesystem::path(file).stem().string() + ".json")).string();
  if (bench_run_child({PHOPT_HOST_PATH, file, "--phases", "16,1,2,4,8,32", "--set",
                       "tdc_clock_period=" + std::to_string(PERIOD_PS), "--set",
                       "host_place_timing_tradeoff=" + std::to_string(tradeoff), "--report", report},
                      nullptr) != 0)
    return false;
  std::ifstream in(report);
  const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
  if (r.is_discarded() || !r.contains("design")) return false;
  int placed_slack = INT32_MAX, end_slack = INT32_MAX;
  for (const auto& [name, c] : r["design"]["summary"]["clocks"].items()) {
    placed_slack = std::min(placed_slack, c["placed"]["worst_slack"].get<int>());
    end_slack = std::min(end_slack, c["end"]["worst_slack"].get<int>());
  }
  if (placed_slack == INT32_MAX) return false;
  *placed = PERIOD_PS - placed_slack, *end = PERIOD_PS - end_slack;
  return true;
}

// Argument: the placer's timing trade-off in percent (0: wire length only, 50: the default).
void BM_McncGain(benchmark::State& state) {
  const int tradeoff = static_cast<int>(state.range(0));
  for (auto _ : state) {
    double log_sum = 0;
    int designs = 0;
    for (const std::string& name : s_mcnc) {
      const std::string file = s_mcnc_dir + "/" + name + ".blif";
      if (!std::filesystem::exists(file)) continue;
      double placed = 0, end = 0;
      if (!run(file, tradeoff, &placed, &end)) {
        state.SkipWithError(("phopt-host failed on " + name).c_str());
        return;
      }
      state.counters[name + "_placed_ns"] = placed / 1000.0;
      state.counters[name + "_end_ns"] = end / 1000.0;
      log_sum += std::log(placed / end);
      ++designs;
    }
    if (designs == 0) {
      state.SkipWithError((s_mcnc_dir + " holds none of the circuits").c_str());
      return;
    }
    state.counters["designs"] = designs;
    state.counters["geomean_gain"] = std::exp(log_sum / designs);
  }
}

}  // namespace

BENCHMARK(BM_McncGain)->Arg(50)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
