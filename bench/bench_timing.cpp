// Timing engine cost on generated register-and-LUT timing graphs of about 10K, 100K and 1M nodes
// (eight LUT layers between registers: tens of levels): a full setup analysis on 1, 4 and 8 threads, a
// plain forward and backward pass over the same graph held in flat arrays (the floor a full
// analysis is measured against), and the incremental update after one local delay change (an
// interconnect edge in the middle of the logic, as after moving one load) or one random one. The
// full analysis rows also give the heap the analysis holds per node after one full analysis and
// after a repeated one.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "tdc_setup_analysis.h"
#include "tdc_synthetic_graph.h"

namespace {

struct SUBJECT {
  std::unique_ptr<TDC_SYNTHETIC_GRAPH> graph;
  std::unique_ptr<TDC_SETUP_ANALYSIS> sta;
  uint32_t local_edge = 0;
  double bytes_per_node = 0;  // heap the analysis holds after its first update, per live node
  double repeat_bytes_per_node = 0;  // the same after a second full analysis (it keeps its graph copy)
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
  auto heap = [] {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // in use: small blocks and mapped ones
  };
  const size_t before = heap();
  s.sta = std::make_unique<TDC_SETUP_ANALYSIS>(s.graph->m_netlist.get(), &s.graph->m_constraints);
  s.sta->update();
  s.bytes_per_node = static_cast<double>(heap() - before) / s.graph->m_netlist->get_live_node_count();
  s.sta->request_full();
  s.sta->update();
  s.repeat_bytes_per_node = static_cast<double>(heap() - before) / s.graph->m_netlist->get_live_node_count();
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
  s.sta->set_thread_count(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    s.sta->request_full();
    s.sta->update();
  }
  s.sta->set_thread_count(0);
  state.counters["bytes_per_node"] = s.bytes_per_node;
  state.counters["repeat_bytes_per_node"] = s.repeat_bytes_per_node;
  state.counters["nodes"] = static_cast<double>(s.graph->m_netlist->get_live_node_count());
  state.counters["edges"] = static_cast<double>(s.graph->m_netlist->get_live_edge_count());
}

// One clock's arrival (max) forward and required time (min) backward over the same graph as flat
// arrays in level order: no clocks, domains or endpoint bookkeeping. Every edge of the netlist takes
// part: a data edge into a keeper (a capture) gives its source a fixed required time.
void BM_TimingFlatPass(benchmark::State& state) {
  SUBJECT& s = subject(state.range(0));
  const TDB_NETLIST& nl = *s.graph->m_netlist;
  const uint32_t count = nl.get_node_count();
  // Level edges by node in a topological order; captures apart (they end a path).
  std::vector<uint32_t> begin(count + 1, 0), src, indeg(count, 0), order, capture_src;
  std::vector<int> delay, capture_delay;
  std::vector<std::vector<uint32_t>> out(count);
  for (uint32_t id = 0; id < count; ++id) {
    begin[id] = static_cast<uint32_t>(src.size());
    const TDB_NODE* n = nl.get_node(id);
    if (!n) continue;
    for (auto it = n->begin_fanin_edges(); !it.at_end(); ++it) {
      if (n->is_keeper() && (*it)->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK) {
        capture_src.push_back((*it)->get_src_id());
        capture_delay.push_back((*it)->get_max_delay());
        continue;
      }
      src.push_back((*it)->get_src_id());
      delay.push_back((*it)->get_max_delay());
      out[(*it)->get_src_id()].push_back(id);
      ++indeg[id];
    }
  }
  begin[count] = static_cast<uint32_t>(src.size());
  for (uint32_t id = 0; id < count; ++id)
    if (nl.get_node(id) && indeg[id] == 0) order.push_back(id);
  for (size_t i = 0; i < order.size(); ++i)
    for (uint32_t v : out[order[i]])
      if (--indeg[v] == 0) order.push_back(v);
  out.clear();
  // The pass reads fanin ranges forward and the same ranges backward (a required time is pushed
  // to the sources), as a compact graph would.
  std::vector<int64_t> arr(count), req(count);
  for (auto _ : state) {
    for (uint32_t v : order) {
      int64_t a = 0;
      for (uint32_t i = begin[v]; i < begin[v + 1]; ++i) a = std::max(a, arr[src[i]] + delay[i]);
      arr[v] = a;
    }
    std::fill(req.begin(), req.end(), INT64_MAX);
    for (size_t i = 0; i < capture_src.size(); ++i)
      req[capture_src[i]] = std::min(req[capture_src[i]], int64_t{2000} - capture_delay[i]);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      uint32_t v = *it;
      int64_t r = req[v] == INT64_MAX ? 2000 : req[v];
      for (uint32_t i = begin[v]; i < begin[v + 1]; ++i) req[src[i]] = std::min(req[src[i]], r - delay[i]);
    }
    benchmark::DoNotOptimize(arr.data());
    benchmark::DoNotOptimize(req.data());
  }
  state.counters["nodes"] = static_cast<double>(nl.get_live_node_count());
  state.counters["edges"] = static_cast<double>(src.size() + capture_src.size());
}

