// printf-style formatting into a std::string of whatever length the text needs (no fixed buffer,
// so nothing is cut off).
#pragma once

#include <cstdarg>
#include <string>

std::string msg_vformat(const char* format, va_list args);
std::string msg_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
