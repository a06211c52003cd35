/*
 * Turns MIF text into a MIF_CONTENT and back. Reading loads the file into one string, splits it
 * into tokens and runs a parser that takes the header first, gathers the content lines and only
 * then fills the bits. The caller's content is assigned as the last step, so a failed read leaves
 * it as it was. Values travel as vectors of 32-bit limbs, lowest first, because a word may be
 * wider than 64 bits. Writing builds the whole text in memory and hands it over in one call.
 */
#include "mif_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <vector>

#include "fio_file_system.h"

namespace {

// A null error pointer means the caller wants only the true or false result.
void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

struct TOKEN {
  std::string text;  // a word (letters, digits, '_') or one of ":" ";" "=" "[" "]" ".."
  int line = 0;
};

// Splits the text into tokens, dropping comments. False (with the error) on a stray character or an
// unterminated block comment.
bool tokenize(const std::string& text, const std::string& name, std::vector<TOKEN>& out, std::string* error) {
  int line = 1;
  size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '%') {
      // Block comments do not nest: the next '%' closes this one. The opening line is kept because
      // an unterminated comment is noticed only at the end of the text.
      int start = line;
      ++i;
      while (i < n && text[i] != '%') {
        // Newlines inside the comment still count, or later tokens would carry wrong line numbers
        // into the error texts.
        if (text[i] == '\n') ++line;
        ++i;
      }
      if (i >= n) {
        set_error(error, name + ":" + std::to_string(start) + ": unterminated comment");
        return false;
      }
      ++i;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      // Keywords and numbers form the same kind of token; the parser tells them apart by position.
      // A '.' ends a word, so "0..7" gives "0", ".." and "7".
      size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      out.push_back({text.substr(i, j - i), line});
      i = j;
    } else if (c == '.' && i + 1 < n && text[i + 1] == '.') {
      out.push_back({"..", line});
      i += 2;
    } else if (c == ':' || c == ';' || c == '=' || c == '[' || c == ']') {
      out.push_back({std::string(1, c), line});
      ++i;
    } else {
      // The longest text is "0x" with two hex digits, which fits with its terminator because the
      // cast keeps the value within 0 to 255.
      char shown[8];
      std::snprintf(shown, sizeof shown, std::isprint(static_cast<unsigned char>(c)) ? "'%c'" : "0x%02x",
                    static_cast<unsigned char>(c));
      set_error(error, name + ":" + std::to_string(line) + ": unexpected character " + shown);
      return false;
    }
  }
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// 0 means an unknown word and is tested by the caller. DEC and UNS are the same here, as the
// tokenizer accepts no sign.
int radix_of(const std::string& word) {
  std::string w = upper(word);
  if (w == "BIN") return 2;
  if (w == "OCT") return 8;
  if (w == "HEX") return 16;
  if (w == "DEC" || w == "UNS") return 10;
  return 0;
}

// Longest decimal value read (significant digits); wider words are written in a power-of-two radix.
constexpr size_t MAX_DECIMAL_DIGITS = 20000;

enum class NUMBER_STATUS { OK, BAD_DIGIT, TOO_WIDE };

