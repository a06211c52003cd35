/*
 * Pins down how the small containers store their contents as well as what they hold: when a small
 * vector leaves its inline buffer, how far it grows, and which bits a bool vector leaves in its
 * words. Expected values are built as plain std::vector objects by the helpers, so a mismatch
 * shows the whole contents. The enum wrapper gets a short check through its base class.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ktl_bool_vector_sys.h"
#include "ktl_enum_sys.h"
#include "ktl_small_vector_sys.h"
#include "msg_internal_error.h"

namespace {

template <typename T>
std::vector<T> elements(const KTL_SMALL_VECTOR<T>& v) {
  return std::vector<T>(v.begin(), v.end());
}

// Reads the raw words, not the logical contents, so n may exceed size() and reveal stale bits
// behind the end. It must not exceed 32 * capacity_words(). Bit 33, for example, is bit 1 of word
// 1.
std::vector<bool> bits(const KTL_BOOL_VECTOR& v, uint32_t n) {
  std::vector<bool> b;
  for (uint32_t i = 0; i < n; ++i) b.push_back((v.words()[i / 32] >> (i % 32)) & 1);
  return b;
}

// The range is inclusive and clipped to n. With first > last nothing is set, which is how
// pattern(64, 1, 0) yields all zeros.
std::vector<bool> pattern(uint32_t n, uint32_t first, uint32_t last) {
  std::vector<bool> b(n, false);
  for (uint32_t i = first; i <= last && i < n; ++i) b[i] = true;
  return b;
}

}  // namespace

TEST(KtlSmallVector, InlineThenHeap) {
  // With 8-byte pointers the object is 24 bytes, of which five 32-bit elements take 20 and two
  // pointers 16.
  static_assert(sizeof(KTL_SMALL_VECTOR<unsigned>) == 3 * sizeof(void*));
  static_assert(sizeof(KTL_SMALL_VECTOR<int*>) == 3 * sizeof(void*));
  // 32-bit elements: 5 inline, the sixth push makes a heap buffer of 10.
  KTL_SMALL_VECTOR<unsigned> ids;
  for (unsigned i = 0; i < 5; ++i) ids.push_back(i);
  EXPECT_TRUE(ids.is_inline());
  EXPECT_EQ(ids.capacity(), 5u);
  ids.push_back(5);
  EXPECT_FALSE(ids.is_inline());
  EXPECT_EQ(ids.capacity(), 10u);
  EXPECT_EQ(elements(ids), (std::vector<unsigned>{0, 1, 2, 3, 4, 5}));

  // Pointers: 2 inline, the third push makes a heap buffer of 4, then doubling.
  int a[9];
  KTL_SMALL_VECTOR<int*> ptrs;
  struct STEP {
    unsigned size;
    bool is_inline;
    unsigned capacity;
  } steps[] = {{1, true, 2}, {2, true, 2}, {3, false, 4}, {4, false, 4}, {5, false, 8}, {9, false, 16}};
  // Growth happens only when a push finds the buffer full: the fifth push finds 4 used and gives
  // 8, the ninth finds 8 used and gives 16.
  for (const STEP& s : steps) {
    while (ptrs.size() < s.size) ptrs.push_back(&a[ptrs.size()]);
    EXPECT_EQ(ptrs.is_inline(), s.is_inline) << s.size;
    EXPECT_EQ(ptrs.capacity(), s.capacity) << s.size;
  }
  for (unsigned i = 0; i < 9; ++i) EXPECT_EQ(ptrs[i], &a[i]);
}

TEST(KtlSmallVector, GrowAndMove) {
  KTL_SMALL_VECTOR<unsigned> v;
  v.push_back(7);
  // An explicit grow takes the requested capacity exactly and moves to the heap, even though 3 is
  // less than the 5 inline places.
  v.grow(3);
  EXPECT_FALSE(v.is_inline());
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(elements(v), (std::vector<unsigned>{7}));

  // Moving a heap vector takes its buffer and leaves the source empty and inline.
  const unsigned* buffer = v.data();
  // The buffer address was read before the move, since afterwards v no longer refers to it.
  KTL_SMALL_VECTOR<unsigned> taken(std::move(v));
  EXPECT_EQ(taken.data(), buffer);
  EXPECT_TRUE(v.is_inline());
  EXPECT_TRUE(v.empty());

  // Moving an inline vector copies its elements.
  KTL_SMALL_VECTOR<unsigned> small;
  small.push_back(1);
  small.push_back(2);
  KTL_SMALL_VECTOR<unsigned> copy(std::move(small));
  EXPECT_TRUE(copy.is_inline());
  EXPECT_EQ(elements(copy), (std::vector<unsigned>{1, 2}));

  KTL_SMALL_VECTOR<unsigned> huge;
  EXPECT_THROW(huge.grow(KTL_SMALL_VECTOR<unsigned>::max_size() + 1), std::bad_alloc);
}

TEST(KtlBoolVector, ResizeAndAssign) {
  struct CASE {
    const char* what;
    uint32_t size;       // resize(size, fill) from empty
    bool fill;
    uint32_t first, last;  // then assign(first, last, value) unless first > last
    bool value;
    std::vector<bool> expect;  // the first 64 bits of the buffer
    uint32_t capacity;
  } cases[] = {
      {"resize true", 40, true, 1, 0, false, pattern(64, 0, 39), 2},
      {"whole range true", 40, false, 0, 39, true, pattern(64, 0, 39), 2},
      {"whole range false", 40, true, 0, 39, false, pattern(64, 1, 0), 2},
      {"inside one word", 40, false, 3, 9, true, pattern(64, 3, 9), 2},
      {"across words", 64, false, 30, 33, true, pattern(64, 30, 33), 2},
      {"full words", 64, false, 0, 31, true, pattern(64, 0, 31), 2},
      {"clear a middle run", 64, true, 8, 40, false,
       [] {
         // The run covers bits 8 to 31 of word 0 and bits 0 to 8 of word 1, so both words keep
         // some of their ones.
         auto b = pattern(64, 0, 63);
         for (int i = 8; i <= 40; ++i) b[i] = false;
         return b;
       }(),
       2},
  };
  for (const CASE& c : cases) {
    KTL_BOOL_VECTOR v;
    v.resize(c.size, c.fill);
    // Rows that test resize alone give a reversed range, which assign would reject with an
    // exception.
    if (c.first <= c.last) v.assign(c.first, c.last, c.value);
    EXPECT_EQ(v.size(), c.size) << c.what;
    EXPECT_EQ(v.capacity_words(), c.capacity) << c.what;
    EXPECT_EQ(bits(v, 64), c.expect) << c.what;
  }
}

TEST(KtlBoolVector, ShrinkClearsAndRegrowKeepsContents) {
  KTL_BOOL_VECTOR v;
  v.resize(70, true);
  EXPECT_EQ(v.capacity_words(), 3u);
  // Bits 33 to 69 must be wiped in the buffer now, because the next resize reuses the same words
  // and would otherwise bring them back.
  v.resize(33, false);
  EXPECT_EQ(bits(v, 96), pattern(96, 0, 32));
  v.resize(40, false);  // within capacity: no new buffer, new bits clear
  EXPECT_EQ(v.capacity_words(), 3u);
  EXPECT_EQ(bits(v, 96), pattern(96, 0, 32));
  v.resize(100, true);  // beyond capacity: a buffer of exactly 4 words, contents kept
  EXPECT_EQ(v.capacity_words(), 4u);
  auto expect = pattern(128, 0, 99);
  // These seven bits were added as false by resize(40), so the true fill of the last resize starts
  // at bit 40.
  for (int i = 33; i < 40; ++i) expect[i] = false;
  EXPECT_EQ(bits(v, 128), expect);
  KTL_BOOL_VECTOR copy(v);
  EXPECT_EQ(bits(copy, 128), expect);
}

TEST(KtlBoolVector, AssignOutsideTheVectorIsAnInternalError) {
  KTL_BOOL_VECTOR v;
  v.resize(10, false);
  // The end is inclusive, so with 10 bits the highest valid last is 9. The second call stays in
  // range but is reversed.
  EXPECT_THROW(v.assign(5, 10, true), MSG_INTERNAL_ERROR_EXCEPTION);
  EXPECT_THROW(v.assign(6, 5, true), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(KtlEnum, HoldsOneValue) {
  enum COLOUR { RED, GREEN };
  KTL_ENUM_TYPE<COLOUR> e(GREEN);
  const KTL_ENUM_BASE& base = e;
  // A cast by reference throws std::bad_cast if the object behind the base is of another enum
  // type.
  EXPECT_EQ(dynamic_cast<const KTL_ENUM_TYPE<COLOUR>&>(base).get_value(), GREEN);
  e.set_value(RED);
  EXPECT_EQ(static_cast<COLOUR>(e), RED);
}
