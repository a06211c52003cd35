/*
 * Spawns the program through the PATH with both output streams sent to /dev/null, then blocks
 * until it ends and turns its wait status into a return value.
 */
#include "bench_child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

int bench_run_child(const std::vector<std::string>& args, long* peak_bytes) {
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
  // wait4 reports the usage of this one child, whereas getrusage would merge all children waited
  // for.
  if (wait4(pid, &status, 0, &usage) < 0) return -1;
  // Linux gives ru_maxrss in kilobytes.
  if (peak_bytes) *peak_bytes = usage.ru_maxrss * 1024L;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