// A number in the radix as little-endian 32-bit limbs, of at most limit_bits bits. Work is linear in
// the digits: power-of-two radixes place bits directly, decimal values are bounded in length and
// converted nine digits at a time.
NUMBER_STATUS parse_number(const std::string& word, int radix, uint64_t limit_bits, std::vector<uint32_t>& limbs) {
  // One zero limb from the start, so low64 can read limbs[0] even for the value 0.
  limbs.assign(1, 0);
  size_t i = 0;
  // Letters count on from 'A' = 10, and a digit must be below the radix: 'G' gives 16 and fails in
  // hex, '8' fails in octal. '_' is part of a word token but no digit.
  auto digit = [&](char ch) -> int {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (std::isalpha(static_cast<unsigned char>(ch)))
      d = std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10;
    else
      return -1;
    return d < radix ? d : -1;
  };
  // The whole word is checked before its length is judged, so a malformed word reports BAD_DIGIT
  // however long it is, and the loops below can use the digits unchecked.
  for (char ch : word)
    if (digit(ch) < 0) return NUMBER_STATUS::BAD_DIGIT;
  while (i < word.size() && word[i] == '0') ++i;
  // Leading zeros do not count towards the width, so "0001" fits a single bit.
  const size_t digits = word.size() - i;
  if (digits == 0) return NUMBER_STATUS::OK;
  if (radix == 2 || radix == 8 || radix == 16) {
    const unsigned k = radix == 2 ? 1 : radix == 8 ? 3 : 4;
    // Bits the top digit needs, then k for every further digit.
    unsigned top = static_cast<unsigned>(digit(word[i]));
    // Gives the exact bit length: hex "1F" needs 1 bit for the top digit and 4 for the next, 5 in
    // all, so it passes a limit of 5 and fails one of 4. Testing this before the limbs are sized
    // keeps the allocation within the limit.
    uint64_t bits = 0;
    while (top >> bits) ++bits;
    bits += static_cast<uint64_t>(k) * (digits - 1);
    if (bits > limit_bits) return NUMBER_STATUS::TOO_WIDE;
    limbs.assign(static_cast<size_t>((bits + 31) / 32), 0);
    uint64_t pos = 0;
    // Runs from the last digit, which holds the lowest bits. Bits are placed one by one because an
    // octal digit can straddle two limbs: the one starting at bit 30 puts its top bit into bit 0
    // of the next limb.
    for (size_t j = word.size(); j-- > i; pos += k) {
      unsigned d = static_cast<unsigned>(digit(word[j]));
      for (unsigned b = 0; b < k; ++b)
        if ((d >> b) & 1) limbs[static_cast<size_t>((pos + b) / 32)] |= 1u << ((pos + b) % 32);
    }
    return NUMBER_STATUS::OK;
  }
  // Decimal: a value of d significant digits needs more than (d - 1) * log2(10) bits.
  if (digits > MAX_DECIMAL_DIGITS || static_cast<double>(digits - 1) * 3.3219280948873622 > static_cast<double>(limit_bits))
    return NUMBER_STATUS::TOO_WIDE;
  for (size_t j = i; j < word.size();) {
    // Nine digits are the most that fit: 10^9 is below 2^32, 10^10 is not. The last chunk may be
    // shorter, so scale follows the digits actually taken.
    uint32_t chunk = 0, scale = 1;
    for (int n = 0; n < 9 && j < word.size(); ++n, ++j) {
      chunk = chunk * 10 + static_cast<uint32_t>(word[j] - '0');
      scale *= 10;
    }
    // Multiplies the whole number by scale and adds the chunk, lowest limb first. For
    // "12345678901" the chunks are 123456789 and 01; the second step computes 123456789 * 100 + 1,
    // leaving the limbs 3755744309 and 2.
    uint64_t carry = chunk;
    for (uint32_t& l : limbs) {
      uint64_t v = static_cast<uint64_t>(l) * scale + carry;
      l = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry) limbs.push_back(static_cast<uint32_t>(carry));
  }
  // For decimal, OK does not yet prove the width, since the test above uses a lower bound. With a
  // limit of 4 bits "16" gets this far although it needs 5, so callers must also ask fits.
  return NUMBER_STATUS::OK;
}

// Bits of a number; bits past limit must be 0.
bool fits(const std::vector<uint32_t>& limbs, uint64_t limit_bits) {
  for (size_t i = 0; i < limbs.size(); ++i)
    for (unsigned b = 0; b < 32; ++b)
      if (((limbs[i] >> b) & 1) && i * 32 + b >= limit_bits) return false;
  return true;
}

// Drops limbs past the second, so callers first check with fits that the value is short enough.
uint64_t low64(const std::vector<uint32_t>& limbs) {
  uint64_t v = limbs[0];
  if (limbs.size() > 1) v |= static_cast<uint64_t>(limbs[1]) << 32;
  return v;
}

// One content line: the addresses it fills and the values it repeats over them.
struct ENTRY {
  // Both ends are inclusive.
  uint64_t first;
  uint64_t last;
  // One limb vector for each data word, in file order.
  std::vector<std::vector<uint32_t>> values;
};

