// Runs a built host program with its output captured in files of the current (temporary) directory.
#pragma once

#include <string>
#include <vector>

namespace test_tools {

struct RESULT {
  int exit_code = -1;  // 128 + the signal when the program was killed
  std::string out, err;
};

// address_space_bytes > 0 runs the program under that limit of its address space (RLIMIT_AS), on
// one processor unless all_processors.
RESULT run_program(const std::string& program, const std::vector<std::string>& args, long long address_space_bytes = 0,
                   bool all_processors = false);

}  // namespace test_tools
