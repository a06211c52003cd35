// What a stopping signal (SIGINT, SIGTERM, SIGHUP) cleans up before the process ends the way the
// signal would have ended it: a registered child process is killed, registered files are removed,
// and registered folders with what they hold (three levels deep). The table is fixed, so that the
// handler (installed at the first registration) reads it with signal-safe calls only; a signal the
// process was ignoring stays ignored.
#pragma once

#include <sys/types.h>

#include <string>

class FIO_INTERRUPT_CLEANUP {
 public:
  enum class KIND { FILE, FOLDER };
  // Registers a path; the entry, or -1 when the path is too long or the table (16 entries) is full:
  // that path is then left behind by a signal.
  static int add(const std::string& path, KIND kind);
  // The path of the entry is no longer cleaned up (entry < 0: nothing).
  static void remove(int entry);
  // The child process a stopping signal kills (0: none).
  static void set_child(pid_t pid);
};
