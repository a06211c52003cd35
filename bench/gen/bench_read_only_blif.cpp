/*
 * Expects a failed read as a std::exception, whose text goes to stderr; other exception types pass
 * through.
 */
#include <cstdio>
#include <exception>

#include "bench_read_only.h"
#include "blif_reader.h"

int bench_read_blif_only(const char* path) {
  try {
    auto netlist = BLIF_READER::read_file(path);
    std::printf("%zu atoms\n", netlist->get_atom_count());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
