/*
 * Runs an index loop on a TBB arena that is live only for that loop. The thread count is settled
 * once in the constructor and sizes the arena. Both public overloads end in run_loop, which starts
 * the arena, splits the indices over its threads, waits and stops it again.
 */
#include "phopt_multithreading.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "cfg.h"
#include "put_processor_manager.h"

namespace {

int phopt_thread_count() {
  int count = 1;
  if (cfg_is_on("phopt_run_multi_thread", true)) count = PUT_PROCESSOR_MANAGER::get_max_threads(0x7fffffff);
  // A limit below 1 becomes 1, because TBB reads a concurrency of -1 as "choose automatically".
  return count < 1 ? 1 : count;
}

// Terminates the arena on every way out of a loop, an exception of a body included.
class PHOPT_SCHEDULER_SCOPE {
 public:
  explicit PHOPT_SCHEDULER_SCOPE(tbb::task_arena& arena) : m_arena(arena) { m_arena.initialize(); }
  ~PHOPT_SCHEDULER_SCOPE() { m_arena.terminate(); }
  PHOPT_SCHEDULER_SCOPE(const PHOPT_SCHEDULER_SCOPE&) = delete;
  PHOPT_SCHEDULER_SCOPE& operator=(const PHOPT_SCHEDULER_SCOPE&) = delete;

 private:
  tbb::task_arena& m_arena;
};

}  // namespace

// The arena is constructed with the count but not initialised: that is the deferred scheduler.
PHOPT_MULTITHREADING::PHOPT_MULTITHREADING()
    : m_thread_count(phopt_thread_count()), m_scheduler(m_thread_count) {}

PHOPT_MULTITHREADING::~PHOPT_MULTITHREADING() {
  if (m_scheduler.is_active()) m_scheduler.terminate();
}

void PHOPT_MULTITHREADING::run_loop(const std::function<void(unsigned long)>& body, unsigned long n) {
  // Declared before execute, so the arena is stopped after the parallel work has ended or thrown.
  PHOPT_SCHEDULER_SCOPE scope(m_scheduler);
  if (n == 0) return;
  m_scheduler.execute([&] {
    // A throwing body cancels this context: chunks not yet started are dropped and the exception
    // reaches the caller.
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range<unsigned long>(0, n, 1),
        [&](const tbb::blocked_range<unsigned long>& range) {
          for (unsigned long i = range.begin(); i != range.end(); ++i) body(i);
        },
        tbb::auto_partitioner(), context);
  });
}

void PHOPT_MULTITHREADING::PhoptParallelTask(std::function<void(unsigned long)> body, unsigned long n) {
  run_loop(body, n);
}

void PHOPT_MULTITHREADING::PhoptParallelTask(std::function<void(unsigned long, bool)> body, unsigned long n,
                                             bool flag) {
  // Capturing body by reference works because run_loop returns only after the last call.
  run_loop([&body, flag](unsigned long i) { body(i, flag); }, n);
}