// Walks the tokens once with the cursor m_i. The helpers that return false have already set the
// error, so a caller just passes the false on and must not write a second message over it.
class PARSER {
 public:
  PARSER(const std::vector<TOKEN>& tokens, const std::string& name, std::string* error)
      : m_t(tokens), m_name(name), m_error(error) {}

  bool run(MIF_CONTENT& out) {
    // -1 marks a size not given yet. A repeated key overwrites the earlier value.
    long long width = -1, depth = -1;
    // Hex applies when the header names no radix.
    int address_radix = 16, data_radix = 16;
    // Header: KEY = VALUE ; until CONTENT.
    while (true) {
      if (at_end()) return fail("missing CONTENT BEGIN");
      std::string key = upper(peek().text);
      if (key == "CONTENT") break;
      // Kept before the cursor moves on, so a bad value is reported at the line of its key.
      int line = peek().line;
      ++m_i;
      if (!expect("=")) return false;
      if (at_end()) return fail("missing value of " + key);
      std::string value = next().text;
      if (key == "WIDTH" || key == "DEPTH") {
        // Sizes are read as decimal whatever radix the header names; they must be above 0 and fit
        // 32 bits, which makes the later casts to unsigned lossless.
        std::vector<uint32_t> n;
        if (parse_number(value, 10, 32, n) != NUMBER_STATUS::OK || !fits(n, 32) || low64(n) == 0)
          return fail_at(line, "bad " + key + " \"" + value + "\"");
        (key == "WIDTH" ? width : depth) = static_cast<long long>(low64(n));
      } else if (key == "ADDRESS_RADIX" || key == "DATA_RADIX") {
        int r = radix_of(value);
        if (!r) return fail_at(line, "unknown radix \"" + value + "\"");
        (key == "ADDRESS_RADIX" ? address_radix : data_radix) = r;
      } else {
        return fail_at(line, "unknown key \"" + key + "\"");
      }
      if (!expect(";")) return false;
    }
    int content_line = peek().line;
    ++m_i;
    if (at_end() || upper(peek().text) != "BEGIN") return fail_at(content_line, "CONTENT without BEGIN");
    ++m_i;
    if (width < 0 || depth < 0) return fail_at(content_line, "WIDTH and DEPTH must come before CONTENT");
    // Both factors are below 2^32, so the 64-bit product cannot wrap. The test has to come before
    // MIF_CONTENT allocates depth x width bits.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(depth) > MIF_CONTENT::MAX_BITS)
      return fail_at(content_line, "content of " + std::to_string(depth) + " x " + std::to_string(width) +
                                       " bits is too large");
    MIF_CONTENT content(static_cast<unsigned>(depth), static_cast<unsigned>(width));
    std::vector<ENTRY> entries;
    while (true) {
      if (at_end()) return fail("missing END");
      // Tested before an address is tried. The two cannot be confused, because 'N' is not a digit
      // even in hex.
      if (upper(peek().text) == "END") {
        ++m_i;
        if (!expect(";")) return false;
        break;
      }
      int line = peek().line;
      uint64_t first, last;
      bool range = false;
      if (peek().text == "[") {
        ++m_i;
        range = true;
        if (!address(address_radix, depth, first) || !expect("..") || !address(address_radix, depth, last) ||
            !expect("]"))
          return false;
        if (last < first) return fail_at(line, "empty address range");
      } else {
        if (!address(address_radix, depth, first)) return false;
        // Provisional: the real end depends on how many values follow.
        last = first;
      }
      if (!expect(":")) return false;
      std::vector<std::vector<uint32_t>> values;
      // Values run on across line ends until a token that is not a word. If a ';' is missing, the
      // next address is therefore taken as data and the error appears at the ':' after it.
      while (!at_end() && is_word(peek())) {
        const TOKEN& v = next();
        std::vector<uint32_t> n;
        NUMBER_STATUS st = parse_number(v.text, data_radix, static_cast<uint64_t>(width), n);
        if (st == NUMBER_STATUS::BAD_DIGIT) return fail_at(v.line, "bad data value \"" + v.text + "\"");
        if (st == NUMBER_STATUS::TOO_WIDE || !fits(n, static_cast<uint64_t>(width)))
          return fail_at(v.line, "data value \"" + v.text + "\" wider than " + std::to_string(width) + " bits" +
                                     (data_radix == 10 && v.text.size() > MAX_DECIMAL_DIGITS
                                          ? " or longer than " + std::to_string(MAX_DECIMAL_DIGITS) + " digits"
                                          : ""));
        values.push_back(std::move(n));
      }
      if (values.empty()) return fail_at(line, "address without data");
      if (!expect(";")) return false;
      // Address 4 with three values covers 4 to 6. A range keeps its given end, so values beyond
      // its length are not used.
      if (!range) last = first + values.size() - 1;
      // A range end was already checked by address; this catches a value list that runs over, such
      // as three values from address 6 in a depth of 8.
      if (last >= static_cast<uint64_t>(depth)) return fail_at(line, "address past the depth");
      entries.push_back({first, last, std::move(values)});
    }
    if (!at_end()) return fail_at(peek().line, "text after END");
    // A later line overrides an earlier one. The lines are applied from the last to the first, and
    // each writes only the words no later line wrote (the set of written address ranges is kept
    // merged), so every word is written once however many ranges overlap.
    std::map<uint64_t, uint64_t> written;  // first address -> last address, disjoint
    for (size_t e = entries.size(); e-- > 0;) {
      const ENTRY& entry = entries[e];
      auto fill = [&](uint64_t from, uint64_t to) {
        for (uint64_t a = from; a <= to; ++a) {
          // Counted from the start of the entry, not of the gap, so a partly overridden line keeps
          // its pattern: with two values over [0..5] and word 2 taken, the gap from 3 starts with
          // the second value.
          const auto& v = entry.values[(a - entry.first) % entry.values.size()];
          for (unsigned b = 0; b < static_cast<unsigned>(width); ++b)
            content.set(static_cast<unsigned>(a), b, b / 32 < v.size() && ((v[b / 32] >> (b % 32)) & 1));
        }
      };
      uint64_t a = entry.first;
      // The ranges are disjoint, so only the last one starting at or before a can cover it; if it
      // does, begin just behind its end.
      auto it = written.upper_bound(a);
      if (it != written.begin() && std::prev(it)->second >= a) a = std::prev(it)->second + 1;
      while (a <= entry.last) {
        // Steps from gap to gap. With 2..3 and 6..6 already written, an entry for 0..7 fills 0..1,
        // then 4..5, then 7.
        it = written.lower_bound(a);
        if (it == written.end() || it->first > entry.last) {
          fill(a, entry.last);
          break;
        }
        if (it->first > a) fill(a, it->first - 1);
        a = it->second + 1;
      }
      // Record [first, last], merged with the ranges it touches.
      uint64_t lo = entry.first, hi = entry.last;
      it = written.upper_bound(lo);
      // The + 1 also joins ranges that merely touch, so 0..3 and 4..7 become one range 0..7 and
      // the map stays small.
      if (it != written.begin() && std::prev(it)->second + 1 >= lo) --it;
      while (it != written.end() && it->first <= hi + 1) {
        lo = std::min(lo, it->first);
        hi = std::max(hi, it->second);
        it = written.erase(it);
      }
      written.emplace(lo, hi);
    }
    out = std::move(content);
    return true;
  }

