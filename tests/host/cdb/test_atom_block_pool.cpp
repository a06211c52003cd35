#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "cdb_atom_block_pool.h"

namespace {

// Blocks across many slabs, of sizes that are and are not a multiple of a pointer, freed and taken
// again in between: every live block keeps what was written into it (no two overlap) and is aligned
// for the terminals it holds.
TEST(AtomBlockPool, LiveBlocksNeverOverlapAcrossSlabsAndReuse) {
  for (size_t size : {size_t{24}, size_t{40}, size_t{41}, size_t{56}, size_t{152}}) {
    SCOPED_TRACE(size);
    CDB_ATOM_BLOCK_POOL pool(size);
    std::vector<unsigned char*> live;
    auto fill = [&](unsigned char* b, size_t tag) { std::memset(b, static_cast<int>(tag % 251), size); };
    for (size_t i = 0; i < 5000; ++i) {
      live.push_back(static_cast<unsigned char*>(pool.allocate()));
      fill(live.back(), i);
    }
    // Every other block back to the pool, then as many taken again.
    for (size_t i = 0; i < live.size(); i += 2) pool.release(live[i]);
    for (size_t i = 0; i < live.size(); i += 2) {
      live[i] = static_cast<unsigned char*>(pool.allocate());
      fill(live[i], i);
    }
    for (size_t i = 0; i < live.size(); ++i) {
      ASSERT_EQ(reinterpret_cast<uintptr_t>(live[i]) % alignof(void*), 0u) << i;
      for (size_t k = 0; k < size; ++k) ASSERT_EQ(live[i][k], i % 251) << "block " << i << " byte " << k;
    }
    for (unsigned char* b : live) pool.release(b);
  }
}

}  // namespace
