// Host reporting of broken invariants. report() never returns: it records the error and throws
// MSG_INTERNAL_ERROR_EXCEPTION carrying the text, module code, source file and line, so a caller's
// test can assert on the text.
#pragma once

#include <stdexcept>
#include <string>

class MSG_INTERNAL_ERROR_EXCEPTION : public std::runtime_error {
 public:
  MSG_INTERNAL_ERROR_EXCEPTION(std::string text, std::string module, std::string file, int line);
  const std::string& text() const { return m_text; }
  const std::string& module() const { return m_module; }
  const std::string& file() const { return m_file; }
  int line() const { return m_line; }

 private:
  std::string m_text;
  std::string m_module;
  std::string m_file;
  int m_line;
};

class MSG_INTERNAL_ERROR {
 public:
  [[noreturn]] static void report(const char* text, const char* module, const char* file, int line);
};
