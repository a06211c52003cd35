// Process memory held by the C allocator. A long run frees large parse and analysis states between
// its steps; the allocator keeps those pages (in the main heap and in each worker thread's arena)
// unless told to hand them back, so the resident size stays well above what is in use.
#pragma once

// Gives free pages of every arena back to the operating system; returns whether any went.
bool mem_return_free_memory();

// Fixes the size from which blocks get pages of their own (mapped on allocation, unmapped on free) at
// 128 KB. By default that size grows to the largest block freed so far (up to 32 MB), after which
// every large table of a run (records, per-node values, placement arrays) comes from the arenas and
// its pages stay there when it is freed or outgrown. Call once, before the run allocates.
void mem_map_large_blocks();