// One random interconnect edge's delay changes, then goes back: the share of the graph re-timed.
void BM_TimingIncrementalAfterRandomEdit(benchmark::State& state) {
  SUBJECT& s = subject(state.range(0));
  TDB_NETLIST& nl = *s.graph->m_netlist;
  const auto& loads = s.graph->m_loads;
  std::mt19937 rng(7);
  uint64_t retimed = 0, updates = 0;
  for (auto _ : state) {
    const TDB_NODE* load = nl.get_node(loads[rng() % loads.size()]);
    uint32_t edge = (*load->begin_fanin_edges())->get_id();
    int before[4], up[4];
    nl.get_edge(edge)->get_4_delays(before);
    std::copy(before, before + 4, up);
    up[TDB_MAX_RISE] += 150;
    up[TDB_MAX_FALL] += 150;
    nl.set_4_delays(edge, up);
    s.sta->update();
    retimed += s.sta->get_last_forward_count() + s.sta->get_last_backward_count();
    nl.set_4_delays(edge, before);
    s.sta->update();
    ++updates;
  }
  double nodes = nl.get_live_node_count();
  state.counters["nodes"] = nodes;
  state.counters["retimed_share"] = updates ? static_cast<double>(retimed) / static_cast<double>(updates) / nodes : 0;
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

// A full analysis after one structural edit (a LUT input's edge deleted and made again, its delays
// restored), against a repeated one over a standing structure (BM_TimingFullAnalysis).
void BM_TimingFullAfterStructuralEdit(benchmark::State& state) {
  SUBJECT& s = subject(state.range(0));
  TDB_NETLIST& nl = *s.graph->m_netlist;
  const auto& loads = s.graph->m_loads;
  std::mt19937 rng(5);
  s.sta->set_thread_count(1);
  for (auto _ : state) {
    state.PauseTiming();
    const uint32_t load = loads[rng() % loads.size()];
    const TDB_EDGE* e = *nl.get_node(load)->begin_fanin_edges();
    const uint32_t src = e->get_src_id(), kind = e->get_kind();
    const int input = e->deprecated_get_input_type();
    int delays[4];
    e->get_4_delays(delays);
    nl.delete_edge(e->get_id());
    nl.set_4_delays(nl.create_edge(src, load, kind, input)->get_id(), delays);
    state.ResumeTiming();
    s.sta->request_full();
    s.sta->update();
  }
  s.sta->set_thread_count(0);
  state.counters["nodes"] = static_cast<double>(nl.get_live_node_count());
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
BENCHMARK(BM_TimingFullAnalysis)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({100000, 4})
    ->Args({100000, 8})
    ->Args({1000000, 1})
    ->Args({1000000, 4})
    ->Args({1000000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TimingFullAfterStructuralEdit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TimingFlatPass)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimingIncrementalAfterRandomEdit)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimingIncrementalAfterLocalChange)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
