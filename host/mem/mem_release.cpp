#include "mem_release.h"

#include <malloc.h>

bool mem_return_free_memory() { return malloc_trim(0) != 0; }

void mem_map_large_blocks() {
  // Setting the threshold turns its growth off; the trim threshold keeps its 128 KB default.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}
