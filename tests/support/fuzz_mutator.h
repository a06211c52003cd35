// Deterministic mutations of seed inputs for reader robustness tests: byte changes, deletions,
// duplications, line swaps and hostile tokens (huge and negative numbers, separators, control
// characters, bytes that are not UTF-8), so a few thousand cases reach the corners of a reader's
// grammar.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace test_support {

class FUZZ_MUTATOR {
 public:
  explicit FUZZ_MUTATOR(uint32_t seed) : m_rng(seed) {}

  // One to four mutations of the seed.
  std::string mutate(const std::string& seed) {
    std::string s = seed;
    const int n = 1 + pick(4);
    for (int i = 0; i < n; ++i) mutate_once(s);
    return s;
  }

 private:
  int pick(int n) { return n <= 0 ? 0 : static_cast<int>(m_rng() % static_cast<uint32_t>(n)); }

  void mutate_once(std::string& s) {
    static const std::vector<std::string> tokens = {
        "99999999999999999999", "-1", "0", "-2147483648", "2147483648", "4294967296", "1e308", "nan", "[", "]", "..",
        ":", ";", "=", "\n", "\r\n", "\t", "#", "%", "--", std::string(1, '\0'), "\xff\xfe", "\"", "\\", "|", "/..",
        "..\\", std::string(300, 'a'), "CONTENT BEGIN", "END;", ".model", ".end", ".names", ".latch", ".subckt",
        "{", "}", "\"cells\"", "\"connections\"", "[[", "]]", ",", "null", "true",
        // Bytes that are not UTF-8: a cut sequence, a surrogate, past U+10FFFF, an overlong slash.
        "\xc3(", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc0\xaf", "\x80"};
    const int kind = pick(6);
    const size_t len = s.size();
    const size_t at = len ? static_cast<size_t>(pick(static_cast<int>(len))) : 0;
    switch (kind) {
      case 0:  // change one byte
        if (len) s[at] = static_cast<char>(pick(256));
        break;
      case 1:  // delete a span
        if (len) s.erase(at, 1 + static_cast<size_t>(pick(16)));
        break;
      case 2: {  // duplicate a span
        if (!len) break;
        const std::string span = s.substr(at, 1 + static_cast<size_t>(pick(64)));
        s.insert(static_cast<size_t>(pick(static_cast<int>(len))), span);
        break;
      }
      case 3:  // insert a hostile token
        s.insert(at, tokens[static_cast<size_t>(pick(static_cast<int>(tokens.size())))]);
        break;
      case 4: {  // replace a digit run by a hostile number
        size_t d = s.find_first_of("0123456789", at);
        if (d == std::string::npos) break;
        size_t e = s.find_first_not_of("0123456789", d);
        s.replace(d, (e == std::string::npos ? s.size() : e) - d, tokens[static_cast<size_t>(pick(7))]);
        break;
      }
      default: {  // swap two lines
        std::vector<std::string> lines;
        size_t p = 0;
        while (p <= s.size()) {
          size_t q = s.find('\n', p);
          lines.push_back(s.substr(p, q == std::string::npos ? std::string::npos : q - p));
          if (q == std::string::npos) break;
          p = q + 1;
        }
        if (lines.size() < 2) break;
        std::swap(lines[static_cast<size_t>(pick(static_cast<int>(lines.size())))],
                  lines[static_cast<size_t>(pick(static_cast<int>(lines.size())))]);
        s.clear();
        for (size_t i = 0; i < lines.size(); ++i) s += (i ? "\n" : "") + lines[i];
        break;
      }
    }
  }

  std::mt19937 m_rng;
};

// The inline seeds, then those of the files given (relative to `root`) that exist: small designs of
// the examples, or of the external inputs when those are present.
inline std::vector<std::string> fuzz_seeds(std::vector<std::string> seeds, const std::string& root,
                                           const std::vector<std::string>& files) {
  for (const std::string& f : files)
    if (!root.empty() && std::filesystem::exists(root + "/" + f)) seeds.push_back(read_file(root + "/" + f));
  return seeds;
}

}  // namespace test_support
