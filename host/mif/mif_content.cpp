/*
 * Packs one stored word into a 64-bit integer and back; set_word puts 0 into bits 64 and up of a
 * wider word.
 */
#include "mif_content.h"

MIF_CONTENT::MIF_CONTENT(unsigned depth, unsigned width)
    : m_depth(depth), m_width(width), m_bits(static_cast<std::size_t>(depth) * width, false) {}

uint64_t MIF_CONTENT::get_word(unsigned word) const {
  uint64_t v = 0;
  for (unsigned b = 0; b < m_width && b < 64; ++b)
    if (get(word, b)) v |= uint64_t{1} << b;
  return v;
}

void MIF_CONTENT::set_word(unsigned word, uint64_t value) {
  for (unsigned b = 0; b < m_width; ++b) set(word, b, b < 64 && ((value >> b) & 1));
}
