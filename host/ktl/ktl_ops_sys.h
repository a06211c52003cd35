// Hash and equality of the keys of the host's hash containers. Pointers hash by their address
// shifted right by 3 (blocks are 8-aligned), integers by their value, strings by the host's
// shift-and-xor string hash; every hash is 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

template <typename K, typename Enable = void>
struct KTL_OPS;

template <typename K>
struct KTL_OPS<K*> {
  static uint32_t hash(const K* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 3); }
  static bool equal(const K* a, const K* b) { return a == b; }
};

template <typename K>
struct KTL_OPS<K, std::enable_if_t<std::is_integral_v<K> || std::is_enum_v<K>>> {
  static uint32_t hash(K key) { return static_cast<uint32_t>(key); }
  static bool equal(K a, K b) { return a == b; }
};

// h = h XOR ((h << 5) + (h >> 2) + c) over the bytes taken as signed chars, in 32-bit arithmetic.
inline uint32_t ktl_string_hash(const char* data, std::size_t length) {
  uint32_t h = 0;
  for (std::size_t i = 0; i < length; ++i) {
    int32_t c = static_cast<signed char>(data[i]);
    h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(c);
  }
  return h;
}

template <>
struct KTL_OPS<std::string> {
  static uint32_t hash(const std::string& key) { return ktl_string_hash(key.data(), key.size()); }
  // Length first, then the bytes.
  static bool equal(const std::string& a, const std::string& b) {
    return a.size() == b.size() && a.compare(b) == 0;
  }
};
