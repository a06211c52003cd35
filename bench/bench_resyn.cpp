// Logic resynthesis per cone on generated netlists of 10K and 100K atoms: every combinational LUT
// in turn is a root; its cone is grown, decomposed by timing-weighted division and evaluated
// (without a timing map, so every input reads as equally critical). Rate in cones per second; the
// counters give the cones built and the largest cone function in BDD nodes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "dev_device.h"
#include "fitcc_env.h"
#include "gen_atom_netlist.h"
#include "phopt_design.h"
#include "phopt_resyn.h"
#include "phopt_resyn_soln.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {

void BM_ResynPerCone(benchmark::State& state) {
  TDB_NETLIST tdb;
  tdc_get_accessories()->set_tdb_netlist(&tdb);
  FITCC_ENV::get()->set_atom_netlist(gen_atom_netlist(static_cast<size_t>(state.range(0))));
  DMGR_UTILITY::set_current_device(25);
  PHOPT_DESIGN::Init(PHOPT_STRATEGY_POST_QUENCH);
  std::vector<CDB_ATOM_NODE*> luts;
  CDB_ATOM_NETLIST* netlist = FITCC_ENV::get()->get_atom_netlist();
  for (size_t i = 0; i < netlist->get_atom_list_size(); ++i) {
    CDB_ATOM_NODE* a = netlist->get_atom_list_entry(i);
    if (a && a->is_lcell_comb()) luts.push_back(a);
  }
  {
    PHOPT_RESYN engine(-1, false);
    size_t next = 0;
    for (auto _ : state) {
      PHOPT_SOLN* soln = engine.resyn_node(luts[next++ % luts.size()], nullptr);
      benchmark::DoNotOptimize(soln);
      delete soln;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["cones_built"] = engine.get_stats().m_expanded;
    state.counters["bdd_nodes_max"] = engine.get_stats().m_bdd_nodes_max;
  }
  PHOPT_DESIGN::Delete();
  tdc_get_accessories()->set_tdb_netlist(nullptr);
  FITCC_ENV::reset();
}
BENCHMARK(BM_ResynPerCone)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
