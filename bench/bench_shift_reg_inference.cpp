// Shift-register inference on generated chains totalling about 10K and 100K registers: buses of 8
// bits with 5 taps of 10 registers, and one-bit delay lines of 1000 registers. The time covers the
// estimate, the trace, merging and conversion into orvshift_taps components; it grows about
// linearly with the register count.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>

#include "cdb_sgate_hierarchy.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "gen_sgate_chains.h"
#include "msg_post.h"
#include "opt_shift_reg_inference.h"
#include "rtl_family_info.h"

namespace {

void run(benchmark::State& state, GEN_SGATE_CHAINS shape) {
  const int registers = static_cast<int>(state.range(0));
  shape.buses = registers / (shape.width * shape.stages);
  cfg_set_value("infer_ignore_leave_reg_out_dsp_ram", "on");
  CMP_FACADE facade(static_cast<DEV_FAMILY_ENUM>(47));
  RTL_FAMILY_INFO family_info(static_cast<DEV_FAMILY_ENUM>(47));
  CDB_SGATE_HIERARCHY hierarchy;
  int created = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CDB_SGATE_NETLIST> netlist = gen_sgate_chains(shape);
    std::list<MSG_POST*> messages;
    OPT_SHIFT_REG_INFERENCE sr;
    state.ResumeTiming();
    sr.recognize_shift_registers(nullptr, netlist.get(), &facade, &hierarchy, &family_info, &messages, false, false);
    state.PauseTiming();
    created = sr.get_shift_registers_created();
    for (MSG_POST* m : messages) delete m;
    netlist.reset();
    state.ResumeTiming();
  }
  state.counters["registers"] = shape.buses * shape.width * shape.stages;
  state.counters["components"] = created;
  state.SetComplexityN(registers);
}

void BM_TappedBuses(benchmark::State& state) { run(state, GEN_SGATE_CHAINS{1, 8, 50, 10}); }
void BM_DelayLines(benchmark::State& state) { run(state, GEN_SGATE_CHAINS{1, 1, 1000, 1000}); }

}  // namespace

BENCHMARK(BM_TappedBuses)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_DelayLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
