// Fixed-size blocks for the atom netlist's records. Blocks are carved from slabs (the first 4 KB, each
// next one twice the last up to 64 KB, so a little-used pool stays small) and a freed block goes on a
// free list: no allocator header per record (a million-atom netlist has millions), and tearing a netlist down pushes blocks onto the list instead of giving each back to malloc.
// Sanitizer builds take every block from the ordinary allocator, so misuse is still caught. A pool is
// made on first use and kept to the end of the process: terminals of static netlists are freed after
// every other static is gone.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class CDB_ATOM_BLOCK_POOL {
 public:
  explicit CDB_ATOM_BLOCK_POOL(size_t block_size);
  CDB_ATOM_BLOCK_POOL(const CDB_ATOM_BLOCK_POOL&) = delete;
  CDB_ATOM_BLOCK_POOL& operator=(const CDB_ATOM_BLOCK_POOL&) = delete;

  void* allocate();
  void release(void* block);

 private:
  static constexpr size_t s_first_slab_bytes = 4 * 1024;
  static constexpr size_t s_max_slab_bytes = 64 * 1024;
  std::mutex m_mutex;
  size_t m_block_size;
  void* m_free = nullptr;  // freed blocks, each holding the next one's address
  char* m_next = nullptr;  // the current slab's unused part
  char* m_end = nullptr;
  std::vector<std::unique_ptr<char[]>> m_slabs;
};
