// ROM inference cost against the number of ROM slices: N registered ROMs of 8 bits by 64 words on
// separate addresses (8N constant-data multiplexers), inferred and converted at once into the
// synchronous memory with their MIF files. Grouping compares each slice with those not yet grouped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include "basex_elaborate_info.h"
#include "cdb_sgate_netlist.h"
#include "cfg.h"
#include "cmp_facade.h"
#include "fio_file_system.h"
#include "msg_post.h"
#include "opt_rom_inference.h"
#include "rtl_family_info.h"
#include "sgate_test_builder.h"

namespace {

// Times ROM inference alone on a freshly built gate netlist. The builder wires each output bit as
// a multiplexer over constant data followed by a flip-flop on the one shared clock, and the
// benchmark hands that netlist to a new inferencer in every iteration. Construction, the check of
// the converted count and the freeing of messages run with the timer paused.
std::unique_ptr<CDB_SGATE_NETLIST> rom_design(int roms) {
  auto netlist = std::make_unique<CDB_SGATE_NETLIST>();
  SGATE_TEST_BUILDER b(netlist.get());
  netlist->get_hierarchy()->set_instance_name(b.name("top"));
  b.name("top")->set_source_component_name("top");
  SGATE_SIG clk = b.input("clk");
  for (int r = 0; r < roms; ++r) {
    std::vector<SGATE_SIG> a = b.input_bus("a" + std::to_string(r), 6);
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<SGATE_SIG> data;
      // Since 31 % 5 is 1, the bits repeat every five addresses: for bit 0 of ROM 0, k = 0 and 1
      // give 0 and 1 (vcc), k = 2 to 4 give 2 to 4 (gnd).
      for (int k = 0; k < 64; ++k) data.push_back((k * 31 + bit * 7 + r) % 5 < 2 ? SGATE_SIG::vcc() : SGATE_SIG::gnd());
      CDB_SGATE_OPERATOR* m = b.op_mux(a, data, "rom" + std::to_string(r) + "_" + std::to_string(bit));
      b.output("q" + std::to_string(r) + "_" + std::to_string(bit), b.dff(m->get_oterm(0), clk));
    }
  }
  return netlist;
}

void BM_RomInference(benchmark::State& state) {
  static const std::string s_dir = [] {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bench_rom_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  FIO_FILE_SYSTEM::set_project_directory(s_dir);
  const int roms = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CDB_SGATE_NETLIST> netlist = rom_design(roms);
    RTL_FAMILY_INFO info(45);
    CMP_FACADE facade(45);
    BASEX_ELABORATE_INFO elab;
    std::list<MSG_POST*> messages;
    std::unique_ptr<OPT_ROM_AI> rom{infer_create_rom_inferencer()};
    state.ResumeTiming();
    rom->infer_rom(&elab, netlist.get(), &facade, netlist->get_hierarchy(), &info, &messages);
    state.PauseTiming();
    // There is no return here, so the messages below are still freed after a mismatch.
    if (rom->get_rom_blocks_created() != roms) state.SkipWithError("not every ROM was converted");
    for (MSG_POST* m : messages) delete m;
    int value = 0;
    delete rom->get_timing_info(&value);
    state.ResumeTiming();
  }
  // The fitted size is the number of slices, not of ROMs: 16 ROMs count as 128, 256 as 2048.
  state.SetComplexityN(roms * 8);
}

BENCHMARK(BM_RomInference)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
