// Interned name text with a C string view, as KSYM::cname gives it.
#pragma once

#include <string>
#include <utility>

class KSYM {
 public:
  explicit KSYM(std::string text) : m_text(std::move(text)) {}
  // The symbol of a text.
  static KSYM use(const std::string& text) { return KSYM(text); }
  const char* cname() const { return m_text.c_str(); }

 private:
  std::string m_text;
};
