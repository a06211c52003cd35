// The shift-register pass on generated designs of long register chains in buses (8 chains a bus,
// one clock a bus): pass time, and registers and LABs before and after (LABs from placing the
// design before and after the conversion on the family-25 device).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_test_builder.h"
#include "cfg.h"
#include "dev_device.h"
#include "fio_file_system.h"
#include "fitcc_env.h"
#include "hdb_derived_option.h"
#include "phopt_amu.h"
#include "phopt_amu_design_upkeep.h"
#include "phopt_design.h"
#include "phopt_shiftreg.h"
#include "place_design.h"
#include "tdb_netlist.h"
#include "tdc_accessories.h"

namespace {

// Every bit has its own input, its own chain of `length` flip-flops and its own output, and the
// bits of a bus share one clock. `d` carries the output of the last flip-flop into the next, so 4
// buses of length 32 give 4 * 8 * 32 = 1024 registers.
std::unique_ptr<CDB_ATOM_NETLIST> chains_design(int buses, int length) {
  CDB_TEST_BUILDER b;
  for (int bus = 0; bus < buses; ++bus) {
    auto* clk = b.input("clk" + std::to_string(bus));
    for (int bit = 0; bit < 8; ++bit) {
      const std::string name = "bus" + std::to_string(bus) + "|b" + std::to_string(bit) + "_";
      CDB_ATOM_OTERM* d = CDB_TEST_BUILDER::out(b.input(name + "in"));
      for (int i = 0; i < length; ++i) d = CDB_TEST_BUILDER::out(b.ff(name + std::to_string(i), d, CDB_TEST_BUILDER::out(clk)));
      b.output(name + "out", d);
    }
  }
  return b.release();
}

size_t count(CDB_ATOM_NETLIST* n, CDB_ATOM_BASIC_TYPE t) {
  size_t k = 0;
  for (CDB_ATOM_NODE* a : n->nodes())
    if (a->get_basic_type() == t) ++k;
  return k;
}

// Times only the life of the pass object; building, both placements, counting and teardown run
// with the timer paused. The counters hold the values of the last iteration.
void BM_ShiftRegisterPass(benchmark::State& state) {
  const int buses = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  DMGR_UTILITY::set_current_device(25);
  HDB_DERIVED_OPTION::set_option("", 464, "on");
  // The MIF files go to a fresh folder of the system's temporary directory.
  char dir[] = "/tmp/bench_shiftreg_XXXXXX";
  // mkdtemp writes the chosen name over the X's, so `dir` must be a writable array and not a
  // pointer to a literal.
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  FIO_FILE_SYSTEM::set_project_directory(dir);
  size_t ff_before = 0, ff_after = 0, columns = 0, labs_before = 0, labs_after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FITCC_ENV::get()->set_atom_netlist(chains_design(buses, length));
    CDB_ATOM_NETLIST* n = FITCC_ENV::get()->get_atom_netlist();
    PLACE_SUMMARY s;
    std::string err;
    if (!place_netlist(n, place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    labs_before = s.labs;
    ff_before = count(n, CDB_BASIC_FF);
    TDB_NETLIST tdb;
    // `tdb` is local to the iteration, so the accessories' pointer to it has to be cleared before
    // the iteration ends.
    tdc_get_accessories()->set_tdb_netlist(&tdb);
    // The upkeep is built from the design that Init sets up, and PHOPT_AMU holds a raw pointer to
    // the upkeep. Teardown therefore goes in reverse: PHOPT_AMU, upkeep, design.
    PHOPT_DESIGN::Init(static_cast<PHOPT_STRATEGY_TYPE>(1));
    auto upkeep = std::make_unique<PHOPT_AMU_DESIGN_UPKEEP>(PHOPT_DESIGN::Get());
    PHOPT_AMU::Init(false, upkeep.get());
    state.ResumeTiming();
    {
      // The inner block destroys the pass before the timer pauses, so its destructor counts as
      // pass time, and before the objects set up above go away.
      PHOPT_SHIFTREG pass(nullptr, PHOPT_ALGORITHM_BASE::all_domains());
      pass.Run();
    }
    state.PauseTiming();
    PHOPT_AMU::Delete();
    upkeep.reset();
    PHOPT_DESIGN::Delete();
    tdc_get_accessories()->set_tdb_netlist(nullptr);
    ff_after = count(n, CDB_BASIC_FF);
    columns = count(n, CDB_BASIC_LUTRAM);
    // If this placement fails, the row still reports its time and register counts; labs_after
    // stays 0 and the label gives the reason.
    if (place_netlist(n, place_default_options(), PLACE_STAGE::LEGAL, &s, &err)) labs_after = s.labs;
    else state.SetLabel("placing the converted design: " + err);
    state.ResumeTiming();
  }
  // The project directory moves off the temporary folder before that folder is deleted.
  FIO_FILE_SYSTEM::set_project_directory(".");
  std::filesystem::remove_all(dir);
  state.counters["registers_before"] = static_cast<double>(ff_before);
  state.counters["registers_after"] = static_cast<double>(ff_after);
  state.counters["lutram_columns"] = static_cast<double>(columns);
  state.counters["labs_before"] = static_cast<double>(labs_before);
  state.counters["labs_after"] = static_cast<double>(labs_after);
}

}  // namespace

// Each pair is buses, then chain length: 1024, 4096, 25600 and 25600 registers. The last two
// differ only in shape, many short chains against fewer long ones.
BENCHMARK(BM_ShiftRegisterPass)
    ->Args({4, 32})
    ->Args({8, 64})
    ->Args({32, 100})
    ->Args({16, 200})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
