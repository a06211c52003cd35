// The resource-aware choice of memory blocks on growing numbers of RAM candidates of mixed sizes,
// with a device that has blocks for about a third of them, so the medium-block loop takes most of
// the others out one by one.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cmp_facade.h"
#include "infer_ram_block_candidate.h"
#include "opt_ram_resource_aware_selection.h"
#include "opt_ram_resource_constraints.h"
#include "rtl_family_info.h"

namespace {

// Stand-alone candidate whose answers come from a name, a depth and a width. The base class gets
// null for all its pointers, so a query that the selection makes and that is not overridden here
// must work without them.
class BENCH_CANDIDATE : public OPT_RAM_BLOCK_CANDIDATE {
 public:
  BENCH_CANDIDATE(std::string name, int depth, int width)
      : OPT_RAM_BLOCK_CANDIDATE(nullptr, nullptr, nullptr, nullptr, nullptr),
        m_name(std::move(name)),
        m_depth(depth),
        m_width(width) {}
  int get_address_width() const override { return 10; }
  int get_data_width() const override { return m_width; }
  int get_ram_depth() const override { return m_depth; }
  int get_actual_depth() const override { return m_depth; }
  const char* get_string_name() const override { return m_name.c_str(); }
  // Does nothing, so a candidate is unchanged by conversion and can serve every iteration.
  void convert_to_component() override {}
  int get_n_bits() const override { return m_depth * m_width; }
  std::string get_hier_name() const override { return m_name; }
  int get_read_data_width() const override { return m_width; }
  int get_write_data_width() const override { return m_width; }
  int get_ram_read_depth() const override { return m_depth; }
  int get_ram_write_depth() const override { return m_depth; }
  int get_n_regs_in_netlist() const override { return get_n_bits(); }
  // Rounds up: 1024 x 10 is 10240 bits, which takes 3 blocks of 4096. bits must be above zero.
  int get_n_blocks_used(int bits, int) const override { return (get_n_bits() + bits - 1) / bits; }
  using OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization;
  // Share of the taken blocks' bits that the RAM fills: in the same example 10240 / 12288, about
  // 0.83. A RAM has at least 16 bits here, so blocks is never zero in the division.
  double get_min_memory_utilization(int bits, int, int& blocks, int& registers) const override {
    blocks = get_n_blocks_used(bits, 0);
    registers = get_n_bits();
    return static_cast<double>(get_n_bits()) / (static_cast<double>(blocks) * bits);
  }
  bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE*) const override { return false; }

 private:
  std::string m_name;
  int m_depth, m_width;
};

void BM_ResourceAwareSelection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The fixed seed repeats the mix between runs: depths 16 to 2048 in powers of two, widths 1 to
  // 36.
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<BENCH_CANDIDATE>> owned;
  for (int i = 0; i < n; ++i)
    owned.push_back(std::make_unique<BENCH_CANDIDATE>("ram" + std::to_string(i), 16 << (rng() % 8), 1 + rng() % 36));
  CMP_FACADE facade(17);
  facade.device().family = 17;
  facade.device().resources[262] = n / 3;
  // Large enough not to be the limit: even 10000 RAMs of the largest size hold 737,280,000 bits
  // together, below 2^30.
  facade.device().resources[643] = 1 << 30;
  facade.get_default_section()->set_option(OPT_RAM_OPTION_RESOURCE_AWARE, 1);
  RTL_FAMILY_INFO info(17);
  for (auto _ : state) {
    // Filled again on each pass because the selection takes entries out of the list. owned keeps
    // the objects alive, and the refill is part of the measured time.
    std::vector<OPT_RAM_BLOCK_CANDIDATE*> candidates;
    for (auto& c : owned) candidates.push_back(c.get());
    opt_decide_candidates_to_infer_resource_aware(candidates, nullptr, &info, &facade, nullptr, false, nullptr, nullptr);
    benchmark::DoNotOptimize(candidates.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ResourceAwareSelection)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
