// printf-style formatting into a std::string of whatever length the text needs (no fixed buffer,
// so nothing is cut off).
#pragma once

#include <cstdarg>
#include <string>

std::string msg_vformat(const char* format, va_list args);
std::string msg_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A message as it is shown: each quoted span ('...' or "...") of more than kMaxQuoted characters
// keeps its first kMaxQuoted and "..." (a value from the input may be a megabyte long); a text
// still longer than kMaxMessage keeps its beginning and its end around "...".
constexpr size_t kMaxQuoted = 64;
constexpr size_t kMaxMessage = 1000;
std::string msg_shorten_quotes(const std::string& text);
