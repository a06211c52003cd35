// The retiming flop manager on generated designs of growing size: collecting the flops and building
// the costed, sorted candidate list, on one thread and on eight (the same list either way).
#include <benchmark/benchmark.h>

#include <climits>
#include <memory>
#include <vector>

#include "bench_design_generator.h"
#include "cfg.h"
#include "fitcc_env.h"
#include "phopt_design.h"
#include "phopt_rtm_flop_mgr.h"
#include "put_processor_manager.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {

// Measures a flop manager's whole life, from construction through collection and listing to its
// release, against one design that stays installed for the run. The netlist, thread settings and
// design model are global state, set up before the loop and taken down after it.
void BM_RtmCollectAndList(benchmark::State& state) {
  const int luts = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  TDB_NETLIST tdb;
  tdc_get_accessories()->set_tdb_netlist(&tdb);
  BENCH_DESIGN_PARAMS p;
  p.luts = luts;
  // Half as many flops as LUTs: 2000 LUTs give 1000 flops, which is also the item count of one
  // iteration.
  p.ffs = luts / 2;
  FITCC_ENV::get()->set_atom_netlist(bench_generate_design(p));
  cfg_set_value("phopt_run_multi_thread", threads > 1 ? "on" : "off");
  PUT_PROCESSOR_MANAGER::set_max_threads(threads);
  PHOPT_DESIGN::Init(PHOPT_STRATEGY_POST_QUENCH);
  // Taken once, so every iteration costs the flops against the same slack map.
  const PHOPT_WNS_MAP map = PHOPT_DESIGN::Get()->get_tdb_api()->get_wns_map();
  size_t listed = 0;
  for (auto _ : state) {
    // A new manager each time makes every pass collect from scratch instead of reusing an earlier
    // list.
    PHOPT_RTM_FLOP_MGR mgr(TDC_INCR_WNS_DOMAIN::no_domain(), 3, 0);
    mgr.Init();
    mgr.CollectFlops(100, INT_MAX, 0);
    std::vector<PHOPT_RTM_FLOP*> list;
    mgr.GetRetimeFlops(list, map, 0, true, true, 0);
    listed = list.size();
    mgr.UnInit();
  }
  state.counters["flops"] = static_cast<double>(p.ffs);
  state.counters["listed"] = static_cast<double>(listed);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * p.ffs);
  PHOPT_DESIGN::Delete();
  // The accessories hold a pointer to the local tdb, which must be cleared before this function
  // returns or it would dangle.
  tdc_get_accessories()->set_tdb_netlist(nullptr);
  FITCC_ENV::reset();
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
}

}  // namespace

BENCHMARK(BM_RtmCollectAndList)
    ->Args({2000, 1})
    ->Args({2000, 8})
    ->Args({20000, 1})
    ->Args({20000, 8})
    ->Unit(benchmark::kMillisecond);
