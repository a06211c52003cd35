/*
 * Runs the parallel loop of PHOPT_MULTITHREADING and checks that its body is called exactly once
 * for each index, on no more threads than the loop reports. The bodies record into a VISITS object
 * shared by the worker threads, and the checks on it run on the calling thread once
 * PhoptParallelTask has returned. Each test sets the thread limit, and the switch where it needs
 * one, before it builds the loop object.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "cfg.h"
#include "phopt_multithreading.h"
#include "put_processor_manager.h"

namespace {

struct VISITS {
  // For n = 0 one counter is still allocated, but size stays 0, so the loops skip it and visit(0)
  // fails its range check.
  explicit VISITS(unsigned long n) : counts(new std::atomic<int>[n ? n : 1]), size(n) {
    for (unsigned long i = 0; i < size; ++i) counts[i] = 0;
  }
  void visit(unsigned long i) {
    // A failed ASSERT returns from visit, so a bad index is reported without writing past the
    // array.
    ASSERT_LT(i, size);
    ++counts[i];
    // The counters are atomic, but the set of thread ids is not, so inserts need the lock.
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
  }
  // Reads without the lock, so call it after the loop has returned.
  void expect_each_once() const {
    for (unsigned long i = 0; i < size; ++i) ASSERT_EQ(counts[i].load(), 1) << "index " << i;
  }
  std::unique_ptr<std::atomic<int>[]> counts;
  unsigned long size;
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

class PARALLEL_LOOP : public ::testing::TestWithParam<std::tuple<int, unsigned long>> {};

TEST_P(PARALLEL_LOOP, VisitsEveryIndexOnceOnAtMostItsThreads) {
  auto [threads, n] = GetParam();
  PUT_PROCESSOR_MANAGER::set_max_threads(threads);
  PHOPT_MULTITHREADING loop;
  ASSERT_EQ(loop.get_thread_count(), threads);

  VISITS plain(n);
  loop.PhoptParallelTask([&](unsigned long i) { plain.visit(i); }, n);
  plain.expect_each_once();
  EXPECT_LE(plain.threads.size(), static_cast<size_t>(threads));

  for (bool flag : {false, true}) {
    VISITS flagged(n);
    std::atomic<int> wrong_flag{0};
    loop.PhoptParallelTask(
        [&](unsigned long i, bool f) {
          if (f != flag) ++wrong_flag;
          flagged.visit(i);
        },
        n, flag);
    flagged.expect_each_once();
    EXPECT_EQ(wrong_flag.load(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndSizes, PARALLEL_LOOP,
                         ::testing::Combine(::testing::Values(1, 8),
                                            ::testing::Values(0ul, 1ul, 10000ul)));

TEST(PARALLEL_LOOP_SETTING, OffMeansOneThreadOnTheCaller) {
  PUT_PROCESSOR_MANAGER::set_max_threads(8);
  cfg_set_value("phopt_run_multi_thread", "off");
  PHOPT_MULTITHREADING loop;
  // The limit is 8, so a count of 1 shows that the "off" setting wins.
  EXPECT_EQ(loop.get_thread_count(), 1);
  VISITS visits(1000);
  loop.PhoptParallelTask([&](unsigned long i) { visits.visit(i); }, 1000);
  visits.expect_each_once();
  ASSERT_EQ(visits.threads.size(), 1u);
  EXPECT_EQ(*visits.threads.begin(), std::this_thread::get_id());
}

TEST(PARALLEL_LOOP_SETTING, OnTakesTheProcessorLimit) {
  PUT_PROCESSOR_MANAGER::set_max_threads(3);
  PHOPT_MULTITHREADING loop;
  EXPECT_EQ(loop.get_thread_count(), 3);
}

TEST(PARALLEL_LOOP_ERRORS, ExceptionOfABodyReachesTheCallerAndTheNextLoopRuns) {
  PUT_PROCESSOR_MANAGER::set_max_threads(4);
  PHOPT_MULTITHREADING loop;
  EXPECT_THROW(loop.PhoptParallelTask(
                   [](unsigned long i) {
                     if (i == 7) throw std::runtime_error("body");
                   },
                   100),
               std::runtime_error);
  VISITS visits(100);
  loop.PhoptParallelTask([&](unsigned long i) { visits.visit(i); }, 100);
  visits.expect_each_once();
}

}  // namespace
