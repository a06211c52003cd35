// Memory inference as memrec-host runs it (synchronous-RAM search, RAM recognition with a candidate
// vector, every candidate marked for a memory block, conversion into orvsyncram components, the
// uninferred-RAM summary) on generated designs of 10, 100 and 1,000 RAMs of growing width.
#include <benchmark/benchmark.h>

#include <list>
#include <memory>
#include <vector>

#include "basex_elaborate_info.h"
#include "cmp_facade.h"
#include "gen_ram_netlist.h"
#include "infer_ram_block_candidate.h"
#include "infer_ram_inference.h"
#include "rtl_family_info.h"

namespace {

void BM_RamInference(benchmark::State& state) {
  const int rams = static_cast<int>(state.range(0));
  int created = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CDB_SGATE_NETLIST> netlist = gen_ram_netlist(rams);
    RTL_FAMILY_INFO family(45);
    CMP_FACADE facade(45);
    BASEX_ELABORATE_INFO elab;
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
    std::list<MSG_POST*> messages;
    state.ResumeTiming();
    std::unique_ptr<OPT_RAM_AI> ai(infer_create_ram_inferencer());
    ai->set_vec_of_block_ram_candidates(&candidates);
    ai->find_sync_ram(&elab, netlist.get(), &facade, netlist->get_hierarchy(), &family);
    ai->infer_ram_blocks(&elab, netlist.get(), &facade, netlist->get_hierarchy(), &family, &messages, false);
    opt_mark_all_candidates_for_ram(candidates);
    opt_convert_candidates(candidates);
    opt_report_uninferred_rams(*ai->get_uninferred_ram_msg_list());
    created = ai->get_vrfx_ram_blocks_created();
    state.PauseTiming();
    for (MSG_POST* m : messages) delete m;
    netlist.reset();
    state.ResumeTiming();
  }
  state.counters["rams"] = rams;
  state.counters["components"] = created;
}

BENCHMARK(BM_RamInference)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
