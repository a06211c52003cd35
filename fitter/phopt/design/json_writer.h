// The optimiser's JSON text writer: walks a JSON document of the host (json_document.h) and writes it
// as indented text. Objects and arrays put one member or element a line, indented by tabs; numbers
// use 20 significant digits; strings escape only quote, backslash and the five control characters
// with a one-letter escape (every other byte is written as it is); member names are not escaped.
#pragma once

#include <ostream>

#include "json_document.h"

namespace json {

class Writer : private ConstVisitor {
 public:
  // Writes at the given tab depth (0: the document's own level).
  explicit Writer(std::ostream& os, int depth = 0) : m_os(os), m_depth(depth) {}
  ~Writer() override = default;

  // Writes the element (no newline after its closing brace or bracket).
  void Write(const Object& object) { Visit(object); }
  void Write(const Element& element) { element.Accept(*this); }
  static void Write(const Object& object, std::ostream& os) { Writer(os).Write(object); }

 private:
  void Visit(const Array& array) override;
  void Visit(const Object& object) override;
  void Visit(const TrivialType_T<double>& number) override;
  void Visit(const TrivialType_T<std::string>& string) override;
  void Visit(const TrivialType_T<bool>& boolean) override;
  void Visit(const Null& null) override;
  virtual void Write_i(const Object& object);

  void tabs();
  void newline();

  std::ostream& m_os;
  int m_depth;
};

}  // namespace json