 private:
  bool at_end() const { return m_i >= m_t.size(); }
  // Reading text[0] relies on the tokenizer never producing an empty token.
  static bool is_word(const TOKEN& t) {
    return std::isalnum(static_cast<unsigned char>(t.text[0])) || t.text[0] == '_';
  }
  // Neither peek nor next checks the bounds; test at_end first.
  const TOKEN& peek() const { return m_t[m_i]; }
  const TOKEN& next() { return m_t[m_i++]; }
  int last_line() const { return m_t.empty() ? 1 : m_t.back().line; }

  // At the end of the tokens the line of the last one is reported.
  bool fail(const std::string& what) { return fail_at(at_end() ? last_line() : peek().line, what); }
  bool fail_at(int line, const std::string& what) {
    set_error(m_error, m_name + ":" + std::to_string(line) + ": " + what);
    return false;
  }
  // Moves past the token only when it matches.
  bool expect(const char* text) {
    if (at_end()) return fail(std::string("expected \"") + text + "\" at end of file");
    if (peek().text != text) return fail(std::string("expected \"") + text + "\", found \"" + peek().text + "\"");
    ++m_i;
    return true;
  }
  // The token is consumed before it is judged, so errors use its own line. Comparing with depth is
  // the deciding limit; fits runs first so that low64 loses nothing.
  bool address(int radix, long long depth, uint64_t& out) {
    if (at_end()) return fail("expected an address");
    const TOKEN& t = next();
    std::vector<uint32_t> n;
    NUMBER_STATUS st = parse_number(t.text, radix, 40, n);
    if (st == NUMBER_STATUS::BAD_DIGIT) return fail_at(t.line, "bad address \"" + t.text + "\"");
    if (st == NUMBER_STATUS::TOO_WIDE || !fits(n, 40) || low64(n) >= static_cast<uint64_t>(depth))
      return fail_at(t.line, "address \"" + t.text + "\" past the depth");
    out = low64(n);
    return true;
  }

