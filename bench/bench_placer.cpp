// Placement time of generated designs (early placement, clustering, legalisation, annealing and
// routes) on the largest family's device, and the time to build the placer's problem from the
// netlist alone (linear in the nets' fanout: the high-fanout nets reach 5 % of the LUTs). Each placement is checked legal, and the wire length of a
// random legal placement of the same design is the baseline it is compared with; a placement that
// fails, is not legal, or whose baseline cannot be made stops the benchmark with the reason.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench_design_generator.h"
#include "cdb_test_builder.h"
#include "dev_device.h"
#include "gen_layered_design.h"
#include "place_netlist_problem.h"
#include "place_design.h"
#include "place_memo.h"

namespace {

std::unique_ptr<CDB_ATOM_NETLIST> design(int atoms) {
  BENCH_DESIGN_PARAMS p;
  p.luts = atoms * 6 / 10;
  p.ffs = atoms - p.luts;
  p.clock_domains = 4;
  p.high_fanout_nets = 8;
  p.carry_chains = p.luts / 500;
  p.dsps = 16;
  return bench_generate_design(p);
}

void BM_BuildProblem(benchmark::State& state) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = design(static_cast<int>(state.range(0)));
  size_t pins = 0;
  for (auto _ : state) {
    PLACE_NETLIST_PROBLEM np;
    place_build_problem(n.get(), &np);
    pins = 0;
    for (const PLACE_NET& net : np.problem.nets) pins += net.atoms.size();
    benchmark::DoNotOptimize(pins);
  }
  state.counters["atoms"] = static_cast<double>(n->get_atom_count());
  state.counters["net_pins"] = static_cast<double>(pins);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n->get_atom_count()));
}

