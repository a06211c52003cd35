/*
 * Keeps one process-wide atomic limit and reads it afresh on each query; the answer is at least 1,
 * even for a zero cap.
 */
#include "put_processor_manager.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {
std::atomic<int> s_max_threads{0};
}

int PUT_PROCESSOR_MANAGER::get_max_threads(int cap) {
  int n = s_max_threads.load();
  if (n <= 0) n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::max(1, std::min(n, cap));
}

void PUT_PROCESSOR_MANAGER::set_max_threads(int n) { s_max_threads.store(n); }
