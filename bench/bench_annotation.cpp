// Delay annotation cost on generated placed designs: the whole-design pass (one estimate per
// interconnect edge, run at set-up and on every full update) and the per-atom passes after an edit,
// plus the catch-up update that follows one edit.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_design_generator.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "fitcc_env.h"
#include "phopt_anno.h"
#include "phopt_design.h"
#include "phopt_tdb_api.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {

// One design model over a generated design of `luts` LUTs, atoms spread over a 40 x 40 grid.
std::vector<CDB_ATOM_NODE*>& setup(int luts) {
  static int s_luts = -1;
  static std::vector<CDB_ATOM_NODE*> s_atoms;
  if (s_luts == luts) return s_atoms;
  PHOPT_DESIGN::Delete();
  BENCH_DESIGN_PARAMS p;
  p.luts = luts;
  p.ffs = luts / 2;
  FITCC_ENV::get()->set_atom_netlist(bench_generate_design(p));
  s_atoms.clear();
  unsigned k = 0;
  for (CDB_ATOM_NODE* atom : FITCC_ENV::get()->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    atom->set_eplace_location(static_cast<float>((k * 7) % 40), static_cast<float>((k * 13) % 40));
    ++k;
    if (atom->is_lcell_comb()) s_atoms.push_back(atom);
  }
  tdc_get_accessories()->create_tdb_netlist();
  PHOPT_DESIGN::Init(PHOPT_STRATEGY_POST_QUENCH);
  s_luts = luts;
  return s_atoms;
}

void BM_AnnotateWholeDesign(benchmark::State& state) {
  setup(static_cast<int>(state.range(0)));
  PHOPT_ANNO* anno = PHOPT_DESIGN::Get()->get_tdb_api()->get_anno();
  for (auto _ : state) benchmark::DoNotOptimize(anno->annotate_edge_delays());
  const TDB_NETLIST* tdb = PHOPT_DESIGN::Get()->get_tdb_api()->get_tdb_netlist();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tdb->get_live_edge_count()));
}

// Moves the next LUT one column and annotates its edges; with `update`, the timing catch-up too.
void annotate_one_atom(benchmark::State& state, bool update) {
  std::vector<CDB_ATOM_NODE*>& atoms = setup(static_cast<int>(state.range(0)));
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  size_t i = 0;
  for (auto _ : state) {
    CDB_ATOM_NODE* atom = atoms[(i++ * 104729) % atoms.size()];
    atom->set_eplace_location(atom->get_eplace_x() + 1, atom->get_eplace_y());
    api->annotate_edge_delays(atom);
    if (update) benchmark::DoNotOptimize(api->get_wns_map());
  }
}

void BM_AnnotateOneAtom(benchmark::State& state) { annotate_one_atom(state, false); }
void BM_AnnotateOneAtomAndUpdate(benchmark::State& state) { annotate_one_atom(state, true); }

BENCHMARK(BM_AnnotateWholeDesign)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnotateOneAtom)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnnotateOneAtomAndUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
