// The retiming pass after quench on generated pipelines with unbalanced stages (stages of 8 and 2
// LUT levels) of about 10K and 100K atoms, on one thread and on eight. Each iteration retimes a
// freshly built design; building and timing it are not measured. The full refresh of the candidate
// list (every flop costed, classified and sorted), the part of an iteration that runs in parallel
// loops, is measured on its own.
#include <benchmark/benchmark.h>

#include <climits>
#include <memory>
#include <vector>

#include "cdb_test_builder.h"
#include "cfg.h"
#include "dev_device.h"
#include "fitcc_env.h"
#include "gen_pipeline_netlist.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_design.h"
#include "phopt_retime.h"
#include "put_processor_manager.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {

// One generated pipeline with its timing, design model and editing singleton, for one iteration.
class PIPELINE_DESIGN {
 public:
  explicit PIPELINE_DESIGN(int atoms) {
    tdc_get_accessories()->set_tdb_netlist(&m_tdb);
    GEN_PIPELINE_PARAMS p;
    p.depths = {8, 2};
    p.lanes = atoms / 15;  // atoms of one lane: 10 LUTs, 3 flops, an input and an output
    CDB_TEST_BUILDER b;
    gen_pipeline_netlist(b, p);
    FITCC_ENV::get()->set_atom_netlist(b.release());
    PHOPT_DESIGN::Init(PHOPT_STRATEGY_POST_QUENCH);
    m_upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
    PHOPT_AMU::Init(false, m_upkeep.get());
  }
  ~PIPELINE_DESIGN() {
    PHOPT_AMU::Delete();
    m_upkeep.reset();
    PHOPT_DESIGN::Delete();
    tdc_get_accessories()->set_tdb_netlist(nullptr);
    FITCC_ENV::reset();
  }
  PIPELINE_DESIGN(const PIPELINE_DESIGN&) = delete;
  PIPELINE_DESIGN& operator=(const PIPELINE_DESIGN&) = delete;
  static int cost() { return PHOPT_TDB_API::get_wns_cost(PHOPT_DESIGN::Get()->get_tdb_api()->get_wns_map()); }

 private:
  TDB_NETLIST m_tdb;
  std::unique_ptr<PHOPT_AMU_DESIGN_UPKEEP> m_upkeep;
};

void set_up(int threads) {
  cfg_set_value("tdc_clock_period", "2500");
  cfg_set_value("phopt_run_late_retime", "on");
  cfg_set_value("phopt_run_multi_thread", threads > 1 ? "on" : "off");
  PUT_PROCESSOR_MANAGER::set_max_threads(threads);
  DMGR_UTILITY::set_current_device(25);
}

void tear_down() {
  PUT_PROCESSOR_MANAGER::set_max_threads(0);
  DMGR_UTILITY::clear_current_device();
}

// The whole pass.
void BM_RetimePass(benchmark::State& state) {
  set_up(static_cast<int>(state.range(1)));
  unsigned tried = 0, succeeded = 0;
  int cost_before = 0, cost_after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      PIPELINE_DESIGN design(static_cast<int>(state.range(0)));
      cost_before = PIPELINE_DESIGN::cost();
      PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
      state.ResumeTiming();
      pass.Run();
      state.PauseTiming();
      tried = pass.m_moves_tried;
      succeeded = pass.m_moves_succeeded;
      cost_after = PIPELINE_DESIGN::cost();
    }
    state.ResumeTiming();
  }
  state.counters["tried"] = tried;
  state.counters["succeeded"] = succeeded;
  state.counters["cost_before"] = cost_before;
  state.counters["cost_after"] = cost_after;
  tear_down();
}

// The parallel part of an iteration after a move that changed the worst slack: every flop costed
// again, classified and sorted into the candidate list.
void BM_RetimeFullRefresh(benchmark::State& state) {
  set_up(static_cast<int>(state.range(1)));
  {
    PIPELINE_DESIGN design(static_cast<int>(state.range(0)));
    PHOPT_RETIME pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
    pass.Init();
    pass.m_wns_map = PHOPT_DESIGN::Get()->get_tdb_api()->get_wns_map();
    PHOPT_RTM_FLOP_MGR* mgr = pass.get_flop_mgr();
    mgr->CollectFlops(100, INT_MAX, 0);
    std::vector<PHOPT_RTM_FLOP*> list;
    for (auto _ : state) mgr->GetRetimeFlops(list, pass.m_wns_map, 0, true, true, 0);
    state.counters["flops"] = static_cast<double>(mgr->get_slot_count());
    pass.UnInit();
  }
  tear_down();
}

}  // namespace

BENCHMARK(BM_RetimePass)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RetimeFullRefresh)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond);
