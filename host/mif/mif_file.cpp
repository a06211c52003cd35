#include "mif_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "fio_file_system.h"

namespace {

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
      int start = line;
      ++i;
      while (i < n && text[i] != '%') {
        if (text[i] == '\n') ++line;
        ++i;
      }
      if (i >= n) {
        set_error(error, name + ":" + std::to_string(start) + ": unterminated comment");
        return false;
      }
      ++i;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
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

int radix_of(const std::string& word) {
  std::string w = upper(word);
  if (w == "BIN") return 2;
  if (w == "OCT") return 8;
  if (w == "HEX") return 16;
  if (w == "DEC" || w == "UNS") return 10;
  return 0;
}

// A number in the radix as little-endian 32-bit limbs; nullopt on a digit outside the radix.
std::optional<std::vector<uint32_t>> parse_number(const std::string& word, int radix) {
  std::vector<uint32_t> limbs{0};
  for (char ch : word) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (std::isalpha(static_cast<unsigned char>(ch)))
      d = std::toupper(static_cast<unsigned char>(ch)) - 'A' + 10;
    else
      return std::nullopt;
    if (d >= radix) return std::nullopt;
    uint64_t carry = static_cast<uint64_t>(d);
    for (uint32_t& l : limbs) {
      uint64_t v = static_cast<uint64_t>(l) * static_cast<uint64_t>(radix) + carry;
      l = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry) limbs.push_back(static_cast<uint32_t>(carry));
  }
  return limbs;
}

// Bits of a number; bits past limit must be 0.
bool fits(const std::vector<uint32_t>& limbs, uint64_t limit_bits) {
  for (size_t i = 0; i < limbs.size(); ++i)
    for (unsigned b = 0; b < 32; ++b)
      if (((limbs[i] >> b) & 1) && i * 32 + b >= limit_bits) return false;
  return true;
}

uint64_t low64(const std::vector<uint32_t>& limbs) {
  uint64_t v = limbs[0];
  if (limbs.size() > 1) v |= static_cast<uint64_t>(limbs[1]) << 32;
  return v;
}

class PARSER {
 public:
  PARSER(const std::vector<TOKEN>& tokens, const std::string& name, std::string* error)
      : m_t(tokens), m_name(name), m_error(error) {}

  bool run(MIF_CONTENT& out) {
    long long width = -1, depth = -1;
    int address_radix = 16, data_radix = 16;
    // Header: KEY = VALUE ; until CONTENT.
    while (true) {
      if (at_end()) return fail("missing CONTENT BEGIN");
      std::string key = upper(peek().text);
      if (key == "CONTENT") break;
      int line = peek().line;
      ++m_i;
      if (!expect("=")) return false;
      if (at_end()) return fail("missing value of " + key);
      std::string value = next().text;
      if (key == "WIDTH" || key == "DEPTH") {
        auto n = parse_number(value, 10);
        if (!n || !fits(*n, 32) || low64(*n) == 0) return fail_at(line, "bad " + key + " \"" + value + "\"");
        (key == "WIDTH" ? width : depth) = static_cast<long long>(low64(*n));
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
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(depth) > MIF_CONTENT::MAX_BITS)
      return fail_at(content_line, "content of " + std::to_string(depth) + " x " + std::to_string(width) +
                                       " bits is too large");
    MIF_CONTENT content(static_cast<unsigned>(depth), static_cast<unsigned>(width));
    while (true) {
      if (at_end()) return fail("missing END");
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
        last = first;
      }
      if (!expect(":")) return false;
      std::vector<std::vector<uint32_t>> values;
      while (!at_end() && is_word(peek())) {
        const TOKEN& v = next();
        auto n = parse_number(v.text, data_radix);
        if (!n) return fail_at(v.line, "bad data value \"" + v.text + "\"");
        if (!fits(*n, static_cast<uint64_t>(width)))
          return fail_at(v.line, "data value \"" + v.text + "\" wider than " + std::to_string(width) + " bits");
        values.push_back(std::move(*n));
      }
      if (values.empty()) return fail_at(line, "address without data");
      if (!expect(";")) return false;
      if (!range) last = first + values.size() - 1;
      if (last >= static_cast<uint64_t>(depth)) return fail_at(line, "address past the depth");
      for (uint64_t a = first; a <= last; ++a) {
        const auto& v = values[(a - first) % values.size()];
        for (unsigned b = 0; b < static_cast<unsigned>(width); ++b)
          content.set(static_cast<unsigned>(a), b, b / 32 < v.size() && ((v[b / 32] >> (b % 32)) & 1));
      }
    }
    if (!at_end()) return fail_at(peek().line, "text after END");
    out = std::move(content);
    return true;
  }

 private:
  bool at_end() const { return m_i >= m_t.size(); }
  static bool is_word(const TOKEN& t) {
    return std::isalnum(static_cast<unsigned char>(t.text[0])) || t.text[0] == '_';
  }
  const TOKEN& peek() const { return m_t[m_i]; }
  const TOKEN& next() { return m_t[m_i++]; }
  int last_line() const { return m_t.empty() ? 1 : m_t.back().line; }

  bool fail(const std::string& what) { return fail_at(at_end() ? last_line() : peek().line, what); }
  bool fail_at(int line, const std::string& what) {
    set_error(m_error, m_name + ":" + std::to_string(line) + ": " + what);
    return false;
  }
  bool expect(const char* text) {
    if (at_end()) return fail(std::string("expected \"") + text + "\" at end of file");
    if (peek().text != text) return fail(std::string("expected \"") + text + "\", found \"" + peek().text + "\"");
    ++m_i;
    return true;
  }
  bool address(int radix, long long depth, uint64_t& out) {
    if (at_end()) return fail("expected an address");
    const TOKEN& t = next();
    auto n = parse_number(t.text, radix);
    if (!n) return fail_at(t.line, "bad address \"" + t.text + "\"");
    if (!fits(*n, 40) || low64(*n) >= static_cast<uint64_t>(depth))
      return fail_at(t.line, "address \"" + t.text + "\" past the depth");
    out = low64(*n);
    return true;
  }

  const std::vector<TOKEN>& m_t;
  std::string m_name;
  std::string* m_error;
  size_t m_i = 0;
};

}  // namespace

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
    if (text.size() + n > limit) {
      too_large = true;
      break;
    }
    text.append(buf, n);
  }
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
  FILE* f = FIO_FILE_SYSTEM::fopen(path.c_str(), "w");
  if (!f) {
    set_error(error, path + ": cannot open for writing");
    return false;
  }
  const unsigned w = content.get_width(), d = content.get_depth();
  std::fprintf(f, "WIDTH=%u;\nDEPTH=%u;\n\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\n\nCONTENT BEGIN\n", w, d);
  std::string line;
  for (unsigned a = 0; a < d; ++a) {
    line = "\t" + std::to_string(a) + " : ";
    for (unsigned b = w; b-- > 0;) line += content.get(a, b) ? '1' : '0';
    line += ";\n";
    std::fputs(line.c_str(), f);
  }
  std::fputs("END;\n", f);
  bool ok = !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) set_error(error, path + ": write failed");
  return ok;
}
