// Base of the host's named attributes of objects of type OBJ.
#pragma once

#include <ostream>
#include <string>

template <typename OBJ>
class GEN_ATTR {
 public:
  explicit GEN_ATTR(const char* name) : m_name(name ? name : "") {}
  GEN_ATTR(const GEN_ATTR&) = delete;
  GEN_ATTR& operator=(const GEN_ATTR&) = delete;
  virtual ~GEN_ATTR() noexcept(false) = default;
  virtual void dump(std::ostream& os, const OBJ* obj) const = 0;
  virtual int get_type() const = 0;
  const std::string& get_name() const { return m_name; }

 protected:
  std::string m_name;
};
