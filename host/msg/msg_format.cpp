#include "msg_format.h"

#include <cstdio>
#include <vector>

std::string msg_vformat(const char* format, va_list args) {
  if (!format) return std::string();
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
