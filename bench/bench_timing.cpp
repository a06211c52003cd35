// Timing engine cost on generated register-and-LUT timing graphs of about 10K, 100K and 1M nodes:
// a full setup analysis, and the incremental update after one local delay change (an interconnect
// edge in the middle of the logic, as after moving one load).
#include <benchmark/benchmark.h>

#include <climits>
#include <map>
#include <memory>

#include "tdc_setup_analysis.h"
#include "tdc_synthetic_graph.h"

namespace {

struct SUBJECT {
  std::unique_ptr<TDC_SYNTHETIC_GRAPH> graph;
  std::unique_ptr<TDC_SETUP_ANALYSIS> sta;
  uint32_t local_edge = 0;
};

// About 44 nodes per LUT of a layer (8 layers of 5-node LUTs, one 4-node register each).
SUBJECT& subject(int64_t nodes) {
  static std::map<int64_t, SUBJECT> s_cache;
  SUBJECT& s = s_cache[nodes];
  if (s.graph) return s;
  TDC_SYNTHETIC_GRAPH_OPTIONS o;
  o.m_layers = 8;
  o.m_luts_per_layer = static_cast<int>(nodes / 44);
  o.m_registers = o.m_luts_per_layer;
  o.m_clocks = 2;
  s.graph = tdc_build_synthetic_graph(o);
  s.sta = std::make_unique<TDC_SETUP_ANALYSIS>(s.graph->m_netlist.get(), &s.graph->m_constraints);
  s.sta->update();
  // The fanin edge of the most critical LUT input in the middle layers: a change there reaches the
  // endpoints and the worst slack.
  const auto& loads = s.graph->m_loads;
  auto wns = s.sta->get_wns_map();
  int best = INT_MAX;
  for (size_t i = loads.size() * 3 / 8; i < loads.size() * 5 / 8; ++i) {
    int m = s.sta->get_min_margin(loads[i], wns, true);
    if (m < best) {
      best = m;
      s.local_edge = (*s.graph->m_netlist->get_node(loads[i])->begin_fanin_edges())->get_id();
    }
  }
  return s;
}

void BM_TimingFullAnalysis(benchmark::State& state) {
  SUBJECT& s = subject(state.range(0));
  for (auto _ : state) {
    s.sta->request_full();
    s.sta->update();
  }
  state.counters["nodes"] = static_cast<double>(s.graph->m_netlist->get_live_node_count());
}

void BM_TimingIncrementalAfterLocalChange(benchmark::State& state) {
  SUBJECT& s = subject(state.range(0));
  TDB_NETLIST& nl = *s.graph->m_netlist;
  int base = nl.get_edge(s.local_edge)->get_delay(TDB_MAX_RISE);
  uint64_t retimed = 0, updates = 0;
  for (auto _ : state) {
    int d = base + ((updates & 1) ? 0 : 75);
    int q[4] = {d, d * 3 / 4, d, d * 3 / 4};
    nl.set_4_delays(s.local_edge, q);
    s.sta->update();
    retimed += s.sta->get_last_forward_count() + s.sta->get_last_backward_count();
    ++updates;
  }
  state.counters["nodes"] = static_cast<double>(nl.get_live_node_count());
  state.counters["retimed_per_update"] = updates ? static_cast<double>(retimed) / static_cast<double>(updates) : 0;
}

// Margin and per-domain value reads after an update, as the parallel loops of the optimiser make
// them (no lock: threads only read).
void BM_TimingMarginReads(benchmark::State& state) {
  static SUBJECT& s = subject(100000);
  static const auto wns = s.sta->get_wns_map();
  uint32_t count = s.graph->m_netlist->get_node_count();
  uint32_t id = static_cast<uint32_t>(state.thread_index()) * 7919u % count;
  long long sink = 0;
  TDC_SETUP_ANALYSIS::WNS_MAP values;
  for (auto _ : state) {
    sink += s.sta->get_min_margin(id, wns, true);
    s.sta->get_node_values(id, values);
    sink += static_cast<long long>(values.size());
    id = id + 1 == count ? 0 : id + 1;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_TimingMarginReads)->Threads(1)->Threads(4);
BENCHMARK(BM_TimingFullAnalysis)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimingIncrementalAfterLocalChange)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