  // Held by reference, so the token vector must outlive the parser.
  const std::vector<TOKEN>& m_t;
  std::string m_name;
  std::string* m_error;
  size_t m_i = 0;
};

}  // namespace

// The whole text is tokenized first, so a stray character near the end is reported ahead of a
// syntax error on an earlier line.
bool MIF_FILE::parse(const std::string& text, const std::string& name, MIF_CONTENT& content, std::string* error) {
  std::vector<TOKEN> tokens;
  if (!tokenize(text, name, tokens, error)) return false;
  return PARSER(tokens, name, error).run(content);
}

bool MIF_FILE::read(const std::string& path, MIF_CONTENT& content, std::string* error) {
  FILE* f = FIO_FILE_SYSTEM::fopen(path.c_str(), "rb");
  if (!f) {
    set_error(error, path + ": cannot open for reading");
    return false;
  }
  std::string text;
  char buf[65536];
  size_t n;
  bool too_large = false;
  // The densest form needs about one character per bit; four times that bounds any sane file.
  const size_t limit = static_cast<size_t>(MIF_CONTENT::MAX_BITS) * 4;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Checked before appending, so the string never grows past the limit.
    if (text.size() + n > limit) {
      too_large = true;
      break;
    }
    text.append(buf, n);
  }
  // fread returns 0 both at the end and on failure; only ferror tells them apart, and it must be
  // asked before fclose.
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (too_large || read_error) {
    set_error(error, path + (too_large ? ": file too large" : ": read error"));
    return false;
  }
  return parse(text, path, content, error);
}

bool MIF_FILE::read(const std::string& path, unsigned depth, unsigned width, MIF_CONTENT& content,
                    std::string* error) {
  // Read into a local first, so a geometry mismatch leaves the caller's content unchanged.
  MIF_CONTENT c;
  if (!read(path, c, error)) return false;
  if (c.get_depth() != depth || c.get_width() != width) {
    set_error(error, path + ": holds " + std::to_string(c.get_depth()) + " words of " +
                         std::to_string(c.get_width()) + " bits, expected " + std::to_string(depth) +
                         " words of " + std::to_string(width) + " bits");
    return false;
  }
  content = std::move(c);
  return true;
}

bool MIF_FILE::write(const std::string& path, const MIF_CONTENT& content, std::string* error) {
  const unsigned w = content.get_width(), d = content.get_depth();
  std::string text = "WIDTH=" + std::to_string(w) + ";\nDEPTH=" + std::to_string(d) +
                     ";\n\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\n\nCONTENT BEGIN\n";
  for (unsigned a = 0; a < d; ++a) {
    text += "\t" + std::to_string(a) + " : ";
    // Highest bit first: the value 5 in 4 bits is written as 0101.
    for (unsigned b = w; b-- > 0;) text += content.get(a, b) ? '1' : '0';
    text += ";\n";
  }
  text += "END;\n";
  std::string why;
  if (FIO_FILE_SYSTEM::write_file_replacing(path, text, &why)) return true;
  set_error(error, why);
  return false;
}
