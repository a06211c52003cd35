// k-means load clustering of 1K to 100K loads spread over the die in a few hot spots: one k-means
// run and the 40 restarts, eight clusters.
#include <benchmark/benchmark.h>

#include <random>
#include <utility>
#include <vector>

#include "phopt_kcluster.h"

namespace {

std::vector<std::pair<float, float>> loads(int n) {
  std::mt19937 rng(3);
  std::normal_distribution<float> spread(0.0f, 6.0f);
  std::vector<std::pair<float, float>> p;
  const float spots[5][2] = {{10, 10}, {80, 20}, {40, 60}, {90, 90}, {15, 85}};
  for (int i = 0; i < n; ++i) {
    const auto& s = spots[i % 5];
    p.emplace_back(s[0] + spread(rng), s[1] + spread(rng));
  }
  return p;
}

void run(benchmark::State& state, int method) {
  const auto p = loads(static_cast<int>(state.range(0)));
  PHOPT_KCLUSTER kc;
  std::vector<unsigned> out;
  for (auto _ : state) {
    std::srand(1);
    kc.run(method, p, out, 8, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetComplexityN(state.range(0));
}

void BM_KMeansOneRun(benchmark::State& state) { run(state, PHOPT_KCLUSTER::KMEANS); }
void BM_KMeansRestarts(benchmark::State& state) { run(state, PHOPT_KCLUSTER::KMEANS_ITER); }
BENCHMARK(BM_KMeansOneRun)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_KMeansRestarts)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
