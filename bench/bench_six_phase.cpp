// End-to-end cost of the host program: `phopt-host` runs six phases (16, 1, 2, 4, 8, 32) on a
// generated design of bounded depth and local connectivity (gen_layered_design.h) of 10K, 100K and
// 1M atoms, read from BLIF; the design is generated and written before the timed loop. Reported: wall
// time of the run and its peak memory per atom, and, for scale, the time `yosys read_blif` takes
// on the same file (when yosys is installed). A run that fails is an error, never a figure.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "blif_writer.h"
#include "gen_layered_design.h"

extern char** environ;

namespace {

// The BLIF of the design of that many atoms, written once per process.
const std::string& design_file(int64_t atoms) {
  static std::map<int64_t, std::string> s_files;
  std::string& f = s_files[atoms];
  if (!f.empty()) return f;
  GEN_LAYERED_PARAMS p;
  p.atoms = static_cast<int>(atoms);
  auto netlist = gen_layered_design(p);
  f = (std::filesystem::temp_directory_path() / ("bench_six_phase_" + std::to_string(atoms) + ".blif")).string();
  BLIF_WRITER::write_file(*netlist, f);
  return f;
}

// Runs the program with its arguments (no shell), output discarded; exit status and the child's
// peak resident memory in bytes.
int run(const std::vector<std::string>& args, long* peak_bytes) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) return -1;
  if (peak_bytes) *peak_bytes = usage.ru_maxrss * 1024L;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_SixPhaseRun(benchmark::State& state) {
  const std::string& file = design_file(state.range(0));
  // Half a million atoms and more go on family 25's largest device.
  const std::string device = state.range(0) >= 500000 ? "host_device=25003" : "host_device=25001";
  long peak = 0;
  for (auto _ : state) {
    if (run({PHOPT_HOST_PATH, file, "--phases", "16,1,2,4,8,32", "--set", device}, &peak) != 0) {
      state.SkipWithError("phopt-host failed");
      return;
    }
  }
  state.counters["atoms"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["bytes_per_atom"] = static_cast<double>(peak) / static_cast<double>(state.range(0));
}

void BM_YosysReadBlif(benchmark::State& state) {
  const std::string& file = design_file(state.range(0));
  long peak = 0;
  for (auto _ : state) {
    if (run({"yosys", "-q", "-p", "read_blif " + file}, &peak) != 0) {
      state.SkipWithError("yosys read_blif failed (is yosys installed?)");
      return;
    }
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

}  // namespace

BENCHMARK(BM_YosysReadBlif)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SixPhaseRun)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
