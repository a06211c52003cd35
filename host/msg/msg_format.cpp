/*
 * Two-pass printf formatting into a string, plus the shortening of long texts for display.
 * msg_format wraps msg_vformat, which measures the text before writing it, while
 * msg_shorten_quotes works on finished text.
 */
#include "msg_format.h"

#include <cstdio>
#include <vector>

std::string msg_vformat(const char* format, va_list args) {
  if (!format) return std::string();
  // Measuring uses up a va_list, so it runs on a copy and args is still unread for the writing
  // pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string msg_format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = msg_vformat(format, ap);
  va_end(ap);
  return s;
}

std::string msg_shorten_quotes(const std::string& text) {
  if (text.size() <= kMaxQuoted) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find_first_of("'\"", i);
    if (open == std::string::npos) break;
    const size_t close = text.find(text[open], open + 1);
    // A quote without a partner ends the scan, and the rest is copied unchanged.
    if (close == std::string::npos) break;
    out.append(text, i, open + 1 - i);
    if (close - open - 1 > kMaxQuoted)
      out.append(text, open + 1, kMaxQuoted).append("...");
    else
      out.append(text, open + 1, close - open - 1);
    out += text[close];
    i = close + 1;
  }
  out.append(text, i, std::string::npos);
  // 797 leading characters, three dots and the last 200 give exactly 1000.
  if (out.size() > kMaxMessage) out = out.substr(0, kMaxMessage - 203) + "..." + out.substr(out.size() - 200);
  return out;
}
