// JSON document shared by the host and the optimiser: the host builds documents (a LAB model's
// toJson), the optimiser's writer walks them with a ConstVisitor. An object keeps its members in
// insertion order; an element is an object, an array, a number (double), a string, a boolean or null.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace json {

class Array;
class Object;
class Null;
template <typename T>
class TrivialType_T;

class ConstVisitor {
 public:
  virtual ~ConstVisitor() = default;
  virtual void Visit(const Array&) = 0;
  virtual void Visit(const Object&) = 0;
  virtual void Visit(const TrivialType_T<double>&) = 0;
  virtual void Visit(const TrivialType_T<std::string>&) = 0;
  virtual void Visit(const TrivialType_T<bool>&) = 0;
  virtual void Visit(const Null&) = 0;
};

class Element {
 public:
  virtual ~Element() = default;
  virtual void Accept(ConstVisitor& v) const = 0;
  virtual std::unique_ptr<Element> Clone() const = 0;
};

template <typename T>
class TrivialType_T : public Element {
 public:
  TrivialType_T(T value = T()) : m_value(std::move(value)) {}
  const T& Value() const { return m_value; }
  T& Value() { return m_value; }
  void Accept(ConstVisitor& v) const override { v.Visit(*this); }
  std::unique_ptr<Element> Clone() const override { return std::make_unique<TrivialType_T<T>>(*this); }

 private:
  T m_value;
};

using Number = TrivialType_T<double>;
using String = TrivialType_T<std::string>;
using Boolean = TrivialType_T<bool>;

class Null : public Element {
 public:
  void Accept(ConstVisitor& v) const override { v.Visit(*this); }
  std::unique_ptr<Element> Clone() const override { return std::make_unique<Null>(); }
};

// Holds one element of any kind by value (deep copies).
class UnknownElement {
 public:
  UnknownElement() : m_e(std::make_unique<Null>()) {}
  UnknownElement(const Element& e) : m_e(e.Clone()) {}
  UnknownElement(double d) : m_e(std::make_unique<Number>(d)) {}
  UnknownElement(int i) : m_e(std::make_unique<Number>(i)) {}
  UnknownElement(bool b) : m_e(std::make_unique<Boolean>(b)) {}
  UnknownElement(const char* s) : m_e(std::make_unique<String>(s)) {}
  UnknownElement(std::string s) : m_e(std::make_unique<String>(std::move(s))) {}
  UnknownElement(const UnknownElement& o) : m_e(o.m_e->Clone()) {}
  UnknownElement(UnknownElement&&) noexcept = default;
  UnknownElement& operator=(const UnknownElement& o) {
    if (this != &o) m_e = o.m_e->Clone();
    return *this;
  }
  UnknownElement& operator=(UnknownElement&&) noexcept = default;

  void Accept(ConstVisitor& v) const { m_e->Accept(v); }
  const Element& Get() const { return *m_e; }
  // The element as kind T, or null when it is another kind.
  template <typename T>
  const T* As() const { return dynamic_cast<const T*>(m_e.get()); }

 private:
  std::unique_ptr<Element> m_e;
};

class Array : public Element {
 public:
  using const_iterator = std::vector<UnknownElement>::const_iterator;
  void Insert(UnknownElement e) { m_elements.push_back(std::move(e)); }
  size_t Size() const { return m_elements.size(); }
  bool Empty() const { return m_elements.empty(); }
  const UnknownElement& operator[](size_t i) const { return m_elements.at(i); }
  const_iterator Begin() const { return m_elements.begin(); }
  const_iterator End() const { return m_elements.end(); }
  const_iterator begin() const { return m_elements.begin(); }
  const_iterator end() const { return m_elements.end(); }
  void Accept(ConstVisitor& v) const override { v.Visit(*this); }
  std::unique_ptr<Element> Clone() const override { return std::make_unique<Array>(*this); }

 private:
  std::vector<UnknownElement> m_elements;
};

class Object : public Element {
 public:
  struct Member {
    Member(std::string n, UnknownElement e) : name(std::move(n)), element(std::move(e)) {}
    std::string name;
    UnknownElement element;
  };
  using const_iterator = std::vector<Member>::const_iterator;

  // Appends a member; a second member with the same name is appended too (order is what is kept).
  void Insert(const std::string& name, UnknownElement e) { m_members.emplace_back(name, std::move(e)); }
  size_t Size() const { return m_members.size(); }
  bool Empty() const { return m_members.empty(); }
  // The first member of that name, or null.
  const UnknownElement* Find(const std::string& name) const {
    for (const Member& m : m_members)
      if (m.name == name) return &m.element;
    return nullptr;
  }
  const_iterator Begin() const { return m_members.begin(); }
  const_iterator End() const { return m_members.end(); }
  const_iterator begin() const { return m_members.begin(); }
  const_iterator end() const { return m_members.end(); }
  void Accept(ConstVisitor& v) const override { v.Visit(*this); }
  std::unique_ptr<Element> Clone() const override { return std::make_unique<Object>(*this); }

 private:
  std::vector<Member> m_members;
};

}  // namespace json
