/*
 * Starts a program from TEST_BIN_DIR, waits for its end and returns its exit code with both
 * captured streams. Without a memory limit posix_spawn starts it, otherwise a fork that sets the
 * limit first. Both ways truncate run.out and run.err in the current folder, so runs there must
 * not overlap.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include "test_support.h"

extern char** environ;

namespace test_tools {

namespace {

// fork and exec with the limit set in the child (posix_spawn cannot set one).
pid_t spawn_limited(const std::string& path, std::vector<char*>& argv, long long limit, bool all_processors) {
  const pid_t pid = ::fork();
  // The parent leaves here, with -1 if fork failed. Below is the child, where each failed step
  // exits with 127, and the caller sees that as the exit code.
  if (pid != 0) return pid;
  const int out = ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
  // On one processor the thread pool starts no workers.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  if (!all_processors && ::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(127);
  // The limit and the processor affinity both survive execv, so they hold for the started program.
  rlimit lim{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(127);
  ::execv(path.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

RESULT run_program(const std::string& program, const std::vector<std::string>& args, long long address_space_bytes,
                   bool all_processors) {
  std::string path = std::string(TEST_BIN_DIR "/") + program;
  std::vector<char*> argv{path.data()};
  // argv points into these strings and into path, so neither may change or go away before the
  // program is started.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RESULT r;
  pid_t pid = -1;
  if (address_space_bytes > 0) pid = spawn_limited(path, argv, address_space_bytes, all_processors);
  else if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A program killed by signal 9 gives 137. If none was started, exit_code stays -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = test_support::read_file("run.out");
  r.err = test_support::read_file("run.err");
  return r;
}

}  // namespace test_tools
