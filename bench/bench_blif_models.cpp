// Reading a BLIF of many models: a top that instantiates N one-LUT models (10K, 30K, 100K), read
// from text in memory. The time per model stays flat as N grows (models are found by name in a
// table, not by a scan of those read so far).
#include <benchmark/benchmark.h>

#include <string>

#include "blif_reader.h"

namespace {

std::string many_models(int64_t n) {
  std::string top = ".model top\n.inputs a\n.outputs";
  std::string subckts, models;
  for (int64_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    top += " o" + k;
    subckts += ".subckt m" + k + " x=a y=o" + k + "\n";
    models += "\n.model m" + k + "\n.inputs x\n.outputs y\n.names x y\n1 1\n.end\n";
  }
  return top + "\n" + subckts + ".end\n" + models;
}

void BM_ReadBlifModels(benchmark::State& state) {
  const std::string text = many_models(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(BLIF_READER::read_string(text, "models.blif"));
  // Seconds per model read: flat as N grows.
  state.counters["per_model"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ReadBlifModels)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
