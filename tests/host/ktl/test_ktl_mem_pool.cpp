#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ktl_mem_pool_sys.h"

namespace {

std::vector<uint32_t> chunk_free(const KTL_MEM_POOL& pool) {
  std::vector<uint32_t> f;
  for (const KTL_MEM_POOL::CHUNK* c = pool.first_chunk(); c; c = c->m_next) f.push_back(c->m_free);
  return f;
}

}  // namespace

TEST(KtlMemPool, SizeClasses) {
  struct CASE {
    uint32_t s, cls;
  } cases[] = {{1, 8},       {8, 8},       {9, 16},      {256, 256},   {257, 288},   {512, 512},
               {513, 576},   {769, 896},   {1537, 1792}, {3328, 3328}, {3329, 4096}, {4097, 4608},
               {5121, 6144}, {6145, 6656}, {6657, 8192}, {8193, 9216}, {10241, 12288}, {12289, 13312},
               {13313, 16384}, {16385, 20480}, {24577, 26624}, {26625, 32768}};
  for (const CASE& c : cases) EXPECT_EQ(KTL_MEM_POOL::size_class(c.s), c.cls) << c.s;
}

TEST(KtlMemPool, RequestsRoundToEightAndMemoryIsZeroed) {
  KTL_MEM_POOL pool(512);
  char* a = static_cast<char*>(pool.allocate(1));
  char* b = static_cast<char*>(pool.allocate(9));
  char* c = static_cast<char*>(pool.allocate(16));
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(c - b, 16);
  EXPECT_EQ(chunk_free(pool), (std::vector<uint32_t>{512 - 40}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c[i], 0);
}

// Every 4 standard chunks the standard size doubles, up to 4096.
TEST(KtlMemPool, StandardChunkSizeDoublesEveryFourChunks) {
  KTL_MEM_POOL pool(512);
  struct STEP {
    unsigned chunks;
    uint32_t standard;
  } steps[] = {{1, 512}, {3, 512}, {4, 1024}, {8, 2048}, {12, 4096}, {16, 4096}, {20, 4096}};
  unsigned made = 0;
  for (const STEP& s : steps) {
    while (made < s.chunks) {
      // Fill every chunk so that each request needs a new one.
      uint32_t std_size = pool.standard_chunk_size();
      pool.allocate(std_size - 8);
      ++made;
    }
    EXPECT_EQ(pool.chunk_count(), s.chunks);
    EXPECT_EQ(pool.standard_chunk_size(), s.standard) << s.chunks;
  }
}

TEST(KtlMemPool, LargeRequestGetsItsOwnChunkAndKeepsTheStandardSize) {
  KTL_MEM_POOL pool(256);
  pool.allocate(8);
  void* big = pool.allocate(1000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(pool.standard_chunk_size(), 256u);
  EXPECT_EQ(pool.chunk_count(), 2u);
  // The exact-size chunk is full: it goes to the end; the first chunk keeps serving.
  EXPECT_EQ(chunk_free(pool), (std::vector<uint32_t>{248, 0}));
  std::memset(big, 0xAB, 1000);
}

// A request the first chunk cannot serve goes to the second; the former first is put back in
// order of free bytes, or at the end when it is full.
TEST(KtlMemPool, SecondChunkServesAndChunksStayOrdered) {
  KTL_MEM_POOL pool(256);
  pool.allocate(200);                                               // [56]
  pool.allocate(100);                                               // 104 from a new chunk: [152, 56]
  EXPECT_EQ(chunk_free(pool), (std::vector<uint32_t>{152, 56}));
  pool.allocate(152);                                               // first: [0, 56]
  pool.allocate(48);                                                // second serves, full one last: [8, 0]
  EXPECT_EQ(chunk_free(pool), (std::vector<uint32_t>{8, 0}));
  pool.allocate(16);                                                // new chunk, 8 back in order
  EXPECT_EQ(chunk_free(pool), (std::vector<uint32_t>{240, 8, 0}));
  pool.allocate(232);                                               // [8, 8, 0]
  pool.allocate(8);
  pool.allocate(16);                                                // new chunk; 0-free first goes last
  EXPECT_EQ(chunk_free(pool), (std::vector<uint32_t>{240, 8, 0, 0}));
}
