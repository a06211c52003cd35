// Memory content read from or written to a MIF file: depth words of width bits. Bit b of word w is
// element b * depth + w, the layout the RAM content readers of the synthesis netlist use.
// Stand-in content type until the host's bit-vector container is available.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class MIF_CONTENT {
 public:
  // Largest content (depth x width bits) the host reads or writes.
  static constexpr uint64_t MAX_BITS = uint64_t{1} << 28;

  MIF_CONTENT() = default;
  // All bits 0. Geometry beyond MAX_BITS is refused by the readers before they get here.
  MIF_CONTENT(unsigned depth, unsigned width);

  unsigned get_depth() const { return m_depth; }
  unsigned get_width() const { return m_width; }
  bool get(unsigned word, unsigned bit) const { return m_bits[static_cast<std::size_t>(bit) * m_depth + word]; }
  void set(unsigned word, unsigned bit, bool value) { m_bits[static_cast<std::size_t>(bit) * m_depth + word] = value; }
  // Words of up to 64 bits (bits past 64 read as 0 and are not written).
  uint64_t get_word(unsigned word) const;
  void set_word(unsigned word, uint64_t value);
  const std::vector<bool>& bits() const { return m_bits; }

  bool operator==(const MIF_CONTENT& o) const = default;

 private:
  unsigned m_depth = 0;
  unsigned m_width = 0;
  std::vector<bool> m_bits;
};
