// KTL_BOOL_VECTOR: a bit vector in 32-bit words; bits beyond the size are kept clear.
#pragma once

#include <cstdint>
#include <cstring>

#include "msg_internal_error.h"

// Stores bits in an owned array of 32-bit words, with bit i in word i / 32 at position i % 32.
// Size counts bits and capacity counts words; shrinking lowers the size but keeps the buffer.
// Range and size changes leave the bits past the size zero, so growing with false needs no writes
// to the new bits.
class KTL_BOOL_VECTOR {
 public:
  KTL_BOOL_VECTOR() = default;
  KTL_BOOL_VECTOR(const KTL_BOOL_VECTOR& o) { *this = o; }
  KTL_BOOL_VECTOR& operator=(const KTL_BOOL_VECTOR& o) {
    if (this == &o) return *this;
    uint32_t words = word_count(o.m_size);
    uint32_t* fresh = words ? new uint32_t[words]() : nullptr;
    if (words) std::memcpy(fresh, o.m_words, words * sizeof(uint32_t));
    // The old buffer goes only after the new one is allocated and filled, so a failed allocation
    // leaves this vector unchanged.
    delete[] m_words;
    m_words = fresh;
    m_size = o.m_size;
    m_capacity = words;
    return *this;
  }
  ~KTL_BOOL_VECTOR() { delete[] m_words; }

  uint32_t size() const { return m_size; }
  uint32_t capacity_words() const { return m_capacity; }
  const uint32_t* words() const { return m_words; }
  // Makes no range check, unlike assign; i must be below size().
  bool operator[](uint32_t i) const { return (m_words[i / 32] >> (i % 32)) & 1; }
  void set(uint32_t i, bool value) { assign(i, i, value); }

  // Sets bits first..last inclusive. A range outside the vector is an internal error (it would
  // write past the buffer).
  void assign(uint32_t first, uint32_t last, bool value) {
    if (!(first <= last && last < m_size))
      MSG_INTERNAL_ERROR::report("(first <= last) && (last < m_size)", "PHOPT", "ktl_bool_vector_sys.h", __LINE__);
    uint32_t fw = first / 32, lw = last / 32;
    if (first == 0 && last == m_size - 1) {
      std::memset(m_words, value ? 0xFF : 0, (lw + 1) * sizeof(uint32_t));
      // The fill sets whole words, so the surplus is cleared: with size 40 the last word keeps its
      // low 8 bits.
      if (value && m_size % 32) m_words[lw] &= low_mask(m_size % 32);
      return;
    }
    uint32_t head = ~low_mask(first % 32);                        // bits first%32 .. 31
    uint32_t tail = (last % 32) == 31 ? ~0u : low_mask(last % 32 + 1);  // bits 0 .. last%32
    if (fw == lw) {
      apply(fw, head & tail, value);
      return;
    }
    // For bits 5 to 70, word 0 changes from bit 5 up, word 1 is filled whole and word 2 changes in
    // bits 0 to 6.
    apply(fw, head, value);
    for (uint32_t w = fw + 1; w < lw; ++w) m_words[w] = value ? ~0u : 0u;
    apply(lw, tail, value);
  }

  void resize(uint32_t n, bool value) {
    uint32_t old = m_size;
    if (n < old) {
      m_size = n;
      // Clear the dropped bits (and keep everything past the size clear).
      uint32_t words = word_count(old);
      // Going from 70 bits to 40 zeroes word 2, then masks word 1 to its low 8 bits.
      for (uint32_t w = word_count(n); w < words; ++w) m_words[w] = 0;
      if (n % 32) m_words[n / 32] &= low_mask(n % 32);
      return;
    }
    if (n > m_capacity * 32ull) {
      uint32_t words = word_count(n);
      uint32_t* fresh = new uint32_t[words]();
      if (m_words) std::memcpy(fresh, m_words, word_count(old) * sizeof(uint32_t));
      delete[] m_words;
      m_words = fresh;
      m_capacity = words;
    }
    // Must come before assign, which rejects a range ending at or past the current size.
    m_size = n;
    if (value && n > old) assign(old, n - 1, true);
  }

 private:
  // The 64-bit addition keeps sizes near the 32-bit limit from wrapping to a tiny word count.
  static uint32_t word_count(uint32_t bits) { return static_cast<uint32_t>((bits + 31ull) / 32); }
  // Shifting a 32-bit value by 32 is undefined, so a full mask is returned separately.
  static uint32_t low_mask(uint32_t k) { return k >= 32 ? ~0u : (1u << k) - 1; }
  void apply(uint32_t w, uint32_t mask, bool value) {
    if (value)
      m_words[w] |= mask;
    else
      m_words[w] &= ~mask;
  }

  uint32_t* m_words = nullptr;
  uint32_t m_size = 0;
  uint32_t m_capacity = 0;
};
