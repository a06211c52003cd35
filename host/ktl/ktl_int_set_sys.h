// KTL_INT_SET_T<unsigned, HASH>: a set of unsigned ints kept as 64-bit words in a dense hash from word
// number (v >> 6) to the word whose bit (v & 63) marks membership.
#pragma once

#include <cstdint>

#include "ktl_dense_hash_sys.h"

template <typename T, typename HASH>
class KTL_INT_SET_T {
 public:
  void insert(T v) { m_words[static_cast<T>(v >> 6)] |= 1ull << (v & 63); }
  bool contains(T v) const {
    const auto* w = m_words.find(static_cast<T>(v >> 6));
    return w && ((*w >> (v & 63)) & 1);
  }
  // The words by word number, for walking the members.
  const HASH& words() const { return m_words; }

 private:
  HASH m_words;
};
