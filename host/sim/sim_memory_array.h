// The storage of a simulated memory: a run of 0/1/X bits seen by each port as words of that port's
// width (word w of width W covers bits w*W to w*W+W-1, so ports of different widths share it).
#pragma once

#include <cstdint>
#include <vector>

#include "mif_content.h"

class SIM_MEMORY_ARRAY {
 public:
  explicit SIM_MEMORY_ARRAY(size_t bits = 0, uint8_t fill = 0) : m_bits(bits, fill) {}
  size_t size() const { return m_bits.size(); }
  void fill(uint8_t value) { std::fill(m_bits.begin(), m_bits.end(), value); }
  // Content given as depth x width words (the MIF layout) loaded from word 0 upward.
  void load(const MIF_CONTENT& content);

  // Words an address of 0/1/X bits (bit 0 first) can mean, below depth; every word when more than
  // eight bits are unknown. Empty when no word qualifies.
  static std::vector<size_t> candidates(const std::vector<uint8_t>& address, size_t depth);
  // The word at an address of that width; an unknown address gives the bits all candidates agree on.
  std::vector<uint8_t> read(const std::vector<uint8_t>& address, size_t width) const;
  // Writes data bits whose mask is 1 (mask X: the bit becomes X unless unchanged); an unknown address
  // or enable makes the possibly written bits X where they could change.
  void write(const std::vector<uint8_t>& address, size_t width, const std::vector<uint8_t>& data,
             const std::vector<uint8_t>& mask, uint8_t enable);
  uint8_t bit(size_t index) const { return m_bits[index]; }

 private:
  std::vector<uint8_t> m_bits;
};
