#include "address_space_threads.h"

#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "put_processor_manager.h"

namespace host_program {
namespace {

// What a thread reserves of the address space beside its stack: the C library's own heap for the
// thread's allocations (64 MB on 64-bit systems).
constexpr unsigned long long k_thread_heap_bytes = 64ull << 20;

// The address space the process has mapped now, from /proc/self/statm (0 when it cannot be read).
unsigned long long mapped_bytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long pages = 0;
  const int got = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  return got == 1 ? pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) : 0;
}

// Lives until the process ends: the cap, and an arena that keeps the pool (and so its workers) alive.
std::unique_ptr<tbb::global_control> s_cap;
std::unique_ptr<tbb::task_arena> s_arena;

// Runs one task on each of `threads` threads at once, so the pool makes all its workers now; gives
// up after a few seconds (a worker that starts late is then made while memory is still free).
void start_workers(int threads) {
  s_arena = std::make_unique<tbb::task_arena>(threads);
  std::atomic<int> arrived{0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  s_arena->execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<int>(0, threads, 1),
        [&](const tbb::blocked_range<int>&) {
          arrived.fetch_add(1);
          while (arrived.load() < threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        },
        tbb::simple_partitioner());
  });
}

}  // namespace

int start_threads_within_address_space() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 0;
  const unsigned long long limit = lim.rlim_cur, used = mapped_bytes();
  // The threads may take at most half of what is left.
  const unsigned long long room = limit > used ? (limit - used) / 2 : 0;
  const unsigned long long per_thread =
      tbb::global_control::active_value(tbb::global_control::thread_stack_size) + k_thread_heap_bytes;
  const int available = std::max(1, tbb::info::default_concurrency());
  const int threads = static_cast<int>(std::clamp<unsigned long long>(room / per_thread, 1, available));
  if (threads < available) {
    s_cap = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    PUT_PROCESSOR_MANAGER::set_max_threads(threads);
  }
  if (threads > 1) start_workers(threads);
  return threads;
}

}  // namespace host_program
