/*
 * Models memory content in which address, data, mask and enable bits may be unknown. Reads and
 * writes first turn the address into the list of words it could mean, then work on those words of
 * the flat bit store. A read keeps what the words agree on, and a write stores a value only when
 * it is certain to happen.
 */
#include "sim_memory_array.h"

#include <algorithm>

#include "sim_circuit.h"

// Words lie one after another at the content's own width. Content past the end of the memory is
// cut off, and bits it does not reach keep their value.
void SIM_MEMORY_ARRAY::load(const MIF_CONTENT& content) {
  const size_t w = content.get_width();
  for (size_t a = 0; a < content.get_depth(); ++a)
    for (size_t b = 0; b < w && a * w + b < m_bits.size(); ++b)
      m_bits[a * w + b] = content.get(static_cast<unsigned>(a), static_cast<unsigned>(b)) ? SIM_1 : SIM_0;
}

// Known bits form a base, and each combination of the unknown ones is added to it. Address bits 1,
// X, 0 (bit 0 first) give words 1 and 3; with depth 3 only word 1 remains.
std::vector<size_t> SIM_MEMORY_ARRAY::candidates(const std::vector<uint8_t>& address, size_t depth) {
  size_t base = 0;
  std::vector<size_t> unknown;
  for (size_t b = 0; b < address.size(); ++b) {
    if (address[b] == SIM_X)
      unknown.push_back(b);
    else if (address[b] == SIM_1)
      base |= size_t{1} << b;
  }
  std::vector<size_t> out;
  if (unknown.size() > 8) {
    for (size_t w = 0; w < depth; ++w) out.push_back(w);
    return out;
  }
  for (size_t m = 0; m < (size_t{1} << unknown.size()); ++m) {
    size_t w = base;
    for (size_t k = 0; k < unknown.size(); ++k)
      if ((m >> k) & 1) w |= size_t{1} << unknown[k];
    if (w < depth) out.push_back(w);
  }
  return out;
}

std::vector<uint8_t> SIM_MEMORY_ARRAY::read(const std::vector<uint8_t>& address, size_t width) const {
  std::vector<uint8_t> out(width, SIM_X);
  if (width == 0) return out;
  auto words = candidates(address, m_bits.size() / width);
  // No word within the depth: the result stays X.
  if (words.empty()) return out;
  for (size_t b = 0; b < width; ++b) {
    uint8_t v = m_bits[words[0] * width + b];
    for (size_t k = 1; k < words.size() && v != SIM_X; ++k)
      if (m_bits[words[k] * width + b] != v) v = SIM_X;
    out[b] = v;
  }
  return out;
}

void SIM_MEMORY_ARRAY::write(const std::vector<uint8_t>& address, size_t width, const std::vector<uint8_t>& data,
                             const std::vector<uint8_t>& mask, uint8_t enable) {
  if (enable == SIM_0 || width == 0) return;
  auto words = candidates(address, m_bits.size() / width);
  // Certain needs both a known enable and a single word. Otherwise each candidate may or may not
  // be written.
  const bool certain = enable == SIM_1 && words.size() == 1;
  for (size_t w : words)
    for (size_t b = 0; b < width; ++b) {
      uint8_t m = b < mask.size() ? mask[b] : SIM_1;
      if (m == SIM_0) continue;
      uint8_t& cell = m_bits[w * width + b];
      uint8_t d = b < data.size() ? data[b] : SIM_X;
      if (certain && m == SIM_1)
        cell = d;
      else if (cell != d)
        cell = SIM_X;
    }
}
