// Runs a program as a child process for the benchmarks that measure whole runs: no shell, output
// discarded, the exit status and the child's peak resident memory.
#pragma once

#include <string>
#include <vector>

// The exit status (-1 when the program could not start or did not exit normally); the child's peak
// resident memory in bytes goes to `peak_bytes` when it is not null.
int bench_run_child(const std::vector<std::string>& args, long* peak_bytes);
