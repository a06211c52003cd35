// memrec-host against yosys `memory_libmap` on the same Yosys JSON netlist: a module of 64 and 256
// simple dual-port RAMs of 256 words by 8 bits (write port and registered read on one clock, pins of
// their own), converted by yosys once before the timed runs in two shapes: as `proc` leaves it
// (memory port cells, multiplexers and registers still apart, shape 0) and as memrec-host's own
// Verilog road leaves it (`opt -full; memory -nomap; opt_clean`, shape 1). Each run is a child
// process; reported are the wall time and the peak resident memory. A run that fails is an error,
// never a figure; without yosys the benchmark is skipped with the reason.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_child_process.h"

namespace {

std::string temp_stem() {
  return (std::filesystem::temp_directory_path() / ("bench_memrec_host_vs_yosys_" + std::to_string(getpid()))).string();
}

// The memory library that `memory_libmap` maps the RAMs to: one 256x8 block with a write port and a
// synchronous read port.
const std::string& library_file() {
  static std::string s_path;
  if (!s_path.empty()) return s_path;
  s_path = temp_stem() + "_lib.txt";
  std::ofstream(s_path) << "ram block $__RAM256x8 {\n  abits 8;\n  width 8;\n  cost 64;\n  init none;\n"
                           "  port sw \"W\" {\n    clock posedge;\n  }\n  port sr \"R\" {\n    clock posedge;\n  }\n}\n";
  return s_path;
}

// The JSON of `rams` RAMs in that shape (empty when yosys could not make it), made once per process.
const std::string& design_json(int rams, int shape) {
  static std::map<std::pair<int, int>, std::string> s_files;
  std::string& json = s_files[{rams, shape}];
  if (!json.empty()) return json;
  const std::string stem = temp_stem() + "_" + std::to_string(rams);
  const std::string verilog = stem + ".v";
  {
    std::ofstream v(verilog);
    v << "module top(input clk";
    for (int i = 0; i < rams; ++i)
      v << ",\n  input we" << i << ", input [7:0] wa" << i << ", input [7:0] ra" << i << ", input [7:0] d" << i
        << ", output reg [7:0] q" << i;
    v << ");\n";
    for (int i = 0; i < rams; ++i)
      v << "  reg [7:0] m" << i << " [0:255];\n  always @(posedge clk) begin if (we" << i << ") m" << i << "[wa" << i
        << "] <= d" << i << "; q" << i << " <= m" << i << "[ra" << i << "]; end\n";
    v << "endmodule\n";
  }
  const std::string out = stem + "_" + std::to_string(shape) + ".json";
  const std::string script = shape == 0 ? "read_verilog " + verilog + "; proc; write_json " + out
                                        : "read_verilog " + verilog +
                                              "; hierarchy -check -top top; proc; flatten; opt -full; memory -nomap; "
                                              "opt_clean; write_json " + out;
  if (bench_run_child({"yosys", "-q", "-p", script}, nullptr) == 0) json = out;
  return json;
}

void remove_files() {
  const std::string prefix = std::filesystem::path(temp_stem()).filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove(entry.path());
}

void measure(benchmark::State& state, bool yosys) {
  const int rams = static_cast<int>(state.range(0)), shape = static_cast<int>(state.range(1));
  const std::string& json = design_json(rams, shape);
  if (json.empty()) {
    state.SkipWithError("no JSON file: yosys could not convert the design (is yosys installed?)");
    return;
  }
  const std::vector<std::string> args =
      yosys ? std::vector<std::string>{"yosys", "-q", "-p", "read_json " + json + "; memory_libmap -lib " + library_file()}
            : std::vector<std::string>{MEMREC_HOST_PATH, json};
  long peak = 0;
  for (auto _ : state) {
    if (bench_run_child(args, &peak) != 0) {
      state.SkipWithError(yosys ? "yosys memory_libmap failed" : "memrec-host failed");
      return;
    }
  }
  state.counters["rams"] = rams;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

void BM_MemrecHost(benchmark::State& state) { measure(state, false); }
void BM_YosysMemoryLibmap(benchmark::State& state) { measure(state, true); }

}  // namespace

BENCHMARK(BM_MemrecHost)->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_YosysMemoryLibmap)->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_files();
  return 0;
}
