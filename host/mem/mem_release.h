// Process memory held by the C allocator. A long run frees large parse and analysis states between
// its steps; the allocator keeps those pages (in the main heap and in each worker thread's arena)
// unless told to hand them back, so the resident size stays well above what is in use.
#pragma once

// Gives free pages of every arena back to the operating system; returns whether any went.
bool mem_return_free_memory();
