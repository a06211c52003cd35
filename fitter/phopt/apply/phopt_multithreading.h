// Parallel loops of the optimiser: run a body for every index of [0, n) on Threading Building Blocks.
// The thread count is fixed when the object is built: 1, or the host processor manager's limit when
// "phopt_run_multi_thread" (default on) is on. The scheduler is a task arena of that concurrency; it
// is created deferred and started only inside a loop, and terminated before the loop returns, so no
// scheduler stays active between loops. Bodies may only read shared state brought up to date before
// the loop and write data that belongs to their own index; nothing is locked.
#pragma once

#include <functional>

#include <tbb/task_arena.h>

class PHOPT_MULTITHREADING {
 public:
  PHOPT_MULTITHREADING();
  virtual ~PHOPT_MULTITHREADING();
  PHOPT_MULTITHREADING(const PHOPT_MULTITHREADING&) = delete;
  PHOPT_MULTITHREADING& operator=(const PHOPT_MULTITHREADING&) = delete;

  // body(i) once for every i in [0, n); the calling thread waits for all of them. The order across
  // threads is not defined; within one chunk indices run in increasing order.
  void PhoptParallelTask(std::function<void(unsigned long)> body, unsigned long n);
  // body(i, flag) once for every i in [0, n), the same flag for every call.
  void PhoptParallelTask(std::function<void(unsigned long, bool)> body, unsigned long n, bool flag);

  int get_thread_count() const { return m_thread_count; }

 private:
  void run_loop(const std::function<void(unsigned long)>& body, unsigned long n);

  int m_thread_count;
  tbb::task_arena m_scheduler;
};
