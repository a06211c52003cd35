/*
 * Takes failure from the reader as a false return with the error text filled in, and gives it the
 * system's temporary directory as mif_dir.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_read_only.h"
#include "yosys_json_reader.h"

int bench_read_json_only(const char* path) {
  YOSYS_JSON_DESIGN design;
  YOSYS_JSON_READ_OPTIONS options;
  options.mif_dir = std::filesystem::temp_directory_path().string();
  std::string error;
  if (!yosys_json_read(path, options, &design, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%d gates\n", design.netlist->get_node_count());
  return 0;
}
