/*
 * Splits a path at its last '|': "top|sub|reg" gives "reg" and "top|sub"; a path without '|' is
 * its own short name, with an empty parent.
 */
#include "hdb_instance_name.h"

std::string HDB_INSTANCE_NAME::get_short_hpath() const {
  size_t p = m_hpath.rfind(SEPARATOR);
  return p == std::string::npos ? m_hpath : m_hpath.substr(p + 1);
}

std::string HDB_INSTANCE_NAME::get_parent_hpath() const {
  size_t p = m_hpath.rfind(SEPARATOR);
  return p == std::string::npos ? std::string() : m_hpath.substr(0, p);
}

HDB_INSTANCE_NAME HDB_INSTANCE_NAME::make_child(const std::string& leaf) const {
  return HDB_INSTANCE_NAME(m_hpath.empty() ? leaf : m_hpath + SEPARATOR + leaf);
}
