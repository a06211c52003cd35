// Host processor manager: how many threads this process may use.
#pragma once

class PUT_PROCESSOR_MANAGER {
 public:
  // The host's thread limit for this process, capped at `cap`. The limit is the machine's hardware
  // concurrency unless set_max_threads changed it.
  static int get_max_threads(int cap);
  static void set_max_threads(int n);  // n <= 0: back to the hardware concurrency
};
