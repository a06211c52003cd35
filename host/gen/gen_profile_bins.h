// Host profile bins: named timers opened and closed around work. Every open and close is recorded.
// Bins nest; close(name) closes the innermost open bin of that name, close(nullptr) closes all.
#pragma once

class GEN_PROFILE_BINS {
 public:
  static void open_with_tag(const char* module, const char* name, int max_count, const char* tag);
  static void open(const char* module, const char* name, int max_count);
  static void close(const char* name);
  // Elapsed seconds of the innermost open bin (0 when none is open). kind 1: wall time, 2: processor
  // time of the process; flag is unused by the stand-in.
  static double get_elapsed_time(int kind, int flag);
  // Stand-in query: how many bins are open.
  static int open_count();
};
