/*
 * Walks a JSON tree and prints it as indented text. Accept on an element calls back the Visit
 * overload for its kind, so containers recurse through Accept while the scalar overloads just
 * print. The shared state is the stream and m_depth, which a container raises for its contents and
 * lowers again before its closing bracket.
 */
#include "json_writer.h"

namespace json {

void Writer::tabs() {
  for (int i = 0; i < m_depth; ++i) m_os << '\t';
}

// The stream's newline, flushed: a dump stays readable up to the last line written.
void Writer::newline() { m_os << std::endl; }

void Writer::Visit(const Array& array) {
  if (array.Empty()) {
    m_os << "[]";
    return;
  }
  m_os << '[';
  newline();
  ++m_depth;
  for (auto it = array.begin(); it != array.end(); ++it) {
    tabs();
    it->Accept(*this);
    // The comma goes before the line break and is left out after the last element: 1 and 2 at
    // depth 0 give the lines "[", tab "1,", tab "2" and "]".
    if (it + 1 != array.end()) m_os << ',';
    newline();
  }
  --m_depth;
  tabs();
  m_os << ']';
}

void Writer::Visit(const Object& object) { Write_i(object); }

// Virtual, so a subclass can change how objects print while arrays and scalars stay as they are.
void Writer::Write_i(const Object& object) {
  if (object.Empty()) {
    m_os << "{}";
    return;
  }
  m_os << '{';
  newline();
  ++m_depth;
  for (auto it = object.begin(); it != object.end(); ++it) {
    tabs();
    m_os << '"' << it->name << "\" : ";
    it->element.Accept(*this);
    if (it + 1 != object.end()) m_os << ',';
    newline();
  }
  --m_depth;
  tabs();
  m_os << '}';
}

// General notation with 20 significant digits; the precision is left set on the stream.
void Writer::Visit(const TrivialType_T<double>& number) {
  m_os.precision(20);
  m_os << number.Value();
}

void Writer::Visit(const TrivialType_T<std::string>& string) {
  m_os << '"';
  for (char c : string.Value()) {
    switch (c) {
      case '"': m_os << "\\\""; break;
      case '\\': m_os << "\\\\"; break;
      case '\b': m_os << "\\b"; break;
      case '\f': m_os << "\\f"; break;
      case '\n': m_os << "\\n"; break;
      case '\r': m_os << "\\r"; break;
      case '\t': m_os << "\\t"; break;
      default: m_os << c; break;
    }
  }
  m_os << '"';
}

void Writer::Visit(const TrivialType_T<bool>& boolean) { m_os << (boolean.Value() ? "true" : "false"); }

void Writer::Visit(const Null&) { m_os << "null"; }

}  // namespace json
