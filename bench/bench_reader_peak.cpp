// Peak memory of the design readers against Yosys on the same file: a generated design of bounded
// depth (gen_layered_design.h) of 100K and 1M atoms (JSON: 100K) is written as BLIF, and Yosys converts that BLIF
// to its JSON netlist; then each reader runs alone in a child process (this program started again
// with --read-blif or --read-json), and so does `yosys -p "read_blif F"` / `read_json`. Reported:
// the peak resident memory of each, in MB and per atom. The files are made before the timed loop, by
// a child process as well (a child's peak counts the memory of the process it was started from, so
// this one never holds a netlist); a read that fails is an error, never a figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_child_process.h"
#include "bench_read_only.h"
#include "blif_writer.h"
#include "gen_layered_design.h"

namespace {

std::string self_path() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

struct DESIGN_FILES {
  std::string blif, json;
};

// The BLIF and JSON of the design of that many atoms, written once per process.
const DESIGN_FILES& design_files(int64_t atoms) {
  static std::map<int64_t, DESIGN_FILES> s_files;
  DESIGN_FILES& f = s_files[atoms];
  if (!f.blif.empty()) return f;
  const std::string stem = (std::filesystem::temp_directory_path() /
                            ("bench_reader_peak_" + std::to_string(getpid()) + "_" + std::to_string(atoms)))
                               .string();
  f.blif = stem + ".blif";
  f.json = stem + ".json";
  if (bench_run_child({self_path(), "--write-blif", std::to_string(atoms), f.blif}, nullptr) != 0) f.blif.clear();
  if (f.blif.empty() || bench_run_child({"yosys", "-q", "-p", "read_blif " + f.blif + "; write_json " + f.json}, nullptr) != 0)
    f.json.clear();
  return f;
}

void remove_files() {
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().rfind("bench_reader_peak_" + std::to_string(getpid()) + "_", 0) == 0)
      std::filesystem::remove(entry.path());
}

// One child run: its peak as counters, or an error when it fails.
void measure(benchmark::State& state, const std::vector<std::string>& args, const char* what) {
  long peak = 0;
  for (auto _ : state) {
    if (bench_run_child(args, &peak) != 0) {
      state.SkipWithError(what);
      return;
    }
  }
  state.counters["atoms"] = static_cast<double>(state.range(0));
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["bytes_per_atom"] = static_cast<double>(peak) / static_cast<double>(state.range(0));
}

// One reader on the design's BLIF or JSON file (skipped, with the reason, when it could not be made).
void measure_file(benchmark::State& state, bool json, const std::vector<std::string>& args_before_file,
                  const std::string& yosys_command, const char* what) {
  const DESIGN_FILES& files = design_files(state.range(0));
  const std::string& file = json ? files.json : files.blif;
  if (file.empty()) {
    state.SkipWithError(json ? "no JSON file: yosys write_json failed (is yosys installed?)"
                             : "the design could not be written");
    return;
  }
  std::vector<std::string> args = args_before_file;
  if (yosys_command.empty()) args.push_back(file);
  else args.push_back(yosys_command + " " + file);
  measure(state, args, what);
}

void BM_BlifReader(benchmark::State& state) {
  measure_file(state, false, {self_path(), "--read-blif"}, "", "BLIF reader failed");
}

void BM_YosysReadBlif(benchmark::State& state) {
  measure_file(state, false, {"yosys", "-q", "-p"}, "read_blif", "yosys read_blif failed (is yosys installed?)");
}

void BM_JsonReader(benchmark::State& state) {
  measure_file(state, true, {self_path(), "--read-json"}, "", "JSON reader failed");
}

void BM_YosysReadJson(benchmark::State& state) {
  measure_file(state, true, {"yosys", "-q", "-p"}, "read_json", "yosys read_json failed");
}

}  // namespace

BENCHMARK(BM_BlifReader)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_YosysReadBlif)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The JSON of a million atoms is some 650 MB of text: 100K atoms only.
BENCHMARK(BM_JsonReader)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_YosysReadJson)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-blif") == 0) {
    GEN_LAYERED_PARAMS p;
    p.atoms = std::atoi(argv[2]);
    BLIF_WRITER::write_file(*gen_layered_design(p), argv[3]);
    return 0;
  }
  if (argc == 3 && (std::strcmp(argv[1], "--read-blif") == 0 || std::strcmp(argv[1], "--read-json") == 0)) {
    return std::strcmp(argv[1], "--read-blif") == 0 ? bench_read_blif_only(argv[2]) : bench_read_json_only(argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_files();
  return 0;
}