void BM_PlaceDesign(benchmark::State& state) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = design(static_cast<int>(state.range(0)));
  DMGR_UTILITY::set_current_device(56);
  long long wl = 0;
  size_t labs = 0;
  for (auto _ : state) {
    PLACE_MEMO::get().clear();  // every iteration places, none takes the kept placement
    PLACE_SUMMARY s;
    std::string err;
    if (!place_netlist(n.get(), place_default_options(), PLACE_STAGE::ROUTED, &s, &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    wl = s.wire_length;
    labs = s.labs;
    state.PauseTiming();
    if (!place_all_labs_legal(&err)) {
      state.SkipWithError(("placement not legal: " + err).c_str());
      return;
    }
    state.ResumeTiming();
  }
  std::string err;
  const long long random_wl = place_random_wire_length(n.get(), place_default_options().seed, &err);
  if (random_wl < 0) {
    state.SkipWithError(("random baseline failed: " + err).c_str());
    return;
  }
  state.counters["atoms"] = static_cast<double>(n->get_atom_count());
  state.counters["labs"] = static_cast<double>(labs);
  state.counters["wire_length"] = static_cast<double>(wl);
  state.counters["random_wire_length"] = static_cast<double>(random_wl);
  state.counters["vs_random"] = static_cast<double>(wl) / static_cast<double>(random_wl);
}

// Re-placement after an edit of 1 % of the LUTs (each gets a new LUT reading it and a flip-flop):
// the design placed LEGAL once, then each iteration edits and continues to LEGAL, which keeps the
// unchanged atoms where they are. Checked legal; `kept` is the share of the atoms that kept their
// location, `full_ms` the time of the first, full placement; `wire_length` that of the last
// re-placement, `full_wire_length` that of the full placement.
void BM_ReplaceEdited(benchmark::State& state) {
  std::unique_ptr<CDB_ATOM_NETLIST> n = design(static_cast<int>(state.range(0)));
  DMGR_UTILITY::set_current_device(56);
  PLACE_MEMO::get().clear();
  std::string err;
  const auto t0 = std::chrono::steady_clock::now();
  if (!place_netlist(n.get(), place_default_options(), PLACE_STAGE::LEGAL, nullptr, &err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  const double full_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const long long full_wl = place_installed_wire_length(n.get());
  std::vector<CDB_ATOM_NODE*> luts;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (a->is_lcell_comb()) luts.push_back(a);
  CDB_ATOM_NODE* clk = nullptr;
  for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL))
    if (a->is_ff()) {
      clk = a;
      break;
    }
  if (!clk || luts.empty()) {
    state.SkipWithError("design without LUTs or flip-flops");
    return;
  }
  CDB_ATOM_OTERM* clock = clk->get_input_term_by_type(DB_CLOCK)->get_source();
  CDB_TEST_BUILDER b(n.get());
  size_t edits = 0, kept = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::map<const CDB_ATOM_NODE*, unsigned> before;
    for (CDB_ATOM_NODE* a : n->nodes(CDB_TRAVERSE::HIERARCHICAL)) before[a] = a->get_location_index();
    for (size_t i = 0; i < luts.size() / 100; ++i, ++edits) {
      CDB_ATOM_OTERM* src = luts[(edits * 7919) % luts.size()]->get_output_term_by_type(DB_COMB_OUT);
      CDB_ATOM_NODE* l = b.lut("edit_lut_" + std::to_string(edits), {src}, 0x1);
      b.ff("edit_ff_" + std::to_string(edits), CDB_TEST_BUILDER::out(l), clock);
    }
    state.ResumeTiming();
    if (!place_netlist_continue(n.get(), place_default_options(), PLACE_STAGE::LEGAL, nullptr, &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    state.PauseTiming();
    if (!place_all_labs_legal(&err)) {
      state.SkipWithError(("placement not legal: " + err).c_str());
      return;
    }
    kept = total = 0;
    for (auto [a, gid] : before) total += 1, kept += a->get_location_index() == gid;
    state.ResumeTiming();
  }
  state.counters["atoms"] = static_cast<double>(n->get_atom_count());
  state.counters["kept"] = total ? static_cast<double>(kept) / static_cast<double>(total) : 0.0;
  state.counters["full_ms"] = full_ms;
  state.counters["full_wire_length"] = static_cast<double>(full_wl);
  state.counters["wire_length"] = static_cast<double>(place_installed_wire_length(n.get()));
}

// The placer's stages one by one on a generated design of bounded depth and local connectivity, on
// family 25's device for that size (the largest from half a million atoms): milliseconds per stage,
// the annealing's moves and nanoseconds per move, so that the stages' growth with the design shows.
void BM_PlaceStages(benchmark::State& state) {
  GEN_LAYERED_PARAMS gp;
  gp.atoms = static_cast<int>(state.range(0));
  std::unique_ptr<CDB_ATOM_NETLIST> n = gen_layered_design(gp);
  DMGR_UTILITY::set_current_device(25, state.range(0) >= 500000 ? 25003 : 25001);
  const FITCC_DEVICE& grid = *DMGR_UTILITY::get_current_device()->get_fitcc_device();
  PLACE_NETLIST_PROBLEM np;
  place_build_problem(n.get(), &np);
  PLACE_OPTIONS o = place_default_options();
  o.lab_opts.m_max_lab_inputs = grid.get_family_info().lab_input_lines;
  std::map<std::string, double> ms;
  long long moves = 0, wl = 0;
  size_t labs = 0;
  for (auto _ : state) {
    PLACE_ENGINE engine(np.problem, grid, o);
    PLACE_RESULT r;
    auto stage = [&](const char* name, auto&& body) {
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = body();
      ms[name] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      return ok;
    };
    if (!stage("early_ms", [&] { return engine.early_place(&r); }) || !stage("cluster_ms", [&] { return engine.cluster(&r); }) ||
        !stage("legalise_ms", [&] { return engine.legalise(&r); })) {
      state.SkipWithError(engine.error().c_str());
      return;
    }
    stage("refine_ms", [&] { engine.refine(&r); return true; });
    stage("route_ms", [&] { engine.route(&r); return true; });
    moves = engine.refine_moves();
    wl = place_wire_length(np.problem, r);
    labs = r.labs.size();
  }
  const double iters = static_cast<double>(state.iterations());
  for (const auto& [name, v] : ms) state.counters[name] = v / iters;
  state.counters["atoms"] = static_cast<double>(n->get_atom_count());
  state.counters["labs"] = static_cast<double>(labs);
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["ns_per_move"] = moves ? ms["refine_ms"] / iters * 1e6 / static_cast<double>(moves) : 0.0;
  state.counters["wire_length"] = static_cast<double>(wl);
}

}  // namespace

BENCHMARK(BM_BuildProblem)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceDesign)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReplaceEdited)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PlaceStages)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
