#include "mem_release.h"

#include <malloc.h>

bool mem_return_free_memory() { return malloc_trim(0) != 0; }
