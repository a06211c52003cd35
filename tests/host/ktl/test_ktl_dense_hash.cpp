/*
 * Checks an open-addressed hash table and an integer set that keeps its members as bits in such a
 * table. The tests fill tables through the subscript, then compare size, capacity and deleted-slot
 * counts with worked values, and compare entries through an ordered map. One table with deleted
 * slots and one without serve as copy sources for targets of several capacities.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ktl_dense_hash_sys.h"
#include "ktl_int_set_sys.h"

using DENSE = KTL::DENSE_HASH<unsigned, unsigned long long, KTL_OPS<unsigned>>;
using INT_SET = KTL_INT_SET_T<unsigned, DENSE>;

namespace {

// Slot order depends on the hash, so entries are copied into an ordered map before comparing. A
// key stored twice would collapse into one here; only a check of size() shows that.
std::map<unsigned, unsigned long long> contents(const DENSE& h) {
  std::map<unsigned, unsigned long long> m;
  for (const auto& e : h) m[e.m_key] = e.m_value;
  return m;
}

}  // namespace

TEST(KtlDenseHash, CapacityGrowsAtTheLoadLimit) {
  DENSE h;
  EXPECT_EQ(h.capacity(), 0u);
  struct STEP {
    unsigned count;
    unsigned capacity;
  } steps[] = {{1, 2}, {2, 4}, {3, 4}, {4, 8}, {6, 8}, {7, 16}, {12, 16}, {13, 32}};
  unsigned n = 0;
  // Entries may fill three quarters of the slots: 6 fit in 8, and the 7th doubles the capacity to
  // 16. n carries over, so each step adds to the same table.
  for (const STEP& s : steps) {
    while (n < s.count) h[n * 1000 + 7] = n, ++n;
    EXPECT_EQ(h.size(), s.count);
    EXPECT_EQ(h.capacity(), s.capacity) << s.count;
  }
  for (unsigned i = 0; i < n; ++i) {
    ASSERT_NE(h.find(i * 1000 + 7), nullptr);
    EXPECT_EQ(*h.find(i * 1000 + 7), i);
  }
  EXPECT_EQ(h.find(5), nullptr);
}

TEST(KtlDenseHash, SubscriptInsertsZeroAndIteratesOccupiedSlots) {
  DENSE h;
  EXPECT_EQ(h[42], 0u);
  h[42] += 5;
  h[7] = 9;
  EXPECT_EQ(h.size(), 2u);
  EXPECT_EQ(contents(h), (std::map<unsigned, unsigned long long>{{7, 9}, {42, 5}}));
}

// Deleted slots are passed over by probing; a rebuild drops them; copies keep every entry.
TEST(KtlDenseHash, DeletedSlotsAndCopies) {
  DENSE h;
  for (unsigned k = 0; k < 10; ++k) h[k] = k + 100;
  for (unsigned k = 0; k < 10; k += 2) EXPECT_TRUE(h.erase(k));
  EXPECT_FALSE(h.erase(0));
  EXPECT_EQ(h.size(), 5u);
  EXPECT_EQ(h.deleted_count(), 5u);
  std::map<unsigned, unsigned long long> expect;
  for (unsigned k = 1; k < 10; k += 2) expect[k] = k + 100;
  EXPECT_EQ(contents(h), expect);

  DENSE clean;  // the same entries without deleted slots
  for (const auto& [k, v] : expect) clean[k] = v;
  struct CASE {
    const char* what;
    const DENSE* source;
    unsigned target_entries;  // entries of the target before the copy (sets its capacity)
  } cases[] = {{"same capacity", &h, 10},          {"smaller target, many deleted", &h, 1},
               {"empty target", &h, 0},            {"larger target, no deleted", &clean, 30},
               {"smaller target, no deleted", &clean, 1}};
  // Keys from 500 up appear in no source, so one left over from the target would make contents(t)
  // differ from expect.
  for (const CASE& c : cases) {
    DENSE t;
    for (unsigned k = 0; k < c.target_entries; ++k) t[k + 500] = 1;
    t = *c.source;
    EXPECT_EQ(t.size(), 5u) << c.what;
    EXPECT_EQ(t.capacity(), c.source->capacity()) << c.what;
    EXPECT_EQ(contents(t), expect) << c.what;
    for (unsigned k = 1; k < 10; k += 2) EXPECT_NE(t.find(k), nullptr) << c.what << " " << k;
    t[1000] = 2;  // still usable after the copy
    EXPECT_EQ(t.size(), 6u) << c.what;
  }

  // Inserting again rebuilds the table because deleted slots reached an eighth of it.
  h[100] = 1;
  // Ten insertions gave 16 slots, an eighth of which is 2, and 5 were deleted.
  EXPECT_EQ(h.deleted_count(), 0u);
  expect[100] = 1;
  EXPECT_EQ(contents(h), expect);
}

TEST(KtlIntSet, WordsHoldSixtyFourMembers) {
  struct CASE {
    std::vector<unsigned> values;
    std::map<unsigned, unsigned long long> words;
  } cases[] = {
      {{64, 65}, {{1, 0x3}}},
      {{0, 63, 64}, {{0, 0x8000000000000001ull}, {1, 0x1}}},
      {{5, 5}, {{0, 0x20}}},
      {{0xFFFFFFFFu}, {{0x3FFFFFF, 0x8000000000000000ull}}},
  };
  for (const CASE& c : cases) {
    INT_SET s;
    for (unsigned v : c.values) s.insert(v);
    // A value v sets bit v % 64 of the word keyed v / 64: 65 gives bit 1 of word 1.
    EXPECT_EQ(contents(s.words()), c.words);
    for (unsigned v : c.values) EXPECT_TRUE(s.contains(v)) << v;
    EXPECT_FALSE(s.contains(1000));
  }
}
