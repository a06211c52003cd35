// Candidate locations of the duplication and move generators: the nearest-LAB scan over square LAB
// grids of growing size (rate in LABs scanned, candidates per atom) and the point generator of a
// driver outside LABs whose fanin sources spread over growing boxes (points per driver stay bounded).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cdb_test_builder.h"
#include "fitcc_env.h"
#include "fmain_placer_facade.h"
#include "phopt_cluster_gen.h"
#include "phopt_design.h"
#include "phopt_loc_gen.h"
#include "place_lab_manager.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {

// A fresh design in the fitter environment with a LAB manager of side x side LABs at cells
// (1 + i, 1 + j); the design model is built on it. The environment is dropped with the object.
class DESIGN {
 public:
  explicit DESIGN(int side) {
    tdc_get_accessories()->set_tdb_netlist(&m_tdb);
    auto mgr = std::make_unique<HOST_LAB_MANAGER>(FITCC_ENV::get()->get_atom_netlist());
    m_mgr = mgr.get();
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) m_mgr->add_lab(1 + i, 1 + j);
    FMAIN_ENV::install_placer_facade(std::make_unique<FMAIN_PLACER_FACADE>(std::move(mgr), 1));
  }
  ~DESIGN() {
    PHOPT_DESIGN::Delete();
    FMAIN_ENV::install_placer_facade(nullptr);
    tdc_get_accessories()->set_tdb_netlist(nullptr);
    FITCC_ENV::reset();
  }
  void init() { PHOPT_DESIGN::Init(PHOPT_STRATEGY_POST_QUENCH); }

  TDB_NETLIST m_tdb;
  HOST_LAB_MANAGER* m_mgr = nullptr;
  CDB_TEST_BUILDER b{FITCC_ENV::get()->get_atom_netlist()};
};

void BM_ClusterGenScan(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  DESIGN d(side);
  CDB_ATOM_NODE* atom = d.b.lut("a", {d.b.out(d.b.input("i"))}, 0x2);
  const int centre = (side / 2) * side + side / 2;
  d.m_mgr->add_atom_to_lab(atom, centre, 0, 0);
  float x = 0, y = 0;
  d.m_mgr->get_lab_location(centre, &x, &y);
  d.b.place(atom, x, y);
  d.init();
  size_t candidates = 0;
  for (auto _ : state) {
    PHOPT_CLUSTER_GEN gen(atom, nullptr);
    candidates = gen.get_candidates().size();
    benchmark::DoNotOptimize(candidates);
  }
  state.counters["labs"] = benchmark::Counter(static_cast<double>(side) * side, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_ClusterGenScan)->Arg(20)->Arg(50)->Arg(90);

void BM_LocGenPoints(benchmark::State& state) {
  const int spread = static_cast<int>(state.range(0));
  DESIGN d(0);
  std::vector<CDB_ATOM_OTERM*> ins;
  for (int i = 0; i < 4; ++i) {
    CDB_ATOM_NODE* s = d.b.lut("s" + std::to_string(i), {d.b.out(d.b.input("i" + std::to_string(i)))}, 0x2);
    d.b.place(s, static_cast<float>(12 + (i % 2) * spread), static_cast<float>(12 + (i / 2) * spread));
    ins.push_back(d.b.out(s));
  }
  CDB_ATOM_NODE* drv = d.b.lut("d", ins, 0x6996);
  CDB_ATOM_NODE* load = d.b.lut("l", {d.b.out(drv)}, 0x2);
  d.b.place(load, 12.0f, 12.0f);
  d.init();
  size_t points = 0;
  for (auto _ : state) {
    PHOPT_LOC_GEN gen(d.b.out(drv), load->get_input_term_by_type(DB_DATAA));
    points = 0;
    int x = 0, y = 0;
    while (gen.next_loc(&x, &y)) ++points;
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_LocGenPoints)->Arg(2)->Arg(20)->Arg(80);

}  // namespace
