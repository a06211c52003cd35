// Runs a built host program with its output captured in files of the current (temporary) directory.
#pragma once

#include <string>
#include <vector>

namespace test_tools {

struct RESULT {
  int exit_code = -1;  // 128 + the signal when the program was killed
  std::string out, err;
};

RESULT run_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace test_tools
