// KTL_ENUM_BASE / KTL_ENUM_TYPE<E>: a polymorphic holder of one enumeration value.
#pragma once

class KTL_ENUM_BASE {
 public:
  virtual ~KTL_ENUM_BASE() = default;
};

template <typename E>
class KTL_ENUM_TYPE : public KTL_ENUM_BASE {
 public:
  KTL_ENUM_TYPE() = default;
  explicit KTL_ENUM_TYPE(E value) : m_value(value) {}
  E get_value() const { return m_value; }
  void set_value(E value) { m_value = value; }
  operator E() const { return m_value; }

 private:
  E m_value{};
};
