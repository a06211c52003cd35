/*
 * Checks a chained hash map and set whose nodes come from a pool, together with the prime sizing
 * and hash functions that place the nodes in buckets. The tests insert past the growth points,
 * then look entries up again, walk the buckets in order and follow a node from erasure to reuse.
 * Growth changes the bucket count, and advancing a position taken before it raises an internal
 * error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_record.h"
#include "ktl_hash_lite_sys.h"
#include "ktl_hash_set_lite_sys.h"
#include "msg_internal_error.h"

TEST(KtlHashLite, SizingFunctions) {
  struct CASE {
    unsigned n, next_prime, grown;
  } cases[] = {{0, 2, 2},    {2, 2, 3},     {60, 61, 97},
               {61, 61, 97}, {97, 97, 149}, {4294967290u, 4294967291u, 4294967291u}};
  // The next prime is the smallest one not below n; growth adds half of n first, so 61 becomes 91
  // and then 97. Near the top of the 32-bit range the grown size stays at 4294967291 instead of
  // wrapping round.
  for (const CASE& c : cases) {
    EXPECT_EQ(ktl_hash_lite_get_next_prime(c.n), c.next_prime) << c.n;
    EXPECT_EQ(ktl_hash_lite_50_percent_increase_size(c.n), c.grown) << c.n;
  }
}

TEST(KtlHashLite, StringHash) {
  struct CASE {
    const char* text;
    uint32_t hash;
  } cases[] = {{"", 0}, {"a", 0x61}, {"ab", 0xCFB}, {"abc", 110586}};
  // The expected values follow h ^= (h << 5) + (h >> 2) + c from 0: for "ab", 97 ^ (3104 + 24 +
  // 98) is 3323, or 0xCFB.
  for (const CASE& c : cases) EXPECT_EQ(KTL_OPS<std::string>::hash(c.text), c.hash) << c.text;
  // Bytes count as signed chars.
  EXPECT_EQ(KTL_OPS<std::string>::hash("\xff"), 0xFFFFFFFFu);
  int x = 0;
  EXPECT_EQ(KTL_OPS<int*>::hash(&x), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&x) >> 3));
}

// The table grows on the insertion that makes the count floor(4p/5) + 1, relinks every node and
// keeps every entry.
TEST(KtlHashLite, GrowthPoints) {
  KTL_HASH_LITE<std::string, int> map;
  EXPECT_EQ(map.bucket_count(), 61u);
  EXPECT_EQ(map.max_count(), 48u);
  EXPECT_EQ(map.pool(), nullptr);
  struct STEP {
    unsigned buckets_before, buckets_after;
  } steps[] = {{61, 97}, {97, 149}, {149, 223}};
  int next = 0;
  auto insert_next = [&] {
    map[std::to_string(next)] = next + 1;
    ++next;
  };
  for (const STEP& s : steps) {
    // Integer division matters: 61 * 4 / 5 is 48, so the loop stops at 48 entries and the 49th
    // grows the table to 97 buckets.
    unsigned grow_at = s.buckets_before * 4 / 5 + 1;
    while (map.size() + 1 < grow_at) insert_next();
    EXPECT_EQ(map.bucket_count(), s.buckets_before);
    insert_next();
    EXPECT_EQ(map.size(), grow_at);
    EXPECT_EQ(map.bucket_count(), s.buckets_after);
    EXPECT_EQ(map.max_count(), s.buckets_after * 4 / 5);
  }
  for (int i = 0; i < next; ++i) {
    auto pos = map.find(std::to_string(i));
    ASSERT_TRUE(pos) << i;
    EXPECT_EQ(pos->value(), i + 1);
  }
  EXPECT_FALSE(map.find("absent"));
}

TEST(KtlHashLite, SubscriptValueInitialisesAndIterationVisitsBucketsInOrder) {
  KTL_HASH_LITE<std::string, std::vector<int>> map;
  EXPECT_TRUE(map["x"].empty());
  map["x"].push_back(1);
  map["y"].push_back(2);
  map["x"].push_back(3);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map["x"], (std::vector<int>{1, 3}));
  ASSERT_NE(map.pool(), nullptr);
  EXPECT_EQ(map.pool()->first_chunk()->size(), 512u);

  std::vector<unsigned> buckets;
  for (auto p = map.begin(); p != map.end(); ++p) buckets.push_back(p.bucket());
  ASSERT_EQ(buckets.size(), 2u);
  EXPECT_LT(buckets[0], buckets[1]);
  // One-character strings hash to their character code, so "x" (120) falls in bucket 59 and "y"
  // (121) in bucket 60. Neither wraps past the other, which lets the smaller hash give the first
  // bucket.
  EXPECT_EQ(buckets[0], std::min(KTL_OPS<std::string>::hash("x"), KTL_OPS<std::string>::hash("y")) % 61);
}

TEST(KtlHashLite, ErasedNodesAreReused) {
  KTL_HASH_LITE<int, int> map;
  map[1] = 10;
  map[2] = 20;
  auto* first = map.find(1).node();
  EXPECT_TRUE(map.erase(1));
  EXPECT_FALSE(map.erase(1));
  EXPECT_EQ(map.size(), 1u);
  map[3] = 30;
  // The node freed by erasing 1 is handed to the next new key, so the address is the same although
  // the key differs.
  EXPECT_EQ(map.find(3).node(), first);
  EXPECT_EQ(map[3], 30);
  // The subscript inserts 1 afresh with a zero value; the erased 10 does not come back.
  EXPECT_EQ(map[1], 0);
}

TEST(KtlHashLite, AdvancingAStalePositionIsAnInternalError) {
  struct CASE {
    bool set;
    const char* text;
  } cases[] = {{false, "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())"},
               {true, "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())"}};
  for (const CASE& c : cases) {
    KTL_HASH_LITE<int, int> map;
    KTL_HASH_SET_LITE<int> set;
    try {
      if (c.set) {
        set.insert(0);
        auto p = set.begin();
        // With key 0 this makes 60 entries, past the 48 that 61 buckets allow, so the position
        // still holds the old bucket count when it is advanced.
        for (int i = 1; i < 60; ++i) set.insert(i);
        ++p;
      } else {
        map[0] = 0;
        auto p = map.begin();
        for (int i = 1; i < 60; ++i) map[i] = i;
        ++p;
      }
      ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
      EXPECT_EQ(e.text(), c.text);
      EXPECT_EQ(e.module(), "PHOPT");
    }
  }
}

TEST(KtlHashSetLite, InsertReportsNewKeysAndUsesASmallerPool) {
  KTL_HASH_SET_LITE<const int*> set;
  int a = 0, b = 0;
  auto r1 = set.insert(&a);
  auto r2 = set.insert(&b);
  auto r3 = set.insert(&a);
  EXPECT_TRUE(r1.second);
  EXPECT_TRUE(r2.second);
  EXPECT_FALSE(r3.second);
  // Inserting a key already present returns the position of the existing entry, and the size stays
  // at 2.
  EXPECT_EQ(r3.first, r1.first);
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.contains(&b));
  EXPECT_EQ(set.pool()->first_chunk()->size(), 256u);
  int walked = 0;
  for (auto p = set.begin(); p != set.end(); ++p) ++walked;
  EXPECT_EQ(walked, 2);
}
